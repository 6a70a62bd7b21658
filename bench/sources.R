# X as users hold it: dense, sparse, genotype codes and file-backed, each
# fitted through dravik() in a fresh R process (so that each peak is its
# own), side by side in one run. Writes bench/SOURCES.md.
# Usage: Rscript bench/sources.R            (every case, then the report)
#        Rscript bench/sources.R CASE ARGS  (one case; prints one line)
args <- commandArgs(TRUE)
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE),
                                          value = TRUE)))

status_bytes <- function(field) {
  line <- grep(paste0("^", field, ":"), readLines("/proc/self/status"),
               value = TRUE)
  as.numeric(sub("^[^0-9]*([0-9]+).*$", "\\1", line)) * 1024
}

# Elapsed seconds and the peak resident size beyond the size before `fit`
# ran (bytes).
measure <- function(fit) {
  invisible(gc())
  cat("5", file = "/proc/self/clear_refs")
  start <- status_bytes("VmRSS")
  seconds <- system.time(result <- fit())[["elapsed"]]
  list(seconds = seconds, extra = status_bytes("VmHWM") - start,
       result = result)
}

dense_data <- function(n, p, seed = 1) {
  set.seed(seed)
  X <- matrix(rnorm(n * p), n, p)
  beta <- numeric(p)
  beta[sample(p, 20)] <- runif(20, 0.3, 1) * sample(c(-1, 1), 20, TRUE)
  list(X = X, y = drop(X %*% beta) + rnorm(n))
}

# 3000 x 20000 at 5% density, 20 effects.
sparse_data <- function(n = 3000, p = 20000, density = 0.05, seed = 2) {
  set.seed(seed)
  X <- Matrix::rsparsematrix(n, p, density, rand.x = function(k) rnorm(k))
  beta <- numeric(p)
  beta[sample(p, 20)] <- runif(20, 0.5, 1.5) * sample(c(-1, 1), 20, TRUE)
  list(X = X, y = drop(as.numeric(X %*% beta)) + rnorm(n))
}

# Genotypes 0/1/2 at allele frequencies 0.05 to 0.5.
genotype_data <- function(n, p, seed = 3) {
  set.seed(seed)
  f <- runif(p, 0.05, 0.5)
  G <- matrix(as.raw(rbinom(n * p, 2, rep(f, each = n))), n, p)
  beta <- numeric(p)
  beta[sample(p, 20)] <- runif(20, 0.3, 1) * sample(c(-1, 1), 20, TRUE)
  y <- drop(matrix(as.double(as.integer(G)), n) %*% beta) + rnorm(n)
  list(G = G, y = y)
}

one_case <- function(case, n, p, sweeps) {
  suppressPackageStartupMessages(library(dravik))
  front <- function(X, y, s, ...) {
    function() suppressWarnings(dravik(X, y, max_iter = s, tol = 0,
                                       refits = 0, coef_tol = FALSE,
                                       credible_sets = FALSE, ...))
  }
  switch(case,
    # The compiled fit alone on the already standardised matrix, and the
    # front door on the raw one: the same number of sweeps.
    dense_call = {
      d <- dense_data(n, p)
      Z <- scale(d$X) * sqrt(n / (n - 1))
      y <- (d$y - mean(d$y)) / sd(d$y)
      order0 <- as.double(seq_len(p) - 1)
      call <- function(s) function() .Call(
        dravik:::`_dravik_fit_linear_alpha_remap`, Z, y, rep(0, p),
        rep(0.05, p), 1, p, 1, 1, 100, 1, order0, s, -1)
      one <- measure(call(1))
      many <- measure(call(sweeps + 1))
      c(bytes = 8 * n * p, extra = many$extra,
        per_sweep = (many$seconds - one$seconds) / sweeps)
    },
    dense_front = {
      d <- dense_data(n, p)
      # the compiled fit's visiting order, so that both read X alike
      go <- function(s) front(d$X, d$y, s, update_order = "natural")
      go(1)()
      one <- measure(go(1))
      many <- measure(go(sweeps + 1))
      c(bytes = 8 * n * p, extra = many$extra,
        per_sweep = (many$seconds - one$seconds) / sweeps)
    },
    # the same fit with observation weights, or with 10 covariates held
    dense_weights = , dense_covariates = {
      d <- dense_data(n, p)
      set.seed(5)
      extra <- if (case == "dense_weights") {
        list(weights = sample(0:3, n, TRUE))
      } else {
        list(covariates = matrix(rnorm(n * 10), n, 10))
      }
      go <- function(s) do.call(front, c(list(d$X, d$y, s), extra,
                                         update_order = "natural"))
      go(1)()
      one <- measure(go(1))
      many <- measure(go(sweeps + 1))
      c(bytes = 8 * n * p, extra = many$extra,
        per_sweep = (many$seconds - one$seconds) / sweeps)
    },
    sparse_front = , sparse_no_sets = {
      d <- sparse_data()
      sets <- case == "sparse_front"
      m <- measure(function() dravik(d$X, d$y, credible_sets = sets))
      c(bytes = as.numeric(object.size(d$X)), extra = m$extra,
        seconds = m$seconds, sweeps = m$result$total_sweeps)
    },
    sparse_glmnet = {
      d <- sparse_data()
      m <- measure(function() glmnet::glmnet(d$X, d$y))
      c(bytes = as.numeric(object.size(d$X)), extra = m$extra,
        seconds = m$seconds, sweeps = NA)
    },
    codes_front = , doubles_front = {
      g <- genotype_data(n, p)
      X <- if (case == "codes_front") g$G else {
        matrix(as.double(as.integer(g$G)), n)
      }
      g$G <- NULL
      front(X, g$y, 1)()
      one <- measure(front(X, g$y, 1))
      many <- measure(front(X, g$y, sweeps + 1))
      c(bytes = as.numeric(object.size(X)), extra = many$extra,
        per_sweep = (many$seconds - one$seconds) / sweeps)
    },
    stop("unknown case ", case)
  )
}

