# The adaptive prior (hierarchy = "adaptive"): the compiled sweeps against
# the plain-R fit of helper-reference-adaptive.R, null data, what its
# inclusion probability means, and its arguments.

# `accelerate = 0` keeps the weights to the plain EM steps that the
# references take sweep by sweep.
adaptive_settings <- function(p, grid, pi, tau_e, max_iter, order = seq_len(p),
                              observations = 60, accelerate = 0,
                              null_weight = 0) {
  list(model = "linear_adaptive", mu = numeric(p), omega = rep(0.5, p),
       update_order = as.double(order - 1), max_iter = max_iter, tol = 0,
       c_pi = 1, d_pi = 1, tau_e = tau_e, observations = observations,
       estimate_noise = 1, grid = grid, pi = pi, accelerate = accelerate,
       null_weight = null_weight)
}

test_that("the compiled sweeps follow the plain-R updates sweep by sweep", {
  set.seed(11)
  n <- 60
  p <- 12
  X <- scale(matrix(rnorm(n * p), n, p) + rnorm(n))  # correlated columns
  y <- drop(X[, c(2, 7)] %*% c(0.8, -0.5) + rnorm(n))
  y <- y - mean(y)
  grid <- c(0.001, 0.01, 0.1, 1, 4)
  pi <- c(0.5, rep(0.1, 5))
  order <- c(7, 2, 1, 12, 3:6, 8:11)
  # the plain EM step on the weights, the one with pseudo-counts on the
  # spike (and by default one spread over the slabs), and pseudo-counts
  # over the slabs alone
  cases <- rbind(expand.grid(sweeps = c(1, 4), null_weight = c(0, 9),
                             shape_weight = NA),
                 data.frame(sweeps = 4, null_weight = 0, shape_weight = 3))
  for (i in seq_len(nrow(cases))) {
    sweeps <- cases$sweeps[i]
    a0 <- cases$null_weight[i]
    shape <- if (is.na(cases$shape_weight[i])) {
      list()
    } else {
      list(shape_weight = cases$shape_weight[i])
    }
    fit <- .Call("_dravik_fit_model", X, y,
                 c(adaptive_settings(p, grid, pi, 1.3, sweeps, order,
                                     null_weight = a0), shape),
                 PACKAGE = "dravik")
    ref <- do.call(ref_adaptive_fit,
                   c(list(X, y, grid, pi, 1 / 1.3, sweeps, order,
                          null_weight = a0), shape))
    expect_equal(fit$omega, ref$pip, tolerance = 1e-8)
    expect_equal(fit$omega * fit$mu, ref$b, tolerance = 1e-8)
    expect_equal(fit$omega * (fit$mu^2 + fit$sigma^2), ref$second,
                 tolerance = 1e-8)
    expect_equal(unname(unlist(fit$hyper[paste0("pi_", 0:5)])), ref$pi,
                 tolerance = 1e-8)
    expect_equal(fit$hyper$tau_e, 1 / ref$sigma2, tolerance = 1e-8)
    expect_equal(fit$history$elbo, ref$elbo, tolerance = 1e-8)
  }
  # and the bound never falls, as coordinate ascent and EM steps promise
  # and the extrapolated weights' safeguard keeps
  for (accelerate in 0:1) {
    long <- .Call("_dravik_fit_model", X, y,
                  adaptive_settings(p, grid, pi, 1.3, 50, order,
                                    accelerate = accelerate, null_weight = 9),
                  PACKAGE = "dravik")
    expect_true(all(diff(long$history$elbo) > -1e-9))
  }
})

