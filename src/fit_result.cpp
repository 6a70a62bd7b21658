#include "fit_result.h"

#include <stdexcept>

#include "numerics.h"

namespace dravik {

bool FitControl::coefficients_settled(const arma::vec& w,
                                      const arma::vec& w_start) const {
  return max_abs_difference(w, w_start) <= coef_tol;
}

const History& FitResult::history_of(const char* name) const {
  for (const auto& h : history) {
    if (h.first == name) return h.second;
  }
  throw std::logic_error(std::string("no history \"") + name + "\"");
}

double FitResult::hyper_of(const char* name) const {
  for (const auto& h : hyper) {
    if (h.first == name) return h.second;
  }
  throw std::logic_error(std::string("no hyperparameter \"") + name + "\"");
}

}  // namespace dravik
