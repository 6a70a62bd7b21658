# The front door against the low-level fits on the same data: same compiled
# result after the documented transformations (centre and scale x, centre
# and scale y, intercept column for the logistic model, data-driven priors,
# marginal visiting order), and coefficients carried back to the scale of
# x and y.

expect_original_scale <- function(fit, raw, s, intercept_std, y_scale = 1) {
  omega <- drop(raw$omega)
  mu <- drop(raw$mu)
  if (family(fit)$family == "binomial") {
    omega <- omega[-1]
    mu <- mu[-1]
  }
  beta <- omega * mu * y_scale / s$scale
  expect_equal(unname(coef(fit)),
               unname(c(intercept_std - sum(s$center * beta), beta)),
               tolerance = 1e-10)
  expect_equal(unname(fit$pip), omega, tolerance = 1e-10)
}

# The linear models' inputs as documented, computed by hand: the response
# scaled to unit variance (divisor n), 1 / var(y) on that scale, the
# marginal order and the slab-precision guess from the k largest marginal
# effects.
linear_inputs <- function(x, y, k) {
  s <- standardised(x)
  n <- nrow(x)
  y_scale <- sqrt(mean((y - mean(y))^2))
  ys <- (y - mean(y)) / y_scale
  tau_e <- y_scale^2 / var(y)
  xty <- drop(crossprod(s$x, ys))
  effect <- xty / n
  sampling <- 1 / (tau_e * n)
  top <- order(effect^2, decreasing = TRUE)[seq_len(ceiling(k))]
  list(s = s, ys = ys, y_scale = y_scale, tau_e = tau_e,
       order = order(abs(xty), decreasing = TRUE),
       guess = 1 / (tau_e * max(mean(effect[top]^2) - sampling, sampling)))
}

test_that("each model through the front door equals its low-level fit", {
  d <- sim_linear()
  p <- ncol(d$x)
  k <- min(2, p / 3)
  a <- linear_inputs(d$x, d$y, k)
  # the linear sweeps add 1/2 to the prior log-odds: the front door passes
  # odds lowered by as much
  lowered <- exp(-0.5)

  fit <- dravik(d$x, d$y, refits = 0, coef_tol = FALSE,
                credible_sets = FALSE, exact = FALSE)
  raw <- fit_linear_alpha_remap(a$s$x, a$ys, c_pi = k * lowered, d_pi = p - k,
                                tau_b = 5 * a$guess, tau_e = a$tau_e,
                                update_order = a$order)
  expect_equal(fit$raw, raw, tolerance = 1e-10)
  expect_original_scale(fit, raw, a$s, mean(d$y), a$y_scale)

  # Gamma prior: mean twice the guess, shape p / 2; a given shape keeps
  # the mean
  for (shape in list(NULL, 7)) {
    fit <- dravik(d$x, d$y, hierarchy = "gamma", gamma_shape = shape,
                  refits = 0, update_order = 4:1, credible_sets = FALSE,
                  exact = FALSE)
    a_prior <- if (is.null(shape)) p / 2 else shape
    raw <- fit_linear_gamma_hierarchy(
      a$s$x, a$ys, c_pi = k * lowered, d_pi = p - k, a_prior_tau_b = a_prior,
      b_prior_tau_b = a_prior / (2 * a$guess), tau_e = a$tau_e,
      update_order = 4:1
    )
    expect_equal(fit$raw, raw, tolerance = 1e-10)
    expect_original_scale(fit, raw, a$s, mean(d$y), a$y_scale)
  }

  b <- sim_binary()
  s <- standardised(b$x)
  marginal <- order(abs(crossprod(s$x, b$y - mean(b$y))), decreasing = TRUE)
  fit <- dravik(b$x, b$y, family = "binomial", prior_odds = 0.25,
                slab_precision = 2, refits = 0, credible_sets = FALSE,
                exact = FALSE)
  # the low-level fit, continued until the coefficients settle
  raw <- settled_logistic(
    cbind(1, s$x), b$y, mu = c(qlogis(mean(b$y)), rep(0, p)),
    omega = c(1, rep(0.5, p)), c_pi = 0.25, d_pi = 1, tau_b = 2,
    update_order = c(1, marginal + 1)
  )
  expect_equal(fit$raw, raw, tolerance = 1e-10)
  expect_equal(fit$raw$omega[1], 1)
  # the posterior is the low-level one moved to the likelihood's curvature
  expect_original_scale(fit, plain_curvature(cbind(1, s$x), b$y, raw), s,
                        drop(raw$mu)[1])
})

