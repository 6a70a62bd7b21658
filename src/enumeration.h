// The exact posterior of the spike-and-slab linear regression on a small
// design, by visiting all 2^p models:
//   y ~ N(Z b, I / tau),  b_j ~ pi N(0, v) + (1 - pi) delta_0,
// from the Gram matrix G = Z'Z and c = Z'y alone (a weighted regression
// passes Z'WZ and Z'Wy with tau = 1). The models are visited in Gray-code
// order, so each one adds or drops one predictor of the last, and the
// inverse of the included block of the posterior precision, its log
// determinant and the posterior mean are updated in O(k^2) for k included
// predictors; nothing costs O(p^3) per model.
#ifndef DRAVIK_ENUMERATION_H
#define DRAVIK_ENUMERATION_H

#include "core.h"

namespace dravik {

// The largest p enumerated: 2^p models, each up to p^2 work, and with
// `keep_models` 2^p doubles of memory.
const arma::uword kMaxEnumerated = 25;

struct ExactPosterior {
  arma::vec pip;     // P(b_j != 0 | y)
  arma::vec mean;    // E[b_j | y]
  arma::vec second;  // E[b_j^2 | y]
  // log of prior times marginal likelihood of every model, less that of
  // the empty model, by the mask of its predictors (bit j: predictor j);
  // empty unless asked for
  arma::vec log_weight;
  // log of the evidence of the model against that of no predictors
  double log_bayes_factor;
};

ExactPosterior enumerate_models(const arma::mat& gram, const arma::vec& zty,
                                double tau, double v, double pi,
                                bool keep_models, InterruptCheck check);

}  // namespace dravik

#endif
