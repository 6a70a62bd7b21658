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
#include <limits>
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

// The pairs among `pairs` whose correlation is at least `correlation` in
// size, in their order.
inline std::vector<SwapPair> pairs_at(const std::vector<SwapPair>& pairs,
                                      const arma::vec& xtx,
                                      double correlation) {
  std::vector<SwapPair> out;
  for (const SwapPair& pair : pairs) {
    if (std::fabs(pair.cross) >=
        correlation * std::sqrt(xtx[pair.j] * xtx[pair.k])) {
      out.push_back(pair);
    }
  }
  return out;
}

// Block Gibbs updates of pairs of correlated columns, at the sweep's state
// (X w held as during a sweep). Where an effect sits on one of several
// moderately correlated columns, single-coordinate Gibbs reaches another's
// share of it only through a state where both or neither hold it, and the
// data make both improbable; the chain then keeps the seed's choice. The
// pair (b_j, b_k) is drawn from its exact conditional given the other
// coefficients: with r = X_{jk}'(y - X_{-jk} w) and the Gram matrix G of
// the two columns, the component pair (a, b) (0 the spike) has weight
//   pi_a pi_b |I + D G|^{-1/2} exp(r' (G + D^{-1})^{-1} r / (2 s2)),
// D = diag(g_a, g_b), a spike's row and column dropped, and given it the
// coefficients are Normal with precision (G + D^{-1}) / s2. Pairs both
// excluded are left as they are, and from a pair with an effect the draw
// is from that conditional without the state where both are excluded: a
// kernel that keeps each of the two sets (both excluded, not) and the
// posterior restricted to each leaves the posterior invariant, and an
// excluded pair costs nothing to pass over. Each pair with an effect is
// updated with probability `share`, fixed while the summaries are kept, so
// that the pairs' work per sweep stays near a cap; the choice does not
// read the state. Returns how many pairs held an effect.
template <class Columns>
arma::uword update_pairs(const LinearProblem<Columns>& problem,
                         const std::vector<SwapPair>& pairs, double share,
                         double noise_var, const arma::vec& grid,
                         const arma::vec& log_pi, arma::vec& w, double* xw,
                         PredictorShift& shift, SamplerRng& rng,
                         arma::vec& weights) {
  const Columns& X = problem.X;
  const arma::uword K = grid.n_elem, M = K + 1;
  const double none = -std::numeric_limits<double>::infinity();
  arma::uword held = 0;
  for (const SwapPair& pair : pairs) {
    const arma::uword j = pair.j, k = pair.k;
    if (w[j] == 0.0 && w[k] == 0.0) continue;
    ++held;
    if (share < 1.0 && rng.uniform() >= share) continue;
    const double dj = problem.xtx[j], dk = problem.xtx[k], c = pair.cross;
    // x_j'(y - X_{-jk} w) and x_k'(y - X_{-jk} w)
    const double rj =
        problem.Xty[j] - X.dot(j, xw, shift) + dj * w[j] + c * w[k];
    const double rk =
        problem.Xty[k] - X.dot(k, xw, shift) + c * w[j] + dk * w[k];
    // |G|, >= 0 but for rounding
    const double gram_det = std::max(dj * dk - c * c, 0.0);
    // one of the two in a slab, the other at the spike: the largest of
    // these weights, `top`, is what the pairs both in a slab are held
    // against below
    double top = none;
    weights[0] = none;
    for (arma::uword a = 1; a < M; ++a) {
      const double g = grid[a - 1];
      double l = log_pi[a] + log_pi[0] +
                 0.5 * rj * rj / (noise_var * (dj + 1.0 / g)) -
                 0.5 * std::log1p(g * dj);
      weights[a * M] = l;
      top = std::max(top, l);
      l = log_pi[0] + log_pi[a] +
          0.5 * rk * rk / (noise_var * (dk + 1.0 / g)) -
          0.5 * std::log1p(g * dk);
      weights[a] = l;
      top = std::max(top, l);
    }
    // Both in a slab: the weight is at most pi_a pi_b exp(r'G^{-1}r /
    // (2 s2)) (the slabs' variances unbounded), so a pair whose prior
    // weights leave it below exp(-50) of `top` is passed over, its share
    // of the sum below (K + 1)^2 e^{-50}, under rounding; most of the
    // fitted weights are that small.
    const double slack = gram_det > 0.0
        ? 0.5 * (dk * rj * rj - 2.0 * c * rj * rk + dj * rk * rk) /
              (gram_det * noise_var) + 50.0
        : std::numeric_limits<double>::infinity();
    double best_slab = none;
    for (arma::uword a = 1; a < M; ++a) best_slab = std::max(best_slab, log_pi[a]);
    const double floor = top - slack;
    for (arma::uword a = 1; a < M; ++a) {
      const bool row = top == none || log_pi[a] + best_slab >= floor;
      for (arma::uword b = 1; b < M; ++b) {
        double l = none;
        if (row && (top == none || log_pi[a] + log_pi[b] >= floor)) {
          const double ga = grid[a - 1], gb = grid[b - 1];
          // |I + D G| = g_a g_b |G + D^{-1}|
          const double scaled_det =
              1.0 + ga * dj + gb * dk + ga * gb * gram_det;
          const double det = scaled_det / (ga * gb);
          const double quad = (rj * rj * (dk + 1.0 / gb) - 2.0 * rj * rk * c +
                               rk * rk * (dj + 1.0 / ga)) / det;
          l = log_pi[a] + log_pi[b] + 0.5 * quad / noise_var -
              0.5 * std::log(scaled_det);
        }
        weights[a * M + b] = l;
      }
    }
    for (arma::uword i = 1; i < M * M; ++i) top = std::max(top, weights[i]);
    if (!(top > none)) continue;
    for (arma::uword i = 0; i < M * M; ++i) {
      weights[i] = weights[i] == none ? 0.0 : std::exp(weights[i] - top);
    }
    const arma::uword drawn = draw_component(rng, weights, M * M);
    const arma::uword a = drawn / M, b = drawn % M;
    double to_j = 0.0, to_k = 0.0;
    if (b == 0) {
      const double precision = dj + 1.0 / grid[a - 1];
      to_j = rj / precision + std::sqrt(noise_var / precision) * rng.normal();
    } else if (a == 0) {
      const double precision = dk + 1.0 / grid[b - 1];
      to_k = rk / precision + std::sqrt(noise_var / precision) * rng.normal();
    } else {
      // b_j from its margin, then b_k given b_j
      const double ga = grid[a - 1], gb = grid[b - 1];
      const double B = dk + 1.0 / gb;
      const double det = gram_det + dj / gb + dk / ga + 1.0 / (ga * gb);
      to_j = (B * rj - c * rk) / det +
             std::sqrt(noise_var * B / det) * rng.normal();
      to_k = (rk - c * to_j) / B + std::sqrt(noise_var / B) * rng.normal();
    }
    const double change_j = to_j - w[j], change_k = to_k - w[k];
    if (change_j != 0.0) {
      X.put_back(change_j, 0.0, j, xw, NULL, shift, kNoColumn);
    }
    if (change_k != 0.0) {
      X.put_back(change_k, 0.0, k, xw, NULL, shift, kNoColumn);
    }
    w[j] = to_j;
    w[k] = to_k;
  }
  return held;
}

