/*
 * Turns an R list that describes a design into a DesignDescription, refusing fields whose types,
 * lengths or indices do not fit together. read_design() takes the storage from an opened handle or
 * from read_storage(), then checks the column map, the standardisation and the optional transforms
 * against the counts already read. The description keeps pointers into R's vectors, so the list
 * must stay protected while it is in use. column_moments() later branches on the same kinds to get
 * the sum and spread of each stored column, before any column map applies.
 */
#include "r_design.h"

#include "r_design_handle.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

namespace dravik {

// An absent name, a NULL element and an object that is no list all give R_NilValue, so callers
// treat the three alike as "not given". Of repeated names the first wins. The result is protected
// only through the list.
SEXP list_element(SEXP list, const char* name) {
  if (TYPEOF(list) != VECSXP) return R_NilValue;
  SEXP names = Rf_getAttrib(list, R_NamesSymbol);
  // R would raise its own error (a jump) on names that are no strings
  if (TYPEOF(names) != STRSXP || Rf_xlength(names) != Rf_xlength(list)) {
    return R_NilValue;
  }
  for (R_xlen_t k = 0; k < Rf_xlength(list); ++k) {
    if (std::strcmp(CHAR(STRING_ELT(names, k)), name) == 0) {
      return VECTOR_ELT(list, k);
    }
  }
  return R_NilValue;
}

namespace {

// Nothing is coerced: integer data where doubles are asked for is refused. A negative length skips
// the length check, and an absent field fails on its type, since R_NilValue has a type of its own.
SEXP field(SEXP list, const char* name, SEXPTYPE type, R_xlen_t length) {
  SEXP value = list_element(list, name);
  if (TYPEOF(value) != type || (length >= 0 && Rf_xlength(value) != length)) {
    throw std::invalid_argument(std::string("design field `") + name +
                                "` is missing or malformed");
  }
  return value;
}

std::string string_field(SEXP list, const char* name) {
  return CHAR(STRING_ELT(field(list, name, STRSXP, 1), 0));
}

}  // namespace

namespace {

// The optional fields of a weighted design or one with covariates.
void read_transforms(SEXP design, DesignDescription& out) {
  const R_xlen_t n = static_cast<R_xlen_t>(out.n);
  // The intercept counts as a column of the coefficients: 2 basis columns over 10 predictors with
  // an intercept need 22 values in `covariate_gamma`.
  const R_xlen_t p_cols = static_cast<R_xlen_t>(out.p_cols) +
                          (out.standardisation.intercept ? 1 : 0);
  if (list_element(design, "row_weights") != R_NilValue) {
    SEXP w = field(design, "row_weights", REALSXP, n);
    for (R_xlen_t k = 0; k < n; ++k) {
      // Written as a negated condition so that NaN, for which the comparison is false, is refused
      // along with negative and infinite weights. A weight of 0 is accepted.
      if (!(REAL(w)[k] >= 0.0 && std::isfinite(REAL(w)[k]))) {
        throw std::invalid_argument("design field `row_weights` is malformed");
      }
    }
    out.row_weights = REAL(w);
  }
  if (list_element(design, "covariate_basis") != R_NilValue) {
    SEXP q = field(design, "covariate_basis", REALSXP, -1);
    // The test for n == 0 has to come first, as the remainder by zero is undefined. The column
    // count follows from the length: 300 values with 100 rows are 3 columns.
    if (n == 0 || Rf_xlength(q) % n != 0) {
      throw std::invalid_argument("design field `covariate_basis` is malformed");
    }
    out.basis_cols = static_cast<arma::uword>(Rf_xlength(q) / n);
    out.covariate_basis = REAL(q);
    out.covariate_gamma = REAL(field(
        design, "covariate_gamma", REALSXP,
        static_cast<R_xlen_t>(out.basis_cols) * p_cols));
  }
  if (list_element(design, "covariate_columns") != R_NilValue) {
    SEXP c = field(design, "covariate_columns", REALSXP, -1);
    // Covariates held as columns need an intercept and exclude both weights and a projected basis.
    // The test reads what the two blocks above stored, so this block must follow them.
    if (n == 0 || Rf_xlength(c) % n != 0 ||
        !out.standardisation.intercept || out.row_weights != NULL ||
        out.covariate_basis != NULL) {
      throw std::invalid_argument(
          "design field `covariate_columns` is malformed");
    }
    out.covariate_count = static_cast<arma::uword>(Rf_xlength(c) / n);
    out.covariate_columns = REAL(c);
  }
}

}  // namespace

namespace {

// R_NilValue passes, as the kinds without codes have no table. The upper limit is the number of
// values a one-byte code can take, and the number of counts coded_moments() keeps.
void check_table(SEXP table) {
  if (table != R_NilValue &&
      (Rf_xlength(table) < 1 || Rf_xlength(table) > 256)) {
    throw std::invalid_argument("design field `table` is malformed");
  }
}

// The storage of the opened design, checked when it was opened; the list
// may still narrow the code table to the codes used.
void read_opened(SEXP design, const DesignHandle& opened,
                 DesignDescription& out) {
  const DesignDescription& s = opened.storage;
  SEXP n = list_element(design, "n"), p = list_element(design, "p");
  // `n` and `p` may be left out of the list beside a handle, but when given they must agree with
  // the storage.
  if (s.kind == "gram" ||
      (n != R_NilValue && Rf_asReal(n) != static_cast<double>(s.n)) ||
      (p != R_NilValue && Rf_asReal(p) != static_cast<double>(s.p_raw))) {
    throw std::invalid_argument(
        "design field `handle` is not the storage the design describes");
  }
  out.kind = s.kind;
  out.x = s.x;
  out.i = s.i;
  out.p = s.p;
  out.path = s.path;
  out.n = s.n;
  out.p_raw = s.p_raw;
  out.table = s.table;
  if (s.table != R_NilValue && list_element(design, "table") != R_NilValue) {
    out.table = field(design, "table", REALSXP, -1);
    check_table(out.table);
  }
  // The file stays owned by the handle, and the read-ahead state is the handle's own rather than a
  // copy, so the handle must outlive the description.
  out.file = opened.file.get();
  out.read_ahead = &const_cast<DesignHandle&>(opened).read_ahead;
}

}  // namespace

// Without an opened file the mapping is created in `own`, and the returned reference is valid only
// as long as the caller keeps it. The expected size is multiplied out in doubles, so that it
// cannot wrap: 1000 rows by 50 columns of 8 bytes give 400000.
const MappedFile& design_file(const DesignDescription& d, double cell_bytes,
                              std::unique_ptr<MappedFile>& own) {
  if (d.file != NULL) return *d.file;
  own.reset(new MappedFile(d.path, static_cast<double>(d.n) *
                                       static_cast<double>(d.p_raw) *
                                       cell_bytes));
  return *own;
}

void read_design(SEXP design, DesignDescription& out) {
  const DesignHandle* opened = opened_design(design);
  if (opened != NULL) {
    read_opened(design, *opened, out);
  } else {
    read_storage(design, out);
  }
  const double p = static_cast<double>(out.p_raw);
  out.p_cols = out.p_raw;
  out.standardisation.columns = NULL;
  SEXP columns = list_element(design, "columns");
  if (columns != R_NilValue) {
    columns = field(design, "columns", INTSXP, -1);
    const int* map = INTEGER(columns);
    for (R_xlen_t k = 0; k < Rf_xlength(columns); ++k) {
      // Entries are zero-based, and R's NA is a negative int, so the first test catches it too.
      // Order and repeats are kept: {4, 0, 4} makes a design of 3 columns.
      if (map[k] < 0 || static_cast<double>(map[k]) >= p) {
        throw std::invalid_argument("design field `columns` is malformed");
      }
    }
    out.p_cols = static_cast<arma::uword>(Rf_xlength(columns));
    out.standardisation.columns = map;
  }
  // Taken after the map: `center` and `inv_scale` have one value per column of the design, not per
  // stored column. With 10 stored columns and a map of 3, both have length 3.
  const R_xlen_t p_cols = static_cast<R_xlen_t>(out.p_cols);
  SEXP center = list_element(design, "center");
  SEXP inv_scale = list_element(design, "inv_scale");
  out.standardisation.center =
      center == R_NilValue ? NULL
                           : REAL(field(design, "center", REALSXP, p_cols));
  out.standardisation.inv_scale =
      inv_scale == R_NilValue ? NULL
                              : REAL(field(design, "inv_scale", REALSXP, p_cols));
  SEXP intercept = list_element(design, "intercept");
  out.standardisation.intercept =
      intercept != R_NilValue && Rf_asLogical(intercept) == TRUE;
  // Comes last because it needs n, the mapped column count and the intercept flag.
  read_transforms(design, out);
}

void read_storage(SEXP design, DesignDescription& out) {
  if (TYPEOF(design) != VECSXP) {
    throw std::invalid_argument("a design must be a list");
  }
  out.kind = string_field(design, "kind");
  const double n = REAL(field(design, "n", REALSXP, 1))[0];
  const double p = REAL(field(design, "p", REALSXP, 1))[0];
  // whole, and small enough that n * p counts the cells exactly
  if (!(n >= 0 && p >= 0 && n == std::floor(n) && p == std::floor(p) &&
        n < 2147483648.0 && p < 2147483648.0 && n * p < 9007199254740992.0)) {
    throw std::invalid_argument("design fields `n` and `p` are malformed");
  }
  out.n = static_cast<arma::uword>(n);
  out.p_raw = static_cast<arma::uword>(p);
  out.x = out.i = out.p = out.table = R_NilValue;
  const R_xlen_t cells = static_cast<R_xlen_t>(n * p);
  if (out.kind == "dense") {
    out.x = field(design, "x", REALSXP, cells);
  } else if (out.kind == "sparse") {
    out.p = field(design, "col_start", INTSXP, static_cast<R_xlen_t>(p) + 1);
    const int* start = INTEGER(out.p);
    if (start[0] != 0) {
      throw std::invalid_argument("design field `col_start` is malformed");
    }
    // Starting at 0 and never falling, the offsets stay between 0 and the last one, which is the
    // length demanded of `row` and `x` below; no column's slice can leave them. {0, 2, 2, 5}
    // describes columns of 2, 0 and 3 entries.
    for (R_xlen_t j = 0; j < static_cast<R_xlen_t>(p); ++j) {
      if (!(start[j + 1] >= start[j])) {  // NA is the smallest int
        throw std::invalid_argument("design field `col_start` is malformed");
      }
    }
    const R_xlen_t nnz = start[static_cast<R_xlen_t>(p)];
    out.i = field(design, "row", INTSXP, nnz);
    out.x = field(design, "x", REALSXP, nnz);
    const int* row = INTEGER(out.i);
    for (R_xlen_t e = 0; e < nnz; ++e) {
      if (row[e] < 0 || static_cast<double>(row[e]) >= n) {
        throw std::invalid_argument("design field `row` is malformed");
      }
    }
  } else if (out.kind == "codes") {
    out.x = list_element(design, "x");
    if (TYPEOF(out.x) != RAWSXP) out.x = field(design, "x", INTSXP, cells);
    // Reached with a wrong length only for raw codes, since integer ones were measured on the line
    // above. The call is made for the error it throws.
    if (Rf_xlength(out.x) != cells) field(design, "x", RAWSXP, cells);
    out.table = field(design, "table", REALSXP, -1);
  } else if (out.kind == "file") {
    out.path = string_field(design, "path");
  } else if (out.kind == "file_codes") {
    out.path = string_field(design, "path");
    out.table = field(design, "table", REALSXP, -1);
  } else {
    throw std::invalid_argument("unknown design kind \"" + out.kind + "\"");
  }
  check_table(out.table);
}

// Whether table[c] equals t0 + t1 * c for each code, to within rounding relative to the largest
// entry. {-1, 0.5, 2} gives t0 = -1 and t1 = 1.5; {0, 1, 3} fails at code 2, where 2 is expected.
// A single entry takes slope 1. t0 and t1 may be written before a refusal, so they count only when
// the result is true.
bool linear_table(const double* table, unsigned size, double& t0,
                  double& t1) {
  if (size == 0 || !std::isfinite(table[0])) return false;
  t0 = table[0];
  t1 = size > 1 ? table[1] - table[0] : 1.0;
  double largest = std::fabs(t0);
  for (unsigned c = 0; c < size; ++c) {
    if (!std::isfinite(table[c])) return false;
    largest = std::max(largest, std::fabs(table[c]));
  }
  for (unsigned c = 0; c < size; ++c) {
    if (std::fabs(table[c] - (t0 + t1 * c)) > 1e-14 * largest) return false;
  }
  return true;
}

namespace {

// Sum and centred sum of squares of every column of doubles, and whether
// every entry equals the first. The sum of the centred entries corrects the
// mean's rounding, so a column of one value repeated has no spread at all.
void dense_moments(const double* x, arma::uword n, arma::uword p,
                   double* sums, double* squares, int* constant) {
  const double n_dbl = static_cast<double>(n);
  for (arma::uword j = 0; j < p; ++j) {
    const double* col = x + j * n;
    double s = 0.0;
    bool same = true;
    for (arma::uword k = 0; k < n; ++k) {
      s += col[k];
      same = same && col[k] == col[0];
    }
    const double m = s / n_dbl;
    double q = 0.0, e = 0.0;
    for (arma::uword k = 0; k < n; ++k) {
      const double c = col[k] - m;
      q += c * c;
      e += c;
    }
    sums[j] = s;
    // NaN must stay the first argument: std::max then returns it, and a column with missing
    // entries reports NaN instead of 0. With no rows the column counts as constant and gets 0.
    squares[j] = same ? 0.0 : std::max(q - e * e / n_dbl, 0.0);
    constant[j] = same;
  }
}

// Coded columns: counts of each code give both moments exactly.
// A code past the table, like one the table maps to NA, makes the sum NaN;
// `largest` is the largest code seen. `count` has room for 256 counts.
template <typename T>
void coded_moments(const T* x, const double* table, arma::uword table_size,
                   arma::uword n, arma::uword p, double* sums,
                   double* squares, int* constant, int& largest,
                   double* count) {
  for (arma::uword j = 0; j < p; ++j) {
    std::fill(count, count + 256, 0.0);
    const T* col = x + j * n;
    for (arma::uword k = 0; k < n; ++k) {
      const unsigned code = static_cast<unsigned>(col[k]);
      // A negative or NA integer becomes a huge unsigned value and lands in slot 255, within the
      // array.
      count[code < 256 ? code : 255] += 1.0;
    }
    double s = 0.0;
    // constant: every code used stands for one and the same value
    double value = NAN;
    bool same = true;
    for (arma::uword c = 0; c < 256; ++c) {
      if (count[c] > 0.0) {
        largest = std::max(largest, static_cast<int>(c));
        s += c < table_size ? count[c] * table[c] : NAN;
        if (c < table_size) {
          // NaN marks that no value has been taken yet. Two used codes that stand for the same
          // number leave the column constant; a code standing for NaN does not, as NaN differs
          // from itself.
          if (value != value) value = table[c];
          same = same && table[c] == value;
        }
      }
    }
    // Counts {5, 3, 2} of the values {0, 1, 2} give s = 7, m = 0.7 and q = 2.45 + 0.27 + 3.38 =
    // 6.1.
    const double m = s / static_cast<double>(n);
    double q = 0.0;
    for (arma::uword c = 0; c < table_size; ++c) {
      if (count[c] > 0.0) q += count[c] * ((table[c] - m) * (table[c] - m));
    }
    // If all the codes lie past the table, the loop above adds nothing and q would still be 0,
    // with `same` still true; hence the tests of s here and in the next lines.
    if (!std::isfinite(s)) q = NAN;
    sums[j] = s;
    squares[j] = same && std::isfinite(s) ? 0.0 : q;
    constant[j] = same;
  }
}

}  // namespace

// Works on stored columns, so the three arrays need p_raw elements each. largest_code stays -1 for
// kinds without codes.
void column_moments(const DesignDescription& d, double* sums,
                    double* squares, int* constant, int& largest_code) {
  largest_code = -1;
  std::vector<double> count(256);
  if (d.kind == "dense") {
    dense_moments(REAL(d.x), d.n, d.p_raw, sums, squares, constant);
  } else if (d.kind == "file") {
    std::unique_ptr<MappedFile> own;
    const MappedFile& file = design_file(d, 8.0, own);
    file.read([&] {
      dense_moments(file.data(), d.n, d.p_raw, sums, squares, constant);
      return 0;
    });
  } else if (d.kind == "file_codes") {
    std::unique_ptr<MappedFile> own;
    const MappedFile& file = design_file(d, 1.0, own);
    int largest = -1;
    file.read([&] {
      coded_moments(static_cast<const unsigned char*>(file.address()),
                    REAL(d.table), table_size(d), d.n, d.p_raw, sums, squares,
                    constant, largest, count.data());
      return 0;
    });
    // Handed over only once the read has returned, so an exception from it leaves -1.
    largest_code = largest;
  } else if (d.kind == "codes") {
    const arma::uword size = static_cast<arma::uword>(Rf_xlength(d.table));
    if (TYPEOF(d.x) == RAWSXP) {
      coded_moments(RAW(d.x), REAL(d.table), size, d.n, d.p_raw, sums,
                    squares, constant, largest_code, count.data());
    } else {
      coded_moments(INTEGER(d.x), REAL(d.table), size, d.n, d.p_raw, sums,
                    squares, constant, largest_code, count.data());
    }
  } else if (d.kind == "sparse") {
    const int* p = INTEGER(d.p);
    const double* x = REAL(d.x);
    const double n_dbl = static_cast<double>(d.n);
    for (arma::uword j = 0; j < d.p_raw; ++j) {
      double s = 0.0;
      bool same = true;
      for (int e = p[j]; e < p[j + 1]; ++e) {
        s += x[e];
        same = same && x[e] == x[p[j]];
      }
      const int stored = p[j + 1] - p[j];
      // the zeros not stored are values too
      if (stored > 0 && static_cast<double>(stored) < n_dbl) {
        // A column with all its rows stored has no implied zeros to compare with, and one with
        // none stored is constant at 0 without x being read.
        same = same && x[p[j]] == 0.0;
      }
      const double m = s / n_dbl;
      double q = 0.0, c = 0.0;
      for (int e = p[j]; e < p[j + 1]; ++e) {
        q += (x[e] - m) * (x[e] - m);
        c += x[e] - m;
      }
      const double zeros = n_dbl - static_cast<double>(stored);
      // Adds the unstored zeros, each at distance m from the mean. With 4 rows and 2 and 6 stored,
      // m = 2, the stored part is 16 and two zeros add 8: q = 24, while c = 4 - 4 = 0.
      q += zeros * (m * m);
      c -= zeros * m;
      sums[j] = s;
      squares[j] = same ? 0.0 : std::max(q - c * c / n_dbl, 0.0);
      constant[j] = same;
    }
  } else {
    throw std::invalid_argument("unknown design kind \"" + d.kind + "\"");
  }
}

}  // namespace dravik
