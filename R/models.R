# The models dravik() can fit. Each model is defined whole in its own file
# (linear_alpha_remap.R, ...) by new_model(); the rest of the package asks
# the model object what it needs instead of testing the model's name. A new
# model is one new file and one line here.

# Looked up by `family` and `hierarchy`; the order is that of the choices in
# error messages.
model_registry <- function() {
  list(
    linear_alpha_remap_model(),
    linear_gamma_hierarchy_model(),
    logistic_alpha_remap_model(),
    linear_adaptive_model(),
    logistic_adaptive_model()
  )
}

# A model's definition. The fields, filled in by the model's file:
# * name: what `fit$model` holds; family, hierarchy: how dravik() asks for
#   it; label: how print() and summary() name it.
# * arguments: the prior arguments of dravik() it reads, each with the
#   function that checks a given value (value, name, call); the common
#   arguments (inputs.R) are not listed. A value still NULL after
#   `defaults` is data-driven and left to fill_priors().
# * defaults: its own constant defaults where dravik()'s signature cannot
#   hold them because they differ between models (it holds NULL there).
# * fill_priors(settings, scaled, scaled_y): the data-driven priors still
#   NULL in `settings`, on the standardised scale.
# * run_args(settings, start): its own entries of the named list that
#   run() reads (build_run_args() in fit.R adds the common ones).
# * run(x, y, a): the compiled fit from that list `a` (with its refits, see
#   refit_plan()), as `res`, in the one
#   shape every model shares (see fit_compiled()), and as `raw`, laid out
#   as the model's low-level function (fit_linear_alpha_remap(), ...)
#   returns it, which is what `fit$raw` holds.
# * history(h, converged): the per-sweep traces a fit reports, from the
#   history of `res`.
# * panel: the trace plot() draws (`trace` of the history, `label`,
#   `line(fit)`, a reference level or NULL, `log` scale).
# * bound_passes: the products over the design that bound() takes from the
#   posterior moments q of its fit, "times" (Z E b) or "products" (and
#   (Z o Z) var b); taken once by fit_passes(), they serve the fitted values
#   too. NULL: bound() needs none.
# * bound(scaled, scaled_y, res, pi): the evidence lower bound that weighs
#   the fit when fits are averaged.
# * noise: a Gaussian response, centred and scaled for the fit, with a
#   noise precision; refits: fitted again with the noise precision and
#   prior odds re-estimated; refit_slab_scale: where such a refit starts
#   its slab precision, that many times the last fit's, rescaled for the
#   new noise level (0: where the first fit started it).
# * fitted_settings(settings, res, scaled_y): the settings a fit ends with,
#   for a model that estimates its noise precision or prior inside the
#   compiled fit.
# * settle_coefficients: without `coef_tol`, a fit still stops only once
#   no sweep moves an expected coefficient by more than `tol` (the
#   compiled loop's coef_tol rule at `tol`).
# * intercept_column: the intercept is column 1 of the design, held in the
#   model and started at intercept_start(y); otherwise it is recovered
#   from the means.
# * link: the canonical link of its family, as stats names it (a family
#   object with another link is refused); inverse_link: from linear
#   predictor to mean; check_response(y, n, arg, call, weights): the
#   response and the observation weights checked, as list(y, levels,
#   weights). model_family() builds the stats "family" object a fit keeps
#   from `family` and `link`.
# * odds_surplus: what the compiled sweep adds to the prior log-odds of
#   inclusion beyond the slab's log Bayes factor. The linear models' update
#   adds 1/2, so that the odds applied are the prior's times exp(1/2); the
#   front door lowers the odds it passes by as much, and the prior a fit
#   reports is then the one its inclusion probabilities were computed
#   under (on pure noise they stay at or below it).
# * summary_statistics: fitted from X'X, X'y and y'y alone, so that
#   dravik_rss() offers it.
# * sampled: the posterior a fit returns is sampled (Gibbs sweeps after the
#   factorised fit) where run()'s list says so (`sampled_sweeps` of `res`
#   above 0): no evidence bound is that posterior's, so bound() gives NA,
#   averaging over fits is refused, and the factorised fit's bound is
#   kept apart (sampling_record()).
# * likelihood_curvature: the fit's inclusion probabilities and slab sds
#   are taken at the curvature of the likelihood itself, not at that of
#   the bound the sweeps maximise (see likelihood_curvature.R).
new_model <- function(name, family, hierarchy, label, arguments, run_args,
                      run, history, panel, bound, defaults = list(),
                      bound_passes = NULL,
                      fill_priors = function(settings, scaled, y) settings,
                      noise = FALSE, refits = FALSE,
                      refit_slab_scale = 0,
                      fitted_settings = function(settings, res, y) settings,
                      settle_coefficients = FALSE,
                      intercept_column = FALSE, intercept_start = NULL,
                      link = "identity", inverse_link = identity,
                      check_response = numeric_response,
                      odds_surplus = 0, summary_statistics = FALSE,
                      sampled = FALSE, likelihood_curvature = FALSE) {
  structure(as.list(environment()), class = "dravik_model")
}

