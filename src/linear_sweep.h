// The coordinate sweep of the two linear models, whose coordinate updates
// are the same formulas in the same order.
#ifndef DRAVIK_LINEAR_SWEEP_H
#define DRAVIK_LINEAR_SWEEP_H

#include "r_glue.h"
#include "sweep_order.h"

namespace dravik {

// Fixed quantities of a linear fit that every sweep reads.
struct LinearProblem {
  const arma::mat& X;
  const arma::vec& Xty;  // X' y
  const arma::vec& xtx;  // squared norm of each column of X
  const IndexVector& update_order;
  double tau_e;
  double log_prior_odds;  // ln(c_pi) - ln(d_pi)
};

// Visits update_order[0 .. p-1] (p = length of mu) and updates sigma, mu,
// omega and w at each visit, keeping Xw = X * w. Runs the user-interrupt
// check before every visit.
void linear_sweep(const LinearProblem& problem, double tau_b, arma::vec& mu,
                  arma::vec& omega, arma::vec& sigma, arma::vec& w,
                  arma::vec& Xw);

}  // namespace dravik

#endif
