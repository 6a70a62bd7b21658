# The front door's logistic sweep against the read floor: CPU ms per sweep
# of dravik(family = "binomial") on n = 2000, p = 10000 (doubles read in
# place, centred and scaled in the kernels), as (time of 11 sweeps - time
# of 1) / 10, no refit, no credible sets, each round beside the bandwidth
# probe (bench/.bandwidth); with "varbvs", also varbvs's logistic
# iteration (varbvsbin, bound refreshed every iteration) per sweep.
# Usage: R_LIBS=<lib>:bench/.peers Rscript bench/frontdoor/logistic_sweep.R
#          DATA_DIR ROUNDS [varbvs]   (DATA_DIR from default_fit.R make)
source("bench/common.R")
suppressPackageStartupMessages(library(dravik))
args <- commandArgs(TRUE)
dir <- args[1]
rounds <- as.integer(args[2])
X <- readRDS(file.path(dir, "X.rds"))
yy <- readRDS(file.path(dir, "y.rds"))
y <- yy$y01
n <- nrow(X)
p <- ncol(X)
cpu <- function(expr) {
  t <- system.time(expr, gcFirst = TRUE)
  t[["user.self"]] + t[["sys.self"]]
}
fit <- function(s) {
  suppressWarnings(dravik(X, y, family = "binomial", max_iter = s, tol = 0,
                          refits = 0, coef_tol = FALSE,
                          credible_sets = FALSE))
}
fit(1)
probe <- "bench/.bandwidth"
for (r in seq_len(rounds)) {
  bw <- read_bandwidth(probe, 8 * n * p)
  floor_ms <- 8 * n * p / bw * 1e3
  one <- min(replicate(2, cpu(fit(1))))
  many <- min(replicate(2, cpu(fit(11))))
  sweep_ms <- (many - one) / 10 * 1e3
  cat(sprintf("round %d: floor %.2f ms, sweep %.2f ms CPU, x floor %.2f, load %s\n",
              r, floor_ms, sweep_ms, sweep_ms / floor_ms, load_average()))
}
if (length(args) >= 3 && args[3] == "varbvs") {
  start_omega <- rep(0.5, p)
  start_mu <- rep(0, p)
  vb <- function(m) varbvs:::varbvsbin(X, y, sa = 1, logodds = rep(0, p),
    alpha = start_omega, mu = start_mu, eta = rep(1, n),
    update.order = seq_len(p), tol = 0, maxiter = m, verbose = FALSE,
    update.sa = FALSE, optimize.eta = TRUE)
  it <- (cpu(vb(3)) - cpu(vb(1))) / 2 * 1e3
  cat(sprintf("varbvs logistic %.1f ms CPU per iteration\n", it))
}
