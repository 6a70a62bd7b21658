// Every column source a fit can run on. The model routines are templates
// over the source, instantiated once for each type listed here.
#ifndef DRAVIK_COLUMN_TYPES_H
#define DRAVIK_COLUMN_TYPES_H

#include "column_source.h"
#include "gram_columns.h"
#include "matrix_columns.h"
#include "prepended_columns.h"
#include "projected_columns.h"
#include "weighted_rows.h"

#define DRAVIK_FOR_EACH_COLUMNS(M) \
  M(MatrixColumns)                 \
  M(DenseColumns)                  \
  M(ByteColumns)                   \
  M(LinearByteColumns)             \
  M(IntCodeColumns)                \
  M(SparseColumns)                 \
  M(WeightedRows)                  \
  M(ProjectedColumns)              \
  M(PrependedColumns)              \
  M(GramColumns)

#endif
