// Gibbs sweeps over the linear adaptive model's own posterior at fixed
// weights and noise variance. The factorised posterior's means are poor
// on correlated columns (interactions, neighbouring markers): each
// coordinate is set as if the others were known, so the fit keeps one of
// a correlated group and drops the rest even where the prior would spread
// the effect. Sampling the coefficients in turn, each from its exact
// conditional given the others' draws, reaches the posterior the prior
// defines; the summaries kept are Rao-Blackwellised (the conditional
// inclusion probability, mean and second moment at every visit, not the
// draws), which costs nothing extra and removes most of the draws' noise.
// One sweep is one pass over X, as a sweep of the fit.
#ifndef DRAVIK_ADAPTIVE_SAMPLER_H
#define DRAVIK_ADAPTIVE_SAMPLER_H

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "adaptive_prior.h"
#include "linear_sweep.h"
#include "sampler_rng.h"

namespace dravik {

// What the sampler's burn-in re-estimates, and from what: with
// `weights`, the mixture weights (the spike's with `null_weight`
// pseudo-counts); with `noise`, the noise variance, from the response
// `y` (yy = y'y) over `observations` rows.
struct SamplerEstimates {
  bool weights = false;
  bool noise = false;
  double null_weight = 0.0;
  const arma::vec* y = nullptr;
  double yy = 0.0;
  double observations = 0.0;
};

// A pair of columns j < k in correlation at least the swaps' threshold in
// size, with their cross product z_j . z_k.
struct SwapPair {
  arma::uword j;
  arma::uword k;
  double cross;
};

// The pairs (j, k), j < k <= j + window, whose correlation is at least
// `correlation` in size: each column is put into a vector of zeros once
// and read against the `window` columns after it, p (window + 1) column
// reads in all, as many as that many sweeps; nothing compares columns
// further apart, so near-copies are found where related columns sit
// together (markers in genome order, a term beside its copies). X must be
// settled; it is again on return. `length` is the length of X w.
template <class Columns>
std::vector<SwapPair> swap_pairs(const LinearProblem<Columns>& problem,
                                 arma::uword window, double correlation,
                                 arma::uword length) {
  const Columns& X = problem.X;
  const arma::vec& xtx = problem.xtx;
  std::vector<SwapPair> pairs;
  const arma::uword p = xtx.n_elem;
  if (window == 0 || p < 2) return pairs;
  arma::vec column(length);
  // as many reads as `window` sweeps: the user may stop it
  VisitCheck check_interrupt(problem.check_interrupt, X.n_rows());
  for (arma::uword j = 0; j + 1 < p; ++j) {
    check_interrupt();
    if (!(xtx[j] > 0.0)) continue;
    column.zeros();
    PredictorShift shift;
    X.begin_sweep(column.memptr(), NULL, shift);
    X.put_back(1.0, 0.0, j, column.memptr(), NULL, shift, kNoColumn);
    const arma::uword last = std::min(p - 1, j + window);
    for (arma::uword k = j + 1; k <= last; ++k) {
      check_interrupt();
      if (!(xtx[k] > 0.0)) continue;
      const double cross = X.dot(k, column.memptr(), shift);
      if (std::fabs(cross) >= correlation * std::sqrt(xtx[j] * xtx[k])) {
        pairs.push_back({j, k, cross});
      }
    }
    X.settle(column.memptr(), NULL, shift);
  }
  return pairs;
}

// Metropolis-Hastings exchanges of the two coefficients of each pair, at
// the sweep's state (X w held as during a sweep): (b_j, b_k) becomes
// (s b_k, s b_j), s the sign of the pair's correlation, so that an effect
// moves to a copy in negative correlation with its sign turned. The prior
// is the same symmetric one for every coefficient, so the move changes
// only the likelihood and, being its own inverse, is accepted with the
// ratio of the likelihoods. Single-coordinate Gibbs reaches a near-copy's
// share of an effect only through a state where both or neither hold it,
// which the data make improbable; the exchange moves it in one step.
// Pairs both excluded are left at no cost.
template <class Columns>
void swap_coefficients(const LinearProblem<Columns>& problem,
                       const std::vector<SwapPair>& pairs, double noise_var,
                       arma::vec& w, double* xw, PredictorShift& shift,
                       SamplerRng& rng) {
  const Columns& X = problem.X;
  for (const SwapPair& pair : pairs) {
    const arma::uword j = pair.j, k = pair.k;
    const double sign = pair.cross < 0.0 ? -1.0 : 1.0;
    const double to_j = sign * w[k], to_k = sign * w[j];
    const double dj = to_j - w[j], dk = to_k - w[k];
    if (dj == 0.0 && dk == 0.0) continue;
    // x_j' r and x_k' r at the residual r = y - X w
    const double rj = problem.Xty[j] - X.dot(j, xw, shift);
    const double rk = problem.Xty[k] - X.dot(k, xw, shift);
    // ||r - dj x_j - dk x_k||^2 - ||r||^2
    const double change = -2.0 * (dj * rj + dk * rk) +
                          dj * dj * problem.xtx[j] +
                          dk * dk * problem.xtx[k] +
                          2.0 * dj * dk * pair.cross;
    const double log_ratio = -0.5 * change / noise_var;
    if (log_ratio < 0.0 && std::log(rng.uniform()) >= log_ratio) continue;
    X.put_back(dj, 0.0, j, xw, NULL, shift, kNoColumn);
    X.put_back(dk, 0.0, k, xw, NULL, shift, kNoColumn);
    w[j] = to_j;
    w[k] = to_k;
  }
}

// `sweeps` Gibbs sweeps from the coefficients w (Xw = X w), at the weights
// `pi` and noise variance, each followed by the exchanges of `pairs`
// (swap_coefficients()); the first fifth (half, when estimating) are
// left out of the summaries. On return mu, omega and sigma hold the
// sampled posterior's inclusion probability and the mean and sd of each
// coefficient given inclusion (as the fit's own), w = omega mu and
// Xw = X w.
//
// Estimating, every sweep of the burn-in ends with a Monte Carlo EM step
// from that sweep's draws: the weights from the conditional
// responsibilities (their mean over the coefficients), the noise variance
// from the residuals and the included draws' scaled squares, the bound's
// own update with draws in place of expectations. The kept sweeps run at
// the means of these steps over the burn-in's second half, which `pi`
// and `noise_var` return: the hyperparameters the prior's own posterior
// supports, where the fit's came from the factorised one.
template <class Columns>
void sample_adaptive_posterior(const LinearProblem<Columns>& problem,
                               double& noise_var, const arma::vec& grid,
                               arma::vec& pi, arma::uword sweeps,
                               std::uint64_t seed,
                               const SamplerEstimates& estimates,
                               const std::vector<SwapPair>& pairs,
                               arma::vec& mu, arma::vec& omega,
                               arma::vec& sigma, arma::vec& w, arma::vec& Xw,
                               PredictorShift& shift) {
  const Columns& X = problem.X;
  const arma::uword p = mu.n_elem;
  const arma::uword K = grid.n_elem;
  const arma::uword n = Xw.n_elem;
  const bool estimate = estimates.weights || estimates.noise;
  arma::vec log_pi = log_weights(pi);
  const arma::uword burn = estimate ? sweeps / 2 : sweeps / 5;
  const arma::uword averaged_from = burn / 2;
  arma::vec inclusion(p, arma::fill::zeros), first(p, arma::fill::zeros),
      second(p, arma::fill::zeros);
  arma::vec pi_total(K + 1, arma::fill::zeros);
  double noise_total = 0.0;
  arma::vec scratch(K);
  SamplerRng rng(seed);
  double* xw = Xw.memptr();
  for (arma::uword s = 0; s < sweeps; ++s) {
    const bool kept = s >= burn;
    AdaptiveSums sums;
    sums.weight.zeros(K + 1);
    double drawn_scaled = 0.0, drawn = 0.0;
    X.begin_sweep(xw, NULL, shift);
    visit_columns(problem, p, w, xw, NULL, shift,
                  [&](arma::uword j, double dot_without_j) {
      const double xr = problem.Xty[j] - dot_without_j;
      const double d = problem.xtx[j];
      const Coordinate c = adaptive_coordinate(xr, d, noise_var, grid,
                                               log_pi, scratch, sums);
      if (kept) {
        inclusion[j] += c.omega;
        first[j] += c.omega * c.mu;
        second[j] += c.omega * (c.sigma * c.sigma + c.mu * c.mu);
      }
      if (!(c.omega > 0.0) || rng.uniform() >= c.omega) {
        return VisitChange{0.0, 0.0};
      }
      const arma::uword k = draw_component(rng, scratch, K);
      const double precision = d + 1.0 / grid[k];
      const double draw =
          xr / precision + std::sqrt(noise_var / precision) * rng.normal();
      drawn_scaled += draw * draw / grid[k];
      drawn += 1.0;
      return VisitChange{draw, 0.0};
    });
    swap_coefficients(problem, pairs, noise_var, w, xw, shift, rng);
    X.settle(xw, NULL, shift);
    X.resync(xw, shift);
    if (!estimate || kept) continue;
    if (estimates.weights) {
      pi = adaptive_weights_step(sums, static_cast<double>(p),
                                 estimates.null_weight);
    }
    if (estimates.noise) {
      const double* yv = estimates.y->memptr();
      const double rss = estimates.yy - 2.0 * dot_product(xw, yv, n) +
                         dot_product(xw, xw, n);
      noise_var = (std::max(rss, 0.0) + drawn_scaled) /
                  (estimates.observations + drawn);
    }
    if (s >= averaged_from) {
      pi_total += pi;
      noise_total += noise_var;
    }
    if (s + 1 == burn) {
      const double m = static_cast<double>(burn - averaged_from);
      pi = pi_total / m;
      noise_var = noise_total / m;
    }
    log_pi = log_weights(pi);
  }
  const double n_kept = static_cast<double>(sweeps - burn);
  for (arma::uword j = 0; j < p; ++j) {
    const double o = inclusion[j] / n_kept;
    const double m = inclusion[j] > 0.0 ? first[j] / inclusion[j] : 0.0;
    const double m2 = inclusion[j] > 0.0 ? second[j] / inclusion[j] : 0.0;
    omega[j] = o;
    mu[j] = m;
    sigma[j] = std::sqrt(std::max(m2 - m * m, 0.0));
  }
  // Xw back at the posterior means
  X.begin_sweep(xw, NULL, shift);
  visit_columns(problem, p, w, xw, NULL, shift,
                [&](arma::uword j, double) {
    return VisitChange{omega[j] * mu[j], 0.0};
  });
  X.settle(xw, NULL, shift);
  X.resync(xw, shift);
}

}  // namespace dravik

#endif
