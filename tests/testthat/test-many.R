# Many fits at once: each equals the single fit of its data set, the data
# sets are read in every documented shape, and errors name the data set
# and the argument.

test_that("every fit of dravik_many() is the single fit of its data set", {
  d <- sim_linear()
  set.seed(7)
  ys <- cbind(t1 = d$y, t2 = d$y[80:1], t3 = d$y + rnorm(80))
  single <- lapply(1:3, function(j) dravik(d$x, ys[, j], hierarchy = "gamma"))
  strip <- function(f) f[setdiff(names(f), "call")]
  shapes <- list(
    matrix = dravik_many(d$x, ys, hierarchy = "gamma"),
    data_frame = dravik_many(d$x, as.data.frame(ys), hierarchy = "gamma"),
    list = dravik_many(d$x, as.list(as.data.frame(ys)), hierarchy = "gamma"),
    designs = dravik_many(list(t1 = d$x, t2 = d$x[80:1, ], t3 = d$x),
                          list(d$y, d$y, ys[, 3]), hierarchy = "gamma")
  )
  for (shape in names(shapes)) {
    many <- shapes[[shape]]
    expect_named(many, c("t1", "t2", "t3"))
    for (j in c(1, 3)) {
      expect_identical(strip(many[[j]]), strip(single[[j]]), info = shape)
    }
    expect_s3_class(many[[2]], "dravik")
  }
  # the same rows in reverse order: the same fit up to rounding
  expect_equal(shapes$designs[[2]]$pip, single[[2]]$pip, tolerance = 1e-12)
  # one response shared by a list of designs; the call names no data
  shared <- dravik_many(list(d$x, d$x[, 4:1]), d$y)
  expect_null(names(shared))
  expect_equal(unname(shared[[2]]$pip), unname(rev(shared[[1]]$pip)),
               tolerance = 1e-12)
  expect_identical(shared[[1]]$call, quote(dravik(x, y)))
})

test_that("fits that draw random orders are the same under any plan", {
  d <- sim_linear()
  ys <- cbind(d$y, -d$y, d$y^2)
  run <- function() {
    set.seed(3)
    dravik_many(d$x, ys, random_orders = 2, update_order = "random")
  }
  sequential <- with_plan(future::sequential, run())
  parallel <- with_plan(future::multisession, run(), workers = 2)
  # the same orders; the numbers agree to rounding only, as a worker may
  # pick other column kernels than this process (under valgrind, say,
  # which hides AVX2 from the process it runs), and over three refits the
  # convergence criterion, a small difference, keeps about 1e-10 of
  # relative rounding; another order moves it by far more
  expect_identical(lapply(parallel, function(f) f$settings$update_order),
                   lapply(sequential, function(f) f$settings$update_order))
  expect_equal(parallel, sequential, tolerance = 1e-8)
  # the streams differ from fit to fit
  orders <- lapply(sequential, function(f) f$settings$update_order)
  expect_false(identical(orders[[1]], orders[[2]]))
})

test_that("bad data sets are refused by argument; a failing fit is kept as its error", {
  d <- sim_linear()
  expect_snapshot(error = TRUE, {
    dravik_many(list(), d$y)
    dravik_many(d$x, d$y)
    dravik_many(d$x, list())
    dravik_many(list(d$x, d$x), list(d$y, d$y, d$y))
    dravik_many(d$x, cbind(d$y, d$y), tol = -1)
  })
  # one failing fit of several: the others are returned, the failure kept
  # in its place, and one warning names it
  ys <- cbind(a = d$y, b = 1, c = rev(d$y))
  ys_na <- ys
  ys_na[3, "c"] <- NA
  for (case in list(list(y = ys, failed = "b"),
                    list(y = ys_na, failed = c("b", "c")))) {
    expect_snapshot(fits <- dravik_many(d$x, case$y))
    bad <- names(fits)[vapply(fits, inherits, NA, "error")]
    expect_identical(bad, case$failed)
    expect_s3_class(fits$b, "dravik_error_argument")
    expect_equal(fits$a$pip, dravik(d$x, d$y)$pip)
  }
  # the same from a worker process
  expect_warning(
    with_plan(future::multisession,
              dravik_many(d$x, cbind(a = d$y, b = 1)), workers = 2),
    "1 of the 2 fits failed (kept in place as errors): 2 (`b`): `y` must vary",
    fixed = TRUE, class = "dravik_warning_many"
  )
})
