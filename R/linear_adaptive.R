# dravik(family = "gaussian", hierarchy = "adaptive"): the adaptive prior.
# Every standardised coefficient is zero with probability pi_0, or Normal
# with variance s_k^2 times the noise variance with probability pi_k, for a
# fixed grid s_1^2 < ... < s_K^2 (adaptive_grid()). The compiled fit
# updates each coordinate's posterior over the components in closed form
# and, after each sweep, the weights pi (an EM step: the mean
# responsibilities, every third sweep run at an extrapolation of the
# steps before, kept only where the evidence bound does not fall) and the
# noise variance (its maximiser of the evidence bound), all in one
# compiled call. A predictor's inclusion probability is
# the posterior probability that its coefficient is not in the zero
# component; its slab mean and sd are those of the coefficient given
# that, so every method reads the fit as it reads the others.

# Slab variances of the grid.
adaptive_components <- 20L

# The grid of slab variances, relative to the noise variance, on the
# standardised scale: `adaptive_components` values even on the log scale
# from 0.01 / median(x_j'x_j), a slab that shrinks a coefficient's
# least-squares estimate to 1% (the smallest that still differs from the
# spike), to 10 times the largest squared marginal effect in units of the
# starting noise variance, which leaves room for effects that the
# marginal ones understate and for the noise variance falling as the fit
# explains the response. As mr.ash's grid, it spans the sparse (few large
# slabs) and the dense (many small ones) ends at once; the weights choose.
adaptive_grid <- function(xty, xtx, tau_e, k = adaptive_components) {
  used <- xtx > 0
  if (!any(used)) return(exp(seq(log(0.01), log(1), length.out = k)))
  low <- 0.01 / stats::median(xtx[used])
  high <- max(10 * max((xty[used] / xtx[used])^2) * tau_e, 100 * low)
  exp(seq(log(low), log(high), length.out = k))
}

# Pseudo-coefficients added to the spike in every step on the weights: a
# Dirichlet(1 + adaptive_null_weight, 1, ..., 1) prior on them, ashr's
# default "null-biased" prior (Stephens 2017, nullweight = 10). The weights
# are estimated from the coefficients they govern, and on a handful of
# predictors the plain EM step lets the spike's weight fall to 0 and every
# inclusion probability rise to 1 whatever the data; nine pseudo-counts
# keep it an estimate leaning to the null there, and weigh nothing against
# hundreds of predictors. With them the compiled step also spreads one
# pseudo-coefficient over the slabs (a Dirichlet prior on the slabs'
# shares given inclusion): on pure noise the largest of hundreds of Bayes
# factors otherwise picked the slab of its own size, got it all of the
# slabs' weight, and the weights then held that predictor up, its PIP
# above 0.5 in a quarter of the logistic fits (bench/null/RESULTS.md).
adaptive_null_weight <- 9

# Gibbs sweeps over the fitted prior's own posterior once the factorised
# fit has settled (src/adaptive_sampler.h): the first half re-estimates
# the weights and the noise variance by Monte Carlo EM, the second half's
# (Rao-Blackwellised) summaries are the posterior the fit returns. The
# factorised posterior keeps one of a group of correlated columns where
# the prior's own posterior spreads the effect, and its bound, which the
# weights maximise, is looser the more correlated coefficients are
# included, so its weights lean sparse; sampled, the cross-validated
# error of the designs with interactions and of a polygenic trait fell to
# the lasso's (bench/adaptive/PREDICTION.md). Single-coordinate Gibbs
# moves slowly across correlated columns, so the sweeps take a budget of
# about `adaptive_sample_budget` products (n p per sweep), between 200
# and 2000 sweeps: 2000 on a few hundred rows and columns, 200 (about
# twice the factorised fit's own time) on thousands.
adaptive_sample_budget <- 1e8
adaptive_sample_sweeps <- function(n, p) {
  if (p == 0) return(0)
  min(2000, max(200, ceiling(adaptive_sample_budget / (n * p))))
}
# The fixed seed of the sampler's draws: a fit is the same every time, and
# R's random numbers are left alone.
adaptive_seed <- 1
# 0: sample at the factorised fit's weights and noise, none re-estimated.
adaptive_sample_estimate <- 1
# Every sampler sweep ends with Metropolis-Hastings exchanges of the
# coefficients of near-copies (src/adaptive_sampler.h): columns at most
# `adaptive_swap_window` apart in the design's order whose correlation is
# at least `adaptive_swap_correlation` in size. Single-coordinate Gibbs
# moves an effect between such columns only through a state where both or
# neither hold it; a chain left on one copy gives it a high inclusion
# probability and its copy a low one. The window finds markers in linkage
# (neighbours in genome order) for p (window + 1) column reads once.
adaptive_swap_window <- 30
adaptive_swap_correlation <- 0.9
# Every sampler sweep also draws pairs of columns in that window whose
# correlation is at least `adaptive_block_correlation` in size, one of
# them holding an effect, from their exact joint conditional
# (src/adaptive_sampler.h). An effect on one of several moderately
# correlated columns (mtcars: qsec against cyl and hp, |r| 0.59-0.71)
# otherwise stays where the seed put it: single-coordinate Gibbs passes
# it on only through both or neither holding it, and the exchanges move
# it value for value, which only near-copies accept.
adaptive_block_correlation <- 0.5
# About this many block updates per sweep, the share of the pairs holding
# an effect set in the burn-in: a pair costs four column reads and an
# enumeration of the (K + 1)^2 component pairs (about 25 products each),
# and the pairs' work is held near a quarter of a sweep's, at least 10
# pairs on small designs where a sweep costs little.
adaptive_block_limit <- function(n, p, k = adaptive_components) {
  max(10, floor(n * p / (4 * (4 * n + 25 * (k + 1)^2))))
}

