# Averaging over fits (a grid of prior sizes, random visiting orders): the
# evidence bound against a direct computation, the average against its
# parts, and the arguments.

# A fit averaged over `k` random orders, the orders it drew (the same
# seed replays them) and the single fit it starts from; `fit(k)` fits with
# `random_orders = k`.
with_orders <- function(k, p, fit) {
  set.seed(5)
  averaged <- fit(k)
  set.seed(5)
  orders <- lapply(seq_len(k), function(i) sample.int(p))
  list(averaged = averaged, orders = orders, first = fit(0))
}

test_that("the evidence bound equals the ELBO computed by integration", {
  # One predictor: E_q[log p(y, b) - log q(b)] with q = pip N(mu, s2) +
  # (1 - pip) delta_0 by numerical integration over the slab, then
  # maximised over the noise precision and slab variance by optim().
  set.seed(3)
  n <- 30
  x <- matrix(rnorm(n), n)
  y <- drop(0.8 * x + rnorm(n))
  xtx <- sum(x * x)
  cases <- list(c(pip = 0.7, mu = 0.6, s2 = 0.05, pi = 0.2),
                c(pip = 0.02, mu = -0.3, s2 = 0.4, pi = 0.5),
                c(pip = 1, mu = 0.9, s2 = 0.01, pi = 0.1))
  for (q in cases) {
    elbo <- function(log_par) {
      tau <- exp(log_par[1])
      v <- exp(log_par[2])
      loglik <- function(b) {
        n / 2 * log(tau / (2 * pi)) -
          tau / 2 * colSums((y - outer(drop(x), b))^2)
      }
      slab <- integrate(function(b) {
        dens <- dnorm(b, q[["mu"]], sqrt(q[["s2"]]))
        dens * (loglik(b) + dnorm(b, 0, sqrt(v), log = TRUE) -
                  dnorm(b, q[["mu"]], sqrt(q[["s2"]]), log = TRUE))
      }, -Inf, Inf, rel.tol = 1e-12)$value
      spike <- if (q[["pip"]] < 1) {
        (1 - q[["pip"]]) * (loglik(0) + log(1 - q[["pi"]]) -
                              log(1 - q[["pip"]]))
      } else 0
      q[["pip"]] * (slab + log(q[["pi"]]) - log(q[["pip"]])) + spike
    }
    best <- optim(c(0, 0), elbo, control = list(fnscale = -1, reltol = 1e-14))
    ours <- dravik:::evidence_bound(x, y, xtx, q[["pip"]], q[["mu"]],
                                    q[["s2"]], q[["pi"]])
    expect_equal(ours, best$value, tolerance = 1e-6)
    # and the maximum is a maximum: no other precision does better
    expect_gte(ours, elbo(best$par + c(0.1, -0.1)))
  }
})

test_that("the logistic bound is the quadratic bound at its best parameters", {
  # Independent form: per observation, E_q of the quadratic bound
  #   log s(xi) + (y - 1/2) eta - xi / 2 - lambda(xi) (eta^2 - xi^2)
  # maximised over xi by optimize(), with E[eta^2] from the double sum over
  # coefficient pairs; the slab and inclusion terms with the slab variance
  # maximised by optimize(). Column 1 is the intercept.
  set.seed(4)
  n <- 12
  p <- 3
  x <- cbind(1, matrix(rnorm(n * p), n))
  y <- rbinom(n, 1, 0.4)
  pip <- c(1, 0.9, 0.2, 0.05)
  mu <- c(-0.4, 1.1, -0.5, 0.3)
  s2 <- c(0.04, 0.09, 0.3, 0.6)
  pi <- 0.15
  m <- pip * mu
  second <- pip * (s2 + mu^2)
  lambda <- function(xi) tanh(xi / 2) / (4 * xi)
  fit_term <- sum(vapply(seq_len(n), function(i) {
    e_eta <- sum(x[i, ] * m)
    e_eta2 <- sum(outer(x[i, ] * m, x[i, ] * m)) -
      sum((x[i, ] * m)^2) + sum(x[i, ]^2 * second)
    optimize(function(xi) {
      log(plogis(xi)) + (y[i] - 0.5) * e_eta - xi / 2 -
        lambda(xi) * (e_eta2 - xi^2)
    }, c(1e-8, 50), maximum = TRUE, tol = 1e-12)$objective
  }, 0))
  j <- -1
  prior <- optimize(function(v) {
    sum(pip[j] / 2 * (1 + log(s2[j] / v) - (s2[j] + mu[j]^2) / v)) -
      sum(pip[j] * log(pip[j] / pi) + (1 - pip[j]) * log((1 - pip[j]) / (1 - pi)))
  }, c(1e-6, 100), maximum = TRUE, tol = 1e-12)$objective
  expect_equal(dravik:::logistic_evidence_bound(x, y, pip, mu, s2, pi),
               fit_term + prior, tolerance = 1e-8)
})

