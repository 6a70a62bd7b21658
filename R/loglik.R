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
  structure(object$evidence,
            df = sum(object$pip) + 1 + fit_model(object)$noise,
            nobs = stats::nobs(object), class = "logLik")
}
