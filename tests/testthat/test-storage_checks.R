# The wording of the storage checks, one snapshot per kind of fault (the
# cases themselves, on every family, are in test-hostile.R).

test_that("storage faults read clearly", {
  set.seed(23)
  x <- matrix(rnorm(40), 10, 4)
  x[abs(x) < 0.5] <- 0
  y <- rnorm(10)
  s <- Matrix::Matrix(x, sparse = TRUE)
  fb <- fake_fbm(x)
  fb_long <- fake_fbm(cbind(x, 1))
  fb_long$ncol <- 4
  fb_fraction <- fake_fbm(x)
  fb_fraction$nrow <- 9.5
  expect_snapshot(error = TRUE, {
    dravik(edited_sparse(x, i = replace(s@i, 2, 10L)), y)
    dravik(edited_sparse(x, p = replace(s@p, 2, -1L)), y)
    dravik(edited_sparse(x, p = s@p[-1]), y)
    dravik(edited_sparse(x, x = s@x[-1]), y)
    dravik(edited_sparse(x, Dim = c(10L, NA)), y)
    dravik(fb_fraction, y)
    dravik(fb_long, y)
  }, transform = function(lines) gsub("'[^']*[.]bk'", "'<file>.bk'", lines))
  expect_snapshot(invisible(dravik(cbind(x, a = 1, b = 2), y,
                                   credible_sets = FALSE)))
})

test_that("the sparse checks accept every valid matrix, empty columns included", {
  x <- matrix(0, 6, 4)
  x[c(1, 5), 2] <- c(1.5, -2)
  x[6, 4] <- 3
  s <- Matrix::Matrix(x, sparse = TRUE)
  expect_identical(check_sparse_slots(s, "x", NULL), s)
  expect_identical(check_sparse_slots(Matrix::Matrix(0, 3, 2, sparse = TRUE),
                                      "x", NULL),
                   Matrix::Matrix(0, 3, 2, sparse = TRUE))
})
