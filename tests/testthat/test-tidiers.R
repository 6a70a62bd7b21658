# broom's tidiers, registered when generics is loaded.

test_that("tidy, glance and augment describe the fit", {
  skip_if_not_installed("generics")
  df <- transform(mtcars, cyl = factor(cyl), gear = factor(gear))
  fit <- dravik(mpg ~ wt + cyl + gear + hp, data = df)
  td <- as.data.frame(generics::tidy(fit, conf.int = TRUE, conf.level = 0.9))
  expect_equal(td$term, names(coef(fit)))
  expect_equal(td$estimate, unname(coef(fit)))
  expect_equal(td$std.error[-1], unname(fit$sd))
  expect_equal(td$pip, c(1, unname(fit$pip)))
  expect_equal(as.matrix(td[c("conf.low", "conf.high")]),
               unname(confint(fit, level = 0.9)), ignore_attr = TRUE)
  expect_equal(td$variable, c(NA, "wt", "cyl", "cyl", "gear", "gear", "hp"))
  # a factor is in when any of its levels is: independent columns
  cyl <- fit$pip[c("cyl6", "cyl8")]
  expect_equal(td$variable.pip[td$variable %in% "cyl"],
               rep(1 - (1 - cyl[[1]]) * (1 - cyl[[2]]), 2))
  expect_equal(td$variable.pip[td$variable %in% "wt"], fit$pip[["wt"]])

  gl <- generics::glance(fit)
  expect_equal(nrow(gl), 1L)
  expect_equal(gl$logLik, as.numeric(logLik(fit)))
  expect_equal(gl$expected_size, sum(fit$pip))
  expect_equal(gl$nobs, 32L)

  au <- generics::augment(fit)
  expect_equal(au$.fitted, unname(fitted(fit)))
  expect_equal(au$.resid, unname(residuals(fit)))
  expect_equal(au$mpg, df$mpg)
  new <- generics::augment(fit, newdata = df[1:4, ])
  expect_equal(new$.fitted, unname(fitted(fit)[1:4]))
  d <- sim_linear()
  fx <- dravik(d$x, d$y)
  expect_named(generics::augment(fx), c(".fitted", ".resid"))
  expect_false("variable" %in% names(generics::tidy(fx)))
})

test_that("summary gives a factor's own inclusion probability", {
  df <- transform(mtcars, cyl = factor(cyl))
  fit <- dravik(mpg ~ wt + cyl + hp, data = df)
  s <- summary(fit)
  expect_equal(rownames(s$terms), "cyl")
  expect_equal(s$terms$pip, 1 - prod(1 - fit$pip[c("cyl6", "cyl8")]))
  expect_equal(s$terms$expected, sum(fit$pip[c("cyl6", "cyl8")]))
  expect_output(print(s), "Terms with several columns")
  expect_null(summary(dravik(mpg ~ wt + hp, data = df))$terms)
})

test_that("augment() of an na.exclude fit lines up rows with their values", {
  skip_if_not_installed("generics")
  fit <- dravik(Ozone ~ Temp + Wind, data = airquality,
                na.action = na.exclude)
  kept <- stats::complete.cases(airquality[c("Ozone", "Temp", "Wind")])
  used <- airquality[kept, ]
  fitted_by_hand <- drop(cbind(1, used$Temp, used$Wind) %*% coef(fit))
  cases <- list(
    # the model frame holds the fitted rows alone
    list(au = generics::augment(fit), rows = which(kept)),
    # the data of the call holds every row, NA where one was left out
    list(au = generics::augment(fit, data = airquality),
         rows = seq_len(nrow(airquality)))
  )
  for (case in cases) {
    au <- as.data.frame(case$au)
    expect_equal(nrow(au), length(case$rows))
    on <- case$rows %in% which(kept)
    expect_equal(au$.fitted[on], fitted_by_hand, tolerance = 1e-10)
    expect_equal(au$.resid[on], used$Ozone - fitted_by_hand,
                 tolerance = 1e-10)
    expect_true(all(is.na(au$.fitted[!on])))
  }
  # se_fit = TRUE, as broom's augment() of lm and glm fits takes it
  design <- cbind(1, used$Temp, used$Wind)
  se_by_hand <- sqrt(rowSums((design %*% vcov(fit)) * design))
  for (au in list(generics::augment(fit, se_fit = TRUE),
                  generics::augment(fit, newdata = used, se_fit = TRUE))) {
    expect_equal(au$.se.fit, se_by_hand, tolerance = 1e-10,
                 ignore_attr = TRUE)
  }
  expect_false(".se.fit" %in% names(generics::augment(fit)))
})

test_that("augment() says what is wrong, in its own argument names", {
  skip_if_not_installed("generics")
  fit <- dravik(mpg ~ wt + hp, data = mtcars)
  expect_snapshot(error = TRUE, {
    generics::augment(fit, data = mtcars[1:30, ])
    generics::augment(fit, data = mtcars, newdata = mtcars[1:3, ])
    generics::augment(fit, type.predict = "prob")
    generics::augment(fit, type.residuals = "raw")
    generics::augment(fit, se_fit = "yes")
  })
})
