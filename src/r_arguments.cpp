#include "r_arguments.h"

#include "errors.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace dravik {

namespace {

const double kTwoTo32 = 4294967296.0;
const double kTwoTo64 = 18446744073709551616.0;

bool is_coercible(SEXP x) {
  switch (TYPEOF(x)) {
    case REALSXP:
    case LGLSXP:
    case INTSXP:
    case CPLXSXP:
    case RAWSXP:
      return true;
    default:
      return false;
  }
}

void refuse_type(SEXP x) {
  throw Rcpp::not_compatible(
      "Not compatible with requested type: [type=%s; target=%s].",
      Rf_type2char(TYPEOF(x)), Rf_type2char(REALSXP));
}

void check_32bit_length(double n) {
  if (n >= kTwoTo32) throw std::logic_error(kSizeTooLarge);
}

// Everything below that calls R's API on a caller's object runs under
// unwind protection: coercion can raise an R error (a warning made an error
// by options(warn = 2), memory), and so can reading a compact (ALTREP)
// vector, whose class may allocate or run code. The error then unwinds our
// frames as a C++ exception. The callbacks hold no C++ objects, since R's
// jump out of them skips destructors.

struct Coercion {
  SEXP object;
  bool in_memory;
};

SEXP coerce_callback(void* data) {
  const Coercion* c = static_cast<const Coercion*>(data);
  SEXP out = c->object;
  if (TYPEOF(out) != REALSXP) out = Rf_coerceVector(out, REALSXP);
  if (c->in_memory) {
    PROTECT(out);
    REAL(out);  // a compact vector expands here
    UNPROTECT(1);
  }
  return out;
}

// Double storage of a logical, integer, double, complex or raw vector: the
// object itself when it has storage mode double, else R's coercion. With
// `in_memory`, the elements are also laid out in memory, as a view needs.
// A request for more memory than is left is refused before R allocates.
SEXP double_storage(SEXP x, bool in_memory) {
  if (!is_coercible(x)) refuse_type(x);
  const bool compact = ALTREP(x) && DATAPTR_OR_NULL(x) == NULL;
  if (TYPEOF(x) == REALSXP && !(in_memory && compact)) return x;
  ensure_memory(8.0 * static_cast<double>(Rf_xlength(x)));
  Coercion c = {x, in_memory};
  return Rcpp::unwindProtect(coerce_callback, &c);
}

struct DoubleCopy {
  SEXP from;  // double storage
  double* to;
  R_xlen_t n;
};

// Reads through the region interface, which a compact vector serves
// without expanding.
SEXP copy_doubles_callback(void* data) {
  const DoubleCopy* c = static_cast<const DoubleCopy*>(data);
  R_xlen_t done = 0;
  while (done < c->n) {
    const R_xlen_t got = REAL_GET_REGION(c->from, done, c->n - done,
                                         c->to + done);
    if (got <= 0) break;
    done += got;
  }
  return R_NilValue;
}

void copy_doubles(SEXP from, double* to, R_xlen_t n) {
  DoubleCopy c = {from, to, n};
  Rcpp::unwindProtect(copy_doubles_callback, &c);
}

// A matrix whose "dim" attribute describes it: non-negative counts whose
// product is its length. unserialize() can build one whose attribute lies,
// and a view of it would read past R's memory.
void check_dims(SEXP x) {
  const int* dims = INTEGER(Rf_getAttrib(x, R_DimSymbol));
  if (dims[0] < 0 || dims[1] < 0 ||
      static_cast<double>(dims[0]) * dims[1] !=
          static_cast<double>(Rf_xlength(x))) {
    throw Rcpp::not_a_matrix();
  }
  check_32bit_length(static_cast<double>(dims[0]) * dims[1]);
}

// Double storage of X; its shape is checked before anything is converted,
// so that an oversized matrix is refused without being copied.
SEXP matrix_storage(SEXP x) {
  if (!is_coercible(x)) refuse_type(x);
  const bool matrix = Rf_isMatrix(x);
  if (matrix) check_dims(x);
  SEXP storage = double_storage(x, matrix);
  if (!Rf_isMatrix(storage)) throw Rcpp::not_a_matrix();
  return storage;
}

SEXP vector_storage(SEXP x) {
  if (!is_coercible(x)) refuse_type(x);
  check_32bit_length(static_cast<double>(Rf_xlength(x)));
  return double_storage(x, true);
}

int dim_of(SEXP x, int which) {
  return INTEGER(Rf_getAttrib(x, R_DimSymbol))[which];
}

// The data of an R double vector for reading. R may hand us an ALTREP
// wrapper (attributes changed without copying, e.g. by `storage.mode<-`);
// asking for writable data, as REAL() and Rcpp's vectors do, would make R
// copy all of it.
double* read_only_data(SEXP x) { return const_cast<double*>(REAL_RO(x)); }

}  // namespace

