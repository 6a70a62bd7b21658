// See exact_fit.h; the arithmetic of R/exact.R's reads, one call.

#include "exact_fit.h"

#include <cmath>

namespace dravik {

namespace {

double exact_lambda(double xi) {
  return std::abs(xi) < 1e-6 ? 0.125 : std::tanh(xi / 2) / (4 * xi);
}

// The Gram matrix and Z'y of the predictors from those of all the
// columns (`full` = Z'WZ, and Z'W y from `wy` = W y), the leading columns
// projected out in the weighted inner product; `held` as in ExactFit.
void weighted_gram(const ExactFitData& d, const arma::mat& full,
                   const arma::vec& wy, arma::mat& gram, arma::vec& zty,
                   arma::mat& held) {
  const arma::uword lead = d.offset, p = d.z.n_cols - lead;
  const arma::vec cross = d.z.t() * wy;
  if (lead == 0) {
    gram = full;
    zty = cross;
    held.reset();
    return;
  }
  const arma::span h(0, lead - 1), c(lead, lead + p - 1);
  arma::mat rhs = arma::join_rows(full(h, c), cross.rows(h));
  held = arma::solve(full(h, h), rhs);
  gram = full(c, c) - full(c, h) * held.cols(0, p - 1);
  zty = cross.rows(c) - full(c, h) * held.col(p);
}

}  // namespace

arma::vec held_mean(const ExactFit& fit, const arma::vec& mean) {
  const arma::uword p = mean.n_elem;
  return fit.held.col(p) - fit.held.cols(0, p - 1) * mean;
}

ExactFit exact_fit(const ExactFitData& d, arma::vec held, arma::vec mean,
                   arma::vec var, InterruptCheck check) {
  const arma::uword lead = d.offset, p = d.z.n_cols - lead;
  const arma::uword n = d.z.n_rows;
  ExactFit out;
  // the unweighted Gram matrix of all the columns, one product: the
  // linear model's own, and the predictors' correlations
  const arma::mat plain = d.z.t() * d.z;
  {
    const arma::mat block = plain.submat(lead, lead, lead + p - 1,
                                         lead + p - 1);
    const arma::vec norm = arma::sqrt(arma::clamp(block.diag(), 1e-300,
                                                  arma::datum::inf));
    out.cosine = block / (norm * norm.t());
  }
  arma::mat gram;
  arma::vec zty;
  if (!d.logistic) {
    weighted_gram(d, plain, d.y, gram, zty, out.held);
    out.post = enumerate_models(gram, zty, d.tau, d.v, d.pi, d.keep_models,
                                check);
    return out;
  }
  arma::vec eta(n), spread(n), bound(n), w(n), z(n);
  for (int round = 0; round <= d.bound_rounds; ++round) {
    // the bound where the last posterior left it: xi^2 = E[eta^2]
    eta = d.z * arma::join_cols(held, mean);
    spread.zeros();
    for (arma::uword j = 0; j < p; ++j) {
      const double* col = d.z.colptr(lead + j);
      for (arma::uword i = 0; i < n; ++i) spread[i] += col[i] * col[i] * var[j];
    }
    for (arma::uword i = 0; i < n; ++i) {
      const double xi = std::sqrt(eta[i] * eta[i] + spread[i]);
      bound[i] = 2 * exact_lambda(xi);
      w[i] = d.binomial_weights.is_empty() ? bound[i]
                                           : bound[i] * d.binomial_weights[i];
      z[i] = (d.y[i] - 0.5) / bound[i];
    }
    const arma::mat full = d.z.t() * (d.z.each_col() % w);
    weighted_gram(d, full, w % z, gram, zty, out.held);
    out.post = enumerate_models(gram, zty, d.tau, d.v, d.pi,
                                d.keep_models && round == d.bound_rounds,
                                check);
    mean = out.post.mean;
    var = arma::clamp(out.post.second - mean % mean, 0, arma::datum::inf);
    held = held_mean(out, mean);
  }
  return out;
}

}  // namespace dravik
