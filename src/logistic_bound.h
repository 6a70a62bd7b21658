// The quadratic (Jaakkola-Jordan) bound on the logistic likelihood that
// the logistic models share: its weights and a fit's set-up.
#ifndef DRAVIK_LOGISTIC_BOUND_H
#define DRAVIK_LOGISTIC_BOUND_H

#include <cmath>

#include "core.h"
#include "column_source.h"
#include "errors.h"

namespace dravik {

// Weight of the quadratic bound, tanh(xi/2) / (4 xi), with its limit 1/8 at
// xi = 0 (an all-zero row of X or a predictor with no variance).
inline double bound_weight(double xi) {
  if (xi == 0.0) return 0.125;
  return (std::tanh(xi * 0.5) * 0.25) / xi;
}

// The weight of row k: 1 without weights.
inline double row_weight(const arma::vec& weights, arma::uword k) {
  return weights.is_empty() ? 1.0 : weights[k];
}

// What set-up derives from X, y and the start.
struct LogisticSetup {
  arma::vec w;          // omega o mu
  arma::vec sigma;      // all 1 until the first sweep sets it
  arma::vec Xt_kappa;   // (y - 0.5)' X
  arma::vec Xw;         // X * w
  PredictorShift shift;  // the scalars of Xw the source keeps apart
  arma::vec xi;         // the bound's parameters, all 1 at the start
  arma::vec lambda_xi;  // their weights
};

// Checks that mu, omega and y fit X (in that order, with the matrix
// library's messages), then forms the set-up quantities in one pass over X.
template <class Columns>
inline LogisticSetup logistic_setup(const Columns& X, const arma::vec& y,
                             const arma::vec& mu, const arma::vec& omega,
                             const arma::vec& weights) {
  const arma::uword n = X.n_rows();
  const arma::uword p = X.n_cols();
  if (omega.n_elem != mu.n_elem) {
    throw_size_mismatch("element-wise multiplication", omega.n_elem, 1,
                        mu.n_elem, 1);
  }
  LogisticSetup s;
  s.w = omega % mu;
  s.sigma = omega * 0.0 + 1.0;
  if (s.w.n_elem != p) {
    throw_size_mismatch("matrix multiplication", n, p, s.w.n_elem, 1);
  }
  if (y.n_elem != n) {
    throw_size_mismatch("matrix multiplication", 1, y.n_elem, n, p);
  }
  if (!weights.is_empty() && weights.n_elem != n) {
    throw_size_mismatch("element-wise multiplication", weights.n_elem, 1, n,
                        1);
  }
  const arma::vec kappa =
      weights.is_empty() ? arma::vec(y - 0.5) : arma::vec((y - 0.5) % weights);
  s.Xt_kappa.set_size(p);
  s.Xw.set_size(n);
  X.setup(kappa.memptr(), s.w.memptr(), s.Xt_kappa.memptr(), NULL,
          s.Xw.memptr(), s.shift);
  s.xi.ones(y.n_elem);
  s.lambda_xi.set_size(y.n_elem);
  for (arma::uword k = 0; k < n; ++k) {
    s.lambda_xi[k] = bound_weight(s.xi[k]) * row_weight(weights, k);
  }
  return s;
}

// The bound's parameters at their best for the posterior: xi^2 the expected
// square of the linear predictor, Xw^2 + t with t = (X o X) Var(b).
inline void update_bound(const arma::vec& Xw, const arma::vec& t,
                         const arma::vec& weights, arma::vec& xi,
                         arma::vec& lambda_xi) {
  for (arma::uword k = 0; k < Xw.n_elem; ++k) {
    // An expected square cannot be negative; rounding can make it so.
    const double expected_sq = Xw[k] * Xw[k] + t[k];
    xi[k] = expected_sq > 0.0   ? std::sqrt(expected_sq)
            : expected_sq == expected_sq ? 0.0
                                         : expected_sq;
    lambda_xi[k] = bound_weight(xi[k]) * row_weight(weights, k);
  }
}

}  // namespace dravik

#endif
