# Why the adaptive prior predicts worse than cv.glmnet on some real
# responses: variants of the adaptive fit on the folds of
# bench/accuracy/realcv.R (same seeds, same constant-column rule), each
# fold's loss paired with cv.glmnet's row of bench/accuracy/REALCV.csv.
# Per variant and data set: the loss, its paired difference from glmnet
# (mean +- se over the folds), the sum of the PIPs, the evidence bound of
# the fit (on its own scale: comparable between variants of one fold only
# where they fit the same prior), and for the linear model the fitted
# noise variance over the held-out residual variance (`noise/cv`: below 1,
# the noise is underestimated).
#
#   R_LIBS=<dravik>:bench/.peers Rscript bench/adaptive/diagnose.R \
#     SETS VARIANTS [OUT.csv]
#
# SETS, VARIANTS comma-separated (names in `variants` below); writes the
# per-fold rows to OUT.csv (default bench/adaptive/diagnose.csv) and
# prints the summary.

args <- commandArgs(trailingOnly = TRUE)
sets <- strsplit(args[1], ",")[[1]]
chosen <- strsplit(args[2], ",")[[1]]
out <- if (length(args) >= 3) args[3] else "bench/adaptive/diagnose.csv"
if (!dir.exists("bench/adaptive")) stop("run from the root of the package")
source("bench/accuracy/realdata.R")
suppressPackageStartupMessages(library(dravik))
ns <- asNamespace("dravik")

# Namespace overrides for one variant, undone after it.
override <- function(name, value) {
  old <- get(name, ns)
  unlockBinding(name, ns)
  assign(name, value, ns)
  lockBinding(name, ns)
  invisible(old)
}
with_overrides <- function(ov, expr) {
  olds <- list()
  for (n in names(ov)) olds[[n]] <- override(n, ov[[n]])
  on.exit(for (n in names(olds)) override(n, olds[[n]]))
  expr
}

pkg_lasso_start <- get("lasso_start", ns)
pkg_grid <- get("adaptive_grid", ns)
lasso_cv <- get("lasso_cv", ns)

# start from the cross-validated elastic net at alpha = `a` (near ridge)
enet_start <- function(a) {
  function(settings, scaled, y, binomial) {
    if (!identical(settings$start, "lasso")) return(settings)
    b <- lasso_cv(scaled, y, binomial, alpha = a)$beta
    settings$start_mean <- b
    settings$init_inclusion <- as.numeric(b != 0)
    settings
  }
}

variants <- list(
  adaptive = list(args = list()),
  nw0 = list(args = list(), ov = list(adaptive_null_weight = 0)),
  uniform = list(args = list(), ov = list(
    adaptive_start_weights = function(prior_inclusion, k)
      rep(1 / (k + 1), k + 1))),
  lasso = list(args = list(start = "lasso")),
  lasso_nw0 = list(args = list(start = "lasso"),
                   ov = list(adaptive_null_weight = 0)),
  ridge = list(args = list(start = "lasso"),
               ov = list(lasso_start = enet_start(0.02))),
  factorised = list(args = list(credible_sets = FALSE)),
  lowgrid = list(args = list(), ov = list(
    adaptive_grid = function(xty, xtx, tau_e, k = 20L) {
      g <- pkg_grid(xty, xtx, tau_e, k)
      exp(seq(log(g[1] / 100), log(g[length(g)]), length.out = k + 5L))
    })),
  random4 = list(args = list(random_orders = 4)),
  order_natural = list(args = list(update_order = "natural")),
  # the factorised posterior alone (no Gibbs sweeps after the fit)
  vb = list(args = list(), ov = list(adaptive_sample_sweeps = function(n, p) 0)),
  vb_factorised = list(args = list(credible_sets = FALSE),
                       ov = list(adaptive_sample_sweeps = function(n, p) 0)),
  sample50 = list(args = list(), ov = list(adaptive_sample_sweeps = function(n, p) 50)),
  sample1000 = list(args = list(), ov = list(adaptive_sample_sweeps = function(n, p) 1000)),
  sample_lasso = list(args = list(start = "lasso")),
  sample_fixed = list(args = list(), ov = list(adaptive_sample_estimate = 0)),
  sample_fixed1000 = list(args = list(), ov = list(
    adaptive_sample_estimate = 0, adaptive_sample_sweeps = function(n, p) 1000)),
  sample_est500 = list(args = list(), ov = list(adaptive_sample_sweeps = function(n, p) 500)),
  sample_est2000 = list(args = list(), ov = list(adaptive_sample_sweeps = function(n, p) 2000)),
  sample_est2000_seed2 = list(args = list(), ov = list(
    adaptive_sample_sweeps = function(n, p) 2000, adaptive_seed = 2)),
  sample_seed2 = list(args = list(), ov = list(adaptive_seed = 2)),
  sample_nw0 = list(args = list(), ov = list(adaptive_null_weight = 0))
)
stopifnot(all(chosen %in% names(variants)))

