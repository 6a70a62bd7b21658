# Averaging a model over several fits: a grid of prior inclusion
# odds (`prior_grid`), extra fits visiting the predictors in random orders
# (`random_orders`), or both. Every fit is weighed by the evidence lower
# bound it reaches, so the average is a Bayesian one over the prior odds
# (flat on the grid) and over the modes the fits found: a factorised
# posterior settles in one mode, e.g. on one of several near-copies of a
# predictor, and fits started in other orders find the others.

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
  bad <- !(is.finite(grid) & grid > 0 & grid < p)
  if (any(bad)) {
    abort_entry("prior_grid",
                sprintf("hold numbers strictly between 0 and %d", p), grid,
                bad, call)
  }
  as.double(grid)
}

# The settings of one grid value `k`: odds k / (p - k), held fixed through
# the refits.
fixed_prior <- function(settings, k, p) {
  settings$c_pi <- k * fixed_prior_weight
  settings$d_pi <- (p - k) * fixed_prior_weight
  settings$prior_inclusion <- k / p
  settings$fixed_prior <- TRUE
  settings
}

# Evidence lower bound of the linear spike-and-slab regression
#   y ~ N(X b, 1 / tau_e),  b_j ~ pi N(0, v) + (1 - pi) delta_0
# at the factorised posterior q of a fit (inclusion probabilities `pip`,
# slab means `mu` and variances `s2`), with the noise precision tau_e and
# the slab variance v at their maximisers given q, so that every fit is
# judged by the same rule whatever model made it. On the standardised
# scale; constants common to all fits of the data are kept, so values are
# comparable only between fits of the same data.
evidence_bound <- function(x, y, xtx, pip, mu, s2, pi, n = length(y),
                           xw = NULL) {
  q <- q_moments(pip, mu, s2)
  if (is.null(xw)) xw <- design_times(x, q$mean)
  resid <- y - xw
  expected_rss <- residual_squares(x, y, resid, q$mean) + sum(xtx * q$var)
  fit_term <- -n / 2 * (log(2 * base::pi * expected_rss / n) + 1)
  fit_term + prior_terms(pip, mu, s2, pi)
}

# The bound of a fit of either linear model, from its read result (with
# `passes`, its products taken already, see fit_passes()).
linear_evidence_bound <- function(scaled, scaled_y, res, pi) {
  evidence_bound(scaled, scaled_y$y, scaled$xtx, res$omega, res$mu,
                 res$sigma^2, pi, observations(scaled_y), res$passes$u)
}

# The same for the logistic model, y ~ Bernoulli(sigmoid(X b)), with the
# quadratic bound on the likelihood at its best variational parameters,
# xi_i^2 = E[(x_i' b)^2], where the bound's quadratic term vanishes in
# expectation. Column 1 of `x` is the intercept, held in the model with a
# flat prior: it enters the likelihood only.
logistic_evidence_bound <- function(x, y, pip, mu, s2, pi, passes = NULL) {
  q <- q_moments(pip, mu, s2)
  if (is.null(passes)) passes <- design_times_squares(x, q$mean, q$var)
  eta <- passes$u
  xi <- sqrt(eta * eta + passes$t)
  # log sigmoid(xi) for xi >= 0, without overflow
  w <- if (is.list(x) && !is.null(x$binomial_weights)) x$binomial_weights else 1
  fit_term <- sum(w * (-log1p(exp(-xi)) + (y - 0.5) * eta - xi / 2))
  # the intercept's and covariates' columns are held: no prior terms
  lead <- seq_len(if (is.list(x) && !is.null(x$offset)) x$offset else 1L)
  fit_term + prior_terms(pip[-lead], mu[-lead], s2[-lead], pi)
}

# Mean and variance of each coefficient under the spike-and-slab q.
q_moments <- function(pip, mu, s2) {
  mean <- pip * mu
  list(mean = mean, var = pip * (s2 + mu * mu) - mean * mean)
}

# The slab and inclusion terms of the bound: the KL divergences of q from
# the prior, with the slab variance v at its maximiser, the mean second
# moment of the included coefficients. At v the quadratic term of the
# slab's divergence cancels its constant.
prior_terms <- function(pip, mu, s2, pi) {
  included <- sum(pip)
  slab_term <- if (included > 0) {
    v <- sum(pip * (s2 + mu * mu)) / included
    sum(pip * log(s2 / v)) / 2
  } else {
    0
  }
  slab_term - inclusion_divergence(pip, pi)
}