test_that("the front door fits the adaptive prior on the data's scale", {
  set.seed(3)
  n <- 150
  X <- matrix(rnorm(n * 30), n, 30)
  y <- 5 + drop(X[, 1:3] %*% c(1.5, -1, 0.7)) + rnorm(n)
  fit <- dravik(X, y, hierarchy = "adaptive", credible_sets = FALSE)
  expect_s3_class(fit, "dravik")
  expect_true(fit$converged)
  expect_equal(fit$hierarchy, "adaptive")
  # the inclusion probability is the compiled probability of a slab
  expect_equal(unname(fit$pip), drop(fit$raw$omega))
  expect_equal(sum(fit$raw$weights), 1)
  expect_equal(unname(fit$settings$prior_inclusion),
               1 - fit$raw$weights[["spike"]])
  expect_true(all(fit$pip[1:3] > 0.99))
  # the noise precision is the fit's own estimate, on the scale of y
  expect_equal(fit$settings$noise_precision, 1, tolerance = 0.3)
  ols <- coef(lm(y ~ X[, 1:3]))
  expect_equal(unname(coef(fit)[1:4]), unname(ols), tolerance = 0.05)
  # credible sets and prediction read it as any fit
  with_sets <- dravik(X, y, hierarchy = "adaptive")
  expect_setequal(unlist(lapply(with_sets$sets, `[[`, "index")), 1:3)
  expect_equal(predict(fit, X[1:5, ]), fitted(fit)[1:5], ignore_attr = TRUE)
})

test_that("null data look null under the adaptive prior", {
  set.seed(5)
  for (p in c(20, 400)) {
    X <- matrix(rnorm(100 * p), 100, p)
    fit <- dravik(X, rnorm(100), hierarchy = "adaptive")
    expect_lt(max(fit$pip), 0.2)
    expect_gt(fit$raw$weights[["spike"]], 0.9)
    expect_lt(max(abs(coef(fit)[-1])), 0.05)
    expect_length(fit$sets, 0)
  }
})

test_that("on a few predictors the spike keeps its weight", {
  # Four strong effects among five predictors: the weights are estimated
  # from the five coefficients themselves, and without pseudo-counts on
  # the spike its weight falls towards 0, taking the null predictor's
  # inclusion probability to 1 (linear) and 0.67 (logistic) on this
  # fixture.
  set.seed(7)
  n <- 100
  X <- matrix(rnorm(n * 5), n, 5)
  y <- drop(X[, 1:4] %*% c(1, -0.8, 1, -0.8)) + rnorm(n)
  fit <- dravik(X, y, hierarchy = "adaptive", credible_sets = FALSE)
  expect_true(all(fit$pip[1:4] > 0.99))
  expect_lt(fit$pip[5], 0.2)
  expect_gt(fit$raw$weights[["spike"]], 9 / 14 - 1e-8)
  Xb <- matrix(rnorm(300 * 5), 300, 5)
  yb <- rbinom(300, 1, plogis(drop(Xb[, 1:4] %*% c(1.5, -1, 1.5, -1))))
  logistic <- dravik(Xb, yb, family = "binomial", hierarchy = "adaptive",
                     credible_sets = FALSE)
  expect_true(all(logistic$pip[1:4] > 0.99))
  expect_lt(logistic$pip[5], 0.2)
})

test_that("the adaptive prior's arguments and settings are checked", {
  X <- matrix(rnorm(40), 20, 2)
  y <- rnorm(20)
  expect_snapshot(error = TRUE, {
    dravik(X, y, hierarchy = "adaptive", slab_precision = 2)
    dravik(X, y, hierarchy = "adaptive", refits = 0)
    dravik(X, y > 0, family = "binomial", hierarchy = "adaptive",
           alpha_mean = 1)
  })
  call <- function(...) {
    s <- modifyList(adaptive_settings(2, c(0.1, 1), c(0.5, 0.25, 0.25), 1, 5),
                    list(...))
    .Call("_dravik_fit_model", X, y, s, PACKAGE = "dravik")
  }
  expect_error(call(grid = c(0.1, -1)), "\"grid\" entry 2 is not a finite")
  expect_error(call(pi = c(0.5, 0.25, 0.3)), "\"pi\" must sum to 1")
  expect_error(call(pi = c(0.5, 0.5)), "\"pi\" must have length 3")
  expect_error(call(update_order = c(0, 0)), "must visit every column once")
  expect_error(call(observations = 0), "\"observations\" must be a finite")
  expect_error(call(tau_b = 1), "\"tau_b\" is unknown to model")
  expect_error(call(accelerate = 2), "\"accelerate\" must be 0 or 1")
  expect_error(call(null_weight = -1), "\"null_weight\" must be a finite non")
  expect_error(call(shape_weight = Inf),
               "\"shape_weight\" must be a finite non")
})

