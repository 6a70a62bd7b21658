# The alpha-remap linear model through its entry point, checked against the
# plain-R reference (helper-reference-linear.R) and against closed forms.

test_that("fits agree with the plain-R reference on small random problems", {
  # Once alpha has settled, its change between sweeps is rounding noise, and
  # in a typical fit that noise decides the sweep at which the alpha
  # condition is met. So these runs use a fixed number of sweeps (tol < 0);
  # the stopping rule is tested below on cases with clear margins.
  cases <- list(
    list(seed = 1, n = 30, p = 6, priors = c(1, 3, 1, 2, 1.5, 0.8),
         max_iter = 150, rho = 0),
    list(seed = 2, n = 12, p = 20, priors = c(2, 1, 0.5, 1, 1, 1),
         max_iter = 15, rho = 0),
    list(seed = 3, n = 45, p = 5, priors = c(1, 1, 1, 10, 0.5, 2),
         max_iter = 120, rho = 0.95)
  )
  for (case in cases) {
    pr <- random_problem(case$seed, case$n, case$p, rho = case$rho)
    args <- c(pr[c("X", "y", "mu", "omega")], as.list(case$priors),
              list(pr$update_order, case$max_iter, -1))
    fit <- run_alpha(args)
    expect_matches_reference(fit, ref_alpha(args))
    expect_equal(fit$c_pi_p + fit$d_pi_p, sum(case$priors[1:2]) + case$p,
                 tolerance = 1e-14)
  }
})

test_that("one coordinate, one sweep, matches the closed form", {
  om <- 1 / (exp(-(2 / 3 + 0.5 - log(3) / 2)) + 1)
  w <- 2 / 3 * om
  W2 <- 2 * (w^2 + 4 / 9 * om * (1 - om) + om / 3)
  alpha <- (2 * w + 1) / (1 + W2)
  H <- -(om * log2(om) + (1 - om) * log2(1 - om))
  expected <- list(
    mu = matrix(2 / 3 * alpha), omega = matrix(om), alpha_vec = alpha,
    mu_alpha_vec = 2 - alpha, W_squared_vec = W2, tau_alpha = 1,
    tau_b = 1 / alpha^2, c_pi_p = 1 + om, d_pi_p = 2 - om,
    converged = FALSE, iterations = 1, convergence_criterion = 1 - H
  )
  expect_lt(alpha, 1)
  expect_equal(run_alpha(alpha_args(tol = 0.01)), expected, tolerance = 1e-14)

  # With tol = 0.1 both conditions hold in sweep 0: the fit succeeds with
  # empty histories and the state after that sweep, remap included.
  expected[c("alpha_vec", "mu_alpha_vec", "W_squared_vec", "converged",
             "iterations")] <- list(numeric(0), numeric(0), numeric(0), TRUE, 0)
  expect_equal(run_alpha(alpha_args(tol = 0.1)), expected, tolerance = 1e-14)
})

test_that("max_iter = 0 returns the starting state as a normal list", {
  pr <- random_problem(4, 8, 3)
  args <- c(pr[c("X", "y", "mu", "omega")],
            list(1, 2, 0.5, 3, 4, 2, pr$update_order, 0, 1e-3))
  fit <- run_alpha(args)
  expect_matches_reference(fit, ref_alpha(args))
  expect_identical(fit, list(
    mu = matrix(pr$mu), omega = matrix(pr$omega), alpha_vec = numeric(0),
    mu_alpha_vec = numeric(0), W_squared_vec = numeric(0), tau_alpha = 3,
    tau_b = 4, c_pi_p = 1, d_pi_p = 2, converged = FALSE, iterations = 0,
    convergence_criterion = -999
  ))
})

