# The credible-set step as one compiled call: the object's fitted
# predictor and its variance taken at the shared posterior in that call,
# and members too many to keep handed back to R's rounds.

test_that("the fitted predictor and its variance are those of the shared posterior", {
  set.seed(51)
  n <- 300
  p <- 40
  x <- matrix(rnorm(n * p), n)
  x[, 2] <- x[, 1] + rnorm(n, sd = 0.03)
  x[, 9] <- x[, 8] + rnorm(n, sd = 0.05)
  x[, 20] <- 5
  y <- x[, 1] - x[, 8] + rnorm(n)
  yb <- rbinom(n, 1, plogis(0.2 + x[, 1] - x[, 8]))
  for (family in c("gaussian", "binomial")) {
    response <- if (family == "binomial") yb else y
    fit <- suppressMessages(dravik(x, response, family = family))
    own <- suppressMessages(dravik(x, response, family = family,
                                   credible_sets = FALSE))
    expect_false(fit$exact)
    # the sharing moved the posterior: the passes are the shared one's
    expect_gt(max(abs(fit$pip - own$pip)), 0.2)
    expect_true(any(lengths(lapply(fit$sets, `[[`, "index")) > 1))
    eta <- drop(coef(fit)[1] + x %*% coef(fit)[-1])
    expect_equal(unname(fit$linear.predictors), eta, tolerance = 1e-12,
                 label = family)
    if (family == "binomial") {
      expect_equal(unname(fit$link_variance), plain_link_variance(fit, x),
                   tolerance = 1e-12)
    }
  }
})

test_that("members too many to keep come back from the call for R's rounds", {
  set.seed(52)
  n <- 120
  x <- matrix(rnorm(n * 6), n)
  x[, 2] <- x[, 1] + rnorm(n, sd = 0.2)
  d <- dravik:::design_source(x, TRUE)
  zz <- reference_z(x, d)
  y <- drop(scale(zz[, 1] + rnorm(n)))
  fit <- list(pip = c(0.9, 0, 0, 0, 0.8, 0), mean = c(0.5, 0, 0, 0, 0.1, 0),
              var = c(0.01, 0, 0, 0, 0.01, 0))
  step <- dravik:::set_step(d, y, gaussian(), fit, c(1L, 5L), 0L, d$xtx,
                            tau = 1, v = 0.2, neighbourhood = 0.5, fixed = 0,
                            row_weights = 1, observations = n,
                            max_rounds = 30, tol = 1e-8)
  # 3 of 6 predictors are members: over a quarter, so not kept
  expect_false(step$kept)
  cosine <- cor(x)
  expect_equal(step$members, list(setdiff(which(abs(cosine[1, ]) >= 0.5), 5),
                                  5L))
  expect_equal(step$seed_z, zz[, c(1, 5)], tolerance = 1e-12)
  args <- list(y = y, family = gaussian(), fit = fit, xtx = d$xtx, v = 0.2,
               neighbourhood = 0.5, tol = 1e-8)
  expect_equal(do.call(dravik:::shared_inclusion, c(list(d), args)),
               do.call(dravik:::shared_inclusion, c(list(zz), args)),
               tolerance = 1e-10)
  # no step where the effects may sit anywhere or the design is a matrix
  expect_null(dravik:::set_step(zz, y, gaussian(), fit, 1L, 0L, d$xtx, 1,
                                0.2, 0.5, 0, 1, n, 30, 1e-8))
  expect_null(dravik:::set_step(d, y, gaussian(), fit, 1L, 0L, d$xtx, 1,
                                0.2, NULL, 0, 1, n, 30, 1e-8))
})

test_that("each seed's members are its neighbours by plain-R products, in every storage", {
  set.seed(53)
  n <- 90
  p <- 12
  codes <- matrix(sample(0:3, n * p, TRUE), n)
  codes[, 2] <- codes[, 1]
  codes[sample(n, 25), 2] <- sample(0:3, 25, TRUE)
  codes[, 7] <- 3L - codes[, 6]
  codes[sample(n, 30), 7] <- sample(0:3, 30, TRUE)
  codes[, 11] <- 2L  # constant: never a member
  seeds <- c(1L, 6L, 10L)
  fit <- list(pip = replace(numeric(p), seeds, 0.9),
              mean = replace(numeric(p), seeds, 0.3),
              var = replace(numeric(p), seeds, 0.01))
  counts <- sample(1:3, n, TRUE)  # binomial weights count rows
  neighbour <- function(zz, w, xtx) {
    cross <- crossprod(zz, zz[, seeds] * w)
    norm2 <- pmax(colSums(zz^2 * w), 1e-300)
    lapply(seq_along(seeds), function(i) {
      cosine <- cross[, i] / sqrt(norm2 * norm2[seeds[i]])
      which(seq_len(p) == seeds[i] |
              (abs(cosine) >= 0.3 & !seq_len(p) %in% seeds & xtx > 0))
    })
  }
  for (table in list(0:3, c(0, 1, 4, 9))) {
    s <- design_storages(codes, table)
    for (name in names(s$storages)) {
      d <- dravik:::design_source(s$storages[[name]], TRUE)
      zz <- reference_z(s$values, d)
      y <- drop(scale(zz[, 1] + rnorm(n)))
      for (w in list(1, counts)) {
        step <- dravik:::set_step(d, y, gaussian(), fit, seeds, 0L, d$xtx,
                                  tau = 1, v = 0.2, neighbourhood = 0.3,
                                  fixed = 0, row_weights = w,
                                  observations = n, max_rounds = 30,
                                  tol = 1e-8)
        expected <- neighbour(zz, w, d$xtx)
        expect_equal(lengths(expected) > 1, c(TRUE, TRUE, FALSE))
        expect_equal(step$members, expected,
                     label = paste(name, length(w), table[4]))
      }
    }
  }
})
