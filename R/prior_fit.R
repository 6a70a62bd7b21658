# One prior's fit as the front door runs it: the settings list the
# compiled fit reads, what happens between the first fit and its refits,
# and several such fits of one design in one compiled call on threads.

# The settings list a model's run() reads, built here once: the start, the
# 0-based visiting order, the stopping rule and the prior odds, then the
# model's own entries, then `coef_tol` where the fit stops on settled
# coefficients. The prior odds are lowered by the model's `odds_surplus`
# (see new_model()), so that the odds its sweeps apply are the prior's. Where the intercept is a column of the design it is
# visited first and held in the model.
# Covariates' columns (`held` of them, after the intercept) are visited
# next, started at 0, and held too; binomial `weights` go with them.
build_run_args <- function(model, settings, start, y, held = 0L,
                           weights = NULL) {
  common <- list(model = model$name, mu = start$mu, omega = start$omega,
                 update_order = as.double(settings$update_order - 1L),
                 max_iter = settings$max_iter, tol = settings$tol,
                 c_pi = settings$c_pi * exp(-model$odds_surplus),
                 d_pi = settings$d_pi)
  if (model$intercept_column) {
    lead <- 1L + held
    common$mu <- c(model$intercept_start(y, weights), numeric(held),
                   common$mu)
    common$omega <- c(rep(1, lead), common$omega)
    common$update_order <- c(seq_len(lead) - 1, common$update_order + lead)
  }
  extras <- c(if (held > 0L) list(covariates = held),
              if (!is.null(weights)) list(weights = weights))
  c(common, model$run_args(settings, start),
    if (!is.null(settings$coef_tol)) list(coef_tol = settings$coef_tol),
    extras)
}

# Runs the compiled model on the standardised data (`scaled` from
# fit_data(), `scaled_y` from scale_response()) from `start`, the slab means,
# inclusion probabilities and slab precision on the standardised scale, and
# then `refits` refits (see refit_plan()), all in one compiled call.
# Returns the last fit in the shape every model shares (`res`, whose
# `prior` holds what the refits ended with) and laid out as the model's
# low-level function returns it (`raw`).
run_model <- function(model, scaled, scaled_y, settings, start, refits = 0) {
  job <- list(settings = settings, start = start, refits = refits)
  run_models(model, scaled, scaled_y, list(job), 1L)[[1L]]
}

# The list a model's run() reads, with the refit plan.
model_run_args <- function(model, scaled, scaled_y, settings, start, refits) {
  run_args <- build_run_args(model, settings, start, scaled_y$y,
                             held_covariates(scaled), scaled$binomial_weights)
  if (model$settle_coefficients && is.null(run_args$coef_tol)) {
    run_args$coef_tol <- settings$tol
  }
  run_args$plan <- refit_plan(model, settings, scaled, scaled_y, refits)
  run_args
}

# As run_model() for each of `jobs` (from prior_job()), all in one compiled
# call that runs them on up to `threads` threads sharing the design; the
# results do not depend on `threads`.
run_models <- function(model, scaled, scaled_y, jobs, threads) {
  args <- lapply(jobs, function(job) {
    model_run_args(model, scaled, scaled_y, job$settings, job$start,
                   job$refits)
  })
  results <- .Call(`_dravik_fit_priors`, compiled_x(scaled), scaled_y$y,
                   lapply(args, function(a) a[names(a) != "plan"]),
                   lapply(args, `[[`, "plan"), as.double(threads))
  Map(function(a, result, job) {
    a$result <- result
    fit <- model$run(scaled, scaled_y$y, a)
    fit$res$passes <- result$passes
    fit$res$expansion <- result$expansion
    trace_fits(job$settings, fit)
    fit
  }, args, results, jobs)
}

# One line per compiled fit of a run, with `verbose`.
trace_fits <- function(settings, fit) {
  fits <- fit$res$prior$fits
  for (i in seq_along(fits$sweeps)) {
    trace_fit(settings, lapply(fits, `[[`, i), "fit")
  }
}