// How many of the pairs hold an effect at w.
inline arma::uword pairs_held(const std::vector<SwapPair>& pairs,
                              const arma::vec& w) {
  arma::uword held = 0;
  for (const SwapPair& pair : pairs) {
    held += (w[pair.j] != 0.0 || w[pair.k] != 0.0) ? 1 : 0;
  }
  return held;
}

// `sweeps` Gibbs sweeps from the coefficients w (Xw = X w), at the weights
// `pi` and noise variance, each followed by the block updates of `blocks`
// (update_pairs(), about `block_limit` of them per sweep) and the
// exchanges of `pairs` (swap_coefficients()); the first fifth (half, when
// estimating) are left out of the summaries. The block updates' share is
// set in the burn-in from how many pairs held an effect, and held while
// the summaries are kept. On return mu, omega and sigma hold the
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
                               const std::vector<SwapPair>& blocks,
                               double block_limit, arma::vec& mu, arma::vec& omega,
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
  const bool block = block_limit > 0.0 && !blocks.empty();
  arma::vec block_weights(block ? (K + 1) * (K + 1) : 0);
  // the share of the pairs holding an effect that a sweep updates
  auto share_for = [&](double held) {
    return held > block_limit ? block_limit / held : 1.0;
  };
  double share = block ? share_for(pairs_held(blocks, w)) : 1.0;
  double held_total = 0.0, held_counted = 0.0;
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
    if (block) {
      const double held =
          static_cast<double>(update_pairs(problem, blocks, share, noise_var,
                                           grid, log_pi, w, xw, shift, rng,
                                           block_weights));
      if (!kept) {
        if (s >= averaged_from) {
          held_total += held;
          held_counted += 1.0;
        }
        share = s + 1 == burn && held_counted > 0.0
                    ? share_for(held_total / held_counted)
                    : share_for(held);
      }
    }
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
