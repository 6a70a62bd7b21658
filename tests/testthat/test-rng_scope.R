# The random-number scope around every call: R raises errors on a corrupt
# .Random.seed when the scope is entered and on a locked one when it is
# left. They must reach the caller as R errors, and a list already built
# must not be left behind in memory.

with_seed <- function(value, code, lock = FALSE) {
  old <- get(".Random.seed", globalenv())
  assign(".Random.seed", value, envir = globalenv())
  if (lock) lockBinding(".Random.seed", globalenv())
  on.exit({
    if (bindingIsLocked(".Random.seed", globalenv())) {
      unlockBinding(".Random.seed", globalenv())
    }
    assign(".Random.seed", old, envir = globalenv())
  })
  code
}

test_that("a corrupt .Random.seed gives R's error and leaves calls working", {
  set.seed(1)
  expected <- call_entry("gamma")
  for (model in models) {
    args <- entry_args(model)
    expect_error(with_seed(c(10403L, 1L), do.call(.Call, args)),
                 "'.Random.seed' has wrong length")
  }
  expect_identical(call_entry("gamma"), expected)
})

test_that("a locked .Random.seed gives R's error and frees the result", {
  set.seed(1)
  seed <- .Random.seed
  used <- function() sum(gc(full = TRUE)[, 2])  # MB in use
  # Each call builds a result of about 3.2 MB before the scope fails to
  # store the seed back; 30 of them held by a leak would be 96 MB.
  args <- entry_args("logistic", n = 1, p = 1e5, max_iter = 1)
  big <- function() do.call(.Call, args)
  expect_error(with_seed(seed, big(), lock = TRUE), "locked binding")
  before <- used()
  for (i in 1:30) try(with_seed(seed, big(), lock = TRUE), silent = TRUE)
  expect_lt(used() - before, 10)
})
