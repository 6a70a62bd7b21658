/*
 * Checks an R list describing a p-by-p matrix of doubles and turns it into a GramStorage whose
 * pointers refer to the list's own vectors, so that list must outlive it. The matrix comes from
 * one of three places: a file, compressed columns or a dense vector. For a file, read_gram()
 * leaves `dense` unset, and with_gram() fills it from the mapping that gram_file() returns.
 * Malformed fields end in std::invalid_argument.
 */
#include "r_gram.h"

#include <cmath>
#include <string>

namespace dravik {

namespace {

// A negative `length` skips the length check. Types must match exactly: an integer vector is
// refused where doubles are asked for, not converted.
SEXP gram_field(SEXP list, const char* name, SEXPTYPE type, R_xlen_t length) {
  SEXP value = list_element(list, name);
  if (TYPEOF(value) != type || (length >= 0 && Rf_xlength(value) != length)) {
    throw std::invalid_argument(std::string("summary-statistics field `") +
                                name + "` is missing or malformed");
  }
  return value;
}

double gram_scalar(SEXP list, const char* name) {
  const double x = REAL(gram_field(list, name, REALSXP, 1))[0];
  if (!std::isfinite(x)) {
    throw std::invalid_argument(std::string("summary-statistics field `") +
                                name + "` is malformed");
  }
  return x;
}

}  // namespace

std::string gram_path(SEXP design) {
  SEXP path = list_element(design, "path");
  if (path == R_NilValue) return std::string();
  return CHAR(STRING_ELT(gram_field(design, "path", STRSXP, 1), 0));
}

const MappedFile& gram_file(SEXP design, const GramStorage& s,
                            const std::string& path,
                            std::unique_ptr<MappedFile>& own) {
  // An opened design lends its mapping and `own` stays empty. Its kind, size and path must match
  // the list, or the caller would read another matrix under this p.
  const DesignHandle* opened = opened_design(design);
  if (opened != NULL && opened->file) {
    if (opened->storage.kind != "gram" || opened->storage.p_raw != s.p_raw ||
        opened->storage.path != path) {
      throw std::invalid_argument(
          "design field `handle` is not the storage the design describes");
    }
    return *opened->file;
  }
  const double p = static_cast<double>(s.p_raw);
  // The size is computed in doubles so that p * p cannot wrap: p = 1000 asks for 8,000,000 bytes.
  // The returned reference lives only as long as `own`.
  own.reset(new MappedFile(path, p * p * 8.0));
  return *own;
}

bool is_gram_design(SEXP design) {
  if (TYPEOF(design) != VECSXP) return false;
  SEXP kind = list_element(design, "kind");
  return TYPEOF(kind) == STRSXP && Rf_xlength(kind) == 1 &&
         std::string(CHAR(STRING_ELT(kind, 0))) == "gram";
}

GramStorage read_gram(SEXP design) {
  GramStorage s;
  const double p = gram_scalar(design, "p");
  if (!(p >= 1.0)) {
    throw std::invalid_argument("summary-statistics field `p` is malformed");
  }
  s.p_raw = static_cast<arma::uword>(p);
  if (list_element(design, "path") != R_NilValue) {
    gram_field(design, "path", STRSXP, 1);
    // mapped by with_gram()
  } else if (list_element(design, "col_start") != R_NilValue) {
    SEXP start = gram_field(design, "col_start", INTSXP,
                            static_cast<R_xlen_t>(p) + 1);
    // The last of the p + 1 column starts is the entry count: with p = 3 and starts 0, 2, 3, 5,
    // both `row` and `x` must hold 5 entries.
    const R_xlen_t nnz = INTEGER(start)[static_cast<R_xlen_t>(p)];
    s.start = INTEGER(start);
    s.row = INTEGER(gram_field(design, "row", INTSXP, nnz));
    s.values = REAL(gram_field(design, "x", REALSXP, nnz));
    for (R_xlen_t e = 0; e < nnz; ++e) {
      if (s.row[e] < 0 || static_cast<double>(s.row[e]) >= p) {
        throw std::invalid_argument(
            "summary-statistics field `row` is malformed");
      }
    }
  } else {
    s.dense = REAL(gram_field(design, "x", REALSXP,
                              static_cast<R_xlen_t>(p * p)));
  }
  s.p_cols = s.p_raw;
  SEXP columns = list_element(design, "columns");
  if (columns != R_NilValue) {
    columns = gram_field(design, "columns", INTSXP, -1);
    // Column indices are 0-based; repeats and any order are accepted.
    for (R_xlen_t k = 0; k < Rf_xlength(columns); ++k) {
      const int c = INTEGER(columns)[k];
      if (c < 0 || static_cast<double>(c) >= p) {
        throw std::invalid_argument(
            "summary-statistics field `columns` is malformed");
      }
    }
    s.columns = INTEGER(columns);
    s.p_cols = static_cast<arma::uword>(Rf_xlength(columns));
  }
  // Needs p_cols settled first, as there is one entry per selected column: p = 5 with columns 0
  // and 3 takes 2 entries, not 5.
  s.inv_scale = REAL(gram_field(design, "inv_scale", REALSXP,
                                static_cast<R_xlen_t>(s.p_cols)));
  s.scale = gram_scalar(design, "gram_scale");
  s.ridge = gram_scalar(design, "ridge");
  s.yty = gram_scalar(design, "yty");
  return s;
}

}  // namespace dravik
