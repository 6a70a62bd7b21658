/*
 * Stateless reductions over doubles and whole columns. None of them checks lengths: dot_product()
 * takes n on trust, and max_abs_difference() reads b up to the length of a. gram_diag() takes each
 * entry from squared_column_norm(), so a norm computed alone equals the matching entry of the full
 * vector.
 */
#include "numerics.h"

#include <Rmath.h>
#include <cmath>

double sigmoid(const double& x) {
  // A NaN fails both tests and comes out of the formula as NaN.
  if (x > 32.0) return 1.0;
  if (x < -32.0) return 0.0;
  return 1.0 / (std::exp(-x) + 1.0);
}

arma::Col<double> entropy(const arma::Col<double>& p) {
  arma::Col<double> result(p.n_elem, arma::fill::zeros);
  for (arma::uword i = 0; i < p.n_elem; ++i) {
    const double v = p[i];
    // The bounds are written out as constants on purpose: 1 - 1e-10
    // computed at run time is a different double.
    if (v > 1e-10 && v < 0.9999999999) {
      // At v = 0.5 both products are -0.5, which gives 1 bit. A NaN fails the range test and
      // leaves 0.
      result[i] = 0.0 - (v * std::log2(v) + (1.0 - v) * std::log2(1.0 - v));
    }
  }
  return result;
}

arma::Col<double> gram_diag(const arma::Mat<double>& X) {
  arma::Col<double> result(X.n_cols, arma::fill::zeros);
  if (X.n_rows == 0) return result;
  for (arma::uword j = 0; j < X.n_cols; ++j) {
    result[j] = squared_column_norm(X, j);
  }
  return result;
}

double squared_column_norm(const arma::Mat<double>& X, arma::uword j) {
  if (X.n_rows == 0) return 0.0;
  const double r = arma::norm(X.col(j), 2);
  return r * r;
}

double r_digamma(double x) { return Rf_digamma(x); }

double sum_even_odd(const double* x, arma::uword n) {
  double even = 0.0, odd = 0.0;
  arma::uword i = 0;
  // Testing i + 1 < n avoids n - 1, which would wrap for n = 0. With n = 5 the last value, x[4],
  // joins the even sum below.
  for (; i + 1 < n; i += 2) {
    even += x[i];
    odd += x[i + 1];
  }
  if (i < n) even += x[i];
  return even + odd;
}

double dot_product(const double* a, const double* b, arma::uword n) {
  double s = 0.0;
  for (arma::uword k = 0; k < n; ++k) s += a[k] * b[k];
  return s;
}

double max_abs_difference(const arma::Col<double>& a,
                          const arma::Col<double>& b) {
  double m = 0.0;
  for (arma::uword j = 0; j < a.n_elem; ++j) {
    const double d = std::abs(a[j] - b[j]);
    // Every comparison with NaN is false, so without this return the test below would drop it.
    if (std::isnan(d)) return d;
    if (d > m) m = d;
  }
  return m;
}
