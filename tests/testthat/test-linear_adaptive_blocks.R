# The linear adaptive sampler's block updates of pairs of correlated
# columns (src/adaptive_sampler.h, R/linear_adaptive.R).

blocks_settings <- function(p, n, sweeps, seed, limit, ...) {
  s <- list(model = "linear_adaptive", mu = numeric(p), omega = rep(0.5, p),
            update_order = as.double(seq_len(p) - 1), max_iter = 30,
            tol = 0, c_pi = 1, d_pi = 1, tau_e = 1, observations = n,
            estimate_noise = 1, grid = c(0.05, 1), pi = c(0.6, 0.2, 0.2),
            accelerate = 0, null_weight = 9, shape_weight = 0,
            sample_sweeps = sweeps,
            seed = seed, sample_estimate = 0, swap_window = 30,
            block_correlation = 0.5, block_limit = limit)
  modifyList(s, list(...))
}

# Two causal columns in correlation 0.54 and a third column in correlation
# 0.84-0.87 with both (a proxy of their sum): the posterior puts the
# effect on the proxy alone or on the two together, and single-coordinate
# Gibbs crosses between the two only through a state the data or the
# prior make improbable. Every correlation is below the exchanges' 0.9.
blocks_design <- function() {
  set.seed(6)
  n <- 80
  a <- rnorm(n)
  b <- 0.6 * a + 0.8 * rnorm(n)
  X <- scale(cbind((a + b) / sqrt(2) + 0.3 * rnorm(n), a, b, rnorm(n)))
  y <- drop(X[, 2:3] %*% c(0.4, 0.4) + rnorm(n))
  list(X = X, y = y - mean(y))
}

test_that("block updates reach the exact posterior where single-coordinate Gibbs keeps its seed's mode", {
  d <- blocks_design()
  run <- function(sweeps, seed, limit, ...) {
    .Call("_dravik_fit_model", d$X, d$y,
          blocks_settings(4, 80, sweeps, seed, limit, ...), PACKAGE = "dravik")
  }
  factorised <- run(0, 1, 10)
  weights <- unlist(factorised$hyper[paste0("pi_", 0:2)])
  sigma2 <- 1 / factorised$hyper$tau_e
  exact <- ref_adaptive_exact(d$X, d$y, c(0.05, 1), weights, sigma2)
  # the two references, coefficients integrated out in n and in p
  # dimensions, agree
  expect_equal(unname(ref_adaptive_pip(d$X, d$y, c(0.05, 1), weights, sigma2)),
               unname(exact$pip), tolerance = 1e-8)
  # the posterior is split between the proxy and the pair
  expect_true(all(exact$pip[1:3] > 0.2))
  gap <- function(f) {
    max(abs(drop(f$omega) - exact$pip), abs(drop(f$omega * f$mu) - exact$mean),
        abs(drop(f$omega * (f$mu^2 + f$sigma^2)) - exact$second))
  }
  gaps <- sapply(1:4, function(seed) {
    c(alone = gap(run(2000, seed, 0)), blocks = gap(run(2000, seed, 10)))
  })
  # 2000 sweeps: Gibbs alone is off by more than 0.1 on some seed; with
  # the block updates every seed is within 0.03 (Rao-Blackwellised over
  # 1600 kept sweeps, their error here about 0.01)
  expect_gt(max(gaps["alone", ]), 0.1)
  expect_lt(max(gaps["blocks", ]), 0.03)
  # three long chains whose every pair with an effect is updated each
  # sweep, their summaries averaged: within 0.005 (0.0016 here). A block
  # draw whose joint weights leave out the pair's correlation in |I + D G|
  # is 0.012 off, so the draw's own conditional is checked too.
  long <- lapply(1:3, function(seed) run(20000, seed, 100))
  mean_of <- function(part) rowMeans(sapply(long, part))
  expect_lt(max(abs(mean_of(function(f) drop(f$omega)) - exact$pip),
                abs(mean_of(function(f) drop(f$omega * f$mu)) - exact$mean),
                abs(mean_of(function(f) drop(f$omega * (f$mu^2 + f$sigma^2))) -
                      exact$second)), 0.005)
  # the same seed, the same draws; a limit of 0 or a correlation of 0 is
  # the sampler without block updates, as with neither setting given
  expect_identical(run(300, 5, 10), run(300, 5, 10))
  alone <- run(300, 5, 0)
  expect_identical(run(300, 5, 10, block_correlation = 0), alone)
  no_settings <- blocks_settings(4, 80, 300, 5, 0)
  no_settings[c("block_correlation", "block_limit")] <- NULL
  expect_identical(.Call("_dravik_fit_model", d$X, d$y, no_settings,
                         PACKAGE = "dravik"), alone)
})

