// Small numerical functions shared by the model sources.
#ifndef DRAVIK_NUMERICS_H
#define DRAVIK_NUMERICS_H

#include "memory_guard.h"

#include <cmath>

// Logistic function, saturated to exactly 0 and 1 beyond +-32.
double sigmoid(const double& x);

// Element-wise binary entropy in bits; 0 outside (1e-10, 0.9999999999).
arma::Col<double> entropy(const arma::Col<double>& p);

// Squared Euclidean norm of every column.
arma::Col<double> gram_diag(const arma::Mat<double>& X);

// Entry j of gram_diag(X).
double squared_column_norm(const arma::Mat<double>& X, arma::uword j);

// Posterior variance of a coefficient that is Normal(mu, sigma^2) with
// probability omega and 0 otherwise.
inline double coefficient_variance(double mu, double omega, double sigma) {
  return ((mu * mu) * omega) * (1.0 - omega) + (sigma * sigma) * omega;
}

// R's digamma function.
double r_digamma(double x);

// Sum of n values, with separate partial sums over even and odd positions.
double sum_even_odd(const double* x, arma::uword n);

// Prior log-odds of inclusion under a Beta(c_pi, d_pi) prior, as every
// inclusion update adds it: ln(c_pi) - ln(d_pi).
inline double log_odds(double c_pi, double d_pi) {
  return std::log(c_pi) - std::log(d_pi);
}

// Shapes of the Beta posterior of the inclusion probability given the
// `count` probabilities omega, under a Beta(c_pi, d_pi) prior.
struct BetaShapes {
  double c_pi_p;
  double d_pi_p;
};
inline BetaShapes inclusion_shapes(const double* omega, arma::uword count,
                                   double c_pi, double d_pi) {
  const double S = sum_even_odd(omega, count);
  return BetaShapes{c_pi + S, (static_cast<double>(count) + d_pi) - S};
}

// Dot product of two arrays of n values.
double dot_product(const double* a, const double* b, arma::uword n);

// Largest |a[j] - b[j]|; 0 for empty vectors, NaN if any difference is NaN.
double max_abs_difference(const arma::Col<double>& a,
                          const arma::Col<double>& b);

#endif
