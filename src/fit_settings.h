// Everything a fit of any model needs besides the data, gathered in one
// value, and the one place that picks the model's routine from it.
#ifndef DRAVIK_FIT_SETTINGS_H
#define DRAVIK_FIT_SETTINGS_H

#include "models.h"

namespace dravik {

enum class Model {
  kLinearAlphaRemap,
  kLinearGammaHierarchy,
  kLogisticAlphaRemap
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
};

FitResult run_model(const arma::mat& X, const arma::vec& y,
                    FitSettings settings);

}  // namespace dravik

#endif
