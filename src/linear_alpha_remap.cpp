// Linear spike-and-slab regression in which, after every sweep, one scale
// factor alpha of the fitted predictor is estimated and folded back into the
// coefficients and the slab precision.

#include <cmath>

#include "alpha_remap.h"
#include "column_types.h"
#include "linear_sweep.h"
#include "models.h"
#include "numerics.h"
#include "sweep_loop.h"

namespace dravik {

namespace {

// Where W_squared takes its sum of (X o X) Var(b) from. The plain matrix of
// the entry point keeps t = (X o X) Var(b) by rows through its sweeps, as
// it always has (its results stay the same to the last bit). The
// standardised sources of the front door sum Var(b_j) ||z_j||^2 over the
// columns after the sweep instead: the same sum up to rounding, and their
// sweeps neither load nor store t, which for one-byte codes is a third of a
// sweep's stores.
template <class Columns>
struct VariancesByRows {
  static const bool kRows = true;
};
template <class C>
struct VariancesByRows<StandardisedColumns<C> > {
  static const bool kRows = false;
};

// sum_j Var(b_j) xtx[j], the coefficients' variances as the sweep left them.
double column_variances(const arma::vec& mu, const arma::vec& omega,
                        const arma::vec& sigma, const arma::vec& xtx) {
  double s = 0.0;
  for (arma::uword j = 0; j < xtx.n_elem; ++j) {
    s += coefficient_variance(mu[j], omega[j], sigma[j]) * xtx[j];
  }
  return s;
}

}  // namespace

template <class Columns>
FitResult run_linear_alpha_remap(const Columns& X, const arma::vec& y,
                                 arma::vec mu, arma::vec omega,
                                 const LinearAlphaRemapPriors& priors,
                                 const IndexVector& update_order,
                                 const FitControl& control) {
  const arma::uword n = X.n_rows();
  const arma::uword p = X.n_cols();
  const double n_dbl = static_cast<double>(n);
  const double tau_alpha = priors.tau_alpha;
  const double tau_e = priors.tau_e;

  SweepLoop loop(omega, control);
  LinearSetup setup = linear_setup(X, y, mu, omega);
  arma::vec& w = setup.w;
  arma::vec& Xw = setup.Xw;

  BetaShapes shapes = {priors.c_pi, priors.d_pi};
  History alpha_vec(control.max_iter);
  History mu_alpha_vec(control.max_iter);
  History W_squared_vec(control.max_iter);
  const double yy_n = response_square(X, y) / n_dbl;
  double tau_b = priors.tau_b;
  double mu_alpha = priors.mu_alpha;
  arma::vec sigma = slab_sds(setup.xtx, tau_b, tau_e);
  double alpha = 1.0;
  double alpha_prev = 1.0;

  const LinearProblem<Columns> problem = {
      X,     setup.Xty, setup.xtx, update_order,
      tau_e, log_odds(priors.c_pi, priors.d_pi), control.check_interrupt};
  // W_squared needs t = (X o X) * beta_var. The sweeps keep it current as
  // they keep Xw, so that no sweep needs a second pass over X.
  arma::vec beta_var(p), t(n), scratch(n);
  for (arma::uword j = 0; j < p; ++j) {
    beta_var[j] = coefficient_variance(mu[j], omega[j], sigma[j]);
  }
  const bool by_rows = VariancesByRows<Columns>::kRows;
  if (by_rows) {
    X.products(w.memptr(), beta_var.memptr(), scratch.memptr(), t.memptr());
  }
  PredictorVariance variance = {beta_var, t};
  AlphaJumps jumps(priors.extrapolate_every);
  while (loop.running()) {
    const Count sweep = loop.sweep();
    loop.start_sweep(omega, w);
    linear_sweep(problem, tau_b, mu, omega, sigma, w, Xw, setup.shift,
                 by_rows ? &variance : NULL);
    X.settle(Xw.memptr(), by_rows ? t.memptr() : NULL, setup.shift);
    // The shapes as the last visit left them: the sum of omega is needed only
    // here, not at every visit.
    if (p > 0) shapes = inclusion_shapes(omega.memptr(), p, priors.c_pi,
                                         priors.d_pi);

    const double yXw = fitted_dot_response(X, y, Xw, w);
    const double W_squared =
        by_rows ? fitted_second_moment(X, Xw, t, w)
                : fitted_square(X, Xw, w) +
                      column_variances(mu, omega, sigma, setup.xtx);
    W_squared_vec.record(sweep, W_squared);

    alpha = (yXw + tau_alpha * mu_alpha) / (tau_alpha + W_squared);
    alpha_vec.record(sweep, alpha);
    fold_alpha(alpha, omega, mu, sigma, w, tau_b, mu_alpha);
    mu_alpha_vec.record(sweep, mu_alpha);
    // The remap scales every mean by alpha and every variance by alpha^2,
    // and so Xw and t, without a pass over X.
    Xw *= alpha;
    X.resync(Xw.memptr(), setup.shift);
    for (arma::uword j = 0; j < p; ++j) {
      beta_var[j] = coefficient_variance(mu[j], omega[j], sigma[j]);
    }
    t *= alpha * alpha;

    // Once the fitted signal is ten times the mean square of the response,
    // the next sweep compares alpha with 1 instead of with this alpha.
    const double fitted_sq = fitted_square(X, Xw, w);
    const double alpha_next =
        ((fitted_sq / n_dbl) / 10.0 > yy_n && sweep > 99) ? 1.0 : alpha;

    // Alpha still rising means the fit is still growing its coefficients.
    const double alpha_rise = alpha - alpha_prev;
    loop.end_sweep(omega, w, std::isfinite(alpha_rise) && alpha_rise <= 0.0);
    alpha_prev = alpha_next;
    const double jump = loop.running() ? jumps.after_sweep(sweep, alpha_vec)
                                       : 0.0;
    if (jump != 0.0) {
      // folded as the remap folds alpha: Xw and t follow without a pass
      const double scale = std::exp(jump);
      mu *= scale;
      sigma *= scale;
      w = omega % mu;
      tau_b = tau_b / std::exp(2.0 * jump);
      mu_alpha = mu_alpha - jump;
      Xw *= scale;
      X.resync(Xw.memptr(), setup.shift);
      for (arma::uword j = 0; j < p; ++j) {
        beta_var[j] = coefficient_variance(mu[j], omega[j], sigma[j]);
      }
      t *= scale * scale;
    }
  }

  return loop.finish(std::move(mu), std::move(omega), std::move(sigma),
                     {{"alpha", alpha_vec},
                      {"mu_alpha", mu_alpha_vec},
                      {"W_squared", W_squared_vec}},
                     {{"tau_b", tau_b},
                      {"c_pi_p", shapes.c_pi_p},
                      {"d_pi_p", shapes.d_pi_p},
                      {"mu_alpha", mu_alpha},
                      {"tau_alpha", tau_alpha},
                      {"alpha", alpha}});
}

#define DRAVIK_LINEAR_ALPHA_REMAP(Columns)           \
  template DRAVIK_MODEL_FIT(run_linear_alpha_remap,  \
                            LinearAlphaRemapPriors, Columns);
DRAVIK_FOR_EACH_LINEAR_COLUMNS(DRAVIK_LINEAR_ALPHA_REMAP)

}  // namespace dravik
