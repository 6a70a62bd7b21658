// Everything a fit of any model needs besides the data, gathered in one
// value, and the one place that picks the model's routine from it.
#ifndef DRAVIK_FIT_SETTINGS_H
#define DRAVIK_FIT_SETTINGS_H

#include "models.h"

namespace dravik {

enum class Model {
  kLinearAlphaRemap,
  kLinearGammaHierarchy,
  kLogisticAlphaRemap,
  kLinearAdaptive,
  kLogisticAdaptive
};

struct FitSettings {
  Model model;
  arma::vec mu;               // starting slab means
  arma::vec omega;            // starting inclusion probabilities
  IndexVector update_order;   // 0-based
  FitControl control;
  // Only the model's own priors are read.
  LinearAlphaRemapPriors linear_alpha_remap;
  LinearGammaHierarchyPriors linear_gamma_hierarchy;
  LogisticAlphaRemapPriors logistic_alpha_remap;
  LinearAdaptivePriors linear_adaptive;
  LogisticAdaptivePriors logistic_adaptive;
};

template <class Columns>
FitResult run_model(const Columns& X, const arma::vec& y,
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
    case Model::kLinearAdaptive:
      return run_linear_adaptive(
          X, y, std::move(settings.mu), std::move(settings.omega),
          settings.linear_adaptive, settings.update_order, settings.control);
    case Model::kLogisticAdaptive:
      return run_logistic_adaptive(
          X, y, std::move(settings.mu), std::move(settings.omega),
          settings.logistic_adaptive, settings.update_order,
          settings.control);
  }
  throw std::logic_error("unknown model");
}

FitResult run_model(const arma::mat& X, const arma::vec& y,
                    FitSettings settings);

}  // namespace dravik

#endif
