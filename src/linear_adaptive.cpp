// Linear regression with an adaptive prior: every coefficient is zero or
// drawn from one of K Normal slabs whose variances are fixed multiples of
// the noise variance, with mixture weights estimated from the data. The
// coordinate updates are closed form; after each sweep the weights take
// an EM step on the coordinates' responsibilities and the noise variance
// its maximiser of the evidence bound, the weights' slow EM steps
// extrapolated across sweeps (weight_acceleration.h). Sparse and dense signals alike are
// then shrunk as much as the data say, which is what prediction needs.

#include <algorithm>
#include <cmath>
#include <limits>

#include "adaptive_prior.h"
#include "adaptive_sampler.h"
#include "column_types.h"
#include "linear_sweep.h"
#include "models.h"
#include "numerics.h"
#include "sweep_loop.h"
#include "weight_acceleration.h"

namespace dravik {

namespace {

// One sweep over update_order (a permutation: each coordinate once, so
// that the sums are those of the posterior the sweep ends with), keeping
// Xw = X * w as linear_sweep() does, in one pass over X.
template <class Columns>
AdaptiveSums adaptive_sweep(const LinearProblem<Columns>& problem,
                            double noise_var, const arma::vec& grid,
                            const arma::vec& log_pi, arma::vec& mu,
                            arma::vec& omega, arma::vec& sigma, arma::vec& w,
                            arma::vec& Xw, PredictorShift& shift) {
  const Columns& X = problem.X;
  const arma::uword visits = mu.n_elem;
  AdaptiveSums sums;
  sums.weight.zeros(grid.n_elem + 1);
  arma::vec scratch(grid.n_elem);
  double* xw = Xw.memptr();
  X.begin_sweep(xw, NULL, shift);
  visit_columns(problem, visits, w, xw, NULL, shift,
                [&](arma::uword j, double dot_without_j) {
    const double xr = problem.Xty[j] - dot_without_j;
    const Coordinate c = adaptive_coordinate(xr, problem.xtx[j], noise_var,
                                             grid, log_pi, scratch, sums);
    omega[j] = c.omega;
    mu[j] = c.mu;
    sigma[j] = c.sigma;
    return VisitChange{c.omega * c.mu, 0.0};
  });
  return sums;
}

}  // namespace

template <class Columns>
FitResult run_linear_adaptive(const Columns& X, const arma::vec& y,
                              arma::vec mu, arma::vec omega,
                              const LinearAdaptivePriors& priors,
                              const IndexVector& update_order,
                              const FitControl& control) {
  const arma::uword n = X.n_rows();
  const arma::uword p = X.n_cols();
  SweepLoop loop(omega, control);
  LinearSetup setup = linear_setup(X, y, mu, omega);
  arma::vec& w = setup.w;
  arma::vec& Xw = setup.Xw;
  arma::vec sigma(p, arma::fill::zeros);
  arma::vec pi = priors.pi;
  double noise_var = 1.0 / priors.tau_e;
  const double yy = dot_product(y.memptr(), y.memptr(), n);
  const double nobs = priors.observations;
  History noise_vec(control.max_iter), spike_vec(control.max_iter),
      elbo_vec(control.max_iter);
  double elbo = std::numeric_limits<double>::quiet_NaN();
  double elbo_old = elbo;

  // the sweeps read the noise variance of the moment, not tau_e
  const LinearProblem<Columns> problem = {
      X, setup.Xty, setup.xtx, update_order, priors.tau_e, 0.0,
      control.check_interrupt};
  // pi is the weights the next sweep runs at, the bound's are kept apart
  AdaptiveWeights adaptive(priors.accelerate, pi);
  double saved_noise = noise_var;
  while (loop.running()) {
    const Count sweep = loop.sweep();
    loop.start_sweep(omega, w);
    const arma::vec used = pi;
    const AdaptiveSums sums =
        adaptive_sweep(problem, noise_var, priors.grid, log_weights(used), mu,
                       omega, sigma, w, Xw, setup.shift);
    X.settle(Xw.memptr(), NULL, setup.shift);
    X.resync(Xw.memptr(), setup.shift);
    const double rss = yy - 2.0 * dot_product(Xw.memptr(), y.memptr(), n) +
                       dot_product(Xw.memptr(), Xw.memptr(), n);
    const double erss = std::max(rss, 0.0) + sums.variance;
    const double included = static_cast<double>(p) - sums.weight[0];

    // M-step: the weights are the mean responsibilities (the spike's with
    // its pseudo-counts); the noise variance maximises the bound, the
    // slabs' prior terms included as their variances scale with it.
    if (p > 0) {
      pi = adaptive_weights_step(sums, static_cast<double>(p),
                                 priors.null_weight, priors.shape_weight);
    }
    if (priors.estimate_noise) {
      noise_var = (erss + sums.scaled_second) / (nobs + included);
    }

    // The bound at the new weights and noise variance.
    elbo = -0.5 * nobs * (std::log(2.0 * M_PI) + std::log(noise_var)) -
           0.5 * erss / noise_var + adaptive_prior_bound(sums, pi, noise_var,
                                                     priors.null_weight,
                                                     priors.shape_weight);
    const bool undone = adaptive.after_bound(
        used, pi, elbo, elbo_old, {mu, omega, sigma, w, Xw, setup.shift},
        [&] { saved_noise = noise_var; }, [&] { noise_var = saved_noise; });
    noise_vec.record(sweep, 1.0 / noise_var);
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

  // the posterior the fitted prior defines, where the factorised one is
  // only its starting point (adaptive_sampler.h)
  arma::vec sampled_pi;
  if (priors.sample_sweeps > 0.0 && p > 0) {
    sampled_pi = adaptive.bound_weights();
    SamplerEstimates estimates;
    estimates.weights = priors.sample_estimate;
    estimates.noise = priors.sample_estimate && priors.estimate_noise;
    estimates.null_weight = priors.null_weight;
    estimates.y = &y;
    estimates.yy = yy;
    estimates.observations = nobs;
    // the exchanges' pairs and the block updates', found in one screen
    const bool blocks_on =
        priors.block_correlation > 0.0 && priors.block_limit > 0.0;
    const double screen =
        blocks_on ? std::min(priors.swap_correlation, priors.block_correlation)
                  : priors.swap_correlation;
    const std::vector<SwapPair> found = swap_pairs(
        problem, static_cast<arma::uword>(priors.swap_window), screen,
        Xw.n_elem);
    const std::vector<SwapPair> pairs =
        screen < priors.swap_correlation
            ? pairs_at(found, setup.xtx, priors.swap_correlation)
            : found;
    const std::vector<SwapPair> blocks =
        blocks_on ? pairs_at(found, setup.xtx, priors.block_correlation)
                  : std::vector<SwapPair>();
    sample_adaptive_posterior(
        problem, noise_var, priors.grid, sampled_pi,
        static_cast<arma::uword>(priors.sample_sweeps),
        static_cast<std::uint64_t>(priors.seed), estimates, pairs, blocks,
        priors.block_limit, mu, omega, sigma, w, Xw, setup.shift);
  }
  std::vector<std::pair<std::string, double>> hyper = {
      {"tau_e", 1.0 / noise_var}, {"elbo", elbo}};
  if (sampled_pi.n_elem > 0) {
    for (arma::uword k = 0; k < sampled_pi.n_elem; ++k) {
      hyper.emplace_back("pi_" + std::to_string(k), sampled_pi[k]);
    }
  } else {
    adaptive.report(hyper);
  }
  return loop.finish(std::move(mu), std::move(omega), std::move(sigma),
                     {{"tau_e", noise_vec}, {"pi_0", spike_vec},
                      {"elbo", elbo_vec}},
                     std::move(hyper));
}

#define DRAVIK_LINEAR_ADAPTIVE(Columns)           \
  template DRAVIK_MODEL_FIT(run_linear_adaptive,  \
                            LinearAdaptivePriors, Columns);
DRAVIK_FOR_EACH_LINEAR_COLUMNS(DRAVIK_LINEAR_ADAPTIVE)

}  // namespace dravik
