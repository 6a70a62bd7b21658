# Runs the test suite against the installed package and ends with a line
# "N passed, N failed" (counting test blocks).
# A developer's run: snapshot tests and others that CRAN skips run here.
if (!nzchar(Sys.getenv("NOT_CRAN"))) Sys.setenv(NOT_CRAN = "true")
results <- testthat::test_dir(
  "tests/testthat",
  package = "dravik",
  load_package = "installed",
  reporter = testthat::ProgressReporter$new(show_praise = FALSE),
  stop_on_failure = FALSE
)
df <- as.data.frame(results)
bad <- df$failed > 0 | df$error
skipped <- !bad & df$skipped
cat(sprintf("\n%d passed, %d failed, %d skipped\n",
            sum(!bad & !skipped), sum(bad), sum(skipped)))
quit(status = if (any(bad)) 1L else 0L)
