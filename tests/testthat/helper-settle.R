# The low-level logistic fit as the front door reports it: continued until
# its coefficients settle as well (see R/settle.R). Arguments as for
# fit_logistic_alpha_remap(), update_order 1-based.
settled_logistic <- function(X, y, mu, omega, c_pi, d_pi, tau_b,
                             update_order, mu_alpha = 1, tau_alpha = 1,
                             max_iter = 1000, tol = 1e-4) {
  run <- function(max_iter, tol) {
    .Call(dravik:::`_dravik_fit_logistic_alpha_remap`, X, as.double(y), mu,
          omega, c_pi, d_pi, as.double(update_order - 1), mu_alpha,
          tau_alpha, tau_b, max_iter, tol)
  }
  dravik:::settle_logistic(run, run(max_iter, tol), max_iter, tol)
}
