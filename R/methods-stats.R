# The accessors of stats that modelling code expects of a fit: nobs,
# family, formula, model.frame, model.matrix, vcov, deviance.

#' Accessors of a dravik fit
#'
#' The generics of \pkg{stats} that [lm()] and [glm()] fits answer.
#' `nobs()` is the number of observations fitted (after `subset` and
#' `na.action`; those of weight 0 not counted). `family()` is the
#' `"family"` object the fit keeps, [gaussian()] or [binomial()], whose
#' functions the methods use.
#' `deviance()` is that of [glm()] at the posterior means: the (weighted)
#' residual sum of squares, or minus twice the Bernoulli log-likelihood.
#' `model.frame()` and `model.matrix()` rebuild the data of a fit made with
#' a formula (evaluating `data` again, as for [lm()] fits); a fit made from
#' `x` and `y` holds no copy of `x` and refuses them. [update()] refits
#' with a new formula or new arguments.
#'
#' `sigma()` is the noise standard deviation of a linear model, the one the
#' posterior was fitted with (`1 / sqrt(noise_precision)`, re-estimated by
#' the refits; `glance()` reports the same), and 1 for the logistic model,
#' whose dispersion is fixed. `df.residual()` is the number of observations
#' less the intercept, the covariates and the expected number of included
#' predictors (the sum of the PIPs), a convention for code that expects one.
#' `AIC()`, `BIC()`, `extractAIC()` (hence [step()]) and `anova()` are
#' refused: the fit has no maximised likelihood, and its [logLik()] is a
#' lower bound on the evidence, the criterion to compare fits of the same
#' data by.
#'
#' `vcov()` is the covariance of the coefficients under the factorised
#' posterior that the fit approximates the true one with: the predictors'
#' coefficients are independent, so the matrix is diagonal but for the
#' intercept, which is recovered from the means of the data and covaries
#' with each coefficient through its column's mean. Those variances include
#' the uncertainty about inclusion. The linear models take the mean of `y`
#' as known; the logistic model adds its intercept's own posterior
#' variance. A factorised posterior understates the uncertainty of
#' correlated predictors (each is fitted given the others), and the
#' posterior is not Normal: use [confint.dravik()] for intervals. A fit
#' with covariates lists them after the intercept, as [coef()] does: their
#' fit given the predictors' part is the weighted least-squares (or, for the
#' logistic model, maximum-likelihood) fit of `y` less that part, so their
#' covariance is that fit's plus the predictors' variance carried through
#' it, and they covary with the predictors as the intercept does.
#'
#' @param object,formula A fit returned by [dravik()].
#' @param x A fit returned by [dravik()].
#' @param ... For `model.frame()`, `data`, `na.action` or `subset` to
#'   override those of the fit; otherwise unused.
#' @return `nobs()`: an integer; `family()`: a `"family"` object;
#'   `deviance()`: a number; `formula()`: the formula, predictors expanded;
#'   `model.frame()`: a data frame; `model.matrix()`: the design matrix,
#'   intercept column first; `vcov()`: a square matrix named as [coef()];
#'   `sigma()`, `df.residual()`: a number.
#' @name dravik-accessors
#' @importFrom stats coef confint deviance family fitted formula logLik
#'   model.frame model.matrix nobs predict residuals vcov sigma df.residual
#'   AIC BIC extractAIC anova
#' @examples
#' fit <- dravik(mpg ~ wt + hp + qsec, data = mtcars)
#' nobs(fit)
#' family(fit)
#' deviance(fit)
#' head(model.matrix(fit))
#' round(sqrt(diag(vcov(fit))), 3)
#' update(fit, . ~ . - qsec)
NULL

#' @rdname dravik-accessors
#' @export
nobs.dravik <- function(object, ...) {
  sum(prior_weights(object) != 0)
}

# The observation weights of a fit, 1 for a fit without.
prior_weights <- function(object) {
  if (is.null(object$weights)) rep(1, length(object$y)) else object$weights
}

#' @rdname dravik-accessors
#' @export
family.dravik <- function(object, ...) {
  # a fit saved when it kept its family's name
  if (is.character(object$family)) return(model_family(fit_model(object)))
  object$family
}

#' @rdname dravik-accessors
#' @export
formula.dravik <- function(x, ...) {
  if (is.null(x$terms)) {
    dravik_abort("The fit was made from `x` and `y`, not with a formula.",
                 call = sys.call(), class = "dravik_error_argument")
  }
  stats::formula(x$terms)
}

#' @rdname dravik-accessors
#' @export
deviance.dravik <- function(object, ...) {
  sum(stats::family(object)$dev.resids(object$y, object$fitted.values,
                                       prior_weights(object)))
}

