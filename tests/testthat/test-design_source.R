# Every operation of every column source against plain R on the centred and
# scaled matrix.

codes_fixture <- function(seed = 3, rows = 11) {
  set.seed(seed)
  codes <- matrix(sample(0:3, rows * 6, replace = TRUE,
                         prob = c(0.5, 0.2, 0.2, 0.1)), rows, 6)
  codes[, 4] <- 2L  # a constant column reads as all zero
  codes
}

test_that("the moments and standardisation match plain R in every storage", {
  codes <- codes_fixture()
  for (table in list(0:3, c(0.5, 1, 2, -0.25))) {
    st <- design_storages(codes, table)
    v <- st$values
    center <- colMeans(v)
    spread <- sqrt(colMeans(sweep(v, 2, center)^2))
    for (kind in names(st$storages)) {
      for (standardize in c(TRUE, FALSE)) {
        d <- design_source(st$storages[[kind]], standardize)
        expect_equal(d$center, center, tolerance = 1e-12, info = kind)
        expect_equal(d$inv_scale[4], 0, info = kind)
        expect_equal(d$inv_scale[-4],
                     if (standardize) 1 / spread[-4] else rep(1, 5),
                     tolerance = 1e-12, info = kind)
        z <- reference_z(v, d)
        expect_equal(d$xtx, colSums(z * z), tolerance = 1e-12, info = kind)
      }
    }
  }
})

test_that("set-up products, products and sweeps match plain R on every kernel set", {
  # 37 rows: two whole loop steps of the widest kernels and a tail
  codes <- codes_fixture(rows = 37)
  st <- design_storages(codes, c(0.5, 1, 2, -0.25))
  ints <- design_storages(codes)
  set.seed(4)
  cases <- c(
    lapply(st$storages, function(s) list(s, st$values)),
    lapply(ints$storages[c("integer_codes", "raw_codes")],
           function(s) list(s, ints$values))
  )
  for (path in kernel_paths()) on_kernels(path, {
  for (kind in names(cases)) for (intercept in c(FALSE, TRUE)) {
    info <- paste(path, kind, intercept)
    d <- design_source(cases[[kind]][[1]], TRUE, intercept = intercept)
    z <- reference_z(cases[[kind]][[2]], d)
    n <- nrow(z)
    p <- ncol(z)
    cd <- compiled_design(d)
    y <- rnorm(n)
    w <- rnorm(p)
    s <- design_products(d, y, w)
    expect_equal(s$zty, drop(crossprod(z, y)), tolerance = 1e-12, info = info)
    expect_equal(s$sum_sq, colSums(z * z), tolerance = 1e-12, info = info)
    expect_equal(s$xw, drop(z %*% w), tolerance = 1e-12, info = info)

    a <- rnorm(p)
    b <- runif(p)
    pr <- .Call(`_dravik_design_operation`, cd, "products", list(a = a, b = b))
    expect_equal(pr$u, drop(z %*% a), tolerance = 1e-12, info = info)
    expect_equal(pr$t, drop((z * z) %*% b), tolerance = 1e-12, info = info)

    # A sweep and a half, visiting the intercept (if any) and a constant
    # column, with the running (Z o Z) b of the linear sweep.
    visits <- c(seq_len(p) - 1, 3, 0, p - 1)
    deltas <- rnorm(length(visits))
    bs <- rnorm(length(visits))
    t0 <- runif(n)
    lambda <- runif(n, 0.05, 0.25)
    ref_v <- drop(z %*% w)
    ref_t <- t0
    ref_dot <- ref_lv <- ref_lz <- numeric(length(visits))
    for (i in seq_along(visits)) {
      zj <- z[, visits[i] + 1]
      ref_dot[i] <- sum(zj * ref_v)
      ref_lv[i] <- sum(lambda * zj * ref_v)
      ref_lz[i] <- sum(lambda * zj * zj)
      ref_v <- ref_v + deltas[i] * zj
      ref_t <- ref_t + bs[i] * zj * zj
    }
    lin <- .Call(`_dravik_design_operation`, cd, "walk",
                 list(w = w, visits = visits, deltas = deltas, b = bs,
                      t = t0))
    expect_equal(lin$dots, ref_dot, tolerance = 1e-12, info = info)
    expect_equal(lin$xw, ref_v, tolerance = 1e-12, info = info)
    expect_equal(lin$t, ref_t, tolerance = 1e-12, info = info)
    wtd <- .Call(`_dravik_design_operation`, cd, "walk",
                 list(w = w, visits = visits, deltas = deltas,
                      lambda = lambda))
    expect_equal(wtd$dots, ref_lv, tolerance = 1e-12, info = info)
    expect_equal(wtd$squares, ref_lz, tolerance = 1e-12, info = info)
    expect_equal(wtd$xw, ref_v, tolerance = 1e-12, info = info)

    # the reads of the credible-set step
    expect_equal(z_columns(d, c(p, 1, 4)), z[, c(p, 1, 4)],
                 tolerance = 1e-12, info = info)
    expect_equal(z_column_squares(d, lambda), colSums(lambda * z * z),
                 tolerance = 1e-12, info = info)
    expect_equal(design_crossprod(d, y), drop(crossprod(z, y)), tolerance = 1e-12,
                 info = info)
  }
  })
})

