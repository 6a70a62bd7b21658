#ifndef DRAVIK_STANDARDISED_COLUMNS_H
#define DRAVIK_STANDARDISED_COLUMNS_H

#include "mapped_file.h"

namespace dravik {

template <class C>
const StandardKernels<C>& standard_kernels();
template <>
inline const StandardKernels<double>& standard_kernels<double>() {
  return kernels_in_use->doubles;
}
template <>
inline const StandardKernels<unsigned char>& standard_kernels<unsigned char>() {
  return kernels_in_use->bytes;
}

// Doubles (in R's memory or a mapped file) or one-byte codes whose values
// are t0 + t1 * code: read by the column kernels of kernels.h, which centre
// and scale each cell in registers as they load it, so these sweeps run at
// the speed of a standardised copy without one.
template <class C>
class StandardisedColumns : public WholePredictor {
 public:
  // `t0` and `t1` give the value of a cell (0 and 1 for doubles).
  StandardisedColumns(const C* base, arma::uword n, arma::uword p_raw,
                      Standardisation s, double t0 = 0.0, double t1 = 1.0)
      : n_(n), p_raw_(p_raw), intercept_(s.intercept),
        offset_(s.intercept ? 1 : 0), z_(p_raw) {
    for (arma::uword j = 0; j < p_raw; ++j) {
      Affine a = {t1, t0 - s.center[j], s.inv_scale[j]};
      z_[j] = a;
    }
    set_.base = base;
    set_.n = n;
    set_.p = p_raw;
    set_.columns = s.columns;
    set_.z = z_.data();
  }

  arma::uword n_rows() const { return n_; }
  arma::uword n_cols() const { return p_raw_ + offset_; }
  static const bool kShifted = false;

  // Cells in a mapped file: each visit asks for the column after next.
  // `state`, when given, is what earlier calls learnt of the visits.
  void read_ahead_from(const MappedFile* file,
                       ReadAheadState* state = NULL) {
    file_ = file;
    shared_ = state;
  }

  double dot(arma::uword j, const double* v, const PredictorShift&,
             arma::uword next = kNoColumn) const {
    if (is_ones(j)) return plain_sum(v);
    read_ahead(next);
    return read_cells(file_, [&] {
      return k().dot(cells(j), z(j), v, n_, cells_or_null(next));
    });
  }

  double put_back(double a, double b, arma::uword j, double* v, double* t,
                  PredictorShift& shift, arma::uword next,
                  arma::uword after = kNoColumn) const {
    if (is_ones(j)) {
      add_ones(a, b, v, t);
      return next == kNoColumn ? 0.0 : dot(next, v, shift, after);
    }
    if (next != kNoColumn && is_ones(next)) {
      read_cells(file_, [&] {
        return update(a, b, j, v, t, NULL, z(j), NULL, kNoColumn);
      });
      return plain_sum(v);
    }
    read_ahead(after);
    const C* x_next = cells_or_null(next);
    return read_cells(file_, [&] {
      return update(a, b, j, v, t, x_next, x_next == NULL ? z(j) : z(next),
                    cells_or_null(after), next);
    });
  }

  ZWeightedDots weighted_dots(arma::uword j, const double* lambda,
                              const double* v, const PredictorShift&,
                              arma::uword next = kNoColumn) const {
    if (is_ones(j)) return ones_weighted(lambda, v);
    read_ahead(next);
    const WeightedDots d = read_cells(file_, [&] {
      return k().weighted(0.0, 0.0, NULL, z(j), const_cast<double*>(v), NULL,
                          cells(j), z(j), lambda, n_, cells_or_null(next));
    });
    ZWeightedDots r = {d.with_v, d.of_squares};
    return r;
  }

  ZWeightedDots put_back_weighted(double a, arma::uword j, double* v,
                                  PredictorShift& shift, arma::uword next,
                                  const double* lambda,
                                  arma::uword after = kNoColumn) const {
    return put_back_weighted_squares(a, 0.0, j, v, NULL, shift, next, lambda,
                                     after);
  }

  // put_back_weighted() that also keeps t = (Z o Z) Var(b) current, t +=
  // b z_j^2 (t NULL: not kept), from the same read of column j.
  ZWeightedDots put_back_weighted_squares(double a, double b, arma::uword j,
                                          double* v, double* t,
                                          PredictorShift& shift,
                                          arma::uword next,
                                          const double* lambda,
                                          arma::uword after) const {
    if (is_ones(j) || is_ones(next)) {
      if (is_ones(j)) {
        add_ones(a, b, v, t);
      } else {
        read_cells(file_, [&] {
          return k().update(a, b, cells(j), z(j), v, t, NULL, z(j), n_, NULL);
        });
      }
      return weighted_dots(next, lambda, v, shift, after);
    }
    read_ahead(after);
    const WeightedDots d = read_cells(file_, [&] {
      return k().weighted(a, b, cells(j), z(j), v, t, cells(next), z(next),
                          lambda, n_, cells_or_null(after));
    });
    ZWeightedDots r = {d.with_v, d.of_squares};
    return r;
  }

  // u = Z a and t = (Z o Z) b, in one pass over X.
  void products(const double* a, const double* b, double* u,
                double* t) const {
    read_cells(file_, [&] {
      k().products(set_, a + offset_, b + offset_, u, t);
      return 0;
    });
    if (intercept_) {
      for (arma::uword r = 0; r < n_; ++r) {
        u[r] += a[0];
        t[r] += b[0];
      }
    }
  }

