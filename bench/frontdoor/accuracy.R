# The default alpha-remap fit against the same model stopped by its own
# rule (coef_tol = FALSE, the default before coef_tol), on every linear
# design of bench/accuracy (same data and seeds as its results): AUPRC as
# the paired difference over fits with its standard error, calibration
# pooled per family of designs, held-out error, sweeps and time.
# Writes bench/frontdoor/accuracy.csv (one row per fit).
# Run from the package's root: R_LIBS=<lib> Rscript bench/frontdoor/accuracy.R [--quick]
quick <- "--quick" %in% commandArgs(trailingOnly = TRUE)
for (f in c("designs", "metrics", "methods", "evaluate", "report")) {
  source(file.path("bench/accuracy", paste0(f, ".R")))
}
suppressPackageStartupMessages(library(dravik))
methods <- list(`own rule` = fit_dravik("alpha_remap", coef_tol = FALSE),
                default = fit_dravik("alpha_remap"))
designs <- Filter(function(d) d$family == "gaussian",
                  c(suite(), real_suite()))
if (quick) designs <- Filter(function(d) d$quick, designs)
rows <- NULL
for (d in designs) {
  seeds <- seq_len(if (quick) 1 else d$seeds)
  rows <- rbind(rows, cbind(group = d$group, evaluate_design(
    d, methods, seeds, log = function(...) invisible()
  )))
  message(d$name, " done")
}
utils::write.csv(rows, "bench/frontdoor/accuracy.csv", row.names = FALSE)

summary_of <- function(r) {
  pair <- paired_difference(r, "default", "own rule")
  cal <- lapply(c("own rule", "default"), function(m) {
    pooled_calibration(r[r$method == m, ])
  })
  data.frame(
    fits = pair$pairs,
    auprc_own = mean(r$auprc[r$method == "own rule"]),
    auprc_default = mean(r$auprc[r$method == "default"]),
    auprc_diff = pair$mean, auprc_diff_se = pair$se,
    calibration_own = cal[[1]]$max_gap, calibration_own_se = cal[[1]]$max_gap_se,
    calibration_default = cal[[2]]$max_gap,
    calibration_default_se = cal[[2]]$max_gap_se,
    error_own = mean(r$error[r$method == "own rule"]),
    error_default = mean(r$error[r$method == "default"]),
    time_own = sum(r$time[r$method == "own rule"]),
    time_default = sum(r$time[r$method == "default"])
  )
}
out <- do.call(rbind, c(
  lapply(split(rows, rows$group), function(r) cbind(group = r$group[1], summary_of(r))),
  list(cbind(group = "all linear", summary_of(rows)))
))
print(format(out, digits = 3), row.names = FALSE)
