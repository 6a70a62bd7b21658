test_that("coef, vcov, confint, tidy, sigma and glance agree, covariates included", {
  d <- covariate_fixture()
  fit <- dravik(d$x, d$y, covariates = d$cov)
  b <- coef(fit)
  expect_identical(names(b), c("(Intercept)", "age", "sex", paste0("x", 1:30)))
  expect_equal(fit$linear.predictors,
               drop(cbind(1, d$cov, d$x) %*% b), tolerance = 1e-10,
               ignore_attr = TRUE)
  v <- vcov(fit)
  expect_identical(dimnames(v), list(names(b), names(b)))
  expect_equal(sqrt(diag(v))[c("age", "sex")], fit$covariates$sd)
  expect_equal(sqrt(diag(v))[names(fit$sd)], fit$sd)
  expect_identical(rownames(confint(fit)), names(b))
  td <- generics::tidy(fit)
  expect_identical(td$term, names(b))
  expect_equal(td$estimate, unname(b))
  expect_equal(td$std.error, unname(sqrt(diag(v))))
  # one sigma: the noise sd the posterior was fitted with
  lin <- dravik(mpg ~ ., data = mtcars)
  expect_equal(sigma(lin), 1 / sqrt(lin$settings$noise_precision))
  expect_equal(generics::glance(lin)$sigma, sigma(lin))
  expect_equal(df.residual(lin), 32 - 1 - sum(lin$pip))
  expect_snapshot(error = TRUE, {
    AIC(lin)
    BIC(lin)
    extractAIC(lin)
    anova(lin, lin)
  })
})

test_that("predict() gives NA for NA rows, takes sparse newx and gives se.fit", {
  d <- sim_linear()
  fit <- dravik(d$x, d$y)
  new <- d$x[1:4, ]
  new[2, 3] <- NA
  out <- predict(fit, newx = new)
  expect_true(is.na(out[2]))
  expect_equal(out[-2], predict(fit, newx = d$x[c(1, 3, 4), ]))
  expect_length(predict(fit, newx = new, na.action = na.omit), 3L)
  sparse <- Matrix::Matrix(d$x[1:5, ], sparse = TRUE)
  expect_equal(predict(fit, newx = sparse), predict(fit, newx = d$x[1:5, ]))
  # se.fit against the quadratic form of vcov() in plain R
  se <- predict(fit, newx = d$x[1:5, ], se.fit = TRUE)
  design <- cbind(1, d$x[1:5, ])
  expect_equal(se$se.fit, sqrt(rowSums((design %*% vcov(fit)) * design)),
               tolerance = 1e-10)
  expect_equal(se$residual.scale, sigma(fit))
  b <- dravik(am ~ hp + wt, data = mtcars, family = "binomial")
  resp <- predict(b, newdata = mtcars[1:3, ], type = "response", se.fit = TRUE)
  link <- predict(b, newdata = mtcars[1:3, ], se.fit = TRUE)
  expect_equal(resp$se.fit, link$se.fit * resp$fit * (1 - resp$fit))
  expect_equal(predict(b, se.fit = TRUE)$se.fit[1:3], link$se.fit,
               ignore_attr = TRUE)
  nad <- mtcars[1:3, ]
  nad$hp[1] <- NA
  expect_true(is.na(predict(b, newdata = nad)[1]))
  expect_snapshot(error = TRUE, {
    predict(fit, newx = d$x[, 1:2])
    predict(fit, newx = letters)
    predict(b, type = "class", se.fit = TRUE)
  })
})
