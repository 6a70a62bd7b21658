# Averaging the linear models over a grid of prior inclusion odds. Each
# grid value is fitted with the odds held fixed, and the fits are weighed
# by the evidence lower bound they reach, as a Bayesian average over the
# odds with a flat prior on the grid.

# How heavily a fixed grid value is weighed as Beta prior draws: enough
# that the fit's own count of included predictors cannot move the odds
# (it would move them by less than 1e-6 relative).
fixed_prior_weight <- 1e6

# Expected numbers of included predictors from 1 to p / 10, ten values even
# on the log scale: prior inclusion probabilities from 1 / p to 0.1. With
# fewer than 50 predictors that range is too narrow to matter, so the top
# is min(5, p / 2) instead; with p = 2 the grid is the single value 1.
default_prior_grid <- function(p) {
  low <- min(1, p / 2)
  high <- max(p / 10, min(5, p / 2))
  unique(exp(seq(log(low), log(high), length.out = 10)))
}

# NULL or FALSE: no grid; TRUE: the default grid; otherwise expected
# numbers of included predictors, each strictly between 0 and p.
check_prior_grid <- function(grid, p, call) {
  if (is.null(grid) || isFALSE(grid)) return(NULL)
  if (isTRUE(grid)) return(default_prior_grid(p))
  expected <- sprintf(
    "TRUE or a vector of numbers strictly between 0 and %d", p
  )
  if (!is_plain_numeric(grid) || !is.null(dim(grid)) || length(grid) < 1L) {
    abort_arg("prior_grid", expected, grid, call)
  }
  bad <- which(!(is.finite(grid) & grid > 0 & grid < p))
  if (length(bad)) {
    dravik_abort(
      sprintf(paste0("`prior_grid` must hold numbers strictly between 0 ",
                     "and %d, but prior_grid[%d] is %s."),
              p, bad[1], format(grid[bad[1]])),
      call = call, class = "dravik_error_argument"
    )
  }
  as.double(grid)
}

# The settings of one grid value `k`: odds k / (p - k), held fixed.
fixed_prior <- function(s, k, p) {
  s$c_pi <- k * fixed_prior_weight
  s$d_pi <- (p - k) * fixed_prior_weight
  s$prior_inclusion <- k / p
  s$fixed_prior <- TRUE
  s
}

# Evidence lower bound of the linear spike-and-slab regression
#   y ~ N(X b, 1 / tau_e),  b_j ~ pi N(0, v) + (1 - pi) delta_0
# at the factorised posterior q of a fit (inclusion probabilities `pip`,
# slab means `mu` and variances `s2`), with the noise precision tau_e and
# the slab variance v at their maximisers given q, so that every grid
# value is judged by the same rule whatever model fitted it. On the
# standardised scale; constants common to the grid are kept, so values are
# comparable only between fits of the same data.
evidence_bound <- function(x, y, xtx, pip, mu, s2, pi) {
  n <- length(y)
  mean_b <- pip * mu
  var_b <- pip * (s2 + mu * mu) - mean_b * mean_b
  resid <- y - drop(x %*% mean_b)
  expected_rss <- sum(resid * resid) + sum(xtx * var_b)
  fit_term <- -n / 2 * (log(2 * base::pi * expected_rss / n) + 1)
  included <- sum(pip)
  slab_term <- if (included > 0) {
    v <- sum(pip * (s2 + mu * mu)) / included
    # at v the quadratic term of the slab's KL cancels the constant
    sum(pip * log(s2 / v)) / 2
  } else {
    0
  }
  fit_term + slab_term - inclusion_divergence(pip, pi)
}

# KL divergence of the inclusion indicators from Bernoulli(pi).
inclusion_divergence <- function(pip, pi) {
  xlogx <- function(a, b) ifelse(a > 0, a * log(a / b), 0)
  sum(xlogx(pip, pi) + xlogx(1 - pip, 1 - pi))
}

# Weights proportional to exp(bound), computed without overflow.
grid_weights <- function(bounds) {
  w <- exp(bounds - max(bounds))
  w / sum(w)
}

# The average of the posteriors of `posts` with weights `w`: inclusion
# probabilities and means average; the variance is that of the mixture.
average_posteriors <- function(posts, w) {
  avg <- function(name) {
    Reduce(`+`, Map(function(post, wk) wk * post[[name]], posts, w))
  }
  beta <- avg("beta")
  second <- Reduce(`+`, Map(function(post, wk) {
    wk * (post$sd * post$sd + post$beta * post$beta)
  }, posts, w))
  list(intercept = avg("intercept"), beta = beta,
       sd = sqrt(pmax(second - beta * beta, 0)), pip = avg("pip"))
}
