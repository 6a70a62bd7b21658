# The same matrix in every storage that a design accepts, and the
# standardised matrix the compiled sources must read from each, computed in
# plain R.

# A stand-in for a file-backed matrix (bigstatsr FBM or bigsnpr
# FBM.code256): the fields the package reads, over a backing file written
# here.
fake_fbm <- function(x, code256 = NULL) {
  path <- tempfile(fileext = ".bk")
  con <- file(path, "wb")
  if (is.null(code256)) {
    writeBin(as.double(x), con)
  } else {
    writeBin(as.raw(x), con)
  }
  close(con)
  obj <- new.env()
  obj$backingfile <- path
  obj$nrow <- nrow(x)
  obj$ncol <- ncol(x)
  obj$type <- if (is.null(code256)) c(double = 8L) else c("unsigned char" = 1L)
  if (!is.null(code256)) obj$code256 <- code256
  class(obj) <- c(if (!is.null(code256)) "FBM.code256", "FBM")
  obj
}

# `codes` (0 to 3) in each storage, with the numbers they stand for.
# `table` maps code k to table[k + 1].
design_storages <- function(codes, table = 0:3) {
  values <- matrix(as.double(table[codes + 1L]), nrow(codes))
  code256 <- c(table, rep(NA_real_, 256 - length(table)))
  out <- list(
    dense = values,
    sparse = Matrix::Matrix(values, sparse = TRUE),
    file = fake_fbm(values),
    file_codes = fake_fbm(codes, code256 = code256)
  )
  if (identical(as.double(table), as.double(seq_along(table) - 1))) {
    out$integer_codes <- matrix(as.integer(codes), nrow(codes))
    out$raw_codes <- matrix(as.raw(codes), nrow(codes))
  }
  list(values = values, storages = out)
}

# Z as the compiled sources should see it.
reference_z <- function(values, d) {
  z <- sweep(values, 2, d$center) * rep(d$inv_scale, each = nrow(values))
  if (d$intercept) z <- cbind(1, z)
  z
}
