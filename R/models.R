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
#   arguments (inputs.R) are not listed. A NULL value left after `defaults`
#   is data-driven and filled by fill_priors().
# * defaults: its own constant defaults where they differ from dravik()'s
#   signature (which holds NULL for those).
# * fill_priors(s, scaled, ys): the data-driven priors still NULL in `s`, on
#   the standardised scale.
# * settings(s, start): its own entries of the settings list that run()
#   reads (the common ones are built by run_settings() in fit.R).
# * run(x, y, settings): the compiled fit; read(raw, settings, scaled): its
#   result in the one shape every model shares (see read_result()).
# * history(h): the per-sweep traces a fit reports, from the read history.
# * panel: the trace plot() draws (`trace`, `label`, `line(fit)`, `log`).
# * bound(scaled, ys, res, pi): the evidence lower bound that weighs the fit
#   when fits are averaged.
# * noise: a Gaussian response, centred and scaled for the fit, with a
#   noise precision; refits: fitted again with the noise precision and
#   prior odds re-estimated; refit_slab_precision(res, tau_e_old,
#   tau_e_new): where such a refit starts its slab precision (NULL: the
#   model re-estimates it from its own prior).
# * intercept_column: the intercept is column 1 of the design, held in the
#   model and started at intercept_start(y); otherwise it is recovered
#   from the means. inverse_link: from linear predictor to mean.
new_model <- function(name, family, hierarchy, label, arguments, run, read,
                      settings, history, panel, bound, defaults = list(),
                      fill_priors = function(s, scaled, ys) s,
                      noise = FALSE, refits = FALSE,
                      refit_slab_precision = function(res, old, new) NULL,
                      intercept_column = FALSE, intercept_start = NULL,
                      inverse_link = identity) {
  structure(list(
    name = name, family = family, hierarchy = hierarchy, label = label,
    arguments = arguments, defaults = defaults, fill_priors = fill_priors,
    settings = settings, run = run, read = read, history = history,
    panel = panel, bound = bound, noise = noise, refits = refits,
    refit_slab_precision = refit_slab_precision,
    intercept_column = intercept_column, intercept_start = intercept_start,
    inverse_link = inverse_link
  ), class = "dravik_model")
}

# The model of `family` and `hierarchy`, both checked against the registry.
dravik_model <- function(family, hierarchy, call) {
  models <- model_registry()
  families <- unique(vapply(models, `[[`, "", "family"))
  family <- family_name(family, families, call)
  hierarchy <- check_choice(
    hierarchy, "hierarchy", unique(vapply(models, `[[`, "", "hierarchy")),
    call = call
  )
  offered <- family_hierarchies(family)
  if (!hierarchy %in% offered) {
    abort_arg("hierarchy",
              sprintf("%s for family \"%s\"",
                      paste0("\"", offered, "\"", collapse = " or "), family),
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
# `hyper`parameters, both named lists.
read_result <- function(mu, omega, sigma, sweeps, converged, criterion,
                        history, hyper) {
  list(mu = drop(mu), omega = drop(omega), sigma = drop(sigma),
       sweeps = sweeps, converged = converged,
       criterion = if (sweeps > 0) criterion else NA_real_,
       history = history, hyper = hyper)
}

# The compiled lists count `iterations` from 0 and stop at the converging
# sweep without counting it.
sweeps_run <- function(raw) {
  if (raw$converged) raw$iterations + 1 else raw$iterations
}