# The start of the first fit. Each refit starts from the previous
# posterior with the noise precision re-estimated from its expected
# residual sum of squares, E||y - X b||^2 = ||y - X w||^2 + sum_j ||x_j||^2
# var(b_j), and the prior odds of inclusion from the Beta posterior that
# the last fit gives, (c + sum(pip)) / (d + p - sum(pip)): the prior of `k`
# expected predictors, weighed as prior_weight(p) draws, updated by the
# last fit's count alone, which frees inclusion where the prior held it
# back. The compiled fit runs the refits (src/prior_fit.h) from what
# refit_plan() tells it.
first_start <- function(settings, scaled, scaled_y) {
  # a start the model computed is on the fit's scale already
  mu <- settings$start_mean
  if (is.null(mu)) mu <- settings$init_mean * scaled$scale / scaled_y$scale
  list(mu = mu,
       omega = settings$init_inclusion, tau_b = settings$slab_precision)
}

# What the compiled fit needs between the fits of a prior: the prior's Beta
# shapes (the sweeps get them lowered by the model's `odds_surplus`),
# whether they are held fixed, the noise model's row count and column
# norms, the model's `refit_slab_scale` (0: a refit restarts the slab
# precision where the first fit started it) and the leading columns held
# in the model (intercept, covariates), which restart where they started.
refit_plan <- function(model, settings, scaled, scaled_y, refits) {
  list(refits = as.double(refits), c_pi = settings$c_pi, d_pi = settings$d_pi,
       odds_factor = exp(-model$odds_surplus),
       fixed_prior = as.double(isTRUE(settings$fixed_prior)),
       noise = as.double(model$noise),
       observations = as.double(observations(scaled_y)),
       xtx = if (model$noise) as.double(scaled$xtx),
       slab_scale = as.double(model$refit_slab_scale),
       held = as.double(if (model$intercept_column) scaled$offset else 0),
       passes = bound_pass_kind(model, scaled),
       curvature = as.double(model$likelihood_curvature))
}

# The products of the last posterior that the model's bound() reads (its
# `bound_passes`), taken by the compiled fit on the fit's own thread: 1 for
# Z mean, 2 for Z mean and (Z o Z) var, 0 for none. They equal the design
# operations' (fit_passes()), which a plain matrix (BLAS) and summary
# statistics (whose single fits take no bound) leave to R.
bound_pass_kind <- function(model, scaled) {
  if (is.null(model$bound_passes) || !is.list(scaled) ||
      identical(scaled$kind, "gram")) {
    return(0)
  }
  if (model$bound_passes == "times") 1 else 2
}

# One prior: the first fit and its refits, each refit starting from the
# last posterior with the noise precision (and, unless the prior is held
# fixed, the prior odds) re-estimated, in one compiled call. Returns the
# last compiled list, its posterior, the settings it ended with and the
# sweeps of every fit.
fit_one_prior <- function(model, scaled, scaled_y, settings) {
  job <- prior_job(model, scaled, scaled_y, settings)
  run <- run_model(model, scaled, scaled_y, job$settings, job$start,
                   job$refits)
  finish_prior(model, run, job, scaled, scaled_y)
}

# What the compiled fit of a prior starts from: its settings with the
# data-driven priors filled in, the start and the number of refits.
prior_job <- function(model, scaled, scaled_y, settings) {
  settings <- model$fill_priors(settings, scaled, scaled_y)
  list(settings = settings, start = first_start(settings, scaled, scaled_y),
       refits = if (model$refits) settings$refits else 0)
}

# A prior's fit from its compiled `run` (run_model()) of `job`: the
# settings the refits ended with, the posterior and the sweeps of every fit.
finish_prior <- function(model, run, job, scaled, scaled_y) {
  settings <- job$settings
  start <- job$start
  ended <- run$res$prior
  if (job$refits > 0) {
    if (!is.null(start$tau_b)) start$tau_b <- ended$tau_b
    if (model$noise) {
      settings$tau_e <- ended$tau_e
      settings$noise_precision <- settings$tau_e / scaled_y$scale^2
    }
    if (!isTRUE(settings$fixed_prior)) {
      settings$c_pi <- ended$c_pi
      settings$d_pi <- ended$d_pi
      settings$prior_inclusion <- settings$c_pi /
        (settings$c_pi + settings$d_pi)
    }
  }
  settings <- model$fitted_settings(settings, run$res, scaled_y)
  # the low-level result and the bound keep the sweeps' own moments
  moments <- if (model$likelihood_curvature) {
    at_likelihood_curvature(run$res, scaled)
  } else run$res
  post <- posterior(model, moments, scaled, scaled_y)
  list(raw = run$raw, res = run$res, post = post, settings = settings,
       start = start, total_sweeps = ended$total_sweeps,
       converged = run$res$converged)
}
