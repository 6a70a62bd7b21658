# The evidence lower bound of a fit, reported by logLik().

# log p(y) >= the bound of the fit's posterior, on the scale of y. The
# linear models' bound is that of the centred response scaled to unit
# variance, so the Jacobian of the scaling, n log(scale), is taken off.
# An averaged fit is a mixture over its components with equal prior
# weights, whose evidence is at least the mean of exp(bound).
fit_evidence <- function(model, scaled, ys, result) {
  bounds <- if (is.null(result$components)) {
    model$bound(scaled, ys, result$res, result$settings$prior_inclusion)
  } else {
    result$components$bound
  }
  top <- max(bounds)
  bound <- top + log(mean(exp(bounds - top)))
  if (model$noise) {
    bound <- bound - observations(ys) * log(ys$scale)
  }
  bound
}

# Gibbs sweeps that sampled the posterior of compiled result `res` (0: it
# is the factorised fit's own).
sampled_sweeps <- function(res) {
  if (is.null(res$sampled_sweeps)) 0 else res$sampled_sweeps
}

# What a fit whose posterior was sampled keeps of it (NULL for any other
# fit): the sweeps, those whose summaries it returns, and the evidence
# bound of the factorised fit the sampler started from, on the scale of y
# as fit_evidence() gives it. That bound is not the returned posterior's
# (nor at its weights and noise), so it is kept under a name that says so
# and `evidence` is NA.
sampling_record <- function(model, ys, result) {
  res <- result$res
  if (!is.null(result$components) || sampled_sweeps(res) == 0) return(NULL)
  bound <- res$hyper$elbo
  if (model$noise) bound <- bound - observations(ys) * log(ys$scale)
  list(sweeps = res$sampled_sweeps, kept = res$sampled_kept,
       factorised_evidence = bound)
}

# A method that needs the evidence bound of the fit's posterior, refused
# for a sampled one.
refuse_sampled_bound <- function(what, object, call) {
  dravik_abort(sprintf(paste0(
    "%s needs the evidence lower bound of the fit's posterior, and this ",
    "fit's posterior was sampled (%d Gibbs sweeps after the factorised ",
    "fit), which gives none. `fit$sampling$factorised_evidence` is the ",
    "factorised fit's bound, at its own weights and noise: not a bound for ",
    "this posterior."), what, as.integer(object$sampling$sweeps)),
    call = call, class = "dravik_error_argument")
}

#' Evidence lower bound of a dravik fit
#'
#' `logLik()` gives the evidence lower bound (ELBO) that the variational
#' fit reaches: a lower bound on the log marginal likelihood of the
#' response, the coefficients and inclusion indicators integrated out under
#' the spike-and-slab prior. It is not the log-likelihood at the posterior
#' means that [stats::logLik()] gives for [lm()] and [glm()].
#'
#' The bound is that of the plain spike-and-slab regression at the fit's
#' factorised posterior, with the slab variance and (linear models) the
#' noise precision at their best values for it: the rule by which averaged
#' fits are weighed (see "Averaging over fits" in [dravik()]). Linear
#' models: of the centred response, on the scale of `y`. Logistic model:
#' with the quadratic bound on the likelihood at its best parameters. For a
#' fit averaged over `K` components it is `log(mean(exp(bound_k)))`, the
#' evidence of the mixture with equal prior weight on every component.
#' Differences of bounds compare fits of the same data, as a log Bayes
#' factor would (the bound's gap to the true evidence is unknown).
#'
#' A fit whose posterior was sampled (`hierarchy = "adaptive"` with the
#' gaussian family: Gibbs sweeps follow the factorised fit) has no such
#' bound, and `logLik()` refuses it; `fit$sampling$factorised_evidence`
#' keeps the bound of the factorised fit the sampler started from, which
#' is not the sampled posterior's.
#'
#' The `df` attribute is a convention for code that reads one: the
#' expected number of included predictors (the sum of the PIPs), plus 1 for
#' the intercept and, in the linear models, 1 for the noise variance. The
#' bound already pays for the model's size through the prior, so the ELBO
#' itself is the criterion to compare; [AIC()], [BIC()] and `anova()` refuse
#' dravik fits (see [sigma.dravik()]).
#'
#' @param object A fit returned by [dravik()].
#' @param ... Unused.
#' @return An object of class `"logLik"` with attributes `df` and `nobs`.
#' @export
#' @examples
#' small <- dravik(mpg ~ wt + hp, data = mtcars)
#' large <- dravik(mpg ~ ., data = mtcars)
#' logLik(small)
#' logLik(large) - logLik(small)  # log Bayes factor, as bounds
logLik.dravik <- function(object, ...) {
  check_dots_empty(environment(), sys.call())
  if (!is.null(object$sampling)) {
    refuse_sampled_bound("logLik()", object, sys.call())
  }
  structure(object$evidence,
            df = sum(object$pip) + 1 + fit_model(object)$noise,
            nobs = stats::nobs(object), class = "logLik")
}
