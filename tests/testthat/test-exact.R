# The exact posterior of small designs: the compiled enumeration against
# the plain-R one of helper-exact.R, and the front door's use of it.

# A standardised design as the fits see it (divisor n) and the response
# centred and scaled to unit variance.
standardised <- function(x, y) {
  n <- nrow(x)
  list(x = scale(x) * sqrt(n / (n - 1)),
       y = (y - mean(y)) / sqrt(mean((y - mean(y))^2)))
}

test_that("the compiled enumeration is the plain-R posterior", {
  set.seed(31)
  n <- 40
  z <- rnorm(n)
  cases <- list(
    independent = list(x = matrix(rnorm(n * 6), n), tau = 1.4, v = 0.3,
                       pi = 0.2),
    # near-copies (r about 0.999) and an exact copy: the blocks of the
    # posterior precision are held up by the slab's ridge alone
    collinear = list(x = cbind(z, z + rnorm(n, sd = 0.03), z,
                               matrix(rnorm(n * 4), n)),
                     tau = 2, v = 1.5, pi = 0.35),
    single = list(x = matrix(rnorm(n), n), tau = 0.7, v = 2, pi = 0.5),
    # more predictors than rows
    wide = list(x = matrix(rnorm(8 * 10), 8), tau = 1, v = 0.5, pi = 0.1)
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    d <- standardised(case$x, case$x[, 1] - 0.5 * case$x[, ncol(case$x)] +
                        rnorm(nrow(case$x)))
    e <- dravik:::exact_enumeration(crossprod(d$x), crossprod(d$x, d$y),
                                    case$tau, case$v, case$pi,
                                    keep_models = TRUE)
    ref <- exact_moments(d$x, d$y, case$tau, case$v, case$pi)
    expect_equal(e$pip, unname(exact_pip(d$x, d$y, case$tau, case$v, case$pi)),
                 tolerance = 1e-8, label = name)
    expect_equal(e$mean, ref$mean, tolerance = 1e-8, label = name)
    expect_equal(e$second, ref$second, tolerance = 1e-8, label = name)
    # every model's weight, by the bits of its predictors
    bits <- drop(ref$models %*% 2^(seq_len(ncol(d$x)) - 1)) + 1
    w <- exp(e$log_weight - max(e$log_weight))
    expect_equal(w[bits] / sum(w), ref$weight, tolerance = 1e-8,
                 label = name)
  }
})

test_that("the rank-one updates stay exact over 2^16 models", {
  set.seed(32)
  n <- 60
  z <- matrix(rnorm(n * 2), n)
  x <- cbind(z[, 1] + matrix(rnorm(n * 8, sd = 0.2), n),
             z[, 2] + matrix(rnorm(n * 8, sd = 0.4), n))
  d <- standardised(x, x[, 2] + x[, 12] + rnorm(n))
  e <- dravik:::exact_enumeration(crossprod(d$x), crossprod(d$x, d$y),
                                  1.5, 0.5, 0.1)
  # the PIPs of the plain enumeration from the same weights, by a Gram
  # matrix of the models' own Cholesky factors: 65536 dense solves are too
  # slow for a test, so the reference is the compiled call on the design
  # with its columns in reverse, visited in another order altogether
  r <- dravik:::exact_enumeration(crossprod(d$x[, 16:1]),
                                  crossprod(d$x[, 16:1], d$y), 1.5, 0.5, 0.1)
  expect_equal(e$pip, rev(r$pip), tolerance = 1e-10)
  expect_equal(e$mean, rev(r$mean), tolerance = 1e-10)
  expect_equal(e$log_bf, r$log_bf, tolerance = 1e-10)
})

test_that("one predictor and none are enumerated in closed form", {
  # p = 1: the posterior odds are the prior odds times the Bayes factor
  # N(y; 0, I / tau + v x x') / N(y; 0, I / tau)
  set.seed(33)
  x <- matrix(rnorm(30), 30)
  y <- 0.4 * x[, 1] + rnorm(30)
  e <- dravik:::exact_enumeration(crossprod(x), crossprod(x, y), 1.2, 0.8,
                                  0.3, keep_models = TRUE)
  log_bf <- log_marginal(y, x[, 1], 1.2, 0.8) -
    log_marginal(y, matrix(0, 30, 1), 1.2, 0.8)
  odds <- 0.3 / 0.7 * exp(log_bf)
  expect_equal(e$pip, odds / (1 + odds), tolerance = 1e-10)
  expect_equal(e$log_bf, log(0.7 + 0.3 * exp(log_bf)), tolerance = 1e-10)
  expect_equal(e$log_weight, c(0, log(odds)), tolerance = 1e-10)
  # p = 0: one model, no predictor
  none <- dravik:::exact_enumeration(matrix(0, 0, 0), numeric(), 1, 1, 0.5,
                                     keep_models = TRUE)
  expect_equal(none$pip, numeric())
  expect_equal(none$log_weight, 0)
  expect_equal(none$log_bf, 0)
})

