# The logistic entry point's sweep with the bound's pass trailing it, on
# other shapes of X (160 MB each) than run.R's: short columns, long
# columns, and a random visiting order (the pass then mostly waits for the
# end of the sweep). Each round runs the bandwidth probe, then one fresh
# process per install, the order alternating by round; CPU ms per sweep
# (best of 3 of 10 sweeps minus the set-up), ratios paired within a round,
# means over rounds with their standard errors.
#   Rscript bench/floors/trail.R BASE_LIB NEW_LIB [ROUNDS]
args <- commandArgs(TRUE)
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                          value = TRUE)))
source(file.path(here, "..", "common.R"))
shapes <- list(c(n = 100, p = 200000, order = 0), c(n = 100000, p = 200, order = 0),
               c(n = 2000, p = 10000, order = 1))
labels <- c("n = 100, p = 200000", "n = 100000, p = 200",
            "n = 2000, p = 10000, random order")

if (identical(args[1], "--one")) {
  suppressPackageStartupMessages(library(dravik, lib.loc = args[2]))
  cpu_time <- function(expr) {
    t <- system.time(expr, gcFirst = TRUE)
    t[["user.self"]] + t[["sys.self"]]
  }
  out <- vapply(shapes, function(s) {
    set.seed(1)
    n <- s[["n"]]
    p <- s[["p"]]
    X <- matrix(rnorm(n * p), n, p)
    y <- as.double(X[, 1] + rnorm(n) > 0)
    order <- if (s[["order"]] == 1) sample(p) - 1 else seq_len(p) - 1
    fit <- function(m) .Call(dravik:::`_dravik_fit_logistic_alpha_remap`, X,
      y, rep(0, p), rep(0.5, p), 1, 1, as.double(order), 1, 1, 1, m, -1)
    best <- function(m) min(replicate(3, cpu_time(fit(m))))
    (best(10) - best(0)) / 10
  }, 0)
  cat(sprintf("%.6e", out), "\n")
  quit(save = "no")
}

libs <- c(base = args[1], new = args[2])
rounds <- if (length(args) > 2) as.integer(args[3]) else 4
probe <- file.path(here, "..", ".bandwidth")
x_bytes <- 160e6
res <- array(NA_real_, c(rounds, 2, length(shapes)), list(NULL, names(libs), labels))
floors <- numeric(rounds)
load_start <- readLines("/proc/loadavg")
for (r in seq_len(rounds)) {
  floors[r] <- x_bytes / read_bandwidth(probe, x_bytes)
  for (lib in if (r %% 2 == 1) names(libs) else rev(names(libs))) {
    out <- system2(file.path(R.home("bin"), "Rscript"),
                   c(file.path(here, "trail.R"), "--one", libs[[lib]]),
                   stdout = TRUE)
    res[r, lib, ] <- as.numeric(strsplit(trimws(tail(out, 1)), " +")[[1]])
  }
  cat(sprintf("round %d: floor %.2f ms\n", r, floors[r] * 1e3))
}
ms <- function(x) sprintf("%.2f (%.2f)", mean(x) * 1e3, sd(x) * 1e3 / sqrt(length(x)))
mr <- function(x) sprintf("%.3f (%.3f)", mean(x), sd(x) / sqrt(length(x)))
cat(sprintf("Load average at the start: %s; at the end: %s.\n", load_start,
            readLines("/proc/loadavg")),
    sprintf("Floor (160 MB read once): %s ms.\n\n", ms(floors)),
    "| logistic entry point | base CPU ms | new CPU ms | new x floor | new / base |\n",
    "|---|---|---|---|---|\n", sep = "")
for (s in labels) {
  cat(sprintf("| %s | %s | %s | %s | %s |\n", s, ms(res[, "base", s]),
              ms(res[, "new", s]), mr(res[, "new", s] / floors),
              mr(res[, "new", s] / res[, "base", s])))
}