test_that("the logistic sweeps follow the plain-R updates through the bound", {
  set.seed(12)
  n <- 80
  p <- 9
  X <- cbind(1, scale(matrix(rnorm(n * p), n, p) + rnorm(n)))
  y <- rbinom(n, 1, plogis(0.3 + 1.2 * X[, 3] - 0.8 * X[, 6]))
  grid <- c(0.01, 0.1, 1, 5)
  pi <- c(0.6, rep(0.1, 4))
  order <- c(1, 3, 6, 2, 4, 5, 7:10)
  start <- c(qlogis(mean(y)), numeric(p))
  cases <- expand.grid(sweeps = c(1, 5), null_weight = c(0, 9))
  for (i in seq_len(nrow(cases))) {
    sweeps <- cases$sweeps[i]
    a0 <- cases$null_weight[i]
    s <- list(model = "logistic_adaptive", mu = start,
              omega = c(1, rep(0.5, p)), update_order = order - 1,
              max_iter = sweeps, tol = 0, c_pi = 1, d_pi = 1, grid = grid,
              pi = pi, accelerate = 0, null_weight = a0)
    fit <- .Call("_dravik_fit_model", X, y, s, PACKAGE = "dravik")
    ref <- ref_logistic_adaptive_fit(X, y, grid, pi, sweeps, order, start,
                                     null_weight = a0)
    expect_equal(fit$omega[-1], ref$pip[-1], tolerance = 1e-8)
    expect_equal(fit$omega * fit$mu, ref$b, tolerance = 1e-8)
    expect_equal(fit$omega * (fit$mu^2 + fit$sigma^2) - (fit$omega * fit$mu)^2,
                 ref$var, tolerance = 1e-8)
    expect_equal(unname(unlist(fit$hyper[paste0("pi_", 0:4)])), ref$pi,
                 tolerance = 1e-8)
    expect_equal(fit$history$elbo, ref$elbo, tolerance = 1e-8)
  }
})

test_that("a logistic fit with the adaptive prior finds the effects", {
  set.seed(4)
  n <- 300
  X <- matrix(rnorm(n * 40), n, 40)
  y <- rbinom(n, 1, plogis(drop(X[, 1:2] %*% c(1.5, -1))))
  fit <- dravik(X, y, family = "binomial", hierarchy = "adaptive")
  expect_true(fit$converged)
  expect_true(all(fit$pip[1:2] > 0.99))
  expect_lt(max(fit$pip[-(1:2)]), 0.5)
  expect_equal(unname(coef(fit)[2:3]),
               unname(coef(glm(y ~ X[, 1:2], family = binomial))[2:3]),
               tolerance = 0.2)
  null <- dravik(X, rbinom(n, 1, 0.3), family = "binomial",
                 hierarchy = "adaptive")
  expect_lt(max(null$pip), 0.2)
})

