# The exact posterior of a small design. Where few predictors vary, all
# 2^p models can be visited, and the posterior of the model itself replaces
# the factorised one: inclusion probabilities, means and standard
# deviations of the coefficients, predictions and credible sets, at the
# hyperparameters the fit ended with (its noise precision, slab precision
# and prior inclusion probability). The model visited is
#   y ~ N(Z b, I / tau_e),  b_j ~ pi N(0, 1 / (tau_e tau_b)) + (1 - pi) delta_0
# on the standardised scale, each model's coefficients integrated out
# exactly. The logistic model's likelihood has no such integral: there its
# quadratic bound stands for it (a Gaussian likelihood of the working
# response, weights 2 lambda(xi)), the intercept and covariates under a
# flat prior, as the credible-set step holds them; xi starts where the fit
# left it and is re-read from the enumerated posterior (see
# exact_bound_rounds).
#
# On a design read in place, one compiled call reads the few columns of Z
# once and takes the Gram matrix, Z'y, the enumeration and the logistic
# bound's rounds from them (exact_compiled()); for summary statistics
# (linear) the Gram matrix is found here and the compiled enumeration
# visits the models in one call.

# Designs of at most this many varying predictors are enumerated by
# default; `exact = TRUE` goes up to `exact_most`. The cost doubles with
# every predictor: at n = 1000 a default fit took 0.005 s of CPU, with the
# enumeration 0.025 s at p = 16 and 0.42 s at p = 20, where cv.glmnet
# takes 0.07 to 0.09 s; 16 keeps the default well below the lasso's time.
exact_default_limit <- 16L
exact_most <- 25L

# NULL, TRUE or FALSE.
check_exact <- function(x, call) {
  if (is.null(x)) return(NULL)
  if (!is.logical(x) || length(x) != 1L || is.na(x)) {
    abort_arg("exact", "TRUE, FALSE or NULL", x, call)
  }
  x
}

# Whether a fit of `p` varying predictors is enumerated. The enumeration
# is of the single-slab prior; the adaptive prior's mixture of slabs keeps
# its own posterior.
use_exact <- function(exact, p, call, model) {
  if (isFALSE(exact) || p == 0L) return(FALSE)
  if (identical(model$hierarchy, "adaptive")) {
    if (isTRUE(exact)) {
      dravik_abort(paste0("`exact = TRUE` applies to the single-slab priors, ",
                          "not to `hierarchy = \"adaptive\"`."),
                   call = call, class = "dravik_error_argument")
    }
    return(FALSE)
  }
  if (is.null(exact)) return(p <= exact_default_limit)
  if (p > exact_most) {
    dravik_abort(sprintf(paste0(
      "`exact = TRUE` needs at most %d predictors that vary (2^p models ",
      "are enumerated), but `x` has %d; use `exact = NULL` or FALSE."),
      exact_most, p), call = call, class = "dravik_error_argument")
  }
  TRUE
}

# Z'WZ and Z'Wy of the predictors of `x` (after its `offset` leading
# columns), with row weights `w`; the leading columns (the logistic
# intercept and covariates, under a flat prior) projected out in the
# weighted inner product. `cosine` is Z'Z scaled to correlations, for the
# neighbourhoods and purity of credible sets; `held` is (Q'WQ)^-1 [Q'WZ,
# Q'Wy] for the leading columns Q, from which their mean given the
# predictors' follows.
exact_gram <- function(x, y, w = NULL) {
  offset <- x$offset
  p <- length(x$xtx)
  cols <- offset + seq_len(p)
  both <- offset + p
  weigh <- function(v) if (is.null(w)) v else w * v
  # the few columns read once (one compiled call), their products here
  gram <- z_cross(x, seq_len(both), w)
  plain <- if (is.null(w)) gram[cols, cols, drop = FALSE] else z_cross(x, cols)
  zty <- design_crossprod(x, weigh(y))
  norm <- sqrt(pmax(diag(plain), 1e-300))
  cosine <- plain / outer(norm, norm)
  if (offset == 0L) return(list(gram = gram, zty = zty, cosine = cosine))
  held <- seq_len(offset)
  solved <- solve(gram[held, held, drop = FALSE],
                  cbind(gram[held, cols, drop = FALSE], zty[held]))
  list(gram = gram[cols, cols, drop = FALSE] -
         gram[cols, held, drop = FALSE] %*% solved[, seq_len(p), drop = FALSE],
       zty = zty[cols] - drop(gram[cols, held, drop = FALSE] %*%
                                solved[, p + 1L]),
       cosine = cosine, held = solved)
}

