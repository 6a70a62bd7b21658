# Null data: pure noise, no predictor related to the response. For each
# number of predictors p and family, 20 replicates; reports the mean PIP,
# the prior inclusion probability the fit reports (its settings after the
# refits, and the prior it started from), and the share of fits with at
# least one 95% credible set.
#
#   Rscript bench/null/run.R            writes bench/null/RESULTS.md
#   Rscript bench/null/run.R --quick    5 replicates, printed only
#
# Run from the package's root with dravik installed.
suppressPackageStartupMessages(library(dravik))
args <- commandArgs(trailingOnly = TRUE)
quick <- "--quick" %in% args
reps <- if (quick) 5L else 20L
ps <- c(3, 5, 10, 50, 1000)
n <- 300

one <- function(p, family, seed) {
  set.seed(seed)
  x <- matrix(rnorm(n * p), n, p)
  y <- if (family == "gaussian") rnorm(n) else rbinom(n, 1, 0.4)
  fit <- suppressWarnings(dravik(x, y, family = family))
  c(mean_pip = mean(fit$pip),
    prior = fit$settings$prior_inclusion,
    start_prior = fit$settings$c_pi0 %||% NA,
    sets = length(fit$sets),
    top_pip = max(fit$pip))
}
`%||%` <- function(a, b) if (is.null(a)) b else a

rows <- list()
for (family in c("gaussian", "binomial")) {
  for (p in ps) {
    r <- t(vapply(seq_len(reps), function(s) one(p, family, 1000 * p + s),
                  numeric(5)))
    rows[[length(rows) + 1]] <- data.frame(
      family = family, p = p, reps = reps,
      mean_pip = mean(r[, "mean_pip"]),
      se = sd(r[, "mean_pip"]) / sqrt(reps),
      prior = mean(r[, "prior"]),
      pip_le_prior = mean(r[, "mean_pip"] <= r[, "prior"]),
      max_pip = mean(r[, "top_pip"]),
      sets_per_fit = mean(r[, "sets"]),
      no_set = mean(r[, "sets"] == 0))
    message(sprintf("%s p = %d done", family, p))
  }
}
table <- do.call(rbind, rows)
print(table, digits = 3, row.names = FALSE)
if (!quick) {
  out <- c("# Null data", "",
    sprintf(paste0("Pure noise, n = %d, %d replicates per row (dravik %s, ",
                   "defaults). `mean_pip`: mean PIP over predictors and ",
                   "replicates (`se` its standard error over replicates); ",
                   "`prior`: the prior inclusion probability the fit ",
                   "reports (mean); `pip_le_prior`: share of fits whose mean ",
                   "PIP is at most it; `max_pip`: mean of the largest PIP; ",
                   "`no_set`: share of fits without a 95%% credible set."),
            n, reps, utils::packageVersion("dravik")), "",
    "Re-run: `Rscript bench/null/run.R` from the package's root.", "",
    "| family | p | mean_pip | se | prior | pip_le_prior | max_pip | sets/fit | no_set |",
    "|---|---|---|---|---|---|---|---|---|",
    sprintf("| %s | %d | %.3f | %.3f | %.3f | %.2f | %.3f | %.2f | %.2f |",
            table$family, table$p, table$mean_pip, table$se, table$prior,
            table$pip_le_prior, table$max_pip, table$sets_per_fit,
            table$no_set))
  writeLines(out, "bench/null/RESULTS.md")
}
