#ifndef DRAVIK_DENSE_LIKE_COLUMNS_H
#define DRAVIK_DENSE_LIKE_COLUMNS_H

#include "mapped_file.h"

namespace dravik {

// A source that reads every entry of a column through a lookup: coded
// cells whose table is not a straight line (or R's int codes). Each entry is centred as it is read and the
// scale is folded into the scalars (z . v = r (x - m) . v), so each kernel
// still reads its column once.
template <typename Cells>
class DenseLikeColumns : public WholePredictor {
 public:
  typedef typename Cells::Cell Cell;
  typedef typename Cells::Centred Centred;

  DenseLikeColumns(Cells cells, arma::uword n, arma::uword p_raw,
                   Standardisation s)
      : cells_(cells), n_(n), p_raw_(p_raw), s_(s),
        offset_(s.intercept ? 1 : 0) {}

  arma::uword n_rows() const { return n_; }
  arma::uword n_cols() const { return p_raw_ + offset_; }
  static const bool kShifted = false;

  // Cells in a mapped file: every read goes through its guard.
  void reads_from(const MappedFile* file) { file_ = file; }

  // z_j . (Z w)
  double dot(arma::uword j, const double* v, const PredictorShift&,
             arma::uword = kNoColumn) const {
    return read_cells(file_, [&] {
      if (is_ones(j)) return plain_sum(v);
      const Centred c = centred(j);
      double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
      arma::uword k = 0;
      for (; k + 4 <= n_; k += 4) {
        s0 += c[k] * v[k];
        s1 += c[k + 1] * v[k + 1];
        s2 += c[k + 2] * v[k + 2];
        s3 += c[k + 3] * v[k + 3];
      }
      for (; k < n_; ++k) s0 += c[k] * v[k];
      return ((s0 + s1) + (s2 + s3)) * r(j);
    });
  }

  // Z w += a z_j and, when t is not NULL, t += b z_j^2; then the dot of
  // z_next with the new Z w (0 when next is kNoColumn).
  double put_back(double a, double b, arma::uword j, double* v, double* t,
                  PredictorShift& shift, arma::uword next,
                  arma::uword = kNoColumn) const {
    return read_cells(file_, [&] {
      if (is_ones(j) || next == kNoColumn || is_ones(next)) {
        add(a, b, j, v, t);
        return next == kNoColumn ? 0.0 : dot(next, v, shift);
      }
      const Centred c = centred(j);
      const Centred d = centred(next);
      const double ar = a * r(j), br = b * (r(j) * r(j));
      double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
      arma::uword k = 0;
      if (t == NULL) {
        for (; k + 4 <= n_; k += 4) {
          v[k] += ar * c[k];
          v[k + 1] += ar * c[k + 1];
          v[k + 2] += ar * c[k + 2];
          v[k + 3] += ar * c[k + 3];
          s0 += d[k] * v[k];
          s1 += d[k + 1] * v[k + 1];
          s2 += d[k + 2] * v[k + 2];
          s3 += d[k + 3] * v[k + 3];
        }
        for (; k < n_; ++k) {
          v[k] += ar * c[k];
          s0 += d[k] * v[k];
        }
      } else {
        for (; k + 2 <= n_; k += 2) {
          const double c0 = c[k], c1 = c[k + 1];
          v[k] += ar * c0;
          v[k + 1] += ar * c1;
          t[k] += br * (c0 * c0);
          t[k + 1] += br * (c1 * c1);
          s0 += d[k] * v[k];
          s1 += d[k + 1] * v[k + 1];
        }
        for (; k < n_; ++k) {
          const double c0 = c[k];
          v[k] += ar * c0;
          t[k] += br * (c0 * c0);
          s0 += d[k] * v[k];
        }
      }
      return ((s0 + s1) + (s2 + s3)) * r(next);
    });
  }

