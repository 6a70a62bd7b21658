# What the front door costs on top of the compiled fit: validation,
# standardisation (one copy of x), the posterior summaries and fitted
# values. Same data, same settings, same number of sweeps.
# Run: R_LIBS=<lib> Rscript bench/frontdoor/overhead.R [n] [p]
library(dravik)
args <- as.integer(commandArgs(trailingOnly = TRUE))
n <- if (length(args) >= 1) args[1] else 1000L
p <- if (length(args) >= 2) args[2] else 2000L
set.seed(1)
x <- matrix(rnorm(n * p), n, p)
y <- drop(x[, 1:5] %*% c(2, -1.5, 1, -1, 0.5)) + rnorm(n)
yb <- rbinom(n, 1, plogis(drop(x[, 1:5] %*% c(1, -1, 1, -1, 0.5))))
sweeps <- 20

time_of <- function(f) {
  times <- replicate(3, system.time(f())[["elapsed"]])
  stats::median(times)
}
peak_mb <- function(f) {
  invisible(gc(reset = TRUE))
  f()
  sum(gc()[, 6])
}

xs <- scale(x, colMeans(x), sqrt(colMeans(sweep(x, 2, colMeans(x))^2)))
k <- 5
cases <- list(
  gaussian_alpha_remap = list(
    front = function() suppressWarnings(
      dravik(x, y, max_iter = sweeps, tol = 0)),
    raw = function() .Call(dravik:::`_dravik_fit_linear_alpha_remap`, xs,
                           y - mean(y), rep(0, p), rep(0.5, p), k, p - k, 1,
                           1, 1, 1 / var(y), as.double(0:(p - 1)), sweeps, 0)
  ),
  gaussian_gamma = list(
    front = function() suppressWarnings(
      dravik(x, y, hierarchy = "gamma", max_iter = sweeps, tol = 0)),
    raw = function() .Call(dravik:::`_dravik_fit_linear_gamma_hierarchy`, xs,
                           y - mean(y), rep(0, p), rep(0.5, p), k, p - k, 1,
                           1, 1 / var(y), as.double(0:(p - 1)), sweeps, 0)
  ),
  binomial = list(
    front = function() suppressWarnings(
      dravik(x, yb, family = "binomial", max_iter = sweeps, tol = 0)),
    raw = function() .Call(dravik:::`_dravik_fit_logistic_alpha_remap`,
                           cbind(1, xs), yb, c(qlogis(mean(yb)), rep(0, p)),
                           c(1, rep(0.5, p)), k, p - k, as.double(0:p), 1, 1,
                           1, sweeps, 0)
  )
)
cat(sprintf("n = %d, p = %d (x is %.0f MB), %d sweeps; median of 3 runs\n",
            n, p, n * p * 8 / 2^20, sweeps))
cat(sprintf("%-22s %9s %9s %9s %12s %12s\n", "model", "dravik s", "raw s",
            "extra s", "dravik MB", "raw MB"))
for (name in names(cases)) {
  c <- cases[[name]]
  tf <- time_of(c$front)
  tr <- time_of(c$raw)
  cat(sprintf("%-22s %9.3f %9.3f %9.3f %12.0f %12.0f\n", name, tf, tr,
              tf - tr, peak_mb(c$front), peak_mb(c$raw)))
}
