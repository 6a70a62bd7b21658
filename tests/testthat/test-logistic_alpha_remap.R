# The compiled logistic fit against the plain-R reference, its result shapes,
# its errors and the R function in front of it.

logistic_call <- function(...) {
  .Call(dravik:::`_dravik_fit_logistic_alpha_remap`, ...)
}

# Arguments in entry-point order for a random problem with an intercept in
# column 0 and a visiting order that is not the column order.
logistic_args <- function(n, p, seed, max_iter = 30, tol = -1) {
  set.seed(seed)
  X <- cbind(1, matrix(rnorm(n * (p - 1)), n, p - 1))
  y <- rbinom(n, 1, plogis(X[, 2] * 1.5 - 0.3))
  list(X = X, y = y, mu = rnorm(p), omega = c(1, runif(p - 1)),
       c_pi = 0.5, d_pi = 2, update_order = c(0, sample(p - 1)),
       mu_alpha = 1, tau_alpha = 2, tau_b = 1.5,
       max_iter = max_iter, tol = tol)
}

fit_both <- function(args) {
  list(compiled = do.call(logistic_call, unname(args)),
       reference = do.call(reference_logistic_alpha_remap, args))
}

expect_fit_error <- function(object, class, message) {
  err <- expect_error(object, class = class)
  expect_identical(conditionMessage(err), message)
}

# Agreement is to rounding: the two differ only in summation order. 1e-10
# leaves room for it growing over the sweeps.
ref_tol <- 1e-10

test_that("fits match the plain-R reference on small random problems", {
  cases <- list(
    list(n = 30, p = 5, seed = 1, max_iter = 30, tol = -1),
    list(n = 12, p = 8, seed = 2, max_iter = 30, tol = -1),
    list(n = 50, p = 3, seed = 3, max_iter = 200, tol = 1e-6),
    list(n = 40, p = 6, seed = 4, max_iter = 200, tol = 1e-8)
  )
  for (case in cases) {
    args <- do.call(logistic_args, case)
    fits <- fit_both(args)
    expect_equal(fits$compiled, fits$reference, tolerance = ref_tol,
                 label = sprintf("n = %d, p = %d", case$n, case$p))
  }
  # The convergence runs must actually converge before max_iter.
  expect_true(fits$compiled$converged)
  expect_lt(fits$compiled$iterations, 199)
})

test_that("degenerate shapes match the reference", {
  args <- logistic_args(10, 3, seed = 5, max_iter = 5, tol = 0)
  no_columns <- modifyList(args, list(
    X = matrix(0, 10, 0), mu = numeric(0), omega = numeric(0),
    update_order = numeric(0)))
  no_rows <- modifyList(args, list(X = args$X[0, ], y = numeric(0)))
  for (case in list(no_columns, no_rows)) {
    fits <- fit_both(case)
    expect_equal(fits$compiled, fits$reference, tolerance = ref_tol)
  }
  # With no predictor nothing moves: the first sweep converges even at
  # tol = 0, and alpha is its prior mean.
  fit <- do.call(logistic_call, unname(no_columns))
  expect_true(fit$converged)
  expect_identical(fit$iterations, 0)
  expect_identical(fit$alpha, no_columns$mu_alpha)
  expect_identical(dim(fit$sigma), c(0L, 1L))
})

test_that("column 0 keeps its inclusion probability while its mean moves", {
  args <- logistic_args(25, 4, seed = 6, max_iter = 10)
  args$omega[1] <- 0.3
  args$update_order <- c(2, 0, 3, 1)
  fits <- fit_both(args)
  fit <- fits$compiled
  expect_identical(fit$omega[1], 0.3)
  expect_identical(fit$omega_old[1], 0.3)
  expect_false(isTRUE(all.equal(fit$mu[1], args$mu[1])))
  expect_equal(fit, fits$reference, tolerance = ref_tol)
})

test_that("an all-zero predictor gets its prior odds in the first sweep", {
  # Closed form: no data term, and log(sigma) cancels the tau_b part of the
  # offset, so the log-odds is log(c_pi / d_pi).
  args <- logistic_args(20, 4, seed = 16, max_iter = 1)
  args$X[, 3] <- 0
  fit <- do.call(logistic_call, unname(args))
  expect_identical(fit$mu[3], 0)
  expect_equal(fit$omega[3], args$c_pi / (args$c_pi + args$d_pi),
               tolerance = 1e-12)
  expect_equal(fit$sigma[3], abs(fit$alpha) / sqrt(args$tau_b),
               tolerance = 1e-14)
})

