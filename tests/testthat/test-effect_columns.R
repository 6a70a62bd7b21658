# The effects' member columns read once and kept for the rounds: the same
# shared posterior as from the plain standardised matrix, in every storage,
# with far fewer reads of the design.

# How many times z_columns() (or the function `what`) runs while `code`
# runs.
count_column_reads <- function(code, what = "z_columns") {
  ns <- asNamespace("dravik")
  reads <- 0
  counter <- environment()
  tracer <- bquote(assign("reads", get("reads", envir = .(counter)) + 1,
                          envir = .(counter)))
  suppressMessages(trace(what, tracer, where = ns, print = FALSE))
  on.exit(suppressMessages(untrace(what, where = ns)))
  force(code)
  reads
}

# Two effects among near-copies (columns 1-2 and 5-6) of a 0/1/2/3 coded
# design, so that every storage holds the same numbers.
effect_fixture <- function(n = 150, p = 24, seed = 31) {
  set.seed(seed)
  codes <- matrix(sample(0:3, n * p, TRUE), n, p)
  codes[, 2] <- ifelse(runif(n) < 0.98, codes[, 1], codes[, 2])
  codes[, 6] <- ifelse(runif(n) < 0.9, codes[, 5], codes[, 6])
  pip <- replace(numeric(p), c(1, 5), c(0.9, 0.8))
  list(st = design_storages(codes), pip = pip,
       fit = list(pip = pip, mean = replace(numeric(p), c(1, 5), c(0.4, -0.3)),
                  var = replace(numeric(p), c(1, 5), 0.01), intercept = 0.2))
}

test_that("kept member columns give the plain matrix's shared posterior in every storage", {
  f <- effect_fixture()
  st <- f$st
  z <- st$values
  y_lin <- drop(scale(0.5 * z[, 1] - 0.4 * z[, 5] + rnorm(nrow(z))))
  y_bin <- rbinom(nrow(z), 1, plogis(0.2 + 0.8 * z[, 1] - 0.6 * z[, 5]))
  # binomial weights count rows: the correlations and the bound weigh them
  counts <- rep(1:3, length.out = nrow(z))
  for (kind in names(st$storages)) for (case in c("linear", "logistic",
                                                  "weighted")) {
    logistic <- case != "linear"
    info <- paste(kind, case)
    d <- dravik:::design_source(st$storages[[kind]], TRUE,
                                intercept = logistic)
    zz <- reference_z(z, d)
    args <- list(y = if (logistic) y_bin else y_lin,
                 family = if (logistic) binomial() else gaussian(),
                 fit = f$fit, offset = d$offset, xtx = d$xtx, tau = 1,
                 v = 0.2, neighbourhood = 0.5, tol = 1e-8,
                 row_weights = if (case == "weighted") counts else 1)
    steps <- 0
    reads <- count_column_reads(steps <- count_column_reads(
      kept <- do.call(dravik:::shared_inclusion, c(list(d), args)),
      "set_step"
    ))
    plain <- do.call(dravik:::shared_inclusion, c(list(zz), args))
    expect_equal(kept[c("pip", "mean", "var", "intercept", "tau")],
                 plain[c("pip", "mean", "var", "intercept", "tau")],
                 tolerance = 1e-10, info = info)
    expect_equal(lapply(kept$effects, `[[`, "members"),
                 lapply(plain$effects, `[[`, "members"), info = info)
    expect_gt(kept$rounds, 1)
    # the seeds' and the members' columns in the one call of the whole
    # step, whatever the number of effects and rounds; the sets' purity
    # from the latter
    reads <- reads + count_column_reads(
      sets <- dravik:::credible_sets(kept, d, paste0("x", 1:24), d$offset)
    )
    expect_equal(c(reads, steps), c(0, 1), info = info)
    expect_equal(kept$columns$index, sort(unique(unlist(
      lapply(kept$effects, `[[`, "members")))), info = info)
    expect_equal(sets, dravik:::credible_sets(plain, zz, paste0("x", 1:24),
                                              d$offset),
                 tolerance = 1e-10, info = info)
    expect_true(any(lengths(lapply(sets, `[[`, "index")) > 1), info = info)
  }
})

test_that("members too many to keep are read as before, with the same result", {
  f <- effect_fixture(p = 6)
  d <- dravik:::design_source(f$st$storages$dense, TRUE)
  zz <- reference_z(f$st$values, d)
  y <- drop(scale(0.5 * zz[, 1] + rnorm(nrow(zz))))
  expect_null(dravik:::effect_columns(d, list(1:2, 5:6), 0L, 6))
  expect_equal(dravik:::effect_columns(d, list(5:6, 1:2), 0L, 16)$index,
               c(1, 2, 5, 6))
  args <- list(y = y, family = gaussian(), fit = f$fit, xtx = d$xtx,
               v = 0.2, neighbourhood = 0.3, tol = 1e-8)
  expect_equal(do.call(dravik:::shared_inclusion, c(list(d), args))$pip,
               do.call(dravik:::shared_inclusion, c(list(zz), args))$pip,
               tolerance = 1e-10)
})

