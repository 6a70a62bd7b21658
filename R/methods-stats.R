# The accessors of stats that modelling code expects of a fit: nobs,
# family, formula, model.frame, model.matrix, vcov, deviance.

#' Accessors of a dravik fit
#'
#' The generics of \pkg{stats} that [lm()] and [glm()] fits answer.
#' `nobs()` is the number of observations fitted (after `subset` and
#' `na.action`; those of weight 0 not counted). `family()` is [gaussian()] or [binomial()].
#' `deviance()` is that of [glm()] at the posterior means: the (weighted)
#' residual sum of squares, or minus twice the Bernoulli log-likelihood.
#' `model.frame()` and `model.matrix()` rebuild the data of a fit made with
#' a formula (evaluating `data` again, as for [lm()] fits); a fit made from
#' `x` and `y` holds no copy of `x` and refuses them. [update()] refits
#' with a new formula or new arguments.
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
#' posterior is not Normal: use [confint.dravik()] for intervals.
#'
#' @param object,formula A fit returned by [dravik()].
#' @param x A fit returned by [dravik()].
#' @param ... For `model.frame()`, `data`, `na.action` or `subset` to
#'   override those of the fit; otherwise unused.
#' @return `nobs()`: an integer; `family()`: a `"family"` object;
#'   `deviance()`: a number; `formula()`: the formula, predictors expanded;
#'   `model.frame()`: a data frame; `model.matrix()`: the design matrix,
#'   intercept column first; `vcov()`: a (p + 1) x (p + 1) matrix named as
#'   [coef()].
#' @name dravik-accessors
#' @importFrom stats coef confint deviance family fitted formula logLik
#'   model.frame model.matrix nobs predict residuals vcov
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
  if (object$family == "binomial") stats::binomial() else stats::gaussian()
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
  eval(fcall, environment(object$terms))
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
  intercept <- sum(center^2 * var)
  if (object$family == "binomial") {
    intercept <- intercept + drop(object$raw$sigma)[1]^2
  }
  out <- diag(c(intercept, var), nrow = length(var) + 1L)
  out[1L, -1L] <- out[-1L, 1L] <- -center * var
  dimnames(out) <- list(names(object$coefficients), names(object$coefficients))
  out
}
