# Runs the test suite against the installed package. The last line of the
# output is "N passed, N failed" (counting test blocks); skipped blocks are
# reported on the line before it.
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
cat(sprintf("\n%d skipped\n", sum(skipped)))
cat(sprintf("%d passed, %d failed\n", sum(!bad & !skipped), sum(bad)))
quit(status = if (any(bad)) 1L else 0L)
