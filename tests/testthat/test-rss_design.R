test_that("bad summary statistics are refused naming the argument", {
  d <- sim_locus(p = 5)
  R <- d$R
  asym <- R; asym[1, 2] <- 0.9
  na <- R; na[2, 3] <- na[3, 2] <- NA
  diag_off <- R; diag(diag_off)[3] <- 0.9
  not_psd <- matrix(0.9, 5, 5); diag(not_psd) <- 1; not_psd[1, 2] <- not_psd[2, 1] <- -0.9
  ids <- paste0("v", 1:5)
  named <- function(v, nm) {
    if (is.matrix(v)) dimnames(v) <- list(nm, nm) else names(v) <- nm
    v
  }
  cases <- list(
    list(args = list(d$z, R[, -1], n = 300), msg = "`R` must be a square matrix"),
    list(args = list(d$z[-1], R, n = 300), msg = "`z` must be a numeric vector of length 5"),
    list(args = list(replace(d$z, 2, NA), R, n = 300), msg = "z\\[2\\] is NA"),
    list(args = list(d$z, asym, n = 300), msg = "`R` must be symmetric, but R\\[2, 1\\]"),
    list(args = list(d$z, na, n = 300), msg = "`R` must not contain NA"),
    list(args = list(d$z, diag_off, n = 300), msg = "diag\\(R\\)\\[3\\] is 0.9"),
    list(args = list(d$z, not_psd, n = 300), msg = "positive semi-definite.*lambda"),
    list(args = list(d$z, R, n = 2.5), msg = "`n` must be a whole number"),
    list(args = list(d$z, R, n = -4), msg = "`n` must be a whole number"),
    list(args = list(d$z, R, n = 300, family = "binomial"), msg = "logistic"),
    list(args = list(d$z, R, n = 300, hierarchy = "adaptive"),
         msg = "`hierarchy` must be \"alpha_remap\" or \"gamma\""),
    list(args = list(XtX = d$XtX, Xty = d$Xty[-1], yty = d$yty, n = 300),
         msg = "`Xty` must be a numeric vector of length 5"),
    list(args = list(XtX = d$XtX, Xty = d$Xty, n = 300), msg = "`yty` is missing"),
    list(args = list(XtX = d$XtX, Xty = d$Xty * 100, yty = d$yty, n = 300),
         msg = "`Xty` must agree with `XtX` and `yty`"),
    list(args = list(d$z, R, XtX = d$XtX, n = 300), msg = "not both"),
    # names on both sides that disagree: the statistics of other variables,
    # or of the same in another order (the PIPs would sit on wrong names)
    list(args = list(named(d$z, rev(ids)), named(R, ids), n = 300),
         msg = "names\\(z\\)\\[1\\] is \"v5\" and colnames\\(R\\)\\[1\\] is \"v1\""),
    list(args = list(XtX = named(d$XtX, ids),
                     Xty = named(d$Xty, c(ids[-5], "other")), yty = d$yty,
                     n = 300),
         msg = "names\\(Xty\\)\\[5\\] is \"other\" and colnames\\(XtX\\)\\[5\\]"),
    list(args = list(n = 300), msg = "not neither")
  )
  for (case in cases) {
    expect_error(do.call(dravik_rss, case$args), case$msg,
                 class = "dravik_error_argument", label = case$msg)
  }
  # the same matrix with a ridge large enough is accepted
  # (the z-scores of the data are impossible under that matrix: said so)
  expect_warning(fit <- dravik_rss(d$z, not_psd, n = 300, lambda = 1.2),
                 class = "dravik_warning_inconsistent")
  expect_s3_class(fit, "dravik")
  expect_snapshot(error = TRUE, dravik_rss(d$z, not_psd, n = 300))
})

test_that("the summary-statistics design reads G = n C and y'y as plain R does", {
  d <- sim_locus(p = 8)
  stats <- rss_statistics(list(XtX = d$XtX, Xty = d$Xty, yty = d$yty,
                               n = d$n, lambda = 0.1, check_R = TRUE), NULL)
  built <- rss_design(stats)
  g <- built$design
  s <- standardised(d$x)
  Z <- s$x
  y <- (d$y - mean(d$y)) / sqrt(mean((d$y - mean(d$y))^2))
  G <- unname((crossprod(Z) + 0.1 * d$n * diag(8)) / 1.1)
  w <- c(0.3, 0, -1, 0, 0, 2, 0, 0.5)
  expect_equal(design_times(g, w), drop(G %*% w), tolerance = 1e-10)
  expect_equal(built$response$y, unname(drop(crossprod(Z, y))), tolerance = 1e-10)
  expect_equal(unname(z_columns(g, c(2, 5))), G[, c(2, 5)], tolerance = 1e-10)
  # ||y - Z w||^2 from images, as the fits read it (without the ridge)
  g0 <- rss_design(modifyList(stats, list(lambda = 0)))$design
  resid <- built$response$y - design_times(g0, w)
  expect_equal(residual_squares(g0, built$response$y, resid, w),
               sum((y - Z %*% w)^2), tolerance = 1e-10)
  expect_equal(fitted_squares(g0, design_times(g0, w), w),
               sum((Z %*% w)^2), tolerance = 1e-10)
})

test_that("a file-backed R is mapped once, for every read of the fit", {
  d <- sim_locus(p = 8)
  stats_of <- function(R) {
    rss_statistics(list(z = d$z, R = R, n = d$n, lambda = 0.1,
                        check_R = TRUE), NULL)
  }
  fb <- fake_fbm(d$R)
  g <- rss_design(stats_of(fb))$design
  memory <- rss_design(stats_of(d$R))$design
  expect_identical(typeof(g$handle), "externalptr")
  w <- c(0.3, 0, -1, 0, 0, 2, 0, 0.5)
  # the mapping holds the matrix of a file removed since it was opened
  unlink(fb$backingfile)
  expect_equal(design_times(g, w), design_times(memory, w), tolerance = 1e-12)
  expect_equal(z_columns(g, c(2, 5)), z_columns(memory, c(2, 5)),
               tolerance = 1e-12)
})
