/*
 * Presents the inner columns as if row k were multiplied by d_k = sqrt(w_k), without a scaled
 * copy. Between sweeps v carries the factor d and t the factor w; begin_sweep() divides them out,
 * the visits work through the inner columns' weighted dots, and settle() multiplies them back in.
 * unscaled_ records which form the vectors are in.
 */
#include "weighted_rows.h"

#include <cmath>
#include <stdexcept>

namespace dravik {

// The weights are not copied: they must outlive this object and stay unchanged, since d_ is
// computed just once.
WeightedRows::WeightedRows(const AnyColumns& inner, const double* weights)
    : Forwarding(inner), w_(weights), d_(inner.n_rows()),
      held_t_(inner.n_rows(), 0.0), unscaled_(false) {
  for (arma::uword k = 0; k < d_.size(); ++k) d_[k] = std::sqrt(w_[k]);
}

void WeightedRows::begin_sweep(double* v, double* t,
                               PredictorShift& shift) const {
  if (!unscaled_) {
    const arma::uword n = n_rows();
    for (arma::uword k = 0; k < n; ++k) {
      v[k] = d_[k] > 0.0 ? v[k] / d_[k] : 0.0;
      if (t != NULL) {
        // a row of weight 0 keeps what it held (another source may have
        // put a share of a sum there) until settle() gives it back
        if (w_[k] > 0.0) {
          t[k] /= w_[k];
        } else {
          held_t_[k] = t[k];
          t[k] = 0.0;
        }
      }
    }
    unscaled_ = true;
  }
  inner_.begin_sweep(v, t, shift);
  inner_.resync(v, shift);
  inner_.begin_weighted(w_, v, shift);
}

void WeightedRows::settle(double* v, double* t, PredictorShift& shift) const {
  // Runs while v and t are still unscaled, the form the inner columns worked on. Pass t here just
  // as begin_sweep() had it, or it is multiplied without having been divided.
  inner_.settle(v, t, shift);
  if (!unscaled_) return;
  const arma::uword n = n_rows();
  for (arma::uword k = 0; k < n; ++k) {
    v[k] *= d_[k];
    if (t != NULL) t[k] = w_[k] > 0.0 ? t[k] * w_[k] : held_t_[k];
  }
  unscaled_ = false;
}

void WeightedRows::need_unscaled() const {
  if (!unscaled_) {
    throw std::logic_error("a weighted sweep must start with begin_sweep()");
  }
}

double WeightedRows::dot(arma::uword j, const double* v,
                         const PredictorShift& shift,
                         arma::uword next) const {
  need_unscaled();
  // Equals the dot of the scaled column: with w = 4, z = 1 and v = 6 held as 3, both 4 * 1 * 3 and
  // 2 * 1 * 6 give 12.
  return inner_.weighted_dots(j, w_, v, shift, next).with_v;
}

double WeightedRows::put_back(double a, double b, arma::uword j, double* v,
                              double* t, PredictorShift& shift,
                              arma::uword next, arma::uword after) const {
  need_unscaled();
  // t~ += b z~_j^2 reads the column a second time, from the cache
  if (t != NULL && b != 0.0) {
    inner_.put_back(0.0, b, j, v, t, shift, kNoColumn, kNoColumn);
  }
  // The fused call below needs a real next column for its dot.
  if (next == kNoColumn) {
    inner_.put_back(a, 0.0, j, v, NULL, shift, kNoColumn, kNoColumn);
    return 0.0;
  }
  return inner_.put_back_weighted(a, j, v, shift, next, w_, after).with_v;
}

void WeightedRows::products(const double* a, const double* b, double* u,
                            double* t) const {
  inner_.products(a, b, u, t);
  const arma::uword n = n_rows();
  for (arma::uword k = 0; k < n; ++k) {
    u[k] *= d_[k];
    t[k] *= w_[k];
  }
}

void WeightedRows::setup(const double* y, const double* w, double* Zty,
                         double* sum_sq, double* v,
                         PredictorShift& shift) const {
  const arma::uword n = n_rows(), p = n_cols();
  std::vector<double> dy(n);
  for (arma::uword k = 0; k < n; ++k) dy[k] = d_[k] * y[k];
  inner_.setup(dy.data(), w, Zty, NULL, v, shift);
  if (sum_sq != NULL) {
    // begin_weighted() gets a copy, so settle() below still sees the shift that the inner setup()
    // left.
    PredictorShift weighted = shift;
    inner_.begin_weighted(w_, v, weighted);
    for (arma::uword j = 0; j < p; ++j) {
      sum_sq[j] = inner_
                      .weighted_dots(j, w_, v, weighted,
                                     j + 1 < p ? j + 1 : kNoColumn)
                      .of_squares;
    }
  }
  inner_.settle(v, NULL, shift);
  for (arma::uword k = 0; k < n; ++k) v[k] *= d_[k];
  unscaled_ = false;
}

}  // namespace dravik