test_that("a refit restarts from the posterior with the noise and the prior odds re-estimated", {
  d <- sim_linear()
  n <- nrow(d$x)
  p <- ncol(d$x)
  k <- min(2, p / 3)
  a <- linear_inputs(d$x, d$y, k)
  xc <- sweep(d$x, 2, colMeans(d$x))
  for (hierarchy in c("alpha_remap", "gamma")) {
    first <- dravik(d$x, d$y, hierarchy = hierarchy, refits = 0,
                    coef_tol = FALSE, credible_sets = FALSE, exact = FALSE)
    # expected residual sum of squares on the scale of y
    rss <- sum((d$y - fitted(first))^2) + sum(colSums(xc^2) * first$sd^2)
    fit <- dravik(d$x, d$y, hierarchy = hierarchy, refits = 1,
                  coef_tol = FALSE, credible_sets = FALSE, exact = FALSE)
    expect_equal(fit$settings$noise_precision, n / rss, tolerance = 1e-8)
    expect_equal(fit$total_sweeps, first$sweeps + fit$sweeps)

    tau_e <- n / rss * a$y_scale^2
    # the prior (weighing as p draws where p is below ten) updated by the
    # first fit's PIPs, passed lowered by exp(1/2) as the first fit's
    odds <- c(k + sum(first$pip), p - k + p - sum(first$pip))
    expect_equal(fit$settings$prior_inclusion, odds[1] / sum(odds))
    raw <- if (hierarchy == "alpha_remap") {
      fit_linear_alpha_remap(
        a$s$x, a$ys, mu = drop(first$raw$mu), omega = drop(first$raw$omega),
        c_pi = odds[1] * exp(-0.5), d_pi = odds[2],
        tau_b = 2 * first$raw$tau_b * first$settings$tau_e / tau_e,
        tau_e = tau_e, update_order = a$order
      )
    } else {
      fit_linear_gamma_hierarchy(
        a$s$x, a$ys, mu = drop(first$raw$mu), omega = drop(first$raw$omega),
        c_pi = odds[1] * exp(-0.5), d_pi = odds[2], a_prior_tau_b = p / 2,
        b_prior_tau_b = p / (4 * a$guess), tau_e = tau_e,
        update_order = a$order
      )
    }
    expect_equal(fit$raw, raw, tolerance = 1e-8)
  }
})

test_that("each refit updates the prior of ten draws by the last fit's count alone", {
  # Beta(w k / p, w (1 - k / p)), w = min(p, 10), updated by sum(pip) of
  # the fit just before: an accumulated count (every fit's) or a prior
  # weighing as p draws would hold the odds back toward the sparse start
  d <- sim_linear()
  b <- sim_binary()
  set.seed(7)
  wide <- matrix(rnorm(80 * 40), 80, 40)
  cases <- list(
    alpha_remap = list(x = d$x, y = d$y, args = list()),
    gamma = list(x = d$x, y = d$y, args = list(hierarchy = "gamma")),
    binomial = list(x = b$x, y = b$y, args = list(family = "binomial")),
    wide = list(x = wide, y = drop(wide[, 1:6] %*% c(1, -1, 0.6, 0.5, -0.4,
                                                    0.3)) + rnorm(80),
                args = list())
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    p <- ncol(case$x)
    k <- min(2, p / 3)
    w <- min(p, 10)
    fits <- lapply(0:3, function(r) do.call(dravik, c(
      list(case$x, case$y, refits = r, credible_sets = FALSE,
           exact = FALSE), case$args)))
    for (r in 1:3) {
      # the sweeps' own inclusion of the predictors (an intercept column
      # leads the logistic model's)
      included <- sum(utils::tail(drop(fits[[r]]$raw$omega), p))
      expect_equal(fits[[r + 1]]$settings$prior_inclusion,
                   (w * k / p + included) / (w + p), tolerance = 1e-12,
                   label = sprintf("%s, refit %d", name, r))
    }
    expect_equal(fits[[4]]$pip, do.call(dravik, c(
      list(case$x, case$y, credible_sets = FALSE, exact = FALSE),
      case$args))$pip, label = paste(name, "(default refits)"))
  }
})

