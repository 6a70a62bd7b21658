/*
 * Decides when a model's sweeps may stop, by comparing entropies and coefficients kept from before
 * a sweep with those after it. The model calls start_sweep() before it changes omega or w, then
 * end_sweep() or discard_sweep(). finish() comes last and once, since it moves the stored vectors
 * out.
 */
#include "sweep_loop.h"

#include "numerics.h"

namespace dravik {

SweepLoop::SweepLoop(const arma::vec& omega, const FitControl& control)
    : control_(control),
      H_old_(entropy(omega)),
      criterion_vec_(control.max_iter) {}

void SweepLoop::start_sweep(const arma::vec& omega, const arma::vec& w) {
  omega_old_ = omega;
  if (control_.uses_coef_tol()) w_start_ = w;
}

void SweepLoop::end_sweep(const arma::vec& omega, const arma::vec& w,
                          bool model_condition) {
  arma::vec H_new = entropy(omega);
  const double crit = max_abs_difference(H_new, H_old_);
  criterion_vec_.record(sweeps_, crit);
  criterion_ = crit;
  ++sweeps_;
  bool settled = model_condition;
  if (control_.uses_coef_tol()) {
    coefficient_change_ = max_abs_difference(w, w_start_);
    settled = coefficient_change_ <= control_.coef_tol;
  }
  if (crit <= control_.tol && settled) {
    converged_ = true;
  } else {
    H_old_ = std::move(H_new);
  }
}

void SweepLoop::discard_sweep() {
  // Repeats the last criterion at this sweep's index, NaN if no sweep has ended yet. H_old_ stays
  // as it is, so the next end_sweep() compares with the state that was put back.
  criterion_vec_.record(sweeps_, criterion_);
  ++sweeps_;
}

FitResult SweepLoop::finish(
    arma::vec mu, arma::vec omega, arma::vec sigma,
    std::vector<std::pair<std::string, History>> histories,
    std::vector<std::pair<std::string, double>> hyper) {
  FitResult result;
  // With no sweep run, omega_old is the starting omega, which is still
  // the final one.
  result.omega_old = sweeps_ == 0 ? omega : std::move(omega_old_);
  result.mu = std::move(mu);
  // Moved only now, because omega_old above reads omega when no sweep ran.
  result.omega = std::move(omega);
  result.sigma = std::move(sigma);
  result.sweeps = sweeps_;
  result.converged = converged_;
  result.criterion = criterion_;
  result.coefficient_change = coefficient_change_;
  result.history = std::move(histories);
  result.history.emplace_back("criterion", std::move(criterion_vec_));
  result.hyper = std::move(hyper);
  return result;
}

}  // namespace dravik
