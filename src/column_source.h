// Column sources: the standardised design matrix Z of a fit, read from X as
// the caller holds it, without a centred or scaled copy. Column j of Z is
// (x_j - m_j) * r_j, with the column's mean m_j and inverse scale r_j (0 for
// a constant column, which then reads as all zero); with `intercept`,
// column 0 of Z is a column of ones and column j > 0 is x_{j-1}.
//
// A fit chooses its source once and runs a sweep instantiated for it, so
// nothing in the loops over rows dispatches on the kind of storage.
//
// Every source offers the same operations on Z (see DenseLikeColumns); the
// trailing column arguments name the columns read next and after that, for
// sources that prefetch them. The
// fitted predictor Z w is handed around as an n-vector `v` plus the scalars
// of a PredictorShift: dense sources keep Z w in `v` whole, while the
// sparse one keeps the constant part of every centred column out of `v`, so
// that putting a coordinate back touches only the column's non-zeros.
#ifndef DRAVIK_COLUMN_SOURCE_H
#define DRAVIK_COLUMN_SOURCE_H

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

// ------------------------------------------------------ mapped file

// A read-only memory mapping of a file-backed matrix: its cells (doubles
// or one-byte codes) stored column-major with no header. The pages are
// read from the file as the sweeps reach them and can be dropped again
// under memory pressure, so a fit on a matrix larger than memory holds
// only its own O(n + p) vectors.
#if !defined(_WIN32)
// A read of a mapped file under way: where the bus-error handler jumps to
// if the pages it reads are gone, and the range they lie in.
struct MappedRead {
  sigjmp_buf jump;
  const char* start;
  std::size_t length;
  const MappedRead* outer;
};
extern const MappedRead* volatile current_mapped_read;
#endif

class MappedFile {
 public:
  // Opens `path` without blocking (a FIFO or device is refused, never
  // waited on) and maps it if it is a regular file of exactly
  // `expected_bytes`.
  MappedFile(const std::string& path, double expected_bytes);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  const void* address() const { return address_; }
  const double* data() const { return static_cast<const double*>(address_); }
  // Asks the kernel to start reading `bytes` from `address` (inside the
  // mapping) now, so that a column visited soon is in memory when the
  // sweep gets there: the visits jump about the file, which the kernel's
  // own read-ahead cannot follow.
  void will_need(const void* address, std::size_t bytes) const;

  // Returns read(), which reads the mapping. Another process may truncate
  // the file meanwhile, and reading a page past its new end raises a bus
  // error; the handler installed while the file is mapped jumps back here
  // and the read ends in std::runtime_error instead of the end of R. The
  // jump skips the frames of read() and what it calls, so those must hold
  // no object with a destructor (the column kernels' loops hold none).
  template <typename Read>
  auto read(Read read) const -> decltype(read()) {
#if !defined(_WIN32)
    MappedRead here;
    here.start = static_cast<const char*>(address_);
    here.length = length_;
    here.outer = current_mapped_read;
    if (sigsetjmp(here.jump, 0) != 0) {
      current_mapped_read = here.outer;
      lost();
    }
    current_mapped_read = &here;
    const auto value = read();
    current_mapped_read = here.outer;
    return value;
#else
    return read();
#endif
  }

 private:
  [[noreturn]] void lost() const;
  std::string path_;
  void* address_;
  std::size_t length_;
};

// read() through `file`'s guard when the cells are in a mapped file.
template <typename Read>
inline auto read_cells(const MappedFile* file, Read read) -> decltype(read()) {
  return file == NULL ? read() : file->read(read);
}

// What read_ahead() of a file-backed source has learnt of the order of its
// visits. A source keeps its own; an opened design (r_design_handle.h)
// keeps one for all the calls on it, so a later call starts with the
// order already known.
struct ReadAheadState {
  std::vector<arma::uword> visits;
  bool learnt = false;
  std::size_t at = 0;
};

