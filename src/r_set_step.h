// The credible-set step in one call on an opened design (the design
// operation "set_step"): the seeds' columns, their neighbourhoods (the
// seeds' products with every column, each column read once for all of
// them), the members' columns read once, the background's part of the
// linear predictor, the rounds (effect_rounds.h), the shared posterior
// and the passes the fit's object takes from it (the fitted predictor and,
// logistic, its variance). Where
// the members are too many to keep (over a quarter of the predictors or
// 2^22 numbers) it stops after the neighbourhoods and gives them back for
// R's rounds, which read the design as they go.
#ifndef DRAVIK_R_SET_STEP_H
#define DRAVIK_R_SET_STEP_H

#include <algorithm>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "r_design.h"
#include "r_interrupt.h"
#include "set_step.h"

namespace dravik {

inline arma::vec step_doubles(SEXP list, const char* name, arma::uword n) {
  SEXP x = list_element(list, name);
  if (TYPEOF(x) != REALSXP || static_cast<arma::uword>(Rf_xlength(x)) != n) {
    throw std::invalid_argument(std::string("`") + name + "` must be " +
                                std::to_string(n) + " doubles");
  }
  return arma::vec(REAL(x), n);
}

inline double step_number(SEXP list, const char* name) {
  return step_doubles(list, name, 1)[0];
}

// The standardised column j (0-based, leading columns first) into `out`,
// put back alone into a zero predictor.
template <typename Source>
void step_column(const Source& X, arma::uword j, double* out) {
  const arma::uword n = X.n_rows();
  std::fill(out, out + n, 0.0);
  PredictorShift shift;
  X.begin_sweep(out, NULL, shift);
  X.put_back(1.0, 0.0, j, out, NULL, shift, kNoColumn);
  X.settle(out, NULL, shift);
}

template <typename Source>
Rcpp::NumericMatrix step_columns(const Source& X, const arma::uvec& cols) {
  const arma::uword n = X.n_rows();
  Rcpp::NumericMatrix z(static_cast<int>(n), static_cast<int>(cols.n_elem));
  for (arma::uword c = 0; c < cols.n_elem; ++c) {
    step_column(X, cols[c], z.begin() + c * n);
  }
  return z;
}

// Sources whose dot() of a column with any n-vector is that column's
// product with it: the storage read as it is held. The sources that
// transform another's rows or columns (weighted rows, covariates projected
// out) keep state of the sweep's own predictor in their dots.
template <class S>
struct ReadsPlainDots : std::false_type {};
template <class C>
struct ReadsPlainDots<StandardisedColumns<C> > : std::true_type {};
template <class Cells>
struct ReadsPlainDots<DenseLikeColumns<Cells> > : std::true_type {};
template <>
struct ReadsPlainDots<SparseColumns> : std::true_type {};

// What the step takes from its read of every column besides the seeds'
// products: with `weights` (binomial weights count rows), each
// predictor's sum of squares as the rows are weighted, `norm2`, for the
// correlations (otherwise `norm2` comes filled: xtx); with `mean` and
// `var` (the logistic model, leading columns included), u = Z mean and
// t = (Z o Z) var, where the bound's xi starts.
struct ColumnPass {
  const double* weights = NULL;
  const double* mean = NULL;
  const double* var = NULL;
  arma::vec norm2, u, t;
};

// The seeds whose members a read finds (set_step.h): their vectors (n x
// k, a column each, as the rows are weighted), the predictors they are,
// the predictors' xtx, the leading columns before them and the least
// correlation of a neighbour.
struct SeedQuery {
  const arma::mat& vectors;
  const arma::uvec& seeds;
  const arma::vec& xtx;
  arma::uword offset;
  double neighbourhood;
};

// Each seed's members (set_step.h) from the products of its vector (a
// column of `vectors`, n x k) with every predictor. Each column is read
// once for all the vectors, its k products, its weighted square and its
// part of u and t taken while it is in cache, where a pass per vector
// read the design k times and the squares and products a pass each.
template <typename Source>
std::vector<arma::uvec> seed_members(const Source& X, const SeedQuery& q,
                                     ColumnPass& pass, std::true_type) {
  const arma::mat& vectors = q.vectors;
  const arma::uvec& seeds = q.seeds;
  const arma::uword n = X.n_rows(), k = vectors.n_cols, p = q.xtx.n_elem,
                    offset = q.offset;
  const std::vector<char> claimed = claimed_by(seeds, p);
  std::vector<PredictorShift> shifts(k);
  for (arma::uword i = 0; i < k; ++i) X.resync(vectors.colptr(i), shifts[i]);
  const arma::vec zero(n, arma::fill::zeros);
  PredictorShift weighing, moving;
  auto squares = [&](arma::uword j) {
    return std::max(X.weighted_dots(j + offset, pass.weights, zero.memptr(),
                                    weighing).of_squares, 1e-300);
  };
  // every column's test reads the seeds' squares: theirs first
  if (pass.weights != NULL) {
    X.begin_weighted(pass.weights, zero.memptr(), weighing);
    for (arma::uword s : seeds) pass.norm2[s] = squares(s);
  }
  const bool moments = pass.mean != NULL;
  if (moments) {
    pass.u.zeros(n);
    pass.t.zeros(n);
    X.begin_sweep(pass.u.memptr(), pass.t.memptr(), moving);
  }
  std::vector<std::vector<arma::uword> > near(k);
  arma::vec cross(k);
  for (arma::uword j = 0; j < p; ++j) {
    if (j % 256 == 0) check_r_interrupt();
    const arma::uword c = j + offset;
    // no look-ahead: the reads run in storage order, and a mapped file's
    // source would take them for a new order of visits
    for (arma::uword i = 0; i < k; ++i) {
      cross[i] = X.dot(c, vectors.colptr(i), shifts[i], kNoColumn);
    }
    if (pass.weights != NULL && !claimed[j]) pass.norm2[j] = squares(j);
    if (moments && (pass.mean[c] != 0 || pass.var[c] != 0)) {
      X.put_back(pass.mean[c], pass.var[c], c, pass.u.memptr(),
                 pass.t.memptr(), moving, kNoColumn);
    }
    for (arma::uword i = 0; i < k; ++i) {
      if (in_neighbourhood(cross[i], j, seeds[i], claimed, pass.norm2, q.xtx,
                           q.neighbourhood)) {
        near[i].push_back(j);
      }
    }
  }
  if (moments) X.settle(pass.u.memptr(), pass.t.memptr(), moving);
  std::vector<arma::uvec> out(k);
  for (arma::uword i = 0; i < k; ++i) out[i] = arma::uvec(near[i]);
  return out;
}

// The same through a pass for the squares, one for u and t and a set-up
// pass per vector, for the sources that transform their storage.
template <typename Source>
std::vector<arma::uvec> seed_members(const Source& X, const SeedQuery& q,
                                     ColumnPass& pass, std::false_type) {
  const arma::uword n = X.n_rows(), width = X.n_cols(), k = q.vectors.n_cols,
                    p = q.xtx.n_elem, offset = q.offset;
  if (pass.weights != NULL) {
    const arma::vec zero(n, arma::fill::zeros);
    PredictorShift weighing;
    X.begin_weighted(pass.weights, zero.memptr(), weighing);
    for (arma::uword j = 0; j < p; ++j) {
      const arma::uword c = j + offset;
      pass.norm2[j] = std::max(
          X.weighted_dots(c, pass.weights, zero.memptr(), weighing,
                          c + 1 < width ? c + 1 : kNoColumn).of_squares,
          1e-300);
    }
  }
  if (pass.mean != NULL) {
    pass.u.set_size(n);
    pass.t.set_size(n);
    X.products(pass.mean, pass.var, pass.u.memptr(), pass.t.memptr());
  }
  std::vector<arma::uvec> out(k);
  arma::vec v(n), zero(width, arma::fill::zeros), cross(width),
      sum_sq(width), xw(n);
  for (arma::uword i = 0; i < k; ++i) {
    check_r_interrupt();
    v = q.vectors.col(i);
    PredictorShift shift;
    X.setup(v.memptr(), zero.memptr(), cross.memptr(), sum_sq.memptr(),
            xw.memptr(), shift);
    out[i] = seed_neighbourhood(cross.memptr() + offset, q.seeds[i], q.seeds,
                                pass.norm2, q.xtx, q.neighbourhood);
  }
  return out;
}

// Each seed's members, by the read the source's dots allow.
template <typename Source>
std::vector<arma::uvec> seed_members(const Source& X, const SeedQuery& q,
                                     ColumnPass& pass) {
  return seed_members(X, q, pass, ReadsPlainDots<Source>());
}

inline std::vector<arma::uvec> seed_members(const ErasedColumns& X,
                                            const SeedQuery& q,
                                            ColumnPass& pass) {
  if (X.reads_plain_dots()) return seed_members(X, q, pass, std::true_type());
  return seed_members(X, q, pass, std::false_type());
}

// The settled effects (their origin, alpha, mu, mu2, v, log_bf), b0, tau,
// rounds, converged and the members' columns `z`, as R reads them.
inline Rcpp::List settled_list(const RoundsState& state,
                               const Rcpp::NumericMatrix& z) {
  auto vec = [](const arma::vec& x) {
    return Rcpp::NumericVector(x.begin(), x.end());
  };
  Rcpp::List settled(state.effects.size());
  for (std::size_t i = 0; i < state.effects.size(); ++i) {
    const RoundEffect& e = state.effects[i];
    settled[i] = Rcpp::List::create(
        Rcpp::Named("origin") = static_cast<double>(e.origin),
        Rcpp::Named("alpha") = vec(e.alpha), Rcpp::Named("mu") = vec(e.mu),
        Rcpp::Named("mu2") = vec(e.mu2), Rcpp::Named("v") = e.v,
        Rcpp::Named("log_bf") = e.log_bf);
  }
  return Rcpp::List::create(
      Rcpp::Named("effects") = settled, Rcpp::Named("b0") = state.b0,
      Rcpp::Named("tau") = state.tau, Rcpp::Named("rounds") = state.rounds,
      Rcpp::Named("converged") = state.converged, Rcpp::Named("z") = z);
}

template <typename Source>
Rcpp::List set_step(const Source& X, SEXP args) {
  const arma::uword n = X.n_rows(), width = X.n_cols();
  const arma::uword offset = static_cast<arma::uword>(step_number(args, "offset"));
  if (offset > width) throw std::invalid_argument("`offset` is out of range");
  const arma::uword p = width - offset;
  SEXP seeds_ = list_element(args, "seeds");
  if (TYPEOF(seeds_) != REALSXP) {
    throw std::invalid_argument("`seeds` must be a double vector");
  }
  const arma::uword k = static_cast<arma::uword>(Rf_xlength(seeds_));
  arma::uvec seeds(k);
  for (arma::uword i = 0; i < k; ++i) {
    const double s = REAL(seeds_)[i];
    if (!(s >= 0 && s < static_cast<double>(p))) {
      throw std::invalid_argument("`seeds` are out of range");
    }
    seeds[i] = static_cast<arma::uword>(s);
  }
  const arma::vec xtx = step_doubles(args, "xtx", p);
  const double neighbourhood = step_number(args, "neighbourhood");
  const bool weighted = list_element(args, "cross_weights") != R_NilValue;
  const arma::vec cross_weights =
      weighted ? step_doubles(args, "cross_weights", n) : arma::vec();
  StepFit fit;
  fit.pip = step_doubles(args, "pip", p);
  fit.mean = step_doubles(args, "mean", p);
  fit.var = step_doubles(args, "var", p);
  const bool logistic = Rcpp::as<bool>(list_element(args, "logistic"));
  const arma::vec lead(offset, arma::fill::zeros);

  // the seeds' columns, and their products with every column; in the same
  // read, the columns' weighted squares and the logistic bound's start
  arma::uvec seed_cols = seeds + offset;
  Rcpp::NumericMatrix seed_z = step_columns(X, seed_cols);
  arma::mat vectors(seed_z.begin(), n, k);
  if (weighted) vectors.each_col() %= cross_weights;
  ColumnPass pass;
  pass.norm2 = arma::clamp(xtx, 1e-300, std::numeric_limits<double>::max());
  if (weighted) pass.weights = cross_weights.memptr();
  const arma::vec start_mean = arma::join_cols(lead, fit.mean),
                  start_var = arma::join_cols(lead, fit.var);
  if (logistic) {
    pass.mean = start_mean.memptr();
    pass.var = start_var.memptr();
  }
  const SeedQuery query = {vectors, seeds, xtx, offset, neighbourhood};
  const std::vector<arma::uvec> members = seed_members(X, query, pass);
  Rcpp::List member_list(k);
  for (arma::uword i = 0; i < k; ++i) {
    Rcpp::IntegerVector m(members[i].n_elem);
    for (arma::uword c = 0; c < members[i].n_elem; ++c) {
      m[c] = static_cast<int>(members[i][c] + 1);
    }
    member_list[i] = m;
  }
  const arma::uvec index = members_union(members, p);
  const bool keep = 4 * index.n_elem <= p &&
                    static_cast<double>(index.n_elem) * n <= 4194304.0;
  if (!keep) {
    return Rcpp::List::create(Rcpp::Named("kept") = false,
                              Rcpp::Named("members") = member_list,
                              Rcpp::Named("seed_z") = seed_z);
  }

  const arma::uvec index_cols = index + offset;
  Rcpp::NumericMatrix z = step_columns(X, index_cols);
  const arma::mat zs(seed_z.begin(), n, k, false, true);
  const StepFit background = background_fit(fit, index);

  RoundsData d;
  d.z = arma::mat(z.begin(), n, index.n_elem, false, true);
  d.y = step_doubles(args, "y", n);
  d.xtx = xtx.elem(index);
  d.row_weights = step_doubles(args, "row_weights", n);
  d.background_var = background.var.elem(index);
  d.background_rss = arma::dot(xtx, background.var);
  d.v = step_number(args, "v");
  d.observations = step_number(args, "observations");
  d.weighed = true;
  d.logistic = logistic;
  const arma::vec fixed = step_doubles(args, "fixed", n);

  // the background's part of the linear predictor: its few columns read,
  // or a pass when it has many
  const arma::uvec nonzero = arma::find(background.mean != 0);
  arma::vec fitted(n, arma::fill::zeros);
  if (nonzero.n_elem <= 32) {
    arma::vec col(n);
    for (arma::uword j : nonzero) {
      step_column(X, j + offset, col.memptr());
      fitted += col * background.mean[j];
    }
  } else {
    const arma::vec full = arma::join_cols(lead, background.mean);
    arma::vec zero(n, arma::fill::zeros), zty(width), sum_sq(width);
    PredictorShift shift;
    X.setup(zero.memptr(), full.memptr(), zty.memptr(), sum_sq.memptr(),
            fitted.memptr(), shift);
  }
  d.fitted_bg = fixed + fitted;

  RoundsState state;
  state.b0 = step_number(args, "b0");
  state.tau = step_number(args, "tau");
  state.rounds = 0;
  state.converged = false;
  state.effects = starting_effects(members, seeds, index, fit, zs);
  // each seed's effect's probability of existing, by seed
  Rcpp::NumericVector weights(k);
  for (arma::uword i = 0; i < k; ++i) weights[i] = state.effects[i].weight;
  if (d.logistic) {
    // the background's (Z o Z) var, for the bound that judges merges:
    // that of the fit less its members' part, from their kept columns
    d.background_squares = pass.t;
    for (arma::uword c = 0; c < index.n_elem; ++c) {
      const double v = fit.var[index[c]];
      if (v != 0) d.background_squares -= arma::square(d.z.col(c)) * v;
    }
  }
  settle_effects(d, state, Rcpp::as<int>(list_element(args, "max_rounds")),
                 step_number(args, "tol"), check_r_interrupt);
  const StepFit shared = shared_posterior(background, state.effects, members);

  Rcpp::List out = settled_list(state, z);
  auto vec = [](const arma::vec& x) {
    return Rcpp::NumericVector(x.begin(), x.end());
  };
  out.push_back(true, "kept");
  out.push_back(member_list, "members");
  Rcpp::IntegerVector used(index.n_elem);
  for (arma::uword c = 0; c < index.n_elem; ++c) {
    used[c] = static_cast<int>(index[c] + 1);
  }
  out.push_back(used, "index");
  out.push_back(weights, "weights");
  out.push_back(vec(shared.pip), "pip");
  out.push_back(vec(shared.mean), "mean");
  out.push_back(vec(shared.var), "var");
  // the object's passes at the shared posterior: the linear predictor
  // Z (b0, mean) and, logistic, (Z o Z) (the intercept's variance, var)
  SEXP link = list_element(args, "intercept_var");
  if (Rcpp::as<bool>(list_element(args, "passes"))) {
    arma::vec a = arma::join_cols(lead, shared.mean),
              b = arma::join_cols(lead, shared.var);
    if (offset > 0) {
      a[0] = state.b0;
      b[0] = link == R_NilValue ? 0.0 : step_number(args, "intercept_var");
    }
    arma::vec u(n), t(n);
    X.products(a.memptr(), b.memptr(), u.memptr(), t.memptr());
    out.push_back(vec(u), "u");
    out.push_back(vec(t), "t");
  }
  return out;
}

}  // namespace dravik

#endif
