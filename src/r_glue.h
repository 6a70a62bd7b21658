// Glue shared by the entry points and the model sources: conversion of R
// arguments, the user-interrupt check, the result list and the error texts
// that callers see.
#ifndef DRAVIK_R_GLUE_H
#define DRAVIK_R_GLUE_H

#include "memory_guard.h"

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace dravik {

typedef arma::Col<unsigned int> IndexVector;
typedef std::uint64_t Count;

// ---------------------------------------------------------------- errors

// "<op>: incompatible matrix dimensions: <r1>x<c1> and <r2>x<c2>"
[[noreturn]] void throw_size_mismatch(const char* op, arma::uword r1,
                                      arma::uword c1, arma::uword r2,
                                      arma::uword c2);

extern const char* const kIndexOutOfBounds;   // element read past the end
extern const char* const kColumnOutOfBounds;  // column index >= p
extern const char* const kSizeTooLarge;       // 2^32 elements or more

// ------------------------------------------------------ user interrupt

// Polls R for a pending interrupt without letting R jump over our frames:
// R_ToplevelExec catches the jump and we unwind with a C++ exception.
inline void interrupt_poll(void*) { R_CheckUserInterrupt(); }

inline void check_user_interrupt() {
  if (R_ToplevelExec(interrupt_poll, NULL) == FALSE) {
    throw Rcpp::internal::InterruptedException();
  }
}

// ---------------------------------------------------- argument kinds

// Read-only double matrix referring to R's memory (coerced once if the
// storage mode is not double, brought into memory if R holds it in compact
// form). A "dim" attribute that does not describe the object is refused.
// The R object is held as a plain protected object: an Rcpp vector would
// ask R for writable data, which copies an ALTREP wrapper whole.
class MatrixArg {
 public:
  explicit MatrixArg(SEXP x);
  const arma::mat& get() const { return value_; }

 private:
  Rcpp::RObject storage_;
  arma::mat value_;
};

// Read-only double vector referring to R's memory, as for MatrixArg.
class VectorArg {
 public:
  explicit VectorArg(SEXP x);
  const arma::vec& get() const { return value_; }

 private:
  Rcpp::RObject storage_;
  arma::vec value_;
};

arma::vec as_vector_copy(SEXP x);
double as_scalar(SEXP x);
Count as_count(SEXP x, const char* name);
IndexVector as_index_vector(SEXP x);

// ------------------------------------------------------------- history

// A per-sweep record with room for `max_iter` entries (a 32-bit length, so
// max_iter modulo 2^32), all zero until written. Storage grows with the
// sweeps actually run instead of being reserved up front for max_iter
// entries, and each growth is checked against the memory left.
class History {
 public:
  explicit History(Count max_iter)
      : capacity_(static_cast<arma::uword>(max_iter)) {}
  void record(Count sweep, double value) {
    if (sweep >= capacity_) throw std::out_of_range(kIndexOutOfBounds);
    if (sweep >= values_.size()) grow(static_cast<arma::uword>(sweep));
    values_[sweep] = value;
  }
  arma::uword capacity() const { return capacity_; }
  // Entries held in memory; the rest, up to capacity(), are zero.
  arma::uword stored() const { return static_cast<arma::uword>(values_.size()); }
  const double* data() const { return values_.data(); }
  const std::vector<double>& values() const { return values_; }

 private:
  void grow(arma::uword index);
  arma::uword capacity_;
  std::vector<double> values_;
};

// Refuses, before a fit starts, `count` histories that the result returns
// in full as max_iter x 1 matrices when R cannot hold them: more rows than
// an R matrix can have (std::length_error, naming max_iter), or more memory
// than is left (std::bad_alloc).
void check_returned_histories(const History& history, int count);

// --------------------------------------------------------- result list

// One named element of a model's result list. A column becomes a k-by-1
// matrix, a run (the first `length` entries of a vector) a plain vector.
// Entries past the `stored` ones that `data` holds are zero.
struct ResultField {
  enum Kind { kColumn, kRun, kNumber, kFlag, kCount };
  const char* name;
  Kind kind;
  const double* data;
  arma::uword stored;
  arma::uword length;
  double number;

  static ResultField column(const char* name, const arma::vec& v) {
    return ResultField{name, kColumn, v.memptr(), v.n_elem, v.n_elem, 0.0};
  }
  // A history in full: max_iter rows, zero past the last sweep recorded.
  static ResultField column(const char* name, const History& h) {
    return ResultField{name, kColumn, h.data(), h.stored(), h.capacity(),
                       0.0};
  }
  static ResultField run(const char* name, const arma::vec& v,
                         arma::uword length) {
    if (length > v.n_elem) throw std::out_of_range(kIndexOutOfBounds);
    return ResultField{name, kRun, v.memptr(), length, length, 0.0};
  }
  static ResultField run(const char* name, const History& h,
                         arma::uword length) {
    if (length > h.capacity()) throw std::out_of_range(kIndexOutOfBounds);
    const arma::uword stored = h.stored() < length ? h.stored() : length;
    return ResultField{name, kRun, h.data(), stored, length, 0.0};
  }
  static ResultField run(const char* name, const std::vector<double>& v,
                         arma::uword length) {
    if (length > v.size()) throw std::out_of_range(kIndexOutOfBounds);
    return ResultField{name, kRun, v.data(), length, length, 0.0};
  }
  static ResultField number_of(const char* name, double value) {
    return ResultField{name, kNumber, NULL, 0, 0, value};
  }
  static ResultField flag(const char* name, bool value) {
    return ResultField{name, kFlag, NULL, 0, 0, value ? 1.0 : 0.0};
  }
  static ResultField count(const char* name, Count value) {
    return ResultField{name, kCount, NULL, 0, 0, static_cast<double>(value)};
  }
};

// Builds the named list in one protected step: if R cannot allocate, the
// jump is turned into a C++ exception so every vector of the fit is freed.
// A list that R could not hold (memory, a matrix of 2^31 rows or more) is
// refused before anything is allocated.
Rcpp::List make_result_list(std::initializer_list<ResultField> fields);

}  // namespace dravik

#endif
