#include "history.h"

#include <climits>
#include <stdexcept>
#include <string>

#include "errors.h"

namespace dravik {

void History::record(Count sweep, double value) {
  if (sweep >= capacity_) throw std::out_of_range(kIndexOutOfBounds);
  if (sweep >= values_.size()) grow(static_cast<arma::uword>(sweep));
  values_[sweep] = value;
}

void History::grow(arma::uword index) {
  // Double the storage, up to the capacity, and write it at once (resize
  // zero-fills), so that the memory check of the next growth counts it.
  double size = 2.0 * static_cast<double>(values_.size());
  if (size < 64.0) size = 64.0;
  if (size < static_cast<double>(index) + 1.0) size = index + 1.0;
  if (size > capacity_) size = capacity_;
  ensure_memory(8.0 * size);
  values_.resize(static_cast<std::size_t>(size), 0.0);
}

void check_full_length_histories(Count max_iter, int count) {
  const arma::uword rows = static_cast<arma::uword>(max_iter);
  if (rows > static_cast<arma::uword>(INT_MAX)) {
    throw std::length_error(
        "`max_iter` asks for result matrices of " + std::to_string(rows) +
        " rows; R's matrices hold at most " + std::to_string(INT_MAX) + ".");
  }
  ensure_memory(8.0 * count * static_cast<double>(rows));
}

}  // namespace dravik
