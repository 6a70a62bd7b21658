#' Fit the linear model with the alpha remap
#'
#' Runs the compiled coordinate-ascent fit of a linear spike-and-slab
#' regression in which, after every sweep, one multiplier `alpha` of the
#' whole fitted predictor is estimated under a Normal prior and folded back
#' into the slab means, the slab standard deviations and the slab precision.
#' This is the low-level interface: the design is used as given and the
#' compiled result list is returned unchanged.
#'
#' @inheritParams fit_linear_gamma_hierarchy
#' @param mu_alpha,tau_alpha Prior mean and precision (positive) of the
#'   multiplier `alpha`.
#' @param tau_b Slab precision relative to the noise precision; positive.
#' @return A named list: `mu`, `omega` (p x 1 matrices), `alpha_vec`,
#'   `mu_alpha_vec`, `W_squared_vec` (one value per sweep before the last),
#'   `tau_alpha`, `tau_b`, `c_pi_p`, `d_pi_p`, `converged`, `iterations` and
#'   `convergence_criterion`.
#' @export
#' @examples
#' set.seed(1)
#' X <- matrix(rnorm(100 * 10), 100, 10)
#' y <- drop(X[, 1:2] %*% c(2, -1)) + rnorm(100)
#' fit <- fit_linear_alpha_remap(X, y, tau_e = 1)
#' round(drop(fit$omega), 3)
fit_linear_alpha_remap <- function(X, y, mu = rep(0, ncol(X)),
                                   omega = rep(0.5, ncol(X)),
                                   c_pi = 1, d_pi = 1,
                                   mu_alpha = 1, tau_alpha = 1, tau_b = 1,
                                   tau_e = 1,
                                   update_order = seq_len(ncol(X)),
                                   max_iter = 1000, tol = 1e-4) {
  call <- sys.call()
  a <- raw_inputs(X, y, mu, omega, update_order, max_iter, tol, call = call)
  .Call(`_dravik_fit_linear_alpha_remap`,
        a$X, a$y, a$mu, a$omega,
        check_number(c_pi, "c_pi", 0, TRUE, call = call),
        check_number(d_pi, "d_pi", 0, TRUE, call = call),
        check_number(mu_alpha, "mu_alpha", call = call),
        check_number(tau_alpha, "tau_alpha", 0, TRUE, call = call),
        check_number(tau_b, "tau_b", 0, TRUE, call = call),
        check_number(tau_e, "tau_e", 0, TRUE, call = call),
        a$update_order, a$max_iter, a$tol)
}
