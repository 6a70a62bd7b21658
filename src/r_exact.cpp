// The exact posterior of a small design (enumeration.h), for R: the Gram
// matrix and Z'y come from R's reads of the design, the whole enumeration
// runs here in one call.

#include "call_guard.h"
#include "enumeration.h"
#include "r_arguments.h"
#include "r_interrupt.h"

using namespace dravik;

extern "C" SEXP _dravik_exact_posterior(SEXP gram, SEXP zty, SEXP tau, SEXP v,
                                        SEXP pi, SEXP keep_models) {
  static SEXP stop_sym = Rf_install("stop");
  auto body = [&]() -> Rcpp::List {
    const MatrixArg gram_(gram);
    const VectorArg zty_(zty);
    const bool keep = Rcpp::as<bool>(keep_models);
    const ExactPosterior post =
        enumerate_models(gram_.get(), zty_.get(), as_scalar(tau),
                         as_scalar(v), as_scalar(pi), keep, check_r_interrupt);
    auto out = [](const arma::vec& x) {
      return Rcpp::NumericVector(x.begin(), x.end());
    };
    Rcpp::List result = Rcpp::List::create(
        Rcpp::Named("pip") = out(post.pip),
        Rcpp::Named("mean") = out(post.mean),
        Rcpp::Named("second") = out(post.second),
        Rcpp::Named("log_weight") = R_NilValue,
        Rcpp::Named("log_bf") = post.log_bayes_factor);
    if (keep) result["log_weight"] = out(post.log_weight);
    return result;
  };
  const GuardedOutcome outcome = run_guarded(body);
  return finish_guarded(stop_sym, outcome);
}
