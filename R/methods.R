# Methods that read a "dravik" fit: print and summary (coef, fitted and
# predict are in predict.R).

convergence_line <- function(object) {
  if (!is.null(object$components)) {
    components <- object$components
    return(sprintf(paste0(
      "Averaged over %d fits (%d prior size%s x %d visiting order%s); ",
      "%d converged, %d sweeps in all."),
      nrow(components), length(unique(components$expected_predictors)),
      if (length(unique(components$expected_predictors)) == 1) "" else "s",
      max(components$order), if (max(components$order) == 1) "" else "s",
      sum(components$converged), as.integer(object$total_sweeps)))
  }
  line <- if (object$converged) {
    sprintf("Converged after %d sweep%s.", as.integer(object$sweeps),
            if (object$sweeps == 1) "" else "s")
  } else {
    sprintf("Did NOT converge in %d sweeps (last entropy change %s > %s).",
            as.integer(object$sweeps), format(object$criterion, digits = 3),
            format(object$settings$tol))
  }
  if (is.null(object$sampling)) return(line)
  paste(sub("^Converged", "Factorised fit converged",
            sub("^Did NOT converge", "Factorised fit did NOT converge", line)),
        sprintf(paste0("Posterior then sampled: %d Gibbs sweeps, the last %d ",
                       "averaged (no evidence bound)."),
                as.integer(object$sampling$sweeps),
                as.integer(object$sampling$kept)))
}

#' Print a dravik fit
#'
#' A short description: the model, the data size, convergence, and the
#' predictors whose posterior inclusion probability exceeds 0.5. Use
#' [summary.dravik()] for the coefficients.
#'
#' @param x A fit returned by [dravik()].
#' @param ... Unused.
#' @return `x`, invisibly.
#' @export
#' @examples
#' dravik(mpg ~ ., data = mtcars)
print.dravik <- function(x, ...) {
  cat("dravik fit: ", fit_model(x)$label, "\n", sep = "")
  cat(sprintf("%s, %d predictors\n", rows_text(fit_rows(x)),
              length(x$pip)))
  cat(convergence_line(x), "\n", sep = "")
  cat(sprintf(paste0("Expected number of included predictors: %s ",
                     "(prior %s)\n"),
              format(sum(x$pip), digits = 3),
              format(x$settings$prior_inclusion *
                       (length(x$pip) - length(x$settings$constant_columns)),
                     digits = 3)))
  selected <- names(sort(x$pip[x$pip > 0.5], decreasing = TRUE))
  cat(sprintf("Inclusion probability > 0.5 (%d): %s\n", length(selected),
              if (length(selected)) {
                paste(utils::head(selected, 10), collapse = ", ")
              } else "none"),
      if (length(selected) > 10) "...\n")
  if (!is.null(x$covariates)) {
    cat(sprintf("Covariates held in every model (%d): %s\n",
                length(x$covariates$coefficients),
                paste(utils::head(names(x$covariates$coefficients), 10),
                      collapse = ", ")))
  }
  print_sets(x$sets, x$settings$coverage)
  invisible(x)
}

