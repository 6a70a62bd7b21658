// The lasso (and elastic net) by coordinate descent on a column source,
// along a geometric path of penalties from the smallest that keeps every
// coefficient at zero, with the penalty chosen by K-fold cross-validation
// in the same call. It gives the adaptive prior a start near the
// penalised optimum that predicts well on dense signals, which the
// prior's own sparse start does not reach.
//
// Every fit reads the standardised columns in place through the source's
// row-weighted operations: the rows of the held-out fold get weight 0, so
// the folds need no copy of the design, and the binomial family's
// iteratively reweighted least squares is the same loop with the weights
// p(1 - p). Each coordinate visit is one pass over its column; a sweep
// visits the strong set (the sequential strong rule) and then only the
// non-zero coefficients until they settle, and one pass over every column
// checks the optimality conditions before a penalty is done.
#ifndef DRAVIK_LASSO_PATH_H
#define DRAVIK_LASSO_PATH_H

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "column_basics.h"
#include "core.h"

namespace dravik {

struct LassoSettings {
  bool binomial = false;
  double alpha = 1.0;        // 1: the lasso; below 1 the elastic net
  arma::uword first = 0;     // leading columns of the source left out
  arma::uword n_lambda = 100;
  double lambda_ratio = 1e-4;  // smallest penalty over the largest
  double tol = 1e-7;           // on the largest weighted squared change
  Count max_sweeps = 10000000;  // over the whole call, a guard
  arma::uword patience = 10;   // see lasso_cv()
  InterruptCheck check_interrupt = NULL;
};

struct LassoCv {
  arma::vec lambda, cv_mean, cv_se;
  arma::uword chosen = 0;  // 0-based index of the penalty of least CV loss
  arma::vec beta;          // one per column of the source (the left-out 0)
  double intercept = 0.0;
  Count sweeps = 0;        // coordinate sweeps, and passes over every column
  Count full_passes = 0;
};

namespace lasso_detail {

inline double soft(double u, double t) {
  return u > t ? u - t : (u < -t ? u + t : 0.0);
}

inline double clipped_probability(double eta) {
  const double p = 1.0 / (1.0 + std::exp(-eta));
  return std::min(std::max(p, 1e-5), 1.0 - 1e-5);
}

// The loss of one row at linear predictor eta: squared error, or the
// binomial deviance.
inline double row_loss(bool binomial, double y, double eta) {
  if (!binomial) return (y - eta) * (y - eta);
  const double p = clipped_probability(eta);
  return -2.0 * (y * std::log(p) + (1.0 - y) * std::log(1.0 - p));
}

// One path on one set of row weights `w` (0 for held-out rows).
template <class Columns>
class LassoFit {
 public:
  LassoFit(const Columns& X, const arma::vec& y, const arma::vec& w,
           const LassoSettings& s, LassoCv& counts)
      : X_(X), y_(y), w_(w), s_(s), counts_(counts), n_(X.n_rows()),
        p_(X.n_cols()), b_(p_, arma::fill::zeros), grad_(p_),
        q_(p_, arma::fill::zeros), strong_(p_, 0), v_(n_), z_(n_), wt_(n_) {
    total_ = arma::accu(w_);
    if (!(total_ > 0.0)) throw std::invalid_argument("a fold has no rows");
    double ybar = arma::dot(w_, y_) / total_;
    if (s_.binomial) ybar = std::min(std::max(ybar, 1e-5), 1.0 - 1e-5);
    b0_ = s_.binomial ? std::log(ybar / (1.0 - ybar)) : ybar;
    null_ = 0.0;
    for (arma::uword k = 0; k < n_; ++k) {
      // the null model's loss: eta is b0 (the mean, Gaussian)
      null_ += w_[k] * row_loss(s_.binomial, y_[k], b0_);
    }
    null_ /= total_;
    dev_ = null_;
    // v holds Z b + b0 - z, z the working response: b = 0 here
    z_ = y_;
    for (arma::uword k = 0; k < n_; ++k) v_[k] = b0_ - z_[k];
    if (!s_.binomial) wt_ = w_;
    X_.resync(v_.memptr(), shift_);
    quadratic();
    gradient_pass(all_columns());
  }

