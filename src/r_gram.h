// Summary statistics described by R (a list of kind "gram" made by
// R/rss_design.R) into the source of gram_columns.h.
#ifndef DRAVIK_R_GRAM_H
#define DRAVIK_R_GRAM_H

#include "gram_columns.h"
#include "r_design.h"

namespace dravik {

bool is_gram_design(SEXP design);

// Reads the list; throws std::invalid_argument naming a malformed field.
GramStorage read_gram(SEXP design);

// A matrix in a file (field `path`) is mapped read-only for the call.
std::string gram_path(SEXP design);

template <typename Body>
void with_gram(SEXP design, Body body) {
  GramStorage s = read_gram(design);
  const std::string path = gram_path(design);
  if (path.empty()) {
    const GramColumns source(s);
    body(source);
    return;
  }
  const double p = static_cast<double>(s.p_raw);
  MappedFile file(path, p * p * 8.0);
  s.dense = file.data();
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
