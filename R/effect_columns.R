# Reads of the columns the effects of shared_inclusion() sit on. An effect
# can sit only on its members, and every round refits it from Z_m'W r and
# puts back Z_m (alpha mu), so a round reads those columns twice per
# effect. The members do not change between rounds, so their columns are
# read once, in one call, and kept when they are few beside the design
# (never more than a quarter of its columns, nor more than 32 MB): then all
# the rounds run in one compiled call on them, with the rest of the step
# (set_step(), whose limits are these). Otherwise, for effects that may
# sit on any predictor (no neighbourhoods), or for a plain matrix (whose
# columns R subsets without a call), the rounds run in R and read the
# design as they go; the columns kept then serve the sets' purity.

# The columns of every predictor some effect can sit on, as
# list(index, z): `index` the predictors (increasing), `z` their
# standardised columns; NULL when they are not worth keeping. Summary
# statistics hold no columns of rows and keep their own reads.
effect_columns <- function(x, members, offset, p) {
  if (is.matrix(x) || is_gram(x) || length(members) == 0L) return(NULL)
  used <- sort(unique(unlist(members)))
  if (4 * length(used) > p || length(used) * z_rows(x) > 2^22) return(NULL)
  list(index = used, z = z_columns(x, used + offset))
}

# The kept columns of the predictors `members`, or NULL.
member_columns <- function(columns, members) {
  if (is.null(columns)) return(NULL)
  columns$z[, match(members, columns$index), drop = FALSE]
}

# x %*% b for a b that is mostly zero, reading only the columns it needs
# when they are few. `offset` columns of x (the intercept) come first and
# are not in b. b holds the coefficients of the predictors `index` of the
# p, all of them when NULL; the others are 0.
sparse_product <- function(x, b, offset, index = NULL, p = length(b)) {
  nonzero <- which(b != 0)
  if (length(nonzero) == 0L) return(numeric(z_rows(x)))
  used <- if (is.null(index)) nonzero else index[nonzero]
  # a design read in place gives its columns as a new dense block: only a
  # few, so that this never costs more than a pass over x would in memory
  few <- if (is.matrix(x)) length(used) * 4L < p else length(used) <= 32L
  if (few) {
    drop(z_columns(x, used + offset) %*% b[nonzero])
  } else {
    full <- numeric(offset + p)
    full[offset + used] <- b[nonzero]
    design_times(x, full)
  }
}

# x'v for the predictors an effect can sit on (`members`): only those
# enter its single-effect fit. A few of them are read as columns, which
# spares a pass
# over all of x for each effect.
effect_crossprod <- function(x, v, members, offset) {
  if (length(members) > 32L) {
    return(design_crossprod(x, v)[offset + members])
  }
  z_crossprod(x, members + offset, v)
}

# The column of the k-th seed, as a function of k: the seeds' columns read
# in one call when they are few beside the design, one at a time
# otherwise (or from a plain matrix).
seed_columns <- function(x, seeds, offset) {
  few <- !is.matrix(x) && length(seeds) > 0L &&
    length(seeds) * z_rows(x) <= 2^22
  if (!few) return(function(k) z_columns(x, seeds[k] + offset))
  z <- z_columns(x, seeds + offset)
  function(k) z[, k, drop = FALSE]
}

# The members of every seed's effect, near(k, cross) for seed k with
# cross = Z'(w z_k) over all `width` columns of Z (`w` the row weights, or
# NULL). A seed's products are a pass over the design: they are taken in
# blocks of seeds, one compiled call per block, no block's products over
# 32 MB, and dropped once its members are known; from a plain matrix, one
# seed at a time.
seed_members <- function(x, seeds, seed_z, w, width, near) {
  if (seeds == 0L) return(list())
  column <- function(k) if (is.null(w)) seed_z(k) else seed_z(k) * w
  if (is.matrix(x)) {
    return(lapply(seq_len(seeds), function(k) {
      near(k, design_crossprod(x, column(k)))
    }))
  }
  out <- vector("list", seeds)
  step <- max(1L, floor(2^22 / width))
  for (first in seq(1L, seeds, by = step)) {
    block <- first:min(seeds, first + step - 1L)
    v <- do.call(cbind, lapply(block, column))
    cross <- .Call(`_dravik_design_operation`, compiled_design(x),
                   "crossprods", list(v = v))$zv
    for (i in seq_along(block)) out[[block[i]]] <- near(block[i], cross[, i])
  }
  out
}
