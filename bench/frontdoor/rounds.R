# Seconds in the credible-set step's rounds alone (the rounds and merges:
# effect_rounds() and merge_collapsed() where they run in R, the compiled
# call compiled_rounds() where it exists), against the whole
# shared_inclusion() call, on a design with many effects among near-copies
# (K effects of 3 members, n rows); mean and standard error over `repeats`.
#   R_LIBS=<lib> Rscript bench/frontdoor/rounds.R [repeats] [K] [n]
suppressPackageStartupMessages(library(dravik))
a <- as.integer(commandArgs(TRUE))
repeats <- if (length(a) >= 1) a[1] else 5L
K <- if (length(a) >= 2) a[2] else 40L
n <- if (length(a) >= 3) a[3] else 2000L
p <- 20L * K
set.seed(3)
x <- matrix(rnorm(n * p), n, p)
seeds <- seq(1L, p, by = 20L)
for (j in seeds) x[, j + 1:2] <- x[, j] + matrix(rnorm(2 * n, sd = 0.1), n)
y <- drop(x[, seeds] %*% runif(K, 0.1, 0.3)) + rnorm(n)
ns <- asNamespace("dravik")
d <- dravik:::design_source(x, TRUE)
y <- (y - mean(y)) / sd(y)
fit <- list(pip = replace(numeric(p), seeds, 0.9),
            mean = replace(numeric(p), seeds, 0.1),
            var = replace(numeric(p), seeds, 0.001))
spent <- new.env()
spent$s <- 0
spent$depth <- 0
# the outermost of these calls is timed (merge_collapsed() runs rounds)
for (name in intersect(c("effect_rounds", "merge_collapsed",
                         "compiled_rounds"), ls(ns))) {
  local({
    f <- get(name, envir = ns)
    timed <- function(...) {
      if (spent$depth > 0) return(f(...))
      spent$depth <- 1
      t0 <- proc.time()[["elapsed"]]
      on.exit({
        spent$s <- spent$s + proc.time()[["elapsed"]] - t0
        spent$depth <- 0
      })
      f(...)
    }
    unlockBinding(name, ns)
    assign(name, timed, envir = ns)
  })
}
whole <- rounds <- numeric(repeats)
for (i in seq_len(repeats)) {
  spent$s <- 0
  whole[i] <- system.time(
    sh <- dravik:::shared_inclusion(d, y, "gaussian", fit, xtx = d$xtx,
                                    tau = 1, v = 0.02, neighbourhood = 0.5)
  )[["elapsed"]]
  rounds[i] <- spent$s
}
se <- function(v) stats::sd(v) / sqrt(length(v))
cat(sprintf("K %d n %d p %d effects %d rounds %d: whole %.4f (%.4f) rounds %.4f (%.4f)\n",
            K, n, p, length(sh$effects), sh$rounds, mean(whole), se(whole),
            mean(rounds), se(rounds)))
