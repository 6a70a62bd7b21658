# The linear adaptive row of bench/accuracy on the real genotypes
# (N2/N3finemapping, 4 traits x 10 splits), fitted with and without the
# sampler's exchanges of near-copies, paired split by split: AUPRC,
# held-out error, calibration bins and time per fit.
#
#   R_LIBS=<dravik>:bench/.peers Rscript bench/swap/calibration.R \
#     [--correlation=0.9] [--out=bench/swap/calibration.csv] [window ...]
#
# Each window (default 0 and 30) is one arm; 0 is the sampler without
# exchanges.
args <- commandArgs(trailingOnly = TRUE)
option <- function(name, default) {
  hit <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(hit)) sub("^--[a-z]+=", "", hit) else default
}
correlation <- as.numeric(option("correlation", "0.9"))
out <- option("out", "bench/swap/calibration.csv")
windows <- as.numeric(grep("^--", args, value = TRUE, invert = TRUE))
if (!length(windows)) windows <- c(0, 30)
here <- "bench/accuracy"
for (f in c("designs", "metrics", "methods", "evaluate")) {
  source(file.path(here, paste0(f, ".R")))
}
suppressPackageStartupMessages(library(dravik))
set_window <- function(w) {
  utils::assignInNamespace("adaptive_swap_window", w, "dravik")
}
utils::assignInNamespace("adaptive_swap_correlation", correlation, "dravik")
designs <- Filter(function(d) identical(d$group, "linear real genotypes"),
                  real_suite())
rows <- list()
for (d in designs) {
  for (seed in seq_len(d$seeds)) {
    dat <- real_finemapping(d$data, d$trait, seed)
    # the arms alternate within a split, so that load from other jobs
    # falls on both alike
    for (w in windows) {
      set_window(w)
      cpu <- system.time(row <- evaluate_fit(
        "dravik adaptive", fit_dravik("adaptive"), dat, d$family, d$name,
        seed))[["user.self"]]
      row$window <- w
      row$cpu <- cpu
      rows[[length(rows) + 1L]] <- row
      message(sprintf("%s seed %d window %g: auprc %.3f error %.3f cpu %.2fs",
                      d$name, seed, w, row$auprc, row$error, cpu))
    }
  }
}
res <- do.call(rbind, lapply(rows, with_set_columns))
res$correlation <- correlation
utils::write.csv(res, out, row.names = FALSE)