if (length(args) > 0) {
  out <- one_case(args[1], as.numeric(args[2]), as.numeric(args[3]),
                  as.numeric(args[4]))
  cat(paste(names(out), format(out, digits = 6, trim = TRUE), sep = "=",
            collapse = " "),
      "\n")
  quit(save = "no")
}

run_case <- function(case, n = 0, p = 0, sweeps = 40) {
  out <- system2("Rscript", c(file.path(here, "sources.R"), case, n, p,
                              sweeps), stdout = TRUE)
  fields <- strsplit(strsplit(trimws(out[length(out)]), " ")[[1]], "=")
  stats::setNames(as.numeric(vapply(fields, `[`, "", 2)),
                  vapply(fields, `[`, "", 1))
}

load <- readLines("/proc/loadavg")
mb <- function(b) sprintf("%.0f MB", b / 2^20)
dense_call <- run_case("dense_call", 2000, 5000, 200)
dense_front <- run_case("dense_front", 2000, 5000, 200)
dense_weights <- run_case("dense_weights", 2000, 5000, 200)
dense_covariates <- run_case("dense_covariates", 2000, 5000, 200)
sparse_front <- run_case("sparse_front")
sparse_no_sets <- run_case("sparse_no_sets")
sparse_glmnet <- run_case("sparse_glmnet")
codes <- run_case("codes_front", 4000, 5000)
doubles <- run_case("doubles_front", 4000, 5000)

