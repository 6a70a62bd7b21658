# The logistic posterior at the likelihood's own curvature, against
# Laplace's method on the same model and hyperparameters
# (laplace_log_marginal(), helper-exact.R).

test_that("a logistic predictor's inclusion is Laplace's given the others", {
  # one strong predictor and a weak one, at the weak one's evidence
  # between nothing and sure; the bound's own probabilities (raw$omega)
  # were off by up to 0.09 here, too low where the evidence is modest and
  # too high where it is strong
  gaps <- NULL
  for (seed in c(2, 4, 6, 8)) {
    set.seed(seed)
    n <- 1500
    p <- 20
    x <- matrix(rnorm(n * p), n, p)
    y <- rbinom(n, 1, plogis(0.3 + 1.5 * x[, 1] + 0.13 * x[, 2]))
    fit <- dravik(x, y, family = "binomial", refits = 0,
                  credible_sets = FALSE, exact = FALSE, prior_odds = 0.05,
                  slab_precision = 1)
    xs <- scale(x) * sqrt(n / (n - 1))
    v <- 1 / fit$raw$tau_b
    pi <- fit$settings$prior_inclusion
    others <- setdiff(which(fit$pip > 0.5), 2)
    expect_equal(others, 1)
    laplace <- plogis(
      laplace_log_marginal(cbind(1, xs[, c(others, 2)]), y, v) -
        laplace_log_marginal(cbind(1, xs[, others, drop = FALSE]), y, v) +
        qlogis(pi))
    gaps <- rbind(gaps, c(fit = abs(fit$pip[[2]] - laplace),
                          bound = abs(drop(fit$raw$omega)[3] - laplace)))
  }
  expect_lt(max(gaps[, "fit"]), 0.04)
  expect_lt(mean(gaps[, "fit"]), 0.5 * mean(gaps[, "bound"]))
})

test_that("the moved posterior is the plain-R Laplace step of the low-level fit", {
  set.seed(3)
  n <- 400
  x <- matrix(rnorm(n * 6), n, 6)
  y <- rbinom(n, 1, plogis(-0.5 + x[, 1] - 0.4 * x[, 3]))
  fit <- dravik(x, y, family = "binomial", refits = 0, credible_sets = FALSE,
                exact = FALSE, update_order = 1:6)
  s <- scale(x) * sqrt(n / (n - 1))
  moved <- plain_curvature(cbind(1, s), y, fit$raw)
  expect_equal(unname(fit$pip), drop(moved$omega)[-1], tolerance = 1e-10)
  scale <- attr(scale(x), "scaled:scale") * sqrt((n - 1) / n)
  b <- drop(moved$omega * moved$mu)[-1] / scale
  expect_equal(unname(coef(fit)[-1]), b, tolerance = 1e-10)
  # the low-level result is the sweeps' own, untouched
  expect_false(isTRUE(all.equal(drop(fit$raw$omega)[-1], unname(fit$pip))))
})

test_that("near-copies share one logistic effect as Laplace's method does", {
  # two predictors at r = 0.87, the second causal, one other effect: the
  # set step's split of the effect between the copies against the
  # Laplace marginal likelihoods of the two one-copy models (the bound's
  # expansion gave 0.986 and 0.282 for the first copy's share)
  for (case in list(c(seed = 1, laplace = 0.93), c(seed = 4, laplace = 0.325))) {
    set.seed(case[["seed"]])
    n <- 1000
    p <- 20
    z <- rnorm(n)
    x <- cbind(z + rnorm(n, sd = 0.4), z + rnorm(n, sd = 0.4),
               matrix(rnorm(n * (p - 2)), n))
    y <- rbinom(n, 1, plogis(-0.4 + 0.5 * x[, 2] + 1.2 * x[, 5]))
    fit <- dravik(x, y, family = "binomial", exact = FALSE)
    xs <- scale(x) * sqrt(n / (n - 1))
    v <- 1 / fit$raw$tau_b
    laplace <- plogis(laplace_log_marginal(cbind(1, xs[, c(5, 1)]), y, v) -
                        laplace_log_marginal(cbind(1, xs[, c(5, 2)]), y, v))
    expect_equal(laplace, case[["laplace"]], tolerance = 0.01)
    expect_equal(fit$pip[[1]] / sum(fit$pip[1:2]), laplace, tolerance = 0.03)
    expect_equal(sum(fit$pip[1:2]), 1, tolerance = 0.01)
  }
})
