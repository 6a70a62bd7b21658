# broom's tidy(), glance() and augment() for a fit. They are registered by
# .onLoad() when broom or generics is loaded, so neither is a dependency;
# they return tibbles when tibble is installed, data frames otherwise.

#' Tidy a dravik fit (broom)
#'
#' Methods for the generics `tidy()`, `glance()` and `augment()` of the
#' broom and generics packages, registered when either is loaded (neither
#' is needed by dravik itself).
#'
#' `tidy()` gives one row per coefficient: `term`, `estimate` (posterior
#' mean), `std.error` (posterior standard deviation), `pip` (posterior
#' inclusion probability; 1 for the intercept, which is always in) and,
#' with `conf.int = TRUE`, `conf.low` and `conf.high` from
#' [confint.dravik()]. For a fit made with a formula, `variable` names the
#' term of the formula each column comes from and `variable.pip` is the
#' probability that any column of that term is included (for a factor,
#' that the factor is in the model), `1 - prod(1 - pip)` under the
#' factorised posterior.
#'
#' `glance()` gives one row: `family`, `model`, `nobs`, `expected_size`
#' (the sum of the PIPs), `prior_inclusion`, `logLik` (the evidence lower
#' bound, see [logLik.dravik()]), `deviance`, `sigma` ([sigma()]: the noise
#' standard deviation of a linear model, 1 for the logistic model),
#' `converged`, `sweeps` and `posterior`: `"factorised"` (the variational
#' fit's), `"exact"` (enumerated, see [dravik()]) or `"sampled"` (Gibbs
#' sweeps after the factorised fit, `hierarchy = "adaptive"` with the
#' gaussian family; `logLik` is then `NA`: no evidence bound belongs to a
#' sampled posterior).
#'
#' `augment()` adds `.fitted` and, for the data of the fit, `.resid` to the
#' data: `data` when given, else the model frame of a formula fit (see
#' [model.frame.dravik()]); `newdata` gives predictions for new rows. A fit
#' made from `x` and `y` without `data` gets a table of `.fitted` and
#' `.resid` alone.
#'
#' @param x A fit returned by [dravik()].
#' @param conf.int Add credible intervals (default `FALSE`).
#' @param conf.level Their probability (default 0.95).
#' @param data The data of the fit, to add columns to.
#' @param newdata New data to predict for, as in [predict.dravik()].
#' @param type.predict,type.residuals The `type` of [predict.dravik()] and
#'   [residuals.dravik()] (defaults `"link"` and `"deviance"`).
#' @param se_fit Also add `.se.fit`, the standard error of `.fitted` (see
#'   `se.fit` of [predict.dravik()]), as broom's `augment()` of [lm()] and
#'   [glm()] fits does (default `FALSE`).
#' @param ... Unused.
#' @return A tibble if the tibble package is installed, otherwise a data
#'   frame.
#' @name dravik-tidiers
#' @examplesIf requireNamespace("broom", quietly = TRUE)
#' library(broom)
#' df <- transform(mtcars, cyl = factor(cyl))
#' fit <- dravik(mpg ~ ., data = df)
#' tidy(fit, conf.int = TRUE)
#' glance(fit)
#' head(augment(fit))
NULL

#' @rdname dravik-tidiers
tidy.dravik <- function(x, conf.int = FALSE, conf.level = 0.95, ...) {
  check_dots_empty(environment(), sys.call())
  coefficients <- full_coefficients(x)
  lead <- length(coefficients) - length(x$pip)
  out <- data.frame(
    term = names(coefficients),
    estimate = unname(coefficients),
    std.error = unname(sqrt(diag(vcov(x)))),
    pip = c(rep(1, lead), unname(x$pip)),
    stringsAsFactors = FALSE
  )
  if (isTRUE(conf.int)) {
    ci <- confint(x, level = conf.level)
    out$conf.low <- unname(ci[, 1])
    out$conf.high <- unname(ci[, 2])
  }
  terms <- term_inclusion(x)
  if (!is.null(terms)) {
    labels <- attr(x$terms, "term.labels")[x$assign]
    out$variable <- c(rep(NA_character_, lead), labels)
    out$variable.pip <- c(rep(1, lead), terms[labels, "pip"])
  }
  as_tidy_table(out)
}

