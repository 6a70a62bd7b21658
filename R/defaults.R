# Every default of dravik() lives here, so that tuning them by measurement
# touches one file. The documentation of dravik() states each rule; change
# both together.

# Settings with a fixed default. Precisions and prior shapes refer to the
# standardised predictors (unit variance) unless `standardize = FALSE`.
dravik_defaults <- list(
  slab_precision = 1,   # linear: relative to the noise precision
  alpha_mean = 1,       # prior mean of the scale multiplier
  alpha_precision = 1,  # prior precision of the scale multiplier
  gamma_shape = 1,      # Gamma prior on the slab precision: mean 1
  gamma_rate = 1,
  init_mean = 0,        # starting slab means
  init_inclusion = 0.5, # starting inclusion probabilities
  update_order = "natural",
  max_iter = 1000,
  tol = 1e-4,
  standardize = TRUE
)

# Prior expected number of included predictors when neither it nor the
# prior odds is given: a handful, and never more than half of them.
default_expected_predictors <- function(p) min(5, p / 2)

# Noise precision of the linear models when not given: the precision of the
# response about its mean, i.e. the noise level of the null model. This is
# conservative: with real signal the noise is smaller than that, so evidence
# for inclusion is understated rather than overstated.
default_noise_precision <- function(y) 1 / stats::var(y)