# The model of `family` and `hierarchy`, both checked against the registry.
dravik_model <- function(family, hierarchy, call) {
  models <- model_registry()
  family <- family_name(family, models, call)
  hierarchy <- check_choice(
    hierarchy, "hierarchy", unique(vapply(models, `[[`, "", "hierarchy")),
    call = call
  )
  offered <- family_hierarchies(family)
  if (!hierarchy %in% offered) {
    abort_arg("hierarchy",
              sprintf("%s for family \"%s\"",
                      or_list(paste0("\"", offered, "\"")), family),
              hierarchy, call)
  }
  Filter(function(m) m$family == family && m$hierarchy == hierarchy,
         models)[[1]]
}

# The hierarchies a family offers: a family with one has no choice to name.
family_hierarchies <- function(family) {
  models <- Filter(function(m) m$family == family, model_registry())
  vapply(models, `[[`, "", "hierarchy")
}

# The model a fit was made with.
fit_model <- function(fit) {
  Filter(function(m) m$name == fit$model, model_registry())[[1]]
}

# Checks of a model's prior arguments, for the `arguments` of new_model().
positive_setting <- function(value, name, call) {
  check_number(value, name, 0, TRUE, call = call)
}
real_setting <- function(value, name, call) {
  check_number(value, name, call = call)
}
count_setting <- function(value, name, call) {
  check_count(value, name, min = 0, call = call)
}

# The compiled fit of every model, from the data and one named list of
# settings (build_run_args()) with its refit plan (`plan`, see
# refit_plan(); none: one fit), in the one shape of a fit's result: plain
# vectors `mu`, `omega`, `sigma` (the intercept column first where there
# is one), `sweeps` run (the converging one counted), `converged`, the last
# `criterion` (NA before any sweep), the per-sweep `history` (one entry per
# sweep run) and the final `hyper`parameters, both named lists; then
# `omega_old` (before the last sweep) and `prior`, what the refits ended
# with (`total_sweeps`, `tau_e`, `c_pi`, `d_pi`, `tau_b`,
# `coefficient_change`, and `fits`, a record of each fit). With `coef_tol`
# in the list, a fit stops once its inclusion probabilities and its
# coefficients have both settled (see dravik()'s `coef_tol`); otherwise by
# the model's own rule. A list run already, beside others on threads
# (run_models()), holds its compiled result as `result`.
fit_compiled <- function(x, y, a) {
  if (!is.null(a$result)) return(a$result)
  plan <- a$plan
  a$plan <- NULL
  if (is.null(plan)) {
    plan <- list(refits = 0, c_pi = a$c_pi, d_pi = a$d_pi, odds_factor = 1,
                 fixed_prior = 1, noise = 0, observations = 0,
                 slab_scale = 0, held = 0)
  }
  .Call(`_dravik_fit_priors`, compiled_x(x), y, list(a), list(plan), 1)[[1]]
}

# The result with only the histories `keep`, in that order.
keep_histories <- function(res, keep) {
  res$history <- res$history[keep]
  res
}

# A trace without the entry of the converging sweep, as the linear models'
# low-level lists and traces keep it.
before_converging <- function(h, converged) {
  if (converged) h[seq_len(length(h) - 1L)] else h
}

# A vector as the p x 1 matrix the low-level lists hold.
as_column <- function(v) matrix(v, ncol = 1L)

# The entries that end both linear models' low-level lists.
linear_list_ending <- function(res) {
  list(c_pi_p = res$hyper$c_pi_p, d_pi_p = res$hyper$d_pi_p,
       converged = res$converged,
       iterations = res$sweeps - res$converged,
       convergence_criterion = if (res$sweeps == 0) -999 else res$criterion)
}

# The one shape read from a low-level list `raw`, whose means, inclusion
# probabilities and convergence every model lays out alike; the model
# reads the rest.
read_result <- function(raw, sigma, criterion, history, hyper) {
  sweeps <- sweeps_run(raw)
  list(mu = drop(raw$mu), omega = drop(raw$omega), sigma = drop(sigma),
       sweeps = sweeps, converged = raw$converged,
       criterion = if (sweeps > 0) criterion else NA_real_,
       history = history, hyper = hyper)
}

# The low-level lists count `iterations` from 0 and stop at the converging
# sweep without counting it.
sweeps_run <- function(raw) {
  if (raw$converged) raw$iterations + 1 else raw$iterations
}
