# Reads of the columns the effects of shared_inclusion() sit on. An effect
# can sit only on its members, and every round refits it from Z_m'W r and
# puts back Z_m (alpha mu), so a round reads those columns twice per
# effect. The members do not change between rounds, so their columns are
# read once, in one call, and kept when they are few beside the design
# (never more than a quarter of its columns, nor more than 32 MB): then all
# the rounds run in one compiled call on them, with the rest of the step
# (set_step(), whose limits are these), or alone (compiled_rounds(), for
# effects that may sit on any predictor). Otherwise, or for a plain matrix
# (whose columns R subsets without a call), the rounds run in R and read
# the design as they go.

# The columns of every predictor some effect can sit on, as
# list(index, z): `index` the predictors (increasing), `z` their
# standardised columns (with `read`; otherwise the compiled rounds read
# them); NULL when they are not worth keeping. Summary statistics hold no
# columns of rows and keep their own reads.
effect_columns <- function(x, members, offset, p, read = TRUE) {
  if (is.matrix(x) || is_gram(x) || length(members) == 0L) return(NULL)
  used <- sort(unique(unlist(members)))
  if (4 * length(used) > p || length(used) * z_rows(x) > 2^22) return(NULL)
  list(index = used, z = if (read) z_columns(x, used + offset))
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

# The rounds and the merges of shared_inclusion() in one compiled call
# that reads the members' columns `index` once and keeps them for every
# round, at the prior variance data$v; the same arithmetic as
# effect_rounds() and merge_collapsed() but for the order of sums. Returns
# the state with the effects that kept a prior variance above 0, in their
# order, and `z`, the columns read. The logistic bound starts from the
# fit `start` (its `mean` and `var`) with `fixed` held in the predictor.
compiled_rounds <- function(data, state, index, max_rounds, tol,
                            start = NULL, fixed = 0) {
  n <- z_rows(data$x)
  background_var <- data$background$var
  effects <- lapply(state$effects, function(e) {
    c(e[c("alpha", "mu", "mu2", "prior", "xb", "v", "weight")],
      list(at = as.double(match(e$members, index) - 1L),
           log_bf = as.double(e$log_bf)))
  })
  lead <- numeric(data$offset)
  settled <- .Call(`_dravik_design_operation`, compiled_design(data$x),
                   "effect_rounds", list(
    index = as.double(index + data$offset - 1L), data = list(
    y = as.double(data$y), xtx = as.double(data$xtx[index]),
    row_weights = rep_len(as.double(data$row_weights), n),
    fitted_bg = rep_len(as.double(data$fitted_bg), n),
    background_var = as.double(background_var[index]),
    background_rss = sum(data$xtx * background_var),
    v = as.double(data$v), observations = as.double(data$observations),
    weighed = data$weighed, logistic = data$logistic,
    b0 = as.double(state$b0), tau = as.double(state$tau),
    max_rounds = as.integer(max_rounds), tol = as.double(tol)
  ), effects = effects,
  start_mean = as.double(c(lead, start$mean)),
  start_var = as.double(c(lead, start$var)),
  background_var = as.double(c(lead, background_var)),
  fixed = rep_len(as.double(fixed), n)))
  state$effects <- lapply(settled$effects, function(e) {
    first <- state$effects[[e$origin]]
    list(members = first$members, alpha = e$alpha, mu = e$mu, mu2 = e$mu2,
         v = e$v, log_bf = e$log_bf, prior = first$prior,
         weight = first$weight)
  })
  state[c("b0", "tau", "rounds", "converged", "z")] <-
    settled[c("b0", "tau", "rounds", "converged", "z")]
  state
}
