# CPU time of the linear adaptive fit (defaults) with the sampler's block
# updates of correlated pairs and without them (block limit 0, the sampler
# as it was), alternated in each of `reps` rounds so that load from other
# work falls on both alike: n = 500, p = 2000, ten effects, on neighbour-
# correlated columns (AR(1), rho 0.9 and 0.7) and on independent ones;
# and the simulated genotypes of bench/accuracy (blocks of 50 markers in
# linkage, r 0.9-0.99 between neighbours) at lin-geno-20's and
# lin-geno-50's sizes (n = 1000, p = 5000, 20 effects; n = 2000, p = 2000,
# 50 effects). Reported: the median CPU seconds of each, the mean of
# the rounds' ratios with its standard error, and the read floor of one
# pass over X (8 n p bytes at bench/.bandwidth's rate, same run).
#   R_LIBS=<dravik> Rscript bench/adaptive/blocks_time.R [reps]
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args) >= 1) as.integer(args[1]) else 5L
suppressPackageStartupMessages(library(dravik))
ns <- asNamespace("dravik")
shipped_limit <- get("adaptive_block_limit", ns)
set_limit <- function(f) {
  unlockBinding("adaptive_block_limit", ns)
  assign("adaptive_block_limit", f, envir = ns)
  lockBinding("adaptive_block_limit", ns)
}
source("bench/common.R")
cpu <- cpu_seconds
bandwidth <- probe_bandwidth()
source("bench/accuracy/designs.R")
design <- function(rho, n, p, effects, seed = 1) {
  set.seed(seed)
  if (rho == "genotype") {
    x <- x_genotype(n, p)
    x <- x[, apply(x, 2, stats::sd) > 0]
  } else {
    x <- matrix(rnorm(n * p), n, p)
    if (rho > 0) for (j in 2:p) x[, j] <- rho * x[, j - 1] + sqrt(1 - rho^2) * x[, j]
  }
  b <- numeric(ncol(x))
  b[sample(ncol(x), effects)] <- rnorm(effects, sd = 0.5)
  y <- drop(x %*% b)
  list(x = x, y = y + rnorm(n, sd = stats::sd(y)))
}
cat(sprintf("load before: %s\n", paste(readLines("/proc/loadavg"), collapse = "")))
cases <- list(list(0.9, 500, 2000, 10), list(0.7, 500, 2000, 10),
              list(0, 500, 2000, 10), list("genotype", 1000, 5000, 20),
              list("genotype", 2000, 2000, 50))
for (case in cases) {
  d <- do.call(design, case)
  n <- nrow(d$x)
  p <- ncol(d$x)
  t <- matrix(NA, reps, 2, dimnames = list(NULL, c("without", "with")))
  for (r in seq_len(reps)) {
    for (which in if (r %% 2) 1:2 else 2:1) {
      set_limit(if (which == 1) function(n, p, k) 0 else shipped_limit)
      t[r, which] <- cpu(suppressWarnings(
        dravik(d$x, d$y, hierarchy = "adaptive", progress = FALSE)))
    }
  }
  set_limit(shipped_limit)
  ratio <- t[, 2] / t[, 1]
  cat(sprintf("%s, n = %d, p = %d: without %.2f s, with %.2f s (medians); ratio %.3f (se %.3f); block limit %d; floor %.4f s a pass\n",
              case[[1]], n, p, median(t[, 1]), median(t[, 2]), mean(ratio),
              sd(ratio) / sqrt(reps), shipped_limit(n, p, 20),
              8 * n * p / bandwidth))
}
cat(sprintf("load after: %s\n", paste(readLines("/proc/loadavg"), collapse = "")))