test_that("other Matrix classes become compressed columns without densifying", {
  set.seed(5)
  values <- matrix(rbinom(40, 3, 0.3), 10, 4) * 1.5
  reference <- design_source(values, TRUE)
  for (m in list(methods::as(Matrix::Matrix(values, sparse = TRUE),
                             "TsparseMatrix"),
                 Matrix::Matrix(values, sparse = TRUE) != 0,
                 Matrix::Matrix(values))) {
    d <- design_source(m, TRUE)
    expected <- if (is.logical(m[1, 1])) design_source(values != 0, TRUE) else reference
    expect_equal(d$center, expected$center, tolerance = 1e-12)
    expect_equal(d$xtx, expected$xtx, tolerance = 1e-12)
  }
  expect_identical(design_source(Matrix::Matrix(values, sparse = TRUE),
                                 TRUE)$kind, "sparse")
})

test_that("an integer matrix outside 0 to 255 is read as numbers", {
  x <- matrix(c(-1L, 3L, 5L, 300L, 2L, 2L), 3)
  d <- design_source(x, FALSE)
  expect_identical(d$kind, "dense")
  expect_equal(d$center, colMeans(x))
})

test_that("storage that cannot be read is refused naming `x`", {
  sparse_na <- Matrix::Matrix(c(0, 1, NA, 0, 2, 0), 3, sparse = TRUE)
  fbm_int <- fake_fbm(matrix(1, 3, 2))
  fbm_int$type <- c(integer = 4L)
  fbm_gone <- fake_fbm(matrix(1, 3, 2))
  fbm_gone$backingfile <- "no-such-file.bk"
  missing_code <- fake_fbm(matrix(c(0, 1, 3, 0, 1, 1), 3),
                           code256 = c(0, 1, 2, rep(NA, 253)))
  expect_snapshot(error = TRUE, {
    design_source(list(1, 2), TRUE)
    design_source(structure(list(), class = "sparse_table"), TRUE)
    design_source(matrix(letters[1:4], 2), TRUE)
    design_source(sparse_na, TRUE)
    design_source(matrix(c(0L, 1L, NA, 2L), 2), TRUE)
    design_source(fbm_int, TRUE)
    design_source(fbm_gone, TRUE)
    design_source(missing_code, TRUE)
  })
})

test_that("fits on every storage equal the fit of the standardised matrix", {
  set.seed(6)
  n <- 60
  codes <- matrix(sample(0:3, n * 8, replace = TRUE,
                         prob = c(0.55, 0.2, 0.15, 0.1)), n, 8)
  codes[, 5] <- 1L
  st <- design_storages(codes, c(0.5, 1, 2, -0.25))
  ints <- design_storages(codes)
  cases <- c(
    lapply(st$storages, function(s) list(s, st$values)),
    # a fit reads integer codes as bytes (fit_data()), so the compiled fit
    # takes raw codes only; dravik() on integer codes is tested below
    lapply(ints$storages["raw_codes"], function(s) list(s, ints$values))
  )
  eta <- drop(scale(st$values[, 1:3]) %*% c(1, -0.8, 0.6))
  for (model in c("linear_alpha_remap", "linear_gamma_hierarchy",
                  "logistic_alpha_remap")) {
    logistic <- model == "logistic_alpha_remap"
    y <- if (logistic) rbinom(n, 1, plogis(eta)) else eta + rnorm(n)
    p <- 8 + logistic
    s <- list(model = model, mu = rnorm(p, sd = 0.1), omega = rep(0.3, p),
              update_order = c(if (logistic) 0, sample(8) - !logistic),
              max_iter = 40, tol = 1e-10, c_pi = 1, d_pi = 7)
    s <- c(s, switch(model,
      linear_alpha_remap = list(mu_alpha = 1, tau_alpha = 2, tau_b = 5,
                                tau_e = 1),
      linear_gamma_hierarchy = list(a_prior_tau_b = 4, b_prior_tau_b = 2,
                                    tau_e = 1),
      logistic_alpha_remap = list(mu_alpha = 1, tau_alpha = 1, tau_b = 1)
    ))
    for (kind in names(cases)) {
      info <- paste(model, kind)
      d <- design_source(cases[[kind]][[1]], TRUE, intercept = logistic)
      z <- reference_z(cases[[kind]][[2]], d)
      dense <- .Call(`_dravik_fit_model`, z, y, s)
      fit <- .Call(`_dravik_fit_model`, compiled_design(d), y, s)
      expect_equal(fit$sweeps, dense$sweeps, info = info)
      expect_equal(fit[c("mu", "omega", "sigma", "hyper")],
                   dense[c("mu", "omega", "sigma", "hyper")],
                   tolerance = 1e-8, info = info)
    }
  }
})

