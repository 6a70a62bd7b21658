// The exact posterior of a small design from its columns held in memory
// (n rows, the leading columns first: the logistic intercept and
// covariates, under a flat prior, then the p predictors): the Gram matrix
// and Z'y, the leading columns projected out, the enumeration
// (enumeration.h) and, for the logistic model, the rounds of its
// quadratic bound, xi^2 re-read from the enumerated posterior each time.
// Nothing reads the design here; p is small (at most kMaxEnumerated).
#ifndef DRAVIK_EXACT_FIT_H
#define DRAVIK_EXACT_FIT_H

#include "core.h"
#include "enumeration.h"

namespace dravik {

struct ExactFitData {
  arma::mat z;                 // n x (offset + p), leading columns first
  arma::uword offset;
  arma::vec y;                 // the response (scaled, or 0/1)
  arma::vec binomial_weights;  // rows' repeats (logistic); empty: none
  bool logistic;
  double tau, v, pi;           // the enumeration's noise precision, slab
                               // variance and prior inclusion
  int bound_rounds;            // logistic: rounds after the first
  bool keep_models;            // the models' weights of the last round
};

struct ExactFit {
  ExactPosterior post;
  // (Q'WQ)^-1 [Q'WZ, Q'Wy] of the leading columns Q (offset x (p + 1)),
  // from which their mean given the predictors' follows
  arma::mat held;
  arma::mat cosine;  // Z'Z of the predictors scaled to correlations
};

// The logistic bound starts where the fit left it: the leading columns'
// means `held` and the predictors' `mean` and `var` (standardised scale).
ExactFit exact_fit(const ExactFitData& d, arma::vec held, arma::vec mean,
                   arma::vec var, InterruptCheck check);

// The leading columns' mean given the predictors' mean (`fit.held`).
arma::vec held_mean(const ExactFit& fit, const arma::vec& mean);

}  // namespace dravik

#endif
