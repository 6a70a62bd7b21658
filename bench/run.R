# Speed and memory of the three models, side by side with the read-bandwidth
# floor and the peers, on simulated data. Prints each figure and writes the
# table to bench/RESULTS.md. Run it with `make bench R_LIB=...`, which
# installs the package, the peers (bench/install-peers.sh) and the bandwidth
# probe first.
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

# ------------------------------------------------------------------ floor
bandwidth <- read_bandwidth(probe)
floor_s <- x_bytes / bandwidth
say("floor: X of %.0f MB read once at %.2f GB/s = %.2f ms", x_bytes / 1e6,
    bandwidth / 1e9, floor_s * 1e3)

# ------------------------------------------------------- dravik per sweep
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
ours <- sapply(sweep_fits(X, d$y, d$y01, p), per_sweep)
for (m in colnames(ours)) {
  say("%-8s %.2f ms per sweep (CPU %.2f ms) = %.2f x floor", m,
      ours["elapsed", m] * 1e3, ours["cpu", m] * 1e3,
      ours["elapsed", m] / floor_s)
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
  say("%-8s n = 100: %.2f ms per sweep at p = 50000, %.2f at p = 100000: x %.2f",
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
memory <- sapply(c(call = "call", `function` = "function"), function(how) {
  sapply(c("gamma", "alpha", "logistic"), memory_extra, how = how)
})
for (m in rownames(memory)) {
  say("%-8s extra peak memory: %.1f MB through .Call (%.1f%% of X), %.1f MB through the R function (%.1f%%)",
      m, memory[m, "call"] / 1e6, 100 * memory[m, "call"] / x_bytes,
      memory[m, "function"] / 1e6, 100 * memory[m, "function"] / x_bytes)
}

# ------------------------------------------- converged fits against peers
# The exported R functions as a user calls them (checks included), with
# their defaults and with a sparse prior (prior odds 1/100), against
# glmnet's default lasso path and susieR's default fit.
converged <- function(fun, ...) {
  t <- best_time(fit <- fun(X, d$y, ...), repeats = 2)
  c(seconds = t[["elapsed"]], sweeps = fit$iterations + fit$converged,
    converged = fit$converged)
}
full <- rbind(
  "gamma hierarchy, defaults" = converged(fit_linear_gamma_hierarchy),
  "gamma hierarchy, d_pi = 100" =
    converged(fit_linear_gamma_hierarchy, d_pi = 100),
  "alpha remap, defaults" = converged(fit_linear_alpha_remap)
)
glmnet_s <- best_time(glmnet(X, d$y), repeats = 2)[["elapsed"]]
susie_s <- best_time(susie(X, d$y), repeats = 1)[["elapsed"]]
for (r in rownames(full)) {
  say("%-28s %.2f s (%d sweeps, converged %s)", r, full[r, "seconds"],
      as.integer(full[r, "sweeps"]), as.logical(full[r, "converged"]))
}
say("glmnet default lasso path %.2f s; susieR default fit %.2f s", glmnet_s,
    susie_s)

load_end <- load_average()
bandwidth_end <- read_bandwidth(probe)

# ---------------------------------------------------------------- report
fmt <- function(x, digits = 2) formatC(x, format = "f", digits = digits)
ms <- function(s) fmt(s * 1e3)
row <- function(...) paste0("| ", paste(..., sep = " | "), " |")
goal_floor <- c(gamma = 2, alpha = 3, logistic = 4)
peer_of <- c(gamma = "linear", alpha = "linear", logistic = "logistic")
names_of <- c(gamma = "linear, gamma hierarchy", alpha = "linear, alpha remap",
              logistic = "logistic, alpha remap")
cpu <- system("grep -m1 'model name' /proc/cpuinfo | cut -d: -f2",
              intern = TRUE)
lines <- c(
  "# Benchmark results",
  "",
  sprintf("Taken %s by `make bench` (bench/run.R) on %s, %d cores, %s.",
          format(started, "%Y-%m-%d %H:%M %Z"), trimws(cpu),
          parallel::detectCores(), R.version.string),
  sprintf("BLAS: %s.", basename(extSoftVersion()[["BLAS"]])),
  sprintf(paste("Load average (1, 5, 15 min) at the start: %s; at the end:",
                "%s. The machine is shared, so figures taken under load are",
                "slower than the machine can do."), load_start, load_end),
  sprintf(paste("Peers: varbvs %s, glmnet %s, susieR %s. Times are the best",
                "of 2 or 3 runs, elapsed (wall-clock)."),
          packageVersion("varbvs"), packageVersion("glmnet"),
          packageVersion("susieR")),
  "",
  sprintf(paste("**Floor**: reading X (n = %d, p = %d, %.0f MB) once at the",
                "single-core read bandwidth of a C probe that sums a 512 MB",
                "array (bench/bandwidth.c): %.2f GB/s at the start, %.2f GB/s",
                "at the end; floor = %s ms (from the start figure)."),
          n, p, x_bytes / 1e6, bandwidth / 1e9, bandwidth_end / 1e9,
          ms(floor_s)),
  "",
  "## Per sweep, n = 2000, p = 10000",
  "",
  row("model", "ms per sweep", "CPU ms", "x floor", "goal",
      "varbvs ms per iteration", "varbvs / dravik", "goal"),
  row("---", "---:", "---:", "---:", "---:", "---:", "---:", "---:"),
  vapply(names(goal_floor), function(m) {
    peer <- theirs["elapsed", peer_of[[m]]]
    row(names_of[[m]], ms(ours["elapsed", m]), ms(ours["cpu", m]),
        fmt(ours["elapsed", m] / floor_s), paste("<=", goal_floor[[m]]),
        ms(peer), fmt(peer / ours["elapsed", m]), ">= 5")
  }, ""),
  "",
  paste("varbvs: its inner routines `varbvsnorm` and `varbvsbin` for one",
        "hyperparameter setting (what `varbvs()` runs for each setting of its",
        "grid), from its default start, without hyperparameter updates;",
        "`varbvsbin` refreshes its bound (`optimize.eta`) every iteration, as",
        "our logistic model does."),
  "",
  "## Doubling p at n = 100",
  "",
  row("model", "ms per sweep, p = 50000", "ms per sweep, p = 100000", "ratio",
      "goal"),
  row("---", "---:", "---:", "---:", "---:"),
  vapply(rownames(doubling), function(m) {
    row(names_of[[m]], ms(doubling[m, 1]), ms(doubling[m, 2]),
        fmt(doubling[m, 2] / doubling[m, 1]), "2 +- 20%")
  }, ""),
  "",
  "## Extra peak memory of a fit beyond X (5 sweeps, n = 2000, p = 10000)",
  "",
  row("model", "through .Call", "% of X", "through the R function", "% of X",
      "goal"),
  row("---", "---:", "---:", "---:", "---:", "---:"),
  vapply(rownames(memory), function(m) {
    row(names_of[[m]], paste(fmt(memory[m, "call"] / 1e6, 1), "MB"),
        fmt(100 * memory[m, "call"] / x_bytes, 1),
        paste(fmt(memory[m, "function"] / 1e6, 1), "MB"),
        fmt(100 * memory[m, "function"] / x_bytes, 1), "<= 10%")
  }, ""),
  "",
  paste("Peak resident size (VmHWM, reset just before the fit) minus the",
        "resident size before it, in a fresh R process (bench/memory.R)."),
  "",
  "## Converged linear fits against glmnet and susieR, n = 2000, p = 10000",
  "",
  row("fit", "seconds", "sweeps", "converged", "glmnet / fit"),
  row("---", "---:", "---:", "---", "---:"),
  vapply(rownames(full), function(r) {
    row(r, fmt(full[r, "seconds"]), as.integer(full[r, "sweeps"]),
        as.logical(full[r, "converged"]), fmt(glmnet_s / full[r, "seconds"]))
  }, ""),
  row("glmnet, default lasso path (100 lambdas)", fmt(glmnet_s), "", "", ""),
  row("susieR, default fit (L = 10)", fmt(susie_s), "", "", ""),
  "",
  paste("Fits through the exported R functions with their defaults (tol =",
        "1e-4, max_iter = 1000), argument checks included; \"sweeps\" counts",
        "the sweeps run. `d_pi = 100` is a sparse prior (prior odds of",
        "inclusion 1/100), under which more sweeps are needed to meet the",
        "tolerance.")
)
writeLines(lines, file.path(here, "RESULTS.md"))
say("wrote %s", file.path(here, "RESULTS.md"))
