// Everything a fit of any model needs besides the data, gathered in one
// value, and the one place that picks the model's routine from it.
#ifndef DRAVIK_FIT_SETTINGS_H
#define DRAVIK_FIT_SETTINGS_H

#include "column_types.h"
#include "models.h"

#include <stdexcept>
#include <type_traits>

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

// A model's routine (models.h) with its priors and the settings' start,
// visiting order and control.
template <class Columns, class Routine, class Priors>
FitResult run_routine(Routine routine, const Columns& X, const arma::vec& y,
                      FitSettings& settings, const Priors& priors) {
  return routine(X, y, std::move(settings.mu), std::move(settings.omega),
                 priors, settings.update_order, settings.control);
}

// The three linear models on a source compiled for them (column_types.h);
// any other source is refused, which the front door never asks for.
template <class Columns>
typename std::enable_if<LinearFits<Columns>::value, FitResult>::type
run_linear_model(const Columns& X, const arma::vec& y,
                 FitSettings& settings) {
  switch (settings.model) {
    case Model::kLinearAlphaRemap:
      return run_routine(run_linear_alpha_remap<Columns>, X, y, settings,
                         settings.linear_alpha_remap);
    case Model::kLinearGammaHierarchy:
      return run_routine(run_linear_gamma_hierarchy<Columns>, X, y, settings,
                         settings.linear_gamma_hierarchy);
    case Model::kLinearAdaptive:
      return run_routine(run_linear_adaptive<Columns>, X, y, settings,
                         settings.linear_adaptive);
    default:
      break;
  }
  throw std::logic_error("not a linear model");
}

template <class Columns>
typename std::enable_if<!LinearFits<Columns>::value, FitResult>::type
run_linear_model(const Columns&, const arma::vec&, FitSettings&) {
  throw std::invalid_argument("a linear model cannot read this design");
}

// The two logistic models, likewise.
template <class Columns>
typename std::enable_if<LogisticFits<Columns>::value, FitResult>::type
run_logistic_model(const Columns& X, const arma::vec& y,
                   FitSettings& settings) {
  switch (settings.model) {
    case Model::kLogisticAlphaRemap:
      return run_routine(run_logistic_alpha_remap<Columns>, X, y, settings,
                         settings.logistic_alpha_remap);
    case Model::kLogisticAdaptive:
      return run_routine(run_logistic_adaptive<Columns>, X, y, settings,
                         settings.logistic_adaptive);
    default:
      break;
  }
  throw std::logic_error("not a logistic model");
}

template <class Columns>
typename std::enable_if<!LogisticFits<Columns>::value, FitResult>::type
run_logistic_model(const Columns&, const arma::vec&, FitSettings&) {
  throw std::invalid_argument("a logistic model cannot read this design");
}

template <class Columns>
FitResult run_model(const Columns& X, const arma::vec& y,
                    FitSettings settings) {
  switch (settings.model) {
    case Model::kLinearAlphaRemap:
    case Model::kLinearGammaHierarchy:
    case Model::kLinearAdaptive:
      return run_linear_model(X, y, settings);
    case Model::kLogisticAlphaRemap:
    case Model::kLogisticAdaptive:
      return run_logistic_model(X, y, settings);
  }
  throw std::logic_error("unknown model");
}

FitResult run_model(const arma::mat& X, const arma::vec& y,
                    FitSettings settings);

}  // namespace dravik

#endif
