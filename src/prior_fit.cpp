/*
 * Reads and writes the scalars of whichever settings struct s.model selects, so that code around a
 * fit can handle them without a branch per model. s.model must therefore be set before any of
 * these calls; the structs of the other models are left untouched. long_sum_product() is
 * independent of the settings.
 */
#include "prior_fit.h"

#include <stdexcept>

namespace dravik {

double tau_e_of(const FitSettings& s) {
  switch (s.model) {
    case Model::kLinearAlphaRemap: return s.linear_alpha_remap.tau_e;
    case Model::kLinearGammaHierarchy: return s.linear_gamma_hierarchy.tau_e;
    case Model::kLinearAdaptive: return s.linear_adaptive.tau_e;
    default: return 0.0;  // no noise precision
  }
}

double tau_b_of(const FitSettings& s) {
  switch (s.model) {
    case Model::kLinearAlphaRemap: return s.linear_alpha_remap.tau_b;
    case Model::kLogisticAlphaRemap: return s.logistic_alpha_remap.tau_b;
    default: return 0.0;  // the model estimates or mixes its slabs
  }
}

void set_refit_scalars(FitSettings& s, double tau_e, double c_pi,
                       double d_pi, double tau_b) {
  // Arguments without a field in the chosen model are dropped: tau_b for the gamma hierarchy,
  // tau_e for the logistic model. The adaptive case throws before anything in s has changed.
  switch (s.model) {
    case Model::kLinearAlphaRemap:
      s.linear_alpha_remap.tau_e = tau_e;
      s.linear_alpha_remap.c_pi = c_pi;
      s.linear_alpha_remap.d_pi = d_pi;
      s.linear_alpha_remap.tau_b = tau_b;
      return;
    case Model::kLinearGammaHierarchy:
      s.linear_gamma_hierarchy.tau_e = tau_e;
      s.linear_gamma_hierarchy.c_pi = c_pi;
      s.linear_gamma_hierarchy.d_pi = d_pi;
      return;
    case Model::kLogisticAlphaRemap:
      s.logistic_alpha_remap.c_pi = c_pi;
      s.logistic_alpha_remap.d_pi = d_pi;
      s.logistic_alpha_remap.tau_b = tau_b;
      return;
    default:
      // the adaptive models estimate their weights and noise in the fit
      throw std::invalid_argument("the adaptive models are not refitted");
  }
}

void apply_front_door_rules(FitSettings& s) {
  // Overwrites any interval set earlier, and depends on s.control, which must be final by now.
  if (s.model == Model::kLinearAlphaRemap && s.control.uses_coef_tol()) {
    s.linear_alpha_remap.extrapolate_every = 5;
  }
  if (s.model == Model::kLogisticAlphaRemap) {
    s.logistic_alpha_remap.fold_bound = true;
  }
}

double long_sum_product(const arma::vec& a, const arma::vec& b) {
  long double s = 0.0L;
  // Only the running sum is long double. Where that type is wider than double, products 1e16, 1
  // and -1e16 add up to 1, not 0. b must be at least as long as a.
  for (arma::uword k = 0; k < a.n_elem; ++k) s += a[k] * b[k];
  return static_cast<double>(s);
}

}  // namespace dravik
