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
  expect_snapshot(error = TRUE, dravik(y ~ u + g, data = df_na,
                                       na.action = na.pass))
  expect_snapshot(error = TRUE, dravik(y ~ u, data = df_inf))
  expect_snapshot(error = TRUE, dravik(g ~ u, data = df, family = "binomial"))
  expect_snapshot(error = TRUE, dravik(log(y) ~ u, data = transform(df, y = -y)))
  # arguments model.frame() evaluates, named in their own words
  expect_snapshot(error = TRUE, {
    dravik(y ~ u, data = df, weights = "u")
    dravik(y ~ u, data = df, offset = 1:3)
    dravik(y ~ u, data = df, na.action = 3)
    dravik(y ~ u, data = df, na.action = "na.nothing")
  })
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
  # a row with NA predicts NA, as predict.lm() does
  new <- rbind(new, new)
  new$wt[1] <- NA
  expect_equal(unname(predict(fit, newdata = new)),
               c(NA, b[["(Intercept)"]] + 3 * b[["wt"]] + b[["cyl8"]]))
  expect_snapshot(error = TRUE, predict(fit, newdata = as.matrix(df)))
  # a list of variables is new data, as predict.lm() takes it
  expect_equal(predict(fit, newdata = list(wt = c(NA, 3), cyl = c("8", "8"))),
               predict(fit, newdata = new), ignore_attr = TRUE)
  # a variable missing from newdata: named, never read from elsewhere, not
  # even where a vector of that name has as many rows
  wt <- 5
  expect_equal(predict(fit, newdata = data.frame(cyl = "4")),
               b[["(Intercept)"]] + 5 * b[["wt"]], ignore_attr = TRUE)
  wt <- c(2, 4)
  expect_snapshot(error = TRUE, {
    predict(fit, newdata = df[c("mpg", "wt")])
    predict(fit, newdata = data.frame(cyl = c("4", "6")))
  })
})

test_that("a variable of new data is of the type the fit took", {
  fit <- dravik(mpg ~ wt + am, data = mtcars)
  new <- data.frame(wt = c(2.5, 3), am = c(1, 0))
  expect_equal(predict(fit, newdata = new),
               drop(cbind(1, as.matrix(new)) %*% coef(fit)),
               ignore_attr = TRUE)
  # each would be expanded into other columns than the fit's: refused as
  # predict.lm() refuses them, naming `newdata` and the variable
  expect_snapshot(error = TRUE, {
    predict(fit, newdata = transform(new, wt = as.character(wt)))
    predict(fit, newdata = transform(new, am = factor(am, levels = 1:0)))
  })
})

test_that("a matrix in the formula takes its new rows from a list", {
  d <- sim_linear()
  x <- d$x
  y <- d$y
  fit <- dravik(y ~ x)
  expect_equal(predict(fit, newdata = list(x = x[1:5, ])),
               drop(cbind(1, x[1:5, ]) %*% coef(fit)), ignore_attr = TRUE)
})

test_that("an offset is fitted as y - offset and added back", {
  df <- data.frame(mpg = mtcars$mpg, wt = mtcars$wt, hp = mtcars$hp,
                   z = seq(-3, 3, length.out = 32))
  ref <- dravik(mpg - z ~ wt + hp, data = df)
  for (fit in list(dravik(mpg ~ wt + hp + offset(z), data = df),
                   dravik(mpg ~ wt + hp, data = df, offset = z))) {
    expect_equal(coef(fit), coef(ref))
    expect_equal(fitted(fit), fitted(ref) + df$z)
    expect_equal(residuals(fit), df$mpg - fitted(fit))
    expect_equal(predict(fit, newdata = df[1:3, ]), fitted(fit)[1:3])
  }
  # with the offset in the formula and as an argument, both count
  both <- dravik(mpg ~ wt + hp + offset(z), data = df, offset = z)
  expect_equal(coef(both), coef(dravik(mpg - 2 * z ~ wt + hp, data = df)))
  expect_snapshot(error = TRUE, dravik(am ~ wt + offset(hp), data = mtcars,
                                       family = "binomial"))
  # an offset argument read from outside `data` has no values for new rows
  z <- df$z
  fit <- dravik(mpg ~ wt + hp, data = df[c("mpg", "wt", "hp")], offset = z)
  expect_equal(predict(fit, newdata = data.frame(wt = 3, hp = 100, z = 1)),
               sum(coef(fit) * c(1, 3, 100)) + 1, ignore_attr = TRUE)
  expect_snapshot(error = TRUE,
                  predict(fit, newdata = data.frame(wt = 3:4, hp = 100)))
})

test_that("subset and na.action work as in lm, with the dropped rows kept", {
  df <- mtcars
  df$wt[c(3, 10)] <- NA
  ref <- dravik(mpg ~ wt + hp + qsec, data = df[-c(3, 10), ])
  fit <- dravik(mpg ~ wt + hp + qsec, data = df)
  expect_equal(coef(fit), coef(ref))
  expect_equal(as.integer(fit$na.action), c(3L, 10L))
  expect_s3_class(fit$na.action, "omit")
  expect_equal(nobs(fit), 30L)
  excl <- dravik(mpg ~ wt + hp + qsec, data = df, na.action = na.exclude)
  expect_equal(which(is.na(residuals(excl))), c(3L, 10L),
               ignore_attr = TRUE)
  expect_length(fitted(excl), 32L)
  # the default follows getOption("na.action"), as lm's does
  old <- options(na.action = "na.fail")
  err <- tryCatch(dravik(mpg ~ wt + hp, data = df), error = identity)
  options(old)
  expect_match(conditionMessage(err), "missing values")
  expect_snapshot(error = TRUE,
                  dravik(mpg ~ wt + hp, data = df, na.action = na.pass))
  sub <- dravik(mpg ~ wt + hp + qsec, data = df, subset = cyl != 6)
  expect_equal(coef(sub), coef(dravik(mpg ~ wt + hp + qsec,
                                      data = df[df$cyl != 6, ])))
})