# sum_j x_ij^2 v_j for every row, a block of columns at a time so that the
# squares never take more than a few MB beside x.
weighted_squares <- function(x, v) {
  n <- nrow(x)
  out <- numeric(n)
  step <- max(1L, floor(2^19 / max(n, 1L)))
  for (first in seq(1L, ncol(x), by = step)) {
    cols <- first:min(ncol(x), first + step - 1L)
    block <- x[, cols, drop = FALSE]
    out <- out + drop((block * block) %*% v[cols])
  }
  out
}

# KL divergence of the inclusion indicators from Bernoulli(pi).
inclusion_divergence <- function(pip, pi) {
  xlogx <- function(a, b) ifelse(a > 0, a * log(a / b), 0)
  sum(xlogx(pip, pi) + xlogx(1 - pip, 1 - pi))
}

# A running average of posteriors weighed by exp(bound), kept as sums
# scaled by exp(-largest bound so far), so that no weight overflows and only
# one fit needs to be held at a time: memory stays that of a single fit
# however many are averaged.
new_average <- function() {
  list(top = -Inf, total = 0, sums = NULL, best = NULL)
}

add_to_average <- function(average, post, bound, fit) {
  moments <- list(intercept = post$intercept, beta = post$beta,
                  second = post$sd * post$sd + post$beta * post$beta,
                  pip = post$pip)
  if (bound > average$top) {
    shrink <- exp(average$top - bound)
    average$total <- average$total * shrink
    if (!is.null(average$sums)) {
      average$sums <- lapply(average$sums, `*`, shrink)
    }
    average$top <- bound
    average$best <- fit
  }
  w <- exp(bound - average$top)
  average$total <- average$total + w
  average$sums <- if (is.null(average$sums)) {
    lapply(moments, `*`, w)
  } else {
    Map(function(total, m) total + w * m, average$sums, moments)
  }
  average
}

# The averaged intercept, coefficients, sds (of the mixture) and PIPs.
finish_average <- function(average) {
  m <- lapply(average$sums, `/`, average$total)
  list(intercept = m$intercept, beta = m$beta,
       sd = sqrt(pmax(m$second - m$beta * m$beta, 0)), pip = m$pip)
}

# Merges two running averages as if the fits of `b` had been added to `a`
# one by one: a block of one fit merges exactly as add_to_average() adds it,
# and the heaviest fit is the first with the largest bound either way.
merge_averages <- function(a, b) {
  if (is.null(b$sums)) return(a)
  if (is.null(a$sums)) return(b)
  if (b$top > a$top) {
    shrink <- exp(a$top - b$top)
    a$total <- a$total * shrink
    a$sums <- lapply(a$sums, `*`, shrink)
    a$top <- b$top
    a$best <- b$best
    w <- 1
  } else {
    w <- exp(b$top - a$top)
  }
  a$total <- a$total + w * b$total
  a$sums <- Map(function(total, s) total + w * s, a$sums, b$sums)
  a
}

# The job of the first fit of a prior (with its refits).
first_job <- function(task, model, scaled, scaled_y) {
  prior_job(model, scaled, scaled_y, task$prior)
}

# The job of a further fit of a prior, visiting the predictors in a random
# order, started afresh but with the noise precision and prior odds the
# first fit ended with, and fitted once, so that all fits of a prior share
# the prior the bounds are judged by.
extra_order_job <- function(task, model, scaled, scaled_y) {
  settings <- task$from$settings
  settings$update_order <- replay_order(task$state, length(scaled$scale))
  start <- first_start(settings, scaled, scaled_y)
  start$tau_b <- task$from$tau_b
  list(settings = settings, start = start, refits = 0)
}