  ZWeightedDots weighted_dots(arma::uword j, const double* lambda,
                              const double* v, const PredictorShift&,
                              arma::uword = kNoColumn) const {
    return read_cells(file_, [&] {
      ZWeightedDots out = {0.0, 0.0};
      if (is_ones(j)) {
        for (arma::uword k = 0; k < n_; ++k) {
          out.with_v += lambda[k] * v[k];
          out.of_squares += lambda[k];
        }
        return out;
      }
      return weighted_sums(j, lambda, v, [](arma::uword) {});
    });
  }

  // Z w += a z_j, then weighted_dots(next) with the new Z w.
  ZWeightedDots put_back_weighted(double a, arma::uword j, double* v,
                                  PredictorShift& shift, arma::uword next,
                                  const double* lambda,
                                  arma::uword = kNoColumn) const {
    return read_cells(file_, [&] {
      if (is_ones(j) || is_ones(next)) {
        add(a, 0.0, j, v, NULL);
        return weighted_dots(next, lambda, v, shift);
      }
      const Centred c = centred(j);
      const double ar = a * r(j);
      return weighted_sums(next, lambda, v,
                           [&](arma::uword k) { v[k] += ar * c[k]; });
    });
  }

  // u = Z a and t = (Z o Z) b, in one pass over X.
  void products(const double* a, const double* b, double* u,
                double* t) const {
    read_cells(file_, [&] {
      std::fill(u, u + n_, 0.0);
      std::fill(t, t + n_, 0.0);
      const arma::uword p = n_cols();
      arma::uword j = 0;
      if (offset_ == 1 && p > 0) {
        for (arma::uword k = 0; k < n_; ++k) {
          u[k] += a[0];
          t[k] += b[0];
        }
        j = 1;
      }
      // Four columns at a time: u and t are read and written once for every
      // four columns.
      for (; j + 4 <= p; j += 4) {
        const Centred c0 = centred(j), c1 = centred(j + 1), c2 = centred(j + 2),
                      c3 = centred(j + 3);
        const double a0 = a[j] * r(j), a1 = a[j + 1] * r(j + 1),
                     a2 = a[j + 2] * r(j + 2), a3 = a[j + 3] * r(j + 3);
        const double b0 = b[j] * (r(j) * r(j)),
                     b1 = b[j + 1] * (r(j + 1) * r(j + 1)),
                     b2 = b[j + 2] * (r(j + 2) * r(j + 2)),
                     b3 = b[j + 3] * (r(j + 3) * r(j + 3));
        for (arma::uword k = 0; k < n_; ++k) {
          const double z0 = c0[k], z1 = c1[k], z2 = c2[k], z3 = c3[k];
          u[k] += (z0 * a0 + z1 * a1) + (z2 * a2 + z3 * a3);
          t[k] += ((z0 * z0) * b0 + (z1 * z1) * b1) +
                  ((z2 * z2) * b2 + (z3 * z3) * b3);
        }
      }
      for (; j < p; ++j) {
        const Centred c = centred(j);
        const double aj = a[j] * r(j), bj = b[j] * (r(j) * r(j));
        for (arma::uword k = 0; k < n_; ++k) {
          const double zk = c[k];
          u[k] += zk * aj;
          t[k] += (zk * zk) * bj;
        }
      }
      return 0;
    });
  }

