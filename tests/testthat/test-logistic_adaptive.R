# The logistic adaptive prior's sampler through the exact likelihood
# (src/logistic_sampler.h): its Polya-Gamma draws against their moments,
# its posterior against the prior's exact one by enumeration, and what the
# front door does with it. The factorised sweeps are checked sweep by
# sweep in test-linear_adaptive.R.

logistic_adaptive_settings <- function(X, grid, pi, max_iter = 30, ...) {
  p <- ncol(X)
  c(list(model = "logistic_adaptive", mu = numeric(p),
         omega = c(1, rep(0.5, p - 1)), update_order = seq_len(p) - 1,
         max_iter = max_iter, tol = 0, c_pi = 1, d_pi = 1, grid = grid,
         pi = pi, null_weight = 9),
    list(...))
}

test_that("Polya-Gamma draws have the distribution's mean and variance", {
  # mean tanh(z/2) / (2z), variance (sinh z - z) / (4 z^3 cosh^2(z/2)),
  # 1/4 and 1/24 at 0; each proposal piece (z small and large) and the
  # sign of z covered
  z <- c(0, 0.5, -2, 6, 30)
  draws <- 40000
  for (zi in z) {
    d <- dravik:::polya_gamma_draws(rep(zi, draws), seed = 7)
    want_mean <- if (zi == 0) 1 / 4 else tanh(zi / 2) / (2 * zi)
    want_var <- if (zi == 0) 1 / 24 else
      (sinh(abs(zi)) - abs(zi)) / (4 * abs(zi)^3 * cosh(zi / 2)^2)
    se_mean <- sqrt(var(d) / draws)
    se_var <- sqrt((mean((d - mean(d))^4) - var(d)^2) / draws)
    expect_lt(abs(mean(d) - want_mean), 4 * se_mean)
    expect_lt(abs(var(d) - want_var), 4 * se_var)
    expect_true(all(d > 0))
  }
  expect_identical(dravik:::polya_gamma_draws(c(1, 2), 3),
                   dravik:::polya_gamma_draws(c(1, 2), 3))
  # far out and undefined: the limit 0, not an endless series
  expect_identical(dravik:::polya_gamma_draws(c(Inf, -1e300, NaN)),
                   c(0, 0, 0))
  far <- dravik:::polya_gamma_draws(rep(1e4, 1000))
  expect_lt(abs(mean(far) - 1 / 2e4), 4 * sd(far) / sqrt(1000))
})

test_that("the sampler reaches the logistic prior's exact posterior where the factorised fit does not", {
  # an effect shared by two correlated columns and a weaker third: the
  # factorised posterior through the bound gives the effect to one of the
  # two
  set.seed(31)
  n <- 60
  z <- rnorm(n)
  Z <- scale(cbind(z + 0.5 * rnorm(n), z + 0.5 * rnorm(n),
                   0.5 * z + rnorm(n)))
  X <- cbind(1, Z)
  y <- rbinom(n, 1, plogis(drop(Z %*% c(0.7, 0.7, 0.3))))
  grid <- c(0.1, 2)
  pi <- c(0.5, 0.25, 0.25)
  run <- function(sweeps, estimate = 0) {
    s <- logistic_adaptive_settings(X, grid, pi, sample_sweeps = sweeps,
                                    seed = 5, sample_estimate = estimate)
    .Call("_dravik_fit_model", X, y, s, PACKAGE = "dravik")
  }
  seed <- .Random.seed
  sampled <- run(50000)
  expect_identical(.Random.seed, seed)
  factorised <- run(0)
  # the sampler runs at the weights the factorised fit ends with
  expect_equal(sampled$hyper[paste0("pi_", 0:2)],
               factorised$hyper[paste0("pi_", 0:2)])
  weights <- unlist(sampled$hyper[paste0("pi_", 0:2)])
  exact <- ref_logistic_adaptive_exact(X, y, grid, weights)
  gap <- function(f) {
    keep <- -1
    c(pip = max(abs(drop(f$omega)[keep] - exact$pip)),
      mean = max(abs(drop(f$omega * f$mu)[keep] - exact$mean)),
      second = max(abs(drop(f$omega * (f$mu^2 + f$sigma^2))[keep] -
                         exact$second)))
  }
  # 40000 kept sweeps, Rao-Blackwellised: within 0.03 of the enumeration
  # (0.06 for the second moments); the chain moves the effect between the
  # two columns (correlation 0.8) slowly, and over seeds its summaries
  # vary by about half that. The factorised fit is 0.7 off.
  g <- gap(sampled)
  expect_true(all(g[c("pip", "mean")] < 0.03))
  expect_lt(g[["second"]], 0.06)
  expect_gt(gap(factorised)[["pip"]], 0.5)
  # the intercept is held, its inclusion 1
  expect_equal(drop(sampled$omega)[1], 1)
  # the same seed, the same draws; weights re-estimated in the burn-in
  expect_identical(run(300, 1), run(300, 1))
  moved <- run(300, 1)
  expect_false(isTRUE(all.equal(moved$hyper[paste0("pi_", 0:2)],
                                factorised$hyper[paste0("pi_", 0:2)])))
})

test_that("the front door samples within the budget, the same every time, R's random numbers untouched", {
  set.seed(6)
  n <- 120
  x <- matrix(rnorm(n * 30), n, 30)
  y <- rbinom(n, 1, plogis(drop(x[, 1:3] %*% c(1.2, -1, 0.8))))
  seed <- .Random.seed
  a <- dravik(x, y, family = "binomial", hierarchy = "adaptive")
  expect_identical(.Random.seed, seed)
  b <- dravik(x, y, family = "binomial", hierarchy = "adaptive")
  expect_identical(coef(a), coef(b))
  expect_equal(a$settings$sample_sweeps,
               dravik:::adaptive_sample_sweeps(n, 30))
  expect_true(all(a$pip[1:3] > 0.9))
  expect_lt(max(a$pip[-(1:3)]), 0.5)
  # the weights reported are the sampler's, the prior inclusion with them
  expect_equal(a$settings$prior_inclusion,
               1 - unname(a$raw$weights[["spike"]]))
})

test_that("the logistic sampler's settings are checked, and row weights keep to the factorised fit", {
  set.seed(2)
  X <- cbind(1, matrix(rnorm(60), 30, 2))
  y <- as.double(rnorm(30) > 0)
  call <- function(...) {
    s <- logistic_adaptive_settings(X, c(0.1, 1), c(0.5, 0.25, 0.25), 5,
                                    ...)
    .Call("_dravik_fit_model", X, y, s, PACKAGE = "dravik")
  }
  expect_error(call(sample_sweeps = -1), "\"sample_sweeps\" must be a whole")
  expect_error(call(seed = 0.5), "\"seed\" must be a whole number")
  expect_error(call(sample_estimate = 3), "\"sample_estimate\" must be 0 or 1")
  expect_error(call(swap_window = 2), "\"swap_window\" is unknown to model")
  weighted <- call(sample_sweeps = 50, weights = rep(1, 30))
  expect_identical(weighted, call(weights = rep(1, 30)))
})
