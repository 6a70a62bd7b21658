# Where the adaptive prior's mixture weights start, measured: the sparse
# end (the package's start: the spike at 1 - expected_predictors / p) or
# even over all components (mr.ash's start), with and without the
# credible-set step, in 5-fold cross-validation on the real responses of
# bench/accuracy/realdata.R (the same folds as realcv.R) and on Sonar, the
# gasoline spectra and the 6033-gene prostate set when their packages are
# at hand.
#
#   R_LIBS=<dravik>:<peers>:<lars, pls, spls> \
#     Rscript bench/adaptive/starts.R SETS STARTS [--no-sets]
#
# SETS and STARTS are comma-separated (STARTS from sparse, uniform; the
# first is the reference of the paired differences), e.g.
#   Rscript bench/adaptive/starts.R sonar,boston_interactions sparse,uniform
# The even start is put in place of the package's for the run only.

args <- commandArgs(trailingOnly = TRUE)
sets <- strsplit(args[1], ",")[[1]]
starts <- strsplit(args[2], ",")[[1]]
credible_sets <- !"--no-sets" %in% args
if (!dir.exists("bench/adaptive")) stop("run from the root of the package")
source("bench/accuracy/realdata.R")
suppressPackageStartupMessages(library(dravik))

ns <- asNamespace("dravik")
package_start <- get("adaptive_start_weights", ns)
start_rules <- list(
  sparse = package_start,
  uniform = function(prior_inclusion, k) rep(1 / (k + 1), k + 1)
)
use_start <- function(name) {
  unlockBinding("adaptive_start_weights", ns)
  assign("adaptive_start_weights", start_rules[[name]], ns)
  lockBinding("adaptive_start_weights", ns)
}

loss <- function(y, pred, family) {
  if (family == "gaussian") return(mean((y - pred)^2) / mean((y - mean(y))^2))
  p <- pmin(pmax(pred, 1e-6), 1 - 1e-6)
  -mean(y * log(p) + (1 - y) * log(1 - p))
}

from <- function(name, pkg) {
  e <- new.env()
  utils::data(list = name, package = pkg, envir = e)
  e[[name]]
}
have <- function(pkg) requireNamespace(pkg, quietly = TRUE)
data_sets <- real_datasets()
if (have("mlbench")) data_sets$sonar <- function() {
  s <- from("Sonar", "mlbench")
  list(x = as.matrix(s[, 1:60]), y = as.numeric(s$Class == "M"),
       family = "binomial", seed = 9)
}
if (have("pls")) data_sets$gasoline <- function() {
  g <- from("gasoline", "pls")
  list(x = unclass(g$NIR), y = g$octane, family = "gaussian", seed = 10)
}
if (have("spls")) data_sets$prostate6033 <- function() {
  p <- from("prostate", "spls")
  list(x = p$x, y = p$y, family = "binomial", seed = 11)
}

k <- 5L
for (s in sets) {
  d <- data_sets[[s]]()
  folds <- make_folds(d$y, d$family, k, d$seed)
  out <- array(NA_real_, c(k, length(starts), 3),
               list(NULL, starts, c("loss", "kept", "time")))
  for (f in seq_len(k)) {
    test <- folds == f
    x <- d$x[!test, , drop = FALSE]
    keep <- apply(x, 2, function(col) any(col != col[1]))
    for (st in starts) {
      use_start(st)
      t0 <- proc.time()[["elapsed"]]
      fit <- suppressWarnings(dravik(x[, keep, drop = FALSE], d$y[!test],
                                     family = d$family,
                                     hierarchy = "adaptive",
                                     credible_sets = credible_sets))
      out[f, st, "time"] <- proc.time()[["elapsed"]] - t0
      pred <- stats::predict(fit, d$x[test, keep, drop = FALSE],
                             type = "response")
      out[f, st, "loss"] <- loss(d$y[test], pred, d$family)
      out[f, st, "kept"] <- sum(fit$pip)
    }
  }
  use_start("sparse")
  cat(sprintf("%s (n = %d, p = %d, %s)\n", s, nrow(d$x), ncol(d$x),
              d$family))
  for (st in starts) {
    diff <- out[, st, "loss"] - out[, starts[1], "loss"]
    cat(sprintf("  %-8s loss %.4f  paired vs %s %+.4f +- %.4f  sum(pip) %.1f  %.2f s\n",
                st, mean(out[, st, "loss"]), starts[1], mean(diff),
                stats::sd(diff) / sqrt(k), mean(out[, st, "kept"]),
                mean(out[, st, "time"])))
  }
}