test_that("extrapolated weights reach the plain fit's fixed point sooner", {
  # Many small effects, where plain EM steps on the weights crawl: both
  # fits run until the inclusion probabilities stop moving (entropy change
  # 1e-12). The accelerated bound is at least the plain one's (to 1e-8)
  # and the inclusion probabilities agree to 1e-6.
  set.seed(21)
  n <- 100
  p <- 80
  X <- scale(matrix(rnorm(n * p), n, p))
  y <- drop(X[, 1:12] %*% rnorm(12, 0, 0.3) + rnorm(n))
  y <- y - mean(y)
  grid <- exp(seq(log(1e-3), log(2), length.out = 8))
  linear <- function(accelerate) {
    s <- adaptive_settings(p, grid, c(0.9, rep(0.1 / 8, 8)), 1, 20000,
                           observations = n, accelerate = accelerate)
    s$tol <- 1e-12
    .Call("_dravik_fit_model", X, y, s, PACKAGE = "dravik")
  }
  Xl <- cbind(1, X[1:90, 1:30])
  yl <- rbinom(90, 1, plogis(drop(Xl[, 2:7] %*% rnorm(6, 0, 0.6))))
  logistic <- function(accelerate) {
    s <- list(model = "logistic_adaptive", mu = c(qlogis(mean(yl)),
                                                   numeric(30)),
              omega = c(1, rep(0.5, 30)), update_order = as.double(0:30),
              max_iter = 20000, tol = 1e-12, c_pi = 1, d_pi = 1,
              grid = grid, pi = c(0.9, rep(0.1 / 8, 8)),
              accelerate = accelerate)
    .Call("_dravik_fit_model", Xl, yl, s, PACKAGE = "dravik")
  }
  for (fit in list(linear, logistic)) {
    plain <- fit(0)
    fast <- fit(1)
    expect_true(plain$converged && fast$converged)
    expect_lt(fast$sweeps, plain$sweeps / 2)
    expect_gte(fast$hyper$elbo, plain$hyper$elbo - 1e-8)
    expect_equal(fast$omega, plain$omega, tolerance = 1e-6)
    expect_equal(fast$hyper$pi_0, plain$hyper$pi_0, tolerance = 1e-6)
  }
})

test_that("the sampler reaches the prior's exact posterior where the factorised fit does not", {
  # an effect shared by two columns in correlation 0.87 and a weaker
  # neighbour: the factorised posterior gives the effect to one of the
  # two, the exact one shares it
  set.seed(24)
  n <- 40
  z <- rnorm(n)
  X <- scale(cbind(z + 0.5 * rnorm(n), z + 0.5 * rnorm(n),
                   0.6 * z + rnorm(n), rnorm(n)))
  y <- drop(X[, 1:3] %*% c(0.3, 0.3, 0.2) + rnorm(n))
  y <- y - mean(y)
  grid <- c(0.05, 1)
  pi <- c(0.6, 0.2, 0.2)
  # no pseudo-coefficients over the slabs: the fixture's weights then put
  # all the slabs' weight on one, where the copies' posterior is sharply
  # bimodal (the sampler at the weights it is given is what is checked)
  run <- function(sweeps, estimate = 0) {
    s <- c(adaptive_settings(4, grid, pi, 1, 30, null_weight = 9),
           list(shape_weight = 0),
           list(sample_sweeps = sweeps, seed = 3, sample_estimate = estimate))
    .Call("_dravik_fit_model", X, y, s, PACKAGE = "dravik")
  }
  sampled <- run(20000)
  factorised <- run(0)
  # the sampler runs at the weights and noise the factorised fit ends with
  # and reports them
  expect_equal(sampled$hyper[paste0("pi_", 0:2)],
               factorised$hyper[paste0("pi_", 0:2)])
  expect_equal(sampled$hyper$tau_e, factorised$hyper$tau_e)
  weights <- unlist(sampled$hyper[paste0("pi_", 0:2)])
  exact <- ref_adaptive_exact(X, y, grid, weights, 1 / sampled$hyper$tau_e)
  # the Rao-Blackwellised summaries over 16000 kept sweeps are within
  # 0.002 of it here
  gap <- function(f) {
    c(pip = max(abs(drop(f$omega) - exact$pip)),
      mean = max(abs(drop(f$omega * f$mu) - exact$mean)),
      second = max(abs(drop(f$omega * (f$mu^2 + f$sigma^2)) - exact$second)))
  }
  expect_true(all(gap(sampled) < 0.01))
  # where the factorised posterior is off by far more
  expect_true(all(gap(factorised)[c("pip", "mean")] > 0.3))
  # the same seed, the same draws
  expect_identical(run(300, 1), run(300, 1))
})

