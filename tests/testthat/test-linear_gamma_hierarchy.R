# The gamma-hierarchy model through its entry point, checked against the
# plain-R reference (helper-reference-linear.R) and against closed forms.

test_that("fits agree with the plain-R reference on small random problems", {
  cases <- list(
    # converges, p < n, unequal prior odds
    list(seed = 1, n = 30, p = 6, priors = c(1, 3, 2, 1.5, 0.8), tol = 1e-8,
         max_iter = 200, rho = 0),
    # p > n, never converges: full history
    list(seed = 2, n = 12, p = 20, priors = c(2, 1, 1, 1, 1), tol = -1,
         max_iter = 15, rho = 0),
    # n > 32 and correlated columns: many sweeps
    list(seed = 3, n = 45, p = 5, priors = c(1, 1, 0.5, 2, 2), tol = 1e-12,
         max_iter = 500, rho = 0.95)
  )
  for (case in cases) {
    pr <- random_problem(case$seed, case$n, case$p, rho = case$rho)
    args <- c(pr[c("X", "y", "mu", "omega")], as.list(case$priors),
              list(pr$update_order, case$max_iter, case$tol))
    expect_matches_reference(run_gamma(args), ref_gamma(args))
  }
})

test_that("one coordinate, one sweep, matches the closed form", {
  om <- 1 / (exp(-(2 / 3 + 0.5 - log(3) / 2)) + 1)
  b_post <- ((4 / 9 + 1 / 3) * om + (1 - om) * 2) * 0.5 + 1
  H <- -(om * log2(om) + (1 - om) * log2(1 - om))
  expected <- list(
    mu = matrix(2 / 3), omega = matrix(om), sigma = matrix(1 / sqrt(3)),
    tau_b = 1.5 / b_post, tau_b_vec = 1.5 / b_post, a_posterior_tau_b = 1.5,
    b_posterior_tau_b = b_post, c_pi_p = 1 + om, d_pi_p = 2 - om,
    converged = FALSE, iterations = 1, convergence_criterion = 1 - H
  )
  expect_equal(run_gamma(gamma_args()), expected, tolerance = 1e-14)

  # The criterion 1 - H (about 0.065) meets tol = 0.1 in sweep 0: the fit
  # succeeds with an empty history and the state after that sweep.
  expected[c("tau_b_vec", "converged", "iterations")] <-
    list(numeric(0), TRUE, 0)
  expect_equal(run_gamma(gamma_args(tol = 0.1)), expected, tolerance = 1e-14)
})

test_that("max_iter = 0 returns the set-up state as a normal list", {
  pr <- random_problem(4, 8, 3)
  args <- c(pr[c("X", "y", "mu", "omega")],
            list(1, 2, 3, 4, 0.5, pr$update_order, 0, 1e-3))
  fit <- run_gamma(args)
  expect_matches_reference(fit, ref_gamma(args))
  expect_identical(fit$tau_b_vec, numeric(0))
  expect_identical(fit[c("tau_b", "b_posterior_tau_b", "c_pi_p", "d_pi_p",
                         "converged", "iterations", "convergence_criterion")],
                   list(tau_b = 0.75, b_posterior_tau_b = 4, c_pi_p = 1,
                        d_pi_p = 2, converged = FALSE, iterations = 0,
                        convergence_criterion = -999))
  expect_equal(fit$sigma, matrix(1 / sqrt((colSums(pr$X^2) + 0.75) * 0.5)),
               tolerance = 1e-14)
})

test_that("a criterion equal to tol stops; one just below it does not", {
  pr <- random_problem(5, 20, 4)
  args <- c(pr[c("X", "y", "mu", "omega")],
            list(1, 1, 1, 1, 1, pr$update_order, 4, -1))
  after4 <- run_gamma(args)
  crit3 <- after4$convergence_criterion  # criterion of sweep 3
  expect_gt(crit3, 0)

  args[[11]] <- 100
  args[[12]] <- crit3
  fit <- run_gamma(args)
  expect_true(fit$converged)
  expect_identical(fit$iterations, 3)
  expect_identical(fit$tau_b_vec, after4$tau_b_vec[1:3])
  expect_identical(fit$tau_b, after4$tau_b)  # the converging sweep's value

  args[[12]] <- crit3 * (1 - 2^-50)
  expect_gt(run_gamma(args)$iterations, 3)
})

test_that("a negative or NaN tol never stops, even when nothing changes", {
  # With p = 0 the criterion is 0 after every sweep.
  for (tol in list(-1, -0, NaN, NA_real_, NA_integer_)) {
    fit <- run_gamma(gamma_args(X = matrix(0, 3, 0), y = 1:3, mu = numeric(0),
                                omega = numeric(0), update_order = integer(0),
                                max_iter = 4, tol = tol))
    if (identical(tol, -0)) {
      # -0 <= 0 holds: the first sweep converges
      expect_identical(fit$iterations, 0)
      next
    }
    expect_false(fit$converged)
    expect_identical(fit$iterations, 4)
    expect_identical(fit$tau_b_vec, rep(1, 4))
  }
})

