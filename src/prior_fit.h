// One prior's whole fit, as the front door runs it: the first fit, then
// the refits, each started from the last posterior with the noise
// precision and the prior odds of inclusion re-estimated. One call on one
// column source, so the design is set up by its caller once; nothing here
// reaches R (the interrupt check is the settings' function pointer) and
// nothing is shared between calls, so fits may run on several threads.
#ifndef DRAVIK_PRIOR_FIT_H
#define DRAVIK_PRIOR_FIT_H

#include <cmath>
#include <numeric>
#include <stdexcept>
#include <vector>

#include "fit_settings.h"
#include "linear_sweep.h"

namespace dravik {

enum class BoundPasses { kNone = 0, kTimes = 1, kProducts = 2 };

// What happens between the fits of one prior.
struct RefitPlan {
  Count refits = 0;
  // the Beta shapes of the prior odds as the prior gives them; the sweeps
  // get c_pi times odds_factor, so that the odds they apply are the prior's
  double c_pi = 1.0, d_pi = 1.0;
  double odds_factor = 1.0;
  bool fixed_prior = false;  // the prior odds stay as given
  bool noise = false;        // a Gaussian model: tau_e is re-estimated
  double observations = 0.0;  // rows behind the likelihood (tau_e's n)
  arma::vec xtx;             // squared norms of the predictors' columns
  // A refit's slab precision: slab_scale times the last one, rescaled for
  // the new noise level; 0: where the first fit started it.
  double slab_scale = 0.0;
  arma::uword held = 0;  // leading columns held (intercept, covariates)
  // The products of the last posterior's moments that the evidence bound
  // reads (see bound_passes()): none, Z mean, or Z mean and (Z o Z) var.
  BoundPasses passes = BoundPasses::kNone;
  // A logistic model: the likelihood's slope and curvature in each
  // coefficient at the last posterior's linear predictor (curvature()).
  bool curvature = false;
};

// Per fit of a prior, what a trace reports.
struct FitRecord {
  Count sweeps;
  bool converged;
  double criterion;
  double included;  // sum of the predictors' inclusion probabilities
};

struct PriorFit {
  FitResult last;
  Count total_sweeps = 0;
  // the settings the last fit ran with: noise precision, the prior's Beta
  // shapes (not lowered by odds_factor) and the starting slab precision
  double tau_e = 0.0, c_pi = 0.0, d_pi = 0.0, tau_b = 0.0;
  std::vector<FitRecord> fits;
  // the bound's products of the last posterior (empty without them)
  arma::vec pass_u, pass_t;
  // the likelihood's slope and curvature per coefficient (empty without)
  arma::vec slope, curvature;
};

// The scalars of a FitSettings that a refit changes, whichever model.
double tau_e_of(const FitSettings& s);
double tau_b_of(const FitSettings& s);
void set_refit_scalars(FitSettings& s, double tau_e, double c_pi,
                       double d_pi, double tau_b);

// The front door's own rules: the alpha-remap model stopped on settled
// coefficients extrapolates its multiplier every 5 sweeps; the logistic
// model keeps its bound's products current in the sweep's one pass.
void apply_front_door_rules(FitSettings& s);

// ||y - Z b||^2 for y and v = Z b as the source holds rows; summary
// statistics (gram_columns.h) answer it from their images.
template <class Columns>
double residual_square(const Columns&, const arma::vec& y, const arma::vec& v,
                       const arma::vec&) {
  long double s = 0.0L;
  for (arma::uword k = 0; k < y.n_elem; ++k) {
    const double r = y[k] - v[k];
    s += r * r;
  }
  return static_cast<double>(s);
}

// sum(a o b), summed as R sums.
double long_sum_product(const arma::vec& a, const arma::vec& b);

// The products the evidence bound reads at the last posterior (mean
// omega mu, variance omega (sigma^2 + mu^2) - mean^2, formed in that order),
// each by the pass the design's own operations take, so that they equal
// what R would get from them; on the fit's thread, so that the fits of an
// average take them in parallel.
template <class Columns>
void bound_passes(const Columns& X, const FitResult& fit, BoundPasses kind,
                  PriorFit& out) {
  if (kind == BoundPasses::kNone) return;
  const arma::uword n = X.n_rows(), p = fit.mu.n_elem;
  arma::vec mean(p), var(p);
  for (arma::uword j = 0; j < p; ++j) {
    const double mu = fit.mu[j], omega = fit.omega[j], sigma = fit.sigma[j];
    const double second = sigma * sigma + mu * mu;
    mean[j] = omega * mu;
    const double mean_sq = mean[j] * mean[j];
    var[j] = omega * second - mean_sq;
  }
  out.pass_u.set_size(n);
  if (kind == BoundPasses::kTimes) {
    const arma::vec none(n, arma::fill::zeros);
    arma::vec zty(p), sum_sq(p);
    PredictorShift shift;
    X.setup(none.memptr(), mean.memptr(), zty.memptr(), sum_sq.memptr(),
            out.pass_u.memptr(), shift);
  } else {
    out.pass_t.set_size(n);
    X.products(mean.memptr(), var.memptr(), out.pass_u.memptr(),
               out.pass_t.memptr());
  }
}

// The logistic likelihood expanded about the linear predictor eta of the
// last posterior: per coefficient its slope Z'(r o (y - p)) and curvature
// (Z o Z)'(r o p o (1 - p)), p = plogis(eta) and r the rows' binomial
// weights, which R takes the fit's inclusion and slab moments to. Two
// passes, by the design operations' own kernels (setup and the weighted
// dots), so that they equal what R would get from them.
template <class Columns>
void likelihood_expansion(const Columns& X, const arma::vec& y,
                          const arma::vec& weights, const FitResult& fit,
                          PriorFit& out) {
  const arma::uword n = X.n_rows(), p = X.n_cols();
  arma::vec eta = out.pass_u;
  if (eta.n_elem != n) {
    const arma::vec mean = fit.omega % fit.mu, none(n, arma::fill::zeros);
    arma::vec zty(p);
    eta.set_size(n);
    PredictorShift shift;
    X.setup(none.memptr(), mean.memptr(), zty.memptr(), NULL, eta.memptr(),
            shift);
  }
  arma::vec slope_rows(n), curvature_rows(n);
  for (arma::uword k = 0; k < n; ++k) {
    const double prob = 1.0 / (1.0 + std::exp(-eta[k]));
    const double r = weights.is_empty() ? 1.0 : weights[k];
    slope_rows[k] = r * (y[k] - prob);
    curvature_rows[k] = r * (prob * (1.0 - prob));
  }
  const arma::vec no_mean(p, arma::fill::zeros);
  arma::vec v(n);
  out.slope.set_size(p);
  PredictorShift shift;
  X.setup(slope_rows.memptr(), no_mean.memptr(), out.slope.memptr(), NULL,
          v.memptr(), shift);
  const arma::vec none(n, arma::fill::zeros);
  out.curvature.set_size(p);
  PredictorShift weighted;
  X.begin_weighted(curvature_rows.memptr(), none.memptr(), weighted);
  for (arma::uword j = 0; j < p; ++j) {
    out.curvature[j] =
        X.weighted_dots(j, curvature_rows.memptr(), none.memptr(), weighted,
                        j + 1 < p ? j + 1 : kNoColumn)
            .of_squares;
  }
}

template <class Columns>
PriorFit run_prior(const Columns& X, const arma::vec& y, FitSettings settings,
                   const RefitPlan& plan) {
  apply_front_door_rules(settings);
  const arma::uword held = plan.held;
  if (held > settings.mu.n_elem ||
      (plan.noise && plan.xtx.n_elem + held != settings.mu.n_elem)) {
    throw std::invalid_argument("the refit plan does not fit the design");
  }
  const arma::vec lead_mu = settings.mu.head(held);
  const arma::vec lead_omega = settings.omega.head(held);
  const double slab_start = tau_b_of(settings);
  PriorFit out;
  out.tau_e = tau_e_of(settings);
  out.c_pi = plan.c_pi;
  out.d_pi = plan.d_pi;
  out.tau_b = slab_start;
  FitResult fit = run_model(X, y, settings);
  auto record = [&](const FitResult& f) {
    const arma::uword p = f.omega.n_elem - held;
    out.fits.push_back({f.sweeps, f.converged, f.criterion,
                        arma::accu(f.omega.tail(p))});
  };
  record(fit);
  for (Count r = 0; r < plan.refits; ++r) {
    out.total_sweeps += fit.sweeps;
    const arma::uword p = fit.mu.n_elem - held;
    const arma::vec mu = fit.mu.tail(p), omega = fit.omega.tail(p),
                    sigma = fit.sigma.tail(p);
    const arma::vec mean = omega % mu;
    const arma::vec var = omega % (mu % mu % (1.0 - omega) + sigma % sigma);
    double tau_e = out.tau_e;
    if (plan.noise) {
      // E||y - Z b||^2 = ||y - Z E b||^2 + sum_j ||z_j||^2 var(b_j)
      const arma::vec none(X.n_rows(), arma::fill::zeros);
      arma::vec zty(p), v(X.n_rows());
      PredictorShift shift;
      X.setup(none.memptr(), mean.memptr(), zty.memptr(), NULL, v.memptr(),
              shift);
      const double rss = residual_square(X, y, v, mean) +
                         long_sum_product(plan.xtx, var);
      tau_e = plan.observations / rss;
    }
    if (!plan.fixed_prior) {
      const double included = static_cast<double>(
          std::accumulate(omega.begin(), omega.end(), 0.0L));
      // the prior updated by the last fit's count alone: each refit is a
      // better estimate than the one before, not one more sample of it
      out.c_pi = plan.c_pi + included;
      out.d_pi = plan.d_pi + static_cast<double>(p) - included;
    }
    // the first refit starts the slab above the first fit's end (that fit
    // stops soon after its own start, so its end says little); later ones
    // start where the refit before them ended, which the prior odds and
    // noise, now settling, move little
    const double slab_scale = r == 0 ? plan.slab_scale : 1.0;
    out.tau_b = plan.slab_scale > 0.0
                    ? slab_scale * fit.hyper_of("tau_b") * out.tau_e / tau_e
                    : slab_start;
    out.tau_e = tau_e;
    settings.mu = arma::join_cols(lead_mu, mu);
    settings.omega = arma::join_cols(lead_omega, omega);
    set_refit_scalars(settings, out.tau_e, out.c_pi * plan.odds_factor,
                      out.d_pi, out.tau_b);
    fit = run_model(X, y, settings);
    record(fit);
  }
  out.total_sweeps += fit.sweeps;
  bound_passes(X, fit, plan.passes, out);
  if (plan.curvature) {
    likelihood_expansion(X, y, settings.logistic_alpha_remap.weights, fit,
                         out);
  }
  out.last = std::move(fit);
  return out;
}

}  // namespace dravik

#endif
