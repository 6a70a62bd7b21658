# The formula interface: errors that name `data` and the variable, and new
# data expanded as the data of the fit was.

test_that("bad formulas and data are refused, naming the variable", {
  df <- data.frame(y = c(1.2, 3.4, 2.2, 5.1, 0.3, 2.8),
                   u = c(1, 5, 2, 8, 3, 6), g = factor(c("a", "b", "c")))
  df_na <- df
  df_na$u[4] <- NA
  df_inf <- df
  df_inf$y[2] <- Inf
  expect_snapshot(error = TRUE, dravik(~ u, data = df))
  expect_snapshot(error = TRUE, dravik(y ~ 1, data = df))
  expect_snapshot(error = TRUE, dravik(y ~ u, data = list(y = 1:3)))
  expect_snapshot(error = TRUE, dravik(y ~ u + g, data = df_na))
  expect_snapshot(error = TRUE, dravik(y ~ u, data = df_inf))
  expect_snapshot(error = TRUE, dravik(g ~ u, data = df, family = "binomial"))
  expect_snapshot(error = TRUE, dravik(log(y) ~ u, data = transform(df, y = -y)))
})

test_that("predictions on new data follow the coding of the fit", {
  df <- data.frame(mpg = mtcars$mpg, wt = mtcars$wt,
                   cyl = factor(mtcars$cyl))
  fit <- dravik(mpg ~ wt + cyl, data = df, hierarchy = "gamma")
  expect_equal(predict(fit, newdata = df), fitted(fit))
  # one row, with a factor that holds only one of the levels
  new <- data.frame(wt = 3, cyl = factor("8", levels = c("4", "6", "8")))
  b <- coef(fit)
  expect_equal(predict(fit, newdata = new),
               b[["(Intercept)"]] + 3 * b[["wt"]] + b[["cyl8"]],
               ignore_attr = TRUE)
  new$wt <- NA
  expect_snapshot(error = TRUE, predict(fit, newdata = new))
  expect_snapshot(error = TRUE, predict(fit, newdata = as.matrix(df)))
})
