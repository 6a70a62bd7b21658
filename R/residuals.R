#' Residuals of a dravik fit
#'
#' The residuals of [glm()], at the posterior means: `"deviance"`
#' (default), `"pearson"`, `"working"` and `"response"`. For the linear
#' models all four are `y` minus the fitted value (Pearson and deviance
#' residuals times `sqrt(weights)` for a weighted fit). For the logistic model,
#' with fitted probability `p`: response `y - p`; Pearson
#' `(y - p) / sqrt(p (1 - p))`; working `(y - p) / (p (1 - p))`; deviance
#' the signed square root of each observation's share of the deviance.
#' Rows dropped by `na.action = na.exclude` come back as `NA`.
#'
#' @param object A fit returned by [dravik()].
#' @param type One of `"deviance"`, `"pearson"`, `"working"`,
#'   `"response"`.
#' @param ... Unused.
#' @return A numeric vector, one value per observation.
#' @export
#' @examples
#' fit <- dravik(am ~ hp + wt, data = mtcars, family = "binomial")
#' head(residuals(fit))
#' head(residuals(fit, type = "pearson"))
residuals.dravik <- function(object, type = "deviance", ...) {
  call <- sys.call()
  check_dots_empty(environment(), call)
  type <- check_choice(type, "type",
                       c("deviance", "pearson", "working", "response"),
                       call = call)
  family <- stats::family(object)
  y <- object$y
  mu <- object$fitted.values
  w <- prior_weights(object)
  r <- y - mu
  r <- switch(type,
    response = r,
    pearson = r * sqrt(w) / sqrt(family$variance(mu)),
    working = r / family$mu.eta(object$linear.predictors),
    deviance = sign(r) * sqrt(family$dev.resids(y, mu, w))
  )
  stats::naresid(object$na.action, r)
}