  // The largest |gradient| at b = 0: the smallest penalty of the null fit.
  double lambda_max() const {
    double top = 0.0;
    for (arma::uword j = s_.first; j < p_; ++j) {
      top = std::max(top, std::fabs(grad_[j]));
    }
    return top / std::max(s_.alpha, 1e-3);
  }

  // Fits at penalty `lambda`, warm from the last one (`previous`).
  void solve(double lambda, double previous) {
    if (done_) return;
    const double l1 = lambda * s_.alpha, l2 = lambda * (1.0 - s_.alpha);
    const double strong_cut = s_.alpha * (2.0 * lambda - previous);
    for (arma::uword j = s_.first; j < p_; ++j) {
      if (b_[j] != 0.0 || std::fabs(grad_[j]) >= strong_cut) strong_[j] = 1;
    }
    const double threshold = s_.tol * null_;
    for (;;) {
      std::vector<arma::uword> set = columns_where(true);
      for (int irls = 0; irls < 50; ++irls) {
        quadratic();
        const double first = sweep(set, l1, l2);
        if (first >= threshold) {
          for (;;) {
            const double change = sweep(set, l1, l2);
            if (change < threshold) break;
            for (;;) {
              const double inner = sweep(nonzero(), l1, l2);
              if (inner < threshold || over_budget()) break;
            }
            if (over_budget()) break;
          }
        }
        if (!s_.binomial || first < threshold || over_budget()) break;
      }
      quadratic();
      // the optimality conditions of the columns outside the strong set
      const std::vector<arma::uword> rest = columns_where(false);
      gradient_pass(rest);
      bool violated = false;
      for (arma::uword j : rest) {
        if (std::fabs(grad_[j]) > l1) {
          strong_[j] = 1;
          violated = true;
        }
      }
      if (!violated || over_budget()) break;
    }
    // the path stops where it saturates or no longer moves, as glmnet's
    double dev = 0.0;
    for (arma::uword k = 0; k < n_; ++k) {
      if (w_[k] == 0.0) continue;
      dev += w_[k] * row_loss(s_.binomial, y_[k], v_[k] + z_[k]);
    }
    dev /= total_;
    // as glmnet, the change is read from the fifth penalty on
    solved_ += 1;
    if (dev < 1e-3 * null_ || (solved_ >= 5 && dev_ - dev < 1e-5 * null_)) {
      done_ = true;
    }
    dev_ = dev;
  }

  // The linear predictor of row k.
  double eta(arma::uword k) const { return v_[k] + z_[k]; }
  const arma::vec& beta() const { return b_; }
  double intercept() const { return b0_; }

 private:
  bool over_budget() const { return counts_.sweeps >= s_.max_sweeps; }

  std::vector<arma::uword> all_columns() const {
    std::vector<arma::uword> out;
    for (arma::uword j = s_.first; j < p_; ++j) out.push_back(j);
    return out;
  }
  std::vector<arma::uword> columns_where(bool in_strong) const {
    std::vector<arma::uword> out;
    for (arma::uword j = s_.first; j < p_; ++j) {
      if ((strong_[j] != 0) == in_strong) out.push_back(j);
    }
    return out;
  }
  std::vector<arma::uword> nonzero() const {
    std::vector<arma::uword> out;
    for (arma::uword j = s_.first; j < p_; ++j) {
      if (b_[j] != 0.0) out.push_back(j);
    }
    return out;
  }

  // The binomial family's quadratic approximation at the current linear
  // predictor: weights w p (1 - p) and working response eta + (y - p) /
  // (p (1 - p)); v = eta - z follows. The Gaussian's is fixed.
  void quadratic() {
    if (!s_.binomial) return;
    for (arma::uword k = 0; k < n_; ++k) {
      const double eta = v_[k] + z_[k];
      const double p = clipped_probability(eta);
      const double var = p * (1.0 - p);
      wt_[k] = w_[k] * var;
      z_[k] = eta + (y_[k] - p) / var;
      v_[k] = eta - z_[k];
    }
    PredictorShift fresh;
    shift_ = fresh;
    X_.resync(v_.memptr(), shift_);
  }

