# Calibration of the logistic default on the genotype family with more
# seeds than the suite (log-geno-5 seeds 1-20, log-geno-20 seeds 1-12),
# and the linear default on the same 0/1 responses beside it.
#
#   Rscript bench/accuracy/calibration_logistic.R fit TAG [FAMILY]
#       fits dravik as installed (FAMILY binomial, the default, or
#       gaussian) and saves the PIPs to bench/accuracy/calibration/TAG.rds;
#       run it with R_LIBS pointing at another build to save its rows
#   Rscript bench/accuracy/calibration_logistic.R report TAG [TAG...]
#       calibration bins pooled over the fits (the suite's rule, with a
#       bootstrap se over fits), proper scores of the PIPs over all
#       predictors (log score and Brier per fit), AUPRC and held-out log
#       loss; paired differences against the first TAG
#
# Run from the package's root (about 2 minutes per TAG on a shared machine).

args <- commandArgs(trailingOnly = TRUE)
here <- "bench/accuracy"
for (f in c("designs", "metrics")) source(file.path(here, paste0(f, ".R")))
out <- file.path(here, "calibration")
runs <- list(`log-geno-5` = 1:20, `log-geno-20` = 1:12)

fit_rows <- function(tag, family) {
  suppressPackageStartupMessages(library(dravik))
  rows <- NULL
  for (name in names(runs)) {
    d <- Filter(function(d) d$name == name, suite())[[1]]
    for (seed in runs[[name]]) {
      dat <- simulate_design(d, seed)
      truth <- seq_len(ncol(dat$x)) %in% dat$causal
      set.seed(seed + 100000L)
      time <- proc.time()[["elapsed"]]
      fit <- suppressWarnings(dravik(dat$x, dat$y, family = family))
      time <- proc.time()[["elapsed"]] - time
      pred <- pmin(pmax(stats::predict(fit, dat$x_test, type = "response"),
                        1e-6), 1 - 1e-6)
      rows <- rbind(rows, data.frame(
        design = name, seed = seed, j = seq_along(truth),
        pip = unname(fit$pip), causal = truth, time = time,
        auprc = average_precision(unname(fit$pip), truth),
        error = prediction_error(pred, dat$y_test, "binomial", NA)))
      message(name, " seed ", seed, ": ", round(time, 2), " s")
    }
  }
  dir.create(out, showWarnings = FALSE)
  saveRDS(rows, file.path(out, paste0(tag, ".rds")))
}

per_fit <- function(r) {
  do.call(rbind, lapply(split(r, paste(r$design, r$seed)), function(x) {
    p <- pmin(pmax(x$pip, 1e-6), 1 - 1e-6)
    data.frame(design = x$design[1], seed = x$seed[1], auprc = x$auprc[1],
               error = x$error[1], time = x$time[1],
               log_score = -sum(x$causal * log(p) + (!x$causal) * log(1 - p)),
               brier = sum((x$pip - x$causal)^2))
  }))
}

report <- function(tags) {
  rows <- lapply(tags, function(t) readRDS(file.path(out, paste0(t, ".rds"))))
  fits <- lapply(rows, per_fit)
  for (k in seq_along(tags)) {
    r <- rows[[k]]
    counts <- do.call(rbind, lapply(split(r, paste(r$design, r$seed)),
                                    function(x) calibration_counts(x$pip, x$causal)))
    cs <- calibration_summary(counts)
    set.seed(1)
    boot <- replicate(2000, calibration_summary(
      counts[sample(nrow(counts), replace = TRUE), , drop = FALSE])$max_gap)
    cat(sprintf("%s: %d fits, largest gap %.3f (bootstrap se over fits %.3f)\n",
                tags[k], nrow(counts), cs$max_gap, stats::sd(boot, na.rm = TRUE)))
    print(data.frame(bin = paste(head(calibration_breaks, -1),
                                 calibration_breaks[-1], sep = "-"),
                     count = cs$count, mean_pip = round(cs$mean_pip, 3),
                     share_causal = round(cs$share, 3)), row.names = FALSE)
    f <- fits[[k]]
    cat(sprintf("  per fit: log score %.2f, Brier %.3f, AUPRC %.4f, log loss %.4f, %.2f s\n",
                mean(f$log_score), mean(f$brier), mean(f$auprc),
                mean(f$error), stats::median(f$time)))
    if (k > 1) {
      for (m in c("log_score", "brier", "auprc", "error", "time")) {
        d <- f[[m]] - fits[[1]][[m]]
        cat(sprintf("  %s - %s, %s: %+.4f +- %.4f\n", tags[k], tags[1], m,
                    mean(d), stats::sd(d) / sqrt(length(d))))
      }
    }
  }
}

if (length(args) >= 2 && args[1] == "fit") {
  fit_rows(args[2], if (length(args) >= 3) args[3] else "binomial")
} else if (length(args) >= 2 && args[1] == "report") {
  report(args[-1])
} else {
  stop("usage: calibration_logistic.R fit TAG [FAMILY] | report TAG [TAG...]")
}
