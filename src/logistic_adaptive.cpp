// Logistic regression with the adaptive prior (adaptive_prior.h) on the
// log-odds scale, through the quadratic bound on the likelihood that the
// logistic alpha-remap model uses: each coordinate's posterior over the
// components is closed form given the bound's weights, and after each
// sweep the weights pi take an EM step and the bound's xi its best value.
// Sweeps through the exact likelihood may follow (logistic_sampler.h).

#include <cmath>
#include <limits>

#include "adaptive_prior.h"
#include "column_types.h"
#include "logistic_bound.h"
#include "logistic_sampler.h"
#include "models.h"
#include "numerics.h"
#include "sweep_loop.h"
#include "weight_acceleration.h"
#include "sweep_order.h"

namespace dravik {

namespace {

// One sweep: columns 0 (the intercept) to `held` - 1 (covariates) under a
// flat prior with inclusion held at 1, the others under the adaptive prior,
// keeping Xw = X * w in one pass over X. update_order is a permutation.
template <class Columns>
AdaptiveSums logistic_adaptive_sweep(
    const Columns& X, const arma::vec& Xt_kappa,
    const IndexVector& update_order, arma::uword held,
    const arma::vec& lambda_xi, const arma::vec& grid,
    const arma::vec& log_pi, arma::vec& mu, arma::vec& omega,
    arma::vec& sigma, arma::vec& w, arma::vec& Xw, PredictorShift& shift,
    InterruptCheck check_interrupt) {
  const arma::uword p = X.n_cols();
  const arma::uword visits = mu.n_elem;
  AdaptiveSums sums;
  sums.weight.zeros(grid.n_elem + 1);
  arma::vec scratch(grid.n_elem);
  double* xw = Xw.memptr();
  const double* lambda = lambda_xi.memptr();
  X.begin_weighted(lambda, xw, shift);
  bool have_sums = false;
  ZWeightedDots dots = {0.0, 0.0};
  VisitCheck check_visits(check_interrupt, X.n_rows());
  for (arma::uword i = 0; i < visits; ++i) {
    check_visits();
    const arma::uword j = visited_column(update_order, i, p);
    const arma::uword next = visited_next(update_order, i + 1, visits, p);
    if (!have_sums) dots = X.weighted_dots(j, lambda, xw, shift, next);
    const double w_old = w[j];
    // the bound's curvature in b_j and its linear term without b_j
    const double d = dots.of_squares * 2.0;
    const double s = dots.with_v - w_old * dots.of_squares;
    const double xr = Xt_kappa[j] - (s + s);
    if (j < held) {
      mu[j] = d > 0.0 ? xr / d : 0.0;
      sigma[j] = d > 0.0 ? 1.0 / std::sqrt(d) : 0.0;
    } else {
      const Coordinate c =
          adaptive_coordinate(xr, d, 1.0, grid, log_pi, scratch, sums);
      omega[j] = c.omega;
      mu[j] = c.mu;
      sigma[j] = c.sigma;
    }
    w[j] = omega[j] * mu[j];
    const double delta = w[j] - w_old;
    have_sums = next != kNoColumn;
    if (have_sums) {
      const arma::uword after = visited_next(update_order, i + 2, visits, p);
      dots = X.put_back_weighted(delta, j, xw, shift, next, lambda, after);
    } else {
      X.put_back(delta, 0.0, j, xw, NULL, shift, kNoColumn);
    }
  }
  return sums;
}

}  // namespace

template <class Columns>
FitResult run_logistic_adaptive(const Columns& X, const arma::vec& y,
                                arma::vec mu, arma::vec omega,
                                const LogisticAdaptivePriors& priors,
                                const IndexVector& update_order,
                                const FitControl& control) {
  const arma::uword n = X.n_rows();
  const arma::uword p = X.n_cols();
  const arma::uword held = 1 + priors.covariates;
  SweepLoop loop(omega, control);
  LogisticSetup setup = logistic_setup(X, y, mu, omega, priors.weights);
  const arma::vec& weights = priors.weights;
  arma::vec& w = setup.w;
  arma::vec& Xw = setup.Xw;
  arma::vec sigma(p, arma::fill::zeros);
  arma::vec pi = priors.pi;
  History spike_vec(control.max_iter), elbo_vec(control.max_iter);
  double elbo = std::numeric_limits<double>::quiet_NaN();
  double elbo_old = elbo;
  arma::vec beta_var(p), t(n), Xw_fresh(n);
  // as in linear_adaptive.cpp: pi for the next sweep, the bound's apart
  AdaptiveWeights adaptive(priors.accelerate, pi);
  arma::vec saved_xi, saved_lambda;
  while (loop.running()) {
    const Count sweep = loop.sweep();
    loop.start_sweep(omega, w);
    const arma::vec used = pi;
    const AdaptiveSums sums = logistic_adaptive_sweep(
        X, setup.Xt_kappa, update_order, held, setup.lambda_xi, priors.grid,
        log_weights(used), mu, omega, sigma, w, Xw, setup.shift,
        control.check_interrupt);
    X.settle(Xw.memptr(), NULL, setup.shift);
    if (p > held) {
      pi = adaptive_weights_step(sums, static_cast<double>(p - held),
                                 priors.null_weight, priors.shape_weight);
    }

    // the bound at its best xi, where its quadratic term vanishes
    for (arma::uword j = 0; j < p; ++j) {
      beta_var[j] = coefficient_variance(mu[j], omega[j], sigma[j]);
    }
    X.products(w.memptr(), beta_var.memptr(), Xw_fresh.memptr(), t.memptr());
    update_bound(Xw, t, weights, setup.xi, setup.lambda_xi);
    X.resync(Xw.memptr(), setup.shift);
    double fit_term = 0.0;
    for (arma::uword k = 0; k < n; ++k) {
      const double xi = setup.xi[k];
      fit_term += row_weight(weights, k) *
                  (-std::log1p(std::exp(-xi)) - 0.5 * xi +
                   (y[k] - 0.5) * Xw[k]);
    }
    elbo = fit_term + adaptive_prior_bound(sums, pi, 1.0, priors.null_weight,
                                           priors.shape_weight);
    const bool undone = adaptive.after_bound(
        used, pi, elbo, elbo_old, {mu, omega, sigma, w, Xw, setup.shift},
        [&] {
          saved_xi = setup.xi;
          saved_lambda = setup.lambda_xi;
        },
        [&] {
          setup.xi = saved_xi;
          setup.lambda_xi = saved_lambda;
        });
    spike_vec.record(sweep, adaptive.bound_weights()[0]);
    elbo_vec.record(sweep, elbo);
    if (undone) {
      loop.discard_sweep();
      continue;
    }
    const bool steady = std::isfinite(elbo_old) &&
                        std::fabs(elbo - elbo_old) <= control.tol;
    elbo_old = elbo;
    loop.end_sweep(omega, w, steady);
  }

  // the posterior the fitted prior defines through the exact likelihood,
  // where the factorised fit through the bound is only its start
  arma::vec sampled_pi;
  if (priors.sample_sweeps > 0.0 && p > held && weights.is_empty()) {
    sampled_pi = adaptive.bound_weights();
    const LogisticSamplerProblem<Columns> problem = {
        X, setup.Xt_kappa, update_order, held, priors.grid,
        control.check_interrupt};
    sample_logistic_adaptive(
        problem, sampled_pi, static_cast<arma::uword>(priors.sample_sweeps),
        static_cast<std::uint64_t>(priors.seed), priors.sample_estimate,
        priors.null_weight, priors.shape_weight, mu, omega, sigma, w, Xw,
        setup.shift);
  }
  std::vector<std::pair<std::string, double>> hyper = {{"elbo", elbo}};
  if (sampled_pi.n_elem > 0) {
    for (arma::uword k = 0; k < sampled_pi.n_elem; ++k) {
      hyper.emplace_back("pi_" + std::to_string(k), sampled_pi[k]);
    }
  } else {
    adaptive.report(hyper);
  }
  return loop.finish(std::move(mu), std::move(omega), std::move(sigma),
                     {{"pi_0", spike_vec}, {"elbo", elbo_vec}},
                     std::move(hyper));
}

#define DRAVIK_LOGISTIC_ADAPTIVE(Columns)           \
  template DRAVIK_MODEL_FIT(run_logistic_adaptive,  \
                            LogisticAdaptivePriors, Columns);
DRAVIK_FOR_EACH_LOGISTIC_COLUMNS(DRAVIK_LOGISTIC_ADAPTIVE)

}  // namespace dravik
