// Linear spike-and-slab regression in which, after every sweep, one scale
// factor alpha of the fitted predictor is estimated and folded back into the
// coefficients and the slab precision.

#include <cmath>

#include "kernels.h"
#include "linear_sweep.h"
#include "models.h"
#include "numerics.h"

using namespace dravik;

Rcpp::List fit_linear_alpha_remap(
    const arma::mat& X, const arma::vec& y, arma::vec mu, arma::vec omega,
    double c_pi, double d_pi, double mu_alpha, const double& tau_alpha,
    double tau_b, const double& tau_e, const IndexVector& update_order,
    const Count& max_iter, const double& tol) {
  const arma::uword n = X.n_rows;
  const arma::uword p = X.n_cols;
  const double p_dbl = static_cast<double>(p);
  const double n_dbl = static_cast<double>(n);

  arma::vec H_old = entropy(omega);
  if (y.n_elem != n) {
    throw_size_mismatch("matrix multiplication", 1, y.n_elem, n, p);
  }
  if (mu.n_elem != omega.n_elem) {
    throw_size_mismatch("element-wise multiplication", omega.n_elem, 1,
                        mu.n_elem, 1);
  }
  arma::vec w = omega % mu;
  if (w.n_elem != p) {
    throw_size_mismatch("matrix multiplication", n, p, w.n_elem, 1);
  }
  arma::vec Xty, xtx, Xw;
  linear_setup(X, y, w, Xty, xtx, Xw);

  double c_pi_p = c_pi;
  double d_pi_p = d_pi;
  History alpha_vec(max_iter);
  History mu_alpha_vec(max_iter);
  History W_squared_vec(max_iter);
  const double yy_n = dot_product(y.memptr(), y.memptr(), n) / n_dbl;
  arma::vec sigma(p);
  for (arma::uword j = 0; j < p; ++j) {
    sigma[j] = 1.0 / std::sqrt((xtx[j] + tau_b) * tau_e);
  }
  bool converged = false;
  Count iterations = 0;
  double convergence_criterion = -999.0;
  double alpha_prev = 1.0;

  const LinearProblem problem = {X, Xty, xtx, update_order, tau_e,
                                 std::log(c_pi) - std::log(d_pi)};
  // W_squared needs t = (X o X) * beta_var. The sweeps keep it current as
  // they keep Xw, so that no sweep needs a second pass over X.
  arma::vec beta_var(p), t(n), scratch(n);
  for (arma::uword j = 0; j < p; ++j) {
    beta_var[j] = coefficient_variance(mu[j], omega[j], sigma[j]);
  }
  products_with_x_and_square(X, w.memptr(), beta_var.memptr(),
                             scratch.memptr(), t.memptr());
  PredictorVariance variance = {beta_var, t};
  while (iterations < max_iter) {
    linear_sweep(problem, tau_b, mu, omega, sigma, w, Xw, &variance);
    // The shapes as the last visit left them: the sum of omega is needed only
    // here, not at every visit.
    if (p > 0) {
      const double S = sum_even_odd(omega.memptr(), p);
      c_pi_p = c_pi + S;
      d_pi_p = (p_dbl + d_pi) - S;
    }

    const Count k_sweep = iterations;
    const double yXw = dot_product(Xw.memptr(), y.memptr(), n);
    double W_squared = 0.0;
    for (arma::uword r = 0; r < n; ++r) W_squared += Xw[r] * Xw[r] + t[r];
    W_squared_vec.record(k_sweep, W_squared);

    const double alpha =
        (yXw + tau_alpha * mu_alpha) / (tau_alpha + W_squared);
    alpha_vec.record(k_sweep, alpha);
    mu *= alpha;
    sigma *= std::abs(alpha);
    tau_b = tau_b / (alpha * alpha);
    mu_alpha = 1.0 - (alpha - mu_alpha);
    mu_alpha_vec.record(k_sweep, mu_alpha);
    // The remap scales every mean by alpha and every variance by alpha^2,
    // and so Xw and t, without a pass over X.
    w = omega % mu;
    Xw *= alpha;
    for (arma::uword j = 0; j < p; ++j) {
      beta_var[j] = coefficient_variance(mu[j], omega[j], sigma[j]);
    }
    t *= alpha * alpha;

    // Once the fitted signal is ten times the mean square of the response,
    // the next sweep compares alpha with 1 instead of with this alpha.
    const double g = dot_product(Xw.memptr(), Xw.memptr(), n);
    const double alpha_next =
        ((g / n_dbl) / 10.0 > yy_n && k_sweep > 99) ? 1.0 : alpha;

    arma::vec H_new = entropy(omega);
    const double crit = max_abs_difference(H_new, H_old);
    const double D = alpha - alpha_prev;
    convergence_criterion = crit;
    if (crit <= tol && std::isfinite(D) && D <= 0.0) {
      converged = true;
      break;
    }
    H_old = std::move(H_new);
    iterations = k_sweep + 1;
    if (iterations >= max_iter) break;
    alpha_prev = alpha_next;
  }

  const arma::uword kept = static_cast<arma::uword>(iterations);
  return make_result_list({
      ResultField::column("mu", mu),
      ResultField::column("omega", omega),
      ResultField::run("alpha_vec", alpha_vec.values(), kept),
      ResultField::run("mu_alpha_vec", mu_alpha_vec.values(), kept),
      ResultField::run("W_squared_vec", W_squared_vec.values(), kept),
      ResultField::number_of("tau_alpha", tau_alpha),
      ResultField::number_of("tau_b", tau_b),
      ResultField::number_of("c_pi_p", c_pi_p),
      ResultField::number_of("d_pi_p", d_pi_p),
      ResultField::flag("converged", converged),
      ResultField::count("iterations", iterations),
      ResultField::number_of("convergence_criterion", convergence_criterion),
  });
}