test_that("exchanges of near-copies reach the exact posterior where single-coordinate Gibbs does not", {
  # an effect on a column with a near-copy (correlation 0.99, then -0.99
  # with the copy's sign turned), a second effect and a column correlated
  # with the first pair: Gibbs moves the effect between the copies only
  # through a state where both or neither hold it, which the data make
  # improbable, so a chain stays on one copy for thousands of sweeps
  set.seed(24)
  n <- 100
  z <- rnorm(n)
  X <- scale(cbind(z + 0.08 * rnorm(n), z + 0.08 * rnorm(n), rnorm(n),
                   0.6 * z + rnorm(n)))
  noise <- rnorm(n)
  grid <- c(0.05, 1)
  pi <- c(0.6, 0.2, 0.2)
  for (sign in c(1, -1)) {
    if (sign < 0) X[, 2] <- -X[, 2]
    y <- drop(X[, c(1, 3)] %*% c(0.8, 0.3) + noise)
    y <- y - mean(y)
    run <- function(sweeps, window, seed) {
      # as in the test before, no pseudo-coefficients over the slabs
      s <- c(adaptive_settings(4, grid, pi, 1, 30, observations = n,
                               null_weight = 9),
             list(shape_weight = 0),
             list(sample_sweeps = sweeps, seed = seed, sample_estimate = 0),
             if (!is.null(window)) list(swap_window = window))
      .Call("_dravik_fit_model", X, y, s, PACKAGE = "dravik")
    }
    factorised <- run(0, 0, 1)
    weights <- unlist(factorised$hyper[paste0("pi_", 0:2)])
    exact <- ref_adaptive_exact(X, y, grid, weights,
                                1 / factorised$hyper$tau_e)
    # the exact posterior shares the effect over the copies
    expect_true(all(exact$pip[1:2] > 0.4))
    gap <- function(f) {
      max(abs(drop(f$omega) - exact$pip),
          abs(drop(f$omega * f$mu) - exact$mean),
          abs(drop(f$omega * (f$mu^2 + f$sigma^2)) - exact$second))
    }
    gaps <- sapply(1:3, function(seed) {
      c(gibbs = gap(run(20000, 0, seed)), swaps = gap(run(2000, 3, seed)))
    })
    # Gibbs alone is off by more than 0.1 on some seed after 20000 sweeps;
    # with the exchanges a tenth of the sweeps is within 0.02 on every one
    expect_gt(max(gaps["gibbs", ]), 0.1)
    expect_lt(max(gaps["swaps", ]), 0.02)
  }
  # the same seed, the same draws; a window of 0 is the sampler alone,
  # and one past the last column is the same as one reaching it
  expect_identical(run(300, 3, 5), run(300, 3, 5))
  expect_identical(run(300, 0, 5), run(300, NULL, 5))
  expect_identical(run(300, 3, 5), run(300, 100, 5))
})

test_that("the sampler's Monte Carlo EM re-estimates the weights and the noise", {
  # a dense signal: forty small effects among eighty correlated columns
  set.seed(8)
  n <- 200
  p <- 80
  X <- scale(matrix(rnorm(n * p), n, p) + rnorm(n))
  b <- c(rnorm(40, sd = 0.15), numeric(40))
  y <- drop(X %*% b + rnorm(n))
  y <- y - mean(y)
  grid <- exp(seq(log(1e-4), log(2), length.out = 8))
  pi <- c(0.99, rep(0.01 / 8, 8))
  run <- function(estimate) {
    s <- c(adaptive_settings(p, grid, pi, 1, 200, observations = n,
                             accelerate = 1, null_weight = 9),
           list(sample_sweeps = 1000, seed = 1, sample_estimate = estimate))
    .Call("_dravik_fit_model", X, y, s, PACKAGE = "dravik")
  }
  held <- run(0)
  moved <- run(1)
  expect_false(isTRUE(all.equal(held$hyper$pi_0, moved$hyper$pi_0)))
  expect_equal(sum(unlist(moved$hyper[paste0("pi_", 0:8)])), 1)
  # the noise variance it ends at is near the truth, 1, and the
  # coefficients nearer the truth than at the factorised fit's weights
  expect_equal(1 / moved$hyper$tau_e, 1, tolerance = 0.2)
  err <- function(f) sum((drop(f$omega * f$mu) - b)^2)
  expect_lt(err(moved), err(held))
})