test_that("weights of 1 change nothing; negative ones are refused", {
  fit <- dravik(mpg ~ wt + hp, data = mtcars, weights = rep(1, 32))
  expect_equal(coef(fit), coef(dravik(mpg ~ wt + hp, data = mtcars)))
  expect_snapshot(error = TRUE, dravik(mpg ~ wt + hp, data = mtcars,
                                       weights = -cyl))
})

test_that("update() refits with a new formula or new arguments", {
  fit <- dravik(mpg ~ ., data = mtcars)
  smaller <- update(fit, . ~ . - cyl - disp)
  expect_equal(coef(smaller),
               coef(dravik(mpg ~ . - cyl - disp, data = mtcars)))
  gamma <- update(fit, hierarchy = "gamma")
  expect_equal(coef(gamma), coef(dravik(mpg ~ ., data = mtcars,
                                        hierarchy = "gamma")))
  x <- as.matrix(mtcars[, -1])
  fx <- dravik(x, mtcars$mpg)
  expect_equal(coef(update(fx, expected_predictors = 3)),
               coef(dravik(x, mtcars$mpg, expected_predictors = 3)))
})

test_that("whole-number weights give the fit to the repeated rows", {
  set.seed(7)
  df <- data.frame(y = rnorm(40), a = rnorm(40), b = runif(40), c = rnorm(40))
  df$y <- df$y + 2 * df$a
  # of mean 1: weights are relative, scaled to mean 1
  w <- rep(c(0, 1, 1, 2), 10)
  rows <- rep(seq_len(40), w)
  df$yb <- as.numeric(df$y > 0.5)
  cases <- list(list(), list(hierarchy = "gamma"), list(refits = 0),
                list(standardize = FALSE), list(prior_grid = c(1, 2)),
                list(family = "binomial"))
  for (args in cases) {
    f <- if (identical(args$family, "binomial")) yb ~ a + b + c else
      y ~ a + b + c
    fit <- do.call(dravik, c(list(f, data = df, weights = w), args))
    ref <- do.call(dravik, c(list(f, data = df[rows, ]), args))
    # any multiple of the weights gives the same fit
    scaled <- do.call(dravik, c(list(f, data = df, weights = 7.5 * w), args))
    expect_equal(scaled[c("coefficients", "pip", "sd", "sets")],
                 fit[c("coefficients", "pip", "sd", "sets")], tolerance = 1e-10)
    expect_equal(coef(fit), coef(ref), tolerance = 1e-8)
    expect_equal(fit$pip, ref$pip, tolerance = 1e-8)
    expect_equal(fit$sd, ref$sd, tolerance = 1e-8)
    expect_equal(fit$settings$noise_precision, ref$settings$noise_precision,
                 tolerance = 1e-8)
    expect_equal(as.numeric(logLik(fit)), as.numeric(logLik(ref)),
                 tolerance = 1e-8)
    expect_equal(deviance(fit), deviance(ref), tolerance = 1e-8)
  }
  expect_equal(nobs(fit), 30L)
  expect_snapshot(error = TRUE, {
    dravik(mpg ~ wt + hp, data = mtcars, weights = c(1, rep(0, 31)))
    dravik(as.matrix(mtcars[, -1]), mtcars$mpg, weights = 1:3)
  })
})

test_that("binomial counts are fitted as the expanded 0/1 rows, credible sets included", {
  data(Pima.tr, package = "MASS")
  x <- as.matrix(Pima.tr[, 1:7])
  y <- as.integer(Pima.tr$type == "Yes")
  w <- rep(1:2, 100)
  rows <- rep(seq_len(200), w)
  ref <- dravik(x[rows, ], y[rows], family = "binomial")
  counts <- dravik(x, cbind(y * w, (1 - y) * w), family = "binomial")
  proportions <- dravik(x, y, family = "binomial", weights = w)
  df <- data.frame(x, s = y * w, f = (1 - y) * w)
  formula <- dravik(cbind(s, f) ~ ., data = df, family = "binomial")
  for (fit in list(counts, formula)) {
    expect_equal(unname(fit$pip), unname(ref$pip), tolerance = 1e-7)
    expect_equal(unname(coef(fit)), unname(coef(ref)), tolerance = 1e-7)
    expect_equal(lapply(fit$sets, `[[`, "index"),
                 lapply(ref$sets, `[[`, "index"))
  }
  # 0/1 outcomes with weights are relative: a multiple changes nothing
  expect_equal(dravik(x, y, family = "binomial", weights = 5 * w)$pip,
               proportions$pip, tolerance = 1e-10)
  # proportions of whole trials, as glm() takes them
  trials <- rep(c(2, 4), 100)
  successes <- rbinom(200, trials, 0.4)
  expect_equal(
    dravik(x, successes / trials, family = "binomial", weights = trials)$pip,
    dravik(x, cbind(successes, trials - successes), family = "binomial")$pip,
    tolerance = 1e-10)
  expect_snapshot(error = TRUE, {
    dravik(x, cbind(y, -1), family = "binomial")
    dravik(x, y / 3 + 0.1, family = "binomial", weights = rep(1, 200) * 1.5)
  })
})
