# Averaged fits on one core and on several: dravik(random_orders = K) under
# future's sequential plan and under a multisession plan, same data, same
# seed. Prints the times, their ratio, whether the fits are identical, and
# the machine's load before and after (the load of other processes slows
# the parallel run more than the sequential one).
# Run: R_LIBS=<lib> Rscript bench/parallel/run.R [n] [p] [orders] [workers]
#      [own], where `own` fits by each model's own stopping rule
#      (coef_tol = FALSE): longer fits, the same data to send
library(dravik)
args <- as.integer(commandArgs(trailingOnly = TRUE))
n <- if (length(args) >= 1) args[1] else 2000L
p <- if (length(args) >= 2) args[2] else 10000L
orders <- if (length(args) >= 3) args[3] else 20L
workers <- if (length(args) >= 4) args[4] else 2L
own <- "own" %in% commandArgs(trailingOnly = TRUE)

load_now <- function() {
  paste(readLines("/proc/loadavg", warn = FALSE), collapse = " ")
}

set.seed(1)
x <- matrix(rnorm(n * p), n, p)
causal <- sample.int(p, 10)
y <- drop(x[, causal] %*% rnorm(10, sd = 0.5)) + rnorm(n)

timed <- function(strategy, ...) {
  future::plan(strategy, ...)
  on.exit(future::plan(future::sequential))
  # start the workers before the clock: plan() starts them, a first
  # future waits for them
  future::value(future::future(NULL))
  set.seed(2)
  elapsed <- system.time(
    fit <- dravik(x, y, random_orders = orders,
                  coef_tol = if (own) FALSE)
  )[["elapsed"]]
  list(elapsed = elapsed, fit = fit)
}

cat(sprintf("n = %d, p = %d, random_orders = %d, %d workers, %d cores%s\n",
            n, p, orders, workers, parallel::detectCores(),
            if (own) ", coef_tol = FALSE" else ""))
cat("load before:", load_now(), "\n")
one <- timed(future::sequential)
cat(sprintf("sequential:   %6.1f s (%d sweeps in all)\n", one$elapsed,
            as.integer(sum(one$fit$components$sweeps))))
cat("load between:", load_now(), "\n")
many <- timed(future::multisession, workers = workers)
cat(sprintf("multisession: %6.1f s (speed-up %.2f), identical fits: %s\n",
            many$elapsed, one$elapsed / many$elapsed,
            identical(one$fit, many$fit)))
cat("load between:", load_now(), "\n")
# forked workers share x with this process: no copy of it is sent
if (future::supportsMulticore()) {
  forked <- timed(future::multicore, workers = workers)
  cat(sprintf("multicore:    %6.1f s (speed-up %.2f), identical fits: %s\n",
              forked$elapsed, one$elapsed / forked$elapsed,
              identical(one$fit, forked$fit)))
}
cat("load after:", load_now(), "\n")
