/*
 * Finds the posterior of one coefficient at a time under a spike and K normal slabs, and turns the
 * sums gathered over a sweep into new mixture weights and the prior's part of the bound. The sums
 * must start at zero with K + 1 weights; the visits add to them, and the weights' step and the
 * bound only read them. Visits take log weights while the step returns plain ones, so log_weights
 * runs between the two. Index 0 is the spike, so grid[k] goes with weight k + 1.
 */
#include "adaptive_prior.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "numerics.h"

namespace dravik {

namespace {

double xlogx(double a) { return a > 0.0 ? a * std::log(a) : 0.0; }

}  // namespace

Coordinate adaptive_coordinate(double xr, double d, double noise_var,
                               const arma::vec& grid, const arma::vec& log_pi,
                               arma::vec& scratch, AdaptiveSums& sums) {
  const arma::uword K = grid.n_elem;
  // log of pi_k times the marginal likelihood of xr under slab k, relative
  // to the spike: log pi_k - log(1 + d s_k^2) / 2 + xr^2 / (2 sigma^2 (d +
  // 1 / s_k^2))
  double top = -std::numeric_limits<double>::infinity();
  for (arma::uword k = 0; k < K; ++k) {
    const double s2 = grid[k];
    const double precision = d + 1.0 / s2;
    scratch[k] = log_pi[k + 1] - 0.5 * std::log1p(d * s2) +
                 0.5 * xr * xr / (noise_var * precision);
    if (scratch[k] > top) top = scratch[k];
  }
  Coordinate c = {0.0, 0.0, 0.0};
  // No slab has any weight, so the coefficient is surely zero. Going on would subtract -Inf from
  // -Inf below and give NaN.
  if (top == -std::numeric_limits<double>::infinity()) {
    sums.weight[0] += 1.0;
    return c;
  }
  double total = 0.0;
  for (arma::uword k = 0; k < K; ++k) {
    // Relative to the largest, the terms lie in [0, 1] and total is at least 1, so exp cannot
    // overflow. They stay in scratch on return, and the sampler draws its slab from them.
    scratch[k] = std::exp(scratch[k] - top);
    total += scratch[k];
  }
  const double log_slab = top + std::log(total);
  c.omega = sigmoid(log_slab - log_pi[0]);
  double second = 0.0, slab_entropy = 0.0;
  for (arma::uword k = 0; k < K; ++k) {
    const double psi = scratch[k] / total;  // responsibility given the slabs
    if (psi == 0.0) continue;
    const double s2 = grid[k];
    // In units of 1 / noise_var: d = 3, s2 = 1, xr = 8 and noise_var = 2 give precision 4, m = 2
    // and v = 0.5.
    const double precision = d + 1.0 / s2;
    const double m = xr / precision;
    const double v = noise_var / precision;
    const double phi = c.omega * psi;
    c.mu += psi * m;
    second += psi * (m * m + v);
    sums.weight[k + 1] += phi;
    sums.scaled_second += phi * (m * m + v) / s2;
    sums.log_var += phi * std::log(v / s2);
    slab_entropy += xlogx(psi);
  }
  // Rounding can take the difference slightly below 0, which sqrt would turn into NaN.
  c.sigma = std::sqrt(std::max(second - c.mu * c.mu, 0.0));
  sums.weight[0] += 1.0 - c.omega;
  // sum_k phi_k log phi_k with phi_k = omega psi_k over the slabs
  sums.entropy +=
      xlogx(1.0 - c.omega) + xlogx(c.omega) + c.omega * slab_entropy;
  // The variance with the spike counted in: omega = 0.5, mu = 2 and second = 5 give 2.5 - 1 = 1.5,
  // against 1 within the slabs.
  sums.variance += d * (c.omega * second - c.omega * c.omega * c.mu * c.mu);
  return c;
}

arma::vec log_weights(const arma::vec& pi) {
  arma::vec out(pi.n_elem);
  for (arma::uword k = 0; k < pi.n_elem; ++k) {
    out[k] = pi[k] > 0.0 ? std::log(pi[k])
                         : -std::numeric_limits<double>::infinity();
  }
  return out;
}

arma::vec adaptive_weights_step(const AdaptiveSums& sums, double coordinates,
                                double null_weight) {
  return adaptive_weights_step(sums, coordinates, null_weight,
                               default_shape_weight(null_weight));
}

arma::vec adaptive_weights_step(const AdaptiveSums& sums, double coordinates,
                                double null_weight, double shape_weight) {
  arma::vec pi = sums.weight;
  pi[0] += null_weight;
  const double total = coordinates + null_weight;
  if (!(total > 0.0)) return pi;
  pi[0] /= total;
  // This branch also keeps the division by shape below from being 0 / 0 when no slab has
  // responsibility.
  if (!(shape_weight > 0.0)) {
    for (arma::uword k = 1; k < pi.n_elem; ++k) pi[k] /= total;
    return pi;
  }
  const arma::uword K = pi.n_elem - 1;
  double slab = 0.0;
  for (arma::uword k = 1; k <= K; ++k) slab += sums.weight[k];
  const double each = shape_weight / static_cast<double>(K);
  const double shape = slab + shape_weight;
  for (arma::uword k = 1; k <= K; ++k) {
    // Responsibilities {6, 3, 1} over 10 coordinates with null_weight 2 and shape_weight 1 give
    // pi[0] = 8 / 12, and the slabs split the other third as 3.5 / 5 and 1.5 / 5.
    pi[k] = (1.0 - pi[0]) * (sums.weight[k] + each) / shape;
  }
  return pi;
}

double adaptive_prior_bound(const AdaptiveSums& sums, const arma::vec& pi,
                            double noise_var, double null_weight,
                            double shape_weight) {
  const double included = sums.weight.n_elem > 0
                              ? arma::accu(sums.weight) - sums.weight[0]
                              : 0.0;
  double cross = 0.0;
  for (arma::uword k = 0; k < pi.n_elem; ++k) {
    // a weight so small that its share underflows to 0 adds nothing (the
    // limit of a log a as a -> 0), not -Inf
    if (sums.weight[k] > 0.0 && pi[k] > 0.0) {
      cross += sums.weight[k] * std::log(pi[k]);
    }
  }
  if (null_weight > 0.0 && pi[0] > 0.0) cross += null_weight * std::log(pi[0]);
  // the shape's prior, on the slabs' shares given inclusion (none to speak
  // of when the spike holds everything)
  const double included_share = 1.0 - pi[0];
  if (shape_weight > 0.0 && included_share > 0.0) {
    const double each = shape_weight / static_cast<double>(pi.n_elem - 1);
    for (arma::uword k = 1; k < pi.n_elem; ++k) {
      if (pi[k] > 0.0) {
        cross += each * std::log(pi[k] / included_share);
      }
    }
  }
  // log_var already holds the log noise variance of each visit, so the current one is taken off
  // once per unit of slab responsibility.
  const double log_noise = std::log(noise_var);
  return cross - sums.entropy +
         0.5 * (sums.log_var - included * log_noise + included) -
         0.5 * sums.scaled_second / noise_var;
}

}  // namespace dravik
