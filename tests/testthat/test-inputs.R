# Every bad input is refused before any fitting, with a message that names
# the argument, what was expected and what was given.

test_that("bad data gets an error naming the argument", {
  d <- sim_linear(n = 40)
  x <- d$x
  y <- d$y
  x_na <- x
  x_na[3, 2] <- NA
  x_inf <- x
  x_inf[7, 4] <- -Inf
  y_nan <- y
  y_nan[5] <- NaN
  expect_snapshot(error = TRUE, dravik(letters, y))
  expect_snapshot(error = TRUE, dravik(x[1, , drop = FALSE], y[1]))
  expect_snapshot(error = TRUE, dravik(x_na, y))
  expect_snapshot(error = TRUE, dravik(x_inf, y))
  expect_snapshot(error = TRUE, dravik(data.frame(a = 1:3, f = letters[1:3]), 1:3))
  expect_snapshot(error = TRUE, dravik(x, c("a", "b", "c")))
  expect_snapshot(error = TRUE, dravik(x, y[-1]))
  expect_snapshot(error = TRUE, dravik(x, y_nan))
  expect_snapshot(error = TRUE, dravik(x, rep(3, 40)))
})

test_that("a binary response must be 0/1, logical or a two-level factor", {
  x <- sim_binary(n = 40)$x
  y <- rep(0:1, 20)
  expect_snapshot(error = TRUE, dravik(x, replace(y, 4, 2), family = "binomial"))
  expect_snapshot(error = TRUE, dravik(x, replace(y, 4, NA), family = "binomial"))
  expect_snapshot(error = TRUE, dravik(x, factor(rep(1:4, 10)), family = "binomial"))
  expect_snapshot(error = TRUE, dravik(x, rep(TRUE, 40), family = "binomial"))
  expect_snapshot(error = TRUE, dravik(x, as.character(y), family = "binomial"))
  # the accepted codings give the same fit
  fits <- list(dravik(x, y, family = "binomial"),
               dravik(x, y == 1, family = "binomial"),
               dravik(x, factor(y, labels = c("no", "yes")),
                      family = "binomial"))
  expect_equal(coef(fits[[2]]), coef(fits[[1]]))
  expect_equal(coef(fits[[3]]), coef(fits[[1]]))
})

test_that("bad model choices, priors and settings are refused", {
  d <- sim_linear(n = 40)
  x <- d$x
  y <- d$y
  expect_snapshot(error = TRUE, dravik(x, y, family = "poisson"))
  expect_snapshot(error = TRUE, dravik(x, y, family = poisson()))
  expect_snapshot(error = TRUE, dravik(x, y, family = binomial("probit")))
  expect_snapshot(error = TRUE, dravik(x, y, hierarchy = "gam"))
  expect_snapshot(error = TRUE, dravik(x, y > 10, family = "binomial", hierarchy = "gamma"))
  expect_snapshot(error = TRUE, dravik(x, y, standardize = "yes"))
  expect_snapshot(error = TRUE, dravik(x, y, slab_precision = -1))
  expect_snapshot(error = TRUE, dravik(x, y, noise_precision = 0))
  expect_snapshot(error = TRUE, dravik(x, y, hierarchy = "gamma", gamma_shape = 0))
  expect_snapshot(error = TRUE, dravik(x, y, hierarchy = "gamma", gamma_rate = c(1, 2)))
  expect_snapshot(error = TRUE, dravik(x, y, alpha_precision = NA))
  expect_snapshot(error = TRUE, dravik(x, y, alpha_mean = Inf))
  expect_snapshot(error = TRUE, dravik(x, y, gamma_shape = 2))
  expect_snapshot(error = TRUE, dravik(x, y > 10, family = "binomial", noise_precision = 1))
  expect_snapshot(error = TRUE, dravik(x, y, expected_predictors = 4))
  expect_snapshot(error = TRUE, dravik(x, y, prior_odds = -1))
  expect_snapshot(error = TRUE, dravik(x, y, expected_predictors = 2, prior_odds = 1))
  expect_snapshot(error = TRUE, dravik(x, y, init_mean = 1:3))
  expect_snapshot(error = TRUE, dravik(x, y, init_inclusion = 1.5))
  expect_snapshot(error = TRUE, dravik(x, y, update_order = c(1, 2, 3, 5)))
  expect_snapshot(error = TRUE, dravik(x, y, update_order = c(1, 2, 2, 4)))
  expect_snapshot(error = TRUE, dravik(x, y, update_order = 1:3))
  expect_snapshot(error = TRUE, dravik(x, y, update_order = "backwards"))
  expect_snapshot(error = TRUE, dravik(x, y, max_iter = -1))
  expect_snapshot(error = TRUE, dravik(x, y, max_iter = 2.5))
  expect_snapshot(error = TRUE, dravik(x, y, max_iter = 0))
  expect_snapshot(error = TRUE, dravik(x, y, tol = c(1e-4, 1e-3)))
  expect_snapshot(error = TRUE, dravik(x, y, tol = -1))
  expect_snapshot(error = TRUE, dravik(x, y, maxit = 10))
  expect_snapshot(error = TRUE, dravik(x, y, refits = 1.5))
  expect_snapshot(error = TRUE, dravik(x, y > 10, family = "binomial", noise_precision = 1))
})

test_that("coef_tol is FALSE or one non-negative number", {
  d <- sim_linear(n = 40)
  x <- d$x
  y <- d$y
  expect_snapshot(error = TRUE, dravik(x, y, coef_tol = TRUE))
  expect_snapshot(error = TRUE, dravik(x, y, coef_tol = NA))
  expect_snapshot(error = TRUE, dravik(x, y, coef_tol = -1e-6))
  expect_snapshot(error = TRUE, dravik(x, y, coef_tol = c(1e-4, 1e-3)))
  expect_snapshot(error = TRUE, dravik(x, y, coef_tol = "1e-4"))
  # FALSE leaves it out of the settings: the model's own rule
  expect_null(dravik(x, y, coef_tol = FALSE)$settings$coef_tol)
  expect_identical(dravik(x, y, coef_tol = 0.5)$settings$coef_tol, 0.5)
})

test_that("errors are classed and carry the user's call", {
  d <- sim_linear(n = 40)
  err <- tryCatch(dravik(d$x, d$y, tol = "a"), error = identity)
  expect_s3_class(err, "dravik_error_argument")
  expect_identical(conditionCall(err), quote(dravik(d$x, d$y, tol = "a")))
})
