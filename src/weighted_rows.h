// Observation weights of the linear models: the fit reads Z = D Z~, with
// D = diag(sqrt(w)) and Z~ the standardised design of another source, and
// the response D y. A row of weight w then counts as w copies of itself.
//
// During a sweep the fitted predictor is held unscaled, u = Z~ b, so that
// a coordinate is put back by the other source's own kernel, and every dot
// product with Z b = D u is a w-weighted one, sum_k w_k z~_kj u_k: the
// weighted kernels of the logistic sweep, with the weights in place of its
// lambda. settle() scales u (and t) back to D u (and W t) for the model to
// read; the next begin_sweep() divides again. A row of weight 0 reads as a
// row of zeros.
#ifndef DRAVIK_WEIGHTED_ROWS_H
#define DRAVIK_WEIGHTED_ROWS_H

#include <vector>

#include "any_columns.h"

namespace dravik {

class WeightedRows : public Forwarding<AnyColumns, LinearModelsOnly> {
 public:
  WeightedRows(const AnyColumns& inner, const double* weights);

  void repair_squares(double*) const {}
  void begin_sweep(double* v, double* t, PredictorShift& shift) const;
  void settle(double* v, double* t, PredictorShift& shift) const;
  void resync(const double*, PredictorShift&) const {}

  double dot(arma::uword j, const double* v, const PredictorShift& shift,
             arma::uword next = kNoColumn) const;
  double put_back(double a, double b, arma::uword j, double* v, double* t,
                  PredictorShift& shift, arma::uword next,
                  arma::uword after = kNoColumn) const;
  void products(const double* a, const double* b, double* u,
                double* t) const;
  void setup(const double* y, const double* w, double* Zty, double* sum_sq,
             double* v, PredictorShift& shift) const;

 private:
  void need_unscaled() const;

  const double* w_;
  std::vector<double> d_;  // sqrt(w)
  mutable std::vector<double> held_t_;  // t of the rows of weight 0
  mutable bool unscaled_;  // the predictor is held as u, not D u
};

}  // namespace dravik

#endif
