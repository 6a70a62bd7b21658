# Sweeps against the read floor, and genotype codes against the same data
# as doubles, for two installs side by side: each round runs the bandwidth
# probe, then one fresh process per install (the order alternating by
# round), and each process measures CPU seconds. Ratios are paired within a
# round; figures are means over rounds with their standard errors.
#   Rscript bench/floors/run.R BASE_LIB NEW_LIB [ROUNDS]
# A process: Rscript bench/floors/run.R --one LIB
args <- commandArgs(TRUE)
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                          value = TRUE)))
source(file.path(here, "..", "common.R"))

cpu_time <- function(expr) {
  expr <- substitute(expr)
  t <- system.time(eval(expr, parent.frame()), gcFirst = TRUE)
  t[["user.self"]] + t[["sys.self"]]
}
# Best of `repeats` CPU times of fit(m) minus that of fit(0), per sweep.
cpu_per_sweep <- function(fit, sweeps, repeats = 3) {
  best <- function(m) min(replicate(repeats, cpu_time(fit(m))))
  (best(sweeps) - best(0)) / sweeps
}

if (identical(args[1], "--one")) {
  suppressPackageStartupMessages(library(dravik, lib.loc = args[2]))
  n <- 2000
  p <- 10000
  d <- bench_data(n, p)
  order0 <- as.double(seq_len(p) - 1)
  mu <- rep(0, p)
  omega <- rep(0.5, p)
  X <- d$X
  fits <- list(
    gamma = function(m) .Call(dravik:::`_dravik_fit_linear_gamma_hierarchy`,
      X, d$y, mu, omega, 1, 1, 1, 1, 1, order0, m, -1),
    alpha = function(m) .Call(dravik:::`_dravik_fit_linear_alpha_remap`,
      X, d$y, mu, omega, 1, 1, 1, 1, 1, 1, order0, m, -1),
    logistic = function(m) .Call(dravik:::`_dravik_fit_logistic_alpha_remap`,
      X, d$y01, mu, omega, 1, 1, order0, 1, 1, 1, m, -1))
  sweeps <- vapply(fits, cpu_per_sweep, 0, sweeps = 10)
  rm(X, d)
  # Genotypes 0/1/2, 4000 x 5000, as raw codes and as doubles, through
  # dravik() with a fixed number of sweeps (as bench/sources.R).
  set.seed(3)
  gn <- 4000
  gp <- 5000
  f <- runif(gp, 0.05, 0.5)
  G <- matrix(as.raw(rbinom(gn * gp, 2, rep(f, each = gn))), gn, gp)
  beta <- numeric(gp)
  beta[sample(gp, 20)] <- runif(20, 0.3, 1) * sample(c(-1, 1), 20, TRUE)
  Gd <- matrix(as.double(as.integer(G)), gn)
  y <- drop(Gd %*% beta) + rnorm(gn)
  front <- function(X) function(s) suppressWarnings(dravik(X, y,
    max_iter = s + 1, tol = 0, refits = 0, coef_tol = FALSE,
    credible_sets = FALSE))
  bytes <- c(codes = cpu_per_sweep(front(G), 40, 2),
             doubles = cpu_per_sweep(front(Gd), 40, 2))
  cat(sprintf("%.6e", c(sweeps, bytes)), "\n")
  quit(save = "no")
}

libs <- c(base = args[1], new = args[2])
rounds <- if (length(args) > 2) as.integer(args[3]) else 6
probe <- file.path(here, "..", ".bandwidth")
x_bytes <- 2000 * 10000 * 8
cols <- c("gamma", "alpha", "logistic", "codes", "doubles")
load_start <- readLines("/proc/loadavg")
res <- array(NA_real_, c(rounds, 2, 5), list(NULL, names(libs), cols))
floors <- numeric(rounds)
for (r in seq_len(rounds)) {
  floors[r] <- x_bytes / read_bandwidth(probe, x_bytes)
  order <- if (r %% 2 == 1) names(libs) else rev(names(libs))
  for (lib in order) {
    out <- system2(file.path(R.home("bin"), "Rscript"),
                   c(file.path(here, "run.R"), "--one", libs[[lib]]),
                   stdout = TRUE)
    res[r, lib, ] <- as.numeric(strsplit(trimws(tail(out, 1)), " +")[[1]])
  }
  cat(sprintf("round %d: floor %.2f ms; %s\n", r, floors[r] * 1e3,
              paste(sprintf("%s %s", names(libs), apply(res[r, , ], 1,
                function(x) paste(sprintf("%.2f", x * 1e3), collapse = "/"))),
                    collapse = "; ")))
}
load_end <- readLines("/proc/loadavg")
ms <- function(x) sprintf("%.2f (%.2f)", mean(x) * 1e3, sd(x) * 1e3 / sqrt(length(x)))
mr <- function(x) sprintf("%.3f (%.3f)", mean(x), sd(x) / sqrt(length(x)))
lines <- c(
  sprintf("Load average at the start: %s; at the end: %s.", load_start, load_end),
  sprintf("Floor (X of 160 MB read once, bench/.bandwidth, each round): %s ms.",
          ms(floors)),
  "",
  "| sweep (n = 2000, p = 10000) | base CPU ms | new CPU ms | base x floor | new x floor | new / base |",
  "|---|---|---|---|---|---|")
for (m in cols[1:3]) {
  lines <- c(lines, sprintf("| %s | %s | %s | %s | %s | %s |", m,
    ms(res[, "base", m]), ms(res[, "new", m]), mr(res[, "base", m] / floors),
    mr(res[, "new", m] / floors), mr(res[, "new", m] / res[, "base", m])))
}
lines <- c(lines, "",
  "| dravik(), 4000 x 5000 genotypes | base CPU ms per sweep | new CPU ms per sweep | new / base |",
  "|---|---|---|---|")
for (m in cols[4:5]) {
  lines <- c(lines, sprintf("| %s | %s | %s | %s |", m, ms(res[, "base", m]),
    ms(res[, "new", m]), mr(res[, "new", m] / res[, "base", m])))
}
lines <- c(lines, sprintf("| codes / doubles | %s | %s | |",
  mr(res[, "base", "codes"] / res[, "base", "doubles"]),
  mr(res[, "new", "codes"] / res[, "new", "doubles"])))
cat(lines, sep = "\n")
saveRDS(list(res = res, floors = floors), file.path(here, ".floors.rds"))
