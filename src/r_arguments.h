// Conversion of the R objects that reach an entry point into the core's
// types. Only the entry points use it.
#ifndef DRAVIK_R_ARGUMENTS_H
#define DRAVIK_R_ARGUMENTS_H

#include "core.h"

namespace dravik {

// Read-only double matrix referring to R's memory (coerced once if the
// storage mode is not double, brought into memory if R holds it in compact
// form). A "dim" attribute that does not describe the object is refused.
// The R object is held as a plain protected object: an Rcpp vector would
// ask R for writable data, which copies an ALTREP wrapper whole.
class MatrixArg {
 public:
  explicit MatrixArg(SEXP x);
  const arma::mat& get() const { return value_; }

 private:
  Rcpp::RObject storage_;
  arma::mat value_;
};

// Read-only double vector referring to R's memory, as for MatrixArg.
class VectorArg {
 public:
  explicit VectorArg(SEXP x);
  const arma::vec& get() const { return value_; }

 private:
  Rcpp::RObject storage_;
  arma::vec value_;
};

arma::vec as_vector_copy(SEXP x);
double as_scalar(SEXP x);
Count as_count(SEXP x, const char* name);
IndexVector as_index_vector(SEXP x);

}  // namespace dravik

#endif
