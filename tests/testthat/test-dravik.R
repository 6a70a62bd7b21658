# The front door against the low-level fits on the same data: same compiled
# result after the documented transformations (centre and scale x, centre
# y, intercept column for the logistic model), and coefficients carried
# back to the scale of x.

expect_original_scale <- function(fit, raw, s, intercept_std) {
  omega <- drop(raw$omega)
  mu <- drop(raw$mu)
  if (fit$family == "binomial") {
    omega <- omega[-1]
    mu <- mu[-1]
  }
  beta <- omega * mu / s$scale
  expect_equal(unname(coef(fit)),
               unname(c(intercept_std - sum(s$center * beta), beta)),
               tolerance = 1e-10)
  expect_equal(unname(fit$pip), omega, tolerance = 1e-10)
}

test_that("each model through the front door equals its low-level fit", {
  d <- sim_linear()
  s <- standardised(d$x)
  p <- ncol(d$x)
  yc <- d$y - mean(d$y)
  tau_e <- 1 / var(d$y)
  k <- min(5, p / 2)

  fit <- dravik(d$x, d$y)
  raw <- fit_linear_alpha_remap(s$x, yc, c_pi = k, d_pi = p - k,
                                tau_e = tau_e)
  expect_equal(fit$raw, raw, tolerance = 1e-10)
  expect_original_scale(fit, raw, s, mean(d$y))

  fit <- dravik(d$x, d$y, hierarchy = "gamma", gamma_shape = 2,
                gamma_rate = 3, update_order = 4:1)
  raw <- fit_linear_gamma_hierarchy(s$x, yc, c_pi = k, d_pi = p - k,
                                    a_prior_tau_b = 2, b_prior_tau_b = 3,
                                    tau_e = tau_e, update_order = 4:1)
  expect_equal(fit$raw, raw, tolerance = 1e-10)
  expect_original_scale(fit, raw, s, mean(d$y))

  b <- sim_binary()
  s <- standardised(b$x)
  fit <- dravik(b$x, b$y, family = "binomial", prior_odds = 0.25,
                slab_precision = 2)
  raw <- fit_logistic_alpha_remap(
    cbind(1, s$x), b$y, mu = c(qlogis(mean(b$y)), rep(0, p)),
    omega = c(1, rep(0.5, p)), c_pi = 0.25, d_pi = 1, tau_b = 2
  )
  expect_equal(fit$raw, raw, tolerance = 1e-10)
  expect_equal(fit$raw$omega[1], 1)
  expect_original_scale(fit, raw, s, drop(raw$mu)[1])
})

test_that("standardize = FALSE only centres; starting means use the scale of x", {
  d <- sim_linear()
  xc <- sweep(d$x, 2, colMeans(d$x))
  init <- c(1, -1, 0.1, 0)
  expect_warning(
    fit <- dravik(d$x, d$y, standardize = FALSE, init_mean = init,
                  init_inclusion = 0.9, noise_precision = 2, max_iter = 3,
                  tol = 0),
    class = "dravik_warning_convergence"
  )
  raw <- fit_linear_alpha_remap(xc, d$y - mean(d$y), mu = init,
                                omega = rep(0.9, 4), c_pi = 2, d_pi = 2,
                                tau_e = 2, max_iter = 3, tol = 0)
  expect_equal(fit$raw, raw, tolerance = 1e-10)

  s <- standardised(d$x)
  fit <- dravik(d$x, d$y, init_mean = init, max_iter = 1, tol = Inf)
  raw <- fit_linear_alpha_remap(s$x, d$y - mean(d$y), mu = init * s$scale,
                                c_pi = 2, d_pi = 2, tau_e = 1 / var(d$y),
                                max_iter = 1, tol = Inf)
  expect_equal(fit$raw, raw, tolerance = 1e-10)
})

test_that("the formula interface fits the model matrix of the x/y interface", {
  df <- data.frame(mpg = mtcars$mpg, wt = mtcars$wt, hp = mtcars$hp,
                   cyl = factor(mtcars$cyl))
  fit_f <- dravik(mpg ~ wt + hp + cyl, data = df, hierarchy = "gamma")
  x <- model.matrix(~ wt + hp + cyl, df)[, -1]
  fit_x <- dravik(x, df$mpg, hierarchy = "gamma")
  expect_equal(coef(fit_f), coef(fit_x))
  expect_equal(names(coef(fit_f)),
               c("(Intercept)", "wt", "hp", "cyl6", "cyl8"))
  expect_identical(fit_f$call, quote(dravik(mpg ~ wt + hp + cyl, data = df,
                                            hierarchy = "gamma")))

  # "- 1" cannot drop the intercept; factors keep their contrasts
  fit_1 <- dravik(mpg ~ wt + hp + cyl - 1, data = df, hierarchy = "gamma")
  expect_equal(coef(fit_1), coef(fit_f))

  # a two-level factor response codes its second level as 1
  bin <- data.frame(am = factor(mtcars$am, labels = c("auto", "manual")),
                    wt = mtcars$wt, qsec = mtcars$qsec)
  fit_b <- dravik(am ~ ., data = bin, family = binomial())
  expect_equal(fit_b$y, mtcars$am)
  expect_equal(fit_b$levels, c("auto", "manual"))
})
