# What the methods return: shapes, names, scales, and the raw fit kept.

fits <- function() {
  d <- sim_linear()
  b <- sim_binary()
  list(
    alpha = dravik(d$x, d$y),
    gamma = dravik(d$x, d$y, hierarchy = "gamma"),
    logistic = dravik(b$x, b$y, family = "binomial")
  )
}

test_that("coef, fitted and predict have the documented shapes", {
  for (fit in fits()) {
    p <- length(fit$pip)
    n <- length(fit$y)
    expect_named(coef(fit), c("(Intercept)", "a", "b", "c", "d"))
    expect_length(fitted(fit), n)
    expect_equal(predict(fit), fit$linear.predictors)
    expect_true(all(fit$pip >= 0 & fit$pip <= 1))
    expect_true(all(fit$sd >= 0))
    expect_false(is.null(fit$raw$omega))
  }
})

test_that("predict works on new rows, by position or by column name", {
  b <- sim_binary()
  fit <- dravik(b$x, b$y, family = "binomial")
  new <- b$x[1:3, ] + 1
  link <- drop(cbind(1, new) %*% coef(fit))
  expect_equal(predict(fit, newdata = new), link)
  # the probability averaged over the posterior of the linear predictor
  # (test-predictive.R), between 1/2 and the one at the posterior means
  response <- predict(fit, newdata = new, type = "response")
  expect_true(all(sign(response - 0.5) == sign(plogis(link) - 0.5) &
                    abs(response - 0.5) <= abs(plogis(link) - 0.5)))
  expect_equal(predict(fit, newdata = new[, 4:1]), link)
  expect_equal(predict(fit, newdata = unname(new)), unname(link))
  expect_equal(predict(fit, newdata = as.data.frame(new)), link)
  expect_equal(predict(fit, type = "response"),
               predict(fit, newdata = b$x, type = "response"),
               ignore_attr = TRUE)
  expect_snapshot(error = TRUE, predict(fit, newdata = unname(new[, 1:3])))
  expect_snapshot(error = TRUE, predict(fit, newdata = letters))
  expect_snapshot(error = TRUE, predict(fit, type = "prob"))
})

test_that("new rows are matched by name only where every name says one column", {
  d <- sim_linear()
  # the plain-R linear predictor of rows `x` in the fit's column order
  link <- function(fit, x) drop(cbind(1, x) %*% coef(fit))
  twice <- d$x
  colnames(twice) <- c("a", "a", "c", "d")
  fit <- dravik(twice, d$y)
  # by name, both "a" columns would read the first: by position instead
  expect_equal(predict(fit, newx = twice), link(fit, d$x), ignore_attr = TRUE)
  expect_equal(predict(fit, newx = twice), fitted(fit), ignore_attr = TRUE)
  unique_fit <- dravik(d$x, d$y)
  # a name the fit needs, twice among the new columns: which one is meant?
  extra <- cbind(d$x[1:3, ], a = 0)
  expect_snapshot(error = TRUE, {
    predict(fit, newx = cbind(twice[1:3, ], e = 1))
    predict(unique_fit, newx = extra)
  })
})

test_that("summary ranks predictors by inclusion probability", {
  fit <- fits()$gamma
  s <- summary(fit, top = 3)
  expect_s3_class(s, "summary.dravik")
  expect_equal(dim(s$coefficients), c(3L, 3L))
  expect_named(s$coefficients, c("pip", "mean", "sd"))
  expect_equal(rownames(s$coefficients)[1:2], c("a", "b"))
  expect_true(!is.unsorted(rev(s$coefficients$pip)))
  expect_equal(s$coefficients$mean, unname(coef(fit)[rownames(s$coefficients)]))
  expect_equal(nrow(summary(fit, top = 100)$coefficients), 4L)
  expect_snapshot(error = TRUE, summary(fit, top = 0))
})

test_that("print and summary print what matters and return invisibly", {
  for (fit in fits()) {
    expect_output(expect_invisible(print(fit)),
                  "observations, 4 predictors\nConverged after \\d+ sweeps")
    expect_output(expect_invisible(print(summary(fit))),
                  "predictors by posterior inclusion probability:\n +pip +mean +sd\na ")
  }
  d <- sim_linear()
  expect_output(print(suppressWarnings(dravik(d$x, d$y, max_iter = 1, tol = 0))),
                "Did NOT converge in 1 sweeps")
})

test_that("predict takes glmnet's newx and refuses what it cannot do", {
  d <- sim_linear()
  fit <- dravik(d$x, d$y)
  link <- drop(cbind(1, d$x[1:3, ]) %*% coef(fit))
  expect_equal(predict(fit, newx = d$x[1:3, ]), link)
  expect_snapshot(error = TRUE, {
    predict(fit, d$x[1:3, ], se.fit = "yes")
    predict(fit, interval = "confidence")
    predict(fit, newx = d$x, s = 0.1)
    predict(fit, newdata = d$x, newx = d$x)
    predict(fit, type = "class")
  })
})

test_that("predict type = \"class\" gives the more probable outcome", {
  b <- sim_binary()
  cases <- list(
    list(y = b$y, levels = c("0", "1")),
    list(y = b$y == 1, levels = c("FALSE", "TRUE")),
    list(y = factor(c("no", "yes")[b$y + 1]), levels = c("no", "yes"))
  )
  for (case in cases) {
    fit <- dravik(b$x, case$y, family = "binomial")
    class <- predict(fit, type = "class")
    expect_equal(levels(class), case$levels)
    expect_equal(class == case$levels[2], fitted(fit) > 0.5)
    new <- predict(fit, newx = b$x[1:5, ], type = "class")
    expect_equal(as.character(new), as.character(class[1:5]))
  }
})

test_that("a one-column matrix or data frame is a response", {
  d <- sim_linear()
  ref <- coef(dravik(d$x, d$y))
  expect_equal(coef(dravik(d$x, matrix(d$y))), ref)
  expect_equal(coef(dravik(d$x, data.frame(y = d$y))), ref)
  b <- sim_binary()
  expect_equal(coef(dravik(b$x, matrix(b$y), family = "binomial")),
               coef(dravik(b$x, b$y, family = "binomial")))
})