test_that("the result list has its names, types and history shapes", {
  args <- logistic_args(30, 4, seed = 7, max_iter = 100, tol = 1e-4)
  fit <- do.call(logistic_call, unname(args))
  expect_named(fit, c("mu", "sigma", "omega", "omega_old", "alpha", "tau_b",
                      "alpha_vec", "converged", "iterations",
                      "convg_crit_vec"))
  expect_identical(names(attributes(fit)), "names")
  for (name in c("mu", "sigma", "omega", "omega_old")) {
    expect_identical(dim(fit[[name]]), c(4L, 1L), label = name)
  }
  for (name in c("alpha_vec", "convg_crit_vec")) {
    expect_identical(dim(fit[[name]]), c(100L, 1L), label = name)
  }
  expect_type(fit$alpha, "double")
  expect_type(fit$iterations, "double")
  expect_type(fit$converged, "logical")
  expect_length(fit$tau_b, 1)

  # Converged at sweep k (0-based): k + 1 entries filled, zeros after.
  expect_true(fit$converged)
  filled <- seq_len(fit$iterations + 1)
  expect_true(all(fit$alpha_vec[filled] != 0))
  expect_true(all(fit$alpha_vec[-filled] == 0))
  expect_true(all(fit$convg_crit_vec[-filled] == 0))
  expect_lte(fit$convg_crit_vec[max(filled)], args$tol)
  expect_true(all(fit$convg_crit_vec[filled[-length(filled)]] > args$tol))
})

test_that("a max_iter of 2^32 or more wraps the history length", {
  # The histories have 32-bit lengths: max_iter 2^32 + 2 leaves room for two
  # sweeps, and the third has nowhere to record its alpha.
  args <- unname(logistic_args(10, 3, seed = 17))
  for (max_iter in c(2^32, 2^32 + 2)) {
    args[[11]] <- max_iter
    expect_fit_error(do.call(logistic_call, args), "std::out_of_range",
                     "Mat::operator(): index out of bounds")
  }
})

test_that("tau_b and alpha follow from the filled alpha history", {
  for (tol in c(1e-4, -1)) {
    args <- logistic_args(30, 5, seed = 8, max_iter = 15, tol = tol)
    fit <- do.call(logistic_call, unname(args))
    sweeps <- fit$iterations + fit$converged
    alphas <- fit$alpha_vec[seq_len(sweeps)]
    expect_identical(fit$alpha, alphas[sweeps])
    expect_identical(fit$tau_b,
                     Reduce(function(t, a) t / (a * a), alphas, args$tau_b))
  }
  # A negative tolerance is never met: every sweep runs.
  expect_identical(fit$iterations, 15)
  expect_false(fit$converged)
})

test_that("a negative alpha flips the means and keeps sigma non-negative", {
  # The first sweep does not depend on mu_alpha, so two fits that differ
  # only there share their pre-remap posterior: mu / alpha and
  # sigma / |alpha| agree while alpha takes opposite signs.
  args <- logistic_args(30, 4, seed = 9, max_iter = 1)
  args$tau_alpha <- 1e6
  pos <- do.call(logistic_call, unname(modifyList(args, list(mu_alpha = 1))))
  neg <- do.call(logistic_call, unname(modifyList(args, list(mu_alpha = -1))))
  expect_gt(pos$alpha, 0)
  expect_lt(neg$alpha, 0)
  expect_true(all(neg$sigma > 0))
  expect_equal(neg$mu / neg$alpha, pos$mu / pos$alpha, tolerance = 1e-14)
  expect_equal(neg$sigma / abs(neg$alpha), pos$sigma / pos$alpha,
               tolerance = 1e-14)
  expect_identical(sign(neg$mu), -sign(pos$mu))
  expect_equal(neg, reference_logistic_alpha_remap(
    args$X, args$y, args$mu, args$omega, args$c_pi, args$d_pi,
    args$update_order, -1, args$tau_alpha, args$tau_b, 1, args$tol),
    tolerance = ref_tol)
})