test_that("the alpha condition: alpha must not rise above its reference", {
  # With p = 0 nothing is fitted: the criterion is 0 and alpha equals
  # mu_alpha, re-centred to 1 after the first sweep.
  p0 <- alpha_args(X = matrix(0, 3, 0), y = c(1, -2, 3), mu = numeric(0),
                   omega = numeric(0), update_order = integer(0),
                   max_iter = 5, tol = 0)
  cases <- list(
    list(mu_alpha = 1, iterations = 0, alpha_vec = numeric(0)),
    list(mu_alpha = -5, iterations = 0, alpha_vec = numeric(0)),  # no floor
    list(mu_alpha = 1 + 2^-52, iterations = 1, alpha_vec = 1 + 2^-52),
    list(mu_alpha = 2, iterations = 1, alpha_vec = 2)
  )
  for (case in cases) {
    fit <- run_alpha(modifyList(p0, list(mu_alpha = case$mu_alpha)))
    expect_true(fit$converged)
    expect_identical(fit$iterations, case$iterations)
    expect_identical(fit$alpha_vec, case$alpha_vec)
    expect_identical(fit$tau_b, 1 / case$mu_alpha^2)
  }
  # alpha = 0 / 0: a NaN change of alpha never meets the rule
  fit <- run_alpha(modifyList(p0, list(tau_alpha = 0)))
  expect_false(fit$converged)
  expect_identical(fit$alpha_vec, rep(NaN, 5))

  # One coordinate: alpha about 1.96 in sweep 0, so even tol = 1 (the
  # largest entropy change) does not stop there.
  fit <- run_alpha(alpha_args(mu_alpha = 3, tol = 1))
  expect_gt(fit$alpha_vec, 1)
  expect_false(fit$converged)
  expect_true(run_alpha(alpha_args(tol = 1))$converged)
})

test_that("from sweep 100 on, a large fitted signal resets alpha's reference", {
  # Coordinate 2 is never visited and carries a fitted signal far above the
  # response, so the guard holds. The visited pair is strongly correlated:
  # its inclusion probabilities reach exactly 1 by sweep 27 (criterion 0
  # from then on), while alpha keeps creeping up towards 1 from below. The
  # rising alpha blocks the stop until the reference becomes 1 after sweep
  # 100; without that reset the fit would run to max_iter.
  set.seed(7)
  n <- 20
  X <- matrix(rnorm(n * 3), n)
  X[, 2] <- X[, 1] + 0.03 * rnorm(n)
  y <- 0.5 * X[, 1] + 0.3 * rnorm(n)
  args <- list(X, y, c(0, 0, 20), c(0.5, 0.5, 1), 1, 1, 1, 1e5, 1, 1,
               c(0, 1, 1), 200, 0)
  fit <- run_alpha(args)
  expect_matches_reference(fit, ref_alpha(args))
  expect_true(fit$converged)
  expect_identical(fit$iterations, 101)
  expect_gt(mean(drop(X %*% (fit$mu * fit$omega))^2) / 10, mean(y^2))

  early <- args
  early[12:13] <- list(28, -1)
  expect_identical(run_alpha(early)$convergence_criterion, 0)  # sweep 27
  rising <- fit$alpha_vec[28:101]  # sweeps 27 to 100
  expect_true(all(diff(rising) > 1e-10) && all(rising < 1 - 1e-8))

  no_guard <- do.call(ref_linear_alpha_remap,
                      c(args, list(fitted_signal_guard = FALSE)))
  expect_false(no_guard$converged)
})

test_that("a criterion equal to tol stops; one just below it does not", {
  crit0 <- run_alpha(alpha_args(tol = -1))$convergence_criterion
  fit <- run_alpha(alpha_args(tol = crit0, max_iter = 10))
  expect_true(fit$converged)
  expect_identical(fit$iterations, 0)
  expect_gt(run_alpha(alpha_args(tol = crit0 * (1 - 2^-50), max_iter = 10))$iterations,
            0)
})

test_that("a negative or NaN tol never stops", {
  p0 <- alpha_args(X = matrix(0, 3, 0), y = 1:3, mu = numeric(0),
                   omega = numeric(0), update_order = integer(0), max_iter = 4)
  for (tol in list(-1, NaN, NA_real_, NA_integer_)) {
    fit <- run_alpha(modifyList(p0, list(tol = tol)))
    expect_false(fit$converged)
    expect_identical(fit$iterations, 4)
    expect_identical(fit$alpha_vec, rep(1, 4))
  }
})

