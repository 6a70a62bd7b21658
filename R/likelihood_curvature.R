# The logistic fit's inclusion probabilities at the curvature of its
# likelihood.
#
# The sweeps maximise a quadratic bound on the logistic likelihood, whose
# curvature in the linear predictor of row i is 2 lambda(xi_i) =
# tanh(xi_i / 2) / (2 xi_i). The likelihood's own curvature there is
# p_i (1 - p_i), p_i = plogis(eta_i), and the bound's is larger wherever
# eta_i is away from 0 (1.4 times at |eta| = 1.5; both 1/4 at 0). So a
# slab sd from the bound is too small, and its slab mean stops short of
# the likelihood's mode by as much as the bound's expansion point, the
# fitted predictor holding omega_j mu_j, is away from it. At omega_j near
# 1 the mean is the mode and the log Bayes factor, mu^2 / (2 s^2) + ...,
# is inflated by the ratio of the curvatures: on sparse genotype designs
# an unlinked predictor with a conditional z of about 4.4 came out at
# 0.96 to 0.998 where Laplace's method on the same model and
# hyperparameters gives 0.74 to 0.92 (bench/accuracy/notes.md). At
# omega_j near 0 the mean is the mode shrunk by that ratio, and the
# evidence deflated by it.
#
# So once the fit has converged, each predictor is taken by Laplace's
# method given the others at their posterior means: the likelihood
# expanded to second order about the fitted linear predictor eta (its
# slope g_j = sum_i x_ij (y_i - p_i) and curvature h_j = sum_i p_i (1 -
# p_i) x_ij^2, at coefficient omega_j mu_j), which makes the coefficient's
# likelihood Normal with precision h_j and score at zero G_j = g_j + h_j
# omega_j mu_j. Its slab posterior is then N(G_j s_j^2, s_j^2), s_j^2 = 1 /
# (h_j + tau_b), and its log Bayes factor (G_j s_j)^2 / 2 + log(s_j^2
# tau_b) / 2; the inclusion log-odds move by the change of the log Bayes
# factor from the sweeps' own, mu_j^2 / (2 sigma_j^2) + log(sigma_j^2
# tau_b) / 2, so that the prior odds the sweeps applied stay as they
# were. Two passes over X (g and h) at the fitted predictor, taken by the
# compiled fit on the fit's own thread (the plan's `curvature`). The bound
# the fit reports, its averaging weights and the low-level fit stay those
# of the sweeps.

# `res` as the model's run() returns it (omega, mu and sigma over the
# `offset` leading columns of `scaled` and then the predictors,
# `hyper$tau_b` the slab precision on the standardised scale, and the
# likelihood's `expansion` the compiled fit took at its linear predictor);
# returns it with omega, mu and sigma of the predictors replaced.
at_likelihood_curvature <- function(res, scaled) {
  lead <- seq_len(scaled$offset)
  q <- q_moments(res$omega, res$mu, res$sigma^2)
  g <- res$expansion$slope[-lead]
  h <- res$expansion$curvature[-lead]
  tau_b <- res$hyper$tau_b
  s2 <- 1 / (h + tau_b)
  mean <- (g + h * q$mean[-lead]) * s2
  log_bf <- function(m, var) m * m / (2 * var) + 0.5 * log(var * tau_b)
  omega <- res$omega[-lead]
  # an omega of exactly 0 or 1 has lost its log-odds to rounding, beyond
  # what any change here could bring back
  moved <- omega > 0 & omega < 1
  log_odds <- stats::qlogis(omega) + log_bf(mean, s2) -
    log_bf(res$mu[-lead], res$sigma[-lead]^2)
  omega[moved] <- stats::plogis(log_odds[moved])
  res$omega[-lead] <- omega
  res$mu[-lead] <- mean
  res$sigma[-lead] <- sqrt(s2)
  res
}

