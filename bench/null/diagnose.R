# Where a large PIP on pure noise comes from in the adaptive prior's fit:
# the same draws (n 200, p 500, 20 seeds) fitted three ways,
#   factorised  the factorised fit alone (no sampler sweeps),
#   fixed       the sampler at the factorised fit's weights (no Monte
#               Carlo EM),
#   full        the default: the sampler re-estimating the weights.
# Prints per family and way the mean of the largest PIP (+- se), the share
# of fits where it is above 0.5, the largest over the draws and the mean
# spike weight.
#
#   Rscript bench/null/diagnose.R     (from the package's root)
suppressPackageStartupMessages(library(dravik))
ns <- asNamespace("dravik")
sweeps <- ns$adaptive_sample_sweeps
estimate <- ns$adaptive_sample_estimate
way <- function(w) {
  assignInNamespace("adaptive_sample_sweeps",
                    if (w == "factorised") function(n, p) 0 else sweeps,
                    "dravik")
  assignInNamespace("adaptive_sample_estimate",
                    if (w == "fixed") 0 else estimate, "dravik")
}
n <- 200
p <- 500
for (family in c("gaussian", "binomial")) {
  for (w in c("factorised", "fixed", "full")) {
    way(w)
    r <- t(vapply(1:20, function(seed) {
      set.seed(seed)
      x <- matrix(rnorm(n * p), n, p)
      y <- if (family == "gaussian") rnorm(n) else rbinom(n, 1, 0.5)
      fit <- suppressWarnings(dravik(x, y, family = family,
                                     hierarchy = "adaptive"))
      c(max(fit$pip), 1 - fit$settings$prior_inclusion)
    }, numeric(2)))
    cat(sprintf("%-8s %-10s max %.3f +- %.3f  > 0.5 %.2f  largest %.3f  spike %.4f\n",
                family, w, mean(r[, 1]), sd(r[, 1]) / sqrt(20),
                mean(r[, 1] > 0.5), max(r[, 1]), mean(r[, 2])))
  }
}
way("full")