test_that("a logistic fit averages its orders by their bounds", {
  b <- sim_binary()
  p <- ncol(b$x)
  runs <- with_orders(2, p, function(k) {
    dravik(b$x, b$y, family = "binomial", random_orders = k, refits = 0,
           credible_sets = FALSE, exact = FALSE)
  })
  fit <- runs$averaged
  s <- standardised(b$x)
  st <- runs$first$settings
  raws <- c(list(runs$first$raw), lapply(runs$orders, function(o) {
    settled_logistic(
      cbind(1, s$x), b$y, mu = c(qlogis(mean(b$y)), rep(0, p)),
      omega = c(1, rep(0.5, p)), c_pi = st$c_pi, d_pi = st$d_pi,
      tau_b = st$slab_precision, update_order = c(1, o + 1)
    )
  }))
  bounds <- vapply(raws, function(r) {
    dravik:::logistic_evidence_bound(cbind(1, s$x), b$y, drop(r$omega),
                                     drop(r$mu), drop(r$sigma)^2,
                                     st$prior_inclusion)
  }, 0)
  w <- exp(bounds - max(bounds))
  w <- w / sum(w)
  expect_equal(fit$components$bound, bounds, tolerance = 1e-10)
  # each fit's posterior moved to the likelihood's curvature, weighed by
  # its bound at the sweeps' own moments
  expect_equal(unname(fit$pip),
               drop(sapply(raws, function(r) {
                 drop(plain_curvature(cbind(1, s$x), b$y, r)$omega)[-1]
               }) %*% w),
               tolerance = 1e-10)
  # the intercept averages with the slopes: predictions stay consistent
  expect_equal(fit$linear.predictors,
               drop(b$x %*% coef(fit)[-1]) + coef(fit)[[1]])
})

test_that("the running average equals the weighted average in any arrival order", {
  # bounds far apart (exp() of them overflows or underflows) and the
  # largest arriving first, last and in the middle
  set.seed(2)
  posts <- lapply(1:4, function(i) {
    list(intercept = rnorm(1), beta = rnorm(3), sd = runif(3), pip = runif(3))
  })
  for (bounds in list(c(-1000, -5, 800, 790), c(800, -5, 790, -1000),
                      c(-5, -1000, 790, 800), c(3, 3, 3, 3))) {
    acc <- dravik:::new_average()
    for (i in 1:4) {
      acc <- dravik:::add_to_average(acc, posts[[i]], bounds[i], i)
    }
    w <- exp(bounds - max(bounds))
    w <- w / sum(w)
    avg <- dravik:::finish_average(acc)
    mix <- function(get) Reduce(`+`, Map(function(p, wk) wk * get(p), posts, w))
    expect_equal(avg$pip, mix(function(p) p$pip), tolerance = 1e-12)
    expect_equal(avg$intercept, mix(function(p) p$intercept), tolerance = 1e-12)
    expect_equal(avg$sd^2, mix(function(p) p$sd^2 + p$beta^2) - avg$beta^2,
                 tolerance = 1e-10)
    expect_identical(acc$best, which.max(bounds))
  }
})

