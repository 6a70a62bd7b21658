test_that("sufficient statistics give dravik(x, y): PIPs, coefficients, sets", {
  d <- sim_locus()
  cases <- list(
    list(),
    list(hierarchy = "gamma"),
    list(prior_grid = c(1, 3)),
    list(random_orders = 2),
    list(credible_sets = FALSE, refits = 0)
  )
  for (extra in cases) {
    set.seed(9)
    full <- do.call(dravik, c(list(d$x, d$y), extra))
    set.seed(9)
    rss <- do.call(dravik_rss, c(list(XtX = d$XtX, Xty = d$Xty, yty = d$yty,
                                      n = d$n), extra))
    label <- paste(names(extra), collapse = ",")
    expect_equal(rss$pip, full$pip, tolerance = 1e-6, label = label)
    expect_equal(rss$coefficients[-1], full$coefficients[-1],
                 tolerance = 1e-6, label = label)
    expect_equal(rss$sd, full$sd, tolerance = 1e-6, label = label)
    expect_identical(set_indices(rss), set_indices(full), label = label)
    expect_equal(as.numeric(logLik(rss)), as.numeric(logLik(full)),
                 tolerance = 1e-8, label = label)
  }
  expect_true(length(full$sets) > 0 || is.null(full$sets))
})

test_that("a constant variable in X'X is left out as dravik() leaves it out", {
  d <- sim_locus(p = 12)
  d$x[, 4] <- 2
  xc <- sweep(d$x, 2, colMeans(d$x))
  full <- dravik(d$x, d$y)
  rss <- dravik_rss(XtX = crossprod(xc), Xty = drop(crossprod(xc, d$y - mean(d$y))),
                    yty = d$yty, n = d$n)
  expect_equal(rss$pip, full$pip, tolerance = 1e-6)
  expect_identical(rss$pip[[4]], 0)
  expect_identical(set_indices(rss), set_indices(full))
})

test_that("z-scores with in-sample LD and n are the data's statistics", {
  d <- sim_locus()
  full <- dravik(d$x, d$y)
  rss <- dravik_rss(d$z, d$R, n = d$n)
  expect_equal(rss$pip, full$pip, tolerance = 1e-6)
  expect_identical(set_indices(rss), set_indices(full))
  # coefficients on the standardised scale
  expect_equal(unname(rss$coefficients[-1]),
               unname(full$coefficients[-1] * apply(d$x, 2, sd) / sd(d$y)),
               tolerance = 1e-6)
  expect_true(is.na(coef(rss)[[1]]))
  expect_named(rss$pip, colnames(d$x))
})

test_that("R as a sparse or dense Matrix gives the fit of the plain matrix", {
  skip_if_not_installed("Matrix")
  d <- sim_locus(p = 20, rho = 0.3)
  R <- d$R
  R[abs(R) < 0.05] <- 0
  plain <- dravik_rss(d$z, R, n = d$n)
  for (m in list(Matrix::Matrix(R, sparse = TRUE),
                 methods::as(Matrix::Matrix(R, sparse = TRUE), "generalMatrix"),
                 Matrix::Matrix(R, sparse = FALSE))) {
    fit <- dravik_rss(d$z, m, n = d$n)
    expect_equal(fit$pip, plain$pip, tolerance = 1e-10, label = class(m)[1])
    expect_identical(set_indices(fit), set_indices(plain))
  }
})

test_that("a file-backed R gives the fit of the matrix in memory", {
  d <- sim_locus(p = 20)
  plain <- dravik_rss(d$z, d$R, n = d$n, check_R = FALSE)
  fit <- dravik_rss(d$z, fake_fbm(d$R), n = d$n)
  expect_equal(fit$pip, plain$pip, tolerance = 1e-12)
  expect_identical(set_indices(fit), set_indices(plain))
  bad <- d$R
  bad[3, 7] <- NA
  expect_error(dravik_rss(d$z, fake_fbm(bad), n = d$n), "R\\[3, 7\\] is NA",
               class = "dravik_error_argument")
})

test_that("lambda fits the ridged correlation matrix", {
  d <- sim_locus(p = 15)
  lambda <- 0.2
  ridged <- (d$R + lambda * diag(15)) / (1 + lambda)
  expect_equal(dravik_rss(d$z, d$R, n = d$n, lambda = lambda)$pip,
               dravik_rss(d$z, ridged, n = d$n)$pip, tolerance = 1e-8)
})

test_that("without n the z-scores are fitted at large n, on the z scale", {
  d <- sim_locus()
  fit <- dravik_rss(d$z, d$R)
  big <- dravik_rss(d$z, d$R, n = 1e7)
  expect_true(is.na(nobs(fit)))
  expect_equal(fit$pip, big$pip, tolerance = 1e-3)
  # a lone causal variable's coefficient is near its z-score
  top <- which.max(fit$pip)
  expect_equal(sign(coef(fit)[[top + 1]]), sign(d$z[[top]]))
})

test_that("methods: print, summary, plot, tidy work; data-bound ones refuse", {
  d <- sim_locus()
  fit <- dravik_rss(d$z, d$R, n = d$n)
  expect_s3_class(fit, "dravik")
  expect_output(expect_identical(print(fit), fit), "300 observations, 30 predictors")
  expect_output(print(summary(fit)), "credible sets")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_silent(plot(fit))
  skip_if_not_installed("broom")
  expect_equal(nrow(generics::tidy(fit)), 31)
  for (f in list(predict, fitted, residuals)) {
    expect_error(f(fit), "summary statistics", class = "dravik_error_argument")
  }
  expect_error(predict(fit, newdata = d$x), "individual observations")
})

test_that("z-scores impossible under R are said to be, and the flip is flagged", {
  d <- sim_locus(n = 500, p = 30, rho = 0.95)
  j <- which.max(abs(d$z))
  z <- d$z
  z[j + 1] <- -z[j + 1]
  expect_warning(dravik_rss(z, d$R, n = d$n), "disagree with `R`",
                 class = "dravik_warning_inconsistent")
  expect_true(rss_consistency(z, d$R)$flagged[j + 1])
  expect_no_warning(dravik_rss(d$z, d$R, n = d$n))
})
