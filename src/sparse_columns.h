#ifndef DRAVIK_SPARSE_COLUMNS_H
#define DRAVIK_SPARSE_COLUMNS_H

#include "column_basics.h"

namespace dravik {

// Compressed sparse columns (Matrix's dgCMatrix: 0-based row indices `i`,
// column starts `p`, values `x`). Z w is kept as v + level, where v holds
// the non-zero parts of the columns put back, so a coordinate costs one
// pass over its column's non-zeros.
class SparseColumns {
 public:
  SparseColumns(const int* i, const int* p, const double* x, arma::uword n,
                arma::uword p_raw, Standardisation s)
      : i_(i), p_(p), x_(x), n_(n), p_raw_(p_raw), s_(s),
        offset_(s.intercept ? 1 : 0), n_dbl_(static_cast<double>(n)) {}

  arma::uword n_rows() const { return n_; }
  arma::uword n_cols() const { return p_raw_ + offset_; }
  static const bool kShifted = true;

  void repair_squares(double*) const {}

  void begin_sweep(double*, double*, PredictorShift&) const {}

  // sum(lambda) and lambda' (Z w), read once at the start of a sweep.
  void begin_weighted(const double* lambda, const double* v,
                      PredictorShift& shift) const {
    double lt = 0.0, ld = 0.0;
    for (arma::uword k = 0; k < n_; ++k) {
      lt += lambda[k];
      ld += lambda[k] * v[k];
    }
    shift.lambda_total = lt;
    shift.lambda_dot = ld + shift.level * lt;
  }

  // Folds the levels into v and t, so that they hold Z w and t whole.
  void settle(double* v, double* t, PredictorShift& shift) const {
    if (shift.level != 0.0) {
      for (arma::uword k = 0; k < n_; ++k) v[k] += shift.level;
    }
    if (t != NULL && shift.t_level != 0.0) {
      for (arma::uword k = 0; k < n_; ++k) t[k] += shift.t_level;
    }
    shift.level = 0.0;
    shift.t_level = 0.0;
  }

  // After the caller changed a settled v: its total again.
  void resync(const double* v, PredictorShift& shift) const {
    double s = 0.0;
    for (arma::uword k = 0; k < n_; ++k) s += v[k];
    shift.total = s + shift.level * n_dbl_;
  }

  double dot(arma::uword j, const double* v, const PredictorShift& shift,
             arma::uword = kNoColumn) const {
    if (is_ones(j)) return shift.total;
    const arma::uword c = j - offset_;
    double d = 0.0, sum = 0.0;
    for (int e = p_[c]; e < p_[c + 1]; ++e) {
      d += x_[e] * v[i_[e]];
      sum += x_[e];
    }
    // z . (v + level) = r (x . v + level sum(x) - m sum(Z w))
    return (d + shift.level * sum - s_.center[c] * shift.total) *
           s_.inv_scale[c];
  }

  double put_back(double a, double b, arma::uword j, double* v, double* t,
                  PredictorShift& shift, arma::uword next,
                  arma::uword = kNoColumn) const {
    add(a, b, j, v, t, shift);
    return next == kNoColumn ? 0.0 : dot(next, v, shift);
  }

  ZWeightedDots weighted_dots(arma::uword j, const double* lambda,
                              const double* v, const PredictorShift& shift,
                              arma::uword = kNoColumn) const {
    ZWeightedDots r;
    if (is_ones(j)) {
      r.with_v = shift.lambda_dot;
      r.of_squares = shift.lambda_total;
      return r;
    }
    const arma::uword c = j - offset_;
    double lxv = 0.0, lxx = 0.0, lx = 0.0;
    for (int e = p_[c]; e < p_[c + 1]; ++e) {
      const double l = lambda[i_[e]] * x_[e];
      lxv += l * v[i_[e]];
      lxx += l * x_[e];
      lx += l;
    }
    const double m = s_.center[c], rs = s_.inv_scale[c];
    // sum lambda z (v + level) and sum lambda z^2 with z = r (x - m).
    r.with_v = (lxv + shift.level * lx - m * shift.lambda_dot) * rs;
    r.of_squares = ((lxx - 2.0 * m * lx) + m * m * shift.lambda_total) *
                   (rs * rs);
    return r;
  }

