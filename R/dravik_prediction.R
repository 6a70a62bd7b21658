# The section of ?dravik on prediction and the adaptive prior, kept apart
# from dravik.R so that the function's file stays small.

#' @section Prediction and the adaptive prior:
#' The default keeps the few predictors it is sure of: its inclusion
#' probabilities are calibrated and it ranks predictors well, but where a
#' response depends on many small effects it predicts worse than the lasso.
#' No single setting of dravik does both jobs as well as the best peer, so:
#'
#' * to select predictors and read calibrated PIPs and credible sets, keep
#'   the default;
#' * to predict, switch to `hierarchy = "adaptive"` (linear or logistic).
#'
#' In 5-fold cross-validation on eight real responses (`make realcv`,
#' `bench/accuracy/REALCV.md` in the package's sources), paired over the
#' folds with `cv.glmnet` at `lambda.min`, the adaptive prior is within two
#' paired standard errors of it on seven: Boston with interactions
#' (+0.004 +- 0.011 in MSE / var(y)), a polygenic mouse trait (+0.002 +-
#' 0.004), Pima (+0.002 +- 0.002 in log loss), the 9-predictor biopsy
#' data (+0.005 +- 0.003), the ionosphere (+0.007 +- 0.014), the mortgage
#' data, where it is ahead (-0.002 +- 0.002), and the classification of
#' expression profiles (prostate, n = 102, p = 2000: log loss 0.527
#' against 0.512, +0.015 +- 0.043); it is behind on the CPS wages with
#' interactions (+0.011 +- 0.005), and averaged over the eight it is
#' 0.006 behind. On the planted designs of `bench/accuracy` it ranks
#' predictors as well as the default (on the real genotypes AUPRC 0.439
#' against 0.386), with the largest calibration gap 0.110 against the
#' default's 0.032 on linear genotype designs, 0.056 against 0.003
#' logistic, 0.115 against 0.133 on independent designs and 0.225 (se
#' 0.108) against 0.040 on the real genotypes: its PIPs are a prediction
#' model's, less well calibrated than the default's. Its weights are estimated
#' from the data under a prior that leans to the null (nine
#' pseudo-coefficients on the spike) and gives the slabs' shares one
#' pseudo-coefficient spread evenly over them, so that a lone predictor on
#' noise cannot pick a slab of its own size and hold the weights up. On
#' pure noise (`bench/null/RESULTS.md`: 20 draws each at n = 200, p = 500;
#' n = 500, p = 50; n = 100, p = 2000) the linear fits' largest PIP was 0
#' every time (the default's at most 0.14), and the logistic fits' largest
#' was above 0.5 in 2 of 20 at each of the first two shapes (without the
#' slabs' pseudo-coefficient 5 and 3 of 20), on draws with a column whose
#' marginal Wald |z| was 3.6 to 4.5, where it was 0.54 to 0.99 (the
#' default's largest was above 0.5 in 1 of 20 at each, up to 0.87); on
#' average the largest was 0.095 and 0.103 against the default's 0.062
#' and 0.085, and 0 at the third shape.
#' Credible sets do not change a sampled posterior (below): they are read
#' from it.
#'
#' The linear adaptive prior does not stop at its factorised fit: from it,
#' Gibbs sweeps draw each coefficient from its exact conditional given the
#' others, the first half re-estimating the weights and the noise variance
#' (Monte Carlo EM), the second half giving the inclusion probabilities,
#' means and sds the fit returns (averaged conditional values, not the
#' draws). The factorised posterior gives the effect of a correlated
#' group to one member, and its weights, fitted to a bound that is looser
#' the more correlated coefficients are included, lean sparse; the
#' sampled posterior is the prior's own. Each sweep ends with exchanges of
#' the coefficients of near-copies (columns at most 30 apart in `x`'s order
#' in correlation at least 0.9 in size, accepted with the likelihood ratio),
#' which single-coordinate draws rarely make: on the real genotypes of
#' `bench/accuracy` they cut the largest disagreement of two seeds'
#' inclusion probabilities from 0.39 to 0.13 (`bench/swap/SWAP.md`). The sweeps get a budget
#' of about `1e8` products (`n p` each sweep), between 200 and 2000 sweeps,
#' and a fixed seed: a fit is the same every time and leaves R's random
#' numbers alone. On the three linear responses of `make realcv` it cut the
#' error of the sparse start from 0.224, 0.728 and 0.960 (Boston and CPS
#' wages with interactions, a polygenic mouse trait) to 0.176, 0.718 and
#' 0.936, at 2 to 8 times the factorised fit's time
#' (`bench/adaptive/PREDICTION.md`). The credible-set step, which for a
#' factorised fit spreads an effect over the near-copies the fit gave it
#' to one of, leaves a sampled posterior as it is (the sampler spreads it
#' itself) and only forms the sets: kept through the step, the sampled
#' posterior predicted better on all eight responses (Boston 0.192 to
#' 0.176, biopsy 0.099 to 0.095) and its calibration gap on the real
#' genotypes fell from 0.115 to 0.045.
#'
#' The logistic adaptive prior ends with the same sweeps, through the
#' exact likelihood rather than the quadratic bound its factorised fit
#' uses: given a Polya-Gamma variable per row, drawn afresh every sweep,
#' the likelihood is Gaussian in the coefficients, so each coefficient is
#' drawn from its closed-form conditional (the same budget and fixed seed;
#' not with `weights`, where the factorised fit is returned). Through the
#' bound, the weights of a design of thousands of correlated columns and
#' few rows settle at the sparse end, one gene kept and predictions near
#' 1/2; the exact posterior keeps the many small effects that predict. On
#' the five binary responses of `make realcv` it cut the log loss from
#' 0.656 to 0.552 on the expression data, from 0.342 to 0.316 on the
#' ionosphere, from 0.131 to 0.095 on biopsy and from 0.286 to 0.279 on
#' the mortgage data (Pima 0.458 to 0.455), at 0.2 to 1.3 s of CPU a fit,
#' up to 3 times cv.glmnet's on the expression data
#' (`bench/adaptive/PREDICTION.md`, section 7).
#'
#' `start = "lasso"` starts the adaptive prior from a lasso fitted in the
#' same call (its penalty chosen by 10-fold cross-validation) instead of
#' the sparse end. Where many small effects carry the signal the fit then
#' reaches an optimum that predicts as the lasso does, which it does not
#' reach from the sparse start and which has a lower evidence bound, so it
#' is a start to choose, not one the bound would choose. On the eight
#' responses of `make realcv` (paired over 5 folds) it cut the error on
#' Boston with interactions from 0.220 to 0.177 (-0.043 +- 0.019; cv.glmnet
#' 0.169, +0.008 +- 0.020), was within two paired standard errors of
#' cv.glmnet on four of the eight (the sparse start: two), and was worse
#' than the sparse start on the CPS wages (+0.011 +- 0.007) and the
#' ionosphere (+0.014 +- 0.019); averaged over the eight it was 0.031
#' behind cv.glmnet where the sparse start was 0.036 behind (these
#' figures before the samplers; with both families sampled and the
#' sampled posterior kept through the credible-set step it is within on
#' seven of the eight, as the sparse start, behind on biopsy (+0.005 +-
#' 0.002) where the sparse start is behind on the CPS wages, and 0.007
#' behind on average against 0.010, its gain over the sparse start
#' largest on Boston with interactions, 0.163 against 0.176). It costs a
#' lasso path per fit: 0.02 to 2 s of CPU a fit there, 3 to 5 times the
#' sparse start's time (50 on Boston with interactions, whose penalty is
#' chosen near least squares), and it reads the rows as they are (no
#' `weights`, no `covariates`). So the sparse start stays the default; try `start =
#' "lasso"` for prediction where the response looks dense (interactions,
#' many weak predictors).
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
#' expected_predictors / p` with the rest even over the slabs (with
#' `start = "sparse"`): the first sweep keeps the strong effects and the
#' weights free inclusion where the data ask. Started even over all 21
#' components (mr.ash's start), the fit kept 1566 of 6033 genes on the
#' expression design and its log loss rose from 0.23 to 0.63. The noise
#' precision starts at `noise_precision`. The fit stops as the alpha-remap
#' model does (`coef_tol = 1e-4`), or without `coef_tol` once the evidence
#' bound rises by at most `tol` in a sweep.
#'
#' @rdname dravik
#' @name dravik
NULL
