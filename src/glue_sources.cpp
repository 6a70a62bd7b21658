// The glue between R and the core, and the entry points (see Makevars for
// why the sources are compiled in groups).
#include "call_guard.cpp"
#include "r_arguments.cpp"
#include "r_settings.cpp"
#include "r_results.cpp"
#include "r_design.cpp"
#include "r_design_handle.cpp"
#include "r_design_operation.cpp"
#include "r_gram.cpp"
#include "r_exact.cpp"
#include "fit_routines.cpp"
#include "r_prior.cpp"
#include "entry_points.cpp"
