# Credible intervals: quantiles of the spike-and-slab mixture.

test_that("quantiles of the mixture match a root search of its distribution", {
  cdf <- function(t, pip, m, s) {
    (1 - pip) * (t >= 0) + pip * pnorm(t, m, s)
  }
  cases <- expand.grid(pip = c(0.01, 0.3, 0.9, 0.999), m = c(-2, 0.4, 3),
                       s = c(0.1, 1))
  for (i in seq_len(nrow(cases))) {
    with(cases[i, ], {
      q <- spike_slab_quantile(c(0.025, 0.5, 0.975), pip, m, s)
      for (k in 1:3) {
        p <- c(0.025, 0.5, 0.975)[k]
        # the smallest t with F(t) >= p
        expect_gte(cdf(q[k], pip, m, s), p - 1e-9)
        if (q[k] != 0) {
          expect_equal(cdf(q[k], pip, m, s), p, tolerance = 1e-9)
        } else {
          expect_lte(cdf(-1e-12, pip, m, s), p + 1e-9)
        }
      }
    })
  }
})

test_that("confint reads the slabs back from the fit", {
  d <- sim_linear()
  fit <- dravik(d$x, d$y)
  ci <- confint(fit, level = 0.9)
  expect_equal(dimnames(ci), list(names(coef(fit)), c("5 %", "95 %")))
  slab <- slab_moments(coef(fit)[-1], fit$sd, fit$pip)
  # mean and variance of the mixture from the slab recover the fit's
  expect_equal(fit$pip * slab$mean, coef(fit)[-1])
  expect_equal(fit$pip * (slab$sd^2 + slab$mean^2) - coef(fit)[-1]^2,
               fit$sd^2)
  # a and b are in (PIP ~ 1): the Normal interval of the slab
  for (name in c("a", "b")) {
    j <- match(name, names(fit$pip))
    expect_equal(ci[name, ], slab$mean[[j]] + qnorm(c(0.05, 0.95)) *
                   slab$sd[[j]], ignore_attr = TRUE, tolerance = 1e-6)
  }
  # c and d are mostly out (PIP 0.2 to 0.3): the point mass covers 0
  expect_true(all(ci[c("c", "d"), 1] <= 0 & ci[c("c", "d"), 2] >= 0))
  # ... and a column with PIP 0 is exactly 0
  fit_k <- dravik(cbind(d$x, k = 1), d$y)
  expect_equal(confint(fit_k, "k"), matrix(0, 1, 2), ignore_attr = TRUE)
  expect_equal(confint(fit, 2:3), confint(fit)[c("a", "b"), ])
  sd0 <- sqrt(vcov(fit)[1, 1])
  expect_equal(ci[1, ], coef(fit)[[1]] + qnorm(c(0.05, 0.95)) * sd0,
               ignore_attr = TRUE)
  expect_snapshot(error = TRUE, {
    confint(fit, "e")
    confint(fit, 7)
    confint(fit, level = 1)
  })
})
