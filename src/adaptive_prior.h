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

// Pseudo-coefficients spread evenly over the slabs in the weights' step:
// with them the weights' prior is Beta(1 + null_weight, 1) on the spike's
// share times a Dirichlet on the slabs' shares given inclusion (the shape
// of the included coefficients' distribution) worth kShapePseudoCount
// coefficients, 1 + kShapePseudoCount / K a slab. That shape is estimated
// from the coefficients included, and from a handful it is not there to
// estimate: on pure noise the largest of hundreds of Bayes factors, free
// to pick the slab of its own size, got that slab all of the slabs'
// weight, and the weights and the coefficient then held each other up (a
// coefficient with Bayes factor B among m keeps 1 - m / B where B > m:
// largest PIP above 0.5 in a quarter of the logistic fits of bench/null).
// One pseudo-coefficient halves a lone coefficient's own slab's share,
// the rest of its Bayes factor averaged over the grid, which leaves most
// such fixed points behind, and weighs nothing where tens are included.
// It adds no weight to inclusion: the spike's share is the plain step's.
constexpr double kShapePseudoCount = 1.0;

// The weights' step after a sweep over `coordinates` coefficients: the
// maximiser of the bound plus null_weight * log pi_0 plus the shape's log
// prior, kShapePseudoCount / K * sum_k log(pi_k / (1 - pi_0)). The spike's
// share is the mean responsibility with `null_weight` pseudo-coefficients
// added to it: the weights are estimated from the very coefficients they
// govern, so on a handful of coefficients the plain EM step (null_weight
// 0) lets the spike's weight fall to 0 and every inclusion probability
// go to 1; the pseudo-counts keep the spike's weight from vanishing
// there and are negligible against thousands of coefficients. The slabs
// share the rest as their responsibilities plus kShapePseudoCount / K
// each.
// `shape_weight` pseudo-coefficients spread over the slabs (1 /
// (shape_weight + S) of the slabs' share each, S their summed
// responsibility); the three-argument form takes default_shape_weight().
arma::vec adaptive_weights_step(const AdaptiveSums& sums, double coordinates,
                                double null_weight, double shape_weight);
arma::vec adaptive_weights_step(const AdaptiveSums& sums, double coordinates,
                                double null_weight);

// The weights' prior comes as a whole: kShapePseudoCount with pseudo-
// coefficients on the spike, none (the plain EM step) without.
inline double default_shape_weight(double null_weight) {
  return null_weight > 0.0 ? kShapePseudoCount : 0.0;
}

// The prior's part of the evidence bound (minus the divergence of the
// posterior from the prior) at the weights `pi` and noise variance, for
// the sums of one sweep, plus the weights' own log prior terms,
// null_weight * log pi_0 and the shape's (the objective
// adaptive_weights_step maximises).
double adaptive_prior_bound(const AdaptiveSums& sums, const arma::vec& pi,
                            double noise_var, double null_weight,
                            double shape_weight);

}  // namespace dravik

#endif
