// The design of a fit as R describes it (a list made by R's design_source
// code): the storage of X and how its columns are standardised. The source
// is built once per fit and handed to a generic body, so everything after
// the choice runs on one concrete source type.
#ifndef DRAVIK_R_DESIGN_H
#define DRAVIK_R_DESIGN_H

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "any_columns.h"
#include "column_source.h"
#include "prepended_columns.h"
#include "projected_columns.h"
#include "weighted_rows.h"

namespace dravik {

// The fields of a design description, read by name.
struct DesignDescription {
  // "dense", "sparse", "codes", "file" (doubles) or "file_codes" (bytes)
  std::string kind;
  SEXP x;            // dense: the matrix; codes: the raw or integer matrix
  SEXP i, p;         // sparse: row indices and column starts
  SEXP table;        // codes: the value of every code
  std::string path;  // file: the backing file
  arma::uword n, p_raw;  // rows and storage columns
  arma::uword p_cols;    // columns read (p_raw, or the length of `columns`)
  Standardisation standardisation;
  // Optional, read by the sources of any_columns.h: observation weights
  // of the linear models (n), the orthonormal basis of their covariates
  // (n x q) with gamma = Q'Z (q x p_cols), and the logistic model's
  // standardised covariate columns (n x q).
  const double* row_weights = NULL;
  const double* covariate_basis = NULL;
  const double* covariate_gamma = NULL;
  arma::uword basis_cols = 0;
  const double* covariate_columns = NULL;
  arma::uword covariate_count = 0;
  // A design opened for the whole of one R call (r_design_handle.h): the
  // mapping of its file, and what read-ahead learnt in earlier calls.
  const MappedFile* file = NULL;
  ReadAheadState* read_ahead = NULL;
  bool transformed() const {
    return row_weights != NULL || covariate_basis != NULL ||
           covariate_columns != NULL;
  }
};

SEXP list_element(SEXP list, const char* name);

// Reads `design` (with its centre and inverse scales) into `out`; throws
// std::invalid_argument naming the field that is missing or malformed.
// `design` is a list, or an opened design (r_design_handle.h): alone, or
// as the list's field `handle`, whose storage (and mapping) is then used
// in place of the list's.
void read_design(SEXP design, DesignDescription& out);

// The storage fields of `design` (kind, cells, file, table), checked.
void read_storage(SEXP design, DesignDescription& out);

// The mapping of a file-backed design: the opened design's, or a new one
// held by `own` for the caller's scope.
const MappedFile& design_file(const DesignDescription& d, double cell_bytes,
                              std::unique_ptr<MappedFile>& own);

// Entries of a code table, at most 256.
inline unsigned table_size(const DesignDescription& d) {
  const R_xlen_t size = Rf_xlength(d.table);
  return static_cast<unsigned>(size < 256 ? size : 256);
}

// Whether the code table is a straight line, table[c] = t0 + t1 * c for
// every entry (to rounding); sets t0 and t1 when it is.
bool linear_table(const double* table, unsigned size, double& t0,
                  double& t1);

// One-byte codes: read by the column kernels when the table is a straight
// line (R then passes the table up to the largest code used), through
// lookups otherwise.
template <typename Body>
void with_bytes(const unsigned char* cells, const DesignDescription& d,
                Body body, const MappedFile* file = NULL) {
  double t0 = 0.0, t1 = 1.0;
  if (linear_table(REAL(d.table), table_size(d), t0, t1)) {
    LinearByteColumns source(cells, d.n, d.p_cols, d.standardisation, t0, t1);
    source.read_ahead_from(file, d.read_ahead);
    body(source);
  } else {
    ByteColumns source(
        CodedCells<unsigned char>{cells, REAL(d.table), table_size(d)}, d.n,
        d.p_cols, d.standardisation);
    source.reads_from(file);
    body(source);
  }
}

template <typename Body>
void with_storage(const DesignDescription& d, Body body);

// Calls body() with the source that reads `any` as `d` says: weighted
// rows, covariates projected out (both for the linear models), or the
// covariates' columns after the intercept (for the logistic one).
template <typename Body>
void with_transformed(const DesignDescription& d, const AnyColumns& any,
                      Body& body) {
  if (d.covariate_columns != NULL) {
    PrependedColumns source(any, d.covariate_columns, d.covariate_count);
    body(source);
    return;
  }
  if (d.row_weights == NULL) {
    ProjectedColumns source(any, d.covariate_basis, d.basis_cols,
                            d.covariate_gamma);
    body(source);
    return;
  }
  WeightedRows weighted(any, d.row_weights);
  if (d.covariate_basis == NULL) {
    body(weighted);
    return;
  }
  const ColumnsOf<WeightedRows> weighted_any(weighted);
  ProjectedColumns source(weighted_any, d.covariate_basis, d.basis_cols,
                          d.covariate_gamma);
  body(source);
}

// Calls body(source) with the source `d` describes (which must say how
// its columns are standardised).
template <typename Body>
void with_design(const DesignDescription& d, Body body) {
  if (!d.transformed()) {
    with_storage(d, body);
    return;
  }
  with_storage(d, [&](const auto& storage) {
    typedef typename std::decay<decltype(storage)>::type Storage;
    const ColumnsOf<Storage> any(storage);
    with_transformed(d, any, body);
  });
}

// Calls body(source) with the source of the storage `d` describes.
template <typename Body>
void with_storage(const DesignDescription& d, Body body) {
  if (d.standardisation.center == NULL ||
      d.standardisation.inv_scale == NULL) {
    throw std::invalid_argument("a design needs `center` and `inv_scale`");
  }
  if (d.standardisation.columns != NULL && d.kind == "sparse") {
    throw std::invalid_argument("a sparse design takes no `columns`");
  }
  if (d.kind == "dense") {
    DenseColumns source(REAL(d.x), d.n, d.p_cols, d.standardisation);
    body(source);
  } else if (d.kind == "sparse") {
    SparseColumns source(INTEGER(d.i), INTEGER(d.p), REAL(d.x), d.n,
                         d.p_cols, d.standardisation);
    body(source);
  } else if (d.kind == "codes" && TYPEOF(d.x) == RAWSXP) {
    with_bytes(RAW(d.x), d, body);
  } else if (d.kind == "codes") {
    IntCodeColumns source(
        CodedCells<int>{INTEGER(d.x), REAL(d.table), table_size(d)}, d.n,
        d.p_cols, d.standardisation);
    body(source);
  } else if (d.kind == "file") {
    std::unique_ptr<MappedFile> own;
    const MappedFile& file = design_file(d, 8.0, own);
    DenseColumns source(file.data(), d.n, d.p_cols, d.standardisation);
    source.read_ahead_from(&file, d.read_ahead);
    body(source);
  } else if (d.kind == "file_codes") {
    std::unique_ptr<MappedFile> own;
    const MappedFile& file = design_file(d, 1.0, own);
    with_bytes(static_cast<const unsigned char*>(file.address()), d, body,
               &file);
  } else {
    throw std::invalid_argument("unknown design kind \"" + d.kind + "\"");
  }
}

// Per raw column: the sum of its entries, the sum of squares about its
// mean (exact for sparse and coded columns: no cancellation between large
// sums; two passes for doubles, the second correcting the mean's rounding),
// NaN where a code is past its table or maps to NA, and whether every entry
// holds one and the same value (its sum of squares is then 0); and, for
// coded storage, the largest code used (-1 otherwise). Reads X once;
// `center` and `inv_scale` of `d` are not used.
void column_moments(const DesignDescription& d, double* sums,
                    double* centred_squares, int* constant,
                    int& largest_code);

}  // namespace dravik

#endif
