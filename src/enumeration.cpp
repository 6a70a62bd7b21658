#include "enumeration.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace dravik {

namespace {

// The position of a predictor outside the block. A namespace constant, not
// a static member: the vector constructor binds it by reference, which
// needs a definition a static member initialised in the class lacks.
const arma::uword kAbsent = static_cast<arma::uword>(-1);

// The included block of one model: its predictors in the order they were
// added (act), the inverse H of A = tau G_SS + I / v over them (column
// major, leading dimension p), the posterior mean H c_S, log det A and
// c_S' H c_S. The log marginal likelihood against the empty model is
// -k/2 log v - 1/2 log det A + 1/2 c_S' H c_S.
class IncludedBlock {
 public:
  IncludedBlock(const arma::mat& a, const arma::vec& c, double v)
      : a_(a), c_(c), ridge_(1.0 / v), p_(a.n_rows), h_(p_ * p_, 0.0),
        mu_(p_, 0.0), position_(p_, kAbsent) {
    act_.reserve(p_);
  }

  arma::uword size() const { return act_.size(); }
  bool has(arma::uword j) const { return position_[j] != kAbsent; }
  arma::uword predictor(arma::uword i) const { return act_[i]; }
  double mean(arma::uword i) const { return mu_[i]; }
  double variance(arma::uword i) const { return h_[i * p_ + i]; }
  double log_det() const { return log_det_; }
  double quad() const { return quad_; }

  // Adds predictor j by the Schur complement s = d - a'H a of its row.
  void add(arma::uword j) {
    const arma::uword k = act_.size();
    std::vector<double>& h = scratch_;
    h.assign(k, 0.0);
    double s = a_(j, j) + ridge_, a_mu = 0.0;
    for (arma::uword q = 0; q < k; ++q) {
      const double aq = a_(act_[q], j);
      const double* col = &h_[q * p_];
      for (arma::uword r = 0; r < k; ++r) h[r] += col[r] * aq;
      a_mu += aq * mu_[q];
    }
    for (arma::uword q = 0; q < k; ++q) s -= a_(act_[q], j) * h[q];
    act_.push_back(j);
    position_[j] = k;
    if (!(s > 0.0)) {
      rebuild();  // rounding ate the complement: start the block afresh
      return;
    }
    const double m = (c_[j] - a_mu) / s;
    for (arma::uword q = 0; q < k; ++q) {
      double* col = &h_[q * p_];
      const double hq = h[q] / s;
      for (arma::uword r = 0; r < k; ++r) col[r] += h[r] * hq;
      col[k] = -hq;
      h_[k * p_ + q] = -hq;
      mu_[q] -= h[q] * m;
    }
    h_[k * p_ + k] = 1.0 / s;
    mu_[k] = m;
    log_det_ += std::log(s);
    quad_ += s * m * m;
  }

  // Drops predictor j: moved to the last place, then the block's inverse
  // downdated by its row, H - g g' / h_kk.
  void drop(arma::uword j) {
    const arma::uword last = act_.size() - 1, r = position_[j];
    if (r != last) swap_positions(r, last);
    const double hkk = h_[last * p_ + last];
    const double* g = &h_[last * p_];
    const double mk = mu_[last];
    for (arma::uword q = 0; q < last; ++q) {
      double* col = &h_[q * p_];
      const double gq = g[q] / hkk;
      for (arma::uword s = 0; s < last; ++s) col[s] -= g[s] * gq;
      mu_[q] -= g[q] * mk / hkk;
    }
    quad_ -= mk * mk / hkk;
    log_det_ += std::log(hkk);
    act_.pop_back();
    position_[j] = kAbsent;
  }

  // The block computed from scratch by a Cholesky factor: bounds the
  // rounding that the updates accumulate over many models.
  void rebuild() {
    const arma::uword k = act_.size();
    log_det_ = 0.0;
    quad_ = 0.0;
    if (k == 0) return;
    const arma::uvec idx(std::vector<arma::uword>(act_.begin(), act_.end()));
    arma::mat block = a_.submat(idx, idx);
    block.diag() += ridge_;
    arma::mat upper;
    if (!arma::chol(upper, block)) {
      throw std::runtime_error(
          "exact posterior: the posterior precision of a model is not "
          "positive definite");
    }
    const arma::mat inv_upper =
        arma::solve(arma::trimatu(upper), arma::eye(k, k));
    const arma::mat inverse = inv_upper * inv_upper.t();
    const arma::vec cs = c_.elem(idx);
    const arma::vec mu = inverse * cs;
    for (arma::uword q = 0; q < k; ++q) {
      for (arma::uword r = 0; r < k; ++r) h_[q * p_ + r] = inverse(r, q);
      mu_[q] = mu[q];
      log_det_ += 2.0 * std::log(upper(q, q));
    }
    quad_ = arma::dot(cs, mu);
  }

