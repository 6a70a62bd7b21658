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

template <typename Body>
void with_gram(SEXP design, Body body) {
  const GramColumns source(read_gram(design));
  body(source);
}

}  // namespace dravik

#endif
