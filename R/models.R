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
    logistic_alpha_remap_model()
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
# * run(x, y, a): the compiled fit from that list `a`; read(raw, a,
#   scaled): its result in the one shape every model shares (see
#   read_result()).
# * history(h): the per-sweep traces a fit reports, from the read history.
# * panel: the trace plot() draws (`trace` of the history, `label`,
#   `line(fit)`, a reference level or NULL, `log` scale).
# * bound(scaled, scaled_y, res, pi): the evidence lower bound that weighs
#   the fit when fits are averaged.
# * noise: a Gaussian response, centred and scaled for the fit, with a
#   noise precision; refits: fitted again with the noise precision and
#   prior odds re-estimated; refit_slab_precision(res, tau_e_old,
#   tau_e_new): where such a refit starts its slab precision (NULL: the
#   model re-estimates it from its own prior).
# * intercept_column: the intercept is column 1 of the design, held in the
#   model and started at intercept_start(y); otherwise it is recovered
#   from the means.
# * link: the canonical link of its family, as stats names it (a family
#   object with another link is refused); inverse_link: from linear
#   predictor to mean; check_response(y, n, arg, call): the response
#   checked, as list(y, levels).
new_model <- function(name, family, hierarchy, label, arguments, run_args,
                      run, read, history, panel, bound, defaults = list(),
                      fill_priors = function(settings, scaled, y) settings,
                      noise = FALSE, refits = FALSE,
                      refit_slab_precision = function(res, old, new) NULL,
                      intercept_column = FALSE, intercept_start = NULL,
                      link = "identity", inverse_link = identity,
                      check_response = numeric_response) {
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

# The one shape of a fit's result, whatever the model: plain vectors `mu`,
# `omega`, `sigma` (the intercept column first where there is one),
# `sweeps` run (the converging one counted), `converged`, the last
# `criterion` (NA before any sweep), the per-sweep `history` and the final
# `hyper`parameters, both named lists. Means, inclusion probabilities and
# convergence are read alike from every model's compiled list `raw`; the
# model reads the rest.
read_result <- function(raw, sigma, criterion, history, hyper) {
  sweeps <- sweeps_run(raw)
  list(mu = drop(raw$mu), omega = drop(raw$omega), sigma = drop(sigma),
       sweeps = sweeps, converged = raw$converged,
       criterion = if (sweeps > 0) criterion else NA_real_,
       history = history, hyper = hyper)
}

# The compiled lists count `iterations` from 0 and stop at the converging
# sweep without counting it.
sweeps_run <- function(raw) {
  if (raw$converged) raw$iterations + 1 else raw$iterations
}
