# A dense signal where every method is on its home ground: n = p = 1000
# independent Normal predictors, 300 effects N(0, 0.1^2), noise variance 1,
# a test set of 1000 new rows. Held-out MSE (1 is the noise), sweeps and
# time of the default, the adaptive prior from its sparse start and from
# mr.ash's even start (every component 1/21), and cv.glmnet.
#
#   R_LIBS=<dravik>:<peers> Rscript bench/adaptive/dense.R

suppressPackageStartupMessages(library(dravik))
set.seed(1)
n <- 1000
p <- 1000
x <- matrix(stats::rnorm(n * p), n)
b <- numeric(p)
b[sample(p, 300)] <- stats::rnorm(300, 0, 0.1)
y <- drop(x %*% b) + stats::rnorm(n)
x_test <- matrix(stats::rnorm(n * p), n)
y_test <- drop(x_test %*% b) + stats::rnorm(n)
show <- function(label, fit, time) {
  cat(sprintf("%-28s mse %.3f  sweeps %4d  %.2f s\n", label,
              mean((y_test - stats::predict(fit, x_test))^2),
              as.integer(fit$raw$sweeps), time))
}
fitted <- function(...) {
  t <- system.time(fit <- suppressWarnings(dravik(x, y, credible_sets = FALSE,
                                                  ...)))[["elapsed"]]
  list(fit = fit, time = t)
}
f <- fitted()
show("default", f$fit, f$time)
f <- fitted(hierarchy = "adaptive")
show("adaptive", f$fit, f$time)
ns <- asNamespace("dravik")
unlockBinding("adaptive_start_weights", ns)
assign("adaptive_start_weights",
       function(prior_inclusion, k) rep(1 / (k + 1), k + 1), ns)
f <- fitted(hierarchy = "adaptive")
show("adaptive, even start", f$fit, f$time)
if (requireNamespace("glmnet", quietly = TRUE)) {
  t <- system.time(g <- glmnet::cv.glmnet(x, y))[["elapsed"]]
  cat(sprintf("%-28s mse %.3f  %.2f s\n", "cv.glmnet (lambda.min)",
              mean((y_test - stats::predict(g, x_test, s = "lambda.min"))^2),
              t))
}