test_that("a grid fit is the bound-weighted average of its single fits", {
  d <- sim_linear()
  grid <- c(0.5, 1.5, 3)
  for (h in c("alpha_remap", "gamma")) {
    fit <- dravik(d$x, d$y, hierarchy = h, prior_grid = grid,
                  credible_sets = FALSE, exact = FALSE)
    parts <- lapply(grid, function(k) {
      dravik(d$x, d$y, hierarchy = h, prior_grid = k, credible_sets = FALSE,
             exact = FALSE)
    })
    bounds <- vapply(parts, function(f) f$components$bound, 0)
    w <- exp(bounds - max(bounds))
    w <- w / sum(w)
    expect_equal(fit$components$bound, bounds, tolerance = 1e-12)
    expect_equal(fit$components$weight, w, tolerance = 1e-12)
    expect_equal(sum(fit$components$weight), 1)
    avg <- function(get) Reduce(`+`, Map(function(f, wk) wk * get(f), parts, w))
    expect_equal(fit$pip, avg(function(f) f$pip), tolerance = 1e-12)
    expect_equal(coef(fit), avg(coef), tolerance = 1e-12)
    beta <- coef(fit)[-1]
    mixture_var <- avg(function(f) f$sd^2 + coef(f)[-1]^2) - beta^2
    expect_equal(fit$sd, sqrt(mixture_var), tolerance = 1e-10)
    expect_equal(fitted(fit), drop(d$x %*% beta) + coef(fit)[[1]],
                 tolerance = 1e-12)
    expect_equal(fit$total_sweeps,
                 sum(vapply(parts, `[[`, 0, "total_sweeps")))
    heaviest <- parts[[which.max(w)]]
    expect_identical(fit$raw, heaviest$raw)
    expect_equal(fit$settings$prior_inclusion, sum(w * grid) / ncol(d$x))
  }
})

test_that("each grid value holds its prior odds fixed through the refits", {
  d <- sim_linear()
  fit <- dravik(d$x, d$y, hierarchy = "gamma", prior_grid = 1.5,
                refits = 2)
  p <- ncol(d$x)
  # the Beta posterior moves by sum(pip) on a prior weighed as 1e6 p draws;
  # the compiled sweeps get the odds lowered by exp(1/2), which their
  # update adds back
  odds <- fit$raw$c_pi_p / fit$raw$d_pi_p
  expect_equal(odds * exp(0.5), 1.5 / (p - 1.5), tolerance = 1e-5)
  expect_equal(fit$settings$prior_inclusion, 1.5 / p)
  # the noise precision is still re-estimated
  expect_false(isTRUE(all.equal(fit$settings$noise_precision, 1 / var(d$y))))
})

test_that("the bound prefers the prior size closer to the truth", {
  set.seed(11)
  n <- 200
  p <- 100
  x <- matrix(rnorm(n * p), n)
  few <- drop(x[, 1:2] %*% c(1, -1)) + rnorm(n)
  many <- drop(x[, 1:40] %*% rep(c(0.5, -0.5), 20)) + rnorm(n)
  grid <- c(2, 40)
  w_few <- dravik(x, few, hierarchy = "gamma", prior_grid = grid)$components$weight
  w_many <- dravik(x, many, hierarchy = "gamma", prior_grid = grid)$components$weight
  expect_gt(w_few[1], 0.5)
  expect_gt(w_many[2], 0.5)
})

test_that("the default grid spans 1 to p / 10 predictors, or to min(5, p / 2)", {
  cases <- list(
    list(p = 2, grid = 1),
    list(p = 4, grid = exp(seq(0, log(2), length.out = 10))),
    list(p = 13, grid = exp(seq(0, log(5), length.out = 10))),
    list(p = 1000, grid = 10^seq(0, 2, length.out = 10))
  )
  for (case in cases) {
    expect_equal(dravik:::default_prior_grid(case$p), case$grid)
  }
  d <- sim_linear()
  expect_equal(dravik(d$x, d$y, prior_grid = TRUE)$components$expected_predictors,
               dravik:::default_prior_grid(4))
  expect_identical(dravik(d$x, d$y, prior_grid = FALSE)[c("pip", "components")],
                   dravik(d$x, d$y)[c("pip", "components")])
})

