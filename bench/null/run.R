# Null data: pure noise, no predictor related to the response. For each
# number of predictors p and family, 20 replicates; reports the mean PIP,
# the prior inclusion probability the fit reports (its settings after the
# refits, and the prior it started from), and the share of fits with at
# least one 95% credible set.
#
# Then the adaptive prior (hierarchy = "adaptive", both families) beside
# the default at three shapes, n 200 p 500, n 500 p 50 and n 100 p 2000:
# the largest PIP (its mean, se and the share of fits where it is above
# 0.5), the mean PIP, the fitted spike weight (1 - the prior inclusion the
# fit reports) and the number of 95% credible sets.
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

shapes <- list(c(200, 500), c(500, 50), c(100, 2000))
reps_shape <- if (quick) 5L else 20L
se <- function(v) sd(v) / sqrt(length(v))
shaped <- function(shape, family, hierarchy, seed) {
  set.seed(seed)
  x <- matrix(rnorm(shape[1] * shape[2]), shape[1], shape[2])
  y <- if (family == "gaussian") rnorm(shape[1]) else rbinom(shape[1], 1, 0.5)
  fit <- suppressWarnings(
    if (hierarchy == "default") dravik(x, y, family = family)
    else dravik(x, y, family = family, hierarchy = hierarchy))
  c(top_pip = max(fit$pip), mean_pip = mean(fit$pip),
    spike = 1 - fit$settings$prior_inclusion, sets = length(fit$sets))
}
rows <- list()
for (family in c("gaussian", "binomial")) {
  for (shape in shapes) {
    for (hierarchy in c("default", "adaptive")) {
      seeds <- shape[1] * shape[2] + seq_len(reps_shape)
      r <- t(vapply(seeds, function(s) shaped(shape, family, hierarchy, s),
                    numeric(4)))
      rows[[length(rows) + 1]] <- data.frame(
        family = family, n = shape[1], p = shape[2], prior = hierarchy,
        reps = reps_shape,
        max_pip = mean(r[, "top_pip"]), max_se = se(r[, "top_pip"]),
        max_over_half = mean(r[, "top_pip"] > 0.5),
        max_largest = max(r[, "top_pip"]),
        mean_pip = mean(r[, "mean_pip"]), mean_se = se(r[, "mean_pip"]),
        spike = mean(r[, "spike"]), spike_se = se(r[, "spike"]),
        sets_per_fit = mean(r[, "sets"]), sets_se = se(r[, "sets"]))
      message(sprintf("%s n = %d p = %d %s done", family, shape[1], shape[2],
                      hierarchy))
    }
  }
}
shaped_table <- do.call(rbind, rows)
print(shaped_table, digits = 3, row.names = FALSE)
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
            table$no_set),
    "", "## The adaptive prior beside the default",
    "",
    sprintf(paste0("Pure noise, %d replicates per row, `y` Normal or ",
                   "Bernoulli(1/2). `max_pip`: mean of the largest PIP ",
                   "(+- se), `> 0.5`: share of fits whose largest is above ",
                   "0.5, `largest`: the largest over the replicates; ",
                   "`spike`: 1 - the prior inclusion the fit reports (the ",
                   "fitted spike weight for the adaptive prior)."),
            reps_shape), "",
    "| family | n | p | prior | max_pip | > 0.5 | largest | mean_pip | spike | sets/fit |",
    "|---|---|---|---|---|---|---|---|---|---|",
    with(shaped_table, sprintf(
      "| %s | %d | %d | %s | %.3f +- %.3f | %.2f | %.3f | %.4f +- %.4f | %.4f +- %.4f | %.2f +- %.2f |",
      family, n, p, prior, max_pip, max_se, max_over_half, max_largest,
      mean_pip, mean_se, spike, spike_se, sets_per_fit, sets_se)))
  # the written findings below the tables stay as they are
  file <- "bench/null/RESULTS.md"
  old <- if (file.exists(file)) readLines(file) else character()
  findings <- grep("^## Findings", old)
  if (length(findings)) out <- c(out, "", old[findings[1]:length(old)])
  writeLines(out, file)
}
