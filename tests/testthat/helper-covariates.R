# Data with covariates (age, sex) beside the predictors, shared by the
# covariate and prediction tests.
covariate_fixture <- function(seed = 2, n = 200, p = 30) {
  set.seed(seed)
  x <- matrix(rnorm(n * p), n, p)
  cov <- cbind(age = rnorm(n, 50, 10), sex = rbinom(n, 1, 0.5))
  eta <- 0.05 * cov[, 1] + cov[, 2]
  list(x = x, cov = cov, y = eta + 2 * x[, 3] + rnorm(n),
       y0 = eta + rnorm(n),
       yb = rbinom(n, 1, plogis(-3 + eta + 1.5 * x[, 3])))
}
