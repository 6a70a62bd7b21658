# The section of ?dravik on prediction and the adaptive prior, kept apart
# from dravik.R so that the function's file stays small.

#' @section Prediction and the adaptive prior:
#' The default keeps the few predictors it is sure of: its inclusion
#' probabilities are calibrated and it ranks predictors well, but where a
#' response depends on many small effects it predicts worse than the lasso.
#' For prediction use `hierarchy = "adaptive"` (linear or logistic). In
#' 5-fold cross-validation on real responses (`bench/adaptive/RESULTS.md`
#' in the package's sources) the linear adaptive prior was within one
#' paired standard error of `cv.glmnet` at `lambda.min` on two designs
#' where the default was 2 and 4 standard errors worse, and within two on
#' NIR spectra, in about a tenth of cv.glmnet's time; the logistic one beat
#' cv.glmnet on a clinical design and improved on the default on another.
#' On an expression design with n < p it still kept one or two genes where
#' the lasso keeps twenty or more, and predicted as the default did. Its
#' inclusion probabilities are those of a prior that may be dense: the
#' default stays the choice for selection and calibrated PIPs.
#'
#' The grid of the adaptive prior: 20 slab variances even on the log scale.
#' Linear: relative to the noise variance on the standardised scale, from
#' `0.01 / n` (a slab that shrinks a least-squares estimate to 1%, the
#' smallest that still differs from the spike) to 10 times the largest
#' squared marginal effect over the starting noise variance (room for
#' effects the marginal ones understate, and for the noise falling as the
#' fit explains the response). Logistic: the same on the log-odds scale per
#' standard deviation of a predictor, with the curvature of the likelihood
#' at the null, `n ybar (1 - ybar)`, in place of `n`. The coefficients start
#' at 0 (`init_mean`) and the weights at the sparse end, `pi_0 = 1 -
#' expected_predictors / p` with the rest even over the slabs, with no
#' lasso fit to start from: the first sweep keeps the strong effects and
#' the weights free inclusion where the data ask. Started even over all 21
#' components (mr.ash's start), the fit kept 1566 of 6033 genes on the
#' expression design and its log loss rose from 0.23 to 0.63. The noise
#' precision starts at `noise_precision`. The fit stops as the alpha-remap
#' model does (`coef_tol = 1e-4`), or without `coef_tol` once the evidence
#' bound rises by at most `tol` in a sweep.
#'
#' @rdname dravik
#' @name dravik
NULL
