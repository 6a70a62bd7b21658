// Summary statistics described by R (a list of kind "gram" made by
// R/rss_design.R) into the source of gram_columns.h.
#ifndef DRAVIK_R_GRAM_H
#define DRAVIK_R_GRAM_H

#include "gram_columns.h"
#include "r_design.h"
#include "r_design_handle.h"

namespace dravik {

bool is_gram_design(SEXP design);

// Reads the list; throws std::invalid_argument naming a malformed field.
GramStorage read_gram(SEXP design);

// A matrix in a file (field `path`) is mapped read-only for the call, or
// once for all the calls of a fit by opening the design (the field
// `handle`, r_design_handle.h).
std::string gram_path(SEXP design);

// The mapping of the matrix in a file that design `design` reads: the
// opened design's, or one held by `own` for the caller's scope.
const MappedFile& gram_file(SEXP design, const GramStorage& s,
                            const std::string& path,
                            std::unique_ptr<MappedFile>& own);

template <typename Body>
void with_gram(SEXP design, Body body) {
  GramStorage s = read_gram(design);
  const std::string path = gram_path(design);
  if (path.empty()) {
    const GramColumns source(s);
    body(source);
    return;
  }
  std::unique_ptr<MappedFile> own;
  s.dense = gram_file(design, s, path, own).data();
  const GramColumns source(s);
  body(source);
}

// Calls body(source) with the source a design list describes, summary
// statistics or stored columns: the one way the fits' entry points open a
// design described by R.
template <typename Body>
void with_described_design(SEXP X, Body body) {
  if (is_gram_design(X)) {
    with_gram(X, body);
    return;
  }
  DesignDescription design;
  read_design(X, design);
  with_design(design, body);
}

}  // namespace dravik

#endif
