# Inclusion probabilities against the exact posterior of the same model on
# small collinear designs, where all 2^p models can be enumerated.
#
#   Rscript bench/accuracy/exact.R      prints the table (about a minute)
#
# The model: y ~ N(X b, 1 / tau_e) on the standardised scale, each b_j
# included with the fit's prior probability, with slab variance
# 1 / (tau_e tau_b) at the fit's own noise precision and slab precision.
# Run from the package's root with dravik installed.

suppressPackageStartupMessages(library(dravik))

# The enumeration the tests check the shared step against, kept in one
# place: tests/testthat/helper-exact.R.
source("tests/testthat/helper-exact.R")

# Three blocks of predictors around common factors (correlations about 0.9,
# 0.85 and 0.8 within them), one to three effects.
small_design <- function(seed, n = 100, p = 10) {
  set.seed(seed)
  z <- matrix(stats::rnorm(n * 3), n)
  x <- cbind(z[, 1] + matrix(stats::rnorm(n * 4, sd = 0.3), n),
             z[, 2] + matrix(stats::rnorm(n * 3, sd = 0.4), n),
             z[, 3] + matrix(stats::rnorm(n * 3, sd = 0.5), n))
  causal <- sample(p, sample(1:3, 1))
  b <- numeric(p)
  b[causal] <- stats::rnorm(length(causal), sd = 0.6)
  list(x = x, y = drop(x %*% b) + stats::rnorm(n))
}

# The factorised and shared rows are the posteriors before the
# enumeration (`exact = FALSE`); the default now enumerates every design
# of 16 or fewer varying predictors.
variants <- list(
  factorised = list(credible_sets = FALSE, exact = FALSE),
  shared = list(exact = FALSE),
  `factorised, random_orders = 20` = list(credible_sets = FALSE,
                                          random_orders = 20, exact = FALSE),
  `shared, random_orders = 20` = list(random_orders = 20, exact = FALSE),
  `default (exact)` = list(),
  `exact, random_orders = 20` = list(random_orders = 20)
)

rows <- NULL
for (seed in 1:40) {
  d <- small_design(seed)
  n <- nrow(d$x)
  xs <- scale(d$x) * sqrt(n / (n - 1))
  ys <- (d$y - mean(d$y)) / sqrt(mean((d$y - mean(d$y))^2))
  for (h in c("alpha_remap", "gamma")) {
    for (v in names(variants)) {
      set.seed(seed)
      fit <- do.call(dravik, c(list(d$x, d$y, hierarchy = h),
                               variants[[v]]))
      # the model's posterior at the hyperparameters this fit ended with
      base <- if (v == "shared") {
        set.seed(seed)
        do.call(dravik, c(list(d$x, d$y, hierarchy = h,
                               credible_sets = FALSE, exact = FALSE)))
      } else fit
      s <- base$settings
      exact <- exact_pip(xs, ys, s$tau_e, 1 / (s$tau_e * base$raw$tau_b),
                         s$prior_inclusion)
      rows <- rbind(rows, data.frame(
        seed = seed, model = h, pips = v,
        mean_gap = mean(abs(fit$pip - exact)),
        max_gap = max(abs(fit$pip - exact))))
    }
  }
}
summary_table <- do.call(rbind, lapply(split(rows, list(rows$model, rows$pips),
                                             drop = TRUE), function(r) {
  data.frame(model = r$model[1], pips = r$pips[1], fits = nrow(r),
             mean_gap = mean(r$mean_gap),
             mean_gap_se = stats::sd(r$mean_gap) / sqrt(nrow(r)),
             worst_gap = max(r$max_gap),
             median_max_gap = stats::median(r$max_gap))
}))
print(summary_table[order(summary_table$model), ], digits = 3,
      row.names = FALSE)

# Null data at small p: no predictor is in the model, so every PIP should
# sit near or below its prior. Mean PIP over 20 data sets per p.
null_rows <- NULL
null_variants <- list(factorised = list(credible_sets = FALSE, exact = FALSE),
                      shared = list(exact = FALSE),
                      `default (exact)` = list())
for (p in c(3, 5, 10)) {
  for (seed in 1:20) {
    set.seed(1000 + seed)
    x <- matrix(stats::rnorm(300 * p), 300)
    y <- stats::rnorm(300)
    for (v in names(null_variants)) {
      fit <- do.call(dravik, c(list(x, y), null_variants[[v]]))
      null_rows <- rbind(null_rows, data.frame(
        p = p, pips = v, mean_pip = mean(fit$pip), max_pip = max(fit$pip),
        prior = fit$settings$prior_inclusion, sets = length(fit$sets)))
    }
  }
}
null_table <- do.call(rbind, lapply(split(null_rows, list(null_rows$p,
                                                          null_rows$pips)),
                                    function(r) {
  data.frame(p = r$p[1], pips = r$pips[1], mean_pip = mean(r$mean_pip),
             mean_pip_se = stats::sd(r$mean_pip) / sqrt(nrow(r)),
             mean_max_pip = mean(r$max_pip), mean_prior = mean(r$prior),
             sets_per_fit = mean(r$sets))
}))
cat("\nNull data (n = 300, no effect), 20 data sets per p:\n")
print(null_table[order(null_table$p, null_table$pips), ], digits = 3,
      row.names = FALSE)
