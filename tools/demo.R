# A real fit end to end: the linear model with the Gamma hyperprior on
# simulated data with three true effects among 200 predictors.
library(dravik)
set.seed(42)
n <- 300; p <- 200
X <- scale(matrix(rnorm(n * p), n, p))
beta <- c(1.5, -1, 0.8, rep(0, p - 3))
y <- drop(X %*% beta) + rnorm(n)
y <- y - mean(y)
fit <- fit_linear_gamma_hierarchy(X, y, tau_e = 1, c_pi = 1, d_pi = 20)
cat("converged:", fit$converged, "after", fit$iterations, "sweeps\n")
top <- order(-fit$omega)[1:5]
print(data.frame(predictor = top, inclusion = round(fit$omega[top], 3),
                 mean = round(fit$mu[top] * fit$omega[top], 3),
                 truth = beta[top]))
