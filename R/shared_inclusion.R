# Inclusion shared among near-copies. A factorised posterior puts each
# effect on one predictor, the first of its near-copies the fit met, with
# an inclusion probability near 1 and the copies near 0. Here every
# predictor the fit includes (probability above `seed_above`) becomes one
# effect, and each effect is refitted as a single-effect regression on the
# residual without it: the posterior over which single predictor carries
# it, shared among the copies by how well each explains the residual. The
# effects are refitted in turn until they settle (iterative single-effect
# fitting); the predictors the fit did not include stay as it left them,
# their part of the fitted predictor held fixed. Each effect costs two
# passes over its members' columns per round; nothing grows like p^2.
# On a design read in place whose members' columns can be kept in memory
# (effect_columns.R) the whole step is one compiled call (set_step());
# otherwise the rounds run here, in R. An effect
# holds its posterior over the predictors it can sit on (its members)
# only, so the effects together take memory by the size of their
# neighbourhoods, not p each: at biobank sizes a p-long vector per effect
# and per round would outgrow the data.
#
# Logistic model: the same on the likelihood expanded to second order
# about the current linear predictor eta, as a Newton step (IRLS) takes
# it: weights p (1 - p), working response eta + (y - p) / (p (1 - p)),
# noise precision 1, re-expanded after every round, and the intercept
# (held in the model with a flat prior) its weighted least-squares value.
# The quadratic bound the sweeps use is no stand-in here: its curvature
# exceeds the likelihood's away from eta = 0 (single effects too sure of
# themselves), and it is tight only at the eta it was taken at, so the
# members an effect does not sit on were judged on a looser bound and
# the effect clung to its seed (bench/accuracy/notes.md). The bound still
# judges the merges (effects_bound()), which compare whole states.

# sum_i w_i x_ij^2 for every column of x, a block of columns at a time so
# that the squares never take more than a few MB beside x.
weighted_column_squares <- function(x, w) {
  n <- nrow(x)
  out <- numeric(ncol(x))
  step <- max(1L, floor(2^19 / max(n, 1L)))
  for (first in seq(1L, ncol(x), by = step)) {
    cols <- first:min(ncol(x), first + step - 1L)
    block <- x[, cols, drop = FALSE]
    out[cols] <- drop(crossprod(block * block, w))
  }
  out
}