test_that("max_iter = 5 without convergence keeps all five tau_b values", {
  pr <- random_problem(6, 15, 4)
  args <- c(pr[c("X", "y", "mu", "omega")],
            list(1, 1, 1, 1, 1, pr$update_order, 5, -1))
  fit <- run_gamma(args)
  expect_false(fit$converged)
  expect_identical(fit$iterations, 5)
  expect_length(fit$tau_b_vec, 5)
  expect_identical(fit$tau_b_vec[5], fit$tau_b)
  # includes the criterion, which must be that of sweep 4
  expect_matches_reference(fit, ref_gamma(args))
})

test_that("update_order: only the first p entries are used; repeats re-visit", {
  pr <- random_problem(7, 10, 3)
  args <- c(pr[c("X", "y", "mu", "omega")],
            list(1, 2, 1, 1, 1, equivalent_orders$plain, 6, -1))
  fit <- run_gamma(args)
  expect_matches_reference(fit, ref_gamma(args))
  for (order in equivalent_orders) {
    args[[10]] <- order
    expect_identical(run_gamma(args), fit)
  }

  args[[10]] <- repeated_order
  fit <- run_gamma(args)
  expect_matches_reference(fit, ref_gamma(args))
  expect_identical(fit$mu[2], pr$mu[2])
  expect_identical(fit$omega[2], pr$omega[2])
  expect_equal(fit$sigma[2], 1 / sqrt(sum(pr$X[, 2]^2) + 1), tolerance = 1e-14)
})

test_that("a short or out-of-range update_order fails when reached", {
  args <- gamma_args(X = matrix(c(1, 2, 3, 4), 2), mu = c(0, 0),
                     omega = c(0.5, 0.5))
  for (case in unreachable_order_cases) {
    args$update_order <- case$order
    expect_error_text(run_gamma(args), "std::out_of_range", case$msg)
    # never reached without a sweep
    expect_identical(run_gamma(modifyList(args, list(max_iter = 0)))$iterations,
                     0)
  }
})

test_that("size mismatches fail at set-up with the matrix library's texts", {
  X <- matrix(rnorm(15), 5, 3)
  for (case in size_error_cases) {
    args <- gamma_args(X = X, y = rnorm(case$y), mu = numeric(case$mu),
                       omega = numeric(case$omega), update_order = 0:2,
                       max_iter = 0)
    expect_error_text(run_gamma(args), "std::logic_error", case$msg)
  }
})

test_that("a history length beyond 32 bits fails at the sweep that reaches it", {
  # max_iter modulo 2^32 is the room in tau_b_vec
  for (extra in c(0, 2)) {
    expect_error_text(run_gamma(gamma_args(max_iter = 2^32 + extra)),
                      "std::out_of_range",
                      "Mat::operator(): index out of bounds")
  }
})

test_that("p = 0 converges in the first sweep; n = 0 fits from the prior", {
  p0 <- gamma_args(X = matrix(0, 4, 0), y = rnorm(4), mu = numeric(0),
                   omega = numeric(0), update_order = integer(0),
                   max_iter = 10, tol = 0)
  fit <- run_gamma(p0)
  expect_matches_reference(fit, ref_gamma(p0))
  expect_identical(fit[c("converged", "iterations", "tau_b_vec")],
                   list(converged = TRUE, iterations = 0, tau_b_vec = numeric(0)))
  expect_identical(dim(fit$mu), c(0L, 1L))

  # No data: mu is 0 and omega follows the prior odds alone.
  n0 <- gamma_args(X = matrix(0, 0, 2), y = numeric(0), mu = c(1, -1),
                   omega = c(0.3, 0.6), c_pi = 2, update_order = c(1, 0),
                   max_iter = 3)
  fit <- run_gamma(n0)
  expect_matches_reference(fit, ref_gamma(n0))
  expect_identical(drop(fit$mu), c(0, 0))
  expect_equal(fit$omega[1], plogis(log(2) + 0.5), tolerance = 1e-14)
})

test_that("c_pi_p + d_pi_p equals c_pi + d_pi + p", {
  pr <- random_problem(8, 25, 7)
  fit <- run_gamma(c(pr[c("X", "y", "mu", "omega")],
                     list(0.3, 4, 1, 1, 1, pr$update_order, 20, 1e-6)))
  expect_equal(fit$c_pi_p + fit$d_pi_p, 0.3 + 4 + 7, tolerance = 1e-14)
  expect_equal(fit$a_posterior_tau_b, 7 * 0.5 + 1)
})

