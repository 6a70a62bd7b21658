// Covariates of the logistic model: q dense columns C placed after the
// intercept column of another source's design, Z = [1, C, Z~ without its
// first column]. The model holds them in every fit, as it holds the
// intercept. C is small (n x q), already standardised, and read by plain
// loops; the other columns go to the other source. The fitted predictor is
// kept as that source keeps it (v + level, for sparse columns): a column of
// C adds to v, and updates the scalars the other source keeps beside it.
#ifndef DRAVIK_PREPENDED_COLUMNS_H
#define DRAVIK_PREPENDED_COLUMNS_H

#include "any_columns.h"

namespace dravik {

class PrependedColumns : public Forwarding<AnyColumns, NoBase> {
 public:
  // inner must have its intercept column first; C: n x q column-major.
  PrependedColumns(const AnyColumns& inner, const double* C, arma::uword q);

  arma::uword n_rows() const { return n_; }
  arma::uword n_cols() const { return inner_.n_cols() + q_; }

  void repair_squares(double*) const {}
  void begin_weighted(const double* lambda, const double* v,
                      PredictorShift& shift) const {
    inner_.begin_weighted(lambda, v, shift);
  }

  double dot(arma::uword j, const double* v, const PredictorShift& shift,
             arma::uword next = kNoColumn) const;
  double put_back(double a, double b, arma::uword j, double* v, double* t,
                  PredictorShift& shift, arma::uword next,
                  arma::uword after = kNoColumn) const;
  ZWeightedDots weighted_dots(arma::uword j, const double* lambda,
                              const double* v, const PredictorShift& shift,
                              arma::uword next = kNoColumn) const;
  ZWeightedDots put_back_weighted(double a, arma::uword j, double* v,
                                  PredictorShift& shift, arma::uword next,
                                  const double* lambda,
                                  arma::uword after = kNoColumn) const;
  void products(const double* a, const double* b, double* u,
                double* t) const;
  void setup(const double* y, const double* w, double* Zty, double* sum_sq,
             double* v, PredictorShift& shift) const;

 private:
  bool fixed(arma::uword j) const { return j >= 1 && j <= q_; }
  const double* column(arma::uword j) const { return C_ + (j - 1) * n_; }
  // The other source's index of column j (not a column of C).
  arma::uword inner_index(arma::uword j) const {
    return j == kNoColumn ? kNoColumn : (j == 0 ? 0 : j - q_);
  }
  // inner_index of j, or kNoColumn for a column of C.
  arma::uword inner_or_none(arma::uword j) const {
    return j == kNoColumn || fixed(j) ? kNoColumn : inner_index(j);
  }
  // Z w += a c and, when t is not NULL, t += b c^2, for column j of C.
  void add(double a, double b, arma::uword j, double* v, double* t,
           PredictorShift& shift) const;

  const double* C_;
  arma::uword q_;
  arma::uword n_;
};

}  // namespace dravik

#endif
