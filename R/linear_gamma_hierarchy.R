#' Fit the linear model with a Gamma hyperprior on the slab precision
#'
#' Runs the compiled coordinate-ascent fit of a linear spike-and-slab
#' regression whose common slab precision `tau_b` has a Gamma prior and is
#' re-estimated after every sweep. This is the low-level interface: the
#' design is used as given (no centring or scaling) and the compiled result
#' list is returned unchanged.
#'
#' @param X Numeric design matrix, n observations by p predictors.
#' @param y Numeric response of length n.
#' @param mu Starting slab means, length p.
#' @param omega Starting inclusion probabilities, length p, in \[0, 1\].
#' @param c_pi,d_pi Prior odds of inclusion `c_pi / d_pi`; both positive.
#' @param a_prior_tau_b,b_prior_tau_b Shape and rate of the Gamma prior on
#'   the slab precision; both positive.
#' @param tau_e Noise precision (1 / noise variance); positive.
#' @param update_order Order in which the p coordinates are visited in
#'   every sweep: 1-based column indices, at least p of them (only the first
#'   p are used; repeats are allowed).
#' @param max_iter Largest number of sweeps, a whole number >= 0.
#' @param tol Convergence tolerance on the largest change in the entropy
#'   (in bits) of an inclusion probability between two sweeps.
#' @return A named list: `mu`, `omega`, `sigma` (p x 1 matrices), `tau_b`,
#'   `tau_b_vec` (one value per sweep before the last), `a_posterior_tau_b`,
#'   `b_posterior_tau_b`, `c_pi_p`, `d_pi_p`, `converged`, `iterations`
#'   (0-based index of the converging sweep, or `max_iter`) and
#'   `convergence_criterion`.
#' @export
#' @examples
#' set.seed(1)
#' X <- matrix(rnorm(100 * 10), 100, 10)
#' y <- drop(X[, 1:2] %*% c(2, -1)) + rnorm(100)
#' fit <- fit_linear_gamma_hierarchy(X, y, tau_e = 1)
#' round(drop(fit$omega), 3)
fit_linear_gamma_hierarchy <- function(X, y, mu = rep(0, ncol(X)),
                                       omega = rep(0.5, ncol(X)),
                                       c_pi = 1, d_pi = 1,
                                       a_prior_tau_b = 1, b_prior_tau_b = 1,
                                       tau_e = 1,
                                       update_order = seq_len(ncol(X)),
                                       max_iter = 1000, tol = 1e-4) {
  call <- sys.call()
  a <- raw_inputs(X, y, mu, omega, update_order, max_iter, tol, c_pi, d_pi,
                  call = call)
  .Call(`_dravik_fit_linear_gamma_hierarchy`,
        a$X, a$y, a$mu, a$omega, a$c_pi, a$d_pi,
        check_number(a_prior_tau_b, "a_prior_tau_b", 0, TRUE, call = call),
        check_number(b_prior_tau_b, "b_prior_tau_b", 0, TRUE, call = call),
        check_number(tau_e, "tau_e", 0, TRUE, call = call),
        a$update_order, a$max_iter, a$tol)
}

# dravik(family = "gaussian", hierarchy = "gamma").
linear_gamma_hierarchy_model <- function() new_model(
  name = "linear_gamma_hierarchy",
  family = "gaussian",
  hierarchy = "gamma",
  label = "linear regression, Gamma hierarchy on the slab",
  arguments = list(gamma_shape = positive_setting,
                   gamma_rate = positive_setting,
                   noise_precision = positive_setting,
                   refits = count_setting),
  fill_priors = function(settings, scaled, scaled_y) {
    prior <- default_gamma_prior(linear_slab_guess(settings, scaled, scaled_y),
                                 length(scaled$xtx))
    if (is.null(settings$gamma_shape)) settings$gamma_shape <- prior$gamma_shape
    # a shape given alone keeps the default prior mean
    if (is.null(settings$gamma_rate)) {
      settings$gamma_rate <- prior$gamma_rate * settings$gamma_shape /
        prior$gamma_shape
    }
    settings
  },
  run_args = function(settings, start) {
    list(a_prior_tau_b = settings$gamma_shape,
         b_prior_tau_b = settings$gamma_rate,
         tau_e = settings$tau_e)
  },
  run = function(x, y, a) {
    res <- keep_histories(fit_compiled(x, y, a), "tau_b")
    kept <- seq_len(res$sweeps - res$converged)
    raw <- c(
      list(mu = as_column(res$mu), omega = as_column(res$omega),
           sigma = as_column(res$sigma), tau_b = res$hyper$tau_b,
           tau_b_vec = res$history$tau_b[kept],
           a_posterior_tau_b = res$hyper$a_posterior_tau_b,
           b_posterior_tau_b = res$hyper$b_posterior_tau_b),
      linear_list_ending(res)
    )
    list(res = res, raw = raw)
  },
  history = function(h, converged) {
    list(slab_precision = before_converging(h$tau_b, converged))
  },
  panel = list(trace = "slab_precision", label = "slab precision",
               line = function(fit) NULL, log = FALSE),
  bound = linear_evidence_bound,
  bound_passes = "times",
  noise = TRUE,
  # the sweep's inclusion update adds 1/2 to the prior log-odds
  odds_surplus = 0.5,
  summary_statistics = TRUE,
  refits = TRUE
)
