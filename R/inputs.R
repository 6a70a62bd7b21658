# Turns what the caller of dravik() gave into checked inputs: the model, the
# predictor matrix, the response and every prior and setting, defaults
# filled in. Nothing here fits anything.

# The arguments of dravik() that every model reads; the models list their
# own (models.R), and an argument no model of the call reads is refused
# rather than silently ignored.
common_arguments <- c("expected_predictors", "prior_odds", "prior_grid",
                      "random_orders", "init_mean", "init_inclusion",
                      "update_order", "max_iter", "tol", "coef_tol",
                      "credible_sets", "coverage", "min_purity", "exact")

# Every prior argument of any model, in the order of the registry.
model_arguments <- function() {
  unique(unlist(lapply(model_registry(), function(m) names(m$arguments))))
}

# A numeric matrix, or a data frame of numeric columns, as a matrix.
check_predictors <- function(x, arg, call) {
  if (is.data.frame(x)) {
    numeric_col <- vapply(x, function(col) {
      is_plain_numeric(col) && is.null(dim(col))
    }, NA)
    if (!all(numeric_col)) {
      bad <- names(x)[!numeric_col][1]
      dravik_abort(
        sprintf(paste0("`%s` must be a numeric matrix or a data frame of ",
                       "numeric columns, but column `%s` is %s; factors ",
                       "need the formula interface."),
                arg, bad, describe_value(x[[bad]])),
        call = call, class = "dravik_error_argument"
      )
    }
    x <- as.matrix(x)
  }
  if (!is.matrix(x) || !is_plain_numeric(x) || nrow(x) < 2L ||
      ncol(x) < 1L) {
    abort_arg(arg, "a numeric matrix with at least 2 rows and 1 column", x,
              call)
  }
  check_design_matrix(x, arg, call = call)
}

# Column names, "x<j>" where there is none. Kept apart from `x`: renaming
# its columns would copy the whole matrix.
predictor_names <- function(x) {
  names <- colnames(x)
  if (is.null(names)) names <- character(ncol(x))
  unnamed <- is.na(names) | names == ""
  names[unnamed] <- paste0("x", which(unnamed))
  names
}

# The responses of the models (their `check_response`), each with the
# observation `weights` checked for it: numeric, or 0/1, logical or a
# two-level factor, returned as 0/1 with the labels of the two outcomes.
numeric_response <- function(y, n, arg, call, weights = NULL) {
  y <- one_column(y)
  y <- check_numeric_vector(y, arg, n, call = call)
  if (all(y == y[1])) {
    dravik_abort(sprintf("`%s` must vary, but every entry is %s.",
                         arg, format(y[1])),
                 call = call, class = "dravik_error_argument")
  }
  # its variance, its inverse (the noise precision) and sums of squares
  # over the rows must all be finite doubles
  spread <- max(abs(y - mean(y)))
  if (!is.finite(spread) || spread > 1e100 || spread < 1e-100) {
    dravik_abort(sprintf(paste0(
      "`%s` must vary by between 1e-100 and 1e100, but its entries lie ",
      "up to %s from their mean; rescale it (its coefficients scale with ",
      "it)."), arg, format(spread, digits = 3)),
      call = call, class = "dravik_error_argument")
  }
  list(y = y, levels = NULL, weights = check_weights(weights, n, call))
}

# Binary outcomes may also come as counts, which carry weights of their own
# (see binomial_counts()).
binary_response <- function(y, n, arg, call, weights = NULL) {
  counts <- binomial_counts(y, check_weights(weights, n, call,
                                             relative = FALSE),
                            n, arg, call)
  if (!is.null(counts)) {
    return(list(y = counts$y, levels = c("0", "1"),
                weights = counts$weights))
  }
  y <- one_column(y)
  expected <- sprintf(paste0("a 0/1 numeric vector, a logical vector or a ",
                             "two-level factor of length %d"), n)
  if (length(y) != n || !is.null(dim(y))) abort_arg(arg, expected, y, call)
  if (is.factor(y)) {
    if (nlevels(y) != 2L) abort_arg(arg, expected, y, call)
    levels <- levels(y)
    y <- as.integer(y) - 1L
  } else if (is.logical(y) && !is.object(y)) {
    levels <- c("FALSE", "TRUE")
  } else if (is_plain_numeric(y)) {
    levels <- c("0", "1")
  } else {
    abort_arg(arg, expected, y, call)
  }
  y <- check_numeric_vector(y, arg, n, call = call)
  if (any(y != 0 & y != 1)) {
    abort_entry(arg, "hold only 0s and 1s", y, y != 0 & y != 1, call)
  }
  if (all(y == y[1])) {
    dravik_abort(
      sprintf("`%s` must contain both outcomes, but every entry is %s.",
              arg, levels[y[1] + 1]),
      call = call, class = "dravik_error_argument"
    )
  }
  list(y = y, levels = levels, weights = check_weights(weights, n, call))
}

