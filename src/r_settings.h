// The settings list of the front door's entry point, read by name.
#ifndef DRAVIK_R_SETTINGS_H
#define DRAVIK_R_SETTINGS_H

#include "fit_settings.h"

namespace dravik {

// Reads the named list `settings` for a design of `n_cols` columns:
// "model" ("linear_alpha_remap", "linear_gamma_hierarchy" or
// "logistic_alpha_remap"); "mu", "omega" and "update_order" (0-based), one
// value per column; "max_iter", "tol", "c_pi", "d_pi" and the model's own
// priors, one value each; optionally "coef_tol" (NULL or absent: off).
// A setting that is missing, unknown to the model, given twice, not
// numeric or of the wrong length is refused with std::invalid_argument
// naming it.
FitSettings read_fit_settings(SEXP settings, arma::uword n_cols,
                              InterruptCheck check_interrupt);

}  // namespace dravik

#endif
