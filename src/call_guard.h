// What every .Call entry point wraps its work in.
#ifndef DRAVIK_CALL_GUARD_H
#define DRAVIK_CALL_GUARD_H

#include <functional>

#include "core.h"

namespace dravik {

// Runs `body` inside Rcpp's random-number scope and turns whatever it throws
// into an R interrupt, a resumed R jump or an R error signalled through
// base's stop() (`stop_sym`, looked up once by the entry point). Returns
// the list that `body` built.
SEXP guarded_call(SEXP stop_sym, const std::function<Rcpp::List()>& body);

}  // namespace dravik

#endif