test_that("mtcars: every seed's sampler is near the exact posterior at the fit's weights", {
  # the effect on wt is shared with cyl and hp or with qsec (|r| 0.59-0.71
  # between them); without the block updates the front door's fit of
  # seed 2 was off by 0.14 and seed 5 by 0.08. The fixture is the
  # sampler at the factorised fit's weights on two slabs (no pseudo-
  # coefficient on the slabs, so that the exact posterior is enumerable:
  # 3^10 component vectors), with the front door's block settings.
  X <- model.matrix(mpg ~ ., mtcars)[, -1]
  X <- scale(X, scale = FALSE)
  X <- sweep(X, 2, sqrt(colMeans(X^2)), "/")
  y <- mtcars$mpg - mean(mtcars$mpg)
  y <- y / sqrt(mean(y^2))
  n <- nrow(X)
  p <- ncol(X)
  run <- function(sweeps, seed, limit = adaptive_block_limit(n, p)) {
    .Call("_dravik_fit_model", X, y, blocks_settings(
      p, n, sweeps, seed, limit,
      grid = c(0.02, 0.5), max_iter = 200,
      block_correlation = adaptive_block_correlation), PACKAGE = "dravik")
  }
  factorised <- run(0, 1)
  weights <- unlist(factorised$hyper[paste0("pi_", 0:2)])
  exact <- ref_adaptive_pip(X, y, c(0.02, 0.5), weights,
                            1 / factorised$hyper$tau_e)
  # the exact posterior spreads the effect over cyl, hp and qsec
  expect_true(all(exact[c("cyl", "hp", "qsec")] > 0.1))
  pips <- sapply(1:5, function(seed) drop(run(2000, seed)$omega))
  # every seed within 0.06 of the exact posterior (about 3 sd of the
  # seeds' scatter on the worst of ten columns), their mean within 0.03
  expect_lt(max(abs(pips - exact)), 0.06)
  expect_lt(max(abs(rowMeans(pips) - exact)), 0.03)
  # single-coordinate Gibbs alone keeps some seed's mode (0.11 off)
  alone <- sapply(1:5, function(seed) drop(run(2000, seed, 0)$omega))
  expect_gt(max(abs(alone - exact)), 0.06)
})

test_that("the block updates' settings are checked and their budget follows the design", {
  X <- matrix(rnorm(40), 20, 2)
  y <- rnorm(20)
  call <- function(...) {
    s <- modifyList(blocks_settings(2, 20, 10, 1, 10), list(...))
    .Call("_dravik_fit_model", X, y, s, PACKAGE = "dravik")
  }
  bad <- list(
    list(block_correlation = -0.1, "\"block_correlation\" must be in \\[0, 1\\]"),
    list(block_correlation = 1.5, "\"block_correlation\" must be in \\[0, 1\\]"),
    list(block_correlation = NaN, "\"block_correlation\" must be in \\[0, 1\\]"),
    list(block_limit = -1, "\"block_limit\" must be a whole number"),
    list(block_limit = 2.5, "\"block_limit\" must be a whole number")
  )
  for (case in bad) {
    expect_error(do.call(call, case[1]), case[[2]])
  }
  logistic <- list(model = "logistic_adaptive", mu = numeric(3),
                   omega = rep(0.5, 3), update_order = c(0, 1, 2),
                   max_iter = 5, tol = 0, c_pi = 1, d_pi = 1,
                   grid = c(0.1, 1), pi = c(0.5, 0.25, 0.25), block_limit = 10)
  expect_error(.Call("_dravik_fit_model", cbind(1, X), as.double(y > 0),
                     logistic, PACKAGE = "dravik"),
               "\"block_limit\" is unknown to model")
  # a quarter of a sweep's products, at least 10
  limit <- dravik:::adaptive_block_limit
  cases <- data.frame(n = c(32, 500, 2000, 500), p = c(10, 2000, 20000, 2000),
                      k = c(20, 20, 20, 2),
                      want = c(10, 19, 525, 112))
  for (i in seq_len(nrow(cases))) {
    expect_equal(limit(cases$n[i], cases$p[i], cases$k[i]), cases$want[i])
  }
})