test_that("max_iter = 0 returns the starting state", {
  args <- logistic_args(10, 4, seed = 10, max_iter = 0)
  args$omega <- c(1, NaN, Inf, 0.2)
  fit <- do.call(logistic_call, unname(args))
  expect_identical(fit$mu, matrix(args$mu))
  expect_identical(fit$omega, matrix(args$omega))
  expect_identical(fit$omega_old, matrix(args$omega))
  expect_identical(fit$sigma, matrix(c(1, NaN, NaN, 1)))
  expect_identical(fit$alpha, 1)
  expect_identical(fit$tau_b, args$tau_b)
  expect_identical(fit$alpha_vec, matrix(numeric(0), 0, 1))
  expect_identical(fit$convg_crit_vec, matrix(numeric(0), 0, 1))
  expect_false(fit$converged)
  expect_identical(fit$iterations, 0)
})

test_that("size errors come in set-up order with exact messages", {
  X <- matrix(1, 5, 3)
  call_with <- function(X, y, mu, omega) {
    logistic_call(X, y, mu, omega, 1, 1, c(0, 1, 2), 1, 1, 1, 5, 1e-4)
  }
  # Each row is also wrong in every later check, so only the order of the
  # checks decides which message is seen.
  cases <- list(
    list(X = matrix(1, 5, 2), y = 1:4, mu = rep(0, 3), omega = rep(0, 4),
         message = paste("element-wise multiplication: incompatible matrix",
                         "dimensions: 4x1 and 3x1")),
    list(X = matrix(1, 5, 2), y = 1:4, mu = rep(0, 3), omega = rep(0, 3),
         message = paste("matrix multiplication: incompatible matrix",
                         "dimensions: 5x2 and 3x1")),
    list(X = X, y = 1:4, mu = rep(0, 3), omega = rep(0, 3),
         message = paste("matrix multiplication: incompatible matrix",
                         "dimensions: 1x4 and 5x3"))
  )
  for (case in cases) {
    expect_fit_error(call_with(case$X, case$y, case$mu, case$omega),
                     "std::logic_error", case$message)
  }
})

test_that("the twelve arguments are converted in their fixed order", {
  args <- unname(logistic_args(10, 3, seed = 11, max_iter = 2))
  # A bad value per position, each with its own message.
  bad <- list(
    1, "a", function() 1, NULL, rep(1, 8), rep(1, 7), list(1),
    rep(1, 6), rep(1, 2), rep(1, 5), rep(1, 3), rep(1, 4)
  )
  message_for <- c(
    "Not a matrix.",
    "Not compatible with requested type: [type=character; target=double].",
    "Not compatible with requested type: [type=closure; target=double].",
    "Not compatible with requested type: [type=NULL; target=double].",
    sprintf("Expecting a single value: [extent=%d].", c(8, 7)),
    "Not compatible with requested type: [type=list; target=double].",
    sprintf("Expecting a single value: [extent=%d].", c(6, 2, 5, 3, 4))
  )
  order <- c(1, 2, 7, 9, 11, 12, 10, 8, 6, 5, 4, 3)
  for (k in seq_along(order)) {
    call_args <- args
    for (pos in order[k:12]) call_args[pos] <- list(bad[[pos]])
    expect_fit_error(do.call(logistic_call, call_args),
                     if (order[k] == 1) "Rcpp::not_a_matrix"
                     else "Rcpp::not_compatible",
                     message_for[order[k]])
  }
})

test_that("an observation with zero expected square gets the limit weight", {
  # An all-zero row of X, and starting omegas that all stay 0 (the prior
  # odds push every log-odds below the sigmoid's floor): tanh(xi/2)/(4 xi)
  # is then 0/0 and must be taken as its limit 1/8.
  args <- logistic_args(20, 4, seed = 12, max_iter = 8)
  zero_row <- args
  zero_row$X[3, ] <- 0
  all_out <- modifyList(args, list(omega = rep(0, 4), c_pi = 1e-30))
  for (case in list(zero_row, all_out)) {
    fits <- fit_both(case)
    expect_true(all(is.finite(unlist(fits$compiled))))
    expect_equal(fits$compiled, fits$reference, tolerance = ref_tol)
  }
  expect_identical(fits$compiled$omega, matrix(0, 4, 1))
})

