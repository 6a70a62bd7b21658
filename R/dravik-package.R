#' dravik: sparse Bayesian regression by variational inference
#'
#' Spike-and-slab linear and logistic regression fitted by
#' coordinate-ascent variational inference in compiled code.
#'
#' @keywords internal
#' @useDynLib dravik, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
