# Speed and memory of the three models, side by side with the read-bandwidth
# floor and the peers, on simulated data. Prints each figure, keeps them in
# bench/.results.rds and writes the table to bench/RESULTS.md (report.R).
# Run it with `make bench R_LIB=...`, which installs the package, the peers
# (bench/install-peers.sh) and the bandwidth probe first.
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                          value = TRUE)))
source(file.path(here, "common.R"))
suppressPackageStartupMessages({
  library(dravik)
  library(varbvs)
  library(glmnet)
  library(susieR)
})
probe <- file.path(here, ".bandwidth")
started <- Sys.time()
load_start <- load_average()
say <- function(...) cat(sprintf(...), "\n", sep = "")

n <- 2000
p <- 10000
d <- bench_data(n, p)
X <- d$X
x_bytes <- n * p * 8
order0 <- as.double(seq_len(p) - 1)
start_mu <- rep(0, p)
start_omega <- rep(0.5, p)

# ------------------------------------------------ floor and sweeps
# tol = -1 is never met, so fit(m) runs exactly m sweeps.
sweep_fits <- function(X, y, y01, p) {
  order0 <- as.double(seq_len(p) - 1)
  mu <- rep(0, p)
  omega <- rep(0.5, p)
  list(
    gamma = function(m) .Call(dravik:::`_dravik_fit_linear_gamma_hierarchy`,
      X, y, mu, omega, 1, 1, 1, 1, 1, order0, m, -1),
    alpha = function(m) .Call(dravik:::`_dravik_fit_linear_alpha_remap`,
      X, y, mu, omega, 1, 1, 1, 1, 1, 1, order0, m, -1),
    logistic = function(m) .Call(dravik:::`_dravik_fit_logistic_alpha_remap`,
      X, y01, mu, omega, 1, 1, order0, 1, 1, 1, m, -1)
  )
}
# The machine may be shared, and its bandwidth then moves from one second to
# the next. Each round measures the floor (the probe reading an array the
# size of X) and right after it a sweep of every model on every kernel path
# this processor runs, so that a round's ratios share its load; the figures
# are medians over the rounds.
rounds <- 7
paths <- attr(dravik:::kernel_path(), "available")
fits <- sweep_fits(X, d$y, d$y01, p)
floor_rounds <- numeric(rounds)
load_rounds <- character(rounds)
by_round <- array(NA_real_, c(rounds, 2, length(fits), length(paths)),
                  list(NULL, c("elapsed", "cpu"), names(fits), paths))
for (r in seq_len(rounds)) {
  floor_rounds[r] <- x_bytes / read_bandwidth(probe, x_bytes)
  for (path in paths) {
    previous <- dravik:::kernel_path(path)
    for (m in names(fits)) by_round[r, , m, path] <- per_sweep(fits[[m]])
    dravik:::kernel_path(previous)
  }
  load_rounds[r] <- load_average()
  say("round %d: floor %.2f ms, load %s", r, floor_rounds[r] * 1e3,
      load_rounds[r])
}
floor_s <- median(floor_rounds)
bandwidth <- x_bytes / floor_s
# Median time per sweep (elapsed and CPU) by model and path, and the median
# over rounds of each round's time / floor.
by_path <- apply(by_round, 2:4, median)
# The same with CPU time: when other work shares the cores, a sweep of tens
# of milliseconds is preempted and its elapsed time counts the others' time
# too, while the probe's best repeat (a few milliseconds) usually runs whole.
round_ratios <- function(what) {
  apply(sweep(by_round[, what, , , drop = FALSE], 1, floor_rounds, "/"),
        3:4, median)
}
ratios <- round_ratios("elapsed")
cpu_ratios <- round_ratios("cpu")
ours <- by_path[, , dravik:::kernel_path()]
say("floor: X of %.0f MB read once at %.2f GB/s = %.2f ms (median of %d)",
    x_bytes / 1e6, bandwidth / 1e9, floor_s * 1e3, rounds)
for (path in paths) for (m in names(fits)) {
  say("%-8s %-8s %.2f ms per sweep (CPU %.2f ms) = %.2f x floor (CPU %.2f)",
      m, path, by_path["elapsed", m, path] * 1e3,
      by_path["cpu", m, path] * 1e3, ratios[m, path], cpu_ratios[m, path])
}

# ------------------------------------------------- varbvs per iteration
# The inner fitting routines of varbvs for one hyperparameter setting, as
# its varbvs() runs them for each setting; tol = 0 is never met. Iterations
# counted from the lower-bound history they return.
varbvs_per_iteration <- function(fit, from = 1, to = 4, repeats = 3) {
  count <- function(m) length(fit(m)$logw)
  runs <- c(count(from), count(to))
  if (runs[2] <= runs[1]) stop("varbvs stopped before ", to, " iterations")
  (best_time(fit(to), repeats) - best_time(fit(from), repeats)) /
    (runs[2] - runs[1])
}
varbvs_linear <- function(m) varbvs:::varbvsnorm(X, d$y, sigma = 1, sa = 1,
  logodds = rep(0, p), alpha = start_omega, mu = start_mu,
  update.order = seq_len(p), tol = 0, maxiter = m, verbose = FALSE,
  update.sigma = FALSE, update.sa = FALSE)
