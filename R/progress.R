# What a fit says while it runs: with `verbose`, one line per compiled fit;
# with `progress`, a text progress bar over the fits of an average.

# One line for a fit of a prior: its record (sweeps, converged, criterion,
# included) in the compiled result's `prior$fits`.
trace_fit <- function(settings, fit, what) {
  if (!isTRUE(settings$verbose)) return(invisible())
  message(sprintf(
    "dravik: %s: %d sweep%s, %s (last entropy change %s); expected number of included predictors %s",
    what, as.integer(fit$sweeps), if (fit$sweeps == 1) "" else "s",
    if (fit$converged) "converged" else "NOT converged",
    format(fit$criterion, digits = 3), format(fit$included, digits = 3)))
  invisible()
}

# A text progress bar over `total` fits, or NULL when not shown: only with
# `progress` and more than one fit.
start_progress <- function(settings, total) {
  if (!isTRUE(settings$progress) || total < 2L) return(NULL)
  utils::txtProgressBar(min = 0, max = total, style = 3, file = stderr())
}

step_progress <- function(bar, done) {
  if (!is.null(bar)) utils::setTxtProgressBar(bar, done)
  invisible()
}

end_progress <- function(bar) {
  if (!is.null(bar)) close(bar)
  invisible()
}
