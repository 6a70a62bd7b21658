# logLik is the evidence lower bound.

test_that("the bound is on the scale of y and averages its components", {
  d <- sim_linear()
  fit <- dravik(d$x, d$y)
  ll <- logLik(fit)
  expect_s3_class(ll, "logLik")
  expect_equal(attr(ll, "df"), sum(fit$pip) + 2)
  expect_equal(attr(ll, "nobs"), 80L)
  # the density of 10 y is that of y divided by 10 in every row
  fit10 <- dravik(d$x, 10 * d$y)
  expect_equal(as.numeric(logLik(fit10)), as.numeric(ll) - 80 * log(10),
               tolerance = 1e-6)
  # an averaged fit: the evidence of the mixture with equal prior weights
  avg <- dravik(d$x, d$y, prior_grid = c(1, 2, 3))
  bounds <- avg$components$bound
  scale <- sqrt(mean((d$y - mean(d$y))^2))
  expect_equal(as.numeric(logLik(avg)),
               log(mean(exp(bounds))) - 80 * log(scale))
  b <- sim_binary()
  fb <- dravik(b$x, b$y, family = "binomial")
  expect_equal(attr(logLik(fb), "df"), sum(fb$pip) + 1)
  # a bound on the evidence is below the likelihood at its best
  ref <- glm(b$y ~ b$x, family = binomial)
  expect_lt(as.numeric(logLik(fb)), as.numeric(logLik(ref)))
})