#' @rdname dravik-accessors
#' @export
model.frame.dravik <- function(formula, ...) {
  object <- formula
  call <- sys.call()
  if (is.null(object$terms)) {
    dravik_abort(paste0(
      "The fit was made from `x` and `y` and holds no copy of `x`; ",
      "model.frame() needs a fit made with a formula."),
      call = call, class = "dravik_error_argument")
  }
  dots <- list(...)
  override <- dots[names(dots) %in% c("data", "na.action", "subset")]
  fcall <- object$call
  fcall <- fcall[c(1L, match(c("formula", "data", "subset", "weights",
                               "na.action", "offset"), names(fcall), 0L))]
  fcall$drop.unused.levels <- TRUE
  fcall[[1L]] <- quote(stats::model.frame)
  fcall$xlev <- object$xlevels
  fcall$formula <- object$terms
  fcall[names(override)] <- override
  held <- object$covariates$formula
  if (!is.null(held)) {
    # the rows the covariates' NA left out of the fit leave the frame too
    fcall$dravik_covariates <- as.call(list(covariate_matrix, held,
                                            fcall$data, NULL))
  }
  frame <- eval(fcall, environment(object$terms))
  frame[["(dravik_covariates)"]] <- NULL
  frame
}

#' @rdname dravik-accessors
#' @export
model.matrix.dravik <- function(object, ...) {
  frame <- stats::model.frame(object)
  stats::model.matrix(object$terms, frame, contrasts.arg = object$contrasts)
}

#' @rdname dravik-accessors
#' @export
vcov.dravik <- function(object, ...) {
  var <- object$sd^2
  center <- object$center
  own <- own_block(object)
  lead <- seq_len(nrow(own))
  names <- names(full_coefficients(object))
  out <- matrix(0, length(names), length(names), dimnames = list(names, names))
  a <- sensitivity(object)
  pred <- length(lead) + seq_along(var)
  out[lead, lead] <- own + a %*% (var * t(a))
  out[cbind(pred, pred)] <- var
  out[lead, pred] <- -a * rep(var, each = nrow(a))
  out[pred, lead] <- t(out[lead, pred, drop = FALSE])
  out
}

# How the intercept (and covariates) move with the predictors'
# coefficients: the intercept is recovered from the (weighted) means, so
# it moves by -center_j per unit of b_j; with covariates, their fit given
# the predictors' part moves by -A (see covariate_sensitivity()).
sensitivity <- function(object) {
  a <- object$covariates$sensitivity
  if (is.null(a)) matrix(object$center, 1L) else a
}

# The posterior covariance of the intercept and the covariates beside what
# the predictors add: none for a linear model without covariates (the mean
# of y is taken as known), the intercept's own variance for the logistic
# model, and with covariates that of their fit given the predictors' part.
own_block <- function(object) {
  if (!is.null(object$covariates$vcov)) return(object$covariates$vcov)
  # an intercept held as a column of the model has a posterior sd of its own
  if (fit_model(object)$intercept_column) {
    return(matrix(drop(object$raw$sigma)[1]^2))
  }
  matrix(0)
}

#' @rdname dravik-accessors
#' @export
sigma.dravik <- function(object, ...) {
  # a model without a noise variance has its dispersion fixed at 1
  if (!fit_model(object)$noise) return(1)
  1 / sqrt(object$settings$noise_precision)
}

#' @rdname dravik-accessors
#' @export
df.residual.dravik <- function(object, ...) {
  nobs.dravik(object) - 1 - length(object$covariates$coefficients) -
    sum(object$pip)
}

# AIC and BIC count parameters a maximised likelihood estimated; the fit
# has a bound on the evidence instead, which already pays for its size.
refuse_information_criterion <- function(what, call) {
  dravik_abort(sprintf(paste0(
    "%s needs a maximised log-likelihood, and a dravik fit has none: its ",
    "logLik() is a lower bound on the log evidence, which already pays for ",
    "the model's size through the prior. Compare fits of the same data by ",
    "their bounds: logLik(fit1) - logLik(fit2)."), what),
    call = call, class = "dravik_error_argument")
}

#' @rdname dravik-accessors
#' @param k,scale Unused (the information criteria are refused).
#' @export
AIC.dravik <- function(object, ..., k = 2) {
  refuse_information_criterion("AIC()", sys.call())
}

#' @rdname dravik-accessors
#' @export
BIC.dravik <- function(object, ...) {
  refuse_information_criterion("BIC()", sys.call())
}

#' @rdname dravik-accessors
#' @param fit A fit returned by [dravik()].
#' @export
extractAIC.dravik <- function(fit, scale = 0, k = 2, ...) {
  refuse_information_criterion("extractAIC() (and so step())", sys.call())
}

#' @rdname dravik-accessors
#' @export
anova.dravik <- function(object, ...) {
  dravik_abort(paste0(
    "anova() has no test for dravik fits: the difference of two evidence ",
    "lower bounds is not a bound on their log Bayes factor, and no ",
    "likelihood-ratio statistic applies to a posterior. logLik(fit1) - ",
    "logLik(fit2) compares fits of the same data as an approximate log ",
    "Bayes factor."), call = sys.call(), class = "dravik_error_argument")
}
