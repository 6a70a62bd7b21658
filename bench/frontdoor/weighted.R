# Why a weighted linear alpha-remap fit takes more sweeps than the same
# data unweighted: on three designs, each fit with and without relative
# weights, the slab start (5 x the guess), the first fit's sweeps and end,
# the refit's start, sweeps and end, the slab precision of a long run
# (tol = coef_tol = 1e-9, 3000 sweeps) that stands for the fixed point,
# the largest PIP of a null predictor, and the CPU seconds of the default
# fit (median of `reps`, weighted and unweighted alternated). Then the
# refit's start scale (the model's refit_slab_scale, 2 by default) set to
# 1 and 1/2: sweeps and distance from the long run.
# Usage: R_LIBS=<lib> Rscript bench/frontdoor/weighted.R [reps]
suppressPackageStartupMessages(library(dravik))
reps <- as.integer(commandArgs(TRUE)[1])
if (is.na(reps)) reps <- 3L
ns <- asNamespace("dravik")
cpu <- function(expr) {
  t <- system.time(expr, gcFirst = TRUE)
  t[["user.self"]] + t[["sys.self"]]
}
designs <- list(
  # calls_designs.R: the dense linear design and its relative weights
  calls_2000 = function() {
    set.seed(1)
    n <- 2000; p <- 2000
    x <- matrix(rnorm(n * p), n, p)
    y <- drop(x[, 1:5] %*% c(2, -1.5, 1, -1, 0.5)) + rnorm(n)
    list(x = x, y = y, w = rep(c(0.5, 1, 2), length.out = n), causal = 1:5)
  },
  uniform_1000 = function() {
    set.seed(4)
    n <- 1000; p <- 1000
    x <- matrix(rnorm(n * p), n, p)
    y <- drop(x[, 1:5] %*% c(2, -1.5, 1, -1, 0.5)) + rnorm(n)
    list(x = x, y = y, w = runif(n, 0.2, 2), causal = 1:5)
  },
  # columns correlated 0.6 in blocks of 10, 10 effects, counts 1 to 3
  blocks_1000 = function() {
    set.seed(3)
    n <- 1000; p <- 1000
    shared <- matrix(rnorm(n * p / 10), n, p / 10)
    x <- sqrt(0.6) * shared[, rep(seq_len(p / 10), each = 10)] +
      sqrt(0.4) * matrix(rnorm(n * p), n, p)
    causal <- seq(1, p, by = 100)
    y <- drop(x[, causal] %*% rep(c(0.6, -0.4), 5)) + rnorm(n)
    list(x = x, y = y, w = sample(1:3, n, TRUE), causal = causal)
  })
with_scale <- function(scale, expr) {
  original <- get("linear_alpha_remap_model", ns)
  scaled <- function() {
    m <- original()
    m$refit_slab_scale <- scale
    m
  }
  unlockBinding("linear_alpha_remap_model", ns)
  assign("linear_alpha_remap_model", scaled, ns)
  on.exit(assign("linear_alpha_remap_model", original, ns))
  expr
}
for (name in names(designs)) {
  d <- designs[[name]]()
  cat(sprintf("\n## %s (n %d, p %d)\n", name, nrow(d$x), ncol(d$x)))
  weights <- list(unweighted = NULL, weighted = d$w)
  times <- list(unweighted = NULL, weighted = NULL)
  for (r in seq_len(reps)) {
    for (k in if (r %% 2) 1:2 else 2:1) {
      times[[k]] <- c(times[[k]], cpu(dravik(d$x, d$y, weights = weights[[k]])))
    }
  }
  for (k in names(weights)) {
    w <- weights[[k]]
    first <- dravik(d$x, d$y, weights = w, refits = 0)
    fit <- dravik(d$x, d$y, weights = w)
    long <- suppressWarnings(dravik(d$x, d$y, weights = w, tol = 1e-9,
                                    coef_tol = 1e-9, max_iter = 3000))
    refit_start <- 2 * first$raw$tau_b * first$settings$tau_e /
      fit$settings$tau_e
    null_pip <- max(fit$pip[-d$causal])
    cat(sprintf(paste0(
      "%-10s start %.3f; first fit %d sweeps, ends %.3f; refit starts %.3f, ",
      "%d sweeps, ends %.3f; long run %.3f; largest null PIP %.3f; ",
      "CPU %.2f s (se %.2f)\n"),
      k, first$settings$slab_precision, first$sweeps, first$raw$tau_b,
      refit_start, fit$sweeps, fit$raw$tau_b, long$raw$tau_b, null_pip,
      stats::median(times[[k]]), stats::sd(times[[k]]) / sqrt(reps)))
    for (s in c(2, 1, 0.5)) {
      f <- with_scale(s, dravik(d$x, d$y, weights = w))
      cat(sprintf(
        "    refit start scale %.1f: %4d sweeps, ends %.3f, max |PIP - long| %.4f, max |coef - long| %.5f\n",
        s, f$sweeps, f$raw$tau_b, max(abs(f$pip - long$pip)),
        max(abs(coef(f) - coef(long)))))
    }
  }
}
