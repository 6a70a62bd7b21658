# Methods of a fit to summary statistics (dravik_rss()) where a "dravik"
# fit reads its data: the individual observations are not there, so what
# needs them refuses, saying why, instead of answering from nothing.

refuse_without_data <- function(what, call) {
  dravik_abort(sprintf(paste0(
    "%s needs the individual observations, but the fit was made from ",
    "summary statistics (dravik_rss()); coef(), confint() and the credible ",
    "sets are what such a fit gives."), what),
    call = call, class = "dravik_error_argument")
}

#' @export
predict.dravik_rss <- function(object, ...) {
  refuse_without_data("predict()", sys.call())
}

#' @export
fitted.dravik_rss <- function(object, ...) {
  refuse_without_data("fitted()", sys.call())
}

#' @export
residuals.dravik_rss <- function(object, ...) {
  refuse_without_data("residuals()", sys.call())
}

#' @export
deviance.dravik_rss <- function(object, ...) NA_real_

#' @export
nobs.dravik_rss <- function(object, ...) object$nobs

#' @export
model.frame.dravik_rss <- function(formula, ...) {
  refuse_without_data("model.frame()", sys.call())
}
