// Linear spike-and-slab regression with a Gamma hyperprior on the common
// slab precision, fitted by coordinate-ascent variational inference.

#include <cmath>

#include "linear_sweep.h"
#include "models.h"
#include "numerics.h"

using namespace dravik;

// Alternates a coordinate sweep at the current tau_b with a refresh of tau_b from the expected
// squared coefficients, until no entropy moves by more than tol or max_iter is reached.
Rcpp::List fit_linear_gamma_hierarchy(
    const arma::mat& X, const arma::vec& y, arma::vec mu, arma::vec omega,
    double c_pi, double d_pi, double a_prior_tau_b, double b_prior_tau_b,
    const double& tau_e, const IndexVector& update_order,
    const Count& max_iter, const double& tol) {
  const arma::uword n = X.n_rows;
  const arma::uword p = X.n_cols;
  const double p_dbl = static_cast<double>(p);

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

  // Starts at the mean of the Gamma prior, shape over rate.
  double tau_b = a_prior_tau_b / b_prior_tau_b;
  History tau_b_vec(max_iter);
  // The shape depends only on p, so it is set once and only the rate changes between sweeps.
  const double a_posterior_tau_b = p_dbl * 0.5 + a_prior_tau_b;
  double b_posterior_tau_b = b_prior_tau_b;
  double c_pi_p = c_pi;
  double d_pi_p = d_pi;
  arma::vec sigma(p);
  for (arma::uword k = 0; k < p; ++k) {
    sigma[k] = 1.0 / std::sqrt((xtx[k] + tau_b) * tau_e);
  }
  bool converged = false;
  Count iterations = 0;
  // This value is returned unchanged if max_iter is 0.
  double convergence_criterion = -999.0;

  // The log odds use the prior c_pi and d_pi, so the updated shapes below are reported but do not
  // feed back into the sweeps.
  const LinearProblem problem = {X, Xty, xtx, update_order, tau_e,
                                 std::log(c_pi) - std::log(d_pi)};
  while (iterations < max_iter) {
    linear_sweep(problem, tau_b, mu, omega, sigma, w, Xw, NULL);
    // The shapes as the last visit left them: the sum of omega is needed only
    // here, not at every visit.
    if (p > 0) {
      const double S = sum_even_odd(omega.memptr(), p);
      c_pi_p = c_pi + S;
      d_pi_p = (p_dbl + d_pi) - S;
    }

    // Slab variance of an excluded coefficient, from the mean of 1 / tau_b under the previous
    // round's Gamma; it needs a shape above 1. Shape 6, rate 2 and tau_e 1 give 2 / 5 = 0.4.
    const double g = b_posterior_tau_b / ((a_posterior_tau_b - 1.0) * tau_e);
    arma::vec e(p);
    for (arma::uword k = 0; k < p; ++k) {
      // Second moment mixed over inclusion: mu 2, sigma 1, omega 0.5 and g 0.4 give 5 * 0.5 + 0.5
      // * 0.4 = 2.7.
      e[k] = (mu[k] * mu[k] + sigma[k] * sigma[k]) * omega[k] +
             (1.0 - omega[k]) * g;
    }
    const double T = sum_even_odd(e.memptr(), p);
    // Rebuilt from the prior rate each round, so earlier sums do not accumulate.
    b_posterior_tau_b = T * (tau_e * 0.5) + b_prior_tau_b;
    tau_b = a_posterior_tau_b / b_posterior_tau_b;
    tau_b_vec.record(iterations, tau_b);

    arma::vec H_new = entropy(omega);
    const double m = max_abs_difference(H_new, H_old);
    convergence_criterion = m;
    if (m <= tol) {
      // Breaking here skips the increment, so convergence in the third sweep returns iterations as
      // 2.
      converged = true;
      break;
    }
    H_old = std::move(H_new);
    ++iterations;
  }

  return make_result_list({
      ResultField::column("mu", mu),
      ResultField::column("omega", omega),
      ResultField::column("sigma", sigma),
      ResultField::number_of("tau_b", tau_b),
      ResultField::run("tau_b_vec", tau_b_vec.values(),
                       static_cast<arma::uword>(iterations)),
      ResultField::number_of("a_posterior_tau_b", a_posterior_tau_b),
      ResultField::number_of("b_posterior_tau_b", b_posterior_tau_b),
      ResultField::number_of("c_pi_p", c_pi_p),
      ResultField::number_of("d_pi_p", d_pi_p),
      ResultField::flag("converged", converged),
      ResultField::count("iterations", iterations),
      ResultField::number_of("convergence_criterion", convergence_criterion),
  });
}
