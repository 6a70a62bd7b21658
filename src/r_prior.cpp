// The front door's entry point for the whole fits of priors (prior_fit.h):
// the design is opened once and every fit runs on it in this one call, the
// fits of an average on threads (parallel_fits.h).

#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "call_guard.h"
#include "column_types.h"
#include "parallel_fits.h"
#include "prior_fit.h"
#include "r_arguments.h"
#include "r_gram.h"
#include "r_interrupt.h"
#include "r_results.h"
#include "r_settings.h"

namespace dravik {

namespace {

double plan_number(SEXP plan, const char* name) {
  SEXP x = list_element(plan, name);
  if (TYPEOF(x) != REALSXP || Rf_xlength(x) != 1 || ISNAN(REAL(x)[0])) {
    throw std::invalid_argument(std::string("plan entry \"") + name +
                                "\" must be one number");
  }
  return REAL(x)[0];
}

// The list R's fit_one_prior() builds (see refit_plan() in R/fit.R).
RefitPlan read_refit_plan(SEXP plan) {
  RefitPlan p;
  p.refits = as_count(list_element(plan, "refits"), "refits");
  p.c_pi = plan_number(plan, "c_pi");
  p.d_pi = plan_number(plan, "d_pi");
  p.odds_factor = plan_number(plan, "odds_factor");
  p.fixed_prior = plan_number(plan, "fixed_prior") != 0.0;
  p.noise = plan_number(plan, "noise") != 0.0;
  p.observations = plan_number(plan, "observations");
  p.slab_scale = plan_number(plan, "slab_scale");
  p.held = static_cast<arma::uword>(plan_number(plan, "held"));
  SEXP passes = list_element(plan, "passes");
  if (passes != R_NilValue) {
    const double kind = plan_number(plan, "passes");
    if (kind != 0.0 && kind != 1.0 && kind != 2.0) {
      throw std::invalid_argument("plan entry \"passes\" must be 0, 1 or 2");
    }
    p.passes = static_cast<BoundPasses>(static_cast<int>(kind));
  }
  SEXP curvature = list_element(plan, "curvature");
  if (curvature != R_NilValue) {
    p.curvature = plan_number(plan, "curvature") != 0.0;
  }
  SEXP xtx = list_element(plan, "xtx");
  if (xtx != R_NilValue) p.xtx = as_vector_copy(xtx);
  return p;
}

// The last fit's list (fit_result_list()), its omega before the last sweep,
// and `prior`: the sweeps of every fit, the settings the last fit ran with
// and a record of each fit.
Rcpp::List prior_fit_list(const PriorFit& f) {
  const arma::uword fits = f.fits.size();
  arma::vec sweeps(fits), converged(fits), criterion(fits), included(fits);
  for (arma::uword i = 0; i < fits; ++i) {
    sweeps[i] = static_cast<double>(f.fits[i].sweeps);
    converged[i] = f.fits[i].converged ? 1.0 : 0.0;
    criterion[i] = f.fits[i].sweeps == 0 ? NA_REAL : f.fits[i].criterion;
    included[i] = f.fits[i].included;
  }
  std::vector<ResultField> fields = fit_result_fields(f.last);
  fields.push_back(ResultField::run("omega_old", f.last.omega_old));
  fields.push_back(ResultField::list(
      "prior",
      {ResultField::count("total_sweeps", f.total_sweeps),
       ResultField::number_of("tau_e", f.tau_e),
       ResultField::number_of("c_pi", f.c_pi),
       ResultField::number_of("d_pi", f.d_pi),
       ResultField::number_of("tau_b", f.tau_b),
       ResultField::number_of("coefficient_change",
                              f.last.coefficient_change),
       ResultField::list("fits", {ResultField::run("sweeps", sweeps),
                                  ResultField::run("converged", converged),
                                  ResultField::run("criterion", criterion),
                                  ResultField::run("included", included)})}));
  if (!f.pass_u.is_empty()) {
    std::vector<ResultField> passes = {ResultField::run("u", f.pass_u)};
    if (!f.pass_t.is_empty()) passes.push_back(ResultField::run("t", f.pass_t));
    fields.push_back(ResultField::list("passes", passes));
  }
  if (!f.slope.is_empty()) {
    fields.push_back(ResultField::list(
        "expansion", {ResultField::run("slope", f.slope),
                      ResultField::run("curvature", f.curvature)}));
  }
  return make_result_list(fields);
}

// Whether R was left alone: false once the user interrupted.
bool poll_r() { return R_ToplevelExec(interrupt_poll, NULL) != FALSE; }

// A file-backed design keeps its read-ahead state in the source the
// weights and covariates wrap, which copies of the wrappers would share:
// its fits run on one thread.
bool is_file_backed(SEXP X) {
  if (TYPEOF(X) != VECSXP) return false;
  SEXP kind = list_element(X, "kind");
  return TYPEOF(kind) == STRSXP && Rf_xlength(kind) == 1 &&
         std::string(CHAR(STRING_ELT(kind, 0))).compare(0, 4, "file") == 0;
}

template <typename Body>
void with_fit_columns(SEXP X, Body body) {
  if (TYPEOF(X) == VECSXP) {
    with_described_design(X, body);
  } else {
    const MatrixArg X_(X);
    body(MatrixColumns(X_.get()));
  }
}

}  // namespace

}  // namespace dravik

