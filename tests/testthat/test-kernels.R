# The two sets of column kernels: the switch between them, their agreement
# with each other and with the plain-R reference fits. FMA rounds a*b + c
# once instead of twice and the four-wide sums add in another order, so the
# paths agree to rounding, not bit for bit.

# Row counts on both sides of the loops' whole steps (8 and 16 rows) and
# past the 256-row prefetch distance; column counts with and without a
# remainder after blocks of four.
kernel_cases <- list(
  list(n = 1, p = 3, seed = 1),
  list(n = 7, p = 5, seed = 2),
  list(n = 16, p = 8, seed = 3),
  list(n = 17, p = 6, seed = 4),
  list(n = 33, p = 11, seed = 5),
  list(n = 300, p = 9, seed = 6)
)

# As the model tests compare a compiled fit with its reference: linear fits
# through expect_matches_reference() (counts exactly, the convergence
# criterion to 1e-12 absolute, the rest to 1e-10 relative), logistic fits
# to 1e-10 relative as a whole.
expect_fits_agree <- function(fits, refs, label) {
  for (m in c("gamma", "alpha")) {
    expect_matches_reference(fits[[m]], refs[[m]])
  }
  expect_equal(fits$logistic, refs$logistic, tolerance = 1e-10,
               label = paste(label, "logistic"))
}

test_that("kernel_path() names, switches and restores the kernels", {
  available <- kernel_paths()
  expect_true("portable" %in% available)
  expect_true(all(available %in% c("portable", "avx2")))
  current <- dravik:::kernel_path()
  expect_true(current %in% available)
  # The widest kernels the processor runs are the ones chosen at load.
  expect_identical(as.vector(current), available[[length(available)]])

  previous <- dravik:::kernel_path("portable")
  expect_identical(as.vector(previous), as.vector(current))
  expect_identical(as.vector(dravik:::kernel_path()), "portable")
  dravik:::kernel_path(previous)
  expect_identical(as.vector(dravik:::kernel_path()), as.vector(current))

  for (bad in list("sse9", NA_character_, c("portable", "avx2"), 1)) {
    expect_error(dravik:::kernel_path(bad), "`path` must")
  }
  expect_identical(as.vector(dravik:::kernel_path()), as.vector(current))
})

test_that("every model fits the same on both kernel paths", {
  skip_without_avx2()
  for (case in kernel_cases) {
    args <- do.call(three_model_args, case)
    portable <- on_kernels("portable", three_model_fits(args))
    avx2 <- on_kernels("avx2", three_model_fits(args))
    expect_fits_agree(avx2, portable,
                      sprintf("n = %d, p = %d", case$n, case$p))
  }
  # Fits to convergence stop at the same sweep on both paths (the alpha
  # remap model's rule is not met here: it runs all 500 sweeps, which shows
  # how little the difference grows over a long fit).
  args <- three_model_args(200, 20, seed = 7, max_iter = 500, tol = 1e-8)
  portable <- on_kernels("portable", three_model_fits(args))
  avx2 <- on_kernels("avx2", three_model_fits(args))
  expect_true(avx2$gamma$converged && avx2$logistic$converged)
  expect_fits_agree(avx2, portable, "to convergence")
})

test_that("each kernel path matches the plain-R reference fits", {
  for (path in kernel_paths()) {
    for (case in kernel_cases[c(2, 4, 6)]) {
      args <- do.call(three_model_args, case)
      fits <- on_kernels(path, three_model_fits(args))
      expect_fits_agree(fits, three_model_references(args),
                        sprintf("%s, n = %d, p = %d", path, case$n, case$p))
    }
  }
})

test_that("the front door gives the same fit on both kernel paths", {
  skip_without_avx2()
  d <- sim_linear()
  portable <- on_kernels("portable", dravik(d$x, d$y))
  avx2 <- on_kernels("avx2", dravik(d$x, d$y))
  expect_equal(coef(avx2), coef(portable), tolerance = 1e-8)
  expect_equal(avx2$pip, portable$pip, tolerance = 1e-8)
})
