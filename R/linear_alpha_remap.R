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
  a <- raw_inputs(X, y, mu, omega, update_order, max_iter, tol, c_pi, d_pi,
                  call = call)
  .Call(`_dravik_fit_linear_alpha_remap`,
        a$X, a$y, a$mu, a$omega, a$c_pi, a$d_pi,
        check_number(mu_alpha, "mu_alpha", call = call),
        check_number(tau_alpha, "tau_alpha", 0, TRUE, call = call),
        check_number(tau_b, "tau_b", 0, TRUE, call = call),
        check_number(tau_e, "tau_e", 0, TRUE, call = call),
        a$update_order, a$max_iter, a$tol)
}

# dravik(family = "gaussian", hierarchy = "alpha_remap").
linear_alpha_remap_model <- function() new_model(
  name = "linear_alpha_remap",
  family = "gaussian",
  hierarchy = "alpha_remap",
  label = "linear regression, alpha-remap prior",
  arguments = list(slab_precision = positive_setting,
                   alpha_mean = real_setting,
                   alpha_precision = positive_setting,
                   noise_precision = positive_setting,
                   refits = count_setting),
  # stopped on settled PIPs and coefficients, with the multiplier
  # extrapolated every 5 sweeps (AlphaJumps, src/alpha_remap.h): the same
  # answer as its own rule in a fraction of the sweeps
  defaults = list(coef_tol = 1e-4),
  fill_priors = function(settings, scaled, scaled_y) {
    if (is.null(settings$slab_precision)) {
      settings$slab_precision <- default_slab_precision(
        linear_slab_guess(settings, scaled, scaled_y)
      )
    }
    settings
  },
  run_args = function(settings, start) {
    list(mu_alpha = settings$alpha_mean,
         tau_alpha = settings$alpha_precision, tau_b = start$tau_b,
         tau_e = settings$tau_e)
  },
  # By the model's own rule, as its low-level function runs it; with
  # `coef_tol`, with the multiplier extrapolated every 5 sweeps.
  run = function(x, y, a) {
    res <- keep_histories(fit_compiled(x, y, a),
                          c("alpha", "mu_alpha", "W_squared"))
    kept <- seq_len(res$sweeps - res$converged)
    raw <- c(
      list(mu = as_column(res$mu), omega = as_column(res$omega),
           alpha_vec = res$history$alpha[kept],
           mu_alpha_vec = res$history$mu_alpha[kept],
           W_squared_vec = res$history$W_squared[kept],
           tau_alpha = res$hyper$tau_alpha, tau_b = res$hyper$tau_b),
      linear_list_ending(res)
    )
    list(res = res, raw = raw)
  },
  history = function(h, converged) {
    list(alpha = before_converging(h$alpha, converged))
  },
  # the multiplier settles near 1
  panel = list(trace = "alpha", label = "alpha (scale multiplier)",
               line = function(fit) 1, log = FALSE),
  bound = linear_evidence_bound,
  bound_passes = "times",
  noise = TRUE,
  # the sweep's inclusion update adds 1/2 to the prior log-odds
  odds_surplus = 0.5,
  summary_statistics = TRUE,
  refits = TRUE,
  # twice the last slab precision, for the new noise level: a start above
  # the answer lets the stopping rule end the refit early (see
  # default_slab_precision())
  refit_slab_scale = 2
)

# Slab standard deviations of the linear alpha-remap fit, which its
# low-level list does not carry (the compiled fit of the front door returns
# them). The last sweep set sigma = 1/sqrt((xtx + tau_b) tau_e) with the
# tau_b of that sweep, then the remap scaled it by |alpha| and divided tau_b
# by alpha^2. alpha^2 of the last sweep is the last history entry, or, when
# the converging sweep's entry was cut, what the returned tau_b says:
# tau_b(start) / prod(alpha^2) over every sweep.
alpha_remap_sigma <- function(raw, xtx, tau_b_start, tau_e) {
  alphas <- raw$alpha_vec
  alpha_sq <- if (raw$converged) {
    exp(log(tau_b_start) - log(raw$tau_b) - sum(log(alphas * alphas)))
  } else {
    alphas[length(alphas)]^2
  }
  sqrt(alpha_sq / ((xtx + raw$tau_b * alpha_sq) * tau_e))
}
