// The adaptive prior's closed-form coordinate update, shared by the
// linear and logistic models: a coefficient is zero with probability
// pi[0], or N(0, grid[k-1] * noise variance) with probability pi[k].
#ifndef DRAVIK_ADAPTIVE_PRIOR_H
#define DRAVIK_ADAPTIVE_PRIOR_H

#include "core.h"

namespace dravik {

// Sums over the coordinates of one sweep that the updates after it and
// the evidence bound read. `weight[k]` is the summed responsibility of
// component k (0: the spike); `scaled_second` the sum over the slabs of
// phi E[b^2 | slab] / s_k^2; `entropy` sum phi log phi; `log_var` sum over
// the slabs of phi log(v / s_k^2) (v the posterior variance, noise
// variance of the visit included); `variance` sum_j d_j Var(b_j).
struct AdaptiveSums {
  arma::vec weight;
  double scaled_second = 0.0;
  double entropy = 0.0;
  double log_var = 0.0;
  double variance = 0.0;
};

// The posterior of one coordinate: probability of a slab, and the mean
// and sd of the coefficient given a slab (of the slab mixture).
struct Coordinate {
  double omega, mu, sigma;
};

// The closed-form posterior of one coordinate given xr (the linear term of
// its log-likelihood, x_j'(y - X_{-j} w) for the linear model) and d (its
// curvature, x_j'x_j), accumulated into `sums`. `scratch` holds K values.
Coordinate adaptive_coordinate(double xr, double d, double noise_var,
                               const arma::vec& grid, const arma::vec& log_pi,
                               arma::vec& scratch, AdaptiveSums& sums);

// log pi, -Inf where pi is 0.
arma::vec log_weights(const arma::vec& pi);

// The weights' step after a sweep over `coordinates` coefficients: the
// maximiser of the bound plus null_weight * log pi_0, that is the mean
// responsibilities with `null_weight` pseudo-coefficients added to the
// spike. The weights are estimated from the very coefficients they
// govern, so on a handful of coefficients the plain EM step (null_weight
// 0) lets the spike's weight fall to 0 and every inclusion probability
// go to 1; the pseudo-counts keep the spike's weight from vanishing
// there and are negligible against thousands of coefficients.
arma::vec adaptive_weights_step(const AdaptiveSums& sums, double coordinates,
                                double null_weight);

// The prior's part of the evidence bound (minus the divergence of the
// posterior from the prior) at the weights `pi` and noise variance, for
// the sums of one sweep, plus the weights' own log prior term
// null_weight * log pi_0 (the objective adaptive_weights_step maximises).
double adaptive_prior_bound(const AdaptiveSums& sums, const arma::vec& pi,
                            double noise_var, double null_weight);

}  // namespace dravik

#endif
