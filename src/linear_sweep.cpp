/*
 * Prepares a linear fit and runs its coordinate updates for a tau_b that the caller holds fixed
 * during a sweep. A model calls linear_setup once, takes its first sigma from slab_sds, then calls
 * linear_sweep repeatedly. visit_columns hands each update a dot product without the visited
 * coordinate and folds the returned change back into Xw. Xw, shift and w must therefore stay in
 * step between calls.
 */
#include "linear_sweep.h"

#include <cmath>

#include "errors.h"
#include "column_types.h"
#include "numerics.h"

namespace dravik {

template <class Columns>
LinearSetup linear_setup(const Columns& X, const arma::vec& y,
                         const arma::vec& mu, const arma::vec& omega) {
  const arma::uword n = X.n_rows();
  const arma::uword p = X.n_cols();
  if (y.n_elem != n) {
    throw_size_mismatch("matrix multiplication", 1, y.n_elem, n, p);
  }
  if (mu.n_elem != omega.n_elem) {
    throw_size_mismatch("element-wise multiplication", omega.n_elem, 1,
                        mu.n_elem, 1);
  }
  LinearSetup s;
  s.w = omega % mu;
  // mu and omega have equal lengths by now, so this one check ties both to the columns of X.
  // X.setup gets bare pointers, which carry no lengths.
  if (s.w.n_elem != p) {
    throw_size_mismatch("matrix multiplication", n, p, s.w.n_elem, 1);
  }
  s.Xty.set_size(p);
  s.xtx.set_size(p);
  s.Xw.set_size(n);
  arma::vec& xtx = s.xtx;
  X.setup(y.memptr(), s.w.memptr(), s.Xty.memptr(), xtx.memptr(),
          s.Xw.memptr(), s.shift);
  X.repair_squares(xtx.memptr());
  return s;
}

arma::vec slab_sds(const arma::vec& xtx, double tau_b, double tau_e) {
  arma::vec sigma(xtx.n_elem);
  for (arma::uword j = 0; j < xtx.n_elem; ++j) {
    // With xtx 99, tau_b 1 and tau_e 4 this is 1 / sqrt(400) = 0.05.
    sigma[j] = 1.0 / std::sqrt((xtx[j] + tau_b) * tau_e);
  }
  return sigma;
}

template <class Columns>
void linear_sweep(const LinearProblem<Columns>& problem, double tau_b,
                  arma::vec& mu, arma::vec& omega, arma::vec& sigma,
                  arma::vec& w, arma::vec& Xw, PredictorShift& shift,
                  PredictorVariance* variance) {
  const Columns& X = problem.X;
  const arma::uword visits = mu.n_elem;
  const double tau_e = problem.tau_e;
  const double sqrt_prior_precision = std::sqrt(tau_e * tau_b);
  double* xw = Xw.memptr();
  double* t = variance != NULL ? variance->t.memptr() : NULL;
  X.begin_sweep(xw, t, shift);
  visit_columns(problem, visits, w, xw, t, shift,
                [&](arma::uword j, double dot_without_j) {
    // Recomputed at each visit because tau_b may have changed since the last sweep.
    const double sd = 1.0 / std::sqrt((problem.xtx[j] + tau_b) * tau_e);
    sigma[j] = sd;
    // tau_e cancels, leaving the residual dot product over xtx[j] + tau_b: (30 - 10) / 100 = 0.2
    // in the example of slab_sds.
    mu[j] = (problem.Xty[j] - dot_without_j) * ((sd * sd) * tau_e);

    // Inclusion log-odds: the prior odds plus the log Bayes factor of the
    // slab, 1/2 + ln(sigma sqrt(tau_e tau_b)) + (mu / sigma)^2 / 2.
    const double log_odds_j = (problem.log_prior_odds + 0.5) +
                              std::log(sqrt_prior_precision * sigma[j]);
    const double z = mu[j] / sigma[j];
    // Continuing with mu 0.2 and sigma 0.05, z is 4 and adds 8. Prior odds of 1 to 99 give -4.595
    // + 0.5 + ln(2 * 0.05) = -6.398, so omega is sigmoid(1.602), about 0.83.
    omega[j] = sigmoid((z * z) * 0.5 + log_odds_j);

    double bv_delta = 0.0;
    if (variance != NULL) {
      const double bv = coefficient_variance(mu[j], omega[j], sigma[j]);
      // t is corrected by differences, so the old variance must be read before it is overwritten.
      bv_delta = bv - variance->beta_var[j];
      variance->beta_var[j] = bv;
    }
    // w[j] is left untouched here, since visit_columns still needs the old value to form the
    // change in Xw.
    return VisitChange{omega[j] * mu[j], bv_delta};
  });
}

#define DRAVIK_LINEAR_SWEEP(Columns)                                       \
  template LinearSetup linear_setup<Columns>(                              \
      const Columns&, const arma::vec&, const arma::vec&, const arma::vec&); \
  template void linear_sweep<Columns>(                                     \
      const LinearProblem<Columns>&, double, arma::vec&, arma::vec&,       \
      arma::vec&, arma::vec&, arma::vec&, PredictorShift&,                 \
      PredictorVariance*);
DRAVIK_FOR_EACH_LINEAR_COLUMNS(DRAVIK_LINEAR_SWEEP)

}  // namespace dravik
