# Effects of a fit refitted as single effects: shared among copies, never
# counted twice, and against independent computations.

# A fit that included `seeds` with slab mean `mean` and nothing else, on
# the standardised scale.
seeded_fit <- function(p, seeds, mean, intercept = 0) {
  pip <- replace(numeric(p), seeds, 1)
  list(pip = pip, mean = replace(numeric(p), seeds, mean),
       var = replace(numeric(p), seeds, 1e-4), intercept = intercept)
}

# An effect's `field`, held over its members, spread over all p
# predictors: 0 where it cannot sit.
over_all <- function(e, field, p) replace(numeric(p), e$members, e[[field]])

copies_design <- function(n, p, seed, sd_copy = 0) {
  set.seed(seed)
  x <- matrix(rnorm(n * p), n, p)
  x[, 2] <- x[, 1] + rnorm(n, sd = sd_copy)
  scale(x) * sqrt(n / (n - 1))
}

test_that("an effect on exact copies is shared equally, in one pure set", {
  x <- copies_design(100, 6, 21)
  y <- drop(scale(x[, 1] + rnorm(100)))
  for (family in list(gaussian(), binomial())) {
    logistic <- family$family == "binomial"
    yy <- if (logistic) as.double(y > 0) else y
    xx <- if (logistic) cbind(1, x) else x
    shared <- dravik:::shared_inclusion(
      xx, yy, family, seeded_fit(6, 1, 0.5), offset = ncol(xx) - 6L,
      xtx = colSums(x * x), tau = 2
    )
    expect_length(shared$effects, 1)
    expect_equal(shared$pip[1], shared$pip[2], tolerance = 1e-8)
    expect_gt(shared$pip[1], 0.49)
    sets <- dravik:::credible_sets(shared, xx, letters[1:6],
                                   offset = ncol(xx) - 6L)
    expect_length(sets, 1)
    expect_equal(sets[[1]]$index, 1:2)
    expect_equal(sets[[1]]$variables, c("a", "b"))
    expect_equal(sets[[1]]$purity, 1)
  }
})

test_that("two effects on one signal merge; two signals in copies stay two", {
  x <- copies_design(200, 10, 1, sd_copy = 0.05)
  y <- drop(scale(x[, 1] + rnorm(200)))
  xtx <- colSums(x * x)
  # started split between the copies, or with one taking all
  for (start in list(c(0.35, 0.35), c(0.6, 0.1), c(0.7, 0))) {
    fit <- seeded_fit(10, 1:2, start)
    shared <- dravik:::shared_inclusion(x, y, gaussian(), fit, xtx = xtx,
                                        tau = 2)
    expect_length(shared$effects, 1)
    expect_equal(sum(shared$pip), 1, tolerance = 1e-8)
    expect_gt(sum(shared$pip[1:2]), 0.99)
  }
  x <- copies_design(200, 10, 2, sd_copy = 0.2)
  y <- drop(scale(x[, 1] - x[, 2] + rnorm(200, sd = 0.5)))
  shared <- dravik:::shared_inclusion(x, y, gaussian(),
                                      seeded_fit(10, 1:2, c(0.5, -0.5)),
                                      xtx = colSums(x * x), tau = 2)
  expect_length(shared$effects, 2)
  expect_true(all(shared$pip[1:2] > 0.99))
})

test_that("the linear effects are single-effect posteriors on their residuals", {
  # at the fixed point each effect is the single-effect posterior of the
  # residual without it, at the noise precision of the expected residual
  set.seed(23)
  n <- 60
  x <- scale(matrix(rnorm(n * 6), n, 6)) * sqrt(n / (n - 1))
  x[, 2] <- drop(scale(x[, 1] + rnorm(n, sd = 0.3))) * sqrt(n / (n - 1))
  y <- drop(scale(x[, 1] + 0.8 * x[, 5] + rnorm(n)))
  shared <- dravik:::shared_inclusion(x, y, gaussian(),
                                      seeded_fit(6, c(1, 5), c(0.6, 0.5)),
                                      xtx = colSums(x * x), tau = 1,
                                      tol = 1e-9)
  expect_length(shared$effects, 2)
  alpha <- lapply(shared$effects, over_all, "alpha", 6)
  mu <- lapply(shared$effects, over_all, "mu", 6)
  fitted <- lapply(1:2, function(k) drop(x %*% (alpha[[k]] * mu[[k]])))
  for (k in 1:2) {
    r <- y - fitted[[3 - k]]
    plain <- plain_single_effect(x, r, shared$tau, shared$effects[[k]]$v)
    expect_equal(alpha[[k]], plain$alpha, tolerance = 1e-6)
    expect_equal(mu[[k]], plain$mu, tolerance = 1e-6)
  }
  # the inclusion of the two effects combines as independent events
  expect_equal(shared$pip, 1 - (1 - alpha[[1]]) * (1 - alpha[[2]]),
               tolerance = 1e-12)
})

test_that("one effect among copies is near the exact posterior of all models", {
  set.seed(24)
  n <- 80
  z <- rnorm(n)
  x <- cbind(z + rnorm(n, sd = 0.2), z + rnorm(n, sd = 0.25),
             z + rnorm(n, sd = 0.3), matrix(rnorm(n * 4), n, 4))
  x <- scale(x) * sqrt(n / (n - 1))
  y <- drop(scale(x[, 2] + rnorm(n, sd = 1.2)))
  shared <- dravik:::shared_inclusion(x, y, gaussian(),
                                      seeded_fit(7, 1, 0.5),
                                      xtx = colSums(x * x), tau = 1,
                                      tol = 1e-8)
  v <- shared$effects[[1]]$v
  # the single-effect prior puts 1/p on each column; the spike-and-slab
  # prior of 1/p per column shares the effect among the copies alike,
  # but also weighs models with more than one effect (0.05 at most here)
  exact <- exact_pip(x, y, shared$tau, v, 1 / 7)
  expect_lt(max(abs(shared$pip[1:3] / sum(shared$pip[1:3]) -
                      exact[1:3] / sum(exact[1:3]))), 0.06)
})

