# Posterior summaries on the scale of the data, checked against closed
# forms and against glm().

test_that("coefficients and sds on the scale of x match a hand computation", {
  # Orthogonal centred columns: one sweep of coordinate ascent gives each
  # coefficient in closed form, whatever the visiting order. A Gamma prior
  # of huge shape and rate holds the slab precision at 1.
  set.seed(3)
  n <- 60
  z <- qr.Q(qr(cbind(1, matrix(rnorm(n * 3), n))))[, -1] * sqrt(n)
  center <- c(5, -2, 100)
  scale <- c(3, 0.5, 20)
  x <- sweep(sweep(z, 2, scale, "*"), 2, center, "+")
  y <- 10 + drop(z %*% c(1.5, -0.3, 0)) + rnorm(n)
  tau_e <- 2
  fit <- dravik(x, y, hierarchy = "gamma", gamma_shape = 1e9,
                gamma_rate = 1e9, noise_precision = tau_e,
                expected_predictors = 1, refits = 0, credible_sets = FALSE,
                exact = FALSE)

  sigma <- 1 / sqrt((n + 1) * tau_e)
  mu <- drop(crossprod(z, y)) / (n + 1)
  # the sweep adds 1/2 to the prior log-odds, and the front door passes
  # them lowered by as much: the prior odds 1/2 are those applied
  logit <- 0.5 * (mu / sigma)^2 + log(1 / 2) +
    log(sqrt(tau_e) * sigma)
  omega <- plogis(logit)
  beta <- omega * mu / scale
  expect_equal(unname(fit$pip), omega, tolerance = 1e-6)
  expect_equal(unname(coef(fit)),
               c(mean(y) - sum(center * beta), beta), tolerance = 1e-6)
  expect_equal(unname(fit$sd),
               sqrt(omega * (mu^2 * (1 - omega) + sigma^2)) / scale,
               tolerance = 1e-6)
  expect_equal(fitted(fit), drop(cbind(1, x) %*% coef(fit)))
})

test_that("the alpha-remap slab sds are recovered from the compiled list", {
  # One coordinate, X = (1, 1), y = (1, 1): after the first sweep the slab
  # sd is |alpha| / sqrt(3), with alpha in closed form.
  omega <- plogis(2 / 3 + 0.5 - log(3) / 2)
  w <- 2 * omega / 3
  w_squared <- 2 * (w^2 + 4 / 9 * omega * (1 - omega) + omega / 3)
  alpha <- (2 * w + 1) / (1 + w_squared)
  x <- matrix(1, 2, 1)
  converged <- fit_linear_alpha_remap(x, c(1, 1), tol = 0.1)
  ran_out <- fit_linear_alpha_remap(x, c(1, 1), tol = 0.01, max_iter = 1)
  expect_true(converged$converged)
  expect_false(ran_out$converged)
  for (raw in list(converged, ran_out)) {
    expect_equal(dravik:::alpha_remap_sigma(raw, 2, 1, 1),
                 abs(alpha) / sqrt(3), tolerance = 1e-12)
  }

  # Over many sweeps: the converged fit (last alpha cut from the history)
  # and the same sweeps run out (last alpha kept) agree.
  d <- sim_linear(n = 50, seed = 7)
  fit <- dravik(d$x, d$y, refits = 0)
  expect_true(fit$converged)
  expect_gt(fit$sweeps, 3)
  expect_warning(
    same <- dravik(d$x, d$y, max_iter = fit$sweeps, tol = 0, refits = 0),
    class = "dravik_warning_convergence"
  )
  expect_equal(same$raw$alpha_vec[seq_len(fit$sweeps - 1)],
               fit$raw$alpha_vec)
  expect_equal(same$sd, fit$sd, tolerance = 1e-10)
})

test_that("the logistic fit is close to glm() with strong, balanced signal", {
  set.seed(11)
  n <- 3000
  z <- matrix(rnorm(n * 2), n, 2)
  x <- sweep(sweep(z, 2, c(4, 0.25), "*"), 2, c(10, -3), "+")
  y <- rbinom(n, 1, plogis(drop(z %*% c(1, -0.8))))
  fit <- dravik(x, y, family = "binomial")
  ref <- coef(glm(y ~ x, family = binomial))
  expect_equal(unname(fit$pip), c(1, 1))
  # variational and maximum-likelihood estimates agree to a few percent
  expect_equal(unname(coef(fit)), unname(ref), tolerance = 0.1)
  expect_equal(fitted(fit), plogis(drop(cbind(1, x) %*% coef(fit))))
})

test_that("unbalanced classes do not collapse the logistic slopes", {
  # infert has one case for two controls. The scale factor must use the
  # bound's centred response y - 1/2: with the raw 0/1 response it carried a
  # bias of sum(Xw) / 2 that drove every slope to zero here.
  fit <- dravik(case ~ age + parity + induced + spontaneous, data = infert,
                family = "binomial")
  ref <- coef(glm(case ~ age + parity + induced + spontaneous,
                  data = infert, family = binomial))
  strong <- c("parity", "induced", "spontaneous")
  expect_true(all(fit$pip[strong] > 0.99))
  expect_equal(sign(coef(fit)[strong]), sign(ref[strong]))
  expect_true(all(abs(coef(fit)[strong]) > 0.4 * abs(ref[strong])))
})

