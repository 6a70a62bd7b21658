# The data-driven defaults of dravik(): the rules for the arguments whose
# default is NULL in its signature (the constant defaults stand in the
# signature itself, and the logistic slab precision in that model's file).
# ?dravik states each rule with its reason, and bench/accuracy/DEFAULTS.md
# the measurements behind it; change the three together.

# Prior expected number of included predictors when neither it nor the
# prior odds is given: two, and never more than a third of them. A sparse
# prior keeps the inclusion probabilities calibrated where effects are few;
# the refit's update of the prior odds frees inclusion where they are many.
# With few predictors the refit's estimate of the odds rests on a handful
# of inclusion probabilities, so the prior alone must keep the model
# sparse: at most one chance in three per predictor (half, as before, left
# pure noise of 3 to 5 predictors half included), so that the model
# without any predictor keeps a prior probability near a tenth or more
# ((2/3)^p up to p = 6, then (1 - 2/p)^p, above e^-2). A fifth was sparser
# still, but the logistic fit of MASS::infert then settled in a mode
# holding one of its three strong, correlated predictors.
default_expected_predictors <- function(p) min(2, p / 3)

# How many draws the prior of `expected_predictors` weighs as against the
# refits' count of included predictors (a Beta prior of that weight): ten,
# or p where p is fewer. Weighed as p draws (as before), the prior held the
# odds halfway to the sparse guess whatever the fit found: on designs of 10
# to 50 effects, a third to a sixth of the true share, and the inclusion
# probabilities from 0.1 to 0.7 underconfident. Against hundreds of
# predictors ten draws are nothing, so the fit's count decides; with a
# handful, the count rests on a few probabilities, and ten draws keep pure
# noise of 5 predictors near the guess.
prior_weight <- function(p) min(p, 10)

# Noise precision of the linear models when not given: the precision of the
# response about its mean, i.e. the noise level of the null model. With
# real signal the noise is smaller than that, so this understates the
# evidence for inclusion; the refits (`refits`) then re-estimate it from
# the residuals of the fit, with the prior odds (see refit_start()).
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
# probabilities settle. The answer mostly lies above the guess, so the
# start is a safe multiple of it.
default_slab_precision <- function(guess) 5 * guess

# Gamma prior on the slab precision of the gamma-hierarchy model: mean twice
# the guess, where the estimates of the alpha-remap model mostly end, and
# shape p / 2. The hierarchy updates the slab precision by a contraction
# whose rate is about 1 - (included / p) per sweep, so from a weak prior it
# drifts for hundreds of sweeps and the fit stops wherever the inclusion
# probabilities settle; a prior as heavy as the p slab draws it averages
# over starts the fit near the answer.
default_gamma_prior <- function(guess, p) {
  shape <- max(p / 2, 1)
  list(gamma_shape = shape, gamma_rate = shape / (2 * guess))
}
