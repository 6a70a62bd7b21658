// See set_step.h. The arithmetic follows R/shared_inclusion.R's fallback
// for designs whose members are too many to keep.

#include "set_step.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dravik {

bool in_neighbourhood(double cross, arma::uword j, arma::uword seed,
                      const std::vector<char>& claimed, const arma::vec& norm2,
                      const arma::vec& xtx, double neighbourhood) {
  // The seed is itself marked in `claimed`, so this test must come first or a seed would be left
  // out of its own neighbourhood.
  if (j == seed) return true;
  // Leaving out constant columns here also keeps them away from the division below.
  if (claimed[j] || !(xtx[j] > 0)) return false;
  // With cross = -6 and squared norms 4 and 16 the cosine is -6 / 8 = -0.75, which passes a
  // threshold of 0.7 because the sign is dropped.
  const double cosine = cross / std::sqrt(norm2[j] * norm2[seed]);
  return std::abs(cosine) >= neighbourhood;
}

std::vector<char> claimed_by(const arma::uvec& seeds, arma::uword p) {
  std::vector<char> claimed(p, 0);
  for (arma::uword k = 0; k < seeds.n_elem; ++k) claimed[seeds[k]] = 1;
  return claimed;
}

arma::uvec seed_neighbourhood(const double* cross, arma::uword seed,
                              const arma::uvec& seeds, const arma::vec& norm2,
                              const arma::vec& xtx, double neighbourhood) {
  const arma::uword p = xtx.n_elem;
  const std::vector<char> claimed = claimed_by(seeds, p);
  std::vector<arma::uword> near;
  for (arma::uword j = 0; j < p; ++j) {
    if (in_neighbourhood(cross[j], j, seed, claimed, norm2, xtx,
                         neighbourhood)) {
      near.push_back(j);
    }
  }
  return arma::uvec(near);
}

// Marking first and collecting afterwards gives each predictor once and in increasing order, which
// the walk in starting_effects() relies on.
arma::uvec members_union(const std::vector<arma::uvec>& members,
                         arma::uword p) {
  std::vector<char> used(p, 0);
  for (const arma::uvec& m : members) {
    for (arma::uword j : m) used[j] = 1;
  }
  std::vector<arma::uword> out;
  for (arma::uword j = 0; j < p; ++j) {
    if (used[j]) out.push_back(j);
  }
  return arma::uvec(out);
}

std::vector<RoundEffect> starting_effects(
    const std::vector<arma::uvec>& members, const arma::uvec& seeds,
    const arma::uvec& index, const StepFit& fit, const arma::mat& seed_z) {
  std::vector<RoundEffect> out;
  for (arma::uword k = 0; k < seeds.n_elem; ++k) {
    const arma::uword j = seeds[k];
    const arma::uvec& m = members[k];
    RoundEffect e;
    e.at.set_size(m.n_elem);
    // both increasing: one walk finds every member's position
    arma::uword i = 0;
    // The inner loop has no end test: every member must occur in `index`, and both must be
    // increasing. With index 2, 5, 7, 9 and members 5, 9 the positions are 1 and 3.
    for (arma::uword c = 0; c < m.n_elem; ++c) {
      while (index[i] != m[c]) ++i;
      e.at[c] = i;
    }
    // The fit's moments include the chance of being zero, so dividing by pip gives those of the
    // slab alone. With pip 0.5, mean 1 and var 1.5, the slab mean is 2 and the second moment (1.5
    // + 1) / 0.5 = 5. A seed's pip must be above 0.
    const double slab = fit.mean[j] / fit.pip[j];
    const double second = (fit.var[j] + fit.mean[j] * fit.mean[j]) / fit.pip[j];
    e.alpha.zeros(m.n_elem);
    e.mu.zeros(m.n_elem);
    e.mu2.zeros(m.n_elem);
    for (arma::uword c = 0; c < m.n_elem; ++c) {
      if (m[c] == j) {
        e.alpha[c] = 1;
        e.mu[c] = slab;
        e.mu2[c] = second;
      }
    }
    e.prior.ones(m.n_elem);
    e.v = second;
    e.log_bf = std::numeric_limits<double>::quiet_NaN();
    double held = 0;
    for (arma::uword c = 0; c < m.n_elem; ++c) held += fit.pip[m[c]];
    e.weight = std::min(1.0, held);
    e.xb = seed_z.col(k) * slab;
    // shared_posterior() finds an effect's members through this number and not its place in the
    // vector, so effects may be dropped or reordered in between.
    e.origin = k + 1;
    out.push_back(e);
  }
  return out;
}

// Without this, shared_posterior() would count these predictors twice, once from the fit and once
// from the effects.
StepFit background_fit(const StepFit& fit, const arma::uvec& index) {
  StepFit out = fit;
  for (arma::uword j : index) {
    out.pip[j] = 0;
    out.mean[j] = 0;
    out.var[j] = 0;
  }
  return out;
}

StepFit shared_posterior(const StepFit& background,
                         const std::vector<RoundEffect>& effects,
                         const std::vector<arma::uvec>& members) {
  const arma::uword p = background.pip.n_elem;
  // Holds the probability that nothing includes the predictor. From a background pip of 0, effects
  // with 0.5 and 0.4 leave 0.5 * 0.6 = 0.3, so the pip is 0.7.
  arma::vec keep_out = 1 - background.pip;
  arma::vec mean(p, arma::fill::zeros), var(p, arma::fill::zeros);
  for (const RoundEffect& e : effects) {
    const arma::uvec& m = members[e.origin - 1];
    for (arma::uword c = 0; c < m.n_elem; ++c) {
      const double wa = e.weight * e.alpha[c];
      const double part = wa * e.mu[c];
      keep_out[m[c]] *= 1 - wa;
      mean[m[c]] += part;
      // Second moment minus squared mean: with wa = 0.4, mu = 2 and mu2 = 5 this adds 2 - 0.64 =
      // 1.36. Summing over effects treats them as independent.
      var[m[c]] += wa * e.mu2[c] - part * part;
    }
  }
  StepFit out;
  out.pip = 1 - keep_out;
  out.mean = background.mean + mean;
  // Rounding in that subtraction can leave a tiny negative variance.
  out.var = arma::clamp(background.var + var, 0,
                        std::numeric_limits<double>::infinity());
  return out;
}

}  // namespace dravik