lines <- c(
  "# X as users hold it: dense, sparse and genotype codes through dravik()",
  "",
  sprintf("One run of `Rscript bench/sources.R` (load average at the start: %s).",
          load),
  "Each case runs in a fresh R process; extra memory is the peak resident",
  "size during the fit beyond the size just before it. Time per sweep is the",
  "difference between S + 1 sweeps and 1, divided by S (the one-sweep fit",
  "run once before, unmeasured): S = 200 for the dense rows, all in the",
  "natural visiting order as the compiled fit's, and 40 for the genotypes.",
  "The sparse rows run dravik() with its defaults (credible sets included)",
  "and glmnet's lasso path.",
  "",
  "| case | X | extra peak | extra / X | time per sweep or fit |",
  "|---|---|---|---|---|",
  sprintf("| dense 2000 x 5000, compiled fit alone | %s | %s | %.1f%% | %.3f s/sweep |",
          mb(dense_call[["bytes"]]), mb(dense_call[["extra"]]),
          100 * dense_call[["extra"]] / dense_call[["bytes"]],
          dense_call[["per_sweep"]]),
  sprintf("| dense 2000 x 5000, dravik() (read in place) | %s | %s | %.1f%% | %.3f s/sweep (%.2f x the compiled fit) |",
          mb(dense_front[["bytes"]]), mb(dense_front[["extra"]]),
          100 * dense_front[["extra"]] / dense_front[["bytes"]],
          dense_front[["per_sweep"]],
          dense_front[["per_sweep"]] / dense_call[["per_sweep"]]),
  sprintf("| dense 2000 x 5000, dravik() with observation weights | %s | %s | %.1f%% | %.3f s/sweep (%.2f x the compiled fit) |",
          mb(dense_weights[["bytes"]]), mb(dense_weights[["extra"]]),
          100 * dense_weights[["extra"]] / dense_weights[["bytes"]],
          dense_weights[["per_sweep"]],
          dense_weights[["per_sweep"]] / dense_call[["per_sweep"]]),
  sprintf("| dense 2000 x 5000, dravik() with 10 covariates | %s | %s | %.1f%% | %.3f s/sweep (%.2f x the compiled fit) |",
          mb(dense_covariates[["bytes"]]), mb(dense_covariates[["extra"]]),
          100 * dense_covariates[["extra"]] / dense_covariates[["bytes"]],
          dense_covariates[["per_sweep"]],
          dense_covariates[["per_sweep"]] / dense_call[["per_sweep"]]),
  sprintf("| sparse 3000 x 20000 at 5%%, dravik() to convergence (%d sweeps) | %s | %s | %.2f x | %.1f s |",
          as.integer(sparse_front[["sweeps"]]), mb(sparse_front[["bytes"]]),
          mb(sparse_front[["extra"]]),
          sparse_front[["extra"]] / sparse_front[["bytes"]],
          sparse_front[["seconds"]]),
  sprintf("| sparse, dravik() without credible sets (%d sweeps) | %s | %s | %.2f x | %.1f s |",
          as.integer(sparse_no_sets[["sweeps"]]), mb(sparse_no_sets[["bytes"]]),
          mb(sparse_no_sets[["extra"]]),
          sparse_no_sets[["extra"]] / sparse_no_sets[["bytes"]],
          sparse_no_sets[["seconds"]]),
  sprintf("| sparse, glmnet() lasso path on the same dgCMatrix | %s | %s | %.2f x | %.1f s |",
          mb(sparse_glmnet[["bytes"]]), mb(sparse_glmnet[["extra"]]),
          sparse_glmnet[["extra"]] / sparse_glmnet[["bytes"]],
          sparse_glmnet[["seconds"]]),
  sprintf("| genotypes 4000 x 5000 as raw codes, dravik() | %s | %s | %.0f%% | %.3f s/sweep (%.2f x doubles) |",
          mb(codes[["bytes"]]), mb(codes[["extra"]]),
          100 * codes[["extra"]] / codes[["bytes"]], codes[["per_sweep"]],
          codes[["per_sweep"]] / doubles[["per_sweep"]]),
  sprintf("| the same genotypes as doubles, dravik() | %s | %s | %.0f%% | %.3f s/sweep |",
          mb(doubles[["bytes"]]), mb(doubles[["extra"]]),
          100 * doubles[["extra"]] / doubles[["bytes"]],
          doubles[["per_sweep"]]),
  "",
  "Notes. The compiled fit alone reads a standardised copy made beforehand",
  "(its own entry point, plain column kernels). dravik() reads the matrix",
  "in place: the same dispatched AVX2/FMA kernels centre and scale each",
  "entry in registers as they load it, so it needs no copy and its sweeps",
  "cost what the plain ones do. Genotype codes go through the same kernels",
  "one byte per entry (a code table that is a straight line over the codes",
  "used, as 0/1/2 genotypes have, is folded into the centring); the same",
  "genotypes as doubles are read in place as well. With weights, the linear",
  "sweep reads each column with weighted kernels and a second time (from",
  "the cache) for its squares; covariates cost q numbers per coordinate",
  "and one pass per covariate at set-up.",
  "The credible-set step holds each effect it refits (20 here) over its",
  "neighbourhood only; most of the sparse fit's extra peak is each seed's",
  "correlations with all p predictors, read once to find its neighbours",
  "and then left for R to collect. The compiled fit itself needs O(n + p).",
  "The sparse fit's time is its sweeps (about one pass over the non-zeros",
  "each, plus the per-visit interrupt check) times their number; glmnet's",
  "lasso path needs fewer passes."
)
writeLines(lines, file.path(here, "SOURCES.md"))
writeLines(lines)
