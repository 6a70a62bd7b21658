# Reads of the standardised design Z of a fit, whether Z is a plain
# matrix or a design read in place (design_source()), beside
# design_times(), design_crossprod() and design_squares(). The credible-set
# step reads Z only through these, so it never needs Z whole: each is one
# pass over the columns, or a read of the few columns asked for.

z_rows <- function(x) if (is.matrix(x)) nrow(x) else as.integer(x$n)

# The columns `j` (1-based, the intercept column first where Z has one).
z_columns <- function(x, j) {
  if (is.matrix(x)) return(x[, j, drop = FALSE])
  .Call(`_dravik_design_operation`, compiled_design(x), "columns",
        list(index = as.double(j - 1L)))$z
}

# sum_i w_i z_ij^2 for every column of Z.
z_column_squares <- function(x, w) {
  if (is.matrix(x)) return(weighted_column_squares(x, w))
  w <- rep_len(as.double(w), z_rows(x))
  .Call(`_dravik_design_operation`, compiled_design(x), "weighted_crossprod",
        list(lambda = w, v = numeric(length(w))))$squares
}

# Summary statistics (rss_design.R) hold no rows: a vector "of rows" is
# held as its image under Z' (a p-vector), which keeps every product above
# and linear combinations exact. Sums of squares of rows are not sums of
# these entries, so the few the fits read come through the two functions
# below, given the coefficients behind the vectors.
is_gram <- function(x) is.list(x) && identical(x$kind, "gram")

# ||y - Z b||^2 with `resid` = y - Z b (both as the design holds rows).
# From images: y'y - b'(Z'y + Z'resid). Statistics of different samples
# (z-scores with LD of a reference panel) need not be those of any data,
# and this can come out below zero: it is held at 1% of y'y at least, as
# if the locus explained at most 99% of the variance.
residual_squares <- function(x, y, resid, b) {
  if (!is_gram(x)) return(sum(resid * resid))
  max(x$yty - sum(b * (y + resid)), 0.01 * x$yty)
}

# ||Z b||^2 with `xb` = Z b.
fitted_squares <- function(x, xb, b) {
  if (!is_gram(x)) return(sum(xb * xb))
  sum(b * xb)
}

# The number of observations behind a response `y` as the design holds it.
response_rows <- function(x, y) if (is_gram(x)) x$observations else length(y)

# Z_j'v for the columns `j` (1-based).
z_crossprod <- function(x, j, v) {
  if (is_gram(x)) return(v[j])
  drop(crossprod(z_columns(x, j), v))
}

# Z_j'Z_j for the columns `j`, or Z_j' W Z_j with row weights `w`;
# `cols`, when given, are those columns, already read.
z_cross <- function(x, j, w = NULL, cols = NULL) {
  if (is_gram(x)) return(z_columns(x, j)[j, , drop = FALSE])
  if (is.null(cols)) cols <- z_columns(x, j)
  if (is.null(w)) crossprod(cols) else crossprod(cols, cols * w)
}
