// The column sources a fit can run on. The model routines are templates
// over the source, instantiated once for each type listed here.
#ifndef DRAVIK_COLUMN_TYPES_H
#define DRAVIK_COLUMN_TYPES_H

#include "column_source.h"
#include "gram_columns.h"
#include "matrix_columns.h"
#include "prepended_columns.h"
#include "projected_columns.h"
#include "weighted_rows.h"

#include <type_traits>

// The sources each family's models are compiled for: the ones a fit can
// reach. Weighted rows, projected covariates and summary statistics are the
// linear models' alone, the covariates' columns after the intercept the
// logistic models'; a fit reads integer codes as bytes (R converts them
// first), so the integer-code source serves single operations only.
#define DRAVIK_FOR_EACH_LINEAR_COLUMNS(M) \
  M(MatrixColumns)                        \
  M(DenseColumns)                         \
  M(ByteColumns)                          \
  M(LinearByteColumns)                    \
  M(SparseColumns)                        \
  M(WeightedRows)                         \
  M(ProjectedColumns)                     \
  M(GramColumns)

#define DRAVIK_FOR_EACH_LOGISTIC_COLUMNS(M) \
  M(MatrixColumns)                          \
  M(DenseColumns)                           \
  M(ByteColumns)                            \
  M(LinearByteColumns)                      \
  M(SparseColumns)                          \
  M(PrependedColumns)

namespace dravik {

// Whether a family's models are compiled for source `Columns`.
template <class Columns>
struct LinearFits : std::false_type {};
template <class Columns>
struct LogisticFits : std::false_type {};
#define DRAVIK_LINEAR_FITS(Columns) \
  template <>                       \
  struct LinearFits<Columns> : std::true_type {};
#define DRAVIK_LOGISTIC_FITS(Columns) \
  template <>                         \
  struct LogisticFits<Columns> : std::true_type {};
DRAVIK_FOR_EACH_LINEAR_COLUMNS(DRAVIK_LINEAR_FITS)
DRAVIK_FOR_EACH_LOGISTIC_COLUMNS(DRAVIK_LOGISTIC_FITS)
#undef DRAVIK_LINEAR_FITS
#undef DRAVIK_LOGISTIC_FITS

}  // namespace dravik

#endif
