# Seeded fuzz run over every registered entry point, every exported fitting
# function, the front door dravik() and the methods of what it returns (the
# harness is in helper-fuzz.R): arguments of every R type and shape,
# warnings made errors mid-conversion, R's random-number state corrupted or
# locked. R crashing ends the suite, which is the failure
# this guards against; beyond that each call must return a list or signal
# an R condition, and leave the caller's objects as they were.

test_that("no argument of any type or shape gets further than an R condition", {
  run <- fuzz_run(2000, seed = 20240607)
  n_calls <- length(run$outcomes)
  counts <- table(factor(run$outcomes, c("list", "error", "warning",
                                         "interrupt", "other value")))
  cat(sprintf("\nfuzz: %d calls (%d of them methods on fits): %s\n",
              n_calls, run$methods,
              paste(names(counts), counts, sep = " ", collapse = ", ")))
  expect_equal(sum(counts[c("list", "error", "warning", "interrupt")]),
               n_calls)
  expect_equal(run$touched, 0)
  # The draws must reach the models, not only the argument checks.
  expect_gt(counts[["list"]], n_calls / 20)
})
