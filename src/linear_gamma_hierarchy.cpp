// Linear spike-and-slab regression with a Gamma hyperprior on the common
// slab precision, fitted by coordinate-ascent variational inference.

#include <cmath>

#include "linear_sweep.h"
#include "models.h"
#include "numerics.h"

namespace dravik {

FitResult run_linear_gamma_hierarchy(const arma::mat& X, const arma::vec& y,
                                     arma::vec mu, arma::vec omega,
                                     const LinearGammaHierarchyPriors& priors,
                                     const IndexVector& update_order,
                                     const FitControl& control) {
  const arma::uword p = X.n_cols;
  const double p_dbl = static_cast<double>(p);
  const double tau_e = priors.tau_e;

  arma::vec H_old = entropy(omega);
  LinearSetup setup = linear_setup(X, y, mu, omega);
  arma::vec& w = setup.w;

  double tau_b = priors.a_prior_tau_b / priors.b_prior_tau_b;
  History tau_b_vec(control.max_iter);
  History criterion_vec(control.max_iter);
  const double a_posterior_tau_b = p_dbl * 0.5 + priors.a_prior_tau_b;
  double b_posterior_tau_b = priors.b_prior_tau_b;
  BetaShapes shapes = {priors.c_pi, priors.d_pi};
  arma::vec sigma = slab_sds(setup.xtx, tau_b, tau_e);
  FitResult result;
  Count& sweep = result.sweeps;

  const LinearProblem problem = {X,
                                 setup.Xty,
                                 setup.xtx,
                                 update_order,
                                 tau_e,
                                 std::log(priors.c_pi) - std::log(priors.d_pi),
                                 control.check_interrupt};
  arma::vec omega_old = omega;
  arma::vec w_start;
  while (sweep < control.max_iter) {
    omega_old = omega;
    if (control.uses_coef_tol()) w_start = w;
    linear_sweep(problem, tau_b, mu, omega, sigma, w, setup.Xw, NULL);
    // The shapes as the last visit left them: the sum of omega is needed only
    // here, not at every visit.
    if (p > 0) shapes = inclusion_shapes(omega.memptr(), p, priors.c_pi,
                                         priors.d_pi);

    // E[b_j^2] given the slab, and the prior's mean square where the
    // coefficient is excluded.
    const double g = b_posterior_tau_b / ((a_posterior_tau_b - 1.0) * tau_e);
    arma::vec e(p);
    for (arma::uword k = 0; k < p; ++k) {
      e[k] = (mu[k] * mu[k] + sigma[k] * sigma[k]) * omega[k] +
             (1.0 - omega[k]) * g;
    }
    const double T = sum_even_odd(e.memptr(), p);
    b_posterior_tau_b = T * (tau_e * 0.5) + priors.b_prior_tau_b;
    tau_b = a_posterior_tau_b / b_posterior_tau_b;
    tau_b_vec.record(sweep, tau_b);

    arma::vec H_new = entropy(omega);
    const double crit = max_abs_difference(H_new, H_old);
    criterion_vec.record(sweep, crit);
    result.criterion = crit;
    ++sweep;
    const bool settled = !control.uses_coef_tol() ||
                         control.coefficients_settled(w, w_start);
    if (crit <= control.tol && settled) {
      result.converged = true;
      break;
    }
    H_old = std::move(H_new);
  }

  result.mu = std::move(mu);
  result.omega = std::move(omega);
  result.sigma = std::move(sigma);
  result.omega_old = std::move(omega_old);
  result.history.emplace_back("tau_b", std::move(tau_b_vec));
  result.history.emplace_back("criterion", std::move(criterion_vec));
  result.hyper = {{"tau_b", tau_b},
                  {"c_pi_p", shapes.c_pi_p},
                  {"d_pi_p", shapes.d_pi_p},
                  {"a_posterior_tau_b", a_posterior_tau_b},
                  {"b_posterior_tau_b", b_posterior_tau_b}};
  return result;
}

}  // namespace dravik
