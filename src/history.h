// A per-sweep record of one quantity of a fit.
#ifndef DRAVIK_HISTORY_H
#define DRAVIK_HISTORY_H

#include "core.h"

#include <vector>

namespace dravik {

// Room for `max_iter` entries (a 32-bit length, so max_iter modulo 2^32),
// all zero until written. Storage grows with the sweeps actually run
// instead of being reserved up front for max_iter entries, and each growth
// is checked against the memory left.
class History {
 public:
  explicit History(Count max_iter)
      : capacity_(static_cast<arma::uword>(max_iter)) {}
  // Throws the matrix library's out-of-bounds error past the capacity.
  void record(Count sweep, double value);
  arma::uword capacity() const { return capacity_; }
  // Entries held in memory; the rest, up to capacity(), are zero.
  arma::uword stored() const {
    return static_cast<arma::uword>(values_.size());
  }
  const double* data() const { return values_.data(); }

 private:
  void grow(arma::uword index);
  arma::uword capacity_;
  std::vector<double> values_;
};

// Refuses, before a fit starts, `count` histories of `max_iter` rows each
// that a caller will return in full as R matrices when R could not hold
// them: more rows than an R matrix can have (std::length_error, naming
// max_iter), or more memory than is left (std::bad_alloc).
void check_full_length_histories(Count max_iter, int count);

}  // namespace dravik

#endif
