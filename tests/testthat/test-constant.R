# Constant columns are left out of the fit: no PIP, no sd, no share of the
# prior.

test_that("constant columns change nothing and get PIP, mean and sd 0", {
  d <- sim_linear()
  x <- cbind(d$x[, 1:2], year = 1978, d$x[, 3:4], k = 0, z = -2)
  cases <- list(
    list(),
    list(hierarchy = "gamma"),
    list(expected_predictors = 1.5),
    list(prior_odds = 0.3, refits = 0),
    list(update_order = c(7, 3, 4, 1, 2, 5, 6)),
    list(init_inclusion = c(0.2, 0.3, 0.9, 0.4, 0.5, 0.9, 0.9))
  )
  for (args in cases) {
    fit <- do.call(dravik, c(list(x, d$y), args))
    ref_args <- args
    if (!is.null(args$update_order)) ref_args$update_order <- c(3, 1, 2, 4)
    if (!is.null(args$init_inclusion)) {
      ref_args$init_inclusion <- args$init_inclusion[c(1, 2, 4, 5)]
    }
    ref <- do.call(dravik, c(list(d$x, d$y), ref_args))
    const <- c("year", "k", "z")
    expect_equal(unname(fit$pip[const]), c(0, 0, 0))
    expect_equal(unname(fit$sd[const]), c(0, 0, 0))
    expect_equal(unname(coef(fit)[const]), c(0, 0, 0))
    expect_equal(coef(fit)[names(coef(ref))], coef(ref), tolerance = 1e-10)
    expect_equal(sum(fit$pip), sum(ref$pip), tolerance = 1e-10)
    expect_equal(fit$settings$prior_inclusion, ref$settings$prior_inclusion)
  }
  expect_equal(fit$settings$constant_columns, c(3L, 6L, 7L))
})

test_that("the logistic model and the averaging leave constant columns out", {
  b <- sim_binary()
  x <- cbind(b$x, one = 1)
  fit <- dravik(x, b$y, family = "binomial")
  ref <- dravik(b$x, b$y, family = "binomial")
  expect_equal(fit$pip[["one"]], 0)
  expect_equal(coef(fit)[1:5], coef(ref), tolerance = 1e-10)
  set.seed(1)
  fit <- dravik(x, b$y, family = "binomial", random_orders = 2,
                prior_grid = c(1, 2))
  set.seed(1)
  ref <- dravik(b$x, b$y, family = "binomial", random_orders = 2,
                prior_grid = c(1, 2))
  expect_equal(coef(fit)[1:5], coef(ref), tolerance = 1e-10)
  expect_equal(fit$pip[["one"]], 0)
})

test_that("a prior or a design that needs more varying columns is refused", {
  d <- sim_linear()
  x <- cbind(d$x[, 1:2], c1 = 1, c2 = 2)
  expect_snapshot(error = TRUE, dravik(x, d$y, expected_predictors = 2.5))
  expect_snapshot(error = TRUE, dravik(cbind(a = rep(1, 80), b = 2), d$y))
})