test_that("dravik() fits every storage as it fits the dense matrix", {
  set.seed(7)
  n <- 80
  codes <- matrix(sample(0:2, n * 6, replace = TRUE), n, 6)
  st <- design_storages(codes, 0:2)
  y <- codes[, 1] - codes[, 3] + rnorm(n)
  yb <- rbinom(n, 1, plogis(1.5 * (codes[, 1] - 1)))
  fits <- list(
    gaussian = function(x) dravik(x, y, credible_sets = FALSE, exact = FALSE),
    gamma = function(x) dravik(x, y, hierarchy = "gamma",
                               credible_sets = FALSE, exact = FALSE),
    binomial = function(x) dravik(x, yb, family = "binomial",
                                  credible_sets = FALSE, exact = FALSE)
  )
  for (model in names(fits)) {
    dense <- suppressWarnings(fits[[model]](st$values))
    for (kind in names(st$storages)) {
      fit <- suppressWarnings(fits[[model]](st$storages[[kind]]))
      info <- paste(model, kind)
      expect_equal(fit$coefficients, dense$coefficients, tolerance = 1e-8,
                   info = info)
      expect_equal(fit[c("sd", "pip", "linear.predictors", "sweeps")],
                   dense[c("sd", "pip", "linear.predictors", "sweeps")],
                   tolerance = 1e-8, info = info)
    }
  }
})

test_that("constant columns are left out of a fit on every storage", {
  # the dense matrix drops them from its standardised copy; the other
  # storages read the varying columns through a map (sparse: gathered)
  set.seed(8)
  n <- 70
  codes <- matrix(sample(0:2, n * 7, replace = TRUE), n, 7)
  codes[, 2] <- 1L
  codes[, 6] <- 0L
  st <- design_storages(codes, 0:2)
  y <- codes[, 1] - codes[, 4] + rnorm(n)
  yb <- rbinom(n, 1, plogis(1.5 * (codes[, 1] - 1)))
  fits <- list(
    gaussian = function(x) dravik(x, y, expected_predictors = 2,
                                  credible_sets = FALSE, exact = FALSE),
    gamma = function(x) dravik(x, y, hierarchy = "gamma",
                               update_order = c(6, 5, 4, 3, 2, 1, 7),
                               credible_sets = FALSE, exact = FALSE),
    # a given order: the marginal one of 0/1/2 codes and a 0/1 response
    # has ties, which rounding may break either way
    binomial = function(x) dravik(x, yb, family = "binomial",
                                  prior_grid = c(1, 3), update_order = 7:1,
                                  credible_sets = FALSE, exact = FALSE)
  )
  for (model in names(fits)) {
    dense <- suppressWarnings(fits[[model]](st$values))
    expect_identical(unname(dense$pip[c(2, 6)]), c(0, 0))
    expect_identical(unname(dense$sd[c(2, 6)]), c(0, 0))
    for (kind in names(st$storages)) {
      fit <- suppressWarnings(fits[[model]](st$storages[[kind]]))
      info <- paste(model, kind)
      expect_identical(unname(fit$pip[c(2, 6)]), c(0, 0), info = info)
      expect_equal(fit[c("coefficients", "sd", "pip", "linear.predictors")],
                   dense[c("coefficients", "sd", "pip", "linear.predictors")],
                   tolerance = 1e-8, info = info)
      expect_identical(fit$settings$update_order,
                       dense$settings$update_order, info = info)
    }
  }
})

