#' Fit the logistic model with the alpha remap
#'
#' Runs the compiled coordinate-ascent fit of a logistic spike-and-slab
#' regression with a quadratic variational bound on the likelihood and the
#' same scale remap as [fit_linear_alpha_remap()]. Column 1 of `X` is held
#' in the model with its starting inclusion probability: that is where an
#' intercept column of ones belongs (give it `omega[1] = 1`). This is the
#' low-level interface: the compiled result list is returned unchanged.
#'
#' @inheritParams fit_linear_alpha_remap
#' @param y Response of length n coded 0/1 (numeric or logical).
#' @return A named list: `mu`, `sigma`, `omega`, `omega_old` (p x 1
#'   matrices), `alpha`, `tau_b`, `alpha_vec` (`max_iter` x 1, zero past the
#'   last sweep), `converged`, `iterations` and `convg_crit_vec`
#'   (`max_iter` x 1).
#' @export
#' @examples
#' set.seed(1)
#' X <- cbind(1, matrix(rnorm(200 * 5), 200, 5))
#' y <- rbinom(200, 1, plogis(X[, 2] * 2))
#' fit <- fit_logistic_alpha_remap(X, y, omega = c(1, rep(0.5, 5)))
#' round(drop(fit$omega), 3)
fit_logistic_alpha_remap <- function(X, y, mu = rep(0, ncol(X)),
                                     omega = rep(0.5, ncol(X)),
                                     c_pi = 1, d_pi = 1,
                                     mu_alpha = 1, tau_alpha = 1, tau_b = 1,
                                     update_order = seq_len(ncol(X)),
                                     max_iter = 1000, tol = 1e-4) {
  call <- sys.call()
  a <- raw_inputs(X, y, mu, omega, update_order, max_iter, tol, c_pi, d_pi,
                  binary = TRUE, call = call)
  .Call(`_dravik_fit_logistic_alpha_remap`,
        a$X, a$y, a$mu, a$omega, a$c_pi, a$d_pi,
        a$update_order,
        check_number(mu_alpha, "mu_alpha", call = call),
        check_number(tau_alpha, "tau_alpha", 0, TRUE, call = call),
        check_number(tau_b, "tau_b", 0, TRUE, call = call),
        a$max_iter, a$tol)
}

# dravik(family = "binomial").
logistic_alpha_remap_model <- function() new_model(
  name = "logistic_alpha_remap",
  family = "binomial",
  hierarchy = "alpha_remap",
  label = "logistic regression, alpha-remap prior",
  arguments = list(slab_precision = positive_setting,
                   alpha_mean = real_setting,
                   alpha_precision = positive_setting,
                   refits = count_setting),
  # on the log-odds scale per standard deviation of a predictor; nearby
  # values rank alike
  defaults = list(slab_precision = 1),
  run_args = function(settings, start) {
    list(mu_alpha = settings$alpha_mean, tau_alpha = settings$alpha_precision,
         tau_b = start$tau_b)
  },
  # Laid out as its low-level function's list. Without `coef_tol` the
  # fit also waits for its coefficients to settle (see
  # settle_coefficients).
  run = function(x, y, a) {
    res <- fit_compiled(x, y, a)
    raw <- logistic_list(res, a$max_iter)
    res <- keep_histories(res, c("alpha", "criterion"))
    # the inclusion probabilities settled, the coefficients not
    if (!res$converged && isTRUE(res$criterion <= a$tol)) {
      raw$coefficient_change <- res$prior$coefficient_change
    }
    list(res = res, raw = raw)
  },
  history = function(h, converged) {
    list(criterion = h$criterion, alpha = h$alpha)
  },
  panel = list(trace = "criterion", label = "largest entropy change (bits)",
               line = function(fit) fit$settings$tol, log = TRUE),
  bound_passes = "products",
  bound = function(scaled, scaled_y, res, pi) {
    logistic_evidence_bound(scaled, scaled_y$y, res$omega, res$mu,
                            res$sigma^2, pi, res$passes)
  },
  # refitted with the prior odds re-estimated, as the linear models are,
  # from the same slab precision
  refits = TRUE,
  # The entropy rule alone stops once the inclusion probabilities
  # saturate at 0 or 1, while the slab means can still be far from where
  # the sweeps take them (slopes well short of the maximum likelihood ones
  # on a strong two-predictor design).
  settle_coefficients = TRUE,
  intercept_column = TRUE,
  # the bound's curvature exceeds the likelihood's and would make the
  # inclusion probabilities overconfident (likelihood_curvature.R)
  likelihood_curvature = TRUE,
  # the log-odds of the observed (weighted) proportion
  intercept_start = function(y, weights = NULL) {
    stats::qlogis(if (is.null(weights)) mean(y) else
      sum(weights * y) / sum(weights))
  },
  link = "logit",
  inverse_link = stats::plogis,
  check_response = binary_response
)

# The front door's result laid out as fit_logistic_alpha_remap() returns
# it: the histories `max_iter` long, zero past the last sweep.
logistic_list <- function(res, max_iter) {
  padded <- function(h) as_column(c(h, numeric(max_iter - length(h))))
  list(mu = as_column(res$mu), sigma = as_column(res$sigma),
       omega = as_column(res$omega), omega_old = as_column(res$omega_old),
       alpha = res$hyper$alpha,
       tau_b = res$hyper$tau_b, alpha_vec = padded(res$history$alpha),
       converged = res$converged, iterations = res$sweeps - res$converged,
       convg_crit_vec = padded(res$history$criterion))
}