test_that("max_iter = 5 without convergence keeps five entries per history", {
  pr <- random_problem(6, 15, 4)
  args <- c(pr[c("X", "y", "mu", "omega")],
            list(1, 1, 1, 1, 1, 1, pr$update_order, 5, -1))
  fit <- run_alpha(args)
  expect_false(fit$converged)
  expect_identical(fit$iterations, 5)
  expect_identical(lengths(fit[c("alpha_vec", "mu_alpha_vec", "W_squared_vec")]),
                   c(alpha_vec = 5L, mu_alpha_vec = 5L, W_squared_vec = 5L))
  expect_equal(fit$tau_b, 1 / prod(fit$alpha_vec^2), tolerance = 1e-13)
  expect_matches_reference(fit, ref_alpha(args))
})

test_that("update_order: only the first p entries are used; repeats re-visit", {
  pr <- random_problem(7, 10, 3)
  args <- c(pr[c("X", "y", "mu", "omega")],
            list(1, 2, 1, 1, 1, 1, equivalent_orders$plain, 6, -1))
  fit <- run_alpha(args)
  expect_matches_reference(fit, ref_alpha(args))
  for (order in equivalent_orders) {
    args[[11]] <- order
    expect_identical(run_alpha(args), fit)
  }

  # The unvisited coordinate keeps its omega; its mu only follows the remap.
  args[[11]] <- repeated_order
  fit <- run_alpha(args)
  expect_matches_reference(fit, ref_alpha(args))
  expect_identical(fit$omega[2], pr$omega[2])
  expect_equal(fit$mu[2], pr$mu[2] * prod(fit$alpha_vec), tolerance = 1e-13)
})

test_that("a short or out-of-range update_order fails when reached", {
  args <- alpha_args(X = matrix(c(1, 2, 3, 4), 2), mu = c(0, 0),
                     omega = c(0.5, 0.5))
  for (case in unreachable_order_cases) {
    args$update_order <- case$order
    expect_error_text(run_alpha(args), "std::out_of_range", case$msg)
    expect_identical(run_alpha(modifyList(args, list(max_iter = 0)))$iterations,
                     0)
  }
})

test_that("size mismatches fail at set-up with the matrix library's texts", {
  X <- matrix(rnorm(15), 5, 3)
  for (case in size_error_cases) {
    args <- alpha_args(X = X, y = rnorm(case$y), mu = numeric(case$mu),
                       omega = numeric(case$omega), update_order = 0:2,
                       max_iter = 0)
    expect_error_text(run_alpha(args), "std::logic_error", case$msg)
  }
})

test_that("a history length beyond 32 bits fails at the sweep that reaches it", {
  for (extra in c(0, 2)) {
    expect_error_text(run_alpha(alpha_args(max_iter = 2^32 + extra)),
                      "std::out_of_range",
                      "Mat::operator(): index out of bounds")
  }
})

test_that("p = 0 converges in the first sweep; n = 0 fits from the prior", {
  p0 <- alpha_args(X = matrix(0, 4, 0), y = rnorm(4), mu = numeric(0),
                   omega = numeric(0), update_order = integer(0),
                   max_iter = 10, tol = 0)
  fit <- run_alpha(p0)
  expect_matches_reference(fit, ref_alpha(p0))
  expect_identical(fit[c("converged", "iterations", "alpha_vec")],
                   list(converged = TRUE, iterations = 0, alpha_vec = numeric(0)))

  n0 <- alpha_args(X = matrix(0, 0, 2), y = numeric(0), mu = c(1, -1),
                   omega = c(0.3, 0.6), c_pi = 2, mu_alpha = 0.5,
                   update_order = c(1, 0), max_iter = 3)
  fit <- run_alpha(n0)
  expect_matches_reference(fit, ref_alpha(n0))
  expect_identical(drop(fit$mu), c(0, 0))
})

test_that("saturated log-odds give inclusion probabilities of exactly 1 or 0", {
  fit <- run_alpha(alpha_args(y = c(10, 10)))
  expect_identical(drop(fit$omega), 1)
  # omega = 1: no variance from inclusion, w = mu exactly
  s2 <- 1 / 3
  expect_equal(fit$W_squared_vec, 2 * ((20 / 3)^2 + s2), tolerance = 1e-14)
  fit <- run_alpha(alpha_args(c_pi = 1e-20))
  expect_identical(drop(fit$omega), 0)
  expect_identical(fit$W_squared_vec, 0)
  expect_identical(fit$alpha_vec, 1)  # (0 + 1 * 1) / (1 + 0)
})

