// The coordinate sweep of the two linear models, whose coordinate updates
// are the same formulas in the same order.
#ifndef DRAVIK_LINEAR_SWEEP_H
#define DRAVIK_LINEAR_SWEEP_H

#include "column_source.h"
#include "core.h"
#include "numerics.h"
#include "sweep_order.h"

namespace dravik {

// What set-up of either linear model derives from X, y and the start.
struct LinearSetup {
  arma::vec w;    // omega o mu
  arma::vec Xty;  // X' y
  arma::vec xtx;  // gram_diag(X)
  arma::vec Xw;   // X * w, with the scalars the source keeps apart
  PredictorShift shift;
};

// Checks that y, mu and omega fit X (in that order, with the matrix
// library's messages), then forms the set-up quantities in one pass over X.
// X is any column source of column_types.h.
template <class Columns>
LinearSetup linear_setup(const Columns& X, const arma::vec& y,
                         const arma::vec& mu, const arma::vec& omega);

// sigma[j] = 1 / sqrt((xtx[j] + tau_b) tau_e) for every column.
arma::vec slab_sds(const arma::vec& xtx, double tau_b, double tau_e);

// Fixed quantities of a linear fit that every sweep reads.
template <class Columns>
struct LinearProblem {
  const Columns& X;
  const arma::vec& Xty;  // X' y
  const arma::vec& xtx;  // squared norm of each column of X
  const IndexVector& update_order;
  double tau_e;
  double log_prior_odds;  // ln(c_pi) - ln(d_pi)
  InterruptCheck check_interrupt;
};

// Posterior variances of the coefficients, beta_var[j] = mu[j]^2 omega[j]
// (1 - omega[j]) + sigma[j]^2 omega[j], and t = (X o X) * beta_var, which
// a sweep can keep current at no extra pass over X.
struct PredictorVariance {
  arma::vec& beta_var;
  arma::vec& t;
};

// Visits update_order[0 .. p-1] (p = length of mu) and updates sigma, mu,
// omega and w at each visit, keeping Xw = X * w and, when `variance` is
// not NULL, its beta_var and t. Runs the user-interrupt check at the
// visits VisitCheck (core.h) asks for.
// `shift` holds the scalars of Xw (and t) that the source keeps apart from
// the vectors; the caller settles them into the vectors when it reads them.
template <class Columns>
void linear_sweep(const LinearProblem<Columns>& problem, double tau_b,
                  arma::vec& mu, arma::vec& omega, arma::vec& sigma,
                  arma::vec& w, arma::vec& Xw, PredictorShift& shift,
                  PredictorVariance* variance);

// What a visit of the linear models' sweeps changes: the new coefficient
// mean w[j] and the change of its variance (0 where no variance is kept).
struct VisitChange {
  double w;
  double variance_delta;
};

// The visits of a linear sweep: for each column j of update_order[0 ..
// visits-1], `update(j, dot_without_j)` sets the coordinate from
// x_j' (Xw without coordinate j) and returns its change, which goes back
// into Xw (and t, when not NULL) in the same pass that forms the next
// visit's dot product, so X is read once per sweep. Runs the user-interrupt
// check at the visits VisitCheck asks for.
template <class Columns, class Update>
inline void visit_columns(const LinearProblem<Columns>& problem,
                          arma::uword visits, arma::vec& w, double* xw,
                          double* t, PredictorShift& shift, Update update) {
  const Columns& X = problem.X;
  const arma::uword p = X.n_cols();
  bool have_dot = false;
  double next_dot = 0.0;
  VisitCheck check_interrupt(problem.check_interrupt, X.n_rows());
  for (arma::uword i = 0; i < visits; ++i) {
    check_interrupt();
    const arma::uword j = visited_column(problem.update_order, i, p);
    const double w_old = w[j];
    const arma::uword next =
        visited_next(problem.update_order, i + 1, visits, p);
    const double full_dot = have_dot ? next_dot : X.dot(j, xw, shift, next);
    // Dot product with Xw lacking coordinate j, without a pass removing it.
    const VisitChange c = update(j, full_dot - w_old * problem.xtx[j]);
    w[j] = c.w;
    const arma::uword after =
        visited_next(problem.update_order, i + 2, visits, p);
    next_dot = X.put_back(c.w - w_old, c.variance_delta, j, xw, t, shift,
                          next, after);
    have_dot = next != kNoColumn;
  }
}

// What the alpha-remap model reads of the response y and the fitted
// predictor v = X w as n-vectors after a sweep: y'y, y'v, v'v and
// sum(v^2 + t). A source whose rows are not observations (summary
// statistics, gram_columns.h) answers them from w instead.
template <class Columns>
double response_square(const Columns&, const arma::vec& y) {
  return dot_product(y.memptr(), y.memptr(), y.n_elem);
}
template <class Columns>
double fitted_dot_response(const Columns&, const arma::vec& y,
                           const arma::vec& v, const arma::vec&) {
  return dot_product(v.memptr(), y.memptr(), v.n_elem);
}
template <class Columns>
double fitted_square(const Columns&, const arma::vec& v, const arma::vec&) {
  return dot_product(v.memptr(), v.memptr(), v.n_elem);
}
template <class Columns>
double fitted_second_moment(const Columns&, const arma::vec& v,
                            const arma::vec& t, const arma::vec&) {
  double s = 0.0;
  for (arma::uword r = 0; r < v.n_elem; ++r) s += v[r] * v[r] + t[r];
  return s;
}

}  // namespace dravik

#endif
