// Logistic spike-and-slab regression with a quadratic variational bound on
// the likelihood and the same scale remap (alpha) as the linear model.

#include <cmath>

#include "models.h"
#include "numerics.h"

using namespace dravik;

namespace {

// Weight of the quadratic bound, tanh(xi/2) / (4 xi), with its limit 1/8 at
// xi = 0 (an all-zero row of X or a predictor with no variance).
double bound_weight(double xi) {
  if (xi == 0.0) return 0.125;
  return (std::tanh(xi * 0.5) * 0.25) / xi;
}

// out[r] = sum_j X[r, j]^2 * v[j]: a product with the element-wise square of
// X, formed column by column so that no squared copy of X is kept.
void squared_product(const arma::mat& X, const arma::vec& v, arma::vec& out) {
  out.zeros();
  for (arma::uword j = 0; j < X.n_cols; ++j) {
    const double* xj = X.colptr(j);
    const double b = v[j];
    for (arma::uword r = 0; r < X.n_rows; ++r) out[r] += (xj[r] * xj[r]) * b;
  }
}

}  // namespace

Rcpp::List fit_logistic_alpha_remap(
    const arma::mat& X, const arma::vec& y, arma::vec mu, arma::vec omega,
    double c_pi, double d_pi, const IndexVector& update_order,
    double mu_alpha, const double& tau_alpha, double tau_b,
    const Count& max_iter, const double& tol) {
  const arma::uword n = X.n_rows;
  const arma::uword p = X.n_cols;

  arma::vec H_old = entropy(omega);
  if (omega.n_elem != mu.n_elem) {
    throw_size_mismatch("element-wise multiplication", omega.n_elem, 1,
                        mu.n_elem, 1);
  }
  arma::vec w = omega % mu;
  arma::vec sigma = omega * 0.0 + 1.0;
  arma::vec omega_old = omega;
  if (w.n_elem != p) {
    throw_size_mismatch("matrix multiplication", n, p, w.n_elem, 1);
  }
  arma::vec Xw = X * w;
  if (y.n_elem != n) {
    throw_size_mismatch("matrix multiplication", 1, y.n_elem, n, p);
  }
  const arma::vec Xt_kappa = X.t() * (y - 0.5);
  arma::vec xi(y.n_elem, arma::fill::ones);
  arma::vec lambda_xi(y.n_elem);
  for (arma::uword k = 0; k < xi.n_elem; ++k) lambda_xi[k] = bound_weight(xi[k]);
  const double logit_offset =
      (std::log(c_pi) - std::log(d_pi)) + std::log(tau_b) * 0.5;
  // Both histories are returned in full, so refuse now what R could not
  // hold at the end; their storage grows only with the sweeps run.
  History alpha_vec(max_iter);
  History convg_crit_vec(max_iter);
  check_returned_histories(alpha_vec, 2);
  double alpha = 1.0;
  bool converged = false;
  Count iterations = 0;

  arma::vec lambda_X2(p);
  arma::vec beta_sq_mean(p), w_sq(p), beta_var(p);
  arma::vec t1(n), t2(n);
  while (iterations < max_iter) {
    // Curvature of the bound for every coefficient: lambda_xi' (X o X).
    for (arma::uword j = 0; j < p; ++j) {
      const double* xj = X.colptr(j);
      double s = 0.0;
      for (arma::uword k = 0; k < n; ++k) s += lambda_xi[k] * (xj[k] * xj[k]);
      lambda_X2[j] = s;
    }
    sigma.set_size(p);
    for (arma::uword j = 0; j < p; ++j) {
      sigma[j] = 1.0 / std::sqrt(lambda_X2[j] * 2.0 + tau_b);
    }
    omega_old = omega;

    const arma::uword visits = mu.n_elem;
    for (arma::uword i = 0; i < visits; ++i) {
      check_user_interrupt();
      if (i >= update_order.n_elem) throw std::out_of_range(kIndexOutOfBounds);
      const arma::uword j = update_order[i];
      if (j >= p) throw std::out_of_range(kColumnOutOfBounds);
      const double* xj = X.colptr(j);
      double* xw = Xw.memptr();

      const double w_old = w[j];
      for (arma::uword k = 0; k < n; ++k) xw[k] = xw[k] - xj[k] * w_old;
      double s = 0.0;
      for (arma::uword k = 0; k < n; ++k) s += (lambda_xi[k] * xj[k]) * xw[k];
      mu[j] = (Xt_kappa[j] - (s + s)) * (sigma[j] * sigma[j]);
      // Column 0 is the intercept's: its inclusion probability stays fixed.
      if (j != 0) {
        double q = mu[j] / sigma[j];
        q = q * q;
        q = q * 0.5;
        const double r = std::log(sigma[j]) + logit_offset;
        omega[j] = sigmoid(q + r);
      }
      w[j] = omega[j] * mu[j];
      for (arma::uword k = 0; k < n; ++k) xw[k] = xw[k] + xj[k] * w[j];
    }

    for (arma::uword j = 0; j < p; ++j) {
      beta_sq_mean[j] = (mu[j] * mu[j] + sigma[j] * sigma[j]) * omega[j];
      w_sq[j] = w[j] * w[j];
    }
    squared_product(X, beta_sq_mean, t1);
    squared_product(X, w_sq, t2);
    for (arma::uword k = 0; k < n; ++k) {
      // An expected square cannot be negative; rounding can make it so.
      const double e = (Xw[k] * Xw[k] + t1[k]) - t2[k];
      xi[k] = e > 0.0 ? std::sqrt(e) : (e == e ? 0.0 : e);
      lambda_xi[k] = bound_weight(xi[k]);
    }
    const double yXw = dot_product(Xw.memptr(), y.memptr(), n);
    for (arma::uword j = 0; j < p; ++j) {
      beta_var[j] = ((mu[j] * mu[j]) * omega[j]) * (1.0 - omega[j]) +
                    (sigma[j] * sigma[j]) * omega[j];
    }
    squared_product(X, beta_var, t1);
    double o = 0.0;
    for (arma::uword k = 0; k < n; ++k) {
      o += (Xw[k] * Xw[k] + t1[k]) * lambda_xi[k];
    }
    alpha = (yXw + tau_alpha * mu_alpha) / ((o + o) + tau_alpha);
    alpha_vec.record(iterations, alpha);

    mu *= alpha;
    sigma *= std::abs(alpha);
    tau_b = tau_b / (alpha * alpha);
    mu_alpha = 1.0 - (alpha - mu_alpha);
    w = omega % mu;
    Xw = X * w;

    arma::vec H_new = entropy(omega);
    const double crit = max_abs_difference(H_new, H_old);
    convg_crit_vec.record(iterations, crit);
    if (crit <= tol) {
      converged = true;
      break;
    }
    H_old = std::move(H_new);
    ++iterations;
  }

  return make_result_list({
      ResultField::column("mu", mu),
      ResultField::column("sigma", sigma),
      ResultField::column("omega", omega),
      ResultField::column("omega_old", omega_old),
      ResultField::number_of("alpha", alpha),
      ResultField::number_of("tau_b", tau_b),
      ResultField::column("alpha_vec", alpha_vec),
      ResultField::flag("converged", converged),
      ResultField::count("iterations", iterations),
      ResultField::column("convg_crit_vec", convg_crit_vec),
  });
}
