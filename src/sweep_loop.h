// The part of a fit's sweep loop that every model shares: counting the
// sweeps, the entropy stopping rule (with the optional coef_tol rule), and
// the FitResult fields that follow from them.
#ifndef DRAVIK_SWEEP_LOOP_H
#define DRAVIK_SWEEP_LOOP_H

#include "fit_result.h"

namespace dravik {

class SweepLoop {
 public:
  // Takes the entropies of the starting omega, the first thing every model
  // computes.
  SweepLoop(const arma::vec& omega, const FitControl& control);

  bool running() const {
    return !converged_ && sweeps_ < control_.max_iter;
  }
  // 0-based index of the sweep under way.
  Count sweep() const { return sweeps_; }

  void start_sweep(const arma::vec& omega, const arma::vec& w);
  // Counts the sweep and applies the stopping rule: the largest change of
  // entropy(omega) over the sweep is at most tol, and either the model's
  // own condition holds or, with coef_tol, no coefficient of w moved by
  // more than coef_tol.
  void end_sweep(const arma::vec& omega, const arma::vec& w,
                 bool model_condition);

  // Counts a sweep whose result the model threw away (its state put back
  // as it was before the sweep): no stopping rule, since nothing moved.
  void discard_sweep();

  // The result: the model's histories in order, then "criterion".
  FitResult finish(arma::vec mu, arma::vec omega, arma::vec sigma,
                   std::vector<std::pair<std::string, History>> histories,
                   std::vector<std::pair<std::string, double>> hyper);

 private:
  const FitControl& control_;
  arma::vec H_old_;
  arma::vec omega_old_;
  arma::vec w_start_;
  History criterion_vec_;
  Count sweeps_ = 0;
  bool converged_ = false;
  double criterion_ = std::numeric_limits<double>::quiet_NaN();
  double coefficient_change_ = std::numeric_limits<double>::quiet_NaN();
};

}  // namespace dravik

#endif