# The compiled enumeration: `pip`, `mean`, `second` (E[b_j^2]), `log_bf`
# (of the model against no predictors) and, with `keep_models`, the log
# weight of every model by the bits of its predictors.
exact_enumeration <- function(gram, zty, tau, v, pi, keep_models = FALSE) {
  .Call(`_dravik_exact_posterior`, gram, as.double(zty), as.double(tau),
        as.double(v), as.double(pi), keep_models)
}

# Rounds of the logistic model's bound after the first: xi^2 re-read
# from the exact posterior's means and variances, the enumeration run
# again. On small collinear designs the PIPs came from 0.030 to 0.019 of
# the model's posterior (bench/accuracy/exact_logistic.R), most of it in
# the first round.
exact_bound_rounds <- 3L

# The exact posterior of the fit `result` (from fit_one_prior() or
# fit_averaged()) on the standardised data, laid out as posterior() lays a
# fit out, with its credible sets when `s$credible_sets`.
exact_posterior <- function(model, scaled, scaled_y, result, s, names,
                            intercept_sd = NULL) {
  post <- result$post
  raw <- result$raw
  sets_wanted <- isTRUE(s$credible_sets)
  passes <- NULL
  if (!is.matrix(scaled) && !is_gram(scaled)) {
    e <- exact_compiled(model, scaled, scaled_y, result, s, intercept_sd)
    g <- e[c("held", "cosine")]
    post <- exact_summaries(post, e, g, scaled, scaled_y)
    if (!is.null(e$u)) passes <- e[c("u", "t")]
  } else {
    # summary statistics (linear only): the Gram matrix is theirs
    g <- exact_gram(scaled, scaled_y$y)
    e <- exact_enumeration(g$gram, g$zty, s$tau_e,
                           1 / (s$tau_e * raw$tau_b), s$prior_inclusion,
                           keep_models = sets_wanted)
    post <- exact_summaries(post, e, g, scaled, scaled_y)
  }
  sets <- if (sets_wanted) {
    exact_sets(e$log_weight, e$pip, g$cosine, names, s$coverage,
               s$min_purity, s$prior_inclusion)
  }
  list(post = post, sets = sets, log_bf = e$log_bf, passes = passes)
}

# On a design read in place, the whole of exact_posterior()'s reads and
# enumerations in one compiled call: the columns read once, the Gram
# matrix, Z'y and (logistic) the bound's rounds taken from them. Returns
# the enumeration's `pip`, `mean`, `second`, `log_weight` and `log_bf`,
# exact_gram()'s `held` and `cosine`, and, where the object's fitted
# predictor reads the design as the fit did (no covariates, no row
# weights), `u` = Z (held means, mean) and `t` = (Z o Z) (the intercept's
# variance `intercept_sd^2`, the predictors' variances).
exact_compiled <- function(model, scaled, scaled_y, result, s,
                           intercept_sd = NULL) {
  logistic <- logistic_likelihood(model_family(model))
  start <- if (is.null(result$heaviest)) result$post else result$heaviest
  tau_b <- result$raw$tau_b
  .Call(`_dravik_design_operation`, compiled_design(scaled), "exact", list(
    y = as.double(scaled_y$y), offset = as.double(scaled$offset),
    logistic = logistic,
    binomial_weights = if (logistic && !is.null(scaled$binomial_weights)) {
      as.double(scaled$binomial_weights)
    },
    tau = as.double(if (logistic) 1 else s$tau_e),
    v = as.double(if (logistic) 1 / tau_b else 1 / (s$tau_e * tau_b)),
    pi = as.double(s$prior_inclusion),
    bound_rounds = as.integer(exact_bound_rounds),
    keep_models = isTRUE(s$credible_sets),
    held = if (logistic) as.double(exact_held(scaled, start)),
    mean = if (logistic) as.double(start$mean_std),
    var = if (logistic) as.double(start$var_std),
    intercept_var = if (!is.null(intercept_sd)) as.double(intercept_sd^2),
    passes = is.null(start$covariates) && is.null(scaled$row_weights)))
}

