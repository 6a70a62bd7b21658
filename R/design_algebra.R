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
