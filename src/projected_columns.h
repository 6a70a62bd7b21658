// Covariates of the linear models, projected out: the fit reads
// Z = (I - Q Q') Z~, where the q orthonormal columns of Q span the
// covariates (centred, and weighted as Z~'s rows are) and Z~ is another
// source's design. Under a flat prior on the covariates' coefficients this
// is the exact posterior of the others; their own follow by least squares.
//
// With gamma_j = Q' z~_j (given: q numbers a column), z_j = z~_j - Q gamma_j.
// The fitted predictor Z b is held as v - Q g with v = Z~ b and g = Q'v =
// sum_j b_j gamma_j, so a coordinate is put back by the other source alone
// plus q numbers, and z_j . (Z b) = z~_j . v - gamma_j . g: Q is never read
// during a sweep. settle() forms Z b and starts again from g = 0.
//
// t = (Z o Z) b is kept exact in its sum only, sum_k t_k = sum_j b_j
// ||z_j||^2 with ||z_j||^2 = ||z~_j||^2 - ||gamma_j||^2: the linear models
// read nothing else of it, and no other model takes this source.
#ifndef DRAVIK_PROJECTED_COLUMNS_H
#define DRAVIK_PROJECTED_COLUMNS_H

#include <vector>

#include "any_columns.h"

namespace dravik {

class ProjectedColumns : public Forwarding<AnyColumns, LinearModelsOnly> {
 public:
  // Q: n x q column-major; gamma: q x p column-major.
  ProjectedColumns(const AnyColumns& inner, const double* Q, arma::uword q,
                   const double* gamma);

  void repair_squares(double*) const {}
  void settle(double* v, double* t, PredictorShift& shift) const;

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
  const double* gamma(arma::uword j) const { return gamma_ + j * q_; }
  double gamma_dot(arma::uword j, const double* x) const;
  // v -= Q c
  void subtract_span(const double* c, double* v) const;

  const double* Q_;
  arma::uword q_;
  const double* gamma_;
  std::vector<double> gamma_sq_;  // ||gamma_j||^2
  mutable std::vector<double> g_;
  mutable double t_excess_;  // sum_j b_j ||gamma_j||^2 put back since settle
};

}  // namespace dravik

#endif