#' @rdname dravik-tidiers
glance.dravik <- function(x, ...) {
  check_dots_empty(environment(), sys.call())
  out <- data.frame(
    family = stats::family(x)$family,
    model = x$model,
    nobs = stats::nobs(x),
    expected_size = sum(x$pip),
    prior_inclusion = x$settings$prior_inclusion,
    # a sampled posterior has no evidence bound (logLik() refuses it)
    logLik = if (is.null(x$sampling)) as.numeric(stats::logLik(x)) else NA_real_,
    deviance = stats::deviance(x),
    sigma = stats::sigma(x),
    converged = x$converged,
    sweeps = as.integer(x$total_sweeps),
    posterior = posterior_kind(x),
    stringsAsFactors = FALSE
  )
  as_tidy_table(out)
}

# How the posterior of fit `x` was reached.
posterior_kind <- function(x) {
  if (!is.null(x$sampling)) return("sampled")
  if (isTRUE(x$exact)) "exact" else "factorised"
}

#' @rdname dravik-tidiers
augment.dravik <- function(x, data = NULL, newdata = NULL,
                           type.predict = "link",
                           type.residuals = "deviance", se_fit = FALSE,
                           ...) {
  call <- sys.call()
  check_dots_empty(environment(), call)
  # named as augment() takes them, before predict() or residuals() would
  # name their own arguments
  check_choice(type.predict, "type.predict", c("link", "response", "class"),
               call = call)
  check_choice(type.residuals, "type.residuals",
               c("deviance", "pearson", "working", "response"), call = call)
  se_fit <- check_flag(se_fit, "se_fit", call = call)
  if (se_fit && type.predict == "class") {
    abort_arg("type.predict", "\"link\" or \"response\" with `se_fit = TRUE`",
              type.predict, call)
  }
  predicted <- function(...) {
    out <- predict(x, type = type.predict, se.fit = se_fit, ...)
    if (se_fit) out[c("fit", "se.fit")] else list(fit = out)
  }
  if (!is.null(data) && !is.null(newdata)) {
    dravik_abort(paste0(
      "Give `data` (the fit's rows, to add fitted values and residuals to) ",
      "or `newdata` (new rows, to add predictions to), not both."),
      call = call, class = "dravik_error_argument")
  }
  if (!is.null(newdata)) {
    out <- as.data.frame(newdata)
    p <- predicted(newdata = newdata)
    out$.fitted <- p$fit
    out$.se.fit <- p$se.fit
    return(as_tidy_table(out))
  }
  out <- if (!is.null(data)) {
    as.data.frame(data)
  } else if (!is.null(x$terms)) {
    # the model frame holds only the fitted rows: no NA padding of
    # na.exclude for the rows it left out
    x$na.action <- NULL
    stats::model.frame(x)
  } else {
    data.frame(row.names = seq_along(x$y))
  }
  p <- predicted()
  fitted <- p$fit
  if (nrow(out) != length(fitted)) {
    dravik_abort(sprintf(paste0(
      "`data` must hold the %d rows the fit was made from (after `subset` ",
      "and `na.action`; with na.exclude, the dropped rows too), but has %d. ",
      "For predictions on other rows, give them as `newdata`."),
      length(fitted), nrow(out)), call = call,
      class = "dravik_error_argument")
  }
  out$.fitted <- fitted
  out$.se.fit <- p$se.fit
  out$.resid <- stats::residuals(x, type = type.residuals)
  as_tidy_table(out)
}

as_tidy_table <- function(df) {
  if (requireNamespace("tibble", quietly = TRUE)) {
    tibble::as_tibble(df)
  } else {
    df
  }
}