# The effects of a fit refitted as single effects.
#   x       standardised design (a matrix, or a design read in place: see
#           design_algebra.R), `offset` leading columns (the logistic
#           intercept) not among the p predictors
#   y       the response as the model saw it (scaled, or 0/1)
#   fit     list(pip, mean, var): the fit's inclusion probabilities and
#           posterior means and variances of the coefficients (standardised
#           scale), and `intercept` (logistic, standardised scale)
#   xtx     x_j'x_j of the predictors
#   tau     noise precision of y (linear models)
#   v       prior variance of every effect, or NULL to choose each
#           effect's by its evidence
#   fixed   a part of the linear predictor held as it is (the logistic
#           model's covariates)
#   row_weights  binomial weights of the rows (logistic)
#   observations  the number of rows the data stand for (linear: sum of
#           the weights)
#   intercept_var, passes  see set_step()
# Returns the shared posterior: `pip`, `mean`, `var`, `intercept`, `tau`,
# and `effects`, a list of the effects kept, `rounds`, `converged` and
# `columns`, the kept columns of the members (effect_columns()) or NULL.
# Each effect has `members`, the predictors it can sit on (increasing),
# and over them `alpha`, `mu`, `mu2`; and `v`, `log_bf` and `weight`, the
# probability that it exists.
shared_inclusion <- function(x, y, family, fit, offset = 0L, xtx, tau = 1,
                             seed_above = 0.5, max_rounds = 30,
                             tol = 1e-3, v = NULL, neighbourhood = NULL,
                             fixed = 0, row_weights = 1,
                             observations = length(y),
                             intercept_var = NULL, passes = FALSE) {
  p <- length(fit$pip)
  seeds <- which(fit$pip > seed_above & xtx > 0)
  seeds <- seeds[order(fit$pip[seeds], decreasing = TRUE)]
  # with `neighbourhood`, an effect can sit only on the predictors that
  # correlate with its seed at least that much, each of those a priori
  # alike, and it exists with the probability the fit gave its
  # neighbourhood (capped at 1); the neighbours leave the background.
  # Otherwise it can sit on any predictor and exists for sure.
  # Members are kept in increasing order, as the predictors: sums over an
  # effect's members then add what sums over all p would, in the same
  # order. Each seed's correlations are a p-long pass, dropped as soon as
  # its neighbours are known, so that only those stay.
  claimed <- seeds
  # on a design read in place, the whole step is one compiled call
  step <- set_step(x, y, family, fit, seeds, offset, xtx, tau, v,
                   neighbourhood, fixed, row_weights, observations,
                   max_rounds, tol, intercept_var, passes)
  if (isTRUE(step$kept)) return(set_step_result(step))
  seed_z <- if (is.null(step)) seed_columns(x, seeds, offset) else
    function(k) step$seed_z[, k, drop = FALSE]
  if (!is.null(step)) members <- step$members else if (is.null(neighbourhood)) {
    # one vector, shared by all the effects until one of them is changed
    members <- rep(list(unname(which(xtx > 0))), length(seeds))
  } else {
    # correlations of the rows as weighted (binomial weights count rows,
    # so that they are those of the repeated rows)
    weighted <- length(row_weights) > 1L
    norms <- if (weighted) {
      z_column_squares(x, row_weights)[offset + seq_len(p)]
    } else xtx
    norm2 <- pmax(norms, 1e-300)
    usable <- xtx > 0
    members <- seed_members(x, length(seeds), seed_z,
                            if (weighted) row_weights, offset + p,
                            function(k, cross) {
      j <- seeds[k]
      if (offset > 0L) cross <- cross[offset + seq_len(p)]
      cosine <- cross / sqrt(norm2 * norm2[j])
      near <- which(abs(cosine) >= neighbourhood & usable)
      sort(union(j, setdiff(near, claimed)))
    })
  }
  weights <- vapply(seq_along(seeds), function(k) {
    if (is.null(neighbourhood)) 1 else min(1, sum(fit$pip[members[[k]]]))
  }, 0)
  owned <- if (is.null(neighbourhood)) seeds else unique(unlist(members))
  background <- list(pip = fit$pip, mean = fit$mean, var = fit$var)
  background <- lapply(background, function(v) replace(v, owned, 0))
  # each effect starts where the fit left it: on its predictor alone, with
  # the slab mean of that predictor
  effects <- lapply(seq_along(seeds), function(k) {
    j <- seeds[k]
    m <- members[[k]]
    at <- m == j
    slab <- fit$mean[j] / fit$pip[j]
    second <- (fit$var[j] + fit$mean[j]^2) / fit$pip[j]
    none <- numeric(length(m))
    list(members = m, alpha = replace(none, at, 1),
         mu = replace(none, at, slab), mu2 = replace(none, at, second),
         v = second, log_bf = NA_real_,
         xb = drop(seed_z(k)) * slab,
         prior = rep(1, length(m)), weight = weights[k])
  })
  columns <- effect_columns(x, members, offset, p)
  data <- list(x = x, y = y, offset = offset, xtx = xtx, v = v,
               row_weights = row_weights,
               observations = observations,
               weighed = !is.null(neighbourhood),
               logistic = logistic_likelihood(family),
               background = background,
               fitted_bg = fixed + sparse_product(x, background$mean, offset))
  state <- list(effects = effects, b0 = 0, tau = tau, rounds = 0L)
  if (data$logistic) state$b0 <- fit$intercept
  state <- merge_collapsed(data, effect_rounds(data, state, max_rounds, tol),
                           max_rounds, tol)
  # an effect whose prior variance went to zero found nothing the others
  # had not explained: it carries no inclusion
  effects <- Filter(function(e) e$v > 0, state$effects)
  # each effect's part added where it sits, in the order of the effects:
  # elsewhere it would add 0 (or multiply by 1)
  keep_out <- 1 - background$pip
  mean <- numeric(p)
  var <- numeric(p)
  for (e in effects) {
    m <- e$members
    keep_out[m] <- keep_out[m] * (1 - e$weight * e$alpha)
    mean[m] <- mean[m] + e$weight * e$alpha * e$mu
    var[m] <- var[m] + (e$weight * e$alpha * e$mu2 -
                          (e$weight * e$alpha * e$mu)^2)
  }
  mean <- background$mean + mean
  var <- background$var + var
  list(pip = 1 - keep_out, mean = mean, var = pmax(var, 0),
       intercept = state$b0, tau = state$tau,
       effects = lapply(effects, function(e) {
         e[!names(e) %in% c("xb", "prior")]
       }),
       rounds = state$rounds, converged = state$converged,
       columns = columns)
}