MatrixArg::MatrixArg(SEXP x)
    : storage_(matrix_storage(x)),
      value_(read_only_data(storage_), dim_of(storage_, 0),
             dim_of(storage_, 1), false, true) {}

VectorArg::VectorArg(SEXP x)
    : storage_(vector_storage(x)),
      value_(read_only_data(storage_),
             static_cast<arma::uword>(Rf_xlength(storage_)), false, true) {}

arma::vec as_vector_copy(SEXP x) {
  const R_xlen_t n = Rf_xlength(x);
  check_32bit_length(static_cast<double>(n));
  arma::vec out(static_cast<arma::uword>(n));
  Rcpp::Shield<SEXP> storage(double_storage(x, false));
  copy_doubles(storage, out.memptr(), n);
  return out;
}

double as_scalar(SEXP x) {
  const R_xlen_t n = Rf_xlength(x);
  if (n != 1) {
    throw Rcpp::not_compatible("Expecting a single value: [extent=%i].",
                               static_cast<long long>(n));
  }
  Rcpp::Shield<SEXP> storage(double_storage(x, false));
  double value = 0.0;
  copy_doubles(storage, &value, 1);
  return value;
}

namespace {

// A double as R prints it: NA, NaN, Inf and -Inf rather than C's nan/inf.
std::string r_number(double v) {
  if (R_IsNA(v)) return "NA";
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  return tfm::format("%.15g", v);
}

}  // namespace

Count as_count(SEXP x, const char* name) {
  const double v = as_scalar(x);
  // A plain cast of a negative, non-finite or too large double is undefined.
  if (!(v >= 0.0 && v < kTwoTo64)) {
    throw std::out_of_range(tfm::format(
        "`%s` must be a count in [0, 2^64), not %s.", name, r_number(v)));
  }
  return static_cast<Count>(v);
}

namespace {

struct IndexCopy {
  SEXP from;  // double storage
  unsigned int* to;
  R_xlen_t n;
};

SEXP copy_indices_callback(void* data) {
  const IndexCopy* c = static_cast<const IndexCopy*>(data);
  double chunk[512];
  R_xlen_t done = 0;
  while (done < c->n) {
    R_xlen_t want = c->n - done;
    if (want > 512) want = 512;
    const R_xlen_t got = REAL_GET_REGION(c->from, done, want, chunk);
    if (got <= 0) break;
    for (R_xlen_t i = 0; i < got; ++i) {
      const double v = chunk[i];
      // Anything that is no unsigned 32-bit value becomes the largest one,
      // which no matrix can have as a column: the model's bounds check
      // reports it when the visit comes.
      c->to[done + i] = (v >= 0.0 && v < kTwoTo32)
                            ? static_cast<unsigned int>(v)
                            : UINT_MAX;
    }
    done += got;
  }
  return R_NilValue;
}

}  // namespace

IndexVector as_index_vector(SEXP x) {
  if (!is_coercible(x)) refuse_type(x);
  const R_xlen_t n = Rf_xlength(x);
  check_32bit_length(static_cast<double>(n));
  Rcpp::Shield<SEXP> storage(double_storage(x, false));
  IndexVector out(static_cast<arma::uword>(n));
  IndexCopy c = {storage, out.memptr(), n};
  Rcpp::unwindProtect(copy_indices_callback, &c);
  return out;
}

}  // namespace dravik
