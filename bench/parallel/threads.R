# Averaged fits on threads: dravik(random_orders = K, threads = t) for t = 1
# and t = 2, same data, same seed, alternated `reps` times so that the load
# of other processes falls on both alike. Prints each time, the median
# ratio with its standard error, whether the fits are identical, and the
# machine's load before and after.
# Run: R_LIBS=<lib> Rscript bench/parallel/threads.R [n] [p] [orders] [reps]
library(dravik)
args <- as.integer(commandArgs(trailingOnly = TRUE))
n <- if (length(args) >= 1) args[1] else 2000L
p <- if (length(args) >= 2) args[2] else 2000L
orders <- if (length(args) >= 3) args[3] else 20L
reps <- if (length(args) >= 4) args[4] else 3L
load_now <- function() paste(readLines("/proc/loadavg", warn = FALSE),
                             collapse = " ")
set.seed(1)
x <- matrix(rnorm(n * p), n, p)
causal <- sample.int(p, 10)
y <- drop(x[, causal] %*% rnorm(10, sd = 0.5)) + rnorm(n)
timed <- function(threads) {
  set.seed(2)
  elapsed <- system.time(
    fit <- dravik(x, y, random_orders = orders, threads = threads)
  )[["elapsed"]]
  fit$call <- NULL
  fit$settings$threads <- NULL
  list(elapsed = elapsed, fit = fit)
}
cat(sprintf("n = %d, p = %d, random_orders = %d, %d cores; load before: %s\n",
            n, p, orders, parallel::detectCores(), load_now()))
# What the machine offers a second worker right now: a plain CPU loop, once
# alone and twice side by side in two processes (the best any threads
# could do); on a shared machine this is often far below 2.
spin <- function(i) system.time({s <- 0; for (k in 1:2e7) s <- s + k})[[3]]
alone <- spin(1)
pair <- system.time(parallel::mclapply(1:2, spin, mc.cores = 2))[[3]]
cat(sprintf("control: one CPU loop %.2f s, two side by side %.2f s: the machine offers %.2fx\n",
            alone, pair, 2 * alone / pair))
one <- two <- numeric(reps)
same <- TRUE
for (r in seq_len(reps)) {
  a <- timed(1L)
  b <- timed(2L)
  one[r] <- a$elapsed
  two[r] <- b$elapsed
  # the family object's functions are closures made afresh per fit
  same <- same && identical(a$fit, b$fit, ignore.environment = TRUE)
}
ratio <- one / two
cat(sprintf("1 thread:  %s s\n2 threads: %s s\n",
            paste(format(one, digits = 3), collapse = ", "),
            paste(format(two, digits = 3), collapse = ", ")))
cat(sprintf("speed-up (1 / 2 threads): median %.2fx, mean %.2fx (se %.2f)\n",
            stats::median(ratio), mean(ratio),
            if (reps > 1) stats::sd(ratio) / sqrt(reps) else NA))
cat(sprintf("identical fits: %s; load after: %s\n", same, load_now()))
