// The numerical core outside the models: errors, memory, numerics, the
// sweep loop, kernels and column sources (see Makevars for why the sources
// are compiled in groups).
#include "errors.cpp"
#include "memory_guard.cpp"
#include "numerics.cpp"
#include "history.cpp"
#include "fit_result.cpp"
#include "sweep_loop.cpp"
#include "kernels.cpp"
#include "adaptive_prior.cpp"
#include "weight_acceleration.cpp"
#include "mapped_file.cpp"
#include "weighted_rows.cpp"
#include "projected_columns.cpp"
#include "prepended_columns.cpp"
#include "enumeration.cpp"
#include "effect_rounds.cpp"
#include "parallel_fits.cpp"