  // The gradient of the loss, Z'W(z - b0 - Z b) / sum(w), of `cols`,
  // without changing b: one read of each.
  void gradient_pass(const std::vector<arma::uword>& cols) {
    if (cols.empty()) return;
    counts_.full_passes += 1;
    const double* wt = wt_.memptr();
    X_.begin_weighted(wt, v_.memptr(), shift_);
    for (std::size_t i = 0; i < cols.size(); ++i) {
      if (s_.check_interrupt != NULL && i % 256 == 0) s_.check_interrupt();
      const arma::uword next = i + 1 < cols.size() ? cols[i + 1] : kNoColumn;
      const ZWeightedDots d =
          X_.weighted_dots(cols[i], wt, v_.memptr(), shift_, next);
      grad_[cols[i]] = -d.with_v / total_;
      q_[cols[i]] = d.of_squares / total_;
    }
  }

  // One sweep over `cols` and then the intercept; the largest change of
  // the loss's quadratic part, q_j (delta b_j)^2.
  double sweep(const std::vector<arma::uword>& cols, double l1, double l2) {
    counts_.sweeps += 1;
    if (s_.check_interrupt != NULL) s_.check_interrupt();
    double change = 0.0;
    double* v = v_.memptr();
    const double* wt = wt_.memptr();
    if (!cols.empty()) {
      X_.begin_weighted(wt, v, shift_);
      ZWeightedDots d = X_.weighted_dots(
          cols[0], wt, v, shift_, cols.size() > 1 ? cols[1] : kNoColumn);
      for (std::size_t i = 0; i < cols.size(); ++i) {
        const arma::uword j = cols[i];
        const arma::uword next =
            i + 1 < cols.size() ? cols[i + 1] : kNoColumn;
        const arma::uword after =
            i + 2 < cols.size() ? cols[i + 2] : kNoColumn;
        const double q = d.of_squares / total_;
        const double g = -d.with_v / total_;
        grad_[j] = g;
        q_[j] = q;
        const double old = b_[j];
        const double fresh = q + l2 > 0.0 ? soft(g + q * old, l1) / (q + l2)
                                          : 0.0;
        const double delta = fresh - old;
        b_[j] = fresh;
        change = std::max(change, q * delta * delta);
        if (next == kNoColumn) {
          if (delta != 0.0) {
            X_.put_back(delta, 0.0, j, v, NULL, shift_, kNoColumn);
          }
        } else if (delta != 0.0) {
          d = X_.put_back_weighted(delta, j, v, shift_, next, wt, after);
        } else {
          d = X_.weighted_dots(next, wt, v, shift_, after);
        }
      }
      X_.settle(v, NULL, shift_);
    }
    // the intercept, unpenalised: the weighted mean of the residual
    double sw = 0.0, swr = 0.0;
    for (arma::uword k = 0; k < n_; ++k) {
      sw += wt[k];
      swr += wt[k] * v[k];
    }
    if (sw > 0.0) {
      const double delta = -swr / sw;
      for (arma::uword k = 0; k < n_; ++k) v[k] += delta;
      b0_ += delta;
      change = std::max(change, sw / total_ * delta * delta);
    }
    X_.resync(v, shift_);
    return change;
  }

