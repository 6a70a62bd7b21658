// The credible-set step's pieces that sit between reads of the design:
// each effect's members from its seed's products with every column, the
// effects' start where the fit left them, the fit without the effects'
// predictors (the background held through the rounds), and the shared
// posterior put together from the background and the settled effects.
// The reads themselves are the caller's (r_set_step.h); nothing here
// grows like p^2 or keeps a p-long vector per effect.
#ifndef DRAVIK_SET_STEP_H
#define DRAVIK_SET_STEP_H

#include <vector>

#include "core.h"
#include "effect_rounds.h"

namespace dravik {

// The fit the step starts from, on the standardised scale, p entries each.
struct StepFit {
  arma::vec pip, mean, var;
};

// Whether predictor j belongs to seed `seed`'s neighbourhood given their
// product `cross`: j is the seed, or j is no seed (`claimed` marks the
// seeds), its column varies (xtx > 0) and its correlation with the seed,
// cross / sqrt(norm2_j norm2_seed), is at least `neighbourhood` in
// absolute value.
bool in_neighbourhood(double cross, arma::uword j, arma::uword seed,
                      const std::vector<char>& claimed, const arma::vec& norm2,
                      const arma::vec& xtx, double neighbourhood);

// The seeds marked among p predictors.
std::vector<char> claimed_by(const arma::uvec& seeds, arma::uword p);

// The members of seed `seed` (0-based predictor), increasing:
// in_neighbourhood() over the p predictors, whose products with the seed
// `cross` holds.
arma::uvec seed_neighbourhood(const double* cross, arma::uword seed,
                              const arma::uvec& seeds, const arma::vec& norm2,
                              const arma::vec& xtx, double neighbourhood);

// The predictors some effect sits on, increasing.
arma::uvec members_union(const std::vector<arma::uvec>& members,
                         arma::uword p);

// Each effect on its seed alone with the slab moments of that predictor,
// its part of the linear predictor the seed's column (`seed_z`, n x K)
// times the slab mean, and the probability that it exists, the fit's
// inclusion summed over its members (capped at 1). `index` is
// members_union(); an effect's `at` are its members' positions in it.
std::vector<RoundEffect> starting_effects(
    const std::vector<arma::uvec>& members, const arma::uvec& seeds,
    const arma::uvec& index, const StepFit& fit, const arma::mat& seed_z);

// The fit with every predictor of `index` taken out (its pip, mean and
// var set to 0).
StepFit background_fit(const StepFit& fit, const arma::uvec& index);

// The shared posterior: the background, each effect's part added where it
// sits, in the order of the effects (`members` of the effects by their
// `origin`, 1-based); variances held at 0 or above.
StepFit shared_posterior(const StepFit& background,
                         const std::vector<RoundEffect>& effects,
                         const std::vector<arma::uvec>& members);

}  // namespace dravik

#endif
