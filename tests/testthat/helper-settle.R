# The low-level logistic fit as the front door reports it: continued, sweep
# by sweep, until a sweep also moves no expected coefficient (standardised
# scale) by more than `tol`. The path of a fit does not depend on where it
# stops, so fits capped at k sweeps (with a tolerance no sweep meets)
# replay it. Arguments as for fit_logistic_alpha_remap(), update_order
# 1-based.
settled_logistic <- function(X, y, mu, omega, c_pi, d_pi, tau_b,
                             update_order, mu_alpha = 1, tau_alpha = 1,
                             max_iter = 1000, tol = 1e-4) {
  run <- function(max_iter, tol) {
    .Call(dravik:::`_dravik_fit_logistic_alpha_remap`, X, as.double(y), mu,
          omega, c_pi, d_pi, as.double(update_order - 1), mu_alpha,
          tau_alpha, tau_b, max_iter, tol)
  }
  raw <- run(max_iter, tol)
  # the inclusion probabilities never settled: the model's own list
  if (!raw$converged) return(raw)
  w <- function(r) drop(r$omega) * drop(r$mu)
  k <- raw$iterations + 1
  before <- run(k - 1, -1)
  repeat {
    after <- run(k, -1)
    change <- max(abs(w(after) - w(before)))
    crit <- after$convg_crit_vec[k]
    settled <- change <= tol && crit <= tol
    if (settled || k >= max_iter) break
    before <- after
    k <- k + 1
  }
  padded <- function(h) matrix(c(h, numeric(max_iter - length(h))))
  after$alpha_vec <- padded(after$alpha_vec)
  after$convg_crit_vec <- padded(after$convg_crit_vec)
  after$converged <- settled
  after$iterations <- if (settled) k - 1 else k
  if (!settled && crit <= tol) after$coefficient_change <- change
  after
}
