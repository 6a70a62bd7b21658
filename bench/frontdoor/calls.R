# Compiled calls and time per default fit. Every .Call of the package's
# namespace is counted by a wrapper (as issue 24 counted them), per entry
# point; the time is the median CPU time of `reps` fits (the counting
# costs nothing measurable beside a fit).
# Run: R_LIBS=<lib> Rscript bench/frontdoor/calls.R [reps]
library(dravik)
reps <- as.integer(commandArgs(trailingOnly = TRUE)[1])
if (is.na(reps)) reps <- 5L
ns <- asNamespace("dravik")

# Every function of the namespace is given an environment that holds a
# counting .Call in front of the namespace (which is locked); closures made
# by these functions (the models' run()) see it too.
counts <- new.env()
wrapper <- new.env(parent = ns)
wrapper$.Call <- function(.NAME, ...) {
  name <- if (is.character(.NAME)) .NAME else .NAME$name
  # a design's operations by name
  if (name == "_dravik_design_operation") name <- paste0("op:", ..2)
  counts[[name]] <- c(counts[[name]], 1)
  base::.Call(.NAME, ...)
}
for (name in ls(ns, all.names = TRUE)) {
  f <- get(name, envir = ns)
  if (!is.function(f) || is.primitive(f) || !identical(environment(f), ns)) {
    next
  }
  environment(f) <- wrapper
  unlockBinding(name, ns)
  assign(name, f, envir = ns)
  lockBinding(name, ns)
}
counted <- function(f) {
  rm(list = ls(counts), envir = counts)
  suppressMessages(suppressWarnings(f()))
  vapply(mget(ls(counts), envir = counts), length, 0L)
}

# CPU time (user + system) of one fit, the median of `reps`: the machine
# is shared, and a single-threaded fit's elapsed time there measures the
# others' load as much as the fit.
time_of <- function(f) {
  times <- replicate(reps, {
    t <- system.time(suppressWarnings(f()))
    t[["user.self"]] + t[["sys.self"]]
  })
  c(median = stats::median(times), se = stats::sd(times) / sqrt(reps))
}

source("bench/frontdoor/calls_designs.R")

cases <- list(
  boston_linear = function() dravik(medv ~ ., data = boston),
  boston_logistic = function() dravik(I(medv > 25) ~ ., data = boston,
                                      family = "binomial"),
  dense_linear = function() dravik(x, y),
  dense_logistic = function() dravik(x, yb, family = "binomial"),
  dense_logistic_weighted = function() dravik(x, yb, family = "binomial",
                                              weights = row_counts),
  dense_linear_weighted = function() dravik(x, y, weights = w_rel),
  dense_linear_covariate = function() dravik(x, y, covariates = z_cov),
  sparse_linear = function() dravik(xs, ys),
  file_linear = function() dravik(xf, y),
  file_logistic_weighted = function() dravik(xf, yb, family = "binomial",
                                             weights = row_counts),
  dense_linear_nosets = function() dravik(x, y, credible_sets = FALSE),
  dense_logistic_nosets = function() dravik(x, yb, family = "binomial",
                                            credible_sets = FALSE)
)
cat(sprintf("load before: %s\n", paste(readLines("/proc/loadavg"),
                                        collapse = " ")))
for (name in names(cases)) {
  calls <- counted(cases[[name]])
  suppressWarnings(cases[[name]]())  # warm: lazy loading, caches
  t <- time_of(cases[[name]])
  cat(sprintf("%-24s %4d calls (%s)  %.3f s CPU (se %.3f)\n", name, sum(calls),
              paste(sprintf("%s %d", sub("^_dravik_", "", names(calls)),
                            calls), collapse = ", "),
              t[["median"]], t[["se"]]))
}
