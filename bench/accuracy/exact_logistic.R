# The logistic model's inclusion probabilities against its posterior
# computed apart, on small collinear designs (p = 8, n = 300, 20 designs):
# every one of the 2^p models' marginal likelihood by Laplace's method at
# its posterior mode (Newton's method on the logistic likelihood with the
# slab's Normal prior, the intercept flat), at the fit's slab variance
# 1 / tau_b and prior inclusion probability. With n = 300 Laplace's error
# is far below the gaps measured.
#
#   Rscript bench/accuracy/exact_logistic.R      (about a minute)
#
# Run from the package's root with dravik installed.

suppressPackageStartupMessages(library(dravik))

# The Laplace enumeration the tests check the logistic model against, kept
# in one place: tests/testthat/helper-exact.R.
source("tests/testthat/helper-exact.R")

variants <- list(factorised = list(credible_sets = FALSE, exact = FALSE),
                 shared = list(exact = FALSE),
                 `exact on the bound (default)` = list())
rows <- NULL
for (seed in 1:20) {
  set.seed(seed)
  n <- 300
  z <- matrix(stats::rnorm(n * 2), n)
  x <- cbind(z[, 1] + matrix(stats::rnorm(n * 4, sd = 0.4), n),
             z[, 2] + matrix(stats::rnorm(n * 4, sd = 0.6), n))
  b <- numeric(8)
  b[sample(8, sample(1:3, 1))] <- stats::rnorm(1, sd = 1)
  y <- stats::rbinom(n, 1, stats::plogis(-0.3 + drop(x %*% b)))
  xs <- scale(x) * sqrt(n / (n - 1))
  base <- dravik(x, y, family = "binomial", credible_sets = FALSE,
                 exact = FALSE)
  ref <- laplace_pip(xs, y, 1 / base$raw$tau_b,
                     base$settings$prior_inclusion)
  for (v in names(variants)) {
    fit <- do.call(dravik, c(list(x, y, family = "binomial"), variants[[v]]))
    rows <- rbind(rows, data.frame(seed = seed, pips = v,
                                   mean_gap = mean(abs(fit$pip - ref)),
                                   max_gap = max(abs(fit$pip - ref))))
  }
}
tab <- do.call(rbind, lapply(split(rows, rows$pips), function(r) {
  data.frame(pips = r$pips[1], fits = nrow(r), mean_gap = mean(r$mean_gap),
             mean_gap_se = stats::sd(r$mean_gap) / sqrt(nrow(r)),
             worst_gap = max(r$max_gap),
             median_max_gap = stats::median(r$max_gap))
}))
print(tab, digits = 3, row.names = FALSE)
