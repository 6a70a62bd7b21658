# The compiled sweeps read each column once and fuse the products that the
# plain computation makes separately; they must still give its results. The
# problems are shaped to reach every branch of the column kernels: n below,
# at and above the unroll width and the prefetch distance, odd n, p not a
# multiple of the four-column blocks, p = 1, and update orders whose next
# column is the same one or that leave columns unvisited.

agreement_cases <- list(
  list(name = "odd n past the prefetch distance, blocks of 4 plus 1",
       n = 517, p = 37, order = "permuted"),
  list(name = "n shorter than one unrolled step", n = 5, p = 7,
       order = "permuted"),
  list(name = "n a multiple of the step, repeated and skipped columns",
       n = 64, p = 12, order = "repeats"),
  list(name = "a single column", n = 301, p = 1, order = "in order"),
  list(name = "p > n, in order", n = 43, p = 90, order = "in order")
)

agreement_problem <- function(case, seed) {
  set.seed(seed)
  n <- case$n
  p <- case$p
  X <- matrix(rnorm(n * p), n, p)
  if (p > 3) X[, 3] <- 0  # an all-zero column
  beta <- numeric(p)
  beta[seq_len(min(2, p))] <- c(1.2, -0.8)[seq_len(min(2, p))]
  y <- drop(X %*% beta) + rnorm(n)
  order <- switch(case$order,
    "in order" = seq_len(p) - 1,
    permuted = sample(p) - 1,
    # Each visit followed by a visit of the same column, so the next-column
    # pass runs on the column just updated; half the columns never visited.
    repeats = rep(sample(p, ceiling(p / 2)) - 1, each = 2)[seq_len(p)]
  )
  list(X = X, y = y, y01 = as.numeric(y > 0), mu = rnorm(p) * 0.3,
       omega = runif(p), update_order = as.double(order))
}

# The entry points with positional arguments, as the references take them.
compiled <- function(symbol) {
  function(args) do.call(.Call, c(list(symbol), args))
}
compiled_gamma <- compiled(dravik:::`_dravik_fit_linear_gamma_hierarchy`)
compiled_alpha <- compiled(dravik:::`_dravik_fit_linear_alpha_remap`)
compiled_logistic <- compiled(dravik:::`_dravik_fit_logistic_alpha_remap`)

# Each element of `actual` within `rel` of `expected`, relative to the
# largest magnitude of that element (so entries near 0 are judged on the
# scale of their vector); entropy criteria, differences of values of about
# one bit, to `rel` absolute. Counts and flags exactly.
expect_agrees <- function(actual, expected, rel = 1e-10) {
  expect_identical(names(actual), names(expected))
  for (name in names(expected)) {
    a <- actual[[name]]
    e <- expected[[name]]
    if (is.logical(e)) {
      expect_identical(a, e, label = name)
      next
    }
    expect_identical(length(a), length(e), label = name)
    if (length(e) == 0L) next
    scale <- if (grepl("crit", name)) 1 else max(abs(e))
    expect_lte(max(abs(as.numeric(a) - as.numeric(e))), rel * scale,
               label = name)
  }
}

test_that("linear gamma-hierarchy fits agree with the plain computation", {
  skip_if_not(exists("ref_linear_gamma_hierarchy"), "no plain-R reference")
  for (i in seq_along(agreement_cases)) {
    pr <- agreement_problem(agreement_cases[[i]], seed = 100 + i)
    args <- list(pr$X, pr$y, pr$mu, pr$omega, 1, 4, 2, 1, 1.3,
                 pr$update_order, 12, -1)
    expect_agrees(compiled_gamma(args),
                  do.call(ref_linear_gamma_hierarchy, args))
  }
})

test_that("linear alpha-remap fits agree with the plain computation", {
  skip_if_not(exists("ref_linear_alpha_remap"), "no plain-R reference")
  for (i in seq_along(agreement_cases)) {
    pr <- agreement_problem(agreement_cases[[i]], seed = 200 + i)
    args <- list(pr$X, pr$y, pr$mu, pr$omega, 1, 4, 1, 1, 1, 1.3,
                 pr$update_order, 12, -1)
    expect_agrees(compiled_alpha(args), do.call(ref_linear_alpha_remap, args))
  }
})

test_that("logistic fits agree with the plain computation", {
  skip_if_not(exists("reference_logistic_alpha_remap"), "no plain-R reference")
  for (i in seq_along(agreement_cases)) {
    pr <- agreement_problem(agreement_cases[[i]], seed = 300 + i)
    X <- pr$X
    X[, 1] <- 1  # column 0 keeps its inclusion probability: the intercept
    args <- list(X, pr$y01, pr$mu, replace(pr$omega, 1, 1), 1, 4,
                 pr$update_order, 1, 1, 1, 12, -1)
    expect_agrees(compiled_logistic(args),
                  do.call(reference_logistic_alpha_remap, args))
  }
})

test_that("fits that converge agree on the sweep they stop at", {
  skip_if_not(exists("ref_linear_gamma_hierarchy"), "no plain-R reference")
  pr <- agreement_problem(list(n = 250, p = 30, order = "permuted"), seed = 7)
  args <- list(pr$X, pr$y, pr$mu, pr$omega, 1, 4, 2, 1, 1.3,
               pr$update_order, 500, 1e-6)
  fit <- compiled_gamma(args)
  expect_true(fit$converged)
  expect_agrees(fit, do.call(ref_linear_gamma_hierarchy, args))
})

test_that("the alpha remap's running Xw and (X o X) beta_var do not drift", {
  # Neither is rebuilt from X after a sweep: hundreds of sweeps of updates
  # and rescalings must still give the plain computation's results.
  skip_if_not(exists("ref_linear_alpha_remap"), "no plain-R reference")
  pr <- agreement_problem(list(n = 151, p = 40, order = "permuted"), seed = 8)
  args <- list(pr$X, pr$y, pr$mu, pr$omega, 1, 4, 1, 1, 1, 1.3,
               pr$update_order, 300, -1)
  expect_agrees(compiled_alpha(args), do.call(ref_linear_alpha_remap, args))
})
