// .Call entry points and the registration table.
//
// The three fit_* entry points convert their arguments in a fixed order:
// first the read-only ones (views, index vector, count, scalars by
// reference) in increasing position, then the by-value ones in decreasing
// position. _dravik_fit_model, the one the package's R code calls, takes
// the data and one named list of settings for any model.

#include <R_ext/Rdynload.h>

#include <stdexcept>

#include "call_guard.h"
#include "fit_routines.h"
#include "polya_gamma.h"
#include "r_arguments.h"
#include "r_design.h"
#include "r_gram.h"
#include "r_interrupt.h"
#include "r_results.h"
#include "r_settings.h"

extern "C" SEXP _dravik_kernel_path(SEXP path);

using dravik::as_count;
using dravik::as_index_vector;
using dravik::as_scalar;
using dravik::as_vector_copy;
using dravik::MatrixArg;
using dravik::guarded_call;
using dravik::VectorArg;

namespace {

// What every fit entry point converts last, by value in decreasing
// position: the Beta shapes d_pi and c_pi, then the start omega and mu
// (members are initialised in the order they are declared).
struct PriorStart {
  PriorStart(SEXP d_pi_, SEXP c_pi_, SEXP omega_, SEXP mu_)
      : d_pi(as_scalar(d_pi_)), c_pi(as_scalar(c_pi_)),
        omega(as_vector_copy(omega_)), mu(as_vector_copy(mu_)) {}
  const double d_pi, c_pi;
  arma::vec omega, mu;
};

}  // namespace

extern "C" SEXP _dravik_fit_linear_alpha_remap(
    SEXP X, SEXP y, SEXP mu, SEXP omega, SEXP c_pi, SEXP d_pi, SEXP mu_alpha,
    SEXP tau_alpha, SEXP tau_b, SEXP tau_e, SEXP update_order, SEXP max_iter,
    SEXP tol) {
  return guarded_call([&]() -> Rcpp::List {
    const MatrixArg X_(X);
    const VectorArg y_(y);
    const double tau_alpha_ = as_scalar(tau_alpha);
    const double tau_e_ = as_scalar(tau_e);
    const dravik::IndexVector update_order_ = as_index_vector(update_order);
    const dravik::Count max_iter_ = as_count(max_iter, "max_iter");
    const double tol_ = as_scalar(tol);
    const double tau_b_ = as_scalar(tau_b);
    const double mu_alpha_ = as_scalar(mu_alpha);
    PriorStart start(d_pi, c_pi, omega, mu);
    return fit_linear_alpha_remap(
        X_.get(), y_.get(), std::move(start.mu), std::move(start.omega),
        start.c_pi, start.d_pi, mu_alpha_, tau_alpha_, tau_b_, tau_e_,
        update_order_, max_iter_, tol_);
  });
}

extern "C" SEXP _dravik_fit_linear_gamma_hierarchy(
    SEXP X, SEXP y, SEXP mu, SEXP omega, SEXP c_pi, SEXP d_pi,
    SEXP a_prior_tau_b, SEXP b_prior_tau_b, SEXP tau_e, SEXP update_order,
    SEXP max_iter, SEXP tol) {
  return guarded_call([&]() -> Rcpp::List {
    const MatrixArg X_(X);
    const VectorArg y_(y);
    const double tau_e_ = as_scalar(tau_e);
    const dravik::IndexVector update_order_ = as_index_vector(update_order);
    const dravik::Count max_iter_ = as_count(max_iter, "max_iter");
    const double tol_ = as_scalar(tol);
    const double b_prior_tau_b_ = as_scalar(b_prior_tau_b);
    const double a_prior_tau_b_ = as_scalar(a_prior_tau_b);
    PriorStart start(d_pi, c_pi, omega, mu);
    return fit_linear_gamma_hierarchy(
        X_.get(), y_.get(), std::move(start.mu), std::move(start.omega),
        start.c_pi, start.d_pi, a_prior_tau_b_, b_prior_tau_b_, tau_e_,
        update_order_, max_iter_, tol_);
  });
}

extern "C" SEXP _dravik_fit_logistic_alpha_remap(
    SEXP X, SEXP y, SEXP mu, SEXP omega, SEXP c_pi, SEXP d_pi,
    SEXP update_order, SEXP mu_alpha, SEXP tau_alpha, SEXP tau_b,
    SEXP max_iter, SEXP tol) {
  return guarded_call([&]() -> Rcpp::List {
    const MatrixArg X_(X);
    const VectorArg y_(y);
    const dravik::IndexVector update_order_ = as_index_vector(update_order);
    const double tau_alpha_ = as_scalar(tau_alpha);
    const dravik::Count max_iter_ = as_count(max_iter, "max_iter");
    const double tol_ = as_scalar(tol);
    const double tau_b_ = as_scalar(tau_b);
    const double mu_alpha_ = as_scalar(mu_alpha);
    PriorStart start(d_pi, c_pi, omega, mu);
    return fit_logistic_alpha_remap(
        X_.get(), y_.get(), std::move(start.mu), std::move(start.omega),
        start.c_pi, start.d_pi, update_order_, mu_alpha_, tau_alpha_, tau_b_,
        max_iter_, tol_);
  });
}

