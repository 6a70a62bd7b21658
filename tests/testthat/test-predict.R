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
  # the covariates' sd: that of their fit given the predictors' part
  # (fit$covariates$sd), widened by the predictors' variance
  expect_true(all(sqrt(diag(v))[c("age", "sex")] >= fit$covariates$sd))
  expect_equal(summary(fit)$covariates$sd, unname(sqrt(diag(v))[c("age", "sex")]))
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

test_that("with covariates, vcov() and se.fit carry the predictors' variance through their fit", {
  d <- covariate_fixture()
  w <- rep(c(0.5, 1.5), 100)
  for (family in c("gaussian", "binomial")) {
    y <- if (family == "gaussian") d$y else d$yb
    fit <- dravik(d$x, y, family = family, covariates = d$cov, weights = w)
    # plain R: (b0, gamma) = U D'W (y - X b), U = (D'WD)^-1, at the weights
    # of that fit (glm's working weights for the logistic model)
    design <- cbind(1, d$cov)
    xb <- drop(d$x %*% coef(fit)[names(fit$pip)])
    rw <- if (family == "gaussian") w / mean(w) else {
      p <- plogis(fit$linear.predictors)
      w / mean(w) * p * (1 - p)
    }
    u <- solve(crossprod(design, rw * design))
    a <- u %*% crossprod(design, rw * d$x)
    s <- if (family == "gaussian") u / fit$settings$noise_precision else u
    lead <- s + a %*% (fit$sd^2 * t(a))
    v <- vcov(fit)
    expect_equal(unname(v[1:3, 1:3]), unname(lead), tolerance = 1e-5,
                 info = family)
    expect_equal(unname(v[1:3, -(1:3)]), unname(-a * rep(fit$sd^2, each = 3)),
                 tolerance = 1e-5, info = family)
    rows <- cbind(1, d$cov[1:4, ], d$x[1:4, ])
    se <- predict(fit, newx = d$x[1:4, ], covariates = d$cov[1:4, ],
                  se.fit = TRUE)$se.fit
    expect_equal(unname(se), sqrt(rowSums((rows %*% v) * rows)),
                 tolerance = 1e-8, info = family)
  }
})