# Every prior and setting of the chosen model, checked, defaults filled in.
# `args` holds the value of every argument (the signature's default where
# the caller gave none or NULL), `given` the names of those the caller
# gave. A model's argument still NULL is data-driven: dravik_fit() fills it
# in from the standardised data. Predictor-wise values stay on the scale of
# `x`.
dravik_settings <- function(args, given, model, x, y, call) {
  refuse_unused(given, model, call)
  p <- x$p
  settings <- prior_inclusion(args$expected_predictors, args$prior_odds, p,
                              call)
  # restated over the columns that vary, once they are known
  settings$prior_arguments <- args[c("expected_predictors", "prior_odds",
                                     "prior_grid", "noise_precision")]
  settings <- model_settings(settings, args, model, y, call)
  settings$prior_grid <- check_prior_grid(args$prior_grid, p, call)
  if (!is.null(settings$prior_grid) &&
      (!is.null(args$expected_predictors) || !is.null(args$prior_odds))) {
    dravik_abort(sprintf(
      "Give `prior_grid` or `%s`, not both.",
      if (is.null(args$prior_odds)) "expected_predictors" else "prior_odds"
    ), call = call, class = "dravik_error_argument")
  }
  settings$random_orders <- check_count(args$random_orders, "random_orders",
                                        min = 0, call = call)
  refuse_sampled_averaging(settings, model, call)
  settings$init_mean <- check_per_predictor(args$init_mean, "init_mean", p,
                                            call = call)
  settings$init_inclusion <- check_per_predictor(
    args$init_inclusion, "init_inclusion", p, probability = TRUE, call = call
  )
  settings$update_order <- check_update_choice(args$update_order, p, call)
  settings$max_iter <- check_count(args$max_iter, "max_iter", min = 1,
                                   call = call)
  settings$tol <- check_tolerance(args$tol, "tol", call = call)
  settings$coef_tol <- check_coef_tol(args$coef_tol, model, call)
  settings$credible_sets <- check_flag(args$credible_sets, "credible_sets",
                                       call = call)
  settings$coverage <- check_share(args$coverage, "coverage", open = TRUE,
                                   call = call)
  settings$min_purity <- check_share(args$min_purity, "min_purity",
                                     call = call)
  settings$exact <- check_exact(args$exact, call)
  settings
}

# NULL: the model's default; FALSE: the model's own stopping rule (NULL in
# the settings); otherwise a tolerance.
check_coef_tol <- function(x, model, call) {
  if (is.null(x)) x <- model$defaults$coef_tol
  if (is.null(x) || isFALSE(x)) return(NULL)
  if (is.logical(x)) {
    abort_arg("coef_tol", "FALSE or a single non-negative number", x, call)
  }
  check_tolerance(x, "coef_tol", call = call)
}

# An argument the caller gave that the model does not read is an error
# rather than silently ignored.
refuse_unused <- function(given, model, call) {
  unused <- setdiff(given, c(common_arguments, names(model$arguments)))
  if (length(unused) == 0L) return(invisible())
  dravik_abort(
    sprintf("`%s` does not apply to family \"%s\"%s.", unused[1],
            model$family,
            if (length(family_hierarchies(model$family)) > 1L) {
              sprintf(" with hierarchy \"%s\"", model$hierarchy)
            } else ""),
    call = call, class = "dravik_error_argument"
  )
}

# The model's own arguments, checked, with its own defaults; those still
# NULL are data-driven. The noise precision's default needs only `y`.
model_settings <- function(settings, args, model, y, call) {
  for (name in names(model$arguments)) {
    value <- args[[name]]
    if (is.null(value)) value <- model$defaults[[name]]
    if (!is.null(value)) {
      settings[[name]] <- model$arguments[[name]](value, name, call)
    }
  }
  if (model$noise && is.null(settings$noise_precision)) {
    settings$noise_precision <- default_noise_precision(y)
  }
  settings
}

# "natural", "random" and "marginal" are resolved at fit time; anything
# else must be a permutation.
check_update_choice <- function(order, p, call) {
  for (choice in c("natural", "random", "marginal")) {
    if (identical(order, choice)) return(order)
  }
  check_permutation(order, p, call = call)
}

# Prior odds of inclusion c_pi / d_pi, from the expected number of included
# predictors k (as a Beta(w k / p, w (1 - k / p)) prior of weight w =
# prior_weight(p)) or from the odds themselves (Beta(odds, 1)).
prior_inclusion <- function(expected, odds, p, call) {
  if (!is.null(expected) && !is.null(odds)) {
    dravik_abort(
      "Give `expected_predictors` or `prior_odds`, not both.",
      call = call, class = "dravik_error_argument"
    )
  }
  if (!is.null(odds)) {
    c_pi <- check_number(odds, "prior_odds", 0, TRUE, call = call)
    d_pi <- 1
  } else {
    k <- if (is.null(expected)) default_expected_predictors(p) else expected
    ok <- is_plain_numeric(k) && length(k) == 1L && is.null(dim(k)) &&
      is.finite(k) && k > 0 && k < p
    if (!isTRUE(ok)) {
      abort_arg("expected_predictors",
                sprintf("a number strictly between 0 and %d", p), k, call)
    }
    # mean k / p, weighing as prior_weight(p) draws: k is a guess of the
    # sparsity, not p observations of it, so the refits' count of included
    # predictors (prior_fit.R) decides the odds wherever it departs from
    # the guess
    w <- prior_weight(p)
    c_pi <- as.double(k) / p * w
    d_pi <- w - c_pi
  }
  list(c_pi = c_pi, d_pi = d_pi, prior_inclusion = c_pi / (c_pi + d_pi))
}

# glmnet's habit: a one-column matrix or data frame as the response.
one_column <- function(y) {
  if ((is.matrix(y) || is.data.frame(y)) && ncol(y) == 1L) y[, 1L] else y
}
