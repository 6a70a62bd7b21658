// R lists built from a fit: the lists of the three fit_* routines lay out
// their fields one by one; the front door's list is one shape for every
// model (fit_result_list).
#ifndef DRAVIK_R_RESULTS_H
#define DRAVIK_R_RESULTS_H

#include <string>
#include <vector>

#include "core.h"
#include "fit_result.h"

namespace dravik {

// One named element of a result list. A column becomes a k-by-1 matrix, a
// run (the first `length` entries of a vector) a plain vector, a list a
// named list of its `children`. Entries past the `stored` ones that `data`
// holds are zero.
struct ResultField {
  enum Kind { kColumn, kRun, kNumber, kFlag, kList };
  std::string name;
  Kind kind;
  const double* data;
  arma::uword stored;
  arma::uword length;
  double number;
  std::vector<ResultField> children;

  static ResultField column(const char* name, const arma::vec& v) {
    return ResultField{name, kColumn, v.memptr(), v.n_elem, v.n_elem, 0.0, {}};
  }
  // A history in full: max_iter rows, zero past the last sweep recorded.
  static ResultField column(const char* name, const History& h) {
    return ResultField{name, kColumn, h.data(), h.stored(), h.capacity(),
                       0.0, {}};
  }
  static ResultField run(const std::string& name, const arma::vec& v) {
    return ResultField{name, kRun, v.memptr(), v.n_elem, v.n_elem, 0.0, {}};
  }
  // The first `length` entries of a history.
  static ResultField run(const std::string& name, const History& h,
                         arma::uword length);
  static ResultField number_of(const std::string& name, double value) {
    return ResultField{name, kNumber, NULL, 0, 0, value, {}};
  }
  static ResultField flag(const char* name, bool value) {
    return ResultField{name, kFlag, NULL, 0, 0, value ? 1.0 : 0.0, {}};
  }
  // A count reaches R as a double.
  static ResultField count(const char* name, Count value) {
    return number_of(name, static_cast<double>(value));
  }
  static ResultField list(const char* name, std::vector<ResultField> fields) {
    return ResultField{name, kList, NULL, 0, 0, 0.0, std::move(fields)};
  }
};

// Builds the named list in one protected step: if R cannot allocate, the
// jump is turned into a C++ exception so every vector of the fit is freed.
// A list that R could not hold (memory, a matrix of 2^31 rows or more) is
// refused before anything is allocated.
Rcpp::List make_result_list(const std::vector<ResultField>& fields);

// "mu", "omega", "sigma" (plain vectors), "sweeps", "converged",
// "criterion" (NA when no sweep ran), "history" (each entry one value per
// sweep run) and "hyper" (the final hyperparameters), all by name.
Rcpp::List fit_result_list(const FitResult& fit);
// The fields of that list, for a caller that adds its own.
std::vector<ResultField> fit_result_fields(const FitResult& fit);

}  // namespace dravik

#endif
