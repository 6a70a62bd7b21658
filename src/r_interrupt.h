// The user-interrupt check that the entry points hand to the core.
#ifndef DRAVIK_R_INTERRUPT_H
#define DRAVIK_R_INTERRUPT_H

#include "core.h"

namespace dravik {

// Polls R for a pending interrupt without letting R jump over our frames:
// R_ToplevelExec catches the jump and we unwind with a C++ exception.
inline void interrupt_poll(void*) { R_CheckUserInterrupt(); }

inline void check_r_interrupt() {
  if (R_ToplevelExec(interrupt_poll, NULL) == FALSE) {
    throw Rcpp::internal::InterruptedException();
  }
}

}  // namespace dravik

#endif
