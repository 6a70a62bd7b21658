// What a caller asks of a fit (FitControl) and what every model hands back
// (FitResult), whichever model ran.
#ifndef DRAVIK_FIT_RESULT_H
#define DRAVIK_FIT_RESULT_H

#include "core.h"
#include "history.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace dravik {

struct FitControl {
  Count max_iter;
  double tol;  // on the largest change of entropy(omega) over a sweep
  // When not NaN, a fit also needs the largest change of w = omega o mu over
  // a sweep to be at most coef_tol before it counts as converged, and the
  // linear alpha-remap model no longer waits for alpha to stop rising.
  double coef_tol;
  InterruptCheck check_interrupt;
  // Number of histories the caller returns max_iter entries long; they are
  // refused at set-up (check_full_length_histories) when R could not hold
  // them. 0 when the caller returns only the sweeps run.
  int full_length_histories;

  bool uses_coef_tol() const { return coef_tol == coef_tol; }
};

const double kNoCoefTol = std::numeric_limits<double>::quiet_NaN();

struct FitResult {
  arma::vec mu;         // slab means
  arma::vec omega;      // inclusion probabilities
  arma::vec sigma;      // slab standard deviations
  arma::vec omega_old;  // omega at the start of the last sweep run
  Count sweeps = 0;     // sweeps run, the converging one included
  bool converged = false;
  // Stopping criterion of the last sweep; NaN when no sweep ran.
  double criterion = std::numeric_limits<double>::quiet_NaN();
  // With coef_tol, the largest change of w = omega o mu over the last
  // sweep; NaN otherwise or when no sweep ran.
  double coefficient_change = std::numeric_limits<double>::quiet_NaN();
  // One entry per sweep run, in the order the model records them.
  std::vector<std::pair<std::string, History>> history;
  // Final values of the model's hyperparameters.
  std::vector<std::pair<std::string, double>> hyper;

  // Sweeps run before the converging one: all of them if none converged.
  Count sweeps_before_converging() const {
    return converged ? sweeps - 1 : sweeps;
  }
  const History& history_of(const char* name) const;
  double hyper_of(const char* name) const;
};

}  // namespace dravik

#endif
