# The designs of calls.R and calls_results.R (sourced from the package's
# root): MASS::Boston, dense doubles n = p = 2000 with a linear and a 0/1
# response (and binomial weights counting its rows, 1 to 3), and a
# dgCMatrix of the same size at 5%; the dense x again as a file-backed
# matrix (the fields of a bigstatsr FBM over a backing file written here),
# a covariate, and relative weights for the linear model.
boston <- MASS::Boston
set.seed(1)
n <- 2000; p <- 2000
x <- matrix(rnorm(n * p), n, p)
y <- drop(x[, 1:5] %*% c(2, -1.5, 1, -1, 0.5)) + rnorm(n)
yb <- rbinom(n, 1, plogis(drop(x[, 1:5] %*% c(1, -1, 1, -1, 0.5))))
xs <- Matrix::rsparsematrix(n, p, density = 0.05)
ys <- drop(as.matrix(xs[, 1:5] %*% c(2, -1.5, 1, -1, 0.5))) + rnorm(n)
row_counts <- sample(1:3, n, TRUE)
w_rel <- rep(c(0.5, 1, 2), length.out = n)
z_cov <- rnorm(n)
# bigstatsr's FBM as the package reads it: its fields over a backing file
# (the tests' stand-in, fake_fbm())
source("tests/testthat/helper-designs.R")
xf <- fake_fbm(x)
