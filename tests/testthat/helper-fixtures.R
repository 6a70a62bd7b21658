# Small data sets shared by the tests of the front door.

# Predictors on deliberately different centres and scales, so that a
# coefficient reported on the wrong scale cannot pass.
sim_linear <- function(n = 80, seed = 1) {
  set.seed(seed)
  z <- matrix(rnorm(n * 4), n, 4)
  x <- sweep(sweep(z, 2, c(3, 0.5, 20, 1), "*"), 2, c(5, -1, 100, 0), "+")
  colnames(x) <- c("a", "b", "c", "d")
  y <- 10 + drop(z %*% c(2, -1.5, 0, 0)) + rnorm(n)
  list(x = x, y = y)
}

# Balanced classes: see the note in test-fit.R on the logistic intercept.
sim_binary <- function(n = 200, seed = 2) {
  set.seed(seed)
  z <- matrix(rnorm(n * 4), n, 4)
  x <- sweep(sweep(z, 2, c(3, 0.5, 20, 1), "*"), 2, c(5, -1, 100, 0), "+")
  colnames(x) <- c("a", "b", "c", "d")
  y <- rbinom(n, 1, plogis(drop(z %*% c(1.5, -1, 0, 0))))
  list(x = x, y = y)
}

# Centred and scaled to unit variance with divisor n, computed apart from
# the package's own code.
standardised <- function(x) {
  center <- colMeans(x)
  scale <- sqrt(colMeans(sweep(x, 2, center)^2))
  list(x = scale(x, center, scale), center = center, scale = scale)
}
