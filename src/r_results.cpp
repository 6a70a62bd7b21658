/*
 * Turns a flat or nested description of result fields into a named R list. The fields of a fit are
 * gathered first, then measured, and only then built, with R's allocations run under unwind
 * protection. Vector fields borrow pointers into the fit, so the fit must stay alive and unchanged
 * until the list is built.
 */
#include "r_results.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "errors.h"

namespace dravik {

ResultField ResultField::run(const std::string& name, const History& h,
                             arma::uword length) {
  // Asking for more than the capacity is an error, while asking for more than is stored is not:
  // length 10 with 7 stored copies 7 values and leaves 3 zeros.
  if (length > h.capacity()) throw std::out_of_range(kIndexOutOfBounds);
  const arma::uword stored = h.stored() < length ? h.stored() : length;
  return ResultField{name, kRun, h.data(), stored, length, 0.0, {}};
}

namespace {

// Refuses what R could not hold, and returns the bytes of doubles the
// fields ask for.
double checked_bytes(const std::vector<ResultField>& fields) {
  double bytes = 0.0;
  for (const ResultField& f : fields) {
    // Only a column gets a `dim` attribute, whose entries are R integers; a run is a plain vector
    // and may be longer.
    if (f.kind == ResultField::kColumn &&
        f.length > static_cast<arma::uword>(INT_MAX)) {
      throw std::length_error(tfm::format(
          "result \"%s\" would be a matrix of %u rows; R's matrices hold at "
          "most %d.",
          f.name, f.length, INT_MAX));
    }
    // Counts `length`, not `stored`, because the zero tail is allocated too. Numbers and flags
    // have length 0 and add nothing.
    bytes += 8.0 * static_cast<double>(f.length);
    if (f.kind == ResultField::kList) bytes += checked_bytes(f.children);
  }
  return bytes;
}

// Declared ahead because build_value() and build_list() call each other for nested lists.
SEXP build_list(const std::vector<ResultField>& fields);

// The value comes back unprotected, so the caller must store it in a protected object before R
// allocates again.
SEXP build_value(const ResultField& f) {
  switch (f.kind) {
    case ResultField::kColumn:
    case ResultField::kRun: {
      SEXP value = PROTECT(Rf_allocVector(REALSXP, f.length));
      double* out = REAL(value);
      std::copy(f.data, f.data + f.stored, out);
      std::fill(out + f.stored, out + f.length, 0.0);
      if (f.kind == ResultField::kColumn) {
        // This allocation can trigger a garbage collection, which is why `value` is still
        // protected here.
        SEXP dim = PROTECT(Rf_allocVector(INTSXP, 2));
        INTEGER(dim)[0] = static_cast<int>(f.length);
        INTEGER(dim)[1] = 1;
        Rf_setAttrib(value, R_DimSymbol, dim);
        UNPROTECT(1);
      }
      UNPROTECT(1);
      return value;
    }
    case ResultField::kNumber:
      return Rf_ScalarReal(f.number);
    case ResultField::kFlag:
      return Rf_ScalarLogical(f.number != 0.0 ? TRUE : FALSE);
    case ResultField::kList:
      return build_list(f.children);
  }
  return R_NilValue;
}

// Runs under unwind protection: holds no C++ object that needs destroying.
SEXP build_list(const std::vector<ResultField>& fields) {
  const R_xlen_t n = static_cast<R_xlen_t>(fields.size());
  SEXP list = PROTECT(Rf_allocVector(VECSXP, n));
  SEXP names = PROTECT(Rf_allocVector(STRSXP, n));
  for (R_xlen_t i = 0; i < n; ++i) {
    SET_STRING_ELT(names, i, Rf_mkChar(fields[i].name.c_str()));
    // Storing each value at once in the protected list keeps it reachable while the next ones are
    // allocated.
    SET_VECTOR_ELT(list, i, build_value(fields[i]));
  }
  Rf_setAttrib(list, R_NamesSymbol, names);
  UNPROTECT(2);
  return list;
}

SEXP build_list_callback(void* data) {
  return build_list(*static_cast<const std::vector<ResultField>*>(data));
}

}  // namespace

Rcpp::List make_result_list(const std::vector<ResultField>& fields) {
  // Runs before the protected step, so a refusal is an ordinary C++ exception with no R object yet
  // built.
  ensure_memory(checked_bytes(fields));
  // The cast only fits the callback's void* argument; build_list_callback() reads the fields as
  // const.
  std::vector<ResultField>* data =
      const_cast<std::vector<ResultField>*>(&fields);
  return Rcpp::List(Rcpp::unwindProtect(build_list_callback, data));
}

Rcpp::List fit_result_list(const FitResult& fit) {
  return make_result_list(fit_result_fields(fit));
}

std::vector<ResultField> fit_result_fields(const FitResult& fit) {
  // Each history is cut to the sweeps that ran, so a fit of 12 sweeps gives entries of length 12
  // whatever the capacity.
  const arma::uword sweeps = static_cast<arma::uword>(fit.sweeps);
  std::vector<ResultField> history;
  for (const auto& h : fit.history) {
    history.push_back(ResultField::run(h.first, h.second, sweeps));
  }
  std::vector<ResultField> hyper;
  for (const auto& h : fit.hyper) {
    hyper.push_back(ResultField::number_of(h.first, h.second));
  }
  return {
      ResultField::run("mu", fit.mu),
      ResultField::run("omega", fit.omega),
      ResultField::run("sigma", fit.sigma),
      ResultField::count("sweeps", fit.sweeps),
      ResultField::flag("converged", fit.converged),
      ResultField::number_of("criterion",
                             fit.sweeps == 0 ? NA_REAL : fit.criterion),
      ResultField::list("history", std::move(history)),
      ResultField::list("hyper", std::move(hyper)),
  };
}

}  // namespace dravik
