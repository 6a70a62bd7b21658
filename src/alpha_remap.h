// The scale remap that both alpha-remap models run after every sweep.
#ifndef DRAVIK_ALPHA_REMAP_H
#define DRAVIK_ALPHA_REMAP_H

#include <cmath>

#include "core.h"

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

}  // namespace dravik

#endif
