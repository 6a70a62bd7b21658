# The lasso path and its cross-validation (R/lasso.R, src/lasso_path.h),
# and the adaptive prior started from it.

lasso_design <- function(x, intercept = FALSE) {
  dravik:::design_source(dravik:::design_storage(x, "x", NULL), TRUE,
                         intercept)
}

test_that("one standardised predictor is soft-thresholded in closed form", {
  set.seed(11)
  n <- 60
  x <- matrix(rnorm(n), n)
  y <- 0.4 * x[, 1] + rnorm(n)
  y <- y - mean(y)
  z <- (x[, 1] - mean(x)) / sqrt(mean((x - mean(x))^2))
  for (alpha in c(1, 0.5)) {
    fit <- dravik:::lasso_cv(lasso_design(x), y, FALSE, alpha = alpha,
                             n_lambda = 20)
    lambda <- fit$lambda[fit$chosen]
    g <- mean(z * y)
    expect_equal(fit$lambda[1], abs(g) / alpha, tolerance = 1e-12)
    expect_equal(fit$beta, sign(g) * max(abs(g) - lambda * alpha, 0) /
                   (1 + lambda * (1 - alpha)), tolerance = 1e-9)
  }
})

test_that("the path and its folds agree with plain coordinate descent", {
  set.seed(12)
  n <- 80
  p <- 12
  x <- matrix(rnorm(n * p), n, p)
  x[, 2] <- x[, 1] + 0.5 * rnorm(n)
  eta <- drop(x[, 1:4] %*% c(1, -0.8, 0.5, 0.3))
  z <- dravik:::z_columns(lasso_design(x), seq_len(p))
  folds <- rep_len(1:4, n)
  for (binomial in c(FALSE, TRUE)) {
    y <- if (binomial) rbinom(n, 1, plogis(2 * eta)) else eta + rnorm(n)
    fit <- dravik:::lasso_cv(lasso_design(x, intercept = binomial), y,
                             binomial, folds = folds, n_lambda = 30,
                             tol = 1e-14)
    # the signal is strong enough that the folds choose some predictors
    expect_gt(sum(fit$beta != 0), 2)
    expect_length(fit$beta, p)
    lambdas <- fit$lambda[seq_len(fit$chosen)]
    whole <- ref_lasso_path(z, y, rep(1, n), lambdas, binomial)
    # coordinate descent stops on (q_j delta_j^2 < tol), so its error is
    # about sqrt(tol) over the rate of a correlated pair
    expect_equal(fit$beta, whole$beta[, fit$chosen], tolerance = 1e-5)
    expect_equal(fit$intercept, whole$intercept[fit$chosen], tolerance = 1e-5)
    # the penalties where no fold's path has stopped
    early <- seq_len(15)
    expect_equal(fit$cv_mean[early],
                 ref_lasso_cv(z, y, folds, fit$lambda[early], binomial),
                 tolerance = 1e-5)
    expect_equal(fit$chosen, which.min(fit$cv_mean))
  }
})

test_that("the lasso reads a sparse matrix as it reads the same dense one", {
  skip_if_not_installed("Matrix")
  set.seed(13)
  n <- 90
  x <- matrix(rnorm(n * 15) * rbinom(n * 15, 1, 0.3), n, 15)
  y <- drop(x[, 1:3] %*% c(1, 1, -1)) + rnorm(n)
  dense <- dravik:::lasso_cv(lasso_design(x), y - mean(y), FALSE)
  sparse <- dravik:::lasso_cv(lasso_design(Matrix::Matrix(x, sparse = TRUE)),
                              y - mean(y), FALSE)
  expect_equal(sparse$beta, dense$beta, tolerance = 1e-9)
  expect_equal(sparse$cv_mean, dense$cv_mean, tolerance = 1e-9)
})

test_that("the folds are deterministic, stratified and leave R's seed alone", {
  set.seed(14)
  y <- rbinom(103, 1, 0.3)
  seed <- .Random.seed
  folds <- dravik:::lasso_folds(y)
  expect_identical(.Random.seed, seed)
  expect_identical(dravik:::lasso_folds(y), folds)
  expect_setequal(folds, 1:10)
  expect_lte(max(table(folds, y)[, "1"]) - min(table(folds, y)[, "1"]), 1)
  expect_lte(max(table(folds)) - min(table(folds)), 1)
  expect_identical(dravik:::lasso_folds(c(2, 1, 3), k = 10), c(2L, 1L, 3L))
})

