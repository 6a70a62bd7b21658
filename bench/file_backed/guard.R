# Time per sweep of fits on a file-backed matrix whose pages are in the
# page cache (the reads' guard against a truncated file costs CPU, not
# disk, so this is where it would show), beside the same matrix in R's
# memory. Prints one line per storage: mean and standard error over REPS
# fits. Usage: Rscript bench/file_backed/guard.R [N] [P] [SWEEPS] [REPS]
# [STORAGE...] (default: every storage)
only <- commandArgs(TRUE)[-(1:4)]
args <- suppressWarnings(as.numeric(commandArgs(TRUE)[1:4]))
args <- args[!is.na(args)]
n <- if (length(args) >= 1) args[1] else 2000
p <- if (length(args) >= 2) args[2] else 5000
sweeps <- if (length(args) >= 3) args[3] else 5
reps <- if (length(args) >= 4) args[4] else 7
suppressPackageStartupMessages(library(dravik))
set.seed(1)
codes <- matrix(sample(0:2, n * p, TRUE), n, p)
y <- drop(codes[, 1:5] %*% c(1, -1, 0.5, 0.5, -0.5)) + rnorm(n)
fbm <- function(x, code256 = NULL) {
  path <- tempfile(fileext = ".bk")
  if (is.null(code256)) writeBin(as.double(x), path) else writeBin(as.raw(x), path)
  structure(list2env(list(
    backingfile = path, nrow = n, ncol = p,
    type = if (is.null(code256)) c(double = 8L) else c("unsigned char" = 1L),
    code256 = code256)), class = c(if (!is.null(code256)) "FBM.code256", "FBM"))
}
storages <- list(
  memory = codes * 1.0,
  file = fbm(codes),
  file_codes = fbm(codes, c(0, 1, 2, rep(NA, 253))),
  file_codes_table = fbm(codes, c(0, 1.5, 2, rep(NA, 253)))
)
fit <- function(x, s) {
  suppressWarnings(dravik(x, y, max_iter = s, tol = 0, refits = 0,
                          coef_tol = FALSE, credible_sets = FALSE))
}
if (length(only) > 0) storages <- storages[only]
for (name in names(storages)) {
  x <- storages[[name]]
  fit(x, 1)  # the file's pages into the cache
  per_sweep <- replicate(reps, {
    t1 <- system.time(fit(x, 1))[["elapsed"]]
    tm <- system.time(fit(x, sweeps + 1))[["elapsed"]]
    (tm - t1) / sweeps
  })
  cat(sprintf("%-17s %.4f s per sweep (se %.4f, %d fits)\n", name,
              mean(per_sweep), sd(per_sweep) / sqrt(reps), reps))
}
