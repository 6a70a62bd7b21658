# The designs of calls.R and calls_results.R (sourced from the package's
# root): MASS::Boston, dense doubles n = p = 2000 with a linear and a 0/1
# response (and binomial weights counting its rows, 1 to 3), and a
# dgCMatrix of the same size at 5%.
boston <- MASS::Boston
set.seed(1)
n <- 2000; p <- 2000
x <- matrix(rnorm(n * p), n, p)
y <- drop(x[, 1:5] %*% c(2, -1.5, 1, -1, 0.5)) + rnorm(n)
yb <- rbinom(n, 1, plogis(drop(x[, 1:5] %*% c(1, -1, 1, -1, 0.5))))
xs <- Matrix::rsparsematrix(n, p, density = 0.05)
ys <- drop(as.matrix(xs[, 1:5] %*% c(2, -1.5, 1, -1, 0.5))) + rnorm(n)
row_counts <- sample(1:3, n, TRUE)
