// Column kernels of the coordinate sweeps and of the after-sweep products.
// A sweep is limited by how fast X streams from memory, so each kernel reads
// a column of X once and does everything that needs it in that one pass.
// `x_after`, when not NULL, is the column to be read after this one: its
// start is prefetched while this one ends.
//
// Each call goes to the kernels of the widest instruction set the processor
// has (kernel_table.h), chosen once when the package is loaded.
#ifndef DRAVIK_KERNELS_H
#define DRAVIK_KERNELS_H

#include "kernel_table.h"
#include "memory_guard.h"

namespace dravik {

// The table in use (kernel_table.h); set once when the package is loaded.
extern const KernelTable* kernels_in_use;

// Sum of x[k] * v[k] over n values.
inline double column_dot(const double* x, const double* v, arma::uword n,
                         const double* x_after) {
  return kernels_in_use->column_dot(x, v, n, x_after);
}

// v += a * x, then the dot product of x_next with the updated v, in one pass:
// puts one coordinate back into a fitted predictor while reading the column
// the next visit needs.
inline double axpy_then_dot(double a, const double* x, double* v,
                            const double* x_next, arma::uword n,
                            const double* x_after) {
  return kernels_in_use->axpy_then_dot(a, x, v, x_next, n, x_after);
}

// v += a * x.
inline void axpy(double a, const double* x, double* v, arma::uword n) {
  kernels_in_use->axpy(a, x, v, n);
}

// As axpy_then_dot and axpy, also keeping t = (X o X) * b current:
// t += b * x^2 in the same pass.
inline double axpy_squares_then_dot(double a, double b, const double* x,
                                    double* v, double* t,
                                    const double* x_next, arma::uword n,
                                    const double* x_after) {
  return kernels_in_use->axpy_squares_then_dot(a, b, x, v, t, x_next, n,
                                               x_after);
}
inline void axpy_squares(double a, double b, const double* x, double* v,
                         double* t, arma::uword n) {
  kernels_in_use->axpy_squares(a, b, x, v, t, n);
}

// Sums over k of lambda[k] * x[k] * v[k] and of lambda[k] * x[k]^2
// (WeightedDots: with_v and of_squares).
inline WeightedDots weighted_dots(const double* x, const double* lambda,
                                  const double* v, arma::uword n,
                                  const double* x_after) {
  return kernels_in_use->weighted_dots(x, lambda, v, n, x_after);
}

// v += a * x, then weighted_dots(x_next, lambda, v) in the same pass.
inline WeightedDots axpy_then_weighted_dots(double a, const double* x,
                                            double* v, const double* x_next,
                                            const double* lambda,
                                            arma::uword n,
                                            const double* x_after) {
  return kernels_in_use->axpy_then_weighted_dots(a, x, v, x_next, lambda, n,
                                                 x_after);
}

// u = X * a and v = (X o X) * b in one pass over X, without forming X o X.
inline void products_with_x_and_square(const arma::mat& X, const double* a,
                                       const double* b, double* u,
                                       double* v) {
  kernels_in_use->products_with_x_and_square(X.memptr(), X.n_rows, X.n_cols,
                                             a, b, u, v);
}

// Columns j_begin to j_end - 1 of products_with_x_and_square, added into
// u and v in the order that pass adds them (kernel_passes.h: j_begin a
// multiple of 4, and j_end too unless it is X's last column + 1), so that a
// pass taken in ranges gives the same bits. `cached`: the columns were just
// read (no prefetching ahead).
inline void products_range(const arma::mat& X, arma::uword j_begin,
                           arma::uword j_end, const double* a,
                           const double* b, double* u, double* v,
                           bool cached) {
  kernels_in_use->products_range(X.memptr(), X.n_rows, X.n_cols, j_begin,
                                 j_end, a, b, u, v, cached);
}

// One pass over X for a fit's set-up: Xty[j] = column j . y,
// sum_sq[j] = column j . column j (skipped when sum_sq is NULL) and
// Xw = X * w.
inline void setup_products(const arma::mat& X, const double* y,
                           const double* w, double* Xty, double* sum_sq,
                           double* Xw) {
  kernels_in_use->setup_products(X.memptr(), X.n_rows, X.n_cols, y, w, Xty,
                                 sum_sq, Xw);
}

}  // namespace dravik

#endif