 private:
  void swap_positions(arma::uword r, arma::uword s) {
    const arma::uword k = act_.size();
    for (arma::uword q = 0; q < k; ++q) {
      std::swap(h_[q * p_ + r], h_[q * p_ + s]);
    }
    for (arma::uword q = 0; q < k; ++q) {
      std::swap(h_[r * p_ + q], h_[s * p_ + q]);
    }
    std::swap(mu_[r], mu_[s]);
    std::swap(act_[r], act_[s]);
    position_[act_[r]] = r;
    position_[act_[s]] = s;
  }

  const arma::mat& a_;  // tau G
  const arma::vec& c_;  // tau Z'y
  const double ridge_;  // 1 / v
  const arma::uword p_;
  std::vector<double> h_, mu_, scratch_;
  std::vector<arma::uword> act_, position_;
  double log_det_ = 0.0, quad_ = 0.0;
};

// Sums weighted by exp(log f - top), top the largest log f so far: a
// larger one rescales what was summed, so nothing overflows.
struct WeightedSums {
  explicit WeightedSums(arma::uword p)
      : pip(p, arma::fill::zeros), mean(p, arma::fill::zeros),
        second(p, arma::fill::zeros) {}
  double top = 0.0, total = 0.0;
  arma::vec pip, mean, second;

  void add(double log_f, const IncludedBlock& block) {
    if (log_f > top) {
      const double shrink = std::exp(top - log_f);
      total *= shrink;
      pip *= shrink;
      mean *= shrink;
      second *= shrink;
      top = log_f;
    }
    const double w = std::exp(log_f - top);
    total += w;
    for (arma::uword i = 0; i < block.size(); ++i) {
      const arma::uword j = block.predictor(i);
      const double m = block.mean(i);
      pip[j] += w;
      mean[j] += w * m;
      second[j] += w * (m * m + block.variance(i));
    }
  }
};

// Models between two rebuilds of the block from scratch, and between two
// interrupt checks.
const std::uint64_t kRebuildEvery = 1024;
const std::uint64_t kCheckEvery = 1 << 14;

}  // namespace

ExactPosterior enumerate_models(const arma::mat& gram, const arma::vec& zty,
                                double tau, double v, double pi,
                                bool keep_models, InterruptCheck check) {
  const arma::uword p = gram.n_rows;
  if (gram.n_cols != p || zty.n_elem != p) {
    throw std::invalid_argument(
        "exact posterior: the Gram matrix must be p x p and Z'y p long");
  }
  if (p > kMaxEnumerated) {
    throw std::invalid_argument(
        "exact posterior: too many predictors to enumerate");
  }
  if (!(tau > 0.0) || !(v > 0.0) || !(pi > 0.0 && pi < 1.0)) {
    throw std::invalid_argument(
        "exact posterior: tau and v must be positive and pi in (0, 1)");
  }
  const arma::mat a = tau * gram;
  const arma::vec c = tau * zty;
  const double log_odds = std::log(pi) - std::log1p(-pi);
  const double log_v = std::log(v);
  const std::uint64_t models = std::uint64_t(1) << p;

  ExactPosterior out;
  if (keep_models) out.log_weight.set_size(models);
  IncludedBlock block(a, c, v);
  WeightedSums sums(p);
  std::uint64_t mask = 0;
  for (std::uint64_t t = 0; t < models; ++t) {
    if (t > 0) {
      // Gray code: model t differs from model t - 1 in its lowest set bit
      arma::uword j = 0;
      while (!((t >> j) & 1u)) ++j;
      mask ^= std::uint64_t(1) << j;
      if (block.has(j)) {
        block.drop(j);
      } else {
        block.add(j);
      }
      if (t % kRebuildEvery == 0) block.rebuild();
      if (t % kCheckEvery == 0 && check) check();
    }
    const double k = static_cast<double>(block.size());
    const double log_f = k * (log_odds - 0.5 * log_v) -
                         0.5 * block.log_det() + 0.5 * block.quad();
    if (keep_models) out.log_weight[mask] = log_f;
    sums.add(log_f, block);
  }
  out.pip = sums.pip / sums.total;
  out.mean = sums.mean / sums.total;
  out.second = sums.second / sums.total;
  out.log_bayes_factor = static_cast<double>(p) * std::log1p(-pi) +
                         sums.top + std::log(sums.total);
  return out;
}

}  // namespace dravik
