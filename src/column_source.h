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

#include "dense_like_columns.h"
#include "sparse_columns.h"
#include "standardised_columns.h"

namespace dravik {

// One-byte codes read through any table.
typedef DenseLikeColumns<CodedCells<unsigned char> > ByteColumns;
typedef DenseLikeColumns<CodedCells<int> > IntCodeColumns;

}  // namespace dravik

#endif