# The working response and weights of a round: the response itself with
# unit weights (linear), or the likelihood's expansion about the linear
# predictor b0 + `total` (logistic; a row whose p rounded to 0 or 1 keeps
# a tiny weight, so that its working response stays finite).
working_response <- function(data, state, total) {
  if (!data$logistic) return(list(z = data$y, w = 1, xtx = data$xtx))
  eta <- state$b0 + total
  p <- stats::plogis(eta)
  curvature <- pmax(p * (1 - p), 1e-12)
  w <- curvature * data$row_weights
  list(z = eta + (data$y - p) / curvature, w = w,
       xtx = z_column_squares(data$x, w)[data$offset + seq_along(data$xtx)])
}

# Rounds of refitting every effect on the residual without it, until no
# inclusion probability of an effect moves by `tol`; after each round the
# noise precision (linear) or the bound's xi and the intercept (logistic).
effect_rounds <- function(data, state, max_rounds, tol) {
  x <- data$x
  p <- length(data$xtx)
  state$converged <- length(state$effects) == 0L
  rounds <- 0L
  while (!state$converged && rounds < max_rounds) {
    rounds <- rounds + 1L
    total <- fitted_total(data, state)
    work <- working_response(data, state, total)
    change <- 0
    for (k in seq_along(state$effects)) {
      e <- state$effects[[k]]
      r <- work$z - state$b0 - total + e$xb
      xtr <- effect_crossprod(x, work$w * r, e$members, data$offset)
      xtx <- work$xtx[e$members]
      new <- single_effect(xtr, xtx, state$tau, e$prior, data$v)
      # at a given prior variance, an effect the data favour less than no
      # effect at all is absent, unless its existence is weighed apart
      if (!data$weighed && new$v > 0 && new$log_bf <= 0) {
        new <- single_effect(xtr, xtx, state$tau, e$prior, 0)
      }
      new <- c(list(members = e$members), new)
      new$prior <- e$prior
      new$weight <- e$weight
      new$xb <- sparse_product(x, new$alpha * new$mu, data$offset,
                               e$members, p)
      total <- total - e$xb + new$xb
      change <- max(change, abs(new$alpha - e$alpha))
      state$effects[[k]] <- new
    }
    state <- update_noise(data, state, work, total)
    state$converged <- change < tol
  }
  state$rounds <- state$rounds + rounds
  state
}

fitted_total <- function(data, state) {
  Reduce(`+`, lapply(state$effects, `[[`, "xb"), data$fitted_bg)
}

# Variance of each coefficient summed over the effects, and the variance
# of the linear predictor they leave per row: sum_j x_ij^2 v_j less the
# squared means of each effect's part (an effect sits on one predictor).
effects_spread <- function(data, state) {
  var <- data$background$var
  for (e in state$effects) {
    var[e$members] <- var[e$members] + e$alpha * e$mu2
  }
  own <- Reduce(`+`, lapply(state$effects, function(e) e$xb * e$xb), 0)
  list(var = var, own = own)
}

# Linear: the noise precision from the expected residual sum of squares.
# Logistic: the intercept at its weighted least-squares value.
update_noise <- function(data, state, work, total) {
  if (data$logistic) {
    state$b0 <- sum(work$w * (work$z - total)) / sum(work$w)
  } else {
    state$tau <- data$observations / expected_rss(data, state, total)
  }
  state
}

