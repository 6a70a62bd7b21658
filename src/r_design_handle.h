// A design opened once for a whole R call (dravik(), dravik_rss()): the
// storage checked, a file-backed matrix mapped, its column moments read,
// and what read-ahead has learnt of the sweeps' order, all kept between
// the compiled calls of that fit. R holds it as an external pointer whose
// protected slot keeps the R objects it reads alive; the finalizer unmaps
// the file and frees the rest.
#ifndef DRAVIK_R_DESIGN_HANDLE_H
#define DRAVIK_R_DESIGN_HANDLE_H

#include <memory>
#include <vector>

#include "r_design.h"

namespace dravik {

struct DesignHandle {
  // the storage fields only: no standardisation, columns or transforms
  DesignDescription storage;
  std::unique_ptr<MappedFile> file;
  ReadAheadState read_ahead;
  // column_moments() of the storage, once read
  bool has_moments = false;
  std::vector<double> sums, squares;
  std::vector<int> constant;
  int largest_code = -1;
};

// The opened design that `design` stands for: `design` itself (an external
// pointer made by _dravik_design_open), or a list's field `handle`. NULL
// for a list without one, and for a list whose handle has no address (it
// was serialised, say to a worker process): the list's own description is
// then read, as it was before the design was opened. A handle passed alone
// without an address has nothing to fall back on and throws.
DesignHandle* opened_design(SEXP design);

// Opens the storage described by the list `design` (as read_design()
// reads it, with no standardisation): checks it, maps a file, and returns
// the handle, which keeps `design` alive. Throws what the checks find.
Rcpp::RObject open_design_handle(SEXP design);

}  // namespace dravik

#endif
