# The logistic fit's moments moved to the likelihood's curvature, written
# out in plain R from the low-level result `raw` on the standardised
# design with its intercept column `X` and the 0/1 response `y`: for each
# predictor given the others at their means, the likelihood's slope g and
# curvature h at the fitted linear predictor, the slab posterior N(m, s^2)
# with s^2 = 1 / (h + tau_b) and m = (g + h b) s^2 (b its posterior
# mean), and the inclusion log-odds moved by the change of the log Bayes
# factor m^2 / (2 s^2) + log(s^2 tau_b) / 2.
plain_curvature <- function(X, y, raw) {
  omega <- drop(raw$omega)
  mu <- drop(raw$mu)
  sigma2 <- drop(raw$sigma)^2
  b <- omega * mu
  p <- stats::plogis(drop(X %*% b))
  g <- drop(crossprod(X, y - p))
  h <- colSums(p * (1 - p) * X * X)
  s2 <- 1 / (h + raw$tau_b)
  m <- (g + h * b) * s2
  log_bf <- function(m, v) m^2 / (2 * v) + log(v * raw$tau_b) / 2
  moved <- stats::plogis(stats::qlogis(omega) + log_bf(m, s2) -
                           log_bf(mu, sigma2))
  j <- -1
  raw$omega[j] <- ifelse(omega[j] > 0 & omega[j] < 1, moved[j], omega[j])
  raw$mu[j] <- m[j]
  raw$sigma[j] <- sqrt(s2[j])
  raw
}

# The logistic likelihood's slope and curvature per coefficient at the
# posterior mean's linear predictor, by the design's own operations from R:
# the reference for the compiled fit's (likelihood_expansion() in
# src/prior_fit.h).
likelihood_expansion <- function(q, scaled, y) {
  prob <- stats::plogis(dravik:::design_times(scaled, q$mean))
  rows <- if (is.null(scaled$binomial_weights)) 1 else scaled$binomial_weights
  list(slope = dravik:::design_crossprod(scaled, rows * (y - prob)),
       curvature = dravik:::z_column_squares(scaled, rows * prob * (1 - prob)))
}