test_that("random orders: extra fits from the first fit's noise and prior, weighed by their bounds", {
  d <- sim_linear()
  p <- ncol(d$x)
  runs <- with_orders(3, p, function(k) {
    dravik(d$x, d$y, hierarchy = "gamma", random_orders = k,
           credible_sets = FALSE, exact = FALSE)
  })
  fit <- runs$averaged
  s <- standardised(d$x)
  ys <- (d$y - mean(d$y)) / sqrt(mean((d$y - mean(d$y))^2))
  st <- runs$first$settings
  raws <- c(list(runs$first$raw), lapply(runs$orders, function(o) {
    # the odds the sweeps apply are c_pi / d_pi times exp(1/2)
    fit_linear_gamma_hierarchy(s$x, ys, c_pi = st$c_pi * exp(-0.5),
                               d_pi = st$d_pi,
                               a_prior_tau_b = st$gamma_shape,
                               b_prior_tau_b = st$gamma_rate,
                               tau_e = st$tau_e, update_order = o)
  }))
  bounds <- vapply(raws, function(r) {
    dravik:::evidence_bound(s$x, ys, colSums(s$x^2), drop(r$omega),
                            drop(r$mu), drop(r$sigma)^2, st$prior_inclusion)
  }, 0)
  w <- exp(bounds - max(bounds))
  w <- w / sum(w)
  expect_equal(fit$components$order, 1:4)
  expect_equal(fit$components$bound, bounds, tolerance = 1e-10)
  expect_equal(fit$components$weight, w, tolerance = 1e-10)
  expect_equal(unname(fit$pip),
               drop(sapply(raws, function(r) drop(r$omega)) %*% w),
               tolerance = 1e-10)
  expect_identical(fit$raw, raws[[which.max(w)]], tolerance = 1e-10)
  # repeatable under set.seed(), and no averaging without extra orders
  set.seed(5)
  again <- dravik(d$x, d$y, hierarchy = "gamma", random_orders = 3,
                  credible_sets = FALSE, exact = FALSE)
  again$call <- fit$call
  expect_identical(again, fit)
  expect_identical(dravik(d$x, d$y, random_orders = 0)[c("pip", "components")],
                   dravik(d$x, d$y)[c("pip", "components")])
})

test_that("orders of near-copies share the inclusion the first order gives one", {
  # a causal predictor and a near-copy of it: one fit includes the one it
  # meets first; the average over orders gives both about half
  set.seed(8)
  n <- 100
  z <- rnorm(n)
  x <- cbind(z, z + 0.05 * rnorm(n), matrix(rnorm(n * 3), n))
  y <- z + rnorm(n)
  single <- dravik(x, y, hierarchy = "gamma", update_order = 1:5,
                   credible_sets = FALSE, exact = FALSE)
  expect_gt(single$pip[[1]], 0.99)
  expect_lt(single$pip[[2]], 0.3)
  averaged <- dravik(x, y, hierarchy = "gamma", update_order = 1:5,
                     random_orders = 20, credible_sets = FALSE, exact = FALSE)
  expect_gt(min(averaged$pip[1:2]), 0.4)
  expect_lt(max(averaged$pip[1:2]), 0.8)
})

test_that("an averaged fit prints, summarises and warns about its fits", {
  d <- sim_linear()
  fit <- dravik(d$x, d$y, prior_grid = c(1, 2))
  expect_output(print(fit), "Averaged over 2 fits \\(2 prior sizes x 1 visiting order\\)")
  expect_output(print(summary(fit)), "2 converged")
  set.seed(1)
  both <- dravik(d$x, d$y, prior_grid = c(1, 2), random_orders = 2)
  expect_equal(both$components$expected_predictors, rep(c(1, 2), each = 3))
  expect_equal(both$components$order, rep(1:3, 2))
  expect_output(print(both), "6 fits \\(2 prior sizes x 3 visiting orders\\)")
  expect_warning(
    dravik(d$x, d$y, prior_grid = c(1, 2), max_iter = 1),
    class = "dravik_warning_convergence",
    regexp = "2 of the 2 averaged fits did not converge in 1 sweeps"
  )
})

test_that("bad prior grids and order counts are refused before any fit", {
  d <- sim_linear(n = 40)
  x <- d$x
  y <- d$y
  expect_snapshot(error = TRUE, dravik(x, y, prior_grid = c(1, 0)))
  expect_snapshot(error = TRUE, dravik(x, y, prior_grid = c(1, 4)))
  expect_snapshot(error = TRUE, dravik(x, y, prior_grid = c(1, NA)))
  expect_snapshot(error = TRUE, dravik(x, y, prior_grid = "all"))
  expect_snapshot(error = TRUE, dravik(x, y, prior_grid = numeric()))
  expect_snapshot(error = TRUE, dravik(x, y, prior_grid = matrix(1, 1, 1)))
  expect_snapshot(error = TRUE, dravik(x, y, prior_grid = NA))
  expect_snapshot(error = TRUE,
                  dravik(x, y, prior_grid = TRUE, expected_predictors = 2))
  expect_snapshot(error = TRUE, dravik(x, y, prior_grid = 1, prior_odds = 1))
  expect_snapshot(error = TRUE, dravik(x, y, random_orders = -1))
  expect_snapshot(error = TRUE, dravik(x, y, random_orders = 2.5))
  expect_snapshot(error = TRUE, dravik(x, y, random_orders = NA))
  expect_snapshot(error = TRUE,
                  dravik(x, y > 10, family = "binomial", prior_grid = c(1, 5)))
})
