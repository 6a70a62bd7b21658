# Interrupts at random points of long fits, in a child R process that has
# the shell send it SIGINT (scripts/interrupted-fits.R): every fit must end
# in the caller's interrupt handler, leave the caller's mu and omega as they
# were, and leave the session able to fit again with the same results.

test_that("an interrupt at a random point of a fit leaves the session sound", {
  skip_on_os("windows")
  script <- test_path("scripts", "interrupted-fits.R")
  rounds <- 3
  out <- system2(file.path(R.home("bin"), "Rscript"),
                 c(script, rounds, 200, 500, 0.5, 20240607),
                 stdout = TRUE, stderr = FALSE,
                 env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))
  fields <- strsplit(trimws(out[nzchar(trimws(out))]), " +")
  expect_length(fields, rounds * 4)
  for (f in fields) {
    expect_identical(f[-2], c(f[1], "interrupted", "TRUE", "TRUE", "TRUE"),
                     info = paste(f, collapse = " "))
  }
  expect_setequal(vapply(fields, `[`, "", 1),
                  c("gamma", "alpha", "logistic", "threads"))
})
