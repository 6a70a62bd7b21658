// Summary statistics as a column source. Without the individual data, Z
// is known only through its cross-products G = Z'Z (from an LD matrix or
// X'X) and Z'y. The linear sweeps read Z only through z_j'(Z w), so this
// source holds, in place of the n-vector Z w, its image under Z': the
// p-vector G w. Its "rows" are then the p predictors: z_j'(Z w) is entry j
// of G w (no work), and putting a coordinate back adds a column of G to it
// (O(p) on a dense G, the column's non-zeros on a sparse one), so a sweep
// costs O(p^2) on a dense G and nothing grows with n.
//
// The response is handed over as its image too: the `y` of setup() is
// Z'y. What the alpha-remap model reads of y and of Z w as n-vectors
// (y'y, y'Z w, ||Z w||^2) comes from the overloads at the end of this
// file, which answer from w and the scalar y'y.
//
// G is read from a symmetric matrix M (dense column-major, or sparse
// compressed columns holding both triangles) as
//   G_jk = scale r_j r_k M_jk + ridge [j == k],
// so that a correlation matrix (r = 1) or X'X (r_j = 1 / sqrt(X'X_jj))
// needs no rescaled copy, and a ridge R + lambda I costs nothing.
#ifndef DRAVIK_GRAM_COLUMNS_H
#define DRAVIK_GRAM_COLUMNS_H

#include <algorithm>
#include <vector>

#include "any_columns.h"
#include "numerics.h"

namespace dravik {

struct GramStorage {
  const double* dense = NULL;  // p_raw x p_raw, column-major
  const int* row = NULL;       // sparse: 0-based rows, column starts, values
  const int* start = NULL;
  const double* values = NULL;
  arma::uword p_raw = 0;
  const int* columns = NULL;   // storage column of each column read; NULL: all
  arma::uword p_cols = 0;
  const double* inv_scale = NULL;  // r, one per column read
  double scale = 1.0;
  double ridge = 0.0;
  double yty = 0.0;  // y'y of the response whose image setup() receives
};

class GramColumns : public LinearModelsOnly {
 public:
  explicit GramColumns(const GramStorage& s) : s_(s), at_(s.p_raw, -1) {
    for (arma::uword k = 0; k < s.p_cols; ++k) at_[stored(k)] = static_cast<long>(k);
  }

  arma::uword n_rows() const { return s_.p_cols; }
  arma::uword n_cols() const { return s_.p_cols; }
  static const bool kShifted = false;
  double yty() const { return s_.yty; }

  void repair_squares(double*) const {}
  void begin_sweep(double*, double*, PredictorShift&) const {}
  void settle(double*, double*, PredictorShift&) const {}
  void resync(const double*, PredictorShift&) const {}

  double dot(arma::uword j, const double* v, const PredictorShift&,
             arma::uword = kNoColumn) const {
    return v[j];
  }

  // G w += a g_j and t_j += b G_jj, where t = diag(G) o beta_var stands for
  // (Z o Z) beta_var: the model reads only its sum.
  double put_back(double a, double b, arma::uword j, double* v, double* t,
                  PredictorShift&, arma::uword next,
                  arma::uword = kNoColumn) const {
    if (a != 0.0) add_column(a, j, v);
    if (t != NULL) t[j] += b * diagonal(j);
    return next == kNoColumn ? 0.0 : v[next];
  }

  // u = G a and t = diag(G) o b.
  void products(const double* a, const double* b, double* u,
                double* t) const {
    std::fill(u, u + s_.p_cols, 0.0);
    for (arma::uword j = 0; j < s_.p_cols; ++j) {
      if (a[j] != 0.0) add_column(a[j], j, u);
      t[j] = b[j] * diagonal(j);
    }
  }

