#' dravik: sparse Bayesian regression by variational inference
#'
#' Spike-and-slab linear and logistic regression fitted by
#' coordinate-ascent variational inference in compiled code. Every
#' predictor gets a posterior inclusion probability and a posterior mean and
#' standard deviation of its coefficient.
#'
#' @section Where to start:
#' [dravik()] fits any of the three models from a matrix and a response or
#' from a formula and a data frame, with the intercept, standardisation,
#' defaults and checks taken care of. Its result has methods for
#' [summary()][summary.dravik()], [coef()][dravik-predict],
#' [predict()][dravik-predict], [fitted()][dravik-predict] and
#' [plot()][plot.dravik()].
#'
#' The low-level fits [fit_linear_alpha_remap()],
#' [fit_linear_gamma_hierarchy()] and [fit_logistic_alpha_remap()] run one
#' compiled model on a design exactly as given and return its result list.
#'
#' @keywords internal
#' @docType package
#' @name dravik-package
#' @aliases dravik-package
#' @useDynLib dravik, .registration = TRUE
#' @importFrom Rcpp evalCpp
NULL
