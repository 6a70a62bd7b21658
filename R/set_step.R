# The credible-set step of shared_inclusion() in one compiled call on a
# design read in place: the seeds' columns, each seed's neighbourhood (one
# read of each column for all the seeds), the members' columns read once,
# the background's part of the linear predictor, the rounds and merges
# (effect_rounds() and merge_collapsed() in C++), the shared posterior,
# and at it the passes the fit's object needs (the fitted predictor and,
# logistic, its variance), where a step made of several calls needed one
# call for each. Where the members are too many to keep (effect_columns())
# the call stops after the neighbourhoods and returns them, and R's rounds
# take over.

# The call's result, or NULL where the step is not one call: a plain
# matrix or summary statistics, effects that may sit anywhere (no
# `neighbourhood`), no common prior variance, no seeds, or seeds whose
# columns take over 32 MB. With `kept` it holds the shared posterior
# (`pip`, `mean`, `var`), the settled effects (by their `origin` among
# the seeds), `b0`, `tau`, `rounds`, `converged`, the members' columns
# `z` of the predictors `index` and the effects' `weights`; with
# `passes`, `u` = Z (b0, mean) and `t` = (Z o Z) (intercept_var, var).
# Always `members`, each seed's predictors, and `seed_z`.
set_step <- function(x, y, family, fit, seeds, offset, xtx, tau, v,
                     neighbourhood, fixed, row_weights, observations,
                     max_rounds, tol, intercept_var = NULL, passes = FALSE) {
  n <- z_rows(x)
  if (is.matrix(x) || is_gram(x) || is.null(neighbourhood) || is.null(v) ||
      length(seeds) == 0L || length(seeds) * n > 2^22) {
    return(NULL)
  }
  logistic <- logistic_likelihood(family)
  # correlations of the rows as weighted (binomial weights count rows):
  # the call takes the columns' weighted squares in its read of them
  weighted <- length(row_weights) > 1L
  .Call(`_dravik_design_operation`, compiled_design(x), "set_step", list(
    seeds = as.double(seeds - 1L), offset = as.double(offset),
    xtx = as.double(xtx),
    neighbourhood = as.double(neighbourhood),
    cross_weights = if (weighted) rep_len(as.double(row_weights), n),
    pip = as.double(fit$pip), mean = as.double(fit$mean),
    var = as.double(fit$var), y = as.double(y),
    row_weights = rep_len(as.double(row_weights), n),
    fixed = rep_len(as.double(fixed), n),
    b0 = as.double(if (logistic) fit$intercept else 0),
    tau = as.double(tau), v = as.double(v),
    observations = as.double(observations), logistic = logistic,
    max_rounds = as.integer(max_rounds), tol = as.double(tol),
    intercept_var = if (!is.null(intercept_var)) as.double(intercept_var),
    passes = isTRUE(passes)))
}

# shared_inclusion()'s result from a step that kept its members' columns.
set_step_result <- function(step) {
  effects <- lapply(step$effects, function(e) {
    list(members = step$members[[e$origin]], alpha = e$alpha, mu = e$mu,
         mu2 = e$mu2, v = e$v, log_bf = e$log_bf,
         weight = step$weights[[e$origin]])
  })
  list(pip = step$pip, mean = step$mean, var = step$var,
       intercept = step$b0, tau = step$tau, effects = effects,
       rounds = step$rounds, converged = step$converged,
       columns = list(index = step$index, z = step$z),
       passes = if (!is.null(step$u)) list(u = step$u, t = step$t))
}
