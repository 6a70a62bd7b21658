# Why a weighted linear alpha-remap fit takes more sweeps than the same
# data unweighted: on three designs, each fit with and without relative
# weights, the slab start (5 x the guess), the first fit's sweeps and end,
# main's refit start, sweeps and end, the slab precision of
# a long run (tol = coef_tol = 1e-9, 3000 sweeps) and the largest PIP of a
# null predictor. Then the refit's start changed (the model's fields set
# for the run): twice the first fit's end (main), once, half, and, where
# the installed package has the field (commit be0c571 of branch perf2),
# once only where the first fit's last multiplier was above 1 (`falling`).
# Per variant: refit sweeps, CPU seconds of the default fit (median of
# `reps`, variants alternated), distance from the long run and the largest
# change of a PIP and of a coefficient from main's fit.
# Usage: R_LIBS=<lib> Rscript bench/frontdoor/weighted.R [reps]
suppressPackageStartupMessages(library(dravik))
reps <- as.integer(commandArgs(TRUE)[1])
if (is.na(reps)) reps <- 3L
ns <- asNamespace("dravik")
original <- get("linear_alpha_remap_model", ns)
cpu <- function(expr) {
  t <- system.time(expr, gcFirst = TRUE)
  t[["user.self"]] + t[["sys.self"]]
}
variants <- list(main = list(), `once` = list(refit_slab_scale = 1),
                 `half` = list(refit_slab_scale = 0.5))
if ("refit_falling_scale" %in% names(original())) {
  variants <- lapply(variants, function(v) c(v, refit_falling_scale = 0))
  variants$falling <- list(refit_falling_scale = 1)
}
with_variant <- function(fields, expr) {
  changed <- function() {
    m <- original()
    m[names(fields)] <- fields
    m
  }
  unlockBinding("linear_alpha_remap_model", ns)
  assign("linear_alpha_remap_model", changed, ns)
  on.exit(assign("linear_alpha_remap_model", original, ns))
  expr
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
for (name in names(designs)) {
  d <- designs[[name]]()
  cat(sprintf("\n## %s (n %d, p %d)\n", name, nrow(d$x), ncol(d$x)))
  for (k in c("unweighted", "weighted")) {
    w <- if (k == "weighted") d$w
    times <- list()
    for (r in seq_len(reps)) {
      order <- names(variants)
      if (r %% 2 == 0) order <- rev(order)
      for (v in order) {
        times[[v]] <- c(times[[v]], with_variant(variants[[v]],
          cpu(dravik(d$x, d$y, weights = w))))
      }
    }
    fits <- lapply(variants, function(v) with_variant(v, dravik(d$x, d$y,
                                                                weights = w)))
    first <- dravik(d$x, d$y, weights = w, refits = 0)
    long <- suppressWarnings(dravik(d$x, d$y, weights = w, tol = 1e-9,
                                    coef_tol = 1e-9, max_iter = 3000))
    cat(sprintf(paste0(
      "%-10s start %.3f; first fit %d sweeps, ends %.3f; main's refit ",
      "starts %.3f; long run %.3f; largest null PIP %.3f\n"),
      k, first$settings$slab_precision, first$sweeps, first$raw$tau_b,
      2 * first$raw$tau_b * first$settings$tau_e /
        fits$main$settings$tau_e, long$raw$tau_b,
      max(fits$main$pip[-d$causal])))
    for (v in names(variants)) {
      f <- fits[[v]]
      cat(sprintf(paste0(
        "    %-8s %4d sweeps, ends %.3f; CPU %.3f s (se %.3f); max |PIP - ",
        "long| %.4f, |coef - long| %.5f; from main: PIP %.4f, coef %.5f\n"),
        v, f$sweeps, f$raw$tau_b, stats::median(times[[v]]),
        stats::sd(times[[v]]) / sqrt(reps), max(abs(f$pip - long$pip)),
        max(abs(coef(f) - coef(long))), max(abs(f$pip - fits$main$pip)),
        max(abs(coef(f) - coef(fits$main)))))
    }
  }
}