test_that("the R function takes 1-based update_order and returns the list", {
  pr <- random_problem(9, 20, 3)
  fit <- fit_linear_alpha_remap(pr$X, pr$y, mu = pr$mu, omega = pr$omega,
                                mu_alpha = 0.5, tau_alpha = 2,
                                update_order = c(3, 1, 2), max_iter = 50,
                                tol = 1e-6)
  args <- c(pr[c("X", "y", "mu", "omega")],
            list(1, 1, 0.5, 2, 1, 1, c(2, 0, 1), 50, 1e-6))
  expect_identical(fit, run_alpha(args))

  X <- pr$X
  y <- pr$y
  cases <- list(
    list(list(mu_alpha = Inf), "`mu_alpha` must be a finite number, not Inf."),
    list(list(tau_alpha = -1),
         "`tau_alpha` must be a positive finite number, not -1."),
    list(list(tau_b = c(1, 2)),
         "`tau_b` must be a positive finite number, not a numeric vector of length 2."),
    list(list(update_order = c(1, 4, 2)),
         "`update_order` must hold column indices in 1..3, but update_order[2] is 4.")
  )
  for (case in cases) {
    expect_error_text(
      do.call(fit_linear_alpha_remap, c(list(X = X, y = y), case[[1]])),
      "dravik_error_argument", case[[2]]
    )
  }
})

test_that("the front door's multiplier jumps do not cycle (a Boston sub-model)", {
  skip_if_not_installed("MASS")
  data(Boston, package = "MASS", envir = environment())
  # with full-length jumps the multiplier cycled about 1 here, between
  # 0.983 and 1.018, for all 1000 sweeps of the first fit
  fit <- expect_no_warning(dravik(medv ~ . - dis - black, data = Boston,
                                  refits = 0))
  expect_true(fit$converged)
  alpha <- fit$history$alpha
  expect_lt(abs(alpha[length(alpha)] - 1), 1e-3)
})

test_that("on the front door's sources W_squared sums the variances by columns as the rows would", {
  # The standardised sources take sum(t) of W_squared as sum_j Var(b_j)
  # ||z_j||^2 instead of keeping t = (Z o Z) Var(b) by rows; the plain
  # matrix of Z (its rows kept) is the reference, to rounding. Columns long
  # enough for the kernels' prefetching loops (512 rows of doubles), with
  # and without an intercept column, on doubles, raw codes and a file.
  set.seed(21)
  n <- 700
  codes <- matrix(sample(0:2, n * 7, TRUE, prob = c(0.5, 0.3, 0.2)), n, 7)
  st <- design_storages(codes, 0:3)
  y <- drop(scale(st$values[, 1:2]) %*% c(0.8, -0.5)) + rnorm(n)
  s <- list(model = "linear_alpha_remap", mu = rnorm(8, sd = 0.1),
            omega = rep(0.3, 8), update_order = c(7, 0:6), max_iter = 30,
            tol = 1e-10, c_pi = 1, d_pi = 4, mu_alpha = 1, tau_alpha = 2,
            tau_b = 5, tau_e = 1)
  for (kind in c("dense", "raw_codes", "file")) for (intercept in c(FALSE, TRUE)) {
    d <- design_source(st$storages[[kind]], TRUE, intercept = intercept)
    p <- 7 + intercept
    si <- modifyList(s, list(mu = s$mu[seq_len(p)], omega = s$omega[seq_len(p)],
                             update_order = c(p - 1, seq_len(p - 1) - 1)))
    rows <- .Call(`_dravik_fit_model`, reference_z(st$values, d), y, si)
    cols <- .Call(`_dravik_fit_model`, compiled_design(d), y, si)
    info <- paste(kind, if (intercept) "with intercept")
    expect_equal(cols$history$W_squared, rows$history$W_squared,
                 tolerance = 1e-10, info = info)
    expect_equal(cols[c("mu", "omega", "sigma", "hyper")],
                 rows[c("mu", "omega", "sigma", "hyper")], tolerance = 1e-10,
                 info = info)
  }
})