#' Summarise a dravik fit
#'
#' Lists the predictors with the highest posterior inclusion probability
#' (PIP), with the posterior mean and standard deviation of their
#' coefficients on the scale of the data, and states the priors used and
#' whether the fit converged.
#'
#' The posterior mean averages over inclusion: it is PIP times the mean of
#' the coefficient given inclusion, so a predictor with PIP 0.5 reports
#' half its effect. The standard deviation covers both the uncertainty
#' about inclusion and that of the effect.
#'
#' @param object A fit returned by [dravik()].
#' @param top How many predictors to list, by decreasing PIP (default 10).
#' @param x A `"summary.dravik"` object.
#' @param digits Significant digits to print.
#' @param ... Unused.
#' @return `summary()` returns an object of class `"summary.dravik"`, a
#'   list holding `coefficients` (a data frame with columns `pip`, `mean`
#'   and `sd`, one row per listed predictor), `covariates` (for a fit with
#'   covariates: a data frame with columns `estimate` and `sd`), `terms` (for a formula fit
#'   with a factor or another term of several columns: one row per such
#'   term with its number of `columns`, `pip`, the probability that any of
#'   them is included, `1 - prod(1 - pip)`, and `expected`, the expected
#'   number included; otherwise `NULL`), `intercept`, `expected_size` (the
#'   sum of the PIPs), `sets` (the credible sets as a data frame, one row
#'   per set, with columns `size`, `coverage`, `purity`, `log_bf` and
#'   `variables`; `NULL` with `credible_sets = FALSE`) and the fit's
#'   description and convergence; its `print()` method returns it
#'   invisibly.
#' @export
#' @examples
#' fit <- dravik(mpg ~ ., data = mtcars)
#' summary(fit, top = 5)
#' summary(fit)$coefficients
summary.dravik <- function(object, top = 10, ...) {
  top <- check_count(top, "top", min = 1, call = sys.call())
  rank <- order(object$pip, decreasing = TRUE)
  shown <- utils::head(rank, top)
  table <- data.frame(
    pip = object$pip[shown],
    mean = object$coefficients[-1][shown],
    sd = object$sd[shown],
    row.names = names(object$pip)[shown]
  )
  structure(list(
    call = object$call,
    model = fit_model(object)$label,
    n = fit_rows(object),
    p = length(object$pip),
    standardize = object$standardize,
    settings = object$settings,
    family = stats::family(object),
    convergence = convergence_line(object),
    intercept = object$coefficients[[1]],
    expected_size = sum(object$pip),
    coefficients = table,
    terms = several_columns(term_inclusion(object)),
    sets = if (!is.null(object$sets)) sets_table(object$sets),
    # their posterior sd as vcov() and tidy() give it
    covariates = if (!is.null(object$covariates)) {
      held <- names(object$covariates$coefficients)
      data.frame(estimate = object$covariates$coefficients,
                 sd = sqrt(diag(stats::vcov(object)))[held])
    }
  ), class = "summary.dravik")
}

#' @rdname summary.dravik
#' @export
print.summary.dravik <- function(x, digits = max(3L, getOption("digits") - 3L),
                                 ...) {
  s <- x$settings
  cat("Call:\n", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  cat(sprintf("%s\n%s, %d predictors%s\n", x$model, rows_text(x$n), x$p,
              if (x$standardize) " (standardised for the fit)" else ""))
  prior <- sprintf("Prior: inclusion probability %s (%s of %d expected)",
                   format(s$prior_inclusion, digits = digits),
                   format(s$prior_inclusion * x$p, digits = digits), x$p)
  extra <- c(
    slab_precision = "slab precision", gamma_shape = "Gamma shape",
    gamma_rate = "Gamma rate", noise_precision = "noise precision"
  )
  for (name in intersect(names(extra), names(s))) {
    prior <- paste0(prior, sprintf(", %s %s", extra[[name]],
                                   format(s[[name]], digits = digits)))
  }
  cat(strwrap(paste0(prior, "."), exdent = 2), sep = "\n")
  cat(x$convergence, "\n\n", sep = "")
  shown <- nrow(x$coefficients)
  cat(sprintf("%s predictors by posterior inclusion probability:\n",
              if (shown < x$p) paste("Top", shown) else "All"))
  table <- x$coefficients
  shown <- data.frame(
    pip = sprintf("%.3f", table$pip),
    mean = signif_text(table$mean, digits),
    sd = signif_text(table$sd, digits),
    row.names = rownames(table)
  )
  print(shown, right = TRUE)
  if (!is.null(x$terms)) {
    cat("\nTerms with several columns, probability that any is included:\n")
    print(data.frame(columns = x$terms$columns,
                     pip = sprintf("%.3f", x$terms$pip),
                     row.names = rownames(x$terms)), right = TRUE)
  }
  if (!is.null(x$covariates)) {
    cat("\nCovariates, held in every model (not selected, not shrunk):\n")
    print(data.frame(estimate = signif_text(x$covariates$estimate, digits),
                     sd = signif_text(x$covariates$sd, digits),
                     row.names = rownames(x$covariates)), right = TRUE)
  }
  cat(sprintf("\nIntercept: %s\n", format(x$intercept, digits = digits)))
  cat(sprintf("Expected number of included predictors: %s\n",
              format(x$expected_size, digits = digits)))
  if (!is.null(x$sets)) {
    cat("\n")
    print_sets_table(x$sets, s$coverage, digits)
  }
  invisible(x)
}

# Each value to its own significant digits: coefficients of predictors on
# different scales differ by orders of magnitude.
signif_text <- function(v, digits) {
  formatC(signif(v, digits), format = "g", digits = digits, flag = "#")
}