test_that("an expected square pushed below 0 is taken as 0", {
  # Columns 1 and 2 are never visited and cancel in every row, so the
  # predictor's expected square is its variance alone. An inclusion
  # probability a hair above 1 makes that variance a tiny negative number,
  # as rounding can: xi must become 0, not NaN.
  n <- 6
  X <- cbind(0, 1, 1)
  X <- X[rep(1, n), ]
  y <- rep(0:1, length.out = n)
  omega <- c(1, 1 + 1e-12, 1 + 1e-12)
  args <- list(X = X, y = y, mu = c(0, 1e10, -1e10), omega = omega,
               c_pi = 1, d_pi = 1, update_order = c(0, 0, 0),
               mu_alpha = 1, tau_alpha = 1, tau_b = 1, max_iter = 3,
               tol = -1)
  fits <- fit_both(args)
  expect_true(all(is.finite(unlist(fits$compiled))))
  expect_equal(fits$compiled, fits$reference, tolerance = ref_tol)
})

test_that("update_order is read up to p entries and bounds-checked", {
  args <- logistic_args(15, 3, seed = 13, max_iter = 4)
  with_order <- function(order) {
    do.call(logistic_call, unname(modifyList(args, list(update_order = order))))
  }
  # Extra entries are never read, not even out-of-range ones.
  expect_identical(with_order(c(2, 0, 1, 7, -1)), with_order(c(2, 0, 1)))
  # A repeated index updates that column twice and skips another.
  repeated <- modifyList(args, list(update_order = c(1, 1, 2), max_iter = 1))
  fits <- fit_both(repeated)
  expect_equal(fits$compiled, fits$reference, tolerance = ref_tol)
  expect_identical(fits$compiled$mu[1], args$mu[1] * fits$compiled$alpha)

  expect_fit_error(with_order(c(2, 0)), "std::out_of_range",
                   "Mat::operator(): index out of bounds")
  for (bad in list(3, 1e10, -1, NA)) {
    expect_fit_error(with_order(c(0, bad, 1)), "std::out_of_range",
                     "Mat::col(): index out of bounds")
  }
})

test_that("the caller's vectors are left as they were", {
  args <- logistic_args(20, 4, seed = 14, max_iter = 5)
  before <- unserialize(serialize(args, NULL))
  fit <- do.call(logistic_call, unname(args))
  expect_identical(args, before)
  expect_false(identical(fit$mu, matrix(args$mu)))
})

test_that("fit_logistic_alpha_remap() passes 1-based orders to the fit", {
  args <- logistic_args(20, 4, seed = 15, max_iter = 6, tol = 1e-6)
  direct <- do.call(logistic_call, unname(args))
  via_r <- fit_logistic_alpha_remap(
    args$X, args$y == 1, mu = args$mu, omega = args$omega,
    c_pi = args$c_pi, d_pi = args$d_pi, mu_alpha = args$mu_alpha,
    tau_alpha = args$tau_alpha, tau_b = args$tau_b,
    update_order = args$update_order + 1, max_iter = args$max_iter,
    tol = args$tol)
  expect_identical(via_r, direct)
})

test_that("fit_logistic_alpha_remap() refuses bad responses and orders", {
  X <- cbind(1, matrix(rnorm(20), 10, 2))
  y <- rep(0:1, 5)
  cases <- list(
    list(y = c(y[-1], 2), order = 1:3,
         message = "`y` must be a vector of 0s and 1s, not a numeric vector of length 10."),
    list(y = y, order = c(0, 1, 2),
         message = "`update_order` must hold column indices in 1..3, but update_order[1] is 0."),
    list(y = y, order = c(1, 4, 2),
         message = "`update_order` must hold column indices in 1..3, but update_order[2] is 4.")
  )
  for (case in cases) {
    err <- expect_error(
      fit_logistic_alpha_remap(X, case$y, update_order = case$order),
      class = "dravik_error_argument")
    expect_identical(conditionMessage(err), case$message)
  }
})

# The front door's logistic fit is converged only when its coefficients
# have settled as well as its inclusion probabilities.

test_that("logistic slopes settle at glm's under a weak prior", {
  set.seed(3)
  n <- 500
  x <- matrix(rnorm(n * 2), n, 2, dimnames = list(NULL, c("a", "b")))
  y <- rbinom(n, 1, plogis(0.3 + 1.5 * x[, 1] - x[, 2]))
  ref <- coef(glm(y ~ x, family = binomial))
  # both PIPs saturate at 1 within two sweeps; the slopes keep moving
  fit <- dravik(x, y, family = "binomial", slab_precision = 1e-4)
  expect_true(fit$converged)
  expect_true(all(fit$pip > 0.999))
  # a slab this wide barely shrinks: within 2% of maximum likelihood (the
  # entropy rule alone stopped 16% short)
  expect_equal(coef(fit)[-1], ref[-1], tolerance = 0.02, ignore_attr = TRUE)
  expect_gt(fit$sweeps, 2)
})

