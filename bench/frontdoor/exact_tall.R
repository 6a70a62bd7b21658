# CPU time of default fits on a tall small design, where the exact
# posterior replaces the credible-set step: n = 200000 rows, p = 15 (a
# block of three near-copies), linear and logistic; the median CPU time
# (user + system) of `reps` fits after a warm-up, with its standard error.
# Run: R_LIBS=<lib> Rscript bench/frontdoor/exact_tall.R [reps]
suppressPackageStartupMessages(library(dravik))
reps <- as.integer(commandArgs(trailingOnly = TRUE)[1])
if (is.na(reps)) reps <- 5L
set.seed(3)
n <- 200000
p <- 15
x <- matrix(rnorm(n * p), n, p)
x[, 2:3] <- x[, 1] + matrix(rnorm(2 * n, sd = 0.3), n)
y <- x[, 1] - 0.5 * x[, 6] + rnorm(n, sd = 3)
yb <- rbinom(n, 1, plogis(0.3 * x[, 1] - 0.2 * x[, 6]))
cases <- list(
  tall_linear = function() dravik(x, y),
  tall_logistic = function() dravik(x, yb, family = "binomial")
)
for (name in names(cases)) {
  f <- function() suppressMessages(suppressWarnings(cases[[name]]()))
  stopifnot(f()$exact)
  times <- replicate(reps, {
    t <- system.time(f())
    t[["user.self"]] + t[["sys.self"]]
  })
  cat(sprintf("%-14s %.3f s CPU (se %.3f)\n", name, stats::median(times),
              stats::sd(times) / sqrt(reps)))
}