test_that("a small design's fit reports the exact posterior at its hyperparameters", {
  set.seed(34)
  n <- 100
  z <- rnorm(n)
  x <- cbind(z + rnorm(n, sd = 0.3), z + rnorm(n, sd = 0.3),
             matrix(rnorm(n * 5), n), 1)
  y <- x[, 1] + 0.5 * x[, 4] + rnorm(n)
  for (h in c("alpha_remap", "gamma")) {
    fit <- dravik(x, y, hierarchy = h)
    expect_true(fit$exact)
    s <- fit$settings
    d <- standardised(x[, 1:7], y)
    v <- 1 / (s$tau_e * fit$raw$tau_b)
    ref <- exact_moments(d$x, d$y, s$tau_e, v, s$prior_inclusion)
    # the constant column stays out, with PIP 0
    expect_equal(unname(fit$pip),
                 c(unname(exact_pip(d$x, d$y, s$tau_e, v, s$prior_inclusion)), 0),
                 tolerance = 1e-8, label = h)
    scale_b <- sd(y) * sqrt((n - 1) / n) / (apply(x[, 1:7], 2, sd) *
                                              sqrt((n - 1) / n))
    expect_equal(unname(coef(fit)[2:8]), ref$mean * scale_b,
                 tolerance = 1e-8, label = h)
    expect_equal(unname(fit$sd[1:7]), sqrt(ref$second - ref$mean^2) * scale_b,
                 tolerance = 1e-8, label = h)
    expect_equal(unname(coef(fit)[1]),
                 mean(y) - sum(colMeans(x[, 1:7]) * coef(fit)[2:8]))
    # switched off: the factorised fit with its shared step
    off <- dravik(x, y, hierarchy = h, exact = FALSE)
    expect_false(off$exact)
    expect_false(isTRUE(all.equal(off$pip, fit$pip)))
  }
  # past 16 varying predictors the default does not enumerate; TRUE does
  wide <- cbind(x, matrix(rnorm(n * 10), n))
  expect_false(dravik(wide, y)$exact)
  expect_true(dravik(wide, y, exact = TRUE)$exact)
})

test_that("covariates and weights enter the enumeration as the fit sees them", {
  set.seed(35)
  n <- 120
  x <- matrix(rnorm(n * 5), n)
  age <- rnorm(n)
  y <- x[, 2] + 0.8 * age + rnorm(n)
  fit <- dravik(x, y, covariates = cbind(age = age))
  # the predictors and the response with the covariate projected out, the
  # response scaled to the unit variance of what is left
  q <- qr.Q(qr(cbind(age - mean(age))))
  xs <- scale(x) * sqrt(n / (n - 1))
  xs <- xs - q %*% crossprod(q, xs)
  ys <- y - mean(y)
  ys <- ys - drop(q %*% crossprod(q, ys))
  ys <- ys / sqrt(mean(ys^2))
  s <- fit$settings
  expect_equal(unname(fit$pip),
               unname(exact_pip(xs, ys, s$tau_e, 1 / (s$tau_e * fit$raw$tau_b),
                                s$prior_inclusion)), tolerance = 1e-6)
  # whole-number weights of mean 1 (weights are relative) are the repeated
  # rows, in both families
  w <- rep(c(0, 2, 1, 1), length.out = n)
  rows <- rep(seq_len(n), w)
  yb <- as.numeric(y > 0)
  for (family in c("gaussian", "binomial")) {
    response <- if (family == "binomial") yb else y
    weighted <- dravik(x, response, family = family, weights = w)
    repeated <- dravik(x[rows, ], response[rows], family = family)
    expect_true(weighted$exact)
    expect_equal(weighted[c("coefficients", "pip", "sd", "sets")],
                 repeated[c("coefficients", "pip", "sd", "sets")],
                 tolerance = 1e-7, label = family)
  }
})

test_that("credible sets of the exact posterior hold their predictors with the stated probability", {
  set.seed(36)
  n <- 80
  z <- rnorm(n)
  x <- cbind(z + rnorm(n, sd = 0.15), z + rnorm(n, sd = 0.15),
             z + rnorm(n, sd = 0.15), matrix(rnorm(n * 4), n))
  y <- x[, 2] + x[, 6] + rnorm(n)
  fit <- dravik(x, y)
  expect_true(length(fit$sets) >= 1L)
  s <- fit$settings
  d <- standardised(x, y)
  ref <- exact_moments(d$x, d$y, s$tau_e, 1 / (s$tau_e * fit$raw$tau_b),
                       s$prior_inclusion)
  for (set in fit$sets) {
    # P(at least one of the set in the model) from the plain enumeration
    any_in <- sum(ref$weight[rowSums(ref$models[, set$index, drop = FALSE]) > 0])
    expect_equal(set$coverage, any_in, tolerance = 1e-8)
    expect_gte(set$coverage, 0.95)
    expect_gte(set$purity, 0.5)
  }
  # the block of copies is one set, the independent effect another
  blocks <- vapply(fit$sets, function(set) all(set$index %in% 1:3), NA)
  expect_true(any(blocks))
  expect_true(any(vapply(fit$sets, function(set) identical(set$index, 6L), NA)))
  # sets do not share predictors
  index <- unlist(lapply(fit$sets, `[[`, "index"))
  expect_false(anyDuplicated(index) > 0)
  expect_null(dravik(x, y, credible_sets = FALSE)$sets)
})