test_that("a constant column is left out and costs nothing", {
  d <- sim_linear()
  x <- cbind(d$x, const = 7)
  # the same prior odds with and without the constant column (the refit's
  # update of the odds counts every column)
  fit <- dravik(x, d$y, prior_odds = 0.5, refits = 0)
  expect_length(fit$raw$mu, 4)
  expect_equal(coef(fit)[["const"]], 0)
  expect_equal(fit$scale[[5]], 1)
  expect_equal(coef(fit)[1:5],
               coef(dravik(d$x, d$y, prior_odds = 0.5, refits = 0)),
               tolerance = 1e-6)
})

test_that("update orders: marginal by default, natural, random with R's seed, given", {
  d <- sim_linear()
  order_of <- function(...) {
    suppressWarnings(dravik(d$x, d$y, max_iter = 1, ...))$settings$update_order
  }
  expect_equal(order_of(update_order = "natural"), 1:4)
  expect_equal(order_of(), order_of(update_order = "marginal"))
  set.seed(5)
  first <- order_of(update_order = "random")
  set.seed(5)
  expect_equal(order_of(update_order = "random"), first)
  expect_setequal(first, 1:4)
  # a, b carry the signal (2 and -1.5 per sd); c, d none
  expect_equal(order_of(update_order = "marginal")[1:2], c(1, 2))
  expect_equal(order_of(update_order = c(3, 1, 4, 2)), c(3, 1, 4, 2))
})

test_that("running out of sweeps warns, with the fit still returned", {
  d <- sim_linear()
  for (hierarchy in c("alpha_remap", "gamma")) {
    expect_warning(fit <- dravik(d$x, d$y, hierarchy = hierarchy,
                                 max_iter = 1, tol = 0),
                   "did not converge in 1 sweeps",
                   class = "dravik_warning_convergence")
    expect_false(fit$converged)
    expect_equal(fit$sweeps, 1)
  }
  b <- sim_binary()
  expect_warning(dravik(b$x, b$y, family = "binomial", max_iter = 2, tol = 0),
                 class = "dravik_warning_convergence")
})

test_that("with coef_tol a fit stops at the first sweep where the PIPs and the coefficients have both settled", {
  # The path of a fit does not depend on its stopping rule, so fits capped
  # at k sweeps replay it; w = pip * mu on the standardised scale. (The
  # alpha remap's path with coef_tol is that of its extrapolated runs, see
  # the next test.)
  d <- sim_linear(n = 50, seed = 7)
  coef_tol <- 1e-3
  entropy <- function(w) {
    ifelse(w > 0 & w < 1, -(w * log2(w) + (1 - w) * log2(1 - w)), 0)
  }
  fit <- dravik(d$x, d$y, hierarchy = "gamma", refits = 0,
                coef_tol = coef_tol)
  expect_true(fit$converged)
  states <- lapply(seq_len(fit$sweeps), function(k) {
    capped <- suppressWarnings(
      dravik(d$x, d$y, hierarchy = "gamma", refits = 0, coef_tol = FALSE,
             max_iter = k, tol = 0)
    )
    list(omega = drop(capped$raw$omega),
         w = drop(capped$raw$omega * capped$raw$mu))
  })
  states <- c(list(list(omega = rep(0.5, 4), w = rep(0, 4))), states)
  settled <- vapply(seq_len(fit$sweeps), function(k) {
    now <- states[[k + 1]]
    before <- states[[k]]
    max(abs(entropy(now$omega) - entropy(before$omega))) <= 1e-4 &&
      max(abs(now$w - before$w)) <= coef_tol
  }, NA)
  expect_equal(which(settled)[1], fit$sweeps)
  expect_equal(drop(fit$raw$omega), states[[fit$sweeps + 1]]$omega,
               tolerance = 1e-12)
})

test_that("the default alpha-remap fit gets nearer its fixed point than its own rule, in fewer sweeps", {
  # The fixed point: the model's own rule run to a far smaller tol.
  set.seed(21)
  n <- 200
  p <- 60
  x <- matrix(rnorm(n * p), n)
  y <- drop(x[, 1:5] %*% c(1, -0.8, 0.6, -0.5, 0.4)) + rnorm(n)
  fit <- dravik(x, y)
  own <- dravik(x, y, coef_tol = FALSE)
  fixed <- dravik(x, y, coef_tol = FALSE, tol = 1e-10, max_iter = 10000)
  expect_true(fit$converged)
  expect_lt(fit$total_sweeps, own$total_sweeps / 2)
  expect_lt(max(abs(fit$pip - fixed$pip)), max(abs(own$pip - fixed$pip)))
  expect_lt(max(abs(coef(fit) - coef(fixed))),
            max(abs(coef(own) - coef(fixed))))
  # every run's sweeps and traces are kept
  expect_length(fit$history$alpha, fit$sweeps - 1)
  expect_length(fit$raw$alpha_vec, fit$sweeps - 1)
  expect_identical(fit$raw$iterations, fit$sweeps - 1)
  # max_iter counts the sweeps of every run
  capped <- suppressWarnings(dravik(x, y, max_iter = 7, refits = 0))
  expect_identical(capped$sweeps, 7)
  expect_length(capped$history$alpha, 7)
})