  void setup(const double* y, const double* w, double* Zty, double* sum_sq,
             double* v, PredictorShift& shift) const {
    shift = PredictorShift();
    std::fill(v, v + s_.p_cols, 0.0);
    for (arma::uword j = 0; j < s_.p_cols; ++j) {
      Zty[j] = y[j];
      if (sum_sq != NULL) sum_sq[j] = diagonal(j);
      if (w[j] != 0.0) add_column(w[j], j, v);
    }
  }

  double diagonal(arma::uword j) const {
    const double r = s_.inv_scale[j];
    return s_.scale * (r * r) * entry(stored(j), stored(j)) + s_.ridge;
  }

 private:
  arma::uword stored(arma::uword k) const {
    return s_.columns == NULL ? k : static_cast<arma::uword>(s_.columns[k]);
  }

  double entry(arma::uword row, arma::uword col) const {
    if (s_.dense != NULL) return s_.dense[row + col * s_.p_raw];
    const int* first = s_.row + s_.start[col];
    const int* last = s_.row + s_.start[col + 1];
    const int* hit = std::lower_bound(first, last, static_cast<int>(row));
    return hit != last && *hit == static_cast<int>(row)
               ? s_.values[hit - s_.row]
               : 0.0;
  }

  // v += a g_j: one column of M.
  void add_column(double a, arma::uword j, double* v) const {
    const double ar = a * s_.scale * s_.inv_scale[j];
    const double* r = s_.inv_scale;
    const arma::uword c = stored(j);
    if (s_.dense != NULL) {
      const double* m = s_.dense + c * s_.p_raw;
      if (s_.columns == NULL) {
        for (arma::uword k = 0; k < s_.p_cols; ++k) v[k] += ar * (r[k] * m[k]);
      } else {
        for (arma::uword k = 0; k < s_.p_cols; ++k) {
          v[k] += ar * (r[k] * m[s_.columns[k]]);
        }
      }
    } else {
      for (int e = s_.start[c]; e < s_.start[c + 1]; ++e) {
        const long k = at_[s_.row[e]];
        if (k >= 0) v[k] += ar * (r[k] * s_.values[e]);
      }
    }
    v[j] += a * s_.ridge;
  }

  GramStorage s_;
  std::vector<long> at_;  // column read at each storage column, or -1
};

// What the alpha-remap model reads of the response and of the fitted
// predictor as n-vectors, for summary statistics: y'y is given, and with
// y = Z'y and v = G w, y'(Z w) = y'w, ||Z w||^2 = w'v and sum((Z w)^2 + t)
// = w'v + sum(t).
inline double response_square(const GramColumns& X, const arma::vec&) {
  return X.yty();
}
inline double fitted_dot_response(const GramColumns&, const arma::vec& y,
                                  const arma::vec& v, const arma::vec& w) {
  (void)v;
  return dot_product(y.memptr(), w.memptr(), w.n_elem);
}
inline double fitted_square(const GramColumns&, const arma::vec& v,
                            const arma::vec& w) {
  return dot_product(w.memptr(), v.memptr(), w.n_elem);
}
inline double fitted_second_moment(const GramColumns&, const arma::vec& v,
                                   const arma::vec& t, const arma::vec& w) {
  double s = 0.0;
  for (arma::uword k = 0; k < t.n_elem; ++k) s += t[k];
  return dot_product(w.memptr(), v.memptr(), w.n_elem) + s;
}

// ||y - Z b||^2 from the images y = Z'y and v = G b: y'y - b'(y + (y - v)).
// Statistics of different samples (z-scores with LD of a reference panel)
// need not be those of any data, and this can come out below zero: it is
// held at 1% of y'y at least, as if the locus explained at most 99% of the
// variance.
inline double residual_square(const GramColumns& X, const arma::vec& y,
                              const arma::vec& v, const arma::vec& b) {
  long double s = 0.0L;
  for (arma::uword k = 0; k < b.n_elem; ++k) s += b[k] * (y[k] + (y[k] - v[k]));
  const double rss = X.yty() - static_cast<double>(s);
  const double floor = 0.01 * X.yty();
  return rss > floor ? rss : floor;
}

}  // namespace dravik

#endif
