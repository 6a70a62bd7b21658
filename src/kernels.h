// Column kernels of the coordinate sweeps and of the after-sweep products.
// A sweep is limited by how fast X streams from memory, so each kernel reads
// a column of X once and does everything that needs it in that one pass.
// `x_after`, when not NULL, is the column to be read after this one: its
// start is prefetched while this one ends.
#ifndef DRAVIK_KERNELS_H
#define DRAVIK_KERNELS_H

#include "memory_guard.h"

namespace dravik {

// Sum of x[k] * v[k] over n values.
double column_dot(const double* x, const double* v, arma::uword n,
                  const double* x_after);

// v += a * x, then the dot product of x_next with the updated v, in one pass:
// puts one coordinate back into a fitted predictor while reading the column
// the next visit needs.
double axpy_then_dot(double a, const double* x, double* v,
                     const double* x_next, arma::uword n,
                     const double* x_after);

// v += a * x.
void axpy(double a, const double* x, double* v, arma::uword n);

// As axpy_then_dot and axpy, also keeping t = (X o X) * b current:
// t += b * x^2 in the same pass.
double axpy_squares_then_dot(double a, double b, const double* x, double* v,
                             double* t, const double* x_next, arma::uword n,
                             const double* x_after);
void axpy_squares(double a, double b, const double* x, double* v, double* t,
                  arma::uword n);

// Sums over k of lambda[k] * x[k] * v[k] and of lambda[k] * x[k]^2.
struct WeightedDots {
  double with_v;
  double of_squares;
};

WeightedDots weighted_dots(const double* x, const double* lambda,
                           const double* v, arma::uword n,
                           const double* x_after);

// v += a * x, then weighted_dots(x_next, lambda, v) in the same pass.
WeightedDots axpy_then_weighted_dots(double a, const double* x, double* v,
                                     const double* x_next,
                                     const double* lambda, arma::uword n,
                                     const double* x_after);

// u = X * a and v = (X o X) * b in one pass over X, without forming X o X.
void products_with_x_and_square(const arma::mat& X, const double* a,
                                const double* b, double* u, double* v);

// One pass over X for a fit's set-up: Xty[j] = column j . y,
// sum_sq[j] = column j . column j (skipped when sum_sq is NULL) and
// Xw = X * w.
void setup_products(const arma::mat& X, const double* y, const double* w,
                    double* Xty, double* sum_sq, double* Xw);

}  // namespace dravik

#endif