// Fits of one design, each a prior's whole fit (run_prior()), on up to
// `threads` threads; a list of their results (prior_fit_list()) in the
// order given. X: a design described by a list (r_design.h, r_gram.h) or a
// plain matrix; settings: one list per fit as _dravik_fit_model reads it,
// for the first fit; plans: one list per fit, what happens between the
// fits (read_refit_plan()).
extern "C" SEXP _dravik_fit_priors(SEXP X, SEXP y, SEXP settings, SEXP plans,
                                   SEXP threads) {
  static SEXP stop_sym = Rf_install("stop");
  auto body = [&]() -> Rcpp::List {
    const dravik::VectorArg y_(y);
    if (TYPEOF(settings) != VECSXP || TYPEOF(plans) != VECSXP ||
        Rf_xlength(settings) != Rf_xlength(plans)) {
      throw std::invalid_argument(
          "`settings` and `plans` must be lists of the same length");
    }
    const std::size_t count = static_cast<std::size_t>(Rf_xlength(plans));
    std::vector<dravik::RefitPlan> plans_;
    for (std::size_t i = 0; i < count; ++i) {
      plans_.push_back(dravik::read_refit_plan(VECTOR_ELT(plans, i)));
    }
    dravik::Count wanted = dravik::as_count(threads, "threads");
    if (wanted > count) wanted = count;
    // more threads than cores only share the cores: the fits are all CPU
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores > 0 && wanted > cores) wanted = cores;
    if (wanted < 1 || dravik::is_file_backed(X)) wanted = 1;
    const unsigned workers = static_cast<unsigned>(wanted);
    Rcpp::List result(count);
    dravik::with_fit_columns(X, [&](const auto& columns) {
      typedef typename std::decay<decltype(columns)>::type Columns;
      const dravik::InterruptCheck check = workers > 1
                                               ? dravik::check_fits_stopped
                                               : dravik::check_r_interrupt;
      std::vector<dravik::FitSettings> first;
      for (std::size_t i = 0; i < count; ++i) {
        first.push_back(dravik::read_fit_settings(
            VECTOR_ELT(settings, i), columns.n_cols(), check));
      }
      std::vector<dravik::PriorFit> fits(count);
      auto fit = [&](std::size_t i, const Columns& source) {
        fits[i] = dravik::run_prior(source, y_.get(), first[i], plans_[i]);
      };
      if (workers == 1) {
        for (std::size_t i = 0; i < count; ++i) fit(i, columns);
      } else if (!dravik::run_parallel(
                     count, workers, [&]() { return Columns(columns); },
                     [&](std::size_t i, Columns& own) { fit(i, own); },
                     dravik::poll_r)) {
        throw Rcpp::internal::InterruptedException();
      }
      for (std::size_t i = 0; i < count; ++i) {
        result[i] = dravik::prior_fit_list(fits[i]);
      }
    });
    return result;
  };
  const dravik::GuardedOutcome outcome = dravik::run_guarded(body);
  return dravik::finish_guarded(stop_sym, outcome);
}
