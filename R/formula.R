# The formula interface: from a formula and a data frame to the predictor
# matrix and response, with the conventions of lm() and glm() (subset,
# weights, na.action, offset), and the same expansion for new data at
# prediction time.

#' @rdname dravik
#' @param subset Rows of `data` to use, as for [lm()]: a logical or index
#'   vector, evaluated in `data`.
#' @param weights Observation weights, non-negative and finite (in the
#'   formula method, evaluated in `data`). They are relative, as for
#'   [lm()] and glmnet: only their ratios matter, the fit is the same when
#'   every weight is multiplied by a constant. They are scaled to mean 1
#'   (as glmnet scales them to sum to the number of rows), and a row of
#'   (scaled) weight w then counts as w copies of it: whole-number weights
#'   of mean 1 give exactly the fit to the repeated rows, with the centring
#'   and scaling of those rows. A row of weight 0 adds nothing to the fit's
#'   sums, but, as in glmnet, the scaling to mean 1 still counts it, so the
#'   other rows stand for as many observations as there are rows: to leave
#'   rows out, use `subset` (or drop them), not weights of 0. Linear models: weighted
#'   least squares (a weight is a relative precision of its row); logistic
#'   model: each row's term of the likelihood counts w times. Any form of
#'   `x` takes them. Binomial counts are given as [glm()] takes them: a
#'   response `cbind(successes, failures)` (a two-column matrix), or
#'   proportions with the numbers of trials as `weights`; those are counts,
#'   not scaled, and the fit is that of the expanded 0/1 data. Their sum
#'   must be finite, and they must leave `y`
#'   varying (both outcomes, for `"binomial"`) among the rows of positive
#'   weight.
#' @param na.action What to do with rows holding `NA` in a variable of the
#'   model: by default `getOption("na.action")`, as [lm()] does (normally
#'   [na.omit()]: the rows are dropped and recorded in the fit's
#'   `na.action`); [na.exclude()] also pads [residuals()] and [fitted()] with
#'   `NA` for them; [na.fail()] refuses them.
#' @param offset A known part of the linear predictor, a vector evaluated in
#'   `data`, as `offset(z)` terms of the formula are (both may be given;
#'   they add up). Linear models only: the fit is that of `y - offset`, and
#'   fitted values and predictions add the offset back (from `newdata` for
#'   new data). The logistic model refuses an offset: enter the variable as
#'   a predictor instead.
#' @export
dravik.formula <- function(formula, data = NULL, subset = NULL,
                           weights = NULL, na.action = NULL, offset = NULL,
                           ...) {
  call <- match.call()
  call[[1L]] <- quote(dravik)
  if (!inherits(formula, "formula") || length(formula) != 3L) {
    abort_arg("formula", "a two-sided formula such as `y ~ .`", formula,
              call)
  }
  if (!is.null(data) && !is.data.frame(data)) {
    abort_arg("data", "a data frame", data, call)
  }
  # model.frame() evaluates subset, weights and offset in `data` and then
  # in the caller's frame, as lm() does.
  mf <- match.call(expand.dots = FALSE)
  mf <- mf[c(1L, match(c("formula", "data", "subset", "weights",
                         "na.action", "offset"), names(mf), 0L))]
  mf$drop.unused.levels <- TRUE
  mf[[1L]] <- quote(stats::model.frame)
  # covariates given as a formula: their matrix rides in the frame as one
  # more variable, so that subset and na.action drop the same rows
  covariate_formula <- list(...)$covariates
  if (inherits(covariate_formula, "formula")) {
    mf$dravik_covariates <- covariate_matrix(covariate_formula, data, call)
    # which rows of the data are kept, for coding the covariates on those
    mf$dravik_rows <- seq_len(nrow(mf$dravik_covariates))
  } else {
    covariate_formula <- NULL
  }
  check_na_action(na.action, call)
  env <- parent.frame()
  frame <- tryCatch(eval(mf, env),
                    error = function(e) frame_error(e, mf, data, env, call))
  frame_data <- formula_data(frame, formula, call)
  args <- xy_arguments(frame_data$x, frame_data$y, ...)
  coding <- NULL
  if (!is.null(covariate_formula)) {
    held <- covariate_matrix(covariate_formula, data, call,
                             rows = frame[["(dravik_rows)"]])
    coding <- attr(held, "coding")
    attr(held, "coding") <- NULL
    args$covariates <- held
  }
  family <- model_family(dravik_model(args$family, args$hierarchy, call))
  offset <- frame_offset(frame, family, call)
  w <- frame_weights(frame, family, call)
  if (!is.null(offset)) args$y <- frame_data$y - offset
  args$weights <- w
  fit <- fit_xy(args, call, y_arg = frame_data$response)
  fit <- with_offset(fit, offset)
  if (!is.null(fit$covariates)) {
    fit$covariates$formula <- covariate_formula
    fit$covariates$coding <- coding
  }
  fit$terms <- frame_data$terms
  fit$xlevels <- frame_data$xlevels
  fit$contrasts <- frame_data$contrasts
  fit$assign <- frame_data$assign
  fit$na.action <- attr(frame, "na.action")
  fit
}

# `na.action` as model.frame() takes it: a function or a function's name.
check_na_action <- function(na.action, call) {
  if (is.null(na.action) || is.function(na.action)) return(invisible())
  if (is.character(na.action) && length(na.action) == 1L &&
      !is.na(na.action) && exists(na.action, mode = "function")) {
    return(invisible())
  }
  abort_arg("na.action",
            "a function such as na.omit or na.exclude, or its name",
            na.action, call)
}

