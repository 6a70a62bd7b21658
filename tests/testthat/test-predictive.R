# Predictive probabilities of the logistic models: the logistic function
# averaged over the posterior of the linear predictor (probit
# approximation), its variance checked against vcov().

test_that("binomial probabilities integrate over the linear predictor", {
  set.seed(8)
  n <- 120
  X <- matrix(rnorm(n * 6, mean = 2), n, 6)
  y <- rbinom(n, 1, plogis(X[, 1] - X[, 2]))
  for (hierarchy in c("alpha_remap", "adaptive")) {
    fit <- dravik(X, y, family = "binomial", hierarchy = hierarchy)
    new <- X[1:7, ] + 0.5
    # Var(eta) = c(1, x)' V c(1, x), from the covariance of the coefficients
    x1 <- cbind(1, new)
    s2 <- rowSums((x1 %*% vcov(fit)) * x1)
    eta <- predict(fit, new)
    expect_equal(predict(fit, new, type = "response"),
                 plogis(eta / sqrt(1 + pi * s2 / 8)), tolerance = 1e-10)
    # the fit's own rows alike, and towards 1/2 from fitted(), the
    # probabilities at the posterior means
    integrated <- predict(fit, type = "response")
    expect_equal(integrated, predict(fit, X, type = "response"),
                 tolerance = 1e-10, ignore_attr = TRUE)
    expect_equal(fitted(fit), plogis(predict(fit)))
    expect_true(all(abs(integrated - 0.5) <= abs(fitted(fit) - 0.5) + 1e-12))
  }
})
