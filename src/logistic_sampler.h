// Gibbs sweeps over the logistic adaptive model's own posterior, through
// the exact likelihood. With every row's Polya-Gamma variable w_i ~
// PG(1, eta_i) drawn (polya_gamma.h), the likelihood is Gaussian in the
// coefficients with row weights w_i, so each coefficient's conditional
// under the mixture prior is the linear model's closed form with weighted
// sums: the sweep is the factorised fit's sweep with lambda = w / 2 in
// place of the quadratic bound's weights, and draws in place of means.
// The factorised fit's bound is loosest where many small correlated
// effects are included, so its weights settle at the sparse end on a
// design of thousands of correlated columns and few rows; the exact
// posterior's weights, re-estimated by Monte Carlo EM as the linear
// sampler's are, move to where the data put them
// (bench/adaptive/PREDICTION.md). One sweep is one pass over X, both
// weighted sums of a column in its one read, and n draws of w.
#ifndef DRAVIK_LOGISTIC_SAMPLER_H
#define DRAVIK_LOGISTIC_SAMPLER_H

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "adaptive_prior.h"
#include "polya_gamma.h"
#include "sampler_rng.h"
#include "column_basics.h"
#include "core.h"
#include "sweep_order.h"

namespace dravik {

// What the sampler reads: the design (column 0 the intercept's, columns
// below `held` under a flat prior), X'(y - 1/2), the order of the visits
// and the slabs' grid.
template <class Columns>
struct LogisticSamplerProblem {
  const Columns& X;
  const arma::vec& Xt_kappa;
  const IndexVector& update_order;
  arma::uword held;
  const arma::vec& grid;
  InterruptCheck check_interrupt;
};

// `sweeps` sweeps from the coefficients w (Xw = X w) at the weights `pi`;
// the first fifth (half, with `estimate`) are left out of the summaries.
// With `estimate`, every sweep of the burn-in ends with the weights' Monte
// Carlo EM step (the conditional responsibilities' mean, the spike's with
// `null_weight` pseudo-counts, the slabs' with `shape_weight`) and the
// kept sweeps run at these steps' mean over the burn-in's second half,
// which `pi` returns. On return mu,
// omega and sigma hold the Rao-Blackwellised summaries (inclusion
// probability, mean and sd given inclusion; the held columns' inclusion
// 1), w = omega mu, and Xw is settled.
template <class Columns>
void sample_logistic_adaptive(const LogisticSamplerProblem<Columns>& problem,
                              arma::vec& pi, arma::uword sweeps,
                              std::uint64_t seed, bool estimate,
                              double null_weight, double shape_weight,
                              arma::vec& mu,
                              arma::vec& omega, arma::vec& sigma,
                              arma::vec& w, arma::vec& Xw,
                              PredictorShift& shift) {
  const Columns& X = problem.X;
  const arma::vec& grid = problem.grid;
  const arma::uword n = X.n_rows();
  const arma::uword p = X.n_cols();
  const arma::uword held = problem.held;
  const arma::uword K = grid.n_elem;
  arma::vec log_pi = log_weights(pi);
  const arma::uword burn = estimate ? sweeps / 2 : sweeps / 5;
  const arma::uword averaged_from = burn / 2;
  arma::vec inclusion(p, arma::fill::zeros), first(p, arma::fill::zeros),
      second(p, arma::fill::zeros), pi_total(K + 1, arma::fill::zeros);
  arma::vec scratch(K), lambda(n);
  SamplerRng rng(seed);
  double* xw = Xw.memptr();
  X.settle(xw, NULL, shift);
  X.resync(xw, shift);
  for (arma::uword s = 0; s < sweeps; ++s) {
    const bool kept = s >= burn;
    // the row weights of this sweep's Gaussian likelihood, at the linear
    // predictor of the last draws
    for (arma::uword k = 0; k < n; ++k) {
      lambda[k] = 0.5 * draw_polya_gamma(xw[k], rng);
    }
    AdaptiveSums sums;
    sums.weight.zeros(K + 1);
    const double* lam = lambda.memptr();
    X.begin_weighted(lam, xw, shift);
    bool have_sums = false;
    ZWeightedDots dots = {0.0, 0.0};
    VisitCheck check_visits(problem.check_interrupt, n);
    for (arma::uword i = 0; i < p; ++i) {
      check_visits();
      const arma::uword j = visited_column(problem.update_order, i, p);
      const arma::uword next =
          visited_next(problem.update_order, i + 1, p, p);
      if (!have_sums) dots = X.weighted_dots(j, lam, xw, shift, next);
      const double w_old = w[j];
      // the weighted likelihood's precision in b_j and its linear term
      // without b_j, as in the factorised sweep
      const double d = dots.of_squares * 2.0;
      const double without = dots.with_v - w_old * dots.of_squares;
      const double xr = problem.Xt_kappa[j] - (without + without);
      double draw = 0.0;
      if (j < held) {
        const double m = d > 0.0 ? xr / d : 0.0;
        const double v = d > 0.0 ? 1.0 / d : 0.0;
        if (kept) {
          inclusion[j] += 1.0;
          first[j] += m;
          second[j] += v + m * m;
        }
        draw = m + std::sqrt(v) * rng.normal();
      } else {
        const Coordinate c =
            adaptive_coordinate(xr, d, 1.0, grid, log_pi, scratch, sums);
        if (kept) {
          inclusion[j] += c.omega;
          first[j] += c.omega * c.mu;
          second[j] += c.omega * (c.sigma * c.sigma + c.mu * c.mu);
        }
        if (c.omega > 0.0 && rng.uniform() < c.omega) {
          const arma::uword k = draw_component(rng, scratch, K);
          const double precision = d + 1.0 / grid[k];
          draw = xr / precision + std::sqrt(1.0 / precision) * rng.normal();
        }
      }
      w[j] = draw;
      const double delta = draw - w_old;
      have_sums = next != kNoColumn;
      if (have_sums) {
        const arma::uword after =
            visited_next(problem.update_order, i + 2, p, p);
        dots = X.put_back_weighted(delta, j, xw, shift, next, lam, after);
      } else {
        X.put_back(delta, 0.0, j, xw, NULL, shift, kNoColumn);
      }
    }
    X.settle(xw, NULL, shift);
    X.resync(xw, shift);
    if (!estimate || kept || p <= held) continue;
    pi = adaptive_weights_step(sums, static_cast<double>(p - held),
                               null_weight, shape_weight);
    if (s >= averaged_from) pi_total += pi;
    if (s + 1 == burn) {
      pi = pi_total / static_cast<double>(burn - averaged_from);
    }
    log_pi = log_weights(pi);
  }
  const double n_kept = static_cast<double>(sweeps - burn);
  for (arma::uword j = 0; j < p; ++j) {
    const double m = inclusion[j] > 0.0 ? first[j] / inclusion[j] : 0.0;
    const double m2 = inclusion[j] > 0.0 ? second[j] / inclusion[j] : 0.0;
    omega[j] = inclusion[j] / n_kept;
    mu[j] = m;
    sigma[j] = std::sqrt(std::max(m2 - m * m, 0.0));
    w[j] = omega[j] * mu[j];
  }
}

}  // namespace dravik

#endif