# model.frame()'s "variable lengths differ (found for '(weights)')" says
# the argument in its own words: named here, with what it was given.
frame_error <- function(e, mf, data, env, call) {
  for (arg in c("weights", "offset")) {
    if (!is.null(mf[[arg]]) &&
        grepl(sprintf("'(%s)'", arg), conditionMessage(e), fixed = TRUE)) {
      value <- eval(mf[[arg]], data, env)
      abort_arg(arg, sprintf(
        "a numeric vector with one value per row of %s",
        if (is.null(data)) "the model's variables" else
          sprintf("`data` (%d)", nrow(data))), value, call)
    }
  }
  stop(e)
}

# The predictor matrix and response of a model frame, after its na.action.
formula_data <- function(frame, formula, call) {
  check_frame_finite(frame, "data", call)
  if (nrow(frame) < 2L) {
    dravik_abort(sprintf(paste0(
      "`data` must leave at least 2 rows to fit, but %d remain%s after ",
      "`subset` and `na.action` (rows with NA, NaN or Inf dropped)."),
      nrow(frame), if (nrow(frame) == 1L) "s" else ""),
      call = call, class = "dravik_error_argument")
  }
  terms <- stats::terms(frame)
  attr(terms, "intercept") <- 1L
  x <- predictor_matrix(terms, frame, NULL)
  assign <- attr(x, "assign")
  attr(x, "assign") <- NULL
  if (ncol(x) == 0L) {
    abort_arg("formula", "a formula with at least one predictor", formula,
              call)
  }
  list(
    x = x,
    y = stats::model.response(frame),
    terms = terms,
    xlevels = stats::.getXlevels(terms, frame),
    contrasts = attr(x, "contrasts"),
    assign = assign,
    response = paste(deparse(formula[[2L]]), collapse = " ")
  )
}

# The offset of the frame (offset() terms and the `offset` argument added
# up), or NULL. Only a mean that is the linear predictor itself (the linear
# models) can take one exactly, off the response.
frame_offset <- function(frame, family, call) {
  offset <- stats::model.offset(frame)
  if (is.null(offset)) return(NULL)
  if (!mean_is_linear(family)) {
    dravik_abort(paste0(
      "An offset (`offset()` in the formula or the `offset` argument) ",
      "cannot be fitted by the logistic model; enter the variable as a ",
      "predictor instead, or use family \"gaussian\"."),
      call = call, class = "dravik_error_argument")
  }
  offset <- as.double(offset)
  if (any(bad <- !is.finite(offset))) {
    abort_entry("offset", "be finite", offset, bad, call)
  }
  offset
}

# The observation weights of the frame as given, or NULL: dravik() checks
# them, and scales relative weights, as for x and y.
frame_weights <- function(frame, family, call) {
  stats::model.weights(frame)
}

# Fitted values and linear predictors of a fit to y - offset, on the scale
# of y.
with_offset <- function(fit, offset) {
  if (is.null(offset)) return(fit)
  fit$y <- fit$y + offset
  fit$linear.predictors <- fit$linear.predictors + offset
  fit$fitted.values <- fit$fitted.values + offset
  fit$offset <- offset
  fit
}

# The offset of new data: its offset() terms and the `offset` argument of
# the fit's call, both evaluated in `newdata`, as predict.lm() does.
prediction_offset <- function(object, newdata, call) {
  terms <- stats::delete.response(object$terms)
  frame <- newdata_frame(terms, object, newdata, "newdata",
                         "a data frame (the fit has an offset)", call)
  offset <- numeric(nrow(frame))
  from_terms <- stats::model.offset(frame)
  if (!is.null(from_terms)) offset <- offset + from_terms
  if (!is.null(object$call$offset)) {
    given <- eval(object$call$offset, newdata, environment(object$terms))
    # one value per new row, from `newdata`; a vector of the fit's rows
    # found elsewhere would be recycled over them
    if (length(given) != nrow(frame)) {
      dravik_abort(sprintf(paste0(
        "`newdata` must give the offset `%s` of the fit one value per row ",
        "(%d), but it evaluates to %d values: add its variables to ",
        "`newdata`."), paste(deparse(object$call$offset), collapse = " "),
        nrow(frame), length(given)),
        call = call, class = "dravik_error_argument")
    }
    offset <- offset + given
  }
  offset
}

# NA, NaN or Inf left in a variable of the model (NA only with na.action =
# na.pass) is an error here, as in the x/y interface.
check_frame_finite <- function(frame, arg, call) {
  for (name in names(frame)) {
    col <- frame[[name]]
    bad <- if (is.numeric(col)) !is.finite(col) else is.na(col)
    if (is.matrix(bad)) bad <- rowSums(bad) > 0
    if (any(bad)) {
      row <- which(bad)[1]
      value <- if (is.matrix(col)) "not finite" else format(col[row])
      dravik_abort(
        sprintf(paste0("`%s` must not contain NA, NaN or Inf in the ",
                       "model's variables, but `%s` is %s in row %d."),
                arg, name, value, row),
        call = call, class = "dravik_error_argument"
      )
    }
  }
}

# Model matrix without its intercept column (the intercept is fitted apart).
predictor_matrix <- function(terms, frame, contrasts) {
  x <- stats::model.matrix(terms, frame, contrasts.arg = contrasts)
  keep <- colnames(x) != "(Intercept)"
  out <- x[, keep, drop = FALSE]
  attr(out, "contrasts") <- attr(x, "contrasts")
  # which term of the formula each column comes from
  attr(out, "assign") <- attr(x, "assign")[keep]
  out
}