  const Columns& X_;
  const arma::vec& y_;
  const arma::vec& w_;
  const LassoSettings& s_;
  LassoCv& counts_;
  const arma::uword n_, p_;
  arma::vec b_, grad_, q_;
  std::vector<char> strong_;
  arma::vec v_, z_, wt_;
  PredictorShift shift_;
  double b0_ = 0.0, total_ = 0.0, null_ = 0.0, dev_ = 0.0;
  bool done_ = false;
  arma::uword solved_ = 0;
};

}  // namespace lasso_detail

// The path on all rows, its penalty chosen by the loss on held-out rows
// over `folds` (one per row, 1 to K; 0 leaves a row out of the folds'
// fits and their losses): squared error, or the binomial deviance. Every
// fold's path uses the penalties of the whole data's. The folds walk the
// path together and stop once the mean held-out loss has stayed above its
// least value for `patience` penalties in a row (0: the whole path), as
// the smaller penalties past the minimum cost the most sweeps and cannot
// be chosen unless the loss falls again; the whole data's path is then
// fitted up to the chosen penalty.
template <class Columns>
LassoCv lasso_cv(const Columns& X, const arma::vec& y,
                 const std::vector<int>& folds, const LassoSettings& s) {
  typedef lasso_detail::LassoFit<Columns> Fit;
  const arma::uword n = X.n_rows();
  if (y.n_elem != n || folds.size() != n) {
    throw std::invalid_argument("`y` and `folds` need one entry per row");
  }
  if (s.first > X.n_cols()) throw std::invalid_argument("bad `first`");
  int k_folds = 0;
  for (int f : folds) {
    if (f < 0) throw std::invalid_argument("`folds` must be 0 or more");
    k_folds = std::max(k_folds, f);
  }
  LassoCv out;
  const arma::vec all(n, arma::fill::ones);
  Fit whole(X, y, all, s, out);
  const double top = whole.lambda_max();
  const arma::uword L = std::max<arma::uword>(s.n_lambda, 1);
  out.lambda.set_size(L);
  for (arma::uword l = 0; l < L; ++l) {
    const double t = L > 1 ? static_cast<double>(l) / (L - 1) : 0.0;
    out.lambda[l] = top * std::pow(s.lambda_ratio, t);
  }
  // each fold's training weights and held-out size, then its fit
  std::vector<arma::vec> weights;
  std::vector<double> sizes;
  std::vector<int> labels;
  for (int f = 1; f <= k_folds; ++f) {
    arma::vec w(n);
    double held = 0.0;
    for (arma::uword k = 0; k < n; ++k) {
      w[k] = folds[k] != f && folds[k] != 0 ? 1.0 : 0.0;
      held += folds[k] == f ? 1.0 : 0.0;
    }
    if (held == 0.0) continue;
    weights.push_back(w);
    sizes.push_back(held);
    labels.push_back(f);
  }
  const std::size_t K = weights.size();
  std::vector<std::unique_ptr<Fit> > fits;
  for (std::size_t f = 0; f < K; ++f) {
    fits.emplace_back(new Fit(X, y, weights[f], s, out));
  }
  double used = 0.0;
  for (double h : sizes) used += h;
  out.cv_mean.zeros(L);
  out.cv_se.zeros(L);
  arma::uword walked = 0, best = 0, above = 0;
  arma::vec fold_loss(K);
  for (arma::uword l = 0; l < L && K > 0; ++l) {
    for (std::size_t f = 0; f < K; ++f) {
      fits[f]->solve(out.lambda[l], l > 0 ? out.lambda[l - 1] : out.lambda[0]);
      double loss = 0.0;
      for (arma::uword k = 0; k < n; ++k) {
        if (folds[k] != labels[f]) continue;
        loss += lasso_detail::row_loss(s.binomial, y[k], fits[f]->eta(k));
      }
      fold_loss[f] = loss / sizes[f];
    }
    double m = 0.0, ss = 0.0;
    for (std::size_t f = 0; f < K; ++f) m += sizes[f] * fold_loss[f];
    m /= used;
    for (std::size_t f = 0; f < K; ++f) {
      ss += sizes[f] * (fold_loss[f] - m) * (fold_loss[f] - m);
    }
    out.cv_mean[l] = m;
    out.cv_se[l] = K > 1 ? std::sqrt(ss / used / (K - 1)) : 0.0;
    walked = l + 1;
    if (m < out.cv_mean[best]) {
      best = l;
      above = 0;
    } else if (l > 0 && ++above >= s.patience && s.patience > 0) {
      break;
    }
  }
  out.lambda.resize(std::max<arma::uword>(walked, 1));
  out.cv_mean.resize(out.lambda.n_elem);
  out.cv_se.resize(out.lambda.n_elem);
  out.chosen = K > 0 ? best : out.lambda.n_elem - 1;
  for (arma::uword l = 0; l <= out.chosen; ++l) {
    whole.solve(out.lambda[l], l > 0 ? out.lambda[l - 1] : out.lambda[0]);
  }
  out.beta = whole.beta();
  out.intercept = whole.intercept();
  return out;
}

}  // namespace dravik

#endif
