# Time of a fit on the whole of each real response of bench/accuracy/realdata.R:
# cv.glmnet (10 folds, its defaults), dravik's own cross-validated lasso
# alone (10 folds, the compiled path), the adaptive prior from its sparse
# start and from that lasso (credible sets on, the defaults). CPU seconds
# (user + system) of the R process, the methods alternated in each of
# `reps` rounds so that load from other work falls on all alike; the
# median over the rounds, and the read floor (one pass over 8 x n x p
# bytes at the bandwidth of bench/.bandwidth, built with
# `$(R CMD config CC) -O2 -o bench/.bandwidth bench/bandwidth.c`, measured
# in the same run). Also how far the
# compiled lasso's coefficients at its chosen penalty are from glmnet's
# at the same penalty (max |difference| on the standardised scale).
#
#   R_LIBS=<dravik>:<peers> Rscript bench/adaptive/lasso_time.R [reps] [names]
args <- commandArgs(trailingOnly = TRUE)
reps <- if (length(args) >= 1) as.integer(args[1]) else 3L
if (!dir.exists("bench/adaptive")) stop("run from the root of the package")
source("bench/accuracy/realdata.R")
suppressPackageStartupMessages({
  library(dravik)
  library(glmnet)
})
sets <- real_datasets()
if (length(args) >= 2) sets <- sets[strsplit(args[2], ",")[[1]]]
source("bench/common.R")
cpu <- cpu_seconds
# bytes per second of one core reading a 256 MiB array (bench/bandwidth.c)
bandwidth <- probe_bandwidth()
floor_s <- function(n, p) 8 * n * p / bandwidth
cat(sprintf("%-22s %6s %6s | %9s %9s %9s %9s | %s\n", "data", "n", "p",
            "cv.glmnet", "lasso_cv", "adaptive", "ad.lasso", "max|b - glmnet|"))
for (name in names(sets)) {
  d <- sets[[name]]()
  keep <- apply(d$x, 2, function(col) any(col != col[1]))
  x <- d$x[, keep]
  y <- d$y
  binomial <- d$family == "binomial"
  t <- matrix(NA, reps, 4)
  for (r in seq_len(reps)) {
    t[r, 1] <- cpu(glmnet::cv.glmnet(x, y, family = d$family))
    scaled <- dravik:::design_source(dravik:::design_storage(x, "x", NULL),
                                     TRUE, binomial)
    ys <- if (binomial) y else (y - mean(y)) / sqrt(mean((y - mean(y))^2))
    t[r, 2] <- cpu(own <- dravik:::lasso_cv(scaled, ys, binomial))
    t[r, 3] <- cpu(suppressWarnings(dravik(x, y, family = d$family,
                                           hierarchy = "adaptive",
                                           progress = FALSE)))
    t[r, 4] <- cpu(suppressWarnings(dravik(x, y, family = d$family,
                                           hierarchy = "adaptive",
                                           start = "lasso", progress = FALSE)))
  }
  sds <- apply(x, 2, function(c) sqrt(mean((c - mean(c))^2)))
  # glmnet's own path may stop short of the chosen penalty (its iteration
  # cap near least squares): then NA
  g <- suppressWarnings(glmnet::glmnet(x, ys, family = d$family,
                                       lambda = own$lambda, thresh = 1e-10))
  gb <- as.matrix(stats::coef(g))
  bg <- if (ncol(gb) >= own$chosen) gb[-1, own$chosen] * sds else NA
  med <- apply(t, 2, stats::median)
  cat(sprintf("%-22s %6d %6d | %9.3f %9.3f %9.3f %9.3f | %.2g (kept %d; floor %.4f s)\n",
              name, nrow(x), ncol(x), med[1], med[2], med[3], med[4],
              max(abs(bg - own$beta)), sum(own$beta != 0),
              floor_s(nrow(x), ncol(x))))
}
