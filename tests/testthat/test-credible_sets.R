# Credible sets, and how dravik() reports them.

test_that("a set is the smallest reaching the coverage, with its purity", {
  set.seed(31)
  n <- 50
  x <- scale(matrix(rnorm(n * 6), n, 6))
  x[, 2] <- drop(scale(x[, 1] + rnorm(n, sd = 0.3)))
  x[, 3] <- drop(scale(x[, 1] + rnorm(n, sd = 0.6)))
  # an effect is held over the predictors it can sit on, its members
  effect <- function(members, alpha, log_bf) {
    list(members = members, alpha = alpha, mu = numeric(length(alpha)),
         mu2 = numeric(length(alpha)), v = 1, log_bf = log_bf)
  }
  shared <- list(effects = list(
    effect(1:6, c(0.5, 0.3, 0.16, 0.02, 0.01, 0.01), 4),
    effect(c(2, 4, 6), c(0.02, 0.97, 0.01), 9),
    # the same predictors as the first, weaker: reported once
    effect(c(1, 2, 3, 5), c(0.45, 0.35, 0.17, 0.03), 2),
    # spread over unrelated predictors: impure
    effect(c(1, 4, 5, 6), c(0.03, 0.3, 0.34, 0.33), 1)
  ))
  sets <- dravik:::credible_sets(shared, x, letters[1:6], coverage = 0.95,
                                 min_purity = 0.5)
  expect_length(sets, 2)
  expect_equal(sets[[1]]$index, 4L)
  expect_equal(sets[[1]]$coverage, 0.97)
  expect_equal(sets[[1]]$log_bf, 9)
  expect_equal(sets[[2]]$index, 1:3)
  expect_equal(sets[[2]]$variables, c("a", "b", "c"))
  expect_equal(sets[[2]]$coverage, 0.96)
  expect_equal(sets[[2]]$purity, min(abs(cor(x[, 1:3]))))
  # a lower coverage needs fewer predictors; no purity threshold keeps
  # the impure set
  expect_equal(dravik:::credible_sets(shared, x, letters[1:6],
                                      coverage = 0.7)[[2]]$index, 1:2)
  all <- dravik:::credible_sets(shared, x, letters[1:6], min_purity = 0)
  expect_length(all, 3)
  expect_equal(all[[3]]$purity, min(abs(cor(x[, 4:6]))))
  # the table has one row per set
  table <- dravik:::sets_table(sets)
  expect_equal(table$size, c(1L, 3L))
  expect_equal(table$variables, c("d", "a, b, c"))
  expect_equal(nrow(dravik:::sets_table(list())), 0L)
})

test_that("the purity of a large set is read from its most probable predictors", {
  # 150 predictors, the effect on the last 140; its set holds 100 copies
  # of one signal, the predictors it most likely sits on, and 10 unrelated
  # ones. Purity is read from 100 predictors at most: the copies.
  set.seed(33)
  n <- 80
  z <- rnorm(n)
  x <- cbind(matrix(rnorm(n * 20), n),
             z + matrix(rnorm(n * 120, sd = 0.2), n),
             matrix(rnorm(n * 10), n))
  x <- scale(x)
  alpha <- c(rep(0.006, 10), rep(0.0092, 100), rep(0.001, 20), rep(0, 10))
  shared <- list(effects = list(list(members = 11:150, alpha = alpha,
                                     v = 1, log_bf = 3)))
  sets <- dravik:::credible_sets(shared, x, paste0("v", 1:150),
                                 coverage = 0.975, min_purity = 0)
  expect_equal(sets[[1]]$index, 11:120)
  expect_equal(sets[[1]]$coverage, 0.98)
  expect_equal(sets[[1]]$purity, min(abs(cor(x[, 21:120]))))
  expect_lt(min(abs(cor(x[, 11:120]))), 0.1)
})

