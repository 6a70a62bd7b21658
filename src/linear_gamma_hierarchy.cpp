// Linear spike-and-slab regression with a Gamma hyperprior on the common
// slab precision, fitted by coordinate-ascent variational inference.

#include <cmath>

#include "column_types.h"
#include "linear_sweep.h"
#include "models.h"
#include "numerics.h"
#include "sweep_loop.h"

namespace dravik {

// Alternates two closed-form steps until the loop stops: a linear_sweep over the coefficients with
// tau_b held fixed, then an update of tau_b from their expected squares. The returned sigma
// therefore rests on the tau_b that the last sweep read, not on the one updated after it.
template <class Columns>
FitResult run_linear_gamma_hierarchy(const Columns& X, const arma::vec& y,
                                     arma::vec mu, arma::vec omega,
                                     const LinearGammaHierarchyPriors& priors,
                                     const IndexVector& update_order,
                                     const FitControl& control) {
  const arma::uword p = X.n_cols();
  const double p_dbl = static_cast<double>(p);
  const double tau_e = priors.tau_e;

  SweepLoop loop(omega, control);
  LinearSetup setup = linear_setup(X, y, mu, omega);
  arma::vec& w = setup.w;

  double tau_b = priors.a_prior_tau_b / priors.b_prior_tau_b;
  History tau_b_vec(control.max_iter);
  // The shape gains one half per column whatever omega is, so it is computed once: 10 columns and
  // a prior shape of 1 give 6. Only the rate changes between sweeps.
  const double a_posterior_tau_b = p_dbl * 0.5 + priors.a_prior_tau_b;
  double b_posterior_tau_b = priors.b_prior_tau_b;
  BetaShapes shapes = {priors.c_pi, priors.d_pi};
  // The sweep recomputes sigma[j] at each visit, so these starting values last only for columns
  // not yet visited.
  arma::vec sigma = slab_sds(setup.xtx, tau_b, tau_e);

  const LinearProblem<Columns> problem = {
      X,     setup.Xty, setup.xtx, update_order,
      tau_e, log_odds(priors.c_pi, priors.d_pi), control.check_interrupt};
  while (loop.running()) {
    loop.start_sweep(omega, w);
    linear_sweep(problem, tau_b, mu, omega, sigma, w, setup.Xw, setup.shift,
                 NULL);
    // The shapes as the last visit left them: the sum of omega is needed only
    // here, not at every visit.
    if (p > 0) shapes = inclusion_shapes(omega.memptr(), p, priors.c_pi,
                                         priors.d_pi);

    // E[b_j^2] given the slab, and the prior's mean square where the
    // coefficient is excluded.
    const double prior_sq =
        b_posterior_tau_b / ((a_posterior_tau_b - 1.0) * tau_e);
    arma::vec expected_sq(p);
    for (arma::uword k = 0; k < p; ++k) {
      // With mu 2, sigma 1, omega 0.25 and prior_sq 0.4 this is 5 * 0.25 + 0.75 * 0.4 = 1.55.
      // prior_sq still uses the rate from before this sweep's update.
      expected_sq[k] = (mu[k] * mu[k] + sigma[k] * sigma[k]) * omega[k] +
                       (1.0 - omega[k]) * prior_sq;
    }
    const double sum_sq = sum_even_odd(expected_sq.memptr(), p);
    // The slab's precision is tau_e * tau_b, hence the factor tau_e. A sum_sq of 2, tau_e of 2 and
    // prior rate of 1 give 3, and a shape of 6 then makes tau_b 2.
    b_posterior_tau_b = sum_sq * (tau_e * 0.5) + priors.b_prior_tau_b;
    tau_b = a_posterior_tau_b / b_posterior_tau_b;
    tau_b_vec.record(loop.sweep(), tau_b);
    loop.end_sweep(omega, w, true);
  }

  return loop.finish(std::move(mu), std::move(omega), std::move(sigma),
                     {{"tau_b", tau_b_vec}},
                     {{"tau_b", tau_b},
                      {"c_pi_p", shapes.c_pi_p},
                      {"d_pi_p", shapes.d_pi_p},
                      {"a_posterior_tau_b", a_posterior_tau_b},
                      {"b_posterior_tau_b", b_posterior_tau_b}});
}

#define DRAVIK_LINEAR_GAMMA_HIERARCHY(Columns)           \
  template DRAVIK_MODEL_FIT(run_linear_gamma_hierarchy,  \
                            LinearGammaHierarchyPriors, Columns);
// The template's body is in a source file, so each column source needs its instantiation here.
DRAVIK_FOR_EACH_LINEAR_COLUMNS(DRAVIK_LINEAR_GAMMA_HIERARCHY)

}  // namespace dravik