test_that("the seeds' products in one call equal the set-up product of each, bit for bit", {
  f <- effect_fixture(p = 7)
  set.seed(32)
  for (kind in names(f$st$storages)) for (intercept in c(FALSE, TRUE)) {
    info <- paste(kind, intercept)
    d <- dravik:::design_source(f$st$storages[[kind]], TRUE,
                                intercept = intercept)
    v <- matrix(rnorm(nrow(f$st$values) * 3), ncol = 3)
    zv <- .Call(dravik:::`_dravik_design_operation`,
                dravik:::compiled_design(d), "crossprods", list(v = v))$zv
    each <- sapply(1:3, function(k) dravik:::design_crossprod(d, v[, k]))
    expect_identical(zv, each, info = info)
  }
  expect_error(.Call(dravik:::`_dravik_design_operation`,
                     dravik:::compiled_design(d), "crossprods",
                     list(v = matrix(1, 3, 2))),
               "`v` must be a double matrix with one row per row")
})

test_that("the compiled rounds merge two effects on one signal as the plain rounds do", {
  # three near-copies: the seeds 1 and 2 both reach column 3, so their
  # effects can overlap there and the weaker is merged away (linear); the
  # plain matrix runs the same rounds in R, reading columns as it goes
  set.seed(41)
  n <- 200
  p <- 24
  x <- matrix(rnorm(n * p), n, p)
  x[, 2:3] <- x[, 1] + matrix(rnorm(2 * n, sd = 0.05), n)
  fit <- list(pip = replace(numeric(p), 1:2, 0.9),
              mean = replace(numeric(p), 1:2, 0.3),
              var = replace(numeric(p), 1:2, 0.01), intercept = 0)
  for (logistic in c(FALSE, TRUE)) {
    d <- dravik:::design_source(x, TRUE, intercept = logistic)
    zz <- reference_z(x, d)
    y <- if (logistic) {
      rbinom(n, 1, plogis(1.5 * zz[, 3]))
    } else drop(scale(zz[, 1] + rnorm(n)))
    args <- list(y = y, family = if (logistic) binomial() else gaussian(),
                 fit = fit, offset = d$offset, xtx = d$xtx, tau = 1,
                 v = 0.2, neighbourhood = 0.5, tol = 1e-8)
    compiled <- count_column_reads(
      kept <- do.call(dravik:::shared_inclusion, c(list(d), args)),
      "set_step"
    )
    plain <- do.call(dravik:::shared_inclusion, c(list(zz), args))
    expect_equal(compiled, 1)
    expect_length(kept$effects, if (logistic) 2 else 1)
    expect_equal(kept[c("pip", "mean", "var", "intercept", "tau", "rounds")],
                 plain[c("pip", "mean", "var", "intercept", "tau", "rounds")],
                 tolerance = 1e-10, info = paste(logistic))
    expect_equal(kept$effects, plain$effects, tolerance = 1e-10)
  }
})

test_that("effects that may sit on any predictor take R's rounds on a design read in place", {
  # no neighbourhoods: each effect may sit on every usable predictor, here
  # few beside the constant columns, so their columns are kept for the
  # sets' purity while the rounds read the design as they go
  set.seed(42)
  n <- 150
  p <- 12
  x <- matrix(rnorm(n * p), n)
  x[, 2] <- x[, 1] + rnorm(n, sd = 0.2)
  x[, 4:12] <- rep(1:9, each = n)
  fit <- list(pip = replace(numeric(p), c(1, 3), 0.9),
              mean = replace(numeric(p), c(1, 3), c(0.4, 0.1)),
              var = replace(numeric(p), c(1, 3), 0.01), intercept = 0.1)
  for (logistic in c(FALSE, TRUE)) {
    d <- dravik:::design_source(x, TRUE, intercept = logistic)
    zz <- reference_z(x, d)
    y <- if (logistic) {
      rbinom(n, 1, plogis(zz[, d$offset + 1]))
    } else drop(scale(zz[, 1] + rnorm(n)))
    args <- list(y = y, family = if (logistic) binomial() else gaussian(),
                 fit = fit, offset = d$offset, xtx = d$xtx, v = 0.2,
                 tol = 1e-10)
    kept <- do.call(dravik:::shared_inclusion, c(list(d), args))
    plain <- do.call(dravik:::shared_inclusion, c(list(zz), args))
    info <- paste(logistic)
    expect_equal(kept[c("pip", "mean", "var", "intercept", "tau", "rounds")],
                 plain[c("pip", "mean", "var", "intercept", "tau", "rounds")],
                 tolerance = 1e-10, info = info)
    expect_equal(kept$effects, plain$effects, tolerance = 1e-10, info = info)
    expect_equal(kept$columns$index, 1:3, info = info)
    expect_equal(kept$columns$z, zz[, d$offset + 1:3], tolerance = 1e-12,
                 info = info)
  }
})
