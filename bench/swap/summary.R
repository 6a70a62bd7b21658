# Tables of a csv of calibration.R (default bench/swap/calibration.csv).
#   Rscript bench/swap/summary.R [file]
source("bench/accuracy/metrics.R")
args <- commandArgs(trailingOnly = TRUE)
res <- utils::read.csv(if (length(args)) args[1] else "bench/swap/calibration.csv")
windows <- sort(unique(res$window))
base <- res[res$window == windows[1], ]
bins <- grep("^(count|pip|causal)[0-9]", names(res), value = TRUE)
for (w in windows) {
  r <- res[res$window == w, ]
  cal <- calibration_summary(as.matrix(r[, bins]))
  cat(sprintf("window %g: AUPRC %.3f, error %.3f, gap %.3f (%.3f), sets holding a causal %.3f of %d, cpu %.2f s/fit (se %.2f)\n",
              w, mean(r$auprc), mean(r$error), cal$max_gap, cal$max_gap_se,
              sum(r$sets_causal, na.rm = TRUE) / sum(r$sets, na.rm = TRUE),
              sum(r$sets, na.rm = TRUE), mean(r$cpu),
              sd(r$cpu) / sqrt(nrow(r))))
  cat("  bins (n, mean PIP, share causal):",
      paste(sprintf("[%d, %.3f, %.3f]", cal$count, cal$mean_pip, cal$share),
            collapse = " "), "\n")
  if (w != windows[1]) {
    paired <- function(x) sprintf("%+.3f +- %.3f", mean(x), sd(x) / sqrt(length(x)))
    cat("  paired against window", windows[1], ": AUPRC", paired(r$auprc - base$auprc),
        " error", paired(r$error - base$error), " cpu", paired(r$cpu - base$cpu), "\n")
  }
}
