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

// Called as a fit visits its coordinates; throws to stop the fit. The entry
// points pass one that polls R's interrupt flag.
typedef void (*InterruptCheck)();

// The check of a sweep's visits: at the first visit and then once every
// visits that read kRows rows between them (every visit of columns that
// long). Polling R costs about as much as a visit of a column of a few
// hundred rows, so a poll per visit slowed the sweeps of short columns by
// a third; a stop still comes within a few microseconds.
class VisitCheck {
 public:
  static const arma::uword kRows = 32768;
  VisitCheck(InterruptCheck check, arma::uword rows)
      : check_(check), every_(rows >= kRows ? 1 : kRows / (rows + 1) + 1) {}
  void operator()() {
    if (left_ == 0) {
      check_();
      left_ = every_;
    }
    --left_;
  }

 private:
  InterruptCheck check_;
  arma::uword every_;
  arma::uword left_ = 0;
};

}  // namespace dravik

#endif
