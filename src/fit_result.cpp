/*
 * Finds a fit's histories and final hyperparameters by exact name with a linear scan. The first
 * match wins, and an absent name throws std::logic_error.
 */
#include "fit_result.h"

#include <stdexcept>

#include "numerics.h"

namespace dravik {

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
