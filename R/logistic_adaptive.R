# dravik(family = "binomial", hierarchy = "adaptive"): the adaptive prior of
# linear_adaptive.R on the log-odds scale per standard deviation of a
# predictor (there is no noise variance), fitted through the quadratic
# bound on the likelihood as the logistic alpha-remap model is: the
# intercept (and any covariates) held under a flat prior, the bound's
# parameters updated after every sweep with the weights. Then, as the
# linear model's, Gibbs sweeps over the prior's own posterior with the
# weights re-estimated by Monte Carlo EM in their first half, here through
# the exact likelihood (Polya-Gamma draws, src/logistic_sampler.h), within
# the linear sampler's budget (adaptive_sample_sweeps()). Through the bound
# the weights of a design of thousands of correlated columns and few rows
# settle at the sparse end, one gene kept and predictions near 1/2; the
# exact posterior's weights keep the many small effects that predict
# (bench/adaptive/PREDICTION.md). Row weights keep to the factorised fit.

# The grid on the log-odds scale: from 0.01 over the bound's curvature at
# the null, n ybar (1 - ybar) (a slab shrinking the estimate to 1%), to 10
# times the largest squared marginal log-odds effect, x_j'(y - ybar) over
# that curvature.
logistic_adaptive_grid <- function(xty, xtx, y) {
  spread <- mean(y) * (1 - mean(y))
  adaptive_grid(xty, xtx * spread, 1)
}

logistic_adaptive_model <- function() {
  base <- logistic_alpha_remap_model()
  new_model(
    name = "logistic_adaptive",
    family = "binomial",
    hierarchy = "adaptive",
    label = "logistic regression, adaptive mixture prior",
    arguments = list(start = start_setting),
    defaults = list(coef_tol = 1e-4, start = "sparse"),
    fill_priors = function(settings, scaled, y) {
      settings <- lasso_start(settings, scaled, y$y, binomial = TRUE)
      p <- length(scaled$xtx)
      xty <- design_crossprod(scaled, y$y - mean(y$y))[scaled$offset +
                                                         seq_len(p)]
      settings$slab_grid <- logistic_adaptive_grid(xty, scaled$xtx, y$y)
      # PG(b, z) is drawn for b = 1 only: binomial counts keep to the
      # factorised fit
      settings$sample_sweeps <- if (is.null(scaled$binomial_weights) && p > 0) {
        adaptive_sample_sweeps(length(y$y), p)
      } else 0
      settings
    },
    run_args = function(settings, start) {
      list(grid = settings$slab_grid,
           pi = adaptive_start_weights(settings$prior_inclusion,
                                       length(settings$slab_grid)),
           null_weight = adaptive_null_weight,
           sample_sweeps = settings$sample_sweeps, seed = adaptive_seed,
           sample_estimate = adaptive_sample_estimate)
    },
    run = adaptive_run,
    fitted_settings = function(settings, res, y) {
      settings$prior_inclusion <- 1 - res$hyper$pi_0
      settings
    },
    # a sampled fit's bound trace is the factorised fit's, named so
    history = function(h, converged) {
      out <- list(spike_weight = h$pi_0)
      out[[if (is.null(h$factorised_elbo)) "elbo" else "factorised_elbo"]] <-
        c(h$elbo, h$factorised_elbo)
      out
    },
    panel = list(trace = "spike_weight", label = "weight of the spike (pi_0)",
                 line = function(fit) NULL, log = FALSE),
    # none for the sampled posterior, as the linear model's
    bound = function(scaled, scaled_y, res, pi) {
      if (sampled_sweeps(res) > 0) NA_real_ else res$hyper$elbo
    },
    sampled = TRUE,
    intercept_column = TRUE,
    intercept_start = base$intercept_start,
    link = base$link,
    inverse_link = base$inverse_link,
    check_response = base$check_response
  )
}

# Draws of PG(1, z), one per entry of z, from the sampler's own generator
# (src/polya_gamma.h); the tests check them against their moments.
polya_gamma_draws <- function(z, seed = 1) {
  .Call(`_dravik_polya_gamma`, as.double(z), as.double(seed))$draws
}