varbvs_logistic <- function(m) varbvs:::varbvsbin(X, d$y01, sa = 1,
  logodds = rep(0, p), alpha = start_omega, mu = start_mu, eta = rep(1, n),
  update.order = seq_len(p), tol = 0, maxiter = m, verbose = FALSE,
  update.sa = FALSE, optimize.eta = TRUE)
theirs <- cbind(linear = varbvs_per_iteration(varbvs_linear),
                logistic = varbvs_per_iteration(varbvs_logistic))
say("varbvs linear %.2f ms per iteration, logistic %.2f ms",
    theirs["elapsed", "linear"] * 1e3, theirs["elapsed", "logistic"] * 1e3)

# ------------------------------------------------------------- p doubling
doubling <- sapply(c(50000, 100000), function(pp) {
  dd <- bench_data(100, pp, seed = 2)
  sapply(sweep_fits(dd$X, dd$y, dd$y01, pp), per_sweep)["elapsed", ]
})
colnames(doubling) <- c("p50000", "p100000")
for (m in rownames(doubling)) {
  say("%-8s n = 100: %.2f ms per sweep at p = 50000, %.2f at 100000: x %.2f",
      m, doubling[m, 1] * 1e3, doubling[m, 2] * 1e3,
      doubling[m, 2] / doubling[m, 1])
}

# ----------------------------------------------------------------- memory
# Each in a fresh R process, so that earlier work cannot hide the peak.
memory_extra <- function(model, how) {
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c(file.path(here, "memory.R"), model, how), stdout = TRUE)
  as.numeric(tail(out, 1))
}
ways <- c(call = ".Call", `function` = "R function", front = "dravik()")
memory <- sapply(names(ways), function(how) {
  sapply(c("gamma", "alpha", "logistic"), memory_extra, how = how)
})
for (m in rownames(memory)) {
  each <- sprintf("%.1f MB (%.1f%% of X) through %s", memory[m, ] / 1e6,
                  100 * memory[m, ] / x_bytes, ways)
  say("%-8s extra peak memory: %s", m, paste(each, collapse = ", "))
}

# ------------------------------------------- converged fits against peers
# The exported R functions as a user calls them (checks included), with
# their defaults and with a sparse prior (prior odds 1/100), against
# glmnet's default lasso path and susieR's default fit.
converged <- function(fun, ...) {
  t <- best_time(fit <- fun(X, d$y, ...), repeats = 1)
  c(seconds = t[["elapsed"]], sweeps = fit$iterations + fit$converged,
    converged = fit$converged)
}
front_door <- function(X, y, ...) {
  fit <- suppressWarnings(dravik(X, y, ...))
  list(iterations = fit$raw$iterations, converged = fit$converged)
}
full <- rbind(
  "fit_linear_gamma_hierarchy(), defaults" =
    converged(fit_linear_gamma_hierarchy),
  "fit_linear_gamma_hierarchy(), d_pi = 100" =
    converged(fit_linear_gamma_hierarchy, d_pi = 100),
  "fit_linear_alpha_remap(), defaults" = converged(fit_linear_alpha_remap),
  "dravik(), defaults (alpha remap)" = converged(front_door),
  "dravik(), hierarchy = \"gamma\"" =
    converged(front_door, hierarchy = "gamma")
)
glmnet_s <- best_time(glmnet(X, d$y), repeats = 2)[["elapsed"]]
susie_s <- best_time(susie(X, d$y), repeats = 1)[["elapsed"]]
for (r in rownames(full)) {
  say("%-42s %.2f s (%d sweeps, converged %s)", r, full[r, "seconds"],
      as.integer(full[r, "sweeps"]), as.logical(full[r, "converged"]))
}
say("glmnet default lasso path %.2f s; susieR default fit %.2f s", glmnet_s,
    susie_s)

load_end <- load_average()
bandwidth_end <- read_bandwidth(probe, x_bytes)

# ------------------------------------------------------------ the record
results <- list(
  started = started, load_start = load_start, load_end = load_end,
  cpu = trimws(system("grep -m1 'model name' /proc/cpuinfo | cut -d: -f2",
                      intern = TRUE)),
  cores = parallel::detectCores(), r_version = R.version.string,
  blas = basename(extSoftVersion()[["BLAS"]]),
  peers = c(varbvs = as.character(packageVersion("varbvs")),
            glmnet = as.character(packageVersion("glmnet")),
            susieR = as.character(packageVersion("susieR"))),
  n = n, p = p, x_bytes = x_bytes, bandwidth = bandwidth,
  bandwidth_end = bandwidth_end, floor_s = floor_s, ours = ours,
  rounds = rounds, floor_rounds = floor_rounds, load_rounds = load_rounds,
  by_round = by_round, by_path = by_path, ratios = ratios,
  cpu_ratios = cpu_ratios,
  default_path = as.vector(dravik:::kernel_path()),
  theirs = theirs, doubling = doubling, memory = memory, ways = ways,
  full = full, glmnet_s = glmnet_s, susie_s = susie_s
)
saveRDS(results, file.path(here, ".results.rds"))
source(file.path(here, "report.R"))