test_that("a fit whose coefficients have not settled is not converged", {
  set.seed(3)
  n <- 500
  x <- matrix(rnorm(n * 2), n, 2)
  y <- rbinom(n, 1, plogis(0.3 + 1.5 * x[, 1] - x[, 2]))
  expect_warning(fit <- dravik(x, y, family = "binomial", max_iter = 6),
                 "a sweep still moved a coefficient",
                 class = "dravik_warning_convergence")
  expect_false(fit$converged)
  expect_equal(fit$sweeps, 6)
  expect_gt(fit$raw$coefficient_change, fit$settings$tol)
})

test_that("a settled logistic fit stops at the first sweep that moves no coefficient by more than tol", {
  # replayed with the low-level function, sweep by sweep (helper-settle.R)
  set.seed(3)
  n <- 500
  x <- matrix(rnorm(n * 2), n, 2)
  y <- rbinom(n, 1, plogis(0.3 + 1.5 * x[, 1] - x[, 2]))
  fit <- dravik(x, y, family = "binomial", slab_precision = 1e-4, refits = 0,
                credible_sets = FALSE, exact = FALSE)
  s <- standardised(x)
  marginal <- order(abs(crossprod(s$x, y - mean(y))), decreasing = TRUE)
  raw <- settled_logistic(cbind(1, s$x), y, mu = c(qlogis(mean(y)), 0, 0),
                          omega = c(1, 0.5, 0.5),
                          c_pi = fit$settings$c_pi, d_pi = fit$settings$d_pi,
                          tau_b = 1e-4, update_order = c(1, marginal + 1))
  expect_true(raw$converged)
  expect_equal(fit$raw, raw, tolerance = 1e-10)
  expect_identical(fit$sweeps, raw$iterations + 1)
})

test_that("the front door's bound kept by the sweeps agrees with a pass after every sweep", {
  # dense x keeps (X o X) Var(b) and X w current through the sweep's own
  # reads; a dgCMatrix of the same cells takes them afresh after every
  # sweep: the fits must agree but for rounding, over many sweeps
  set.seed(11)
  n <- 150
  x <- matrix(rnorm(n * 40), n, 40)
  x[abs(x) < 0.5] <- 0
  y <- rbinom(n, 1, plogis(x[, 1] - x[, 2] + 0.5 * x[, 3]))
  fit <- function(design) {
    suppressWarnings(dravik(design, y, family = "binomial", max_iter = 150,
                            tol = 0, coef_tol = FALSE, credible_sets = FALSE,
                            exact = FALSE))
  }
  folded <- fit(x)
  fresh <- fit(Matrix::Matrix(x, sparse = TRUE))
  expect_identical(folded$sweeps, fresh$sweeps)
  expect_equal(folded$coefficients, fresh$coefficients, tolerance = 1e-9)
  expect_equal(folded[c("sd", "pip", "linear.predictors")],
               fresh[c("sd", "pip", "linear.predictors")], tolerance = 1e-9)
  expect_equal(folded$history$alpha, fresh$history$alpha, tolerance = 1e-9)
})

test_that("the bound's pass matches the reference in every visiting order", {
  # The pass after a sweep adds four columns at a time as soon as the sweep
  # is done with them: in column order every four visits, reversed only at
  # the end, out of order blocks waiting for the earlier ones, a column
  # visited twice (and so one never visited) holding its block back. Rows
  # past a loop step (16) and past the prefetch distance (512 doubles);
  # column counts with and without single columns after the blocks.
  orders <- list(
    in_order = function(p) seq_len(p) - 1,
    reversed = function(p) rev(seq_len(p)) - 1,
    blocks_late = function(p) c(4:7, 0:3, 8:(p - 1)),
    repeated = function(p) c(0, 1, 1, 3:(p - 1))
  )
  for (n in c(40, 600)) for (p in c(12, 14)) for (o in names(orders)) {
    args <- modifyList(logistic_args(n, p, seed = n + p, max_iter = 6),
                       list(update_order = orders[[o]](p)))
    reference <- do.call(reference_logistic_alpha_remap, args)
    for (path in kernel_paths()) {
      compiled <- on_kernels(path, do.call(logistic_call, unname(args)))
      expect_equal(compiled, reference, tolerance = ref_tol,
                   label = sprintf("%s, %s, n = %d, p = %d", path, o, n, p))
    }
  }
})