  ZWeightedDots put_back_weighted(double a, arma::uword j, double* v,
                                  PredictorShift& shift, arma::uword next,
                                  const double* lambda,
                                  arma::uword = kNoColumn) const {
    // lambda' z_j, for lambda' (Z w) after the update.
    double lz;
    if (is_ones(j)) {
      lz = shift.lambda_total;
    } else {
      const arma::uword c = j - offset_;
      double lx = 0.0;
      for (int e = p_[c]; e < p_[c + 1]; ++e) lx += lambda[i_[e]] * x_[e];
      lz = (lx - s_.center[c] * shift.lambda_total) * s_.inv_scale[c];
    }
    add(a, 0.0, j, v, NULL, shift);
    shift.lambda_dot += a * lz;
    return weighted_dots(next, lambda, v, shift);
  }

  void products(const double* a, const double* b, double* u,
                double* t) const {
    std::fill(u, u + n_, 0.0);
    std::fill(t, t + n_, 0.0);
    double u_level = 0.0, t_level = 0.0;
    for (arma::uword j = 0; j < n_cols(); ++j) {
      if (is_ones(j)) {
        u_level += a[j];
        t_level += b[j];
        continue;
      }
      const arma::uword c = j - offset_;
      const double m = s_.center[c], r = s_.inv_scale[c];
      const double ar = a[j] * r, br = b[j] * (r * r);
      // (x - m)^2 = x^2 - 2 m x + m^2: the non-zeros get x^2 - 2 m x.
      for (int e = p_[c]; e < p_[c + 1]; ++e) {
        const double x = x_[e];
        u[i_[e]] += ar * x;
        t[i_[e]] += br * (x * x - 2.0 * m * x);
      }
      u_level -= ar * m;
      t_level += br * (m * m);
    }
    for (arma::uword k = 0; k < n_; ++k) {
      u[k] += u_level;
      t[k] += t_level;
    }
  }

  void setup(const double* y, const double* w, double* Zty, double* sum_sq,
             double* v, PredictorShift& shift) const {
    std::fill(v, v + n_, 0.0);
    shift = PredictorShift();
    double y_sum = 0.0;
    for (arma::uword k = 0; k < n_; ++k) y_sum += y[k];
    for (arma::uword j = 0; j < n_cols(); ++j) {
      if (is_ones(j)) {
        Zty[j] = y_sum;
        if (sum_sq != NULL) sum_sq[j] = n_dbl_;
        shift.level += w[j];
        continue;
      }
      const arma::uword c = j - offset_;
      const double m = s_.center[c], r = s_.inv_scale[c];
      double d = 0.0, q = 0.0;
      for (int e = p_[c]; e < p_[c + 1]; ++e) {
        const double x = x_[e];
        d += x * y[i_[e]];
        const double centred = x - m;
        q += centred * centred;
        v[i_[e]] += (w[j] * r) * x;
      }
      const double zeros = n_dbl_ - static_cast<double>(p_[c + 1] - p_[c]);
      Zty[j] = (d - m * y_sum) * r;
      if (sum_sq != NULL) sum_sq[j] = (q + zeros * (m * m)) * (r * r);
      shift.level -= (w[j] * r) * m;
    }
    resync(v, shift);
    settle(v, NULL, shift);
  }

 private:
  bool is_ones(arma::uword j) const { return offset_ == 1 && j == 0; }

  // Z w += a z_j and t += b z_j^2 (t may be NULL).
  void add(double a, double b, arma::uword j, double* v, double* t,
           PredictorShift& shift) const {
    if (is_ones(j)) {
      shift.level += a;
      shift.total += a * n_dbl_;
      shift.t_level += b;
      return;
    }
    const arma::uword c = j - offset_;
    const double m = s_.center[c], r = s_.inv_scale[c];
    const double ar = a * r;
    double sum = 0.0;
    if (t == NULL) {
      for (int e = p_[c]; e < p_[c + 1]; ++e) {
        v[i_[e]] += ar * x_[e];
        sum += x_[e];
      }
    } else {
      const double br = b * (r * r);
      for (int e = p_[c]; e < p_[c + 1]; ++e) {
        const double x = x_[e];
        v[i_[e]] += ar * x;
        t[i_[e]] += br * (x * x - 2.0 * m * x);
        sum += x;
      }
      shift.t_level += br * (m * m);
    }
    shift.level -= ar * m;
    // sum(z_j) is 0 up to rounding; kept exact to what was added.
    shift.total += ar * (sum - m * n_dbl_);
  }

  const int* i_;
  const int* p_;
  const double* x_;
  arma::uword n_;
  arma::uword p_raw_;
  Standardisation s_;
  arma::uword offset_;
  double n_dbl_;
};

}  // namespace dravik

#endif
