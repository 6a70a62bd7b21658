// The pass after a logistic sweep, u = X w and t = (X o X) Var(b), taken
// behind the sweep: once the sweep has visited a block of four columns for
// the last time, their coefficients are final and the block is added while
// its columns are still in cache, instead of reading X from memory a second
// time after the sweep. The blocks are added in the order of the whole pass
// (products_range, kernels.h), so u and t are the same to the last bit;
// blocks that are not ready in order (columns the sweep visits late or not
// at all) wait for the pass after the sweep.
#ifndef DRAVIK_PRODUCTS_TRAIL_H
#define DRAVIK_PRODUCTS_TRAIL_H

#include <algorithm>
#include <vector>

#include "core.h"
#include "matrix_columns.h"
#include "numerics.h"

namespace dravik {

// Whether a source can add its products in ranges of columns: the plain
// matrix of the entry points (the standardised sources keep t current in
// the sweep itself instead).
template <class Columns>
struct ProductsInRanges {
  static const bool kCan = false;
  static void add(const Columns&, arma::uword, arma::uword, const double*,
                  const double*, double*, double*, bool) {}
};
template <>
struct ProductsInRanges<MatrixColumns> {
  static const bool kCan = true;
  static void add(const MatrixColumns& X, arma::uword j_begin,
                  arma::uword j_end, const double* a, const double* b,
                  double* u, double* t, bool cached) {
    X.products_range(j_begin, j_end, a, b, u, t, cached);
  }
};

template <class Columns>
class ProductsTrail {
 public:
  // u and t receive the products of w and beta_var, which the trail sets
  // from mu, omega and sigma as each block becomes final.
  ProductsTrail(const Columns& X, const IndexVector& update_order,
                arma::uword visits, const arma::vec& mu,
                const arma::vec& omega, const arma::vec& sigma,
                const arma::vec& w, arma::vec& beta_var, double* u, double* t)
      : X_(X), order_(update_order), visits_(visits), mu_(mu), omega_(omega),
        sigma_(sigma), w_(w), beta_var_(beta_var), u_(u), t_(t) {}

  // Before a sweep: where each column is visited last, and u = t = 0.
  void start() {
    const arma::uword p = X_.n_cols();
    const arma::uword n = X_.n_rows();
    last_.assign(p, kNoColumn);
    for (arma::uword i = 0; i < visits_ && i < order_.n_elem; ++i) {
      const arma::uword j = order_[i];
      if (j < p) last_[j] = i;
    }
    for (arma::uword k = 0; k < n; ++k) u_[k] = t_[k] = 0.0;
    ready_ = 0;
    done_ = 0;
  }

  // After visit i: adds the blocks that have become final, in order.
  void visited(arma::uword i) {
    const arma::uword p = X_.n_cols();
    while (ready_ < p && last_[ready_] <= i) ++ready_;
    const arma::uword blocks_end = p - p % 4;
    const arma::uword end = std::min(ready_ - ready_ % 4, blocks_end);
    if (end <= done_) return;
    // One block is the one the last visits have just read; more have waited
    // for a late column and come from memory.
    const bool cached = end - done_ == 4;
    variances(done_, end);
    add(done_, end, cached);
    done_ = end;
  }

  // After the sweep (sigma final for every column): the rest of the pass.
  void finish() {
    const arma::uword p = X_.n_cols();
    variances(done_, p);
    add(done_, p, false);
    done_ = p;
  }

 private:
  void add(arma::uword from, arma::uword to, bool cached) {
    ProductsInRanges<Columns>::add(X_, from, to, w_.memptr(),
                                   beta_var_.memptr(), u_, t_, cached);
  }
  void variances(arma::uword from, arma::uword to) {
    for (arma::uword j = from; j < to; ++j) {
      beta_var_[j] = coefficient_variance(mu_[j], omega_[j], sigma_[j]);
    }
  }

  const Columns& X_;
  const IndexVector& order_;
  arma::uword visits_;
  const arma::vec& mu_;
  const arma::vec& omega_;
  const arma::vec& sigma_;
  const arma::vec& w_;
  arma::vec& beta_var_;
  double* u_;
  double* t_;
  std::vector<arma::uword> last_;  // last visit of each column, or kNoColumn
  arma::uword ready_ = 0;          // columns 0 to ready_ - 1 are final
  arma::uword done_ = 0;           // columns 0 to done_ - 1 are added
};

}  // namespace dravik

#endif