// X is a matrix, used as it is, or a design described by a list (see
// r_design.h): a matrix, sparse, coded or file-backed storage with the
// centre and scale of every column, which the sweeps apply as they read.
extern "C" SEXP _dravik_fit_model(SEXP X, SEXP y, SEXP settings) {
  return guarded_call([&]() -> Rcpp::List {
    if (TYPEOF(X) == VECSXP) {
      const VectorArg y_(y);
      Rcpp::List result;
      // With layout = "routine", the list is laid out as the model's own
      // entry point lays it out.
      const bool routine_layout =
          dravik::list_element(settings, "layout") != R_NilValue;
      auto fit_on = [&](const auto& columns) {
        dravik::FitSettings settings_ = dravik::read_fit_settings(
            settings, columns.n_cols(), dravik::check_r_interrupt);
        const dravik::Model model = settings_.model;
        if (routine_layout && model == dravik::Model::kLogisticAlphaRemap) {
          settings_.control.full_length_histories = 2;
        }
        const dravik::FitResult fit =
            dravik::run_model(columns, y_.get(), std::move(settings_));
        result = routine_layout ? dravik::routine_result_list(model, fit)
                                : dravik::fit_result_list(fit);
      };
      dravik::with_described_design(X, fit_on);
      return result;
    }
    const MatrixArg X_(X);
    const VectorArg y_(y);
    dravik::FitSettings settings_ = dravik::read_fit_settings(
        settings, X_.get().n_cols, dravik::check_r_interrupt);
    const dravik::FitResult fit =
        dravik::run_model(X_.get(), y_.get(), std::move(settings_));
    return dravik::fit_result_list(fit);
  });
}

// Draws of PG(1, z_i), one per entry of z, from the logistic sampler's
// generator seeded with `seed`: for checking them against their moments.
extern "C" SEXP _dravik_polya_gamma(SEXP z, SEXP seed) {
  return guarded_call([&]() -> Rcpp::List {
    const VectorArg z_(z);
    const double seed_ = as_scalar(seed);
    if (!(seed_ >= 0.0 && seed_ <= 9007199254740992.0)) {
      throw std::invalid_argument("seed must be from 0 to 2^53");
    }
    dravik::SamplerRng rng(static_cast<std::uint64_t>(seed_));
    const arma::vec& zs = z_.get();
    Rcpp::NumericVector draws(zs.n_elem);
    for (arma::uword i = 0; i < zs.n_elem; ++i) {
      draws[i] = dravik::draw_polya_gamma(zs[i], rng);
    }
    return Rcpp::List::create(Rcpp::Named("draws") = draws);
  });
}

extern "C" SEXP _dravik_fit_priors(SEXP X, SEXP y, SEXP settings, SEXP plans,
                                   SEXP threads);
extern "C" SEXP _dravik_design_operation(SEXP design, SEXP op, SEXP args);
extern "C" SEXP _dravik_design_open(SEXP design);
extern "C" SEXP _dravik_exact_posterior(SEXP gram, SEXP zty, SEXP tau, SEXP v,
                                        SEXP pi, SEXP keep_models);

static const R_CallMethodDef kCallEntries[] = {
    {"_dravik_fit_linear_alpha_remap",
     (DL_FUNC)&_dravik_fit_linear_alpha_remap, 13},
    {"_dravik_fit_linear_gamma_hierarchy",
     (DL_FUNC)&_dravik_fit_linear_gamma_hierarchy, 12},
    {"_dravik_fit_logistic_alpha_remap",
     (DL_FUNC)&_dravik_fit_logistic_alpha_remap, 12},
    {"_dravik_fit_model", (DL_FUNC)&_dravik_fit_model, 3},
    {"_dravik_fit_priors", (DL_FUNC)&_dravik_fit_priors, 5},
    {"_dravik_kernel_path", (DL_FUNC)&_dravik_kernel_path, 1},
    {"_dravik_design_operation", (DL_FUNC)&_dravik_design_operation, 3},
    {"_dravik_design_open", (DL_FUNC)&_dravik_design_open, 1},
    {"_dravik_exact_posterior", (DL_FUNC)&_dravik_exact_posterior, 6},
    {"_dravik_polya_gamma", (DL_FUNC)&_dravik_polya_gamma, 2},
    {NULL, NULL, 0}};

extern "C" void R_init_dravik(DllInfo* dll) {
  R_registerRoutines(dll, NULL, kCallEntries, NULL, NULL);
  R_useDynamicSymbols(dll, FALSE);
}