test_that("the logistic effect is the single-effect posterior of the likelihood's expansion", {
  set.seed(25)
  n <- 300
  x <- scale(matrix(rnorm(n * 5), n, 5)) * sqrt(n / (n - 1))
  x[, 2] <- drop(scale(x[, 1] + rnorm(n, sd = 0.3))) * sqrt(n / (n - 1))
  y <- rbinom(n, 1, plogis(0.3 + 1.2 * x[, 1]))
  xx <- cbind(1, x)
  shared <- dravik:::shared_inclusion(xx, y, binomial(),
                                      seeded_fit(5, 1, 1, intercept = 0.3),
                                      offset = 1L, xtx = colSums(x * x),
                                      tol = 1e-10)
  e <- lapply(c(alpha = "alpha", mu = "mu", mu2 = "mu2"), over_all,
              e = shared$effects[[1]], p = 5)
  e$v <- shared$effects[[1]]$v
  # IRLS at the shared posterior's linear predictor: weights p (1 - p),
  # working response eta + (y - p) / w
  eta <- shared$intercept + drop(x %*% (e$alpha * e$mu))
  prob <- plogis(eta)
  w <- prob * (1 - prob)
  r <- eta + (y - prob) / w - shared$intercept
  # weighted least squares as plain least squares on sqrt(w)-scaled rows
  plain <- plain_single_effect(x * sqrt(w), r * sqrt(w), 1, e$v)
  # eta moves once more after the effect's last update
  expect_equal(e$alpha, plain$alpha, tolerance = 1e-4)
  expect_equal(e$mu, plain$mu, tolerance = 1e-4)
  expect_equal(shared$intercept, sum(w * (r + shared$intercept -
                                            drop(x %*% (e$alpha * e$mu)))) /
                 sum(w), tolerance = 1e-4)
})

test_that("a fit with nothing included is left as it is", {
  x <- copies_design(50, 4, 26)
  fit <- list(pip = c(0.1, 0.2, 0.01, 0.3), mean = c(0.01, -0.02, 0, 0.03),
              var = c(0.01, 0.02, 0.001, 0.02))
  shared <- dravik:::shared_inclusion(x, rnorm(50), gaussian(), fit,
                                      xtx = colSums(x * x))
  expect_equal(shared[c("pip", "mean", "var")], fit[c("pip", "mean", "var")])
  expect_length(shared$effects, 0)
  expect_length(dravik:::credible_sets(shared, x, letters[1:4]), 0)
})

test_that("with neighbourhoods an effect stays among its seed's correlates and exists as the fit said", {
  x <- copies_design(200, 8, 27, sd_copy = 0.1)
  y <- drop(scale(0.4 * x[, 1] + 0.3 * x[, 5] + rnorm(200)))
  fit <- list(pip = c(0.9, 0.05, 0, 0, 0.7, 0.02, 0.1, 0),
              mean = c(0.4, 0.01, 0, 0, 0.2, 0, 0.01, 0),
              var = c(0.01, 0.001, 0, 0, 0.02, 0, 0.001, 0))
  shared <- dravik:::shared_inclusion(x, y, gaussian(), fit,
                                      xtx = colSums(x * x), tau = 1,
                                      v = 0.1, neighbourhood = 0.5,
                                      tol = 1e-10)
  expect_length(shared$effects, 2)
  # each effect is held over its seed's correlates alone (the other seed
  # excluded), read here from the plain correlations
  near <- lapply(c(1, 5), function(j) {
    setdiff(which(abs(cor(x)[j, ]) >= 0.5), setdiff(c(1, 5), j))
  })
  expect_equal(lapply(shared$effects, `[[`, "members"), near)
  for (e in shared$effects) {
    expect_equal(lengths(e[c("alpha", "mu", "mu2")]),
                 rep(length(e$members), 3), ignore_attr = TRUE)
  }
  # at the fixed point the first effect is the single-effect posterior
  # over its members of the residual without the second effect and the
  # background (the predictors no effect took, as the fit left them)
  e <- shared$effects
  background <- replace(fit$mean, unlist(near), 0)
  r <- y - drop(x %*% background) - x[, 5] * e[[2]]$alpha * e[[2]]$mu
  plain <- plain_single_effect(x[, 1:2], r, shared$tau, 0.1)
  expect_equal(e[[1]]$alpha, plain$alpha, tolerance = 1e-6)
  expect_equal(e[[1]]$mu, plain$mu, tolerance = 1e-6)
  # the copy pair shares the first effect, which exists with the fit's
  # probability for the pair; the lone predictor keeps its own
  expect_equal(e[[1]]$weight, 0.95)
  expect_equal(shared$pip[1:2], 0.95 * plain$alpha, tolerance = 1e-6)
  expect_equal(shared$mean[1:2], 0.95 * plain$alpha * plain$mu,
               tolerance = 1e-6)
  expect_equal(shared$pip[5], 0.7, tolerance = 1e-12)
  expect_equal(shared$pip[c(3, 4, 6, 7, 8)], fit$pip[c(3, 4, 6, 7, 8)])
  expect_equal(sum(shared$pip[1:2]), 0.95, tolerance = 0.02)
})