test_that("the linear fits do not depend on the units of x or y", {
  d <- sim_linear()
  for (hierarchy in c("alpha_remap", "gamma")) {
    fit <- dravik(d$x, d$y, hierarchy = hierarchy)
    in_mm <- dravik(d$x * 1000, d$y / 1000, hierarchy = hierarchy)
    expect_equal(in_mm$pip, fit$pip, tolerance = 1e-8)
    expect_equal(coef(in_mm), coef(fit) * c(1e-3, rep(1e-6, 4)),
                 tolerance = 1e-8)
    expect_equal(in_mm$sd, fit$sd * 1e-6, tolerance = 1e-8)
  }
})

test_that("standardize = FALSE only centres; starting means use the scale of x", {
  d <- sim_linear()
  xc <- sweep(d$x, 2, colMeans(d$x))
  y_scale <- sqrt(mean((d$y - mean(d$y))^2))
  ys <- (d$y - mean(d$y)) / y_scale
  init <- c(1, -1, 0.1, 0)
  fixed <- list(refits = 0, slab_precision = 1, update_order = "natural",
                coef_tol = FALSE)
  expect_warning(
    fit <- do.call(dravik, c(list(d$x, d$y, standardize = FALSE,
                                  init_mean = init, init_inclusion = 0.9,
                                  noise_precision = 2, max_iter = 3,
                                  tol = 0), fixed)),
    class = "dravik_warning_convergence"
  )
  raw <- fit_linear_alpha_remap(xc, ys, mu = init / y_scale,
                                omega = rep(0.9, 4),
                                c_pi = 4 / 3 * exp(-0.5), d_pi = 8 / 3,
                                tau_e = 2 * y_scale^2, max_iter = 3, tol = 0)
  expect_equal(fit$raw, raw, tolerance = 1e-10)

  s <- standardised(d$x)
  fit <- do.call(dravik, c(list(d$x, d$y, init_mean = init, max_iter = 1,
                                tol = Inf), fixed))
  raw <- fit_linear_alpha_remap(s$x, ys, mu = init * s$scale / y_scale,
                                c_pi = 4 / 3 * exp(-0.5), d_pi = 8 / 3,
                                tau_e = y_scale^2 / var(d$y),
                                max_iter = 1, tol = Inf)
  expect_equal(fit$raw, raw, tolerance = 1e-10)
})

test_that("the formula interface fits the model matrix of the x/y interface", {
  df <- data.frame(mpg = mtcars$mpg, wt = mtcars$wt, hp = mtcars$hp,
                   cyl = factor(mtcars$cyl))
  fit_f <- dravik(mpg ~ wt + hp + cyl, data = df, hierarchy = "gamma")
  x <- model.matrix(~ wt + hp + cyl, df)[, -1]
  fit_x <- dravik(x, df$mpg, hierarchy = "gamma")
  expect_equal(coef(fit_f), coef(fit_x))
  expect_equal(names(coef(fit_f)),
               c("(Intercept)", "wt", "hp", "cyl6", "cyl8"))
  # named as lm() names it, so that update() can replace the formula
  expect_identical(fit_f$call, quote(dravik(formula = mpg ~ wt + hp + cyl,
                                            data = df, hierarchy = "gamma")))

  # "- 1" cannot drop the intercept; factors keep their contrasts
  fit_1 <- dravik(mpg ~ wt + hp + cyl - 1, data = df, hierarchy = "gamma")
  expect_equal(coef(fit_1), coef(fit_f))

  # a two-level factor response codes its second level as 1
  bin <- data.frame(am = factor(mtcars$am, labels = c("auto", "manual")),
                    wt = mtcars$wt, qsec = mtcars$qsec)
  fit_b <- dravik(am ~ ., data = bin, family = binomial())
  expect_equal(fit_b$y, mtcars$am)
  expect_equal(fit_b$levels, c("auto", "manual"))
})

test_that("a formula given by name reaches the formula method, data first (piped) or named", {
  df <- data.frame(mpg = mtcars$mpg, wt = mtcars$wt, hp = mtcars$hp)
  ref <- dravik(mpg ~ wt + hp, data = df)
  fits <- list(
    dravik(data = df, formula = mpg ~ wt + hp),
    dravik(df, formula = mpg ~ wt + hp),
    dravik(df, formula = mpg ~ wt + hp, subset = wt > 0)
  )
  for (fit in fits) {
    expect_equal(coef(fit), coef(ref))
    expect_equal(predict(fit, newdata = df[1:3, ]), fitted(ref)[1:3])
    expect_equal(coef(update(fit, . ~ . - hp)),
                 coef(update(ref, . ~ . - hp)))
  }
  expect_snapshot(error = TRUE,
                  dravik(df, formula = mpg ~ wt, data = df))
})