  // One pass for a fit's set-up: Zty[j] = z_j . y, sum_sq[j] = z_j . z_j
  // (skipped when sum_sq is NULL) and v = Z w.
  void setup(const double* y, const double* w, double* Zty, double* sum_sq,
             double* v, PredictorShift& shift) const {
    shift = PredictorShift();
    read_cells(file_, [&] {
      k().setup(set_, y, w + offset_, Zty + offset_,
                sum_sq == NULL ? NULL : sum_sq + offset_, v);
      return 0;
    });
    if (intercept_) {
      Zty[0] = plain_sum(y);
      if (sum_sq != NULL) sum_sq[0] = static_cast<double>(n_);
      for (arma::uword r = 0; r < n_; ++r) v[r] += w[0];
    }
  }

 private:
  static const StandardKernels<C>& k() { return standard_kernels<C>(); }
  // Codes cost more to convert than to read, so a visit's put-back of
  // column j reads the doubles its dot (fused into the previous put-back)
  // stored, when that dot was of j; doubles are read as they are.
  static const bool kKeeps = sizeof(C) == 1;
  double update(double a, double b, arma::uword j, double* v, double* t,
                const C* x_next, Affine zn, const C* x_after,
                arma::uword next) const {
    if (!kKeeps) {
      return k().update(a, b, cells(j), z(j), v, t, x_next, zn, n_, x_after);
    }
    if (kept_[0].size() != n_) {
      kept_[0].assign(n_, 0.0);
      kept_[1].assign(n_, 0.0);
      held_ = kNoColumn;
    }
    const double* kept = held_ == j ? kept_[which_].data() : NULL;
    double* keep = x_next == NULL ? NULL : kept_[1 - which_].data();
    const double s = k().kept_update(a, b, cells(j), z(j), kept, v, t,
                                     x_next, zn, keep, n_, x_after);
    if (x_next == NULL) return s;
    which_ = 1 - which_;
    held_ = next;
    return s;
  }
  bool is_ones(arma::uword j) const { return intercept_ && j == 0; }
  const C* cells(arma::uword j) const {
    const arma::uword raw = j - offset_;
    const arma::uword stored =
        set_.columns == NULL ? raw : static_cast<arma::uword>(set_.columns[raw]);
    return set_.base + stored * n_;
  }
  const C* cells_or_null(arma::uword j) const {
    return j == kNoColumn || is_ones(j) ? NULL : cells(j);
  }
  Affine z(arma::uword j) const { return z_[j - offset_]; }
  // Columns in a mapped file are asked for ahead of their visit. The
  // sweeps hand each visit the column two visits on; the order of the
  // visits repeats every sweep, so once it is learnt (the first sweep)
  // each visit asks for the column kReadAhead visits on instead, which
  // keeps that many reads in flight while the visits jump about the file.
  void read_ahead(arma::uword j) const {
    if (file_ == NULL || j == kNoColumn || is_ones(j)) return;
    ReadAheadState& s = shared_ == NULL ? own_ : *shared_;
    if (!s.learnt) {
      if (s.visits.empty() || j != s.visits.front()) {
        s.visits.push_back(j);
        will_need(j);
        return;
      }
      s.learnt = true;
      s.at = 0;
      for (std::size_t k = 1; k < kReadAhead && k < s.visits.size(); ++k) {
        will_need(s.visits[k]);
      }
    }
    if (s.visits[s.at] != j) {
      // another order: learn it again
      s.learnt = false;
      s.visits.assign(1, j);
      will_need(j);
      return;
    }
    // A file held in memory whole (the page cache, tmpfs) needs no asking,
    // and a system call per visit would cost more than the visit's reads:
    // looked at once per round of the visits.
    if (s.at == 0) s.resident = file_->resident();
    if (!s.resident) will_need(s.visits[(s.at + kReadAhead) % s.visits.size()]);
    s.at = (s.at + 1) % s.visits.size();
  }
  void will_need(arma::uword j) const {
    file_->will_need(cells(j), n_ * sizeof(C));
  }

  double plain_sum(const double* v) const {
    double s = 0.0;
    for (arma::uword r = 0; r < n_; ++r) s += v[r];
    return s;
  }
  void add_ones(double a, double b, double* v, double* t) const {
    for (arma::uword r = 0; r < n_; ++r) v[r] += a;
    if (t != NULL) {
      for (arma::uword r = 0; r < n_; ++r) t[r] += b;
    }
  }
  ZWeightedDots ones_weighted(const double* lambda, const double* v) const {
    ZWeightedDots out = {0.0, 0.0};
    for (arma::uword r = 0; r < n_; ++r) {
      out.with_v += lambda[r] * v[r];
      out.of_squares += lambda[r];
    }
    return out;
  }

  arma::uword n_;
  arma::uword p_raw_;
  bool intercept_;
  arma::uword offset_;
  std::vector<Affine> z_;
  ColumnSet<C> set_;
  const MappedFile* file_ = NULL;
  static const std::size_t kReadAhead = 32;
  mutable ReadAheadState own_;
  // The standardised values of column held_ (kNoColumn: none) in
  // kept_[which_], and room for the next column's in the other.
  mutable std::vector<double> kept_[2];
  mutable arma::uword held_ = kNoColumn;
  mutable int which_ = 0;
  ReadAheadState* shared_ = NULL;
};

// Doubles: in R's memory or a mapped file.
typedef StandardisedColumns<double> DenseColumns;
// One-byte codes whose table is a straight line over the codes used.
typedef StandardisedColumns<unsigned char> LinearByteColumns;
}  // namespace dravik

#endif
