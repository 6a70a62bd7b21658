# A constant column carries no information, but inside the compiled fit it
# still gets an inclusion probability of its own (its slab is free, so the
# probability drifts towards the prior's), a spread, and a share of the
# prior's expected number of predictors. It is left out of the fit
# instead: reported with PIP 0, coefficient 0 and sd 0, and the prior
# (expected number of predictors, odds, grid) is stated over the columns
# that vary.

# design_source() reads a constant column as zeros, so its squared norm is
# exactly 0; no varying column has that.
constant_columns <- function(scaled) scaled$xtx == 0

# The standardised data and settings of the varying columns only, with the
# prior recomputed over them. `call` is for the errors of that prior.
without_constant <- function(scaled, s, call) {
  const <- constant_columns(scaled)
  prior <- s$prior_arguments
  s$prior_arguments <- NULL
  if (!any(const)) return(list(scaled = scaled, settings = s, keep = NULL))
  keep <- which(!const)
  if (length(keep) == 0L) {
    dravik_abort("`x` must have a column that varies, but every column is constant.",
                 call = call, class = "dravik_error_argument")
  }
  p <- length(keep)
  s$constant_columns <- which(const)
  k <- prior$expected_predictors
  if (!is.null(k) && k >= p) {
    dravik_abort(sprintf(paste0(
      "`expected_predictors` must be below %d, the number of columns of ",
      "`x` that vary (%d are constant), not %s."),
      p, length(const) - p, format(k)),
      call = call, class = "dravik_error_argument")
  }
  odds <- prior_inclusion(prior$expected_predictors, prior$prior_odds, p,
                          call)
  s[names(odds)] <- odds
  s$prior_grid <- check_prior_grid(prior$prior_grid, p, call)
  s$init_mean <- s$init_mean[keep]
  s$init_inclusion <- s$init_inclusion[keep]
  if (!is.character(s$update_order)) {
    order <- s$update_order[s$update_order %in% keep]
    s$update_order <- match(order, keep)
  }
  list(scaled = keep_columns(scaled, keep), settings = s, keep = keep)
}

# The posterior of a fit of the varying columns, with every constant column
# back in its place at 0. `p` is the number of columns of `x`.
with_constant <- function(post, keep, p) {
  if (is.null(keep)) return(post)
  for (name in c("beta", "sd", "pip", "mean_std", "var_std")) {
    full <- numeric(p)
    full[keep] <- post[[name]]
    post[[name]] <- full
  }
  post
}

# The names of the columns that vary.
varying_names <- function(names, varying) {
  if (is.null(varying$keep)) names else names[varying$keep]
}

# Credible sets found among the columns that vary, indexed by the columns
# of `x`.
sets_with_constant <- function(sets, keep) {
  if (is.null(keep) || is.null(sets)) return(sets)
  lapply(sets, function(set) {
    set$index <- keep[set$index]
    set
  })
}

# Says which columns were left out as constant: a column the caller meant
# as a predictor must not vanish from the fit unremarked.
inform_constant <- function(names, keep) {
  if (is.null(keep)) return(invisible())
  left <- names[-keep]
  shown <- if (length(left) > 10L) {
    paste0(paste(left[1:10], collapse = ", "), sprintf(" and %d more",
                                                       length(left) - 10L))
  } else {
    paste(left, collapse = ", ")
  }
  message(structure(
    class = c("dravik_message_constant", "message", "condition"),
    list(message = sprintf(paste0(
      "%d constant column%s of `x` left out of the fit (PIP 0, ",
      "coefficient 0): %s.\n"), length(left),
      if (length(left) == 1L) "" else "s", shown), call = NULL)
  ))
  invisible()
}
