# Runs `code` under a future plan, restoring the previous plan after.
# Skipped where future.apply is not installed, and on CRAN, where starting
# worker processes is not welcome.
with_plan <- function(strategy, code, ...) {
  testthat::skip_on_cran()
  testthat::skip_if_not_installed("future.apply")
  old <- future::plan(strategy, ...)
  on.exit(future::plan(old), add = TRUE)
  code
}
