// The models. Each runs a whole fit on its own copies of mu and
// omega and fills a FitResult; the caller decides how to hand it on.
#ifndef DRAVIK_MODELS_H
#define DRAVIK_MODELS_H

#include "fit_result.h"
#include "matrix_columns.h"

namespace dravik {

// Prior scalars and starting slab precision of each model. c_pi and d_pi
// are the shapes of the Beta prior on inclusion; tau_e is the noise
// precision; mu_alpha and tau_alpha the prior mean and precision of the
// scale factor alpha.
struct LinearAlphaRemapPriors {
  double c_pi, d_pi, mu_alpha, tau_alpha, tau_b, tau_e;
  // Sweeps between extrapolations of the multiplier (see AlphaJumps in
  // alpha_remap.h); 0: none, the model's own fit.
  Count extrapolate_every = 0;
};
struct LinearGammaHierarchyPriors {
  double c_pi, d_pi, a_prior_tau_b, b_prior_tau_b, tau_e;
};
struct LogisticAlphaRemapPriors {
  double c_pi, d_pi, mu_alpha, tau_alpha, tau_b;
  // Binomial weights of the observations (none when empty): each row's
  // terms of the likelihood, and so of its bound, count that many times.
  arma::vec weights;
  // Columns 1 to `covariates` are held in every fit, as the intercept in
  // column 0 is, under a flat prior.
  arma::uword covariates;
  // Keep the bound's (X o X) Var(b) and X w current during the sweep, from
  // its own reads of X, instead of a second pass after it (where the source
  // can): the same bound but for rounding.
  bool fold_bound = false;
};
// The adaptive prior: b_j = 0 with probability pi[0], else N(0, grid[k-1] /
// tau_e) with probability pi[k]. `pi` (K + 1 weights) and tau_e are where
// the estimates start; `observations` counts the rows of the likelihood.
struct LinearAdaptivePriors {
  arma::vec grid;
  arma::vec pi;
  // set for every model, as the settings of any model are copied whole
  double tau_e = 0.0;
  double observations = 0.0;
  bool estimate_noise = false;
  // extrapolate the weights across sweeps (weight_acceleration.h)
  bool accelerate = true;
  // pseudo-coefficients on the spike in the weights' step, and spread over
  // the slabs (adaptive_prior.h)
  double null_weight = 0.0;
  double shape_weight = 0.0;
  // Gibbs sweeps at the fitted weights and noise after the fit
  // (adaptive_sampler.h), 0 for none, and the seed of their draws
  double sample_sweeps = 0.0;
  double seed = 1.0;
  // the weights re-estimated in the sampler's burn-in
  bool sample_estimate = false;
  // the sampler's exchanges of near-copies (adaptive_sampler.h): columns
  // up to `swap_window` apart in correlation at least `swap_correlation`
  // in size; 0 for none
  double swap_window = 0.0;
  double swap_correlation = 0.9;
  // the sampler's block updates of pairs of correlated columns
  // (adaptive_sampler.h): pairs in that window in correlation at least
  // `block_correlation` in size, about `block_limit` updated per sweep;
  // 0 for none
  double block_correlation = 0.0;
  double block_limit = 0.0;
};
// The adaptive prior on the log-odds scale (grid: slab variances); column
// 0 and the `covariates` columns after it are held under a flat prior, as
// in the logistic alpha-remap model.
struct LogisticAdaptivePriors {
  arma::vec grid;
  arma::vec pi;
  arma::vec weights;
  arma::uword covariates = 0;
  bool accelerate = true;
  double null_weight = 0.0;
  double shape_weight = 0.0;
  // Gibbs sweeps through the exact likelihood after the fit
  // (logistic_sampler.h), 0 for none; with row weights none are run
  double sample_sweeps = 0.0;
  double seed = 1.0;
  bool sample_estimate = false;
};

// Every model's whole fit, `routine`, has one signature, its priors (one
// struct above per model) its own: it runs on any column source of
// column_types.h (a plain matrix is read through MatrixColumns) and on its
// own copies of mu and omega. The models' files instantiate theirs for
// their sources with it too.
#define DRAVIK_MODEL_FIT(routine, Priors, Columns)                       \
  FitResult routine(const Columns& X, const arma::vec& y, arma::vec mu,  \
                    arma::vec omega, const Priors& priors,                \
                    const IndexVector& update_order,                      \
                    const FitControl& control)

// Histories: "alpha", "mu_alpha", "W_squared", "criterion". Hyperparameters:
// "tau_b", "c_pi_p", "d_pi_p", "mu_alpha", "tau_alpha", "alpha".
template <class Columns>
DRAVIK_MODEL_FIT(run_linear_alpha_remap, LinearAlphaRemapPriors, Columns);

// Histories: "tau_b", "criterion". Hyperparameters: "tau_b", "c_pi_p",
// "d_pi_p", "a_posterior_tau_b", "b_posterior_tau_b".
template <class Columns>
DRAVIK_MODEL_FIT(run_linear_gamma_hierarchy, LinearGammaHierarchyPriors,
                 Columns);

// Column 0 of X is the intercept's: its inclusion probability stays fixed
// (as do those of the covariates' columns after it) and c_pi_p, d_pi_p
// count the other columns only. Histories: "alpha",
// "mu_alpha", "criterion". Hyperparameters: "tau_b", "c_pi_p", "d_pi_p",
// "mu_alpha", "alpha".
template <class Columns>
DRAVIK_MODEL_FIT(run_logistic_alpha_remap, LogisticAlphaRemapPriors, Columns);

// update_order must be a permutation. mu and sigma are the mean and sd of
// the coefficient given that it is not zero (of its slab mixture), omega
// the probability that it is not. Histories: "tau_e", "pi_0", "elbo",
// "criterion". Hyperparameters: "tau_e", "elbo", "pi_0" ... "pi_K".
template <class Columns>
DRAVIK_MODEL_FIT(run_linear_adaptive, LinearAdaptivePriors, Columns);

// The same on the log-odds scale, with column 0 the intercept's as in
// run_logistic_alpha_remap(). Histories: "pi_0", "elbo", "criterion".
// Hyperparameters: "elbo", "pi_0" ... "pi_K".
template <class Columns>
DRAVIK_MODEL_FIT(run_logistic_adaptive, LogisticAdaptivePriors, Columns);

}  // namespace dravik

#endif