expected_rss <- function(data, state, total) {
  resid <- data$y - total
  residual_squares(data$x, data$y, resid, effects_mean(data, state)) +
    sum(data$xtx * data$background$var) +
    sum(vapply(state$effects, function(e) {
      sum(data$xtx[e$members] * e$alpha * e$mu2) -
        fitted_squares(data$x, e$xb, effect_mean(data, e))
    }, 0))
}

# The coefficients behind `total` and behind one effect's part of it:
# sums of squares of summary statistics are read through them.
effects_mean <- function(data, state) {
  if (!is_gram(data$x)) return(NULL)
  Reduce(`+`, lapply(state$effects, effect_mean, data = data),
         data$background$mean)
}
effect_mean <- function(data, e) {
  if (!is_gram(data$x)) return(NULL)
  replace(numeric(length(data$xtx)), e$members, e$alpha * e$mu)
}

# Evidence lower bound of the effects given the background: the expected
# log-likelihood (linear: at the best noise precision; logistic: the
# quadratic bound at xi^2 = E[eta^2], where it is tight in expectation)
# less each effect's divergence from its prior. Comparable between states
# of the same data and background only.
effects_bound <- function(data, state) {
  total <- fitted_total(data, state)
  fit_term <- if (data$logistic) {
    spread <- effects_spread(data, state)
    eta <- state$b0 + total
    xi <- sqrt(eta * eta + pmax(design_squares(data$x, c(numeric(data$offset),
                                                         spread$var)) -
                                  spread$own, 0))
    sum(data$row_weights * (-log1p(exp(-xi)) + (data$y - 0.5) * eta - xi / 2))
  } else {
    n <- response_rows(data$x, data$y)
    -n / 2 * log(expected_rss(data, state, total) / n)
  }
  fit_term - sum(vapply(state$effects, function(e) {
    effect_divergence(e, e$prior / sum(e$prior))
  }, 0))
}

# KL divergence of one effect's posterior from its prior: which predictor
# (alpha against the prior, both over the effect's members) and, given it,
# the Normal effect against N(0, V).
effect_divergence <- function(e, prior) {
  if (e$v <= 0) return(0)
  a <- e$alpha
  on <- a > 0
  s2 <- pmax(e$mu2[on] - e$mu[on]^2, 1e-300)
  sum(a[on] * (log(a[on] / prior[on]) +
                 0.5 * (log(e$v / s2) + e$mu2[on] / e$v - 1)))
}

# Two effects may settle sharing one signal, each carrying part of it on
# the same predictors: a stationary point of the rounds that counts the
# signal twice in the inclusion probabilities. For each pair whose
# inclusion overlaps by more than half, the weaker effect is dropped and
# the rest refitted; the change is kept if the bound does not fall, so two
# real effects in one block of copies stay apart.
merge_collapsed <- function(data, state, max_rounds, tol) {
  tried <- character()
  repeat {
    keep <- vapply(state$effects, function(e) e$v > 0, NA)
    state$effects <- state$effects[keep]
    pair <- overlapping_pair(state$effects, tried)
    if (is.null(pair)) return(state)
    tried <- c(tried, pair$key)
    candidate <- state
    candidate$effects <- candidate$effects[-pair$weaker]
    candidate <- effect_rounds(data, candidate, max_rounds, tol)
    if (effects_bound(data, candidate) >= effects_bound(data, state)) {
      state <- candidate
      tried <- character()
    }
  }
}

# The first pair of effects whose inclusion overlaps by more than half
# (sum_j min(alpha_kj, alpha_lj) > 0.5, over the predictors both can sit
# on) and that was not tried, with the index of its weaker member; NULL
# if none.
overlapping_pair <- function(effects, tried) {
  n <- length(effects)
  if (n < 2L) return(NULL)
  for (k in seq_len(n - 1L)) {
    for (l in (k + 1L):n) {
      overlap <- shared_alpha(effects[[k]], effects[[l]])
      key <- pair_key(effects[[k]], effects[[l]])
      if (overlap > 0.5 && !key %in% tried) {
        weaker <- if (effects[[k]]$log_bf < effects[[l]]$log_bf) k else l
        return(list(weaker = weaker, key = key))
      }
    }
  }
  NULL
}

