// Logistic spike-and-slab regression with a quadratic variational bound on
// the likelihood and the same scale remap (alpha) as the linear model.

#include <algorithm>
#include <cmath>
#include <vector>

#include "alpha_remap.h"
#include "column_types.h"
#include "errors.h"
#include "linear_sweep.h"
#include "logistic_bound.h"
#include "models.h"
#include "numerics.h"
#include "products_trail.h"
#include "sweep_loop.h"
#include "sweep_order.h"

namespace dravik {

namespace {

// A visit's put-back that also keeps t = (X o X) Var(b) current, where the
// source can do it from the same read (the standardised columns); the
// others leave the bound to a pass after the sweep.
template <class Columns>
struct BoundFold {
  static const bool kCan = false;
  static ZWeightedDots put_back(const Columns& X, double a, double,
                                arma::uword j, double* v, double*,
                                PredictorShift& shift, arma::uword next,
                                const double* lambda, arma::uword after) {
    return X.put_back_weighted(a, j, v, shift, next, lambda, after);
  }
};
template <class C>
struct BoundFold<StandardisedColumns<C> > {
  static const bool kCan = true;
  static ZWeightedDots put_back(const StandardisedColumns<C>& X, double a,
                                double b, arma::uword j, double* v, double* t,
                                PredictorShift& shift, arma::uword next,
                                const double* lambda, arma::uword after) {
    return X.put_back_weighted_squares(a, b, j, v, t, shift, next, lambda,
                                       after);
  }
};

// Fixed quantities of a logistic fit that every sweep reads.
template <class Columns>
struct LogisticProblem {
  const Columns& X;
  const arma::vec& Xt_kappa;  // (y - 0.5)' X, weighted as the rows are
  const IndexVector& update_order;
  double logit_offset;
  arma::uword covariates;  // columns 1 to covariates: held, flat prior
  InterruptCheck check_interrupt;
};

// One coordinate sweep: sigma from the current bound weights, then mu and
// omega (never omega[0]) at each visit, keeping Xw = X * w and, with
// `variance`, beta_var and t = (X o X) beta_var. Runs the user-interrupt
// check at the visits VisitCheck (core.h) asks for. Returns the number of columns not visited.
template <class Columns>
arma::uword logistic_sweep(const LogisticProblem<Columns>& problem,
                           const arma::vec& lambda_xi, double tau_b,
                           arma::vec& mu, arma::vec& omega, arma::vec& sigma,
                           arma::vec& w, arma::vec& Xw, PredictorShift& shift,
                           PredictorVariance* variance,
                           ProductsTrail<Columns>* trail) {
  const Columns& X = problem.X;
  const IndexVector& update_order = problem.update_order;
  const arma::uword p = X.n_cols();
  const arma::uword visits = mu.n_elem;
  double* xw = Xw.memptr();
  const double* lambda = lambda_xi.memptr();
  X.begin_weighted(lambda, xw, shift);
  // the slab's precision, or none for a covariate's column
  auto prior_of = [&](arma::uword j) {
    return j >= 1 && j <= problem.covariates ? 0.0 : tau_b;
  };

  // sigma[j] = 1 / sqrt(2 lambda_xi' (X o X)[, j] + tau_b) is formed at the
  // first visit of j, from the pass that reads column j anyway; columns the
  // sweep does not visit get theirs after it.
  sigma.set_size(p);
  std::vector<char> sigma_fresh(p, 0);

  // Each visit puts its coordinate back into Xw in the same pass that forms
  // the next visit's sums, so X is read once per sweep.
  bool have_sums = false;
  ZWeightedDots sums = {0.0, 0.0};
  VisitCheck check_interrupt(problem.check_interrupt, X.n_rows());
  for (arma::uword i = 0; i < visits; ++i) {
    check_interrupt();
    const arma::uword j = visited_column(update_order, i, p);
    const arma::uword next = visited_next(update_order, i + 1, visits, p);
    if (!have_sums) sums = X.weighted_dots(j, lambda, xw, shift, next);
    if (!sigma_fresh[j]) {
      sigma[j] = 1.0 / std::sqrt(sums.of_squares * 2.0 + prior_of(j));
      sigma_fresh[j] = 1;
    }
    const double w_old = w[j];
    // sum_k lambda_xi[k] X[k,j] (Xw[k] - X[k,j] w_old), without a pass
    // removing coordinate j from Xw.
    const double s = sums.with_v - w_old * sums.of_squares;
    mu[j] = (problem.Xt_kappa[j] - (s + s)) * (sigma[j] * sigma[j]);
    // Column 0 is the intercept's: its inclusion probability stays fixed,
    // as do the covariates'.
    if (j > problem.covariates) {
      double q = mu[j] / sigma[j];
      q = q * q;
      q = q * 0.5;
      const double r = std::log(sigma[j]) + problem.logit_offset;
      omega[j] = sigmoid(q + r);
    }
    w[j] = omega[j] * mu[j];

    const double delta = w[j] - w_old;
    double bv_delta = 0.0;
    double* t = NULL;
    if (variance != NULL) {
      const double bv = coefficient_variance(mu[j], omega[j], sigma[j]);
      bv_delta = bv - variance->beta_var[j];
      variance->beta_var[j] = bv;
      t = variance->t.memptr();
    }
    have_sums = next != kNoColumn;
    if (have_sums) {
      const arma::uword after = visited_next(update_order, i + 2, visits, p);
      sums = BoundFold<Columns>::put_back(X, delta, bv_delta, j, xw, t, shift,
                                          next, lambda, after);
    } else {
      X.put_back(delta, bv_delta, j, xw, t, shift, kNoColumn);
    }
    if (trail != NULL) trail->visited(i);
  }
  arma::uword unvisited = 0;
  for (arma::uword j = 0; j < p; ++j) {
    if (sigma_fresh[j]) continue;
    const double l = X.weighted_dots(j, lambda, xw, shift).of_squares;
    sigma[j] = 1.0 / std::sqrt(l * 2.0 + prior_of(j));
    ++unvisited;
  }
  return unvisited;
}

}  // namespace

template <class Columns>
FitResult run_logistic_alpha_remap(const Columns& X, const arma::vec& y,
                                   arma::vec mu, arma::vec omega,
                                   const LogisticAlphaRemapPriors& priors,
                                   const IndexVector& update_order,
                                   const FitControl& control) {
  const arma::uword n = X.n_rows();
  const arma::uword p = X.n_cols();
  const double tau_alpha = priors.tau_alpha;

  SweepLoop loop(omega, control);
  LogisticSetup setup = logistic_setup(X, y, mu, omega, priors.weights);
  const arma::vec& weights = priors.weights;
  arma::vec& w = setup.w;
  arma::vec& sigma = setup.sigma;
  arma::vec& Xw = setup.Xw;
  arma::vec& xi = setup.xi;
  arma::vec& lambda_xi = setup.lambda_xi;
  double tau_b = priors.tau_b;
  double mu_alpha = priors.mu_alpha;
  const double logit_offset =
      log_odds(priors.c_pi, priors.d_pi) + std::log(tau_b) * 0.5;
  History alpha_vec(control.max_iter);
  History mu_alpha_vec(control.max_iter);
  if (control.full_length_histories > 0) {
    check_full_length_histories(control.max_iter,
                                control.full_length_histories);
  }
  BetaShapes shapes = {priors.c_pi, priors.d_pi};
  double alpha = 1.0;

  const LogisticProblem<Columns> problem = {X, setup.Xt_kappa, update_order,
                                   logit_offset, priors.covariates,
                                   control.check_interrupt};
  arma::vec beta_var(p);
  arma::vec t(n), Xw_fresh(n);
  // Folded, the sweeps keep t = (X o X) beta_var current as they keep Xw,
  // from one pass at the start; else a pass after every sweep takes both
  // afresh.
  const bool fold = priors.fold_bound && BoundFold<Columns>::kCan;
  PredictorVariance variance = {beta_var, t};
  auto refresh_variances = [&]() {
    for (arma::uword j = 0; j < p; ++j) {
      beta_var[j] = coefficient_variance(mu[j], omega[j], sigma[j]);
    }
  };
  if (fold) {
    refresh_variances();
    X.products(w.memptr(), beta_var.memptr(), Xw_fresh.memptr(), t.memptr());
  }
  // Unfolded, the pass after each sweep trails the sweep where the source
  // allows it.
  const bool trailed = !fold && ProductsInRanges<Columns>::kCan;
  ProductsTrail<Columns> trail(X, update_order, mu.n_elem, mu, omega, sigma,
                               w, beta_var, Xw_fresh.memptr(), t.memptr());
  while (loop.running()) {
    const Count sweep = loop.sweep();
    loop.start_sweep(omega, w);
    if (trailed) trail.start();
    const arma::uword unvisited =
        logistic_sweep(problem, lambda_xi, tau_b, mu, omega, sigma, w, Xw,
                       setup.shift, fold ? &variance : NULL,
                       trailed ? &trail : NULL);
    X.settle(Xw.memptr(), fold ? t.memptr() : NULL, setup.shift);
    const arma::uword held = 1 + priors.covariates;
    if (p >= held) shapes = inclusion_shapes(omega.memptr() + held, p - held,
                                             priors.c_pi, priors.d_pi);

    const bool fresh = !fold || unvisited > 0;
    if (fresh) {
      refresh_variances();
      // One pass over X gives t = (X o X) * beta_var and X * w. Since w is
      // about to be scaled by alpha, X * w then rebuilds Xw after the remap.
      // The expected square of the linear predictor, Xw^2 + (X o X)
      // beta_sq_mean - (X o X) (w o w), is Xw^2 + t: beta_sq_mean - w o w is
      // beta_var.
      if (trailed) {
        trail.finish();
      } else {
        X.products(w.memptr(), beta_var.memptr(), Xw_fresh.memptr(),
                   t.memptr());
      }
    }
    update_bound(Xw, t, weights, xi, lambda_xi);
    // The bound's linear term is (y - 1/2)' Xw, as in Xt_kappa. With the raw
    // 0/1 response, alpha would carry a bias of sum(Xw) / 2, which collapses
    // every coefficient to zero when the classes are unbalanced.
    double yXw = 0.0;
    for (arma::uword k = 0; k < n; ++k) {
      yXw += Xw[k] * ((y[k] - 0.5) * row_weight(weights, k));
    }
    double o = 0.0;
    for (arma::uword k = 0; k < n; ++k) {
      o += (Xw[k] * Xw[k] + t[k]) * lambda_xi[k];
    }
    alpha = (yXw + tau_alpha * mu_alpha) / ((o + o) + tau_alpha);
    alpha_vec.record(sweep, alpha);

    fold_alpha(alpha, omega, mu, sigma, w, tau_b, mu_alpha);
    mu_alpha_vec.record(sweep, mu_alpha);
    if (fresh) {
      Xw = Xw_fresh * alpha;
    } else {
      Xw *= alpha;
    }
    if (fold) {
      // the remap scales every variance by alpha^2, and so t
      t *= alpha * alpha;
      refresh_variances();
    }
    X.resync(Xw.memptr(), setup.shift);
    loop.end_sweep(omega, w, true);
  }

  return loop.finish(std::move(mu), std::move(omega), std::move(sigma),
                     {{"alpha", alpha_vec}, {"mu_alpha", mu_alpha_vec}},
                     {{"tau_b", tau_b},
                      {"c_pi_p", shapes.c_pi_p},
                      {"d_pi_p", shapes.d_pi_p},
                      {"mu_alpha", mu_alpha},
                      {"alpha", alpha}});
}

#define DRAVIK_LOGISTIC_ALPHA_REMAP(Columns)           \
  template DRAVIK_MODEL_FIT(run_logistic_alpha_remap,  \
                            LogisticAlphaRemapPriors, Columns);
DRAVIK_FOR_EACH_LOGISTIC_COLUMNS(DRAVIK_LOGISTIC_ALPHA_REMAP)

}  // namespace dravik