test_that("saturated log-odds give inclusion probabilities of exactly 1 or 0", {
  # Strong signal: log-odds about 66, so omega is 1 and w is mu exactly.
  fit <- run_gamma(gamma_args(y = c(10, 10)))
  expect_identical(drop(fit$omega), 1)
  expect_identical(fit$d_pi_p, 1)
  # Tiny prior odds: log-odds about -45.
  fit <- run_gamma(gamma_args(c_pi = 1e-20))
  expect_identical(drop(fit$omega), 0)
  expect_identical(fit$c_pi_p, 1e-20)

  # With n = 0, tau_b = tau_e = 1 the log-odds are exactly ln(c_pi) + 0.5:
  # saturation starts strictly beyond +-32.
  n0 <- gamma_args(X = matrix(0, 0, 1), y = numeric(0))
  for (z in c(-32.5, -32, 0, 32, 32.5)) {
    c_pi <- exp(z - 0.5)
    stopifnot(log(c_pi) + 0.5 == z)  # the case is exact on this platform
    om <- drop(run_gamma(modifyList(n0, list(c_pi = c_pi)))$omega)
    expect_identical(om, if (abs(z) > 32) as.numeric(z > 0) else 1 / (exp(-z) + 1))
  }
  expect_lt(1 / (exp(-32) + 1), 1)
})

test_that("the criterion is the entropy change in bits with hard limits", {
  # The one visit drives omega to exactly 1 (entropy 0), so the criterion of
  # the sweep is the entropy of the starting omega.
  start <- c(0.5, 0.25, 0, 1, 1e-10, 0.9999999999, 1e-9, -0.2, 1.3)
  expected <- c(1, 2 - 0.75 * log2(3), 0, 0, 0, 0,
                -(1e-9 * log2(1e-9) + (1 - 1e-9) * log2(1 - 1e-9)), 0, 0)
  for (i in seq_along(start)) {
    fit <- run_gamma(gamma_args(y = c(10, 10), omega = start[i]))
    expect_identical(drop(fit$omega), 1)
    expect_equal(fit$convergence_criterion, expected[i], tolerance = 1e-14)
  }
})

test_that("set-up slab deviations use the robust squared column norms", {
  X <- cbind(zero = 0, inf = c(1, Inf, 2), nan = c(1, NaN, 2),
             nan_zeros = c(0, NaN, 0), huge = c(1e200, 2e200, -1e200),
             plain = c(3, 4, 0), all_nan = NaN)
  fit <- run_gamma(gamma_args(X = X, y = 1:3, mu = numeric(7),
                              omega = rep(0.5, 7), update_order = 0:6,
                              max_iter = 0))
  expect_equal(drop(fit$sigma), c(1, NaN, NaN, 1, 0, 1 / sqrt(26), NaN),
               tolerance = 1e-15)
  # zero rows: every squared norm is 0
  fit <- run_gamma(gamma_args(X = matrix(0, 0, 2), y = numeric(0),
                              mu = c(0, 0), omega = c(0.5, 0.5),
                              update_order = 0:1, max_iter = 0))
  expect_identical(drop(fit$sigma), c(1, 1))
})

test_that("the R function takes 1-based update_order and returns the list", {
  pr <- random_problem(9, 20, 3)
  fit <- fit_linear_gamma_hierarchy(pr$X, pr$y, mu = pr$mu, omega = pr$omega,
                                    c_pi = 2, update_order = c(3, 1, 2, 9),
                                    max_iter = 50, tol = 1e-6)
  args <- c(pr[c("X", "y", "mu", "omega")],
            list(2, 1, 1, 1, 1, c(2, 0, 1), 50, 1e-6))
  expect_identical(fit, run_gamma(args))
})

test_that("the R function refuses bad arguments by name", {
  X <- matrix(rnorm(20), 10, 2)
  y <- rnorm(10)
  cases <- list(
    list(list(X = as.data.frame(X)),
         "`X` must be a numeric matrix, not a data frame."),
    list(list(y = y[-1]),
         "`y` must be a numeric vector of length 10, not a numeric vector of length 9."),
    list(list(mu = 1), "`mu` must be a numeric vector of length 2, not 1."),
    list(list(c_pi = 0), "`c_pi` must be a positive finite number, not 0."),
    list(list(b_prior_tau_b = NA),
         "`b_prior_tau_b` must be a positive finite number, not NA."),
    list(list(tau_e = "a"),
         "`tau_e` must be a positive finite number, not the string \"a\"."),
    list(list(max_iter = -1), "`max_iter` must be a whole number >= 0, not -1."),
    list(list(max_iter = 2.5), "`max_iter` must be a whole number >= 0, not 2.5."),
    list(list(tol = -1), "`tol` must be a single non-negative number, not -1."),
    list(list(update_order = 1),
         "`update_order` must be a vector of at least 2 whole numbers, not 1."),
    list(list(update_order = c(0, 1)),
         "`update_order` must hold column indices in 1..2, but update_order[1] is 0.")
  )
  for (case in cases) {
    args <- modifyList(list(X = X, y = y), case[[1]])
    expect_error_text(do.call(fit_linear_gamma_hierarchy, args),
                      "dravik_error_argument", case[[2]])
  }
  err <- expect_error(fit_linear_gamma_hierarchy(X, y, tol = -1))
  expect_identical(conditionCall(err),
                   quote(fit_linear_gamma_hierarchy(X, y, tol = -1)))
})
