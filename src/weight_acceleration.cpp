/*
 * Speeds up the weights' EM steps in cycles of up to three sweeps: two plain ones supply p0, p1
 * and p2, and a third tries the extrapolated weights, which stand or fall by the bound. The caller
 * must run each sweep at the pi the previous call left.
 */
#include "weight_acceleration.h"

#include <cmath>

namespace dravik {

arma::vec squarem_weights(const arma::vec& p0, const arma::vec& p1,
                          const arma::vec& p2) {
  const arma::vec r = p1 - p0;
  const arma::vec v = p2 - 2.0 * p1 + p0;
  const double rn = arma::norm(r), vn = arma::norm(v);
  if (!(vn > 0.0) || !(rn > 0.0)) return p2;
  double a = -rn / vn;
  if (!(a < -1.0)) return p2;
  for (int tries = 0; tries < 20; ++tries) {
    arma::vec out = p0 - 2.0 * a * r + a * a * v;
    bool ok = out.is_finite();
    for (arma::uword k = 0; ok && k < out.n_elem; ++k) {
      if (p2[k] > 0.0 ? !(out[k] > 0.0) : out[k] != 0.0) ok = false;
    }
    if (ok) return out / arma::accu(out);
    // Halves the distance to -1, where the formula gives p2: a = -5 becomes -3, then -2.
    a = 0.5 * (a - 1.0);
  }
  return p2;
}

WeightAcceleration::Step WeightAcceleration::after_sweep(
    const arma::vec& used, arma::vec& pi, double elbo) {
  if (!on_) return kPlain;
  switch (phase_) {
    case 0:
      p0_ = used;
      phase_ = 1;
      return kPlain;
    case 1: {
      // used is p1, pi is p2
      const arma::vec proposal = squarem_weights(p0_, used, pi);
      if (!std::isfinite(elbo) || arma::approx_equal(proposal, pi, "absdiff",
                                                     0.0)) {
        phase_ = 0;
        return kPlain;
      }
      saved_pi_ = pi;
      saved_elbo_ = elbo;
      pi = proposal;
      phase_ = 2;
      ++tried_;
      return kSave;
    }
    default:
      phase_ = 0;
      // A NaN bound fails this test, so its extrapolation is undone too.
      if (elbo >= saved_elbo_) {
        ++kept_;
        return kPlain;
      }
      pi = saved_pi_;
      return kUndo;
  }
}

}  // namespace dravik