# `post` (laid out as posterior() lays it out) with the enumeration `e`'s
# inclusion probabilities, means and sds, on the scale of the data. The
# logistic model's held columns (`g$held`, the intercept first) take their
# mean given the predictors' under their flat prior.
exact_summaries <- function(post, e, g, scaled, scaled_y) {
  mean_std <- e$mean
  var_std <- pmax(e$second - mean_std^2, 0)
  beta <- mean_std * scaled_y$scale / scaled$scale
  b0 <- scaled_y$center
  if (!is.null(g$held)) {
    p <- length(mean_std)
    held <- g$held[, p + 1L] - drop(g$held[, seq_len(p), drop = FALSE] %*%
                                      mean_std)
    b0 <- held[1]
    if (!is.null(post$covariates)) {
      cov <- scaled$covariates
      coef <- held[-1] / cov$scale
      post$covariates$coefficients[] <- coef
      b0 <- b0 - sum(cov$center * coef)
    }
  }
  post$pip <- e$pip
  post$mean_std <- mean_std
  post$var_std <- var_std
  post$beta <- beta
  post$sd <- sqrt(var_std) * scaled_y$scale / scaled$scale
  post$intercept <- b0 - sum(scaled$center * beta)
  post
}

# The means of the leading columns (the intercept, then the covariates)
# of `post` on the standardised scale.
exact_held <- function(scaled, post) {
  held <- c(post$intercept + sum(scaled$center * post$beta),
            numeric(scaled$offset - 1L))
  if (!is.null(post$covariates)) {
    cov <- scaled$covariates
    held[-1] <- post$covariates$coefficients * cov$scale
    held[1] <- held[1] + sum(cov$center * post$covariates$coefficients)
  }
  held
}

# Credible sets from the exact posterior over models (`log_weight`, by the
# bits of their predictors). Each set is grown from a seed, the predictor
# of largest inclusion probability not yet in a set, over its neighbours
# (|correlation| at least `min_purity`, not yet in a set) in decreasing
# inclusion probability, until the posterior probability that at least
# one of its predictors is in the model reaches `coverage`; that
# probability is the set's `coverage`, and `log_bf` the log Bayes factor
# of "at least one of them" against "none of them". A seed whose whole
# neighbourhood falls short gives no set. Sets are disjoint and, as
# elsewhere, reported only when their purity is at least `min_purity`.
exact_sets <- function(log_weight, pip, cosine, names, coverage, min_purity,
                       pi) {
  p <- length(pip)
  all_masks <- seq_along(log_weight) - 1L
  log_total <- log_sum_exp(log_weight)
  w <- exp(log_weight - log_total)
  # the few models that carry the posterior decide every sum below
  kept <- which(w > 1e-14 * max(w))
  masks <- kept - 1L
  w <- w[kept]
  none_of <- function(set) {
    sum(w[bitwAnd(masks, sum(2L^(set - 1L))) == 0L])
  }
  free <- rep(TRUE, p)
  sets <- list()
  for (seed in order(pip, decreasing = TRUE)) {
    if (!free[seed]) next
    near <- which(free & abs(cosine[seed, ]) >= min_purity)
    near <- unique(c(seed, near[order(pip[near], decreasing = TRUE)]))
    if (1 - none_of(near) < coverage - 1e-12) next
    for (size in seq_along(near)) {
      held <- 1 - none_of(near[seq_len(size)])
      if (held >= coverage - 1e-12) break
    }
    index <- sort(near[seq_len(size)])
    free[index] <- FALSE
    # on the log scale over every model: near 1 a difference would round
    log_none <- log_sum_exp(log_weight[bitwAnd(
      all_masks, sum(2L^(index - 1L))) == 0L]) - log_total
    log_prior_none <- size * log1p(-pi)
    purity <- if (size == 1L) 1 else {
      min(abs(cosine[index, index][upper.tri(diag(size))]))
    }
    sets[[length(sets) + 1L]] <- list(
      variables = names[index], index = index, coverage = held,
      purity = purity,
      log_bf = log1mexp(log_none) - log_none - log1mexp(log_prior_none) +
        log_prior_none)
  }
  sets <- sets[order(-vapply(sets, `[[`, 0, "log_bf"))]
  Filter(function(s) s$purity >= min_purity, sets)
}

log_sum_exp <- function(x) {
  top <- max(x)
  top + log(sum(exp(x - top)))
}

# log(1 - exp(x)) for x < 0, accurate at both ends.
log1mexp <- function(x) {
  ifelse(x > -log(2), log(-expm1(x)), log1p(-exp(x)))
}