// ------------------------------------------------- dense-like sources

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
      const Centred c = centred(j);
      double a0 = 0.0, a1 = 0.0, b0 = 0.0, b1 = 0.0;
      arma::uword k = 0;
      for (; k + 2 <= n_; k += 2) {
        const double c0 = c[k], c1 = c[k + 1];
        const double l0 = lambda[k] * c0, l1 = lambda[k + 1] * c1;
        a0 += l0 * v[k];
        a1 += l1 * v[k + 1];
        b0 += l0 * c0;
        b1 += l1 * c1;
      }
      for (; k < n_; ++k) {
        const double c0 = c[k];
        const double l0 = lambda[k] * c0;
        a0 += l0 * v[k];
        b0 += l0 * c0;
      }
      out.with_v = (a0 + a1) * r(j);
      out.of_squares = (b0 + b1) * (r(j) * r(j));
      return out;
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
      const Centred d = centred(next);
      const double ar = a * r(j);
      double a0 = 0.0, a1 = 0.0, b0 = 0.0, b1 = 0.0;
      arma::uword k = 0;
      for (; k + 2 <= n_; k += 2) {
        v[k] += ar * c[k];
        v[k + 1] += ar * c[k + 1];
        const double d0 = d[k], d1 = d[k + 1];
        const double l0 = lambda[k] * d0, l1 = lambda[k + 1] * d1;
        a0 += l0 * v[k];
        a1 += l1 * v[k + 1];
        b0 += l0 * d0;
        b1 += l1 * d1;
      }
      for (; k < n_; ++k) {
        v[k] += ar * c[k];
        const double d0 = d[k];
        const double l0 = lambda[k] * d0;
        a0 += l0 * v[k];
        b0 += l0 * d0;
      }
      ZWeightedDots out = {(a0 + a1) * r(next),
                           (b0 + b1) * (r(next) * r(next))};
      return out;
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

// ------------------------------------------- standardised sources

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
        return k().update(a, b, cells(j), z(j), v, t, NULL, z(j), n_, NULL);
      });
      return plain_sum(v);
    }
    read_ahead(after);
    const C* x_next = cells_or_null(next);
    return read_cells(file_, [&] {
      return k().update(a, b, cells(j), z(j), v, t, x_next,
                        x_next == NULL ? z(j) : z(next), n_,
                        cells_or_null(after));
    });
  }

  ZWeightedDots weighted_dots(arma::uword j, const double* lambda,
                              const double* v, const PredictorShift&,
                              arma::uword next = kNoColumn) const {
    if (is_ones(j)) return ones_weighted(lambda, v);
    read_ahead(next);
    const WeightedDots d = read_cells(file_, [&] {
      return k().weighted(0.0, NULL, z(j), const_cast<double*>(v), cells(j),
                          z(j), lambda, n_, cells_or_null(next));
    });
    ZWeightedDots r = {d.with_v, d.of_squares};
    return r;
  }

  ZWeightedDots put_back_weighted(double a, arma::uword j, double* v,
                                  PredictorShift& shift, arma::uword next,
                                  const double* lambda,
                                  arma::uword after = kNoColumn) const {
    if (is_ones(j) || is_ones(next)) {
      if (is_ones(j)) {
        add_ones(a, 0.0, v, NULL);
      } else {
        read_cells(file_, [&] {
          return k().update(a, 0.0, cells(j), z(j), v, NULL, NULL, z(j), n_,
                            NULL);
        });
      }
      return weighted_dots(next, lambda, v, shift, after);
    }
    read_ahead(after);
    const WeightedDots d = read_cells(file_, [&] {
      return k().weighted(a, cells(j), z(j), v, cells(next), z(next), lambda,
                          n_, cells_or_null(after));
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
    will_need(s.visits[(s.at + kReadAhead) % s.visits.size()]);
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
  ReadAheadState* shared_ = NULL;
};

// Doubles: in R's memory or a mapped file.
typedef StandardisedColumns<double> DenseColumns;
// One-byte codes whose table is a straight line over the codes used.
typedef StandardisedColumns<unsigned char> LinearByteColumns;
// One-byte codes read through any table.
typedef DenseLikeColumns<CodedCells<unsigned char> > ByteColumns;
typedef DenseLikeColumns<CodedCells<int> > IntCodeColumns;

// ----------------------------------------------------- sparse source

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
