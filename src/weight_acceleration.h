// Extrapolation of the adaptive prior's mixture weights across sweeps.
// One sweep followed by the EM step on the weights is a map pi -> F(pi);
// on a dense signal its fixed point lies hundreds of slow steps away. As
// SQUAREM does, every two plain steps p0 -> p1 -> p2 propose
//   p0 - 2 a r + a^2 v,  r = p1 - p0,  v = p2 - 2 p1 + p0,  a = -|r| / |v|
// (a <= -1; a = -1 gives p2 back), and the next sweep runs at it. The
// proposal stands only if the evidence bound after that sweep is at least
// the bound at p2; otherwise the caller puts back the posterior it saved
// at p2 and carries on from p2 with plain steps. Fixed points are those of
// F, since an extrapolation from a fixed point is the point itself.
#ifndef DRAVIK_WEIGHT_ACCELERATION_H
#define DRAVIK_WEIGHT_ACCELERATION_H

#include <string>
#include <utility>
#include <vector>

#include "column_basics.h"
#include "core.h"

namespace dravik {

class WeightAcceleration {
 public:
  enum Step {
    kPlain,        // the sweep stands; carry on with pi
    kSave,         // the sweep stands; save the state, then sweep at pi
    kUndo          // put back the saved state; pi is the weights saved
  };

  explicit WeightAcceleration(bool on) : on_(on) {}

  // After a sweep run at the weights `used` whose EM step gave `pi` and
  // the bound `elbo` there; may replace pi by the weights to sweep at next.
  Step after_sweep(const arma::vec& used, arma::vec& pi, double elbo);

  // Proposals tried and kept, for the record.
  Count tried() const { return tried_; }
  Count kept() const { return kept_; }

 private:
  bool on_;
  int phase_ = 0;  // 0: sweep at p0 ran; 1: at p1; 2: at an extrapolation
  arma::vec p0_, saved_pi_;
  double saved_elbo_ = 0.0;
  Count tried_ = 0, kept_ = 0;
};

// The coordinates' state at the weights an extrapolation started from,
// which an undone extrapolation puts back: the posterior, the fitted
// predictor and the shift it is held with. A model keeps its own further
// state (noise variance, the likelihood bound's xi) beside it.
struct SavedSweep {
  arma::vec mu, omega, sigma, w, Xw;
  PredictorShift shift;
  void save(const arma::vec& mu_, const arma::vec& omega_,
            const arma::vec& sigma_, const arma::vec& w_,
            const arma::vec& Xw_, const PredictorShift& shift_) {
    mu = mu_;
    omega = omega_;
    sigma = sigma_;
    w = w_;
    Xw = Xw_;
    shift = shift_;
  }
  void restore(arma::vec& mu_, arma::vec& omega_, arma::vec& sigma_,
               arma::vec& w_, arma::vec& Xw_, PredictorShift& shift_) const {
    mu_ = mu;
    omega_ = omega;
    sigma_ = sigma;
    w_ = w;
    Xw_ = Xw;
    shift_ = shift;
  }
};

// The posterior and fitted predictor of an adaptive fit, as SavedSweep
// holds them.
struct SweepState {
  arma::vec& mu;
  arma::vec& omega;
  arma::vec& sigma;
  arma::vec& w;
  arma::vec& Xw;
  PredictorShift& shift;
};

// The weights' side of both adaptive models after each sweep's EM step:
// the weights the bound is at (`bound_weights()`; an extrapolation's sweep
// runs ahead of them) and the saved state an undone extrapolation puts
// back. `keep()` saves and `put_back()` restores the model's own state
// (noise variance, the likelihood bound's xi) beside the posterior.
class AdaptiveWeights {
 public:
  AdaptiveWeights(bool accelerate, const arma::vec& pi)
      : acceleration_(accelerate), pi_em_(pi) {}

  // After a sweep run at `used` whose EM step gave `pi` and the bound
  // `elbo`. Returns true when the sweep is undone: the state, pi and elbo
  // (set to `elbo_before`) are those before it.
  template <class Keep, class PutBack>
  bool after_bound(const arma::vec& used, arma::vec& pi, double& elbo,
                   double elbo_before, SweepState s, Keep keep,
                   PutBack put_back) {
    pi_em_ = pi;
    const WeightAcceleration::Step step =
        acceleration_.after_sweep(used, pi, elbo);
    if (step == WeightAcceleration::kUndo) {
      saved_.restore(s.mu, s.omega, s.sigma, s.w, s.Xw, s.shift);
      put_back();
      pi_em_ = pi;
      elbo = elbo_before;
      return true;
    }
    if (step == WeightAcceleration::kSave) {
      saved_.save(s.mu, s.omega, s.sigma, s.w, s.Xw, s.shift);
      keep();
    }
    return false;
  }

  const arma::vec& bound_weights() const { return pi_em_; }

  // The weights as the fit's hyperparameters pi_0, pi_1, ...
  void report(std::vector<std::pair<std::string, double> >& hyper) const {
    for (arma::uword k = 0; k < pi_em_.n_elem; ++k) {
      hyper.emplace_back("pi_" + std::to_string(k), pi_em_[k]);
    }
  }

 private:
  WeightAcceleration acceleration_;
  arma::vec pi_em_;
  SavedSweep saved_;
};

// The SQUAREM proposal from p0, p1 = F(p0), p2 = F(p1), the step length
// halved towards plain EM until every weight that is positive in p2 stays
// positive (a zero weight never revives under EM); p2 itself when no
// such step is found or the steps have stalled.
arma::vec squarem_weights(const arma::vec& p0, const arma::vec& p1,
                          const arma::vec& p2);

}  // namespace dravik

#endif
