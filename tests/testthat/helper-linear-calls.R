# Thin wrappers around the registered entry points (so that error conditions
# carry a known "call"), argument lists for the linear models, and the
# comparison of a compiled fit with the plain-R reference.

gamma_entry <- function(...) {
  .Call(`_dravik_fit_linear_gamma_hierarchy`, ...)
}
alpha_entry <- function(...) {
  .Call(`_dravik_fit_linear_alpha_remap`, ...)
}
environment(gamma_entry) <- environment(alpha_entry) <- asNamespace("dravik")

# The one-coordinate problem of the closed-form checks: X the 2 x 1 matrix of
# ones, y = (1, 1), every prior 1, one sweep and a tolerance never met.
gamma_args <- function(...) {
  args <- list(X = matrix(1, 2, 1), y = c(1, 1), mu = 0, omega = 0.5,
               c_pi = 1, d_pi = 1, a_prior_tau_b = 1, b_prior_tau_b = 1,
               tau_e = 1, update_order = 0, max_iter = 1, tol = -1)
  utils::modifyList(args, list(...))
}
alpha_args <- function(...) {
  args <- list(X = matrix(1, 2, 1), y = c(1, 1), mu = 0, omega = 0.5,
               c_pi = 1, d_pi = 1, mu_alpha = 1, tau_alpha = 1, tau_b = 1,
               tau_e = 1, update_order = 0, max_iter = 1, tol = -1)
  utils::modifyList(args, list(...))
}

# Positional calls, so that argument names never matter to .Call.
run_gamma <- function(args) do.call(gamma_entry, unname(args))
run_alpha <- function(args) do.call(alpha_entry, unname(args))
ref_gamma <- function(args) do.call(ref_linear_gamma_hierarchy, unname(args))
ref_alpha <- function(args) do.call(ref_linear_alpha_remap, unname(args))

# A small random regression: a few real effects, random starting values and
# a random 0-based visiting order.
random_problem <- function(seed, n, p, rho = 0) {
  set.seed(seed)
  X <- matrix(rnorm(n * p), n, p)
  if (p > 1 && rho > 0) X[, 2] <- rho * X[, 1] + sqrt(1 - rho^2) * X[, 2]
  beta <- numeric(p)
  beta[seq_len(min(2, p))] <- c(1.5, -1)[seq_len(min(2, p))]
  list(X = X, y = drop(X %*% beta) + rnorm(n), mu = rnorm(p),
       omega = runif(p), update_order = sample(p) - 1)
}

# Every element to 1e-10 relative (mean relative difference, as all.equal),
# counts and flags exactly. The convergence criterion is a difference of
# entropies in [0, 1] that is small near convergence, so it is compared to
# 1e-12 absolute instead.
expect_matches_reference <- function(fit, ref, tolerance = 1e-10) {
  expect_identical(names(fit), names(ref))
  expect_identical(fit$converged, ref$converged)
  expect_identical(fit$iterations, ref$iterations)
  crit <- "convergence_criterion"
  expect_lt(abs(fit[[crit]] - ref[[crit]]), 1e-12)
  rest <- setdiff(names(ref), crit)
  expect_equal(fit[rest], ref[rest], tolerance = tolerance)
}

# An error of the given condition class with exactly this message.
expect_error_text <- function(expr, class, message) {
  err <- expect_error(expr, class = class)
  expect_identical(conditionMessage(err), message)
  invisible(err)
}

# Set-up size checks of both linear models for X of 5 x 3, in the order the
# checks run: y first, then mu against omega, then omega against X.
size_error_cases <- list(
  list(y = 4, mu = 3, omega = 3,
       msg = "matrix multiplication: incompatible matrix dimensions: 1x4 and 5x3"),
  list(y = 4, mu = 3, omega = 4,
       msg = "matrix multiplication: incompatible matrix dimensions: 1x4 and 5x3"),
  list(y = 5, mu = 3, omega = 4,
       msg = "element-wise multiplication: incompatible matrix dimensions: 4x1 and 3x1"),
  list(y = 5, mu = 4, omega = 4,
       msg = "matrix multiplication: incompatible matrix dimensions: 5x3 and 4x1"),
  list(y = 5, mu = 2, omega = 2,
       msg = "matrix multiplication: incompatible matrix dimensions: 5x3 and 2x1")
)

# update_order values that fail once a sweep reaches them, for p = 2.
unreachable_order_cases <- list(
  list(order = 0, msg = "Mat::operator(): index out of bounds"),
  list(order = integer(0), msg = "Mat::operator(): index out of bounds"),
  list(order = c(0, 2), msg = "Mat::col(): index out of bounds"),
  list(order = c(-1, 0), msg = "Mat::col(): index out of bounds"),
  list(order = c(0, NA), msg = "Mat::col(): index out of bounds"),
  list(order = c(0, Inf), msg = "Mat::col(): index out of bounds"),
  list(order = c(0, -Inf), msg = "Mat::col(): index out of bounds"),
  list(order = c(0, 2^32), msg = "Mat::col(): index out of bounds"),
  list(order = c(0, 2^32 + 1), msg = "Mat::col(): index out of bounds")
)

# The same update_order written in several ways (p = 3), and a repeat that
# leaves coordinate 1 (0-based) unvisited.
equivalent_orders <- list(
  plain = c(2, 0, 1),
  longer = c(2, 0, 1, 7, -1, NA),  # entries past p are never read
  fractional = c(2.9, 0.2, 1.99),  # truncated toward zero
  integer = c(2L, 0L, 1L)
)
repeated_order <- c(0, 0, 2)