test_that("the logistic model is enumerated on its quadratic bound", {
  set.seed(37)
  n <- 300
  x <- matrix(rnorm(n * 6), n)
  y <- rbinom(n, 1, plogis(0.4 + 1.5 * x[, 1]))
  fit <- dravik(x, y, family = "binomial")
  expect_true(fit$exact)
  expect_gt(fit$pip[1], 0.99)
  expect_true(all(fit$pip[-1] < 0.5))
  # the predicted probabilities follow the posterior means
  expect_equal(unname(fit$linear.predictors),
               unname(drop(coef(fit)[1] + x %*% coef(fit)[-1])))
})

test_that("the logistic bound's rounds and the object's passes are those of plain R", {
  # the rounds, the fitted predictor and its variance all come from one
  # read of the columns; here each is written out from the fit's start
  set.seed(40)
  n <- 250
  z <- rnorm(n)
  x <- cbind(z + rnorm(n, sd = 0.4), z + rnorm(n, sd = 0.4),
             matrix(rnorm(n * 4), n))
  y <- rbinom(n, 1, plogis(0.3 + 0.9 * x[, 1] - 0.7 * x[, 4]))
  fit <- dravik(x, y, family = "binomial")
  own <- dravik(x, y, family = "binomial", exact = FALSE,
                credible_sets = FALSE)
  expect_true(fit$exact)
  center <- colMeans(x)
  scale <- sqrt(colMeans(sweep(x, 2, center)^2))
  d <- list(x = scale(x, center, scale), center = center, scale = scale)
  beta <- coef(own)[-1]
  ref <- plain_bound_enumeration(
    d$x, y, held = coef(own)[[1]] + sum(d$center * beta),
    mean = beta * d$scale, var = (own$sd * d$scale)^2,
    v = 1 / fit$raw$tau_b, pi = fit$settings$prior_inclusion)
  expect_equal(unname(fit$pip), ref$pip, tolerance = 1e-9)
  expect_equal(unname(coef(fit)[-1]), ref$mean / d$scale, tolerance = 1e-9)
  expect_equal(unname(fit$sd), sqrt(ref$var) / d$scale, tolerance = 1e-9)
  expect_equal(coef(fit)[[1]], ref$held - sum(d$center * ref$mean / d$scale),
               tolerance = 1e-9)
  expect_equal(unname(fit$linear.predictors),
               unname(drop(coef(fit)[1] + x %*% coef(fit)[-1])),
               tolerance = 1e-12)
  expect_equal(unname(fit$link_variance), plain_link_variance(fit, x),
               tolerance = 1e-12)
  # linear: the fitted values from the same read
  yl <- x[, 1] - 0.5 * x[, 5] + rnorm(n)
  lin <- dravik(x, yl)
  expect_true(lin$exact)
  expect_equal(unname(fitted(lin)),
               unname(drop(coef(lin)[1] + x %*% coef(lin)[-1])),
               tolerance = 1e-12)
})

test_that("`exact` is checked", {
  x <- matrix(rnorm(200), 20)
  y <- rnorm(20)
  expect_snapshot(error = TRUE, {
    dravik(x, y, exact = "yes")
    dravik(matrix(rnorm(20 * 26), 20), y, exact = TRUE)
  })
})

test_that("the logistic enumeration is near the model's posterior", {
  # the bound is a stand-in for the logistic likelihood: its PIPs are
  # compared with a Laplace enumeration of the model itself, at the fit's
  # slab variance and prior inclusion, on near-copies where the factorised
  # fit is far off
  set.seed(38)
  n <- 300
  z <- rnorm(n)
  x <- cbind(z + rnorm(n, sd = 0.4), z + rnorm(n, sd = 0.4),
             matrix(rnorm(n * 3), n))
  y <- rbinom(n, 1, plogis(-0.3 + 0.8 * x[, 1]))
  fit <- dravik(x, y, family = "binomial")
  ref <- laplace_pip(scale(x) * sqrt(n / (n - 1)), y, 1 / fit$raw$tau_b,
                     fit$settings$prior_inclusion)
  expect_lt(mean(abs(fit$pip - ref)), 0.05)
  factorised <- dravik(x, y, family = "binomial", exact = FALSE,
                       credible_sets = FALSE)
  expect_lt(mean(abs(fit$pip - ref)), mean(abs(factorised$pip - ref)))
})

test_that("the adaptive prior keeps its own posterior", {
  set.seed(39)
  x <- matrix(rnorm(100 * 5), 100)
  y <- x[, 1] + rnorm(100)
  expect_false(dravik(x, y, hierarchy = "adaptive")$exact)
  expect_error(dravik(x, y, hierarchy = "adaptive", exact = TRUE),
               class = "dravik_error_argument")
})