# sum_j min(alpha_aj, alpha_bj) of two effects: 0 off the predictors both
# can sit on.
shared_alpha <- function(a, b) {
  both <- intersect(a$members, b$members)
  if (length(both) == 0L) return(0)
  sum(pmin(a$alpha[match(both, a$members)], b$alpha[match(both, b$members)]))
}

# A pair is named by the predictors its effects are most likely on.
pair_key <- function(a, b) {
  paste(sort(c(a$members[which.max(a$alpha)], b$members[which.max(b$alpha)])),
        collapse = "-")
}

# The posterior of a fit (`post`, from posterior() or averaging) with its
# inclusion shared among near-copies, on the scale of the data, and its
# credible sets. `s` holds the settings: `credible_sets` (FALSE leaves the
# posterior as the model gave it), `coverage`, `min_purity` and, for the
# linear models, the noise precision `tau_e` of the scaled response.
share_posterior <- function(model, scaled, scaled_y, post, s, names,
                            intercept_sd = NULL) {
  if (!isTRUE(s$credible_sets)) return(list(post = post, sets = NULL))
  logistic <- logistic_likelihood(model_family(model))
  offset <- scaled$offset
  # the logistic model's covariates: their part of the linear predictor is
  # held, and the intercept is that of the standardised covariates
  fixed <- 0
  held <- 0
  if (!is.null(post$covariates)) {
    cov <- scaled$covariates
    fixed <- drop(scaled$covariate_columns %*%
                    (post$covariates$coefficients * cov$scale))
    held <- sum(cov$center * post$covariates$coefficients)
  }
  start <- list(pip = post$pip, mean = post$beta * scaled$scale / scaled_y$scale,
                var = (post$sd * scaled$scale / scaled_y$scale)^2,
                intercept = post$intercept + sum(scaled$center * post$beta) +
                  held)
  # every effect has the slab variance of the fit, the mean second moment
  # of its included coefficients: the prior of the model the fit
  # approximates. Chosen by each effect's own evidence instead, the
  # variances of weak effects went to zero on designs with many effects,
  # which cost held-out error there, and the search cost time.
  # An effect can sit only on the predictors that correlate with its seed
  # at least as much as a reported set must be pure, and exists with the
  # probability the fit gave those predictors: over all p predictors, a
  # weak effect's probability was spread thin over the unrelated ones and
  # fell below the fit's own, which lowered the ranking of weak causal
  # predictors. A constant column, left out of the fit, has no say.
  used <- scaled$xtx > 0
  slab <- sum(start$var[used] + start$mean[used]^2) /
    max(sum(start$pip[used]), 1e-12)
  shared <- shared_inclusion(scaled, scaled_y$y, model_family(model), start,
                             offset = offset, xtx = scaled$xtx,
                             tau = if (logistic) 1 else s$tau_e,
                             v = if (slab > 0) slab,
                             neighbourhood = s$min_purity, fixed = fixed,
                             row_weights = if (logistic &&
                                           !is.null(scaled$binomial_weights)) {
                               scaled$binomial_weights
                             } else 1,
                             observations = observations(scaled_y),
                             intercept_var = intercept_sd^2,
                             passes = is.null(post$covariates) &&
                               is.null(scaled$row_weights))
  beta <- shared$mean * scaled_y$scale / scaled$scale
  b0 <- if (logistic) shared$intercept else scaled_y$center
  post$beta <- beta
  post$sd <- sqrt(shared$var) * scaled_y$scale / scaled$scale
  post$pip <- shared$pip
  post$intercept <- b0 - sum(scaled$center * beta) - held
  list(post = post,
       sets = credible_sets(shared, scaled, names, offset, s$coverage,
                            s$min_purity, s$prior_inclusion,
                            row_weights = scaled$binomial_weights),
       rounds = shared$rounds, converged = shared$converged,
       passes = shared$passes)
}