# Where the weights start: the spike at the prior's exclusion probability
# (1 - expected_predictors / p), the rest spread evenly over the slabs.
# From the sparse end, the first sweep keeps the few strong effects and
# the EM steps free inclusion where the data ask; from mr.ash's even
# start, a first sweep from zero spreads every strong effect over its
# correlated neighbours before the weights can tighten.
adaptive_start_weights <- function(prior_inclusion, k) {
  c(1 - prior_inclusion, rep(prior_inclusion / k, k))
}

linear_adaptive_model <- function() new_model(
  name = "linear_adaptive",
  family = "gaussian",
  hierarchy = "adaptive",
  label = "linear regression, adaptive mixture prior",
  arguments = list(noise_precision = positive_setting,
                   start = start_setting),
  # the weights and the noise can still drift once the inclusion
  # probabilities have settled
  defaults = list(coef_tol = 1e-4, start = "sparse"),
  fill_priors = function(settings, scaled, scaled_y) {
    settings <- lasso_start(settings, scaled, scaled_y$y, binomial = FALSE)
    xty <- design_crossprod(scaled, scaled_y$y)
    settings$slab_grid <- adaptive_grid(xty, scaled$xtx, settings$tau_e)
    settings$observations <- observations(scaled_y)
    settings$sample_sweeps <- adaptive_sample_sweeps(settings$observations,
                                                     length(scaled$xtx))
    settings$block_limit <- adaptive_block_limit(
      settings$observations, length(scaled$xtx), length(settings$slab_grid))
    settings
  },
  run_args = function(settings, start) {
    list(tau_e = settings$tau_e, observations = settings$observations,
         estimate_noise = 1, grid = settings$slab_grid,
         pi = adaptive_start_weights(settings$prior_inclusion,
                                     length(settings$slab_grid)),
         null_weight = adaptive_null_weight,
         sample_sweeps = settings$sample_sweeps, seed = adaptive_seed,
         sample_estimate = adaptive_sample_estimate,
         swap_window = adaptive_swap_window,
         swap_correlation = adaptive_swap_correlation,
         block_correlation = adaptive_block_correlation,
         block_limit = settings$block_limit)
  },
  run = adaptive_run,
  # the estimates the fit ends with: the noise precision and the prior
  # probability of inclusion, 1 - pi_0
  fitted_settings = function(settings, res, scaled_y) {
    settings$tau_e <- res$hyper$tau_e
    settings$noise_precision <- settings$tau_e / scaled_y$scale^2
    settings$prior_inclusion <- 1 - res$hyper$pi_0
    settings
  },
  # a sampled fit's bound trace is the factorised fit's, named so
  history = function(h, converged) {
    out <- list(spike_weight = h$pi_0, noise_precision = h$tau_e)
    out[[if (is.null(h$factorised_elbo)) "elbo" else "factorised_elbo"]] <-
      c(h$elbo, h$factorised_elbo)
    out
  },
  panel = list(trace = "spike_weight", label = "weight of the spike (pi_0)",
               line = function(fit) NULL, log = FALSE),
  # its own evidence bound, at the weights and noise it ends with; none
  # for the sampled posterior
  bound = function(scaled, scaled_y, res, pi) {
    if (sampled_sweeps(res) > 0) NA_real_ else res$hyper$elbo
  },
  noise = TRUE,
  sampled = TRUE
)

# The compiled fit of either adaptive model; `raw` holds its posterior, the
# weights (named spike, slab1, ...), the grid and its own evidence bound.
# Where Gibbs sweeps followed the factorised fit (the compiled fit samples
# whenever it is given sweeps and a predictor), the posterior, weights and
# noise are the sampled ones and the bound is the factorised fit's alone:
# kept as `factorised_elbo` (with its trace), beside the sweeps sampled.
adaptive_run <- function(x, y, a) {
  res <- fit_compiled(x, y, a)
  hyper <- res$hyper
  weights <- unlist(hyper[grep("^pi_", names(hyper))])
  names(weights) <- c("spike", paste0("slab", seq_along(a$grid)))
  raw <- list(mu = as_column(res$mu), omega = as_column(res$omega),
              sigma = as_column(res$sigma), weights = weights,
              grid = a$grid, tau_e = hyper$tau_e, elbo = hyper$elbo,
              converged = res$converged, sweeps = res$sweeps)
  sweeps <- if (is.null(a$sample_sweeps) || length(res$mu) == 0L) {
    0
  } else {
    a$sample_sweeps
  }
  if (sweeps > 0) {
    res$sampled_sweeps <- sweeps
    # the burn-in (its half when re-estimating the weights) is left out
    res$sampled_kept <- sweeps - if (isTRUE(a$sample_estimate > 0)) {
      sweeps %/% 2
    } else {
      sweeps %/% 5
    }
    names(res$history)[names(res$history) == "elbo"] <- "factorised_elbo"
    names(raw)[names(raw) == "elbo"] <- "factorised_elbo"
    raw$sampled_sweeps <- sweeps
  }
  list(res = res, raw = raw)
}
