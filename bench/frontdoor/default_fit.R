# CPU and elapsed seconds of default dravik() fits (credible sets included)
# on one design kind, for before/after comparisons of two installs run
# alternately by default_fit.sh. The data are made once by
# `Rscript default_fit.R make DIR [n] [p]` (bench/common.R's design and
# response; a dgCMatrix keeping 5% of the cells; the doubles of X in a file
# read as a bigstatsr FBM, whose fields dravik reads without bigstatsr).
# Usage: R_LIBS=<lib> Rscript bench/frontdoor/default_fit.R
#          {dense|sparse|file|logistic} DIR REPEATS
args <- commandArgs(TRUE)
dir <- args[2]
if (args[1] == "make") {
  source("bench/common.R")
  n <- if (length(args) >= 3) as.integer(args[3]) else 2000L
  p <- if (length(args) >= 4) as.integer(args[4]) else 10000L
  d <- bench_data(n, p)
  saveRDS(d$X, file.path(dir, "X.rds"), compress = FALSE)
  saveRDS(list(y = d$y, y01 = d$y01, n = n, p = p), file.path(dir, "y.rds"))
  set.seed(2)
  keep <- which(runif(n * p) < 0.05)
  S <- Matrix::sparseMatrix(i = (keep - 1L) %% n + 1L,
                            j = (keep - 1L) %/% n + 1L, x = d$X[keep],
                            dims = c(n, p))
  saveRDS(S, file.path(dir, "S.rds"), compress = FALSE)
  con <- file(file.path(dir, "X.bin"), "wb")
  writeBin(as.vector(d$X), con)
  close(con)
  quit(save = "no")
}
suppressPackageStartupMessages({
  library(dravik)
  if (args[1] == "sparse") library(Matrix)
})
kind <- args[1]
repeats <- as.integer(args[3])
yy <- readRDS(file.path(dir, "y.rds"))
x <- switch(kind,
  dense = , logistic = readRDS(file.path(dir, "X.rds")),
  sparse = readRDS(file.path(dir, "S.rds")),
  file = structure(list2env(list(backingfile = file.path(dir, "X.bin"),
                                 nrow = yy$n, ncol = yy$p,
                                 type = c(double = 8L))), class = "FBM"))
y <- if (kind == "logistic") yy$y01 else yy$y
fam <- if (kind == "logistic") "binomial" else "gaussian"
for (r in seq_len(repeats)) {
  gc()
  t <- system.time(fit <- suppressWarnings(dravik(x, y, family = fam)))
  cat(sprintf("%s cpu=%.3f elapsed=%.3f sweeps=%d total=%d pipsum=%.10g coef1=%.10g\n",
              kind, t[["user.self"]] + t[["sys.self"]], t[["elapsed"]],
              as.integer(fit$sweeps), as.integer(fit$total_sweeps),
              sum(fit$pip), sum(abs(coef(fit)))))
}
