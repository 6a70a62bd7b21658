/*
 * Runs the routine of the chosen model on a plain Armadillo matrix, handing it that model's
 * priors. Being a non-template, this overload is preferred to the run_model template for such a
 * matrix.
 */
#include "fit_settings.h"

namespace dravik {

// settings is taken by value, so moving mu and omega out empties only this local copy.
FitResult run_model(const arma::mat& X, const arma::vec& y,
                    FitSettings settings) {
  switch (settings.model) {
    case Model::kLinearAlphaRemap:
      return run_linear_alpha_remap(
          X, y, std::move(settings.mu), std::move(settings.omega),
          settings.linear_alpha_remap, settings.update_order, settings.control);
    case Model::kLinearGammaHierarchy:
      return run_linear_gamma_hierarchy(
          X, y, std::move(settings.mu), std::move(settings.omega),
          settings.linear_gamma_hierarchy, settings.update_order,
          settings.control);
    case Model::kLogisticAlphaRemap:
      return run_logistic_alpha_remap(
          X, y, std::move(settings.mu), std::move(settings.omega),
          settings.logistic_alpha_remap, settings.update_order,
          settings.control);
  }
  throw std::logic_error("unknown model");
}

}  // namespace dravik