  // One pass for a fit's set-up: Zty[j] = z_j . y, sum_sq[j] = z_j . z_j
  // (skipped when sum_sq is NULL) and v = Z w with its shift.
  void setup(const double* y, const double* w, double* Zty, double* sum_sq,
             double* v, PredictorShift& shift) const {
    read_cells(file_, [&] {
      std::fill(v, v + n_, 0.0);
      shift = PredictorShift();
      for (arma::uword j = 0; j < n_cols(); ++j) {
        if (is_ones(j)) {
          double d = 0.0;
          for (arma::uword k = 0; k < n_; ++k) {
            d += y[k];
            v[k] += w[j];
          }
          Zty[j] = d;
          if (sum_sq != NULL) sum_sq[j] = static_cast<double>(n_);
          continue;
        }
        const Centred c = centred(j);
        const double wr = w[j] * r(j);
        double d0 = 0.0, d1 = 0.0, q0 = 0.0, q1 = 0.0;
        arma::uword k = 0;
        for (; k + 2 <= n_; k += 2) {
          const double z0 = c[k], z1 = c[k + 1];
          d0 += z0 * y[k];
          d1 += z1 * y[k + 1];
          q0 += z0 * z0;
          q1 += z1 * z1;
          v[k] += z0 * wr;
          v[k + 1] += z1 * wr;
        }
        for (; k < n_; ++k) {
          const double z0 = c[k];
          d0 += z0 * y[k];
          q0 += z0 * z0;
          v[k] += z0 * wr;
        }
        Zty[j] = (d0 + d1) * r(j);
        if (sum_sq != NULL) sum_sq[j] = (q0 + q1) * (r(j) * r(j));
      }
      return 0;
    });
  }

 private:
  bool is_ones(arma::uword j) const { return offset_ == 1 && j == 0; }

  Centred centred(arma::uword j) const {
    const arma::uword raw = j - offset_;
    const arma::uword stored =
        s_.columns == NULL ? raw : static_cast<arma::uword>(s_.columns[raw]);
    return cells_.centred(cells_.base + stored * n_, s_.center[raw]);
  }
  double r(arma::uword j) const { return s_.inv_scale[j - offset_]; }

  // z_j . (lambda o v) and z_j . (lambda o z_j) for a column other than
  // the intercept's, in one pass; before_row(k) runs first on each row k
  // (put_back_weighted adds the column it puts back to v there, so that
  // both columns are read in the same pass).
  template <class BeforeRow>
  ZWeightedDots weighted_sums(arma::uword j, const double* lambda,
                              const double* v, BeforeRow before_row) const {
    const Centred c = centred(j);
    double a0 = 0.0, a1 = 0.0, b0 = 0.0, b1 = 0.0;
    arma::uword k = 0;
    for (; k + 2 <= n_; k += 2) {
      before_row(k);
      before_row(k + 1);
      const double c0 = c[k], c1 = c[k + 1];
      const double l0 = lambda[k] * c0, l1 = lambda[k + 1] * c1;
      a0 += l0 * v[k];
      a1 += l1 * v[k + 1];
      b0 += l0 * c0;
      b1 += l1 * c1;
    }
    for (; k < n_; ++k) {
      before_row(k);
      const double c0 = c[k];
      const double l0 = lambda[k] * c0;
      a0 += l0 * v[k];
      b0 += l0 * c0;
    }
    ZWeightedDots out = {(a0 + a1) * r(j), (b0 + b1) * (r(j) * r(j))};
    return out;
  }

  double plain_sum(const double* v) const {
    double s = 0.0;
    for (arma::uword k = 0; k < n_; ++k) s += v[k];
    return s;
  }

  // Z w += a z_j and t += b z_j^2 (t may be NULL), column by itself.
  void add(double a, double b, arma::uword j, double* v, double* t) const {
    if (is_ones(j)) {
      for (arma::uword k = 0; k < n_; ++k) v[k] += a;
      if (t != NULL) {
        for (arma::uword k = 0; k < n_; ++k) t[k] += b;
      }
      return;
    }
    const Centred c = centred(j);
    const double ar = a * r(j), br = b * (r(j) * r(j));
    for (arma::uword k = 0; k < n_; ++k) {
      const double zk = c[k];
      v[k] += ar * zk;
      if (t != NULL) t[k] += br * (zk * zk);
    }
  }

  Cells cells_;
  arma::uword n_;
  arma::uword p_raw_;
  Standardisation s_;
  arma::uword offset_;
  const MappedFile* file_ = NULL;
};

}  // namespace dravik

#endif
