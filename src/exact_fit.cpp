// See exact_fit.h; the arithmetic of R/exact.R's reads, one call.

#include "exact_fit.h"

#include <cmath>

namespace dravik {

namespace {

double exact_lambda(double xi) {
  return std::abs(xi) < 1e-6 ? 0.125 : std::tanh(xi / 2) / (4 * xi);
}

// The Gram matrix and Z'y of the predictors with row weights `w` (none
// when empty), the leading columns projected out in the weighted inner
// product; `held` as in ExactFit.
void weighted_gram(const ExactFitData& d, const arma::vec& w,
                   const arma::vec& y, arma::mat& gram, arma::vec& zty,
                   arma::mat& held) {
  const arma::uword lead = d.offset, p = d.z.n_cols - lead;
  arma::mat full;
  arma::vec cross;
  if (w.is_empty()) {
    full = d.z.t() * d.z;
    cross = d.z.t() * y;
  } else {
    full = d.z.t() * (d.z.each_col() % w);
    cross = d.z.t() * (w % y);
  }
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
  ExactFit out;
  const arma::mat predictors = d.z.cols(lead, lead + p - 1);
  {
    const arma::mat plain = predictors.t() * predictors;
    const arma::vec norm = arma::sqrt(arma::clamp(plain.diag(), 1e-300,
                                                  arma::datum::inf));
    out.cosine = plain / (norm * norm.t());
  }
  arma::mat gram;
  arma::vec zty;
  if (!d.logistic) {
    weighted_gram(d, arma::vec(), d.y, gram, zty, out.held);
    out.post = enumerate_models(gram, zty, d.tau, d.v, d.pi, d.keep_models,
                                check);
    return out;
  }
  const arma::mat squares = arma::square(predictors);
  for (int round = 0; round <= d.bound_rounds; ++round) {
    // the bound where the last posterior left it: xi^2 = E[eta^2]
    const arma::vec eta = d.z * arma::join_cols(held, mean);
    const arma::vec xi = arma::sqrt(eta % eta + squares * var);
    arma::vec bound(xi.n_elem), w(xi.n_elem);
    for (arma::uword i = 0; i < xi.n_elem; ++i) {
      bound[i] = 2 * exact_lambda(xi[i]);
    }
    w = d.binomial_weights.is_empty() ? bound : bound % d.binomial_weights;
    const arma::vec z = (d.y - 0.5) / bound;
    weighted_gram(d, w, z, gram, zty, out.held);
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
