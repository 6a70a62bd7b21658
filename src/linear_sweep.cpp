#include "linear_sweep.h"

#include <cmath>

#include "errors.h"
#include "kernels.h"
#include "numerics.h"

namespace dravik {

namespace {

// Xw += delta * x, and t += bv_delta * x^2 when t is not NULL; returns the
// dot product of x_next with the new Xw when x_next is not NULL (else 0).
double put_back(double delta, double bv_delta, const double* x, double* xw,
                double* t, const double* x_next, arma::uword n,
                const double* x_after) {
  if (t == NULL) {
    if (x_next != NULL) return axpy_then_dot(delta, x, xw, x_next, n, x_after);
    axpy(delta, x, xw, n);
    return 0.0;
  }
  if (x_next != NULL) {
    return axpy_squares_then_dot(delta, bv_delta, x, xw, t, x_next, n,
                                 x_after);
  }
  axpy_squares(delta, bv_delta, x, xw, t, n);
  return 0.0;
}

}  // namespace

LinearSetup linear_setup(const arma::mat& X, const arma::vec& y,
                         const arma::vec& mu, const arma::vec& omega) {
  const arma::uword n = X.n_rows;
  const arma::uword p = X.n_cols;
  if (y.n_elem != n) {
    throw_size_mismatch("matrix multiplication", 1, y.n_elem, n, p);
  }
  if (mu.n_elem != omega.n_elem) {
    throw_size_mismatch("element-wise multiplication", omega.n_elem, 1,
                        mu.n_elem, 1);
  }
  LinearSetup s;
  s.w = omega % mu;
  if (s.w.n_elem != p) {
    throw_size_mismatch("matrix multiplication", n, p, s.w.n_elem, 1);
  }
  s.Xty.set_size(p);
  s.xtx.set_size(p);
  s.Xw.set_size(n);
  arma::vec& xtx = s.xtx;
  setup_products(X, y.memptr(), s.w.memptr(), s.Xty.memptr(), xtx.memptr(),
                 s.Xw.memptr());
  // The plain sum of squares is gram_diag's value up to rounding wherever
  // it is positive and finite. Where it is 0, infinite or NaN, gram_diag's
  // robust recomputation decides (a column with NaN among zeros gives 0).
  for (arma::uword j = 0; j < X.n_cols; ++j) {
    if (!(xtx[j] > 0.0 && std::isfinite(xtx[j]))) {
      xtx[j] = squared_column_norm(X, j);
    }
  }
  return s;
}

arma::vec slab_sds(const arma::vec& xtx, double tau_b, double tau_e) {
  arma::vec sigma(xtx.n_elem);
  for (arma::uword j = 0; j < xtx.n_elem; ++j) {
    sigma[j] = 1.0 / std::sqrt((xtx[j] + tau_b) * tau_e);
  }
  return sigma;
}

void linear_sweep(const LinearProblem& problem, double tau_b, arma::vec& mu,
                  arma::vec& omega, arma::vec& sigma, arma::vec& w,
                  arma::vec& Xw, PredictorVariance* variance) {
  const arma::mat& X = problem.X;
  const arma::uword n = X.n_rows;
  const arma::uword visits = mu.n_elem;
  const double tau_e = problem.tau_e;
  const double sqrt_prior_precision = std::sqrt(tau_e * tau_b);
  double* xw = Xw.memptr();

  // Each visit puts its coordinate back into Xw in the same pass that forms
  // the next visit's dot product, so X is read once per sweep.
  bool have_dot = false;
  double next_dot = 0.0;
  for (arma::uword i = 0; i < visits; ++i) {
    problem.check_interrupt();
    const arma::uword j = visited_column(problem.update_order, i, X.n_cols);
    const double* xj = X.colptr(j);
    const double w_old = w[j];
    const double* x_next =
        column_visited_next(X, problem.update_order, i + 1, visits);
    const double full_dot =
        have_dot ? next_dot : column_dot(xj, xw, n, x_next);
    // Dot product with Xw lacking coordinate j, without a pass removing it.
    const double dot_without_j = full_dot - w_old * problem.xtx[j];

    const double sd = 1.0 / std::sqrt((problem.xtx[j] + tau_b) * tau_e);
    sigma[j] = sd;
    mu[j] = (problem.Xty[j] - dot_without_j) * ((sd * sd) * tau_e);

    // Inclusion log-odds: the prior odds plus the log Bayes factor of the
    // slab, 1/2 + ln(sigma sqrt(tau_e tau_b)) + (mu / sigma)^2 / 2.
    const double log_odds_j = (problem.log_prior_odds + 0.5) +
                              std::log(sqrt_prior_precision * sigma[j]);
    const double z = mu[j] / sigma[j];
    omega[j] = sigmoid((z * z) * 0.5 + log_odds_j);
    w[j] = omega[j] * mu[j];

    double bv_delta = 0.0;
    if (variance != NULL) {
      const double bv = coefficient_variance(mu[j], omega[j], sigma[j]);
      bv_delta = bv - variance->beta_var[j];
      variance->beta_var[j] = bv;
    }
    const double* x_after =
        column_visited_next(X, problem.update_order, i + 2, visits);
    next_dot = put_back(w[j] - w_old, bv_delta, xj, xw,
                        variance != NULL ? variance->t.memptr() : NULL,
                        x_next, n, x_after);
    have_dot = x_next != NULL;
  }
}

}  // namespace dravik