test_that("dravik() shares the inclusion of near-copies and reports their set", {
  set.seed(32)
  n <- 300
  z <- rnorm(n)
  x <- cbind(z + rnorm(n, sd = 0.05), z + rnorm(n, sd = 0.05),
             matrix(rnorm(n * 8), n, 8))
  colnames(x) <- paste0("v", 1:10)
  y <- z + rnorm(n)
  single <- dravik(x, y, credible_sets = FALSE, exact = FALSE)
  expect_null(single$sets)
  expect_gt(max(single$pip[1:2]), 0.95)
  expect_lt(min(single$pip[1:2]), 0.1)
  # the credible-set step (small designs are enumerated by default)
  fit <- dravik(x, y, exact = FALSE)
  expect_equal(sum(fit$pip[1:2]), 1, tolerance = 0.05)
  expect_gt(min(fit$pip[1:2]), 0.1)
  expect_equal(fit$sets[[1]]$variables, c("v1", "v2"))
  expect_named(fit$sets[[1]], c("variables", "index", "coverage", "purity",
                                "log_bf"))
  s <- summary(fit)$sets
  expect_s3_class(s, "data.frame")
  expect_equal(nrow(s), length(fit$sets))
  expect_output(print(fit), "95% credible sets \\(1\\):\n  \\{v1, v2\\}")
  expect_output(print(summary(fit)), "credible sets")

  # the logistic model alike
  yb <- rbinom(n, 1, plogis(1.5 * z))
  fb <- dravik(x, yb, family = "binomial", exact = FALSE)
  expect_equal(fb$sets[[1]]$index, 1:2)
  expect_equal(sum(fb$pip[1:2]), 1, tolerance = 0.05)
})

test_that("the shared fit is the layer applied to the fit without it", {
  d <- sim_linear()
  single <- dravik(d$x, d$y, credible_sets = FALSE, exact = FALSE)
  fit <- dravik(d$x, d$y, exact = FALSE)
  s <- standardised(d$x)
  y_scale <- sqrt(mean((d$y - mean(d$y))^2))
  start <- list(pip = unname(single$pip),
                mean = unname(coef(single)[-1]) * s$scale / y_scale,
                var = (unname(single$sd) * s$scale / y_scale)^2)
  # every effect has the fit's slab variance: the mean second moment of
  # the included coefficients
  slab <- sum(start$var + start$mean^2) / sum(start$pip)
  shared <- dravik:::shared_inclusion(s$x, (d$y - mean(d$y)) / y_scale,
                                      gaussian(), start,
                                      xtx = rep(nrow(d$x), 4),
                                      tau = single$settings$tau_e, v = slab,
                                      neighbourhood = 0.5)
  expect_equal(unname(fit$pip), shared$pip, tolerance = 1e-8)
  expect_equal(unname(coef(fit)[-1]),
               unname(shared$mean * y_scale / s$scale),
               tolerance = 1e-8)
})

test_that("the set arguments are checked", {
  d <- sim_linear()
  expect_snapshot(error = TRUE, {
    dravik(d$x, d$y, coverage = 1)
    dravik(d$x, d$y, min_purity = -0.1)
    dravik(d$x, d$y, credible_sets = NA)
  })
})

test_that("an effect gets a set only if its own evidence makes it as likely as the coverage", {
  x <- matrix(rnorm(40), 20, 2)
  effect <- function(members, log_bf) {
    list(members = members, alpha = rep(1 / length(members), length(members)),
         mu = numeric(length(members)), mu2 = numeric(length(members)),
         v = 1, log_bf = log_bf)
  }
  # P(exists) = q BF / (q BF + 1 - q), q = 1 - (1 - pi)^m: at pi = 0.2 and
  # one member, 95% needs log BF >= log(19 * 4)
  edge <- log(19 * 4)
  cases <- list(list(m = 1L, log_bf = edge + 1e-9, kept = TRUE),
                list(m = 1L, log_bf = edge - 1e-6, kept = FALSE),
                list(m = 1L, log_bf = 0, kept = FALSE),
                # two members: q = 0.36
                list(m = 1:2, log_bf = log(19 * 0.64 / 0.36) + 1e-9, kept = TRUE))
  for (case in cases) {
    sets <- dravik:::credible_sets(list(effects = list(effect(case$m, case$log_bf))),
                                   x, c("a", "b"), min_purity = 0,
                                   prior_inclusion = 0.2)
    expect_identical(length(sets) == 1L, case$kept, info = case$log_bf)
  }
})

test_that("pure noise gives no credible set and PIPs about the prior, at small p too", {
  for (family in c("gaussian", "binomial")) {
    for (p in c(3, 5, 10)) {
      pips <- priors <- numeric(0)
      for (seed in 1:4) {
        set.seed(100 * p + seed)
        x <- matrix(rnorm(200 * p), 200, p)
        y <- if (family == "gaussian") rnorm(200) else rbinom(200, 1, 0.5)
        fit <- dravik(x, y, family = family)
        expect_length(fit$sets, 0L)
        pips <- c(pips, mean(fit$pip))
        priors <- c(priors, fit$settings$prior_inclusion)
      }
      # the prior gives no predictor more than one chance in three; the
      # PIPs stay near it (bench/null has the rates over 20 replicates)
      expect_lte(max(priors), 0.4)
      expect_lt(mean(pips), 1.25 * mean(priors))
    }
  }
})
