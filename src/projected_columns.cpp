/*
 * Corrects another source's results so that a sweep sees columns without their part in the span of
 * Q, at a cost of q numbers a visit. setup() leaves v settled; put_back() then moves v, g_ and
 * t_excess_ on together, dot() reads v with g_, and settle() folds both members into the caller's
 * arrays and zeroes them. That mutable state belongs to one sweep, so two fits must not share an
 * instance.
 */
#include "projected_columns.h"

#include <algorithm>


namespace dravik {

// Keeps the pointers Q and gamma, not copies, so both arrays must outlive the object.
ProjectedColumns::ProjectedColumns(const AnyColumns& inner, const double* Q,
                                   arma::uword q, const double* gamma)
    : Forwarding(inner), Q_(Q), q_(q), gamma_(gamma),
      gamma_sq_(inner.n_cols()), g_(q, 0.0), t_excess_(0.0) {
  for (arma::uword j = 0; j < gamma_sq_.size(); ++j) {
    gamma_sq_[j] = gamma_dot(j, this->gamma(j));
  }
}

double ProjectedColumns::gamma_dot(arma::uword j, const double* x) const {
  const double* gj = gamma(j);
  double s = 0.0;
  for (arma::uword l = 0; l < q_; ++l) s += gj[l] * x[l];
  return s;
}

void ProjectedColumns::subtract_span(const double* c, double* v) const {
  const arma::uword n = n_rows();
  for (arma::uword l = 0; l < q_; ++l) {
    if (c[l] == 0.0) continue;
    const double* ql = Q_ + l * n;
    for (arma::uword k = 0; k < n; ++k) v[k] -= ql[k] * c[l];
  }
}

void ProjectedColumns::settle(double* v, double* t,
                              PredictorShift& shift) const {
  // The inner source settles first and is resynced last, because v changes here outside its own
  // operations. The excess is spread evenly: 6 over 3 rows takes 2 from each, which is right for
  // the sum of t, not for single rows.
  inner_.settle(v, t, shift);
  subtract_span(g_.data(), v);
  std::fill(g_.begin(), g_.end(), 0.0);
  const arma::uword n = n_rows();
  if (t != NULL && t_excess_ != 0.0) {
    const double per_row = t_excess_ / static_cast<double>(n);
    for (arma::uword k = 0; k < n; ++k) t[k] -= per_row;
  }
  t_excess_ = 0.0;
  inner_.resync(v, shift);
}

double ProjectedColumns::dot(arma::uword j, const double* v,
                             const PredictorShift& shift,
                             arma::uword next) const {
  return inner_.dot(j, v, shift, next) - gamma_dot(j, g_.data());
}

double ProjectedColumns::put_back(double a, double b, arma::uword j,
                                  double* v, double* t, PredictorShift& shift,
                                  arma::uword next, arma::uword after) const {
  const double d = inner_.put_back(a, b, j, v, t, shift, next, after);
  const double* gj = gamma(j);
  for (arma::uword l = 0; l < q_; ++l) g_[l] += a * gj[l];
  if (t != NULL) t_excess_ += b * gamma_sq_[j];
  // g_ already counts column j, as does the v behind d; with the old g_ the result would be off by
  // a * gamma_j . gamma_next.
  return next == kNoColumn ? 0.0 : d - gamma_dot(next, g_.data());
}

// Works from its own c and excess, so a running sweep's g_ and t_excess_ stay untouched; t must
// not be NULL.
void ProjectedColumns::products(const double* a, const double* b, double* u,
                                double* t) const {
  inner_.products(a, b, u, t);
  const arma::uword n = n_rows(), p = n_cols();
  std::vector<double> c(q_, 0.0);
  double excess = 0.0;
  for (arma::uword j = 0; j < p; ++j) {
    const double* gj = gamma(j);
    for (arma::uword l = 0; l < q_; ++l) c[l] += a[j] * gj[l];
    excess += b[j] * gamma_sq_[j];
  }
  subtract_span(c.data(), u);
  const double per_row = excess / static_cast<double>(n);
  for (arma::uword k = 0; k < n; ++k) t[k] -= per_row;
}

void ProjectedColumns::setup(const double* y, const double* w, double* Zty,
                             double* sum_sq, double* v,
                             PredictorShift& shift) const {
  const arma::uword n = n_rows(), p = n_cols();
  inner_.setup(y, w, Zty, sum_sq, v, shift);
  // Q'y: zero for a response with the covariates projected out already
  std::vector<double> qy(q_, 0.0);
  for (arma::uword l = 0; l < q_; ++l) {
    const double* ql = Q_ + l * n;
    double s = 0.0;
    for (arma::uword k = 0; k < n; ++k) s += ql[k] * y[k];
    qy[l] = s;
  }
  std::fill(g_.begin(), g_.end(), 0.0);
  for (arma::uword j = 0; j < p; ++j) {
    Zty[j] -= gamma_dot(j, qy.data());
    if (sum_sq != NULL) {
      // A column within the span of Q has norm 0, and rounding could take the difference just
      // below it.
      const double s = sum_sq[j] - gamma_sq_[j];
      sum_sq[j] = s > 0.0 ? s : 0.0;
    }
    const double* gj = gamma(j);
    for (arma::uword l = 0; l < q_; ++l) g_[l] += w[j] * gj[l];
  }
  t_excess_ = 0.0;
  settle(v, NULL, shift);
}

}  // namespace dravik
