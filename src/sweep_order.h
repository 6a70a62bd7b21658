// Reading update_order during a sweep: the checks each visit makes, and a
// look-ahead at the next visit's column for kernels that start on it early.
#ifndef DRAVIK_SWEEP_ORDER_H
#define DRAVIK_SWEEP_ORDER_H

#include "core.h"
#include "errors.h"

#include <stdexcept>

namespace dravik {

// Index of the column visited at position i, or the error that the visit
// reports: a short update_order, then a column index past the last column.
inline arma::uword visited_column(const IndexVector& update_order,
                                  arma::uword i, arma::uword n_cols) {
  if (i >= update_order.n_elem) throw std::out_of_range(kIndexOutOfBounds);
  const arma::uword j = update_order[i];
  if (j >= n_cols) throw std::out_of_range(kColumnOutOfBounds);
  return j;
}

// Column of the visit at position i when that visit will happen and is
// valid, else NULL: lets a visit read ahead without raising the next visit's
// error early.
inline const double* column_visited_next(const arma::mat& X,
                                         const IndexVector& update_order,
                                         arma::uword i, arma::uword visits) {
  if (i >= visits || i >= update_order.n_elem) return NULL;
  const arma::uword j = update_order[i];
  return j < X.n_cols ? X.colptr(j) : NULL;
}

}  // namespace dravik

#endif
