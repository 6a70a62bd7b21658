# The accessors of stats on a fit, against lm, glm and plain formulas.

test_that("nobs, family, deviance and residuals are glm's at the posterior means", {
  b <- sim_binary()
  d <- sim_linear()
  fits <- list(dravik(d$x, d$y), dravik(d$x, d$y, hierarchy = "gamma"),
               dravik(b$x, b$y, family = "binomial"))
  for (fit in fits) {
    y <- fit$y
    mu <- fitted(fit)
    expect_equal(nobs(fit), length(y))
    expect_equal(residuals(fit, type = "response"), y - mu)
    if (family(fit)$family == "gaussian") {
      expect_true(isTRUE(all.equal(family(fit), gaussian())))
      expect_equal(deviance(fit), sum((y - mu)^2))
      for (type in c("deviance", "pearson", "working")) {
        expect_equal(residuals(fit, type = type), y - mu)
      }
    } else {
      expect_true(isTRUE(all.equal(family(fit), binomial())))
      loglik <- y * log(mu) + (1 - y) * log(1 - mu)
      expect_equal(deviance(fit), -2 * sum(loglik))
      expect_equal(residuals(fit), sign(y - mu) * sqrt(-2 * loglik))
      expect_equal(residuals(fit, "pearson"), (y - mu) / sqrt(mu * (1 - mu)))
      expect_equal(residuals(fit, "working"), (y - mu) / (mu * (1 - mu)))
    }
  }
  expect_snapshot(error = TRUE, residuals(fits[[1]], type = "partial"))
})

test_that("model.frame and model.matrix rebuild the data as lm does", {
  df <- mtcars
  df$cyl <- factor(df$cyl)
  df$hp[5] <- NA
  fit <- dravik(mpg ~ wt + cyl + log(hp), data = df, subset = gear > 3)
  ref <- lm(mpg ~ wt + cyl + log(hp), data = df, subset = gear > 3)
  expect_equal(model.frame(fit), model.frame(ref), ignore_attr = TRUE)
  expect_equal(model.matrix(fit), model.matrix(ref), ignore_attr = TRUE)
  expect_equal(nrow(model.frame(fit, data = df[1:20, ])),
               nrow(model.frame(ref, data = df[1:20, ])))
  expect_equal(formula(fit), mpg ~ wt + cyl + log(hp), ignore_attr = TRUE)
  d <- sim_linear()
  fx <- dravik(d$x, d$y)
  expect_snapshot(error = TRUE, model.frame(fx))
})

test_that("vcov is the factorised posterior's, the intercept from the means", {
  b <- sim_binary()
  d <- sim_linear()
  for (fit in list(dravik(d$x, d$y), dravik(b$x, b$y, family = "binomial"))) {
    v <- vcov(fit)
    expect_equal(dimnames(v), list(names(coef(fit)), names(coef(fit))))
    # intercept = b0 - sum(center * beta), b0 and the betas independent;
    # b0 is the mean of y (known) in the linear models
    v0 <- if (family(fit)$family == "binomial") drop(fit$raw$sigma)[1]^2 else 0
    jac <- rbind(c(1, -fit$center), cbind(0, diag(length(fit$pip))))
    expect_equal(v, jac %*% diag(c(v0, fit$sd^2)) %*% t(jac),
                 ignore_attr = TRUE)
  }
})