test_that("the sampler's settings are checked and its sweeps follow the budget", {
  X <- matrix(rnorm(40), 20, 2)
  y <- rnorm(20)
  call <- function(...) {
    s <- modifyList(adaptive_settings(2, c(0.1, 1), c(0.5, 0.25, 0.25), 1, 5),
                    list(...))
    .Call("_dravik_fit_model", X, y, s, PACKAGE = "dravik")
  }
  expect_error(call(sample_sweeps = -1), "\"sample_sweeps\" must be a whole")
  expect_error(call(sample_sweeps = 2.5), "\"sample_sweeps\" must be a whole")
  expect_error(call(seed = -1), "\"seed\" must be a whole number")
  expect_error(call(sample_estimate = 2), "\"sample_estimate\" must be 0 or 1")
  expect_error(call(swap_window = -1), "\"swap_window\" must be a whole")
  expect_error(call(swap_window = 1.5), "\"swap_window\" must be a whole")
  expect_error(call(swap_correlation = 0), "\"swap_correlation\" must be in")
  expect_error(call(swap_correlation = 1.1), "\"swap_correlation\" must be in")
  logistic <- list(model = "logistic_adaptive", mu = numeric(3),
                   omega = rep(0.5, 3), update_order = c(0, 1, 2),
                   max_iter = 5, tol = 0, c_pi = 1, d_pi = 1,
                   grid = c(0.1, 1), pi = c(0.5, 0.25, 0.25),
                   swap_window = 10)
  # the exchanges are the linear sampler's only
  expect_error(.Call("_dravik_fit_model", cbind(1, X), as.double(y > 0),
                     logistic, PACKAGE = "dravik"),
               "\"swap_window\" is unknown to model")
  sweeps <- dravik:::adaptive_sample_sweeps
  cases <- data.frame(n = c(400, 1000, 2000, 20, 100),
                      p = c(90, 500, 5000, 5, 0),
                      want = c(2000, 200, 200, 2000, 0))
  for (i in seq_len(nrow(cases))) {
    expect_equal(sweeps(cases$n[i], cases$p[i]), cases$want[i])
  }
  expect_equal(sweeps(500, 500), 400)
})

test_that("an adaptive fit is the same every time and leaves R's random numbers alone", {
  set.seed(4)
  X <- matrix(rnorm(100 * 20), 100, 20)
  y <- drop(X[, 1:2] %*% c(1, -1)) + rnorm(100)
  seed <- .Random.seed
  a <- dravik(X, y, hierarchy = "adaptive")
  expect_identical(.Random.seed, seed)
  b <- dravik(X, y, hierarchy = "adaptive")
  expect_identical(coef(a), coef(b))
  expect_true(all(a$pip[1:2] > 0.99))
})

