# Single-effect regression: exactly one of the predictors carries an
# effect b ~ N(0, V) on a residual r, the others none, each predictor
# equally likely a priori. Everything it needs from the data is x_j'W r and
# x_j'W x_j (W the observation weights, all 1 for a linear model), so one
# pass over the columns gives the posterior over which predictor carries
# the effect, and its Bayes factor against no effect at all.

# Log Bayes factor of "column j carries an effect of prior variance V"
# against "no effect", for every column: with b_hat = xtr / xtx and its
# sampling variance s2 = 1 / (tau xtx),
#   log BF_j = log sqrt(s2 / (s2 + V)) + z_j^2 / 2 * V / (V + s2),
# z_j^2 = b_hat^2 / s2. Columns with xtx = 0 carry nothing (log BF 0).
single_effect_log_bf <- function(xtr, xtx, tau, v) {
  used <- xtx > 0
  out <- numeric(length(xtr))
  if (v <= 0) return(out)
  s2 <- 1 / (tau * xtx[used])
  z2 <- tau * xtr[used]^2 / xtx[used]
  out[used] <- 0.5 * log(s2 / (s2 + v)) + 0.5 * z2 * v / (v + s2)
  out
}

# log sum_j w_j exp(a_j), without overflow, over the entries with w_j > 0.
log_weighted_sum_exp <- function(a, w) {
  keep <- w > 0
  if (!any(keep)) return(-Inf)
  a <- a[keep] + log(w[keep])
  top <- max(a)
  top + log(sum(exp(a - top)))
}

# Log Bayes factor of the single-effect model against no effect at prior
# variance V: log sum_j prior_j BF_j(V).
single_effect_evidence <- function(xtr, xtx, tau, v, prior) {
  if (v <= 0) return(0)
  log_weighted_sum_exp(single_effect_log_bf(xtr, xtx, tau, v), prior)
}

# The prior variance of the effect that maximises the evidence, or 0 when
# no variance gives evidence above that of no effect. The evidence is
# smooth in log V: a coarse grid over a range wide enough for any
# standardised effect, then a one-dimensional search around its best
# point.
best_prior_variance <- function(xtr, xtx, tau, prior) {
  used <- xtx > 0 & prior > 0
  if (!any(used)) return(0)
  # the largest squared estimate sets the scale of the grid
  top <- max(xtr[used]^2 / xtx[used]^2, 1 / (tau * max(xtx[used])))
  grid <- log(top) + seq(-14, 4, by = 1)
  value <- vapply(exp(grid), function(v) {
    single_effect_evidence(xtr, xtx, tau, v, prior)
  }, 0)
  i <- which.max(value)
  if (value[i] <= 0) return(0)
  lower <- grid[max(1, i - 1)]
  upper <- grid[min(length(grid), i + 1)]
  best <- stats::optimize(function(lv) {
    single_effect_evidence(xtr, xtx, tau, exp(lv), prior)
  }, c(lower, upper), maximum = TRUE, tol = 1e-4)
  if (best$objective >= value[i]) exp(best$maximum) else exp(grid[i])
}

# The single-effect posterior. `xtr` = x_j'W r and `xtx` = x_j'W x_j for
# every column, `tau` the noise precision (1 for a weighted working
# response), `prior` the prior weight of column j carrying the effect
# (normalised here; a column with xtx = 0 gets none), `v` the prior
# variance of the effect, or NULL to choose it by the evidence.
# Returns `alpha` (posterior probability that column j carries the
# effect), `mu` and `mu2` (posterior mean and second moment of the effect
# if column j carries it), `v` and `log_bf` (log Bayes factor against no
# effect). With v = 0 the effect is absent: alpha is the prior and the
# moments are 0.
single_effect <- function(xtr, xtx, tau, prior, v = NULL) {
  p <- length(xtr)
  prior <- ifelse(xtx > 0, prior, 0)
  if (sum(prior) <= 0) {
    return(list(alpha = numeric(p), mu = numeric(p), mu2 = numeric(p),
                v = 0, log_bf = 0))
  }
  prior <- prior / sum(prior)
  if (is.null(v)) v <- best_prior_variance(xtr, xtx, tau, prior)
  if (v <= 0) {
    return(list(alpha = prior, mu = numeric(p), mu2 = numeric(p), v = 0,
                log_bf = 0))
  }
  lbf <- single_effect_log_bf(xtr, xtx, tau, v)
  log_bf <- log_weighted_sum_exp(lbf, prior)
  alpha <- ifelse(prior > 0, exp(lbf + log(pmax(prior, 1e-300)) - log_bf), 0)
  used <- xtx > 0
  post_var <- ifelse(used, v / (1 + tau * xtx * v), 0)
  mu <- ifelse(used, post_var * tau * xtr, 0)
  list(alpha = alpha, mu = mu, mu2 = mu * mu + post_var, v = v,
       log_bf = log_bf)
}