# Fits every task (its job from `job_of`), a group of them at a time in one
# compiled call on `threads` threads, then weighs each by its bound in task
# order and folds it into the average of its block (consecutive_blocks()),
# the blocks' averages merged in order: the sums are taken in the same order
# whatever the number of threads, and memory holds one group's fits.
fit_blocks <- function(tasks, job_of, model, scaled, scaled_y, threads) {
  p <- length(scaled$scale)
  blocks <- consecutive_blocks(length(tasks))
  block_of <- rep(seq_along(blocks), lengths(blocks))
  averages <- rep(list(new_average()), length(blocks))
  rows <- vector("list", length(tasks))
  from <- vector("list", length(tasks))
  # groups of at most 16 fits per thread, as even as they can be: a group
  # ends when its slowest fit does, so one call per stage keeps every
  # thread busy to the end where memory allows
  count <- length(tasks)
  size <- ceiling(count / ceiling(count / (16L * threads)))
  groups <- split(seq_along(tasks), (seq_along(tasks) - 1L) %/% max(size, 1L))
  for (group in groups) {
    jobs <- lapply(tasks[group], job_of, model, scaled, scaled_y)
    runs <- run_models(model, scaled, scaled_y, jobs, threads)
    for (k in seq_along(group)) {
      i <- group[k]
      fit <- finish_prior(model, runs[[k]], jobs[[k]], scaled, scaled_y)
      pi <- fit$settings$prior_inclusion
      bound <- model$bound(scaled, scaled_y, fit$res, pi)
      rows[[i]] <- data.frame(
        prior = tasks[[i]]$prior_index, expected_predictors = pi * p,
        prior_inclusion = pi, order = tasks[[i]]$order, bound = bound,
        sweeps = fit$post$sweeps, total_sweeps = fit$total_sweeps,
        converged = fit$converged
      )
      averages[[block_of[i]]] <- add_to_average(
        averages[[block_of[i]]], fit$post, bound,
        fit[c("raw", "post", "settings")])
      from[[i]] <- list(settings = fit$settings, tau_b = fit$start$tau_b)
    }
  }
  list(average = Reduce(merge_averages, averages, new_average()),
       rows = rows, from = from)
}

# Every prior of the grid (or the one prior) with its orders, weighed by
# the bound. The first fits of the priors run first, then every extra
# order, each stage on `settings$threads` threads; the random orders are
# drawn before either, in sequence (prior by prior), so that set.seed()
# repeats them whatever the number of threads. The result has
# the shape of fit_one_prior()'s with the averaged posterior; the compiled
# list, settings and traces are those of the heaviest fit, and
# `components` describes every fit.
fit_averaged <- function(model, scaled, scaled_y, settings) {
  p <- length(scaled$scale)
  priors <- if (is.null(settings$prior_grid)) {
    list(settings)
  } else {
    lapply(settings$prior_grid, function(k) fixed_prior(settings, k, p))
  }
  orders <- settings$random_orders
  threads <- if (is.null(settings$threads)) 1L else settings$threads
  states <- order_states(length(priors) * orders, p)
  bar <- start_progress(settings, length(priors) * (orders + 1))
  on.exit(end_progress(bar))
  firsts <- fit_blocks(
    lapply(seq_along(priors), function(g) {
      list(prior = priors[[g]], prior_index = g, order = 1L)
    }),
    first_job, model, scaled, scaled_y, threads
  )
  step_progress(bar, length(priors))
  extras <- fit_blocks(
    lapply(seq_along(states), function(k) {
      g <- (k - 1L) %/% orders + 1L
      list(from = firsts$from[[g]], state = states[[k]], prior_index = g,
           order = (k - 1L) %% orders + 2L)
    }),
    extra_order_job, model, scaled, scaled_y, threads
  )
  step_progress(bar, length(priors) * (orders + 1))
  average <- merge_averages(firsts$average, extras$average)
  components <- do.call(rbind, c(firsts$rows, extras$rows))
  components <- components[order(components$prior, components$order), ]
  rownames(components) <- NULL
  components$weight <- exp(components$bound - average$top) / average$total
  heaviest <- average$best
  post <- heaviest$post
  avg <- finish_average(average)
  post[names(avg)] <- avg
  settings <- heaviest$settings
  settings$prior_inclusion <- sum(components$weight *
                                    components$prior_inclusion)
  settings$fixed_prior <- NULL
  list(
    raw = heaviest$raw, post = post, settings = settings,
    heaviest = heaviest$post,
    total_sweeps = sum(components$total_sweeps),
    converged = all(components$converged),
    components = components[c("expected_predictors", "prior_inclusion",
                              "order", "bound", "weight", "sweeps",
                              "converged")]
  )
}

# Averaged fits are weighed by their evidence bounds, which a sampled
# posterior does not have.
refuse_sampled_averaging <- function(settings, model, call) {
  if (!model$sampled ||
      (is.null(settings$prior_grid) && settings$random_orders == 0)) {
    return(invisible())
  }
  dravik_abort(sprintf(paste0(
    "`%s` averages fits weighed by their evidence lower bounds, but ",
    "`hierarchy = \"%s\"` with the %s family samples its posterior (Gibbs ",
    "sweeps after the factorised fit), which has no bound to weigh it by. ",
    "Fit it once, without `prior_grid` and `random_orders`."),
    if (is.null(settings$prior_grid)) "random_orders" else "prior_grid",
    model$hierarchy, model$family), call = call,
    class = "dravik_error_argument")
}
