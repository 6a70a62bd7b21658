// The credible-set step's rounds for R (r_effect_rounds.cpp).
#ifndef DRAVIK_R_EFFECT_ROUNDS_H
#define DRAVIK_R_EFFECT_ROUNDS_H

#include "core.h"
#include "effect_rounds.h"

namespace dravik {

// Runs settle_effects() on the columns `z` (one per kept member, n rows)
// with the rounds' `data` and starting `effects` (R lists), and for the
// logistic model the bound's starting `xi` and the background's (Z o Z)
// var; returns the settled effects, b0, tau, rounds, converged and `z`.
Rcpp::List effect_rounds_list(const Rcpp::NumericMatrix& z, SEXP data,
                              SEXP effects, const arma::vec& xi,
                              const arma::vec& background_squares);

// The settled effects (their origin, alpha, mu, mu2, v, log_bf), b0, tau,
// rounds, converged and the members' columns `z`, as R reads them.
Rcpp::List settled_list(const RoundsState& state, const Rcpp::NumericMatrix& z);

}  // namespace dravik

#endif
