// The scale remap that both alpha-remap models run after every sweep.
#ifndef DRAVIK_ALPHA_REMAP_H
#define DRAVIK_ALPHA_REMAP_H

#include <cmath>

#include "core.h"
#include "history.h"

namespace dravik {

// Folds the fitted scale factor alpha back into the posterior, so that the
// multiplier is 1 again: the slab means scale by alpha and their sds by
// |alpha|, the slab precision by 1 / alpha^2, the prior mean of alpha is
// re-centred, and w = omega o mu follows the means.
inline void fold_alpha(double alpha, const arma::vec& omega, arma::vec& mu,
                       arma::vec& sigma, arma::vec& w, double& tau_b,
                       double& mu_alpha) {
  mu *= alpha;
  sigma *= std::abs(alpha);
  tau_b = tau_b / (alpha * alpha);
  mu_alpha = 1.0 - (alpha - mu_alpha);
  w = omega % mu;
}

// From a slab precision far from its fixed point alpha approaches 1
// slowly, log(alpha) shrinking by a near-constant ratio r per sweep, and a
// fit stopped on settled coefficients would wait hundreds of sweeps for its
// inclusion probabilities to settle. Every `every` sweeps the multipliers
// still to come are therefore taken as one, log A = log(alpha) r / (1 - r)
// with r from the last two sweeps (capped at 0.99), to be folded in as the
// remap folds alpha. Where log(alpha) does not shrink steadily (r outside
// (0, 1), or alpha not positive) nothing is folded. Near its fixed point
// the multiplier can cycle about 1 under the jumps (sub-models of
// MASS::Boston never settled without this): a jump after which the
// multiplier is no nearer 1, or on the other side, halves every later jump.
class AlphaJumps {
 public:
  explicit AlphaJumps(Count every) : every_(every) {}
  // log A to fold after sweep `sweep` (0-based), 0 when none is due;
  // `alpha` holds every sweep's multiplier so far.
  double after_sweep(Count sweep, const History& alpha) {
    if (every_ == 0 || (sweep + 1) % every_ != 0) return 0.0;
    const double* a = alpha.data();
    const double first = a[sweep + 1 - every_];
    if (jumped_ && first > 0.0 &&
        (sign_of(std::log(first)) != side_ ||
         std::abs(std::log(first)) >= size_)) {
      damping_ = damping_ / 2.0;
    }
    jumped_ = false;
    if (every_ < 2 || !(a[sweep - 1] > 0.0 && a[sweep] > 0.0)) return 0.0;
    const double last = std::log(a[sweep]);
    const double r = last / std::log(a[sweep - 1]);
    if (!(std::isfinite(r) && r > 0.0 && r < 1.0)) return 0.0;
    const double capped = r < 0.99 ? r : 0.99;
    jumped_ = true;
    side_ = sign_of(last);
    size_ = std::abs(last);
    return damping_ * last * capped / (1.0 - capped);
  }

 private:
  static double sign_of(double x) {
    return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
  }
  Count every_;
  double damping_ = 1.0;
  bool jumped_ = false;
  double side_ = 0.0;
  double size_ = 0.0;
};

}  // namespace dravik

#endif