test_that("dense, sparse and coded forms of one matrix give one fit, credible sets included", {
  set.seed(9)
  n <- 60
  codes <- matrix(sample(0:2, n * 6, TRUE), n, 6,
                  dimnames = list(paste0("r", 1:n), NULL))
  codes[, 3] <- 2L
  x <- codes + 0
  y <- x[, 1] - x[, 2] + rnorm(n)
  yb <- rbinom(n, 1, plogis(2 * x[, 1]))
  forms <- list(sparse = Matrix::Matrix(x, sparse = TRUE), integer = codes,
                raw = structure(as.raw(codes), dim = dim(codes),
                                dimnames = dimnames(codes)))
  fits <- list(
    gaussian = function(x) dravik(x, y),
    gamma = function(x) dravik(x, y, hierarchy = "gamma"),
    binomial = function(x) dravik(x, yb, family = "binomial")
  )
  fields <- c("coefficients", "sd", "pip", "linear.predictors", "sweeps",
              "sets")
  for (model in names(fits)) {
    dense <- suppressWarnings(fits[[model]](x))
    expect_identical(names(dense$linear.predictors), rownames(x))
    for (form in names(forms)) {
      other <- suppressWarnings(fits[[model]](forms[[form]]))
      expect_equal(other[fields], dense[fields], tolerance = 1e-8,
                   info = paste(model, form))
    }
  }
  expect_true(dravik(x, y)$settings$credible_sets)
})

test_that("whole-number weights give the fit to the repeated rows on every storage", {
  set.seed(1)
  n <- 120
  codes <- matrix(sample(0:2, n * 10, TRUE), n, 10)
  y <- 2 * codes[, 1] - 2 * codes[, 2] + rnorm(n)
  yb <- rbinom(n, 1, plogis(2 * codes[, 1] - 2))
  # of mean 1: weights are relative, scaled to mean 1
  w <- sample(rep(c(0, 2, 1, 1), n / 4))
  rows <- rep(seq_len(n), w)
  forms <- list(dense = function(m) m + 0,
                sparse = function(m) Matrix::Matrix(m + 0, sparse = TRUE),
                raw = function(m) structure(as.raw(m), dim = dim(m)))
  models <- list(gaussian = list(), gamma = list(hierarchy = "gamma"),
                 binomial = list(family = "binomial"))
  for (model in names(models)) {
    response <- if (model == "binomial") yb else y
    ref <- suppressWarnings(do.call(
      dravik, c(list(codes[rows, ] + 0, response[rows]), models[[model]])))
    expect_false(is.null(ref$sets))
    for (form in names(forms)) {
      fit <- suppressWarnings(do.call(dravik, c(
        list(forms[[form]](codes), response, weights = w), models[[model]])))
      info <- paste(model, form)
      expect_equal(coef(fit), coef(ref), tolerance = 1e-8, info = info)
      expect_equal(fit$pip, ref$pip, tolerance = 1e-8, info = info)
      expect_equal(fit$sd, ref$sd, tolerance = 1e-8, info = info)
      expect_equal(fit$sets, ref$sets, tolerance = 1e-8, info = info)
    }
  }
})

test_that("an opened design reads as the list it was opened from, in every storage", {
  st <- design_storages(codes_fixture())
  set.seed(4)
  y <- rnorm(nrow(st$values))
  for (kind in names(st$storages)) {
    d <- design_source(st$storages[[kind]], TRUE, intercept = TRUE)
    expect_s3_class(d$handle, NA)
    expect_identical(typeof(d$handle), "externalptr")
    w <- rnorm(length(d$xtx) + 1L)
    opened <- design_products(d, y, w)
    listed <- design_products(replace(d, "handle", list(NULL)), y, w)
    expect_identical(opened, listed, info = kind)
    # a few columns (the map of storage columns) through the handle too
    kept <- keep_columns(d, c(2L, 5L))
    expect_identical(z_columns(kept, 2:3),
                     z_columns(replace(kept, "handle", list(NULL)), 2:3),
                     info = kind)
  }
})

