test_that("plot draws both panels for every model and leaves par alone", {
  d <- sim_linear()
  b <- sim_binary()
  fits <- list(
    dravik(d$x, d$y),
    dravik(d$x, d$y, hierarchy = "gamma"),
    dravik(b$x, b$y, family = "binomial"),
    dravik(d$x, d$y, hierarchy = "gamma", tol = Inf) # no per-sweep record
  )
  expect_equal(fits[[4]]$history$slab_precision, numeric(0))
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  mfrow <- graphics::par("mfrow")
  for (fit in fits) {
    expect_invisible(plot(fit))
    expect_equal(graphics::par("mfrow"), mfrow)
  }
  expect_invisible(plot(fits[[1]], which = 2))
  expect_snapshot(error = TRUE, plot(fits[[1]], which = 3))
})
