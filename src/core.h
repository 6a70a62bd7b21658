// What every part of the numerical core shares: Armadillo (through the
// memory guard), the index and count types, and the way a fit asks whether
// the user wants it stopped. Nothing here, nor in the model sources, names
// R's or Rcpp's API: the entry points bring R in and hand the core what it
// needs from R as plain C++.
#ifndef DRAVIK_CORE_H
#define DRAVIK_CORE_H

#include "memory_guard.h"

#include <cstdint>

namespace dravik {

typedef arma::Col<unsigned int> IndexVector;
typedef std::uint64_t Count;

// Called before every coordinate visit; throws to stop the fit. The entry
// points pass one that polls R's interrupt flag.
typedef void (*InterruptCheck)();

}  // namespace dravik

#endif
