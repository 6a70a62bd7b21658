// The rounds of the credible-set step (R/shared_inclusion.R): every effect
// refitted in turn as a single-effect regression on the residual without
// it, then the noise precision (linear) or the intercept (logistic, on the
// likelihood expanded about the current linear predictor), until no
// effect's inclusion moves by `tol`; then
// pairs of effects that settled on one signal merged when the evidence
// bound allows. Everything is read from the members' columns, kept in
// memory by the caller: a round costs O(sum of members x n), no pass over
// the design.
#ifndef DRAVIK_EFFECT_ROUNDS_H
#define DRAVIK_EFFECT_ROUNDS_H

#include <vector>

#include "core.h"

namespace dravik {

// One effect over its members: `at` their positions among the kept
// columns (increasing, as the predictors), `alpha`, `mu`, `mu2` over them.
struct RoundEffect {
  arma::uvec at;
  arma::vec alpha, mu, mu2, prior;
  double v, log_bf, weight;
  arma::vec xb;       // Z_m (alpha o mu), its part of the linear predictor
  arma::uword origin; // its position among the effects the caller passed
};

struct RoundsData {
  arma::mat z;               // the kept columns, one per predictor
  arma::vec y;               // response (scaled, or 0/1)
  arma::vec xtx;             // Z_j'Z_j of the kept columns
  arma::vec row_weights;     // binomial weights of the rows (n entries)
  arma::vec fitted_bg;       // the background's (and fixed) linear predictor
  arma::vec background_var;  // the background's variances, kept columns
  arma::vec background_squares;  // (Z o Z) background var (logistic)
  double background_rss;     // sum_j xtx_j background var_j (linear)
  double v;                  // prior variance of every effect
  double observations;
  bool weighed, logistic;
};

struct RoundsState {
  std::vector<RoundEffect> effects;
  double b0, tau;
  int rounds;
  bool converged;
};

// Rounds until settled or `max_rounds`, then the merges of collapsed
// pairs; effects whose prior variance went to zero are dropped.
void settle_effects(const RoundsData& data, RoundsState& state,
                    int max_rounds, double tol, InterruptCheck check);

}  // namespace dravik

#endif
