# Every default of dravik() lives here, so that tuning them by measurement
# touches one file. The documentation of dravik() states each rule and its
# reason; change both together. The measurements are those of
# bench/accuracy (RESULTS.md there).

# Prior expected number of included predictors when neither it nor the
# prior odds is given: two, and never more than half of them. Against 5,
# this brought the largest calibration gap of the linear models on
# independent designs from 0.11 to 0.004, with the same precision-recall
# area there and 0.002 less on genotype designs (bench/accuracy/TUNING.md);
# 1 did as well on the linear models, a little worse on the logistic one;
# on the logistic designs 5 erred 0.4% less, within the noise of 3 seeds.
default_expected_predictors <- function(p) min(2, p / 2)

# Noise precision of the linear models when not given: the precision of the
# response about its mean, i.e. the noise level of the null model. With
# real signal the noise is smaller than that, so this understates the
# evidence for inclusion; the refits (`refits`, default 1) then re-estimate
# it from the residuals of the fit, with the prior odds (see refit_start()).
# One refit lowered the held-out error by 1.5 to 2.5% and the calibration
# gap from 0.006-0.010 to 0.003-0.004; a second calibrated worse (gap up to
# 0.08) for no better error (bench/accuracy/TUNING.md).
default_noise_precision <- function(y) 1 / stats::var(y)

# A guess of the slab precision of the linear models, relative to the
# noise precision, on the standardised scale: the mean square of the k
# largest marginal effects, less their sampling variance, taken as the slab
# variance. `xty` holds x'y of the standardised columns, `xtx` their squared
# norms, `tau_e` the noise precision on the scale of y.
slab_precision_guess <- function(xty, xtx, k, tau_e) {
  used <- xtx > 0
  if (!any(used)) return(1)
  effect <- xty[used] / xtx[used]
  sampling <- 1 / (tau_e * xtx[used])
  top <- order(effect * effect, decreasing = TRUE)[seq_len(
    min(ceiling(k), sum(used)))]
  slab_variance <- max(mean(effect[top]^2 - sampling[top]),
                       mean(sampling[top]))
  1 / (tau_e * slab_variance)
}

# Starting slab precision of the linear alpha-remap model. The remap
# re-estimates the slab precision after every sweep, so this is a starting
# value, but a decisive one for speed: from below, the multiplier creeps up
# to 1 over hundreds of sweeps and the stopping rule waits for it; from
# above, it falls to 1 and the fit stops as soon as the inclusion
# probabilities settle. In the simulated designs of bench/accuracy the
# answer lay 1.4 to 8 times (mostly twice) above the guess: starting at 5
# times the guess took 20 to 150 sweeps, at twice the guess up to 600, with
# the same ranking.
default_slab_precision <- function(guess) 5 * guess

# Gamma prior on the slab precision of the gamma-hierarchy model: mean twice
# the guess, where the estimates of the alpha-remap model mostly ended, and
# shape p / 2. The hierarchy updates the slab precision by a contraction
# whose rate is about 1 - (included / p) per sweep, so from a weak prior it
# drifts for hundreds of sweeps and the fit stops wherever the inclusion
# probabilities settle; a prior as heavy as the p slab draws it averages
# over starts the fit near the answer and ends in about ten sweeps.
default_gamma_prior <- function(guess, p) {
  shape <- max(p / 2, 1)
  list(gamma_shape = shape, gamma_rate = shape / (2 * guess))
}
