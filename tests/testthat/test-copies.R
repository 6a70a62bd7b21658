# X is R's and is read in place: a fit never duplicates it, neither in the
# argument checks of the R functions nor in the conversion for compiled code.

test_that("fits read X in place, never copying it", {
  skip_if_not(capabilities("profmem"), "R built without memory profiling")
  set.seed(1)
  X <- matrix(rnorm(200), 40, 5)  # long enough for R to wrap it
  y <- rnorm(40)
  y01 <- as.numeric(y > 0)
  # `storage.mode<-` on a double matrix gives an ALTREP wrapper of X, whose
  # data R copies whole when compiled code asks for writable data.
  wrapped <- local({
    x <- X
    storage.mode(x) <- "double"
    x
  })
  fits <- list(
    gamma = function() fit_linear_gamma_hierarchy(X, y, max_iter = 2),
    alpha = function() fit_linear_alpha_remap(X, y, max_iter = 2),
    logistic = function() fit_logistic_alpha_remap(X, y01, max_iter = 2),
    wrapped = function() .Call(dravik:::`_dravik_fit_linear_gamma_hierarchy`,
      wrapped, y, rep(0, 5), rep(0.5, 5), 1, 1, 1, 1, 1, 0:4, 2, -1)
  )
  for (name in names(fits)) {
    tracemem(X)
    copies <- capture.output(fits[[name]]())
    untracemem(X)
    expect_false(any(grepl("tracemem", copies)), label = name)
  }
})