loss <- function(y, pred, family) {
  if (family == "gaussian") return(mean((y - pred)^2) / mean((y - mean(y))^2))
  p <- pmin(pmax(pred, 1e-6), 1 - 1e-6)
  -mean(y * log(p) + (1 - y) * log(1 - p))
}

peers <- utils::read.csv("bench/accuracy/REALCV.csv")
rows <- NULL
for (name in sets) {
  d <- real_datasets()[[name]]()
  folds <- make_folds(d$y, d$family, 5L, d$seed)
  for (f in 1:5) {
    split <- fold_split(d, folds, f)
    test <- split$test
    x <- split$x
    y <- split$y
    xt <- split$x_test
    for (v in chosen) {
      variant <- variants[[v]]
      t0 <- proc.time()[["elapsed"]]
      fit <- with_overrides(variant$ov, suppressWarnings(do.call(dravik, c(
        list(x, y, family = d$family, hierarchy = "adaptive"), variant$args))))
      secs <- proc.time()[["elapsed"]] - t0
      pred <- stats::predict(fit, xt, type = "response")
      r <- data.frame(data = name, variant = v, fold = f,
                      loss = loss(d$y[test], pred, d$family),
                      pips = sum(fit$pip),
                      # a sampled fit: the factorised fit's bound
                      elbo = if (is.null(fit$sampling)) fit$evidence else
                        fit$sampling$factorised_evidence,
                      seconds = secs)
      if (d$family == "gaussian") {
        r$noise_cv <- (1 / fit$settings$noise_precision) /
          mean((d$y[test] - pred)^2)
      } else {
        link <- stats::predict(fit, xt, type = "link")
        r$plugin <- loss(d$y[test], stats::plogis(link), d$family)
      }
      rows <- if (is.null(rows)) r else {
        for (c in setdiff(names(r), names(rows))) rows[[c]] <- NA
        for (c in setdiff(names(rows), names(r))) r[[c]] <- NA
        rbind(rows, r[names(rows)])
      }
      message(sprintf("%s fold %d %s: loss %.4f pips %.1f elbo %.1f (%.1fs)",
                      name, f, v, r$loss, r$pips, r$elbo, secs))
    }
  }
}
utils::write.csv(rows, out, row.names = FALSE)

metric <- function(data) {
  if (any(peers$data == data & !is.na(peers$mse))) "mse" else "log_loss"
}
cat("\n| data | variant | loss | vs glmnet | pips | elbo | noise/cv or plug-in |\n")
cat("|---|---|---|---|---|---|---|\n")
for (name in sets) {
  g <- peers[peers$data == name & peers$method == "glmnet", ]
  g <- g[order(g$fold), metric(name)]
  for (v in chosen) {
    r <- rows[rows$data == name & rows$variant == v, ]
    r <- r[order(r$fold), ]
    dd <- r$loss - g
    extra <- if (metric(name) == "mse") mean(r$noise_cv) else
      mean(r$plugin)
    cat(sprintf("| %s | %s | %.4f | %+.4f +- %.4f | %.1f | %.1f | %.3f |\n",
                name, v, mean(r$loss), mean(dd), stats::sd(dd) / sqrt(5),
                mean(r$pips), mean(r$elbo), extra))
  }
}
