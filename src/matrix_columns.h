// The design as a plain dense matrix, used as it is (no centring or
// scaling): the source of the models' own entry points. Every operation is
// the column kernel that the sweeps called before sources existed, with the
// same look-ahead, so these fits are unchanged to the last bit.
#ifndef DRAVIK_MATRIX_COLUMNS_H
#define DRAVIK_MATRIX_COLUMNS_H

#include <cmath>

#include "column_source.h"
#include "kernels.h"
#include "numerics.h"

namespace dravik {

class MatrixColumns : public WholePredictor {
 public:
  explicit MatrixColumns(const arma::mat& X) : X_(X) {}

  arma::uword n_rows() const { return X_.n_rows; }
  arma::uword n_cols() const { return X_.n_cols; }
  const arma::mat& matrix() const { return X_; }
  static const bool kShifted = false;

  // The plain sum of squares is gram_diag's value up to rounding wherever
  // it is positive and finite. Where it is 0, infinite or NaN, gram_diag's
  // robust recomputation decides (a column with NaN among zeros gives 0).
  void repair_squares(double* xtx) const {
    for (arma::uword j = 0; j < X_.n_cols; ++j) {
      if (!(xtx[j] > 0.0 && std::isfinite(xtx[j]))) {
        xtx[j] = squared_column_norm(X_, j);
      }
    }
  }

  double dot(arma::uword j, const double* v, const PredictorShift&,
             arma::uword next = kNoColumn) const {
    return column_dot(X_.colptr(j), v, X_.n_rows, at(next));
  }

  double put_back(double a, double b, arma::uword j, double* v, double* t,
                  PredictorShift&, arma::uword next,
                  arma::uword after = kNoColumn) const {
    const double* x = X_.colptr(j);
    const arma::uword n = X_.n_rows;
    if (t == NULL) {
      if (next != kNoColumn) {
        return axpy_then_dot(a, x, v, X_.colptr(next), n, at(after));
      }
      axpy(a, x, v, n);
      return 0.0;
    }
    if (next != kNoColumn) {
      return axpy_squares_then_dot(a, b, x, v, t, X_.colptr(next), n,
                                   at(after));
    }
    axpy_squares(a, b, x, v, t, n);
    return 0.0;
  }

  ZWeightedDots weighted_dots(arma::uword j, const double* lambda,
                              const double* v, const PredictorShift&,
                              arma::uword next = kNoColumn) const {
    const WeightedDots d =
        dravik::weighted_dots(X_.colptr(j), lambda, v, X_.n_rows, at(next));
    ZWeightedDots r = {d.with_v, d.of_squares};
    return r;
  }

  ZWeightedDots put_back_weighted(double a, arma::uword j, double* v,
                                  PredictorShift&, arma::uword next,
                                  const double* lambda,
                                  arma::uword after = kNoColumn) const {
    const WeightedDots d =
        axpy_then_weighted_dots(a, X_.colptr(j), v, X_.colptr(next), lambda,
                                X_.n_rows, at(after));
    ZWeightedDots r = {d.with_v, d.of_squares};
    return r;
  }

  void products(const double* a, const double* b, double* u,
                double* t) const {
    products_with_x_and_square(X_, a, b, u, t);
  }

  // Columns j_begin to j_end - 1 of products(), added into u and t in the
  // order products() adds them (see products_range in kernels.h).
  void products_range(arma::uword j_begin, arma::uword j_end, const double* a,
                      const double* b, double* u, double* t,
                      bool cached) const {
    dravik::products_range(X_, j_begin, j_end, a, b, u, t, cached);
  }

  void setup(const double* y, const double* w, double* Xty, double* sum_sq,
             double* v, PredictorShift&) const {
    setup_products(X_, y, w, Xty, sum_sq, v);
  }

 private:
  const double* at(arma::uword j) const {
    return j == kNoColumn ? NULL : X_.colptr(j);
  }
  const arma::mat& X_;
};

}  // namespace dravik

#endif
