# Products with the standardised design Z of a fit, whether Z is a matrix
# (a weighted standardised copy, or a plain matrix) or a design read in
# place (design_source()). The credible-set step reads Z only through these,
# so it never needs Z whole: each is one pass over the columns, or a read of
# the few columns asked for.

# What these functions take for the data of a fit: the matrix of a copy,
# the design itself otherwise.
z_of <- function(scaled) if (is_copy(scaled)) scaled$x else scaled

z_rows <- function(x) if (is.matrix(x)) nrow(x) else as.integer(x$n)

# Z'v.
z_crossprod <- function(x, v) {
  if (is.matrix(x)) drop(crossprod(x, v)) else design_crossprod(x, v)
}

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