test_that("a design is opened and its moments read in one call, as opened and read apart", {
  st <- design_storages(codes_fixture())
  for (kind in names(st$storages)) {
    d <- design_source(st$storages[[kind]], TRUE)
    plain <- compiled_design(replace(d, "handle", list(NULL)))
    apart <- .Call(`_dravik_design_operation`,
                   c(plain, list(handle = open_design(plain))), "moments",
                   NULL)
    together <- .Call(`_dravik_design_operation`, plain, "open", NULL)
    expect_identical(together[names(apart)], apart, info = kind)
    expect_identical(typeof(together$handle), "externalptr", info = kind)
  }
  # a list already opened is not opened twice
  expect_error(.Call(`_dravik_design_operation`, compiled_design(d), "open",
                     NULL), "without a handle")
})

test_that("a file-backed design is mapped once, when it is opened", {
  x <- matrix(rnorm(40), 10, 4)
  d <- design_source(fake_fbm(x), TRUE)
  y <- rnorm(10)
  before <- design_products(d, y, numeric(4))
  # the mapping holds the cells of a file removed since it was opened
  unlink(d$path)
  expect_identical(design_products(d, y, numeric(4)), before)
  expect_error(design_products(replace(d, "handle", list(NULL)), y,
                               numeric(4)), "cannot open the backing file")
})

test_that("an opened design restored from a saved session is refused alone and read afresh in its list", {
  x <- matrix(rnorm(40), 10, 4)
  d <- design_source(fake_fbm(x), TRUE)
  y <- rnorm(10)
  restored <- unserialize(serialize(d, NULL))
  # a worker of a future plan receives the list: its storage is read again
  expect_identical(design_products(restored, y, numeric(4)),
                   design_products(d, y, numeric(4)))
  expect_snapshot(
    .Call(`_dravik_design_operation`, restored$handle, "moments", NULL),
    error = TRUE)
  # a handle of other storage than the list says is a fault, not a read
  other <- design_source(matrix(rnorm(30), 10, 3), TRUE)
  expect_error(design_products(replace(other, "handle", list(d$handle)), y,
                               numeric(3)), "`handle` is not the storage")
})

test_that("no opened design is left in a fit", {
  x <- matrix(rnorm(200), 40, 5)
  y <- x[, 1] + rnorm(40)
  holds_pointer <- function(v) {
    if (typeof(v) == "externalptr") return(TRUE)
    if (is.list(v)) return(any(vapply(v, holds_pointer, TRUE)))
    FALSE
  }
  for (xs in list(x, fake_fbm(x))) {
    fit <- dravik(xs, y)
    expect_false(holds_pointer(unclass(fit)))
  }
})

test_that("raw codes give the fit of the same codes as doubles in any visiting order", {
  # each visit's put-back reuses the values its dot converted when the
  # dot was of the same column; orders that jump about, one predictor and
  # the intercept's column all change which column is held
  set.seed(41)
  n <- 53
  G <- matrix(rbinom(n * 7, 2, 0.35), n, 7)
  y <- drop(G[, c(2, 5)] %*% c(0.8, -0.6)) + rnorm(n)
  cases <- list(
    list(p = 7, order = "natural", hierarchy = "alpha_remap"),
    list(p = 7, order = "random", hierarchy = "alpha_remap"),
    list(p = 7, order = c(7L, 3L, 1L, 6L, 2L, 5L, 4L),
         hierarchy = "alpha_remap"),
    list(p = 7, order = "marginal", hierarchy = "gamma"),
    list(p = 7, order = "random", hierarchy = "adaptive"),
    list(p = 1, order = "natural", hierarchy = "alpha_remap"))
  for (cs in cases) {
    X <- G[, seq_len(cs$p), drop = FALSE]
    codes <- structure(as.raw(X), dim = dim(X))
    fit <- function(x) {
      set.seed(7)
      more <- if (cs$hierarchy == "adaptive") list() else list(refits = 0)
      suppressWarnings(do.call(dravik, c(list(x, y, update_order = cs$order,
                                              max_iter = 25, tol = 0,
                                              credible_sets = FALSE,
                                              hierarchy = cs$hierarchy),
                                         more)))
    }
    a <- fit(codes)
    b <- fit(X * 1.0)
    info <- paste(cs$p, paste(cs$order, collapse = " "), cs$hierarchy)
    expect_equal(a$pip, b$pip, tolerance = 1e-8, info = info)
    expect_equal(a$coefficients, b$coefficients, tolerance = 1e-8,
                 info = info)
  }
})
