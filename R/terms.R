# Inclusion of a model term as a whole: a factor with several levels (or
# any term the formula expands to several columns) is in the model when any
# of its columns is. Under the factorised posterior the columns are
# included independently, so that probability is 1 - prod(1 - pip).

# One row per term of a formula fit: its columns, the probability that any
# is included and the expected number included; NULL for an x/y fit.
term_inclusion <- function(object) {
  assign <- object$assign
  if (is.null(assign)) return(NULL)
  labels <- attr(object$terms, "term.labels")
  used <- sort(unique(assign))
  data.frame(
    columns = vapply(used, function(k) sum(assign == k), 0L),
    pip = vapply(used, function(k) 1 - prod(1 - object$pip[assign == k]), 0),
    expected = vapply(used, function(k) sum(object$pip[assign == k]), 0),
    row.names = labels[used]
  )
}

# The rows of terms with more than one column, or NULL.
several_columns <- function(table) {
  if (is.null(table)) return(NULL)
  table <- table[table$columns > 1L, , drop = FALSE]
  if (nrow(table) == 0L) NULL else table
}