test_that("a logistic fit with coef_tol runs through the front door's rule", {
  b <- sim_binary()
  own <- dravik(b$x, b$y, family = "binomial", coef_tol = FALSE)
  fit <- dravik(b$x, b$y, family = "binomial", coef_tol = 1e-8)
  expect_true(fit$converged)
  expect_gte(fit$sweeps, own$sweeps)
  # the low-level list's layout (but for the settling check's record,
  # kept only by a fit whose coefficients never settled)
  expect_named(fit$raw, setdiff(names(own$raw), "coefficient_change"))
  expect_identical(dim(fit$raw$alpha_vec), c(1000L, 1L))
  expect_identical(fit$raw$alpha_vec[fit$sweeps], fit$raw$alpha)
  expect_identical(fit$history$alpha, fit$raw$alpha_vec[seq_len(fit$sweeps)])
  # its own rule is the front door's at coef_tol = tol: the same fit
  at_tol <- dravik(b$x, b$y, family = "binomial", coef_tol = own$settings$tol)
  expect_identical(at_tol$pip, own$pip)
  expect_identical(at_tol$total_sweeps, own$total_sweeps)
  # the small PIPs drift by less than tol a sweep for hundreds of sweeps:
  # near, not at, the tight fit's (0.095 against 0.113 here)
  expect_equal(fit$pip, own$pip, tolerance = 0.05)
})

test_that("a multiplier that turns negative is left as it is, without a warning", {
  # ?dravik's examples: on mtcars some runs see alpha below zero, where its
  # logarithm is not defined
  expect_no_warning({
    dravik(mpg ~ ., data = mtcars)
    set.seed(1)
    dravik(mpg ~ ., data = mtcars, random_orders = 4, prior_grid = c(1, 3))
  })
})

test_that("a fit's own posterior gives its fitted predictor, link variance and bound", {
  # without sets and enumeration the fitted predictor and the link variance
  # come from the passes the evidence bound takes; computed here from x
  d <- sim_linear()
  b <- sim_binary()
  cases <- list(
    alpha = list(x = d$x, y = d$y, family = "gaussian", hierarchy = "alpha_remap"),
    gamma = list(x = d$x, y = d$y, family = "gaussian", hierarchy = "gamma"),
    logistic = list(x = b$x, y = b$y, family = "binomial",
                    hierarchy = "alpha_remap"),
    # the sets' sharing moves the posterior off the fit's own: the fitted
    # predictor and its variance take a pass of their own
    logistic_sets = list(x = cbind(b$x, b$x[, 1] + 1e-3 * rnorm(nrow(b$x))),
                         y = b$y, family = "binomial",
                         hierarchy = "alpha_remap", sets = TRUE)
  )
  for (name in names(cases)) {
    k <- cases[[name]]
    fit <- dravik(k$x, k$y, family = k$family, hierarchy = k$hierarchy,
                  credible_sets = isTRUE(k$sets), exact = FALSE)
    if (isTRUE(k$sets)) expect_false(is.null(fit$sets))
    eta <- drop(cbind(1, k$x) %*% coef(fit))
    expect_equal(unname(fit$linear.predictors), eta, tolerance = 1e-10,
                 info = name)
    # all-one weights take the separate passes over x: the same fit
    ones <- dravik(k$x, k$y, family = k$family, hierarchy = k$hierarchy,
                   credible_sets = isTRUE(k$sets), exact = FALSE,
                   weights = rep(1, length(k$y)))
    expect_equal(as.numeric(logLik(fit)), as.numeric(logLik(ones)),
                 tolerance = 1e-8, info = name)
    if (k$family == "binomial") {
      s <- standardised(k$x)
      raw <- lapply(fit$raw[c("mu", "omega", "sigma")], drop)
      expect_equal(fit$fitted.values, stats::plogis(eta), tolerance = 1e-10,
                   ignore_attr = TRUE, info = name)
      expect_equal(fit$link_variance,
                   raw$sigma[1]^2 + drop(sweep(k$x, 2, s$center)^2 %*% fit$sd^2),
                   tolerance = 1e-10, info = name)
      expect_equal(fit$link_variance, ones$link_variance, tolerance = 1e-8)
      bound <- dravik:::logistic_evidence_bound(
        cbind(1, s$x), k$y, raw$omega, raw$mu, raw$sigma^2,
        fit$settings$prior_inclusion)
      expect_equal(as.numeric(logLik(fit)), bound, tolerance = 1e-10)
    }
  }
})
