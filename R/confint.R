#' Credible intervals of a dravik fit
#'
#' Equal-tailed credible intervals for the coefficients from the
#' spike-and-slab posterior: each coefficient is exactly 0 with probability
#' `1 - pip` and Normal (its slab) with probability `pip`, and the
#' interval's ends are the quantiles of that mixture, on the scale of the
#' data. When the point mass covers a quantile the end is exactly 0, so a
#' predictor with PIP below `1 - level` gets `[0, 0]` and a predictor with
#' PIP near 1 the Normal interval of its slab.
#'
#' The slab's mean and standard deviation are recovered from the
#' coefficient's posterior mean, standard deviation and PIP. They are those
#' of the factorised posterior (see [vcov.dravik()]): each coefficient
#' given the others, which understates the uncertainty of correlated
#' predictors. For a fit averaged over several components, the average is a
#' mixture of several slabs; its interval uses one slab with the same mean
#' and variance, an approximation. The intercept, which has no spike, gets
#' the Normal interval of its variance in [vcov.dravik()], and so do the
#' covariates of a fit that holds them, listed as [coef()] lists them.
#'
#' @param object A fit returned by [dravik()].
#' @param parm Coefficients to give intervals for, by name or position in
#'   [coef()]; all by default.
#' @param level Posterior probability of each interval (default 0.95).
#' @param ... Unused.
#' @return A matrix with one row per coefficient and columns for the lower
#'   and upper ends, labelled as by [confint()] for [lm()] fits.
#' @export
#' @examples
#' fit <- dravik(mpg ~ ., data = mtcars)
#' confint(fit)
#' confint(fit, c("wt", "hp"), level = 0.9)
confint.dravik <- function(object, parm, level = 0.95, ...) {
  call <- sys.call()
  check_dots_empty(environment(), call)
  level <- check_number(level, "level", 0, TRUE, call = call)
  if (level >= 1) abort_arg("level", "a number strictly between 0 and 1", level, call)
  coefficients <- full_coefficients(object)
  names <- names(coefficients)
  if (missing(parm)) {
    parm <- names
  } else if (is.numeric(parm)) {
    if (any(bad <- !(parm %in% seq_along(names)))) {
      abort_entry("parm", sprintf("hold positions from 1 to %d", length(names)),
                  parm, bad, call)
    }
    parm <- names[parm]
  } else if (!is.character(parm) || any(bad <- !(parm %in% names))) {
    if (!is.character(parm)) {
      abort_arg("parm", "names or positions of coefficients", parm, call)
    }
    abort_entry("parm", "name coefficients of the fit", parm, bad, call)
  }
  probs <- c((1 - level) / 2, (1 + level) / 2)
  out <- matrix(NA_real_, length(parm), 2L, dimnames = list(
    parm, paste(format(100 * probs, trim = TRUE, scientific = FALSE,
                       digits = 3), "%")))
  slab <- slab_moments(object$coefficients[-1], object$sd, object$pip)
  for (k in seq_along(parm)) {
    name <- parm[k]
    if (!name %in% names(object$pip)) {
      # the intercept and covariates have no spike
      sd0 <- sqrt(vcov(object)[name, name])
      out[k, ] <- coefficients[[name]] + stats::qnorm(probs) * sd0
    } else {
      j <- match(name, names(object$pip))
      out[k, ] <- spike_slab_quantile(probs, object$pip[[j]], slab$mean[[j]],
                                      slab$sd[[j]])
    }
  }
  out
}

# Mean and sd of each slab from the moments of the spike-and-slab mixture:
# mean = pip m, var = pip (s^2 + m^2) - mean^2.
slab_moments <- function(mean, sd, pip) {
  m <- ifelse(pip > 0, mean / pip, 0)
  s2 <- ifelse(pip > 0, (sd^2 + mean^2) / pip - m^2, 0)
  list(mean = m, sd = sqrt(pmax(s2, 0)))
}

# Quantiles of (1 - pip) delta_0 + pip N(m, s^2). The distribution function
# jumps by 1 - pip at 0; below the jump it is pip Phi((t - m) / s), above it
# that plus 1 - pip.
spike_slab_quantile <- function(probs, pip, m, s) {
  if (pip <= 0 || s <= 0) return(rep(if (pip > 0) m else 0, length(probs)))
  below <- pip * stats::pnorm(-m / s)
  above <- below + (1 - pip)
  vapply(probs, function(q) {
    if (q < below) {
      m + s * stats::qnorm(q / pip)
    } else if (q > above) {
      m + s * stats::qnorm((q - (1 - pip)) / pip)
    } else {
      0
    }
  }, 0)
}
