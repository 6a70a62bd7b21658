// The models and the routine that picks one (see Makevars for why the
// sources are compiled in groups).
#include "linear_sweep.cpp"
#include "linear_gamma_hierarchy.cpp"
#include "linear_alpha_remap.cpp"
#include "linear_adaptive.cpp"
#include "logistic_alpha_remap.cpp"
#include "logistic_adaptive.cpp"
#include "fit_settings.cpp"
#include "prior_fit.cpp"
