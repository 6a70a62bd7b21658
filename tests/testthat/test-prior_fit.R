# A prior's whole fit in one compiled call (first fit, refits, the
# multiplier's extrapolation), and several fits of one design on threads.

test_that("the extrapolated alpha-remap fit equals its former runs of 5 sweeps from R", {
  # the jumps folded into the compiled loop's state, against the same rule
  # applied between short compiled runs; a capped fit, a fit the damping
  # acts on (mtcars cycles about its fixed point) and a plain one
  cases <- list(
    plain = list(d = sim_linear(n = 60, seed = 5), max_iter = 1000),
    capped = list(d = sim_linear(n = 60, seed = 5), max_iter = 12),
    cycling = list(d = list(x = as.matrix(mtcars[-1]), y = mtcars$mpg),
                   max_iter = 1000)
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    fit <- suppressWarnings(dravik(case$d$x, case$d$y, refits = 0,
                                   max_iter = case$max_iter,
                                   credible_sets = FALSE, exact = FALSE))
    s <- standardised(case$d$x)
    y <- case$d$y - mean(case$d$y)
    y <- y / sqrt(mean(y^2))
    st <- fit$settings
    p <- ncol(s$x)
    a <- list(model = "linear_alpha_remap", mu = numeric(p),
              omega = rep(0.5, p), update_order = st$update_order - 1,
              max_iter = case$max_iter, tol = st$tol,
              c_pi = st$c_pi * exp(-0.5), d_pi = st$d_pi,
              mu_alpha = st$alpha_mean, tau_alpha = st$alpha_precision,
              tau_b = st$slab_precision, tau_e = st$tau_e,
              coef_tol = st$coef_tol)
    ref <- chunked_alpha_remap(s$x, y, a)
    expect_identical(fit$sweeps, ref$sweeps, label = name)
    expect_equal(drop(fit$raw$omega), ref$omega, tolerance = 1e-8,
                 label = name)
    expect_equal(drop(fit$raw$mu), ref$mu, tolerance = 1e-8, label = name)
    expect_equal(fit$raw$tau_b, ref$hyper$tau_b, tolerance = 1e-8,
                 label = name)
    expect_equal(fit$history$alpha,
                 ref$history$alpha[seq_len(ref$sweeps - ref$converged)],
                 tolerance = 1e-8, label = name)
  }
})

test_that("averaged fits are identical on one thread and on two", {
  d <- sim_linear(n = 120, seed = 3)
  b <- sim_binary(n = 150, seed = 4)
  cases <- list(
    orders = function(threads) dravik(d$x, d$y, random_orders = 5,
                                      threads = threads),
    grid = function(threads) dravik(d$x, d$y, hierarchy = "gamma",
                                    prior_grid = c(1, 2, 3),
                                    random_orders = 2, threads = threads),
    logistic = function(threads) dravik(b$x, b$y, family = "binomial",
                                        random_orders = 4, threads = threads)
  )
  for (name in names(cases)) {
    set.seed(1)
    one <- cases[[name]](1)
    set.seed(1)
    two <- cases[[name]](2)
    # more threads than fits or cores: as many as can work
    set.seed(1)
    many <- cases[[name]](.Machine$integer.max)
    one$call <- two$call <- many$call <- NULL
    one$settings$threads <- two$settings$threads <- NULL
    many$settings$threads <- NULL
    expect_identical(two, one, label = name)
    expect_identical(many, one, label = name)
  }
})

test_that("a thread count that is not a whole number >= 1 is refused", {
  d <- sim_linear(n = 40)
  for (bad in list(0, 1.5, NA, "2", c(1, 2))) {
    expect_error(dravik(d$x, d$y, threads = bad), "`threads` must be",
                 class = "dravik_error_argument")
  }
})