test_that("the exchanges read a sparse or weighted design as the dense one", {
  # groups of three near-copies (one turned in sign), sparse by zeroing
  set.seed(31)
  n <- 120
  z <- matrix(rnorm(n * 6), n, 6)
  x <- z[, rep(1:6, each = 3)] + 0.1 * matrix(rnorm(n * 18), n, 18)
  x[, 5] <- -x[, 5]
  x[x < -1] <- 0
  y <- drop(x[, c(2, 8)] %*% c(1, -0.7) + rnorm(n))
  dense <- dravik(x, y, hierarchy = "adaptive")
  sparse <- dravik(Matrix::Matrix(x, sparse = TRUE), y, hierarchy = "adaptive")
  weighted <- dravik(x, y, hierarchy = "adaptive", weights = rep(1, n))
  expect_equal(sparse$pip, dense$pip, tolerance = 1e-8)
  expect_equal(weighted$pip, dense$pip, tolerance = 1e-8)
})

test_that("credible sets leave a sampled posterior as it was sampled", {
  # two near-copies (r about 0.98) carrying one effect, and another
  # effect: the sampler spreads the first over the copies itself, so the
  # set step only reports the sets, for both families
  set.seed(31)
  n <- 300
  x <- matrix(rnorm(n * 12), n, 12)
  x[, 2] <- x[, 1] + 0.2 * rnorm(n)
  eta <- x[, 1] - 0.8 * x[, 7]
  for (family in c("gaussian", "binomial")) {
    y <- if (family == "gaussian") eta + rnorm(n) else
      rbinom(n, 1, plogis(eta))
    with_sets <- dravik(x, y, family = family, hierarchy = "adaptive",
                        exact = FALSE)
    without <- dravik(x, y, family = family, hierarchy = "adaptive",
                      exact = FALSE, credible_sets = FALSE)
    expect_gt(length(with_sets$sets), 0)
    expect_identical(with_sets$pip, without$pip)
    expect_identical(coef(with_sets), coef(without))
    expect_equal(with_sets$linear.predictors, without$linear.predictors,
                 tolerance = 1e-12)
  }
})

test_that("the weights' step maximises the bound's weights terms under their prior", {
  # summed responsibilities (spike first): a lone included coefficient,
  # none, and many spread over the slabs
  cases <- list(c(499, 1, 0, 0), c(480, 15, 5, 0), c(200, 150, 100, 50))
  for (r in cases) {
    for (a0 in c(1, 9)) {
      objective <- function(theta) {
        pi <- exp(c(0, theta))
        pi <- pi / sum(pi)
        -(sum(r * log(pi)) + ref_weights_log_prior(pi, a0))
      }
      best <- stats::optim(numeric(3), objective, method = "BFGS",
                           control = list(reltol = 1e-15, maxit = 1000))
      expect_lt(objective(log(ref_weights_step(r, a0)[-1] /
                                ref_weights_step(r, a0)[1])),
                best$value + 1e-8)
    }
  }
  # a lone coefficient's slab gets half the slabs' weight and its even
  # share of the other half, where the plain step gives it everything
  pi <- ref_weights_step(c(499, 1, 0, 0), 9)
  expect_equal(pi[2] / sum(pi[-1]), (1 + 1 / 3) / 2)
})

test_that("on pure noise the adaptive prior claims no predictor", {
  # draws where the weights fitted to the noise once held up a predictor
  # (largest PIP 0.60 to 0.82). On none of them does any column reach the
  # Bonferroni 5% point of a marginal test, so a PIP above 1/2 (more likely
  # in than out) would claim more than that test: 1/2 is the bound.
  cases <- data.frame(family = c("binomial", "binomial", "gaussian",
                                 "gaussian"),
                      seed = c(15, 22, 4, 16))
  n <- 200
  p <- 500
  for (i in seq_len(nrow(cases))) {
    set.seed(cases$seed[i])
    x <- matrix(rnorm(n * p), n, p)
    y <- if (cases$family[i] == "gaussian") rnorm(n) else rbinom(n, 1, 0.5)
    expect_lt(max(abs(cor(x, y))) * sqrt(n), qnorm(1 - 0.025 / p))
    fit <- dravik(x, y, family = cases$family[i], hierarchy = "adaptive")
    expect_lt(max(fit$pip), 0.5)
    expect_length(fit$sets, 0)
  }
})
