# The logistic fit is converged only when its coefficients have settled as
# well as its inclusion probabilities.

test_that("logistic slopes settle at glm's under a weak prior", {
  set.seed(3)
  n <- 500
  x <- matrix(rnorm(n * 2), n, 2, dimnames = list(NULL, c("a", "b")))
  y <- rbinom(n, 1, plogis(0.3 + 1.5 * x[, 1] - x[, 2]))
  ref <- coef(glm(y ~ x, family = binomial))
  # both PIPs saturate at 1 within two sweeps; the slopes keep moving
  fit <- dravik(x, y, family = "binomial", slab_precision = 1e-4)
  expect_true(fit$converged)
  expect_true(all(fit$pip > 0.999))
  # a slab this wide barely shrinks: within 2% of maximum likelihood (the
  # entropy rule alone stopped 16% short)
  expect_equal(coef(fit)[-1], ref[-1], tolerance = 0.02, ignore_attr = TRUE)
  expect_gt(fit$sweeps, 2)
})

test_that("a fit whose coefficients have not settled is not converged", {
  set.seed(3)
  n <- 500
  x <- matrix(rnorm(n * 2), n, 2)
  y <- rbinom(n, 1, plogis(0.3 + 1.5 * x[, 1] - x[, 2]))
  expect_warning(fit <- dravik(x, y, family = "binomial", max_iter = 6),
                 "a sweep still moved a coefficient",
                 class = "dravik_warning_convergence")
  expect_false(fit$converged)
  expect_equal(fit$sweeps, 6)
  expect_gt(fit$raw$coefficient_change, fit$settings$tol)
})

test_that("settling returns a settled fit untouched", {
  calls <- 0
  raw <- list(converged = TRUE, iterations = 4, mu = c(1, 2), omega = c(1, 1),
              convg_crit_vec = rep(0, 10))
  run <- function(max_iter, tol) {
    calls <<- calls + 1
    replace(raw, "convg_crit_vec", list(rep(0, max_iter)))
  }
  expect_identical(settle_logistic(run, raw, 100, 1e-4), raw)
  expect_equal(calls, 1)
})
