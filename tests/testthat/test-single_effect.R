# The single-effect regression against dense Gaussian marginal likelihoods.

test_that("a single effect's posterior matches the marginal likelihoods", {
  set.seed(11)
  n <- 30
  x <- scale(matrix(rnorm(n * 5), n, 5))
  x[, 2] <- x[, 1] + rnorm(n, sd = 0.1)
  r <- 0.8 * x[, 1] + rnorm(n)
  xtx <- colSums(x * x)
  xtr <- drop(crossprod(x, r))
  for (case in list(c(tau = 1, v = 0.5), c(tau = 2.5, v = 0.05))) {
    ours <- dravik:::single_effect(xtr, xtx, case[["tau"]], rep(1, 5),
                                   v = case[["v"]])
    plain <- plain_single_effect(x, r, case[["tau"]], case[["v"]])
    expect_equal(ours$alpha, plain$alpha, tolerance = 1e-8)
    expect_equal(ours$mu, plain$mu, tolerance = 1e-8)
    expect_equal(ours$mu2, plain$mu2, tolerance = 1e-8)
    expect_equal(ours$log_bf, plain$log_bf, tolerance = 1e-8)
  }
  # the chosen prior variance is the best of a fine grid of the plain
  # evidence, to the grid's resolution
  ours <- dravik:::single_effect(xtr, xtx, 1, rep(1, 5))
  grid <- exp(seq(log(1e-3), log(10), length.out = 400))
  evidence <- vapply(grid, function(v) {
    plain_single_effect(x, r, 1, v)$log_bf
  }, 0)
  expect_gte(ours$log_bf, max(evidence) - 1e-6)
  expect_equal(ours$v, grid[which.max(evidence)], tolerance = 0.03)
})

test_that("a single effect handles constant columns, one column and no signal", {
  set.seed(12)
  n <- 25
  x <- cbind(scale(rnorm(n)), 0, scale(rnorm(n)))
  r <- 2 * x[, 1] + rnorm(n)
  xtx <- colSums(x * x)
  fit <- dravik:::single_effect(drop(crossprod(x, r)), xtx, 1, rep(1, 3))
  expect_equal(fit$alpha[2], 0)
  expect_equal(sum(fit$alpha), 1)
  plain <- plain_single_effect(x[, -2], r, 1, fit$v)
  expect_equal(fit$alpha[-2], plain$alpha, tolerance = 1e-8)

  one <- dravik:::single_effect(sum(x[, 1] * r), xtx[1], 1, 1)
  expect_equal(one$alpha, 1)
  expect_gt(one$log_bf, 5)

  # a residual orthogonal to every column: no variance has evidence
  r0 <- residuals(lm(rnorm(n) ~ x[, c(1, 3)]))
  none <- dravik:::single_effect(drop(crossprod(x, r0)), xtx, 1, rep(1, 3))
  expect_equal(none$v, 0)
  expect_equal(none$log_bf, 0)
  expect_equal(none$mu, numeric(3))

  all_constant <- dravik:::single_effect(c(0, 0), c(0, 0), 1, c(1, 1))
  expect_equal(all_constant$alpha, c(0, 0))
  expect_equal(all_constant$v, 0)
})
