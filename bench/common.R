# Shared pieces of the benchmark: the simulated data, timers and the
# read-bandwidth floor.

# n x p standard normal design, 20 true effects; a Gaussian response with
# noise variance 1 (the models' default tau_e) and a 0/1 response drawn from
# the logistic model with the same linear predictor.
bench_data <- function(n, p, seed = 1) {
  set.seed(seed)
  X <- matrix(rnorm(n * p), n, p)
  beta <- numeric(p)
  hits <- sample(p, min(20, p))
  signs <- sample(c(-1, 1), length(hits), TRUE)
  beta[hits] <- signs * runif(length(hits), 0.3, 1)
  eta <- drop(X %*% beta)
  list(X = X, y = eta + rnorm(n), y01 = rbinom(n, 1, plogis(eta)),
       beta = beta)
}

# Best elapsed and CPU seconds of `repeats` evaluations of expr.
best_time <- function(expr, repeats = 3, envir = parent.frame()) {
  expr <- substitute(expr)
  times <- replicate(repeats, {
    t <- system.time(eval(expr, envir), gcFirst = TRUE)
    c(elapsed = t[["elapsed"]], cpu = t[["user.self"]] + t[["sys.self"]])
  })
  apply(times, 1, min)
}

# Seconds per sweep of fit(m), a fit that runs exactly m sweeps: the set-up
# cancels in the difference between m sweeps and none.
per_sweep <- function(fit, sweeps = 10, repeats = 3) {
  (best_time(fit(sweeps), repeats) - best_time(fit(0), repeats)) / sweeps
}

# Single-core read bandwidth in bytes per second, from the C probe (best of
# its repeats) summing an array of `bytes`.
read_bandwidth <- function(probe, bytes, repeats = 10) {
  out <- system2(probe, c(format(bytes / 2^20, digits = 15), repeats),
                 stdout = TRUE)
  as.numeric(strsplit(out, " ")[[1]][1])
}

# CPU seconds (user + system) of evaluating `expr`: on a shared machine a
# single-threaded fit's elapsed time measures the other loads too.
cpu_seconds <- function(expr) {
  t <- proc.time()
  force(expr)
  d <- proc.time() - t
  d[["user.self"]] + d[["sys.self"]]
}

# One core's read bandwidth (bytes per second) over a 256 MiB array, from
# the probe bench/bandwidth.c builds, or NA where it is not built.
probe_bandwidth <- function(probe = "bench/.bandwidth") {
  if (!file.exists(probe)) return(NA_real_)
  read_bandwidth(probe, 256 * 2^20, 5)
}

load_average <- function() {
  if (!file.exists("/proc/loadavg")) return(NA_character_)
  paste(strsplit(readLines("/proc/loadavg"), " ")[[1]][1:3], collapse = " ")
}

# Peak resident memory of this process above what it held at `start`.
status_bytes <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"),
               value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) * 1024
}
