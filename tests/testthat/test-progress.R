# verbose and progress say what a fit does, and change nothing in it.

test_that("verbose reports every compiled fit; the fit is unchanged", {
  d <- sim_linear()
  messages_of <- function(expr) {
    msgs <- character()
    value <- withCallingHandlers(expr, message = function(m) {
      msgs <<- c(msgs, conditionMessage(m))
      invokeRestart("muffleMessage")
    })
    list(value = value, messages = msgs)
  }
  run <- messages_of(dravik(d$x, d$y, verbose = TRUE))
  fit <- run$value
  # the first fit and its three refits
  expect_length(run$messages, 4L)
  expect_match(run$messages, "^dravik: fit: \\d+ sweeps, converged")
  expect_length(messages_of(dravik(d$x, d$y, refits = 2,
                                   verbose = TRUE))$messages, 3L)
  expect_length(messages_of(dravik(d$x, d$y, prior_grid = c(1, 2),
                                   random_orders = 1,
                                   verbose = TRUE))$messages, 10L)
  expect_equal(coef(fit), coef(dravik(d$x, d$y)))
  expect_silent(dravik(d$x, d$y))
  expect_snapshot(error = TRUE, dravik(d$x, d$y, verbose = NA))
})

test_that("progress draws a bar over the averaged fits, only when asked", {
  d <- sim_linear()
  set.seed(1)
  out <- capture.output(
    fit <- dravik(d$x, d$y, random_orders = 3, progress = TRUE),
    type = "message"
  )
  expect_match(paste(out, collapse = ""), "100%")
  set.seed(1)
  ref <- dravik(d$x, d$y, random_orders = 3, progress = FALSE)
  expect_equal(coef(fit), coef(ref))
  # non-interactive sessions (as this one) are quiet by default
  expect_silent(dravik(d$x, d$y, random_orders = 3))
})