test_that("start = \"lasso\" starts the adaptive prior at the lasso", {
  set.seed(15)
  n <- 120
  p <- 25
  x <- matrix(rnorm(n * p), n, p)
  y <- 3 + drop(x[, 1:6] %*% c(1, 0.8, -0.6, 0.5, 0.4, -0.3)) + rnorm(n)
  fit <- dravik(x, y, hierarchy = "adaptive", start = "lasso",
                credible_sets = FALSE, exact = FALSE)
  expect_identical(fit$settings$start, "lasso")
  # the same lasso, by hand, as init_mean on the data's scale
  d <- lasso_design(x)
  sy <- sqrt(mean((y - mean(y))^2))
  b <- dravik:::lasso_cv(d, (y - mean(y)) / sy, FALSE)$beta
  by_hand <- dravik(x, y, hierarchy = "adaptive", credible_sets = FALSE,
                    exact = FALSE, init_mean = b * sy / d$scale,
                    init_inclusion = as.numeric(b != 0))
  expect_equal(fit$pip, by_hand$pip, tolerance = 1e-6)
  expect_equal(coef(fit), coef(by_hand), tolerance = 1e-6)
  # and from those coefficients the compiled sweeps are the plain-R ones
  z <- dravik:::z_columns(d, seq_len(p))
  ys <- (y - mean(y)) / sy
  grid <- dravik:::adaptive_grid(drop(crossprod(z, ys)), colSums(z^2), 1)
  pi <- dravik:::adaptive_start_weights(0.1, length(grid))
  order <- seq_len(p)
  s <- list(model = "linear_adaptive", mu = b, omega = as.numeric(b != 0),
            update_order = order - 1, max_iter = 3, tol = 0, c_pi = 1,
            d_pi = 1, tau_e = 1, observations = n, estimate_noise = 1,
            grid = grid, pi = pi, accelerate = 0)
  compiled <- .Call("_dravik_fit_model", z, ys, s, PACKAGE = "dravik")
  ref <- ref_adaptive_fit(z, ys, grid, pi, 1, 3, order, start = b)
  expect_equal(compiled$omega, ref$pip, tolerance = 1e-8)
  expect_equal(compiled$omega * compiled$mu, ref$b, tolerance = 1e-8)
  expect_equal(compiled$history$elbo, ref$elbo, tolerance = 1e-8)
})

test_that("a logistic adaptive fit from the lasso ends no lower than from the sparse end", {
  set.seed(16)
  n <- 150
  x <- matrix(rnorm(n * 40), n, 40)
  y <- rbinom(n, 1, plogis(drop(x[, 1:8] %*% rep(0.5, 8))))
  fit <- dravik(x, y, family = "binomial", hierarchy = "adaptive",
                start = "lasso", credible_sets = FALSE)
  sparse <- dravik(x, y, family = "binomial", hierarchy = "adaptive",
                   credible_sets = FALSE)
  expect_true(fit$converged)
  # both starts reach the same optimum of the factorised fit here, up to
  # the tolerance (the bounds differ by 8e-4); the sampler's inclusion
  # probabilities, drawn on from the two, differ by its Monte Carlo error
  # (at most 0.03 here)
  expect_gte(fit$raw$factorised_elbo, sparse$raw$factorised_elbo - 1e-6)
  expect_lt(max(abs(fit$pip - sparse$pip)), 0.05)
})

test_that("the lasso start refuses what it cannot read", {
  set.seed(17)
  x <- matrix(rnorm(40), 20, 2)
  y <- rnorm(20)
  expect_snapshot(error = TRUE, {
    dravik(x, y, hierarchy = "adaptive", start = "dense")
    dravik(x, y, start = "lasso")
    dravik(x, y, hierarchy = "adaptive", start = "lasso",
           weights = rep(1:2, 10))
    dravik(x, y, hierarchy = "adaptive", start = "lasso",
           covariates = matrix(rnorm(20)))
  })
})

test_that("the lasso reads storage as it is held, and no other source", {
  set.seed(17)
  n <- 80
  g <- matrix(sample(0:2, n * 6, TRUE), n, 6)
  y <- drop(g[, 1:2] %*% c(1, -1)) + rnorm(n)
  y <- y - mean(y)
  raw <- dravik:::lasso_cv(lasso_design(`storage.mode<-`(g, "raw")), y, FALSE)
  dbl <- dravik:::lasso_cv(lasso_design(g + 0), y, FALSE)
  expect_equal(raw$beta, dbl$beta, tolerance = 1e-10)
  # a fit reads integer codes as bytes; summary statistics, weights and
  # covariates have no lasso start
  expect_snapshot(dravik:::lasso_cv(lasso_design(g), y, FALSE), error = TRUE)
})
