// What every column source shares: the scalars beside a fitted predictor,
// the standardisation of the columns and the coded cells (see
// column_source.h).
#ifndef DRAVIK_COLUMN_BASICS_H
#define DRAVIK_COLUMN_BASICS_H

#include "kernels.h"
#include "memory_guard.h"
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

namespace dravik {

// The scalar side of a fitted predictor Z w held as `v`: the predictor is
// v + level, and, during a logistic sweep, lambda_total and lambda_dot
// are sum(lambda) and lambda' (Z w). t, the running (Z o Z) * beta_var of
// the linear sweep, is likewise t + t_level. total is sum(Z w). Dense
// sources leave every field at 0.
struct PredictorShift {
  double level = 0.0;
  double total = 0.0;
  double t_level = 0.0;
  double lambda_total = 0.0;
  double lambda_dot = 0.0;
};

// Sums over k of lambda[k] z[k] v[k] and of lambda[k] z[k]^2.
struct ZWeightedDots {
  double with_v;
  double of_squares;
};

// "No such column": the sentinel for a look-ahead past the last visit.
const arma::uword kNoColumn = static_cast<arma::uword>(-1);

// How the raw columns become Z.
struct Standardisation {
  const double* center;     // m_j, one per raw column
  const double* inv_scale;  // r_j, one per raw column
  bool intercept;           // Z has a leading column of ones
  // storage column of each column of Z (after the intercept), 0-based;
  // NULL reads them in storage order. Lets a fit leave storage columns out
  // without copying the rest.
  const int* columns;
};

// The hooks of a source that keeps the fitted predictor Z w whole in its
// n-vector (every source but the sparse one): squared norms from setup()
// need no second look, and a sweep has nothing to start, fold in or
// recount.
struct WholePredictor {
  void repair_squares(double*) const {}
  void begin_sweep(double*, double*, PredictorShift&) const {}
  void begin_weighted(const double*, const double*, PredictorShift&) const {}
  void settle(double*, double*, PredictorShift&) const {}
  void resync(const double*, PredictorShift&) const {}
};

// ------------------------------------------------------------ cells

// Cells give a column centred: x[k] - m for every row k.

// Genotype-like cells: small integer codes (one byte, or R's int) standing
// for the values of a table of `size` entries (at most 256). A column is
// read through its own table of centred values, so each entry costs one
// lookup in a table that stays in the first-level cache.
template <typename T>
struct CodedCells {
  typedef T Cell;
  const T* base;
  const double* table;
  unsigned size;
  struct Centred {
    const T* col;
    double d[256];
    inline double operator[](arma::uword k) const {
      return d[static_cast<unsigned>(col[k])];
    }
  };
  Centred centred(const T* col, double m) const {
    Centred c;
    c.col = col;
    for (unsigned i = 0; i < size; ++i) c.d[i] = table[i] - m;
    // a code past the table reads as NaN: it can never pass as a value
    for (unsigned i = size; i < 256; ++i) c.d[i] = NAN;
    return c;
  }
};

}  // namespace dravik

#endif
