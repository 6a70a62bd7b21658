/*
 * Turns R arguments into Armadillo values and counts, and a fit's results back into a named R
 * list. Arguments pass through one coercion step, then through length or range checks made in
 * double arithmetic, before a narrower integer type is used. Matrix and vector arguments keep
 * their R storage beside an Armadillo view of it, so the view is valid only as long as its holder.
 * R calls that may fail while allocating, in coercion and in building the list, run under Rcpp's
 * unwind protection.
 */
#include "r_glue.h"

#include <climits>
#include <cmath>

namespace dravik {

const char* const kIndexOutOfBounds = "Mat::operator(): index out of bounds";
const char* const kColumnOutOfBounds = "Mat::col(): index out of bounds";
const char* const kSizeTooLarge =
    "Mat::init(): requested size is too large; suggest to enable "
    "ARMA_64BIT_WORD";

void throw_size_mismatch(const char* op, arma::uword r1, arma::uword c1,
                         arma::uword r2, arma::uword c2) {
  throw std::logic_error(std::string(op) +
                         ": incompatible matrix dimensions: " +
                         std::to_string(r1) + "x" + std::to_string(c1) +
                         " and " + std::to_string(r2) + "x" +
                         std::to_string(c2));
}

namespace {

const double kTwoTo32 = 4294967296.0;
// Both bounds are exact as doubles. The largest 64-bit integer is not: it would round up to this
// value, so range tests use a strict "less than" against the power itself.
const double kTwoTo64 = 18446744073709551616.0;

SEXP coerce_to_double(void* x) {
  return Rf_coerceVector(static_cast<SEXP>(x), REALSXP);
}

// Double storage of `x`: the object itself, or R's coercion of a logical,
// integer, complex or raw vector. Coercion runs under unwind protection so
// that an R error (a warning turned into an error, memory) unwinds our frames.
SEXP double_storage(SEXP x) {
  // A coerced result is a new, unprotected object, so callers put it in an Rcpp holder at once.
  // NULL, strings and lists are refused.
  switch (TYPEOF(x)) {
    case REALSXP:
      return x;
    case LGLSXP:
    case INTSXP:
    case CPLXSXP:
    case RAWSXP:
      return Rcpp::unwindProtect(coerce_to_double, x);
    default:
      throw Rcpp::not_compatible(
          "Not compatible with requested type: [type=%s; target=%s].",
          Rf_type2char(TYPEOF(x)), Rf_type2char(REALSXP));
  }
}

// The test comes before the cast because a 32-bit uword would wrap: a length of 2^32 + 5 would
// become 5.
arma::uword checked_length(R_xlen_t n) {
  if (static_cast<double>(n) >= kTwoTo32) throw std::logic_error(kSizeTooLarge);
  return static_cast<arma::uword>(n);
}

SEXP matrix_storage(SEXP x) {
  Rcpp::NumericVector storage(double_storage(x));
  if (!Rf_isMatrix(storage)) throw Rcpp::not_a_matrix();
  const int* dims = INTEGER(Rf_getAttrib(storage, R_DimSymbol));
  // The cast makes the product a double; in 32-bit integers 65536 x 65536 would wrap to 0 and pass
  // the test.
  const double n_elem = static_cast<double>(dims[0]) * dims[1];
  if (n_elem >= kTwoTo32) throw std::logic_error(kSizeTooLarge);
  return storage;
}

int dim_of(SEXP x, int which) {
  return INTEGER(Rf_getAttrib(x, R_DimSymbol))[which];
}

}  // namespace

// The view is built from storage_, so storage_ must stay declared before value_ in the class:
// members are initialised in that order.
MatrixArg::MatrixArg(SEXP x)
    : storage_(matrix_storage(x)),
      value_(storage_.begin(), dim_of(storage_, 0), dim_of(storage_, 1),
             false, true) {}

VectorArg::VectorArg(SEXP x)
    : storage_(double_storage(x)),
      value_(storage_.begin(), checked_length(Rf_xlength(storage_)), false,
             true) {}

// The length is checked before any coercion, so an oversized input is refused without allocating
// for it.
arma::vec as_vector_copy(SEXP x) {
  arma::vec out(checked_length(Rf_xlength(x)));
  Rcpp::NumericVector storage(double_storage(x));
  std::copy(storage.begin(), storage.end(), out.begin());
  return out;
}

// Length is tested before type, so NULL is reported as extent 0. A missing value passes through as
// NA.
double as_scalar(SEXP x) {
  const R_xlen_t n = Rf_xlength(x);
  if (n != 1) {
    throw Rcpp::not_compatible("Expecting a single value: [extent=%i].",
                               static_cast<long long>(n));
  }
  Rcpp::NumericVector storage(double_storage(x));
  return storage[0];
}

namespace {

// A double as R prints it: NA, NaN, Inf and -Inf rather than C's nan/inf.
std::string r_number(double v) {
  // R's NA is itself a NaN, so this test must come before the general one.
  if (R_IsNA(v)) return "NA";
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
  return tfm::format("%.15g", v);
}

}  // namespace

// NaN fails the range test as negatives do. A fraction is cut, not refused: 2.7 gives 2.
Count as_count(SEXP x, const char* name) {
  const double v = as_scalar(x);
  // A plain cast of a negative, non-finite or too large double is undefined.
  if (!(v >= 0.0 && v < kTwoTo64)) {
    throw std::out_of_range(tfm::format(
        "`%s` must be a count in [0, 2^64), not %s.", name, r_number(v)));
  }
  return static_cast<Count>(v);
}

IndexVector as_index_vector(SEXP x) {
  Rcpp::NumericVector storage(double_storage(x));
  IndexVector out(checked_length(storage.size()));
  for (arma::uword i = 0; i < out.n_elem; ++i) {
    // A fraction in range is truncated, so 2.9 gives 2, but -0.5 gives the largest value, not 0.
    const double v = storage[i];
    // Anything that is no unsigned 32-bit value becomes the largest one,
    // which no matrix can have as a column: the model's bounds check
    // reports it when the visit comes.
    out[i] = (v >= 0.0 && v < kTwoTo32) ? static_cast<unsigned int>(v)
                                          : UINT_MAX;
  }
  return out;
}

namespace {

// Packs the list into one object because the protected callback takes a single pointer. It only
// borrows the fields, which live until the call ends.
struct ResultFields {
  const ResultField* begin;
  std::size_t size;
};

// An R error here jumps out of this function, so it holds no C++ object that needs a destructor.
SEXP build_result_list(void* data) {
  const ResultFields* fields = static_cast<const ResultFields*>(data);
  const R_xlen_t n = static_cast<R_xlen_t>(fields->size);
  SEXP list = PROTECT(Rf_allocVector(VECSXP, n));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, n));
  for (R_xlen_t i = 0; i < n; ++i) {
    const ResultField& f = fields->begin[i];
    SET_STRING_ELT(names, i, Rf_mkChar(f.name));
    SEXP value = R_NilValue;
    switch (f.kind) {
      case ResultField::kColumn:
      case ResultField::kRun: {
        value = PROTECT(Rf_allocVector(REALSXP, f.length));
        if (f.length > 0) {
          std::copy(f.data, f.data + f.length, REAL(value));
        }
        if (f.kind == ResultField::kColumn) {
          // Setting the attribute can allocate, so both `dim` and `value` must still be protected
          // at that point.
          SEXP dim = PROTECT(Rf_allocVector(INTSXP, 2));
          INTEGER(dim)[0] = static_cast<int>(f.length);
          INTEGER(dim)[1] = 1;
          Rf_setAttrib(value, R_DimSymbol, dim);
          UNPROTECT(1);
        }
        // Nothing allocates between here and SET_VECTOR_ELT, after which the protected list keeps
        // the value alive.
        UNPROTECT(1);
        break;
      }
      case ResultField::kNumber:
      case ResultField::kCount:
        // A count reaches R as a double, exact up to 2^53.
        value = Rf_ScalarReal(f.number);
        break;
      case ResultField::kFlag:
        value = Rf_ScalarLogical(f.number != 0.0 ? TRUE : FALSE);
        break;
    }
    SET_VECTOR_ELT(list, i, value);
  }
  Rf_setAttrib(list, R_NamesSymbol, names);
  UNPROTECT(2);
  return list;
}

}  // namespace

Rcpp::List make_result_list(std::initializer_list<ResultField> fields) {
  ResultFields data = {fields.begin(), fields.size()};
  return Rcpp::List(Rcpp::unwindProtect(build_result_list, &data));
}

}  // namespace dravik
