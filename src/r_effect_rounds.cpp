// The credible-set step's rounds (effect_rounds.h) for R: the members'
// columns as the design operation "effect_rounds" read them, the data of
// the rounds and the effects as they start; the effects as they settled.

#include "r_effect_rounds.h"

#include "effect_rounds.h"
#include "r_design.h"
#include "r_interrupt.h"

using namespace dravik;

namespace {

// The type test is strict: an integer vector such as 1:3 is refused, not coerced. The result is a
// copy, so later work on it cannot change the caller's R object.
arma::vec rounds_field(SEXP list, const char* name) {
  SEXP x = list_element(list, name);
  if (TYPEOF(x) != REALSXP) {
    throw std::invalid_argument(std::string("`") + name +
                                "` must be a double vector");
  }
  return arma::vec(REAL(x), Rf_xlength(x));
}

// The type is checked first, in rounds_field, and the length here; an empty vector is refused,
// which keeps x[0] inside the vector. NA and NaN pass.
double rounds_number(SEXP list, const char* name) {
  const arma::vec x = rounds_field(list, name);
  if (x.n_elem != 1) {
    throw std::invalid_argument(std::string("`") + name + "` must be one number");
  }
  return x[0];
}

// Building from the iterators gives R a plain vector, where Rcpp's own wrap of an arma::vec would
// add an n x 1 dim.
Rcpp::NumericVector rounds_out(const arma::vec& v) {
  return Rcpp::NumericVector(v.begin(), v.end());
}

// Checks what needs no row count: the index range and one entry per member. The length of xb is
// left to effect_rounds_list, which knows n.
RoundEffect rounds_effect(SEXP e, arma::uword origin, arma::uword columns) {
  RoundEffect out;
  const arma::vec at = rounds_field(e, "at");
  out.at = arma::conv_to<arma::uvec>::from(at);
  out.alpha = rounds_field(e, "alpha");
  out.mu = rounds_field(e, "mu");
  out.mu2 = rounds_field(e, "mu2");
  out.prior = rounds_field(e, "prior");
  out.xb = rounds_field(e, "xb");
  out.v = rounds_number(e, "v");
  out.log_bf = rounds_number(e, "log_bf");
  out.weight = rounds_number(e, "weight");
  out.origin = origin;
  const arma::uword m = at.n_elem;
  for (arma::uword j = 0; j < m; ++j) {
    // Indices count from zero and strict increase rules out duplicates: with 3 columns, (0, 2)
    // passes while (2, 2) and (0, 3) are refused. The negated form also catches NaN, which fails
    // every ordering test.
    if (!(at[j] >= 0 && at[j] < columns) || (j > 0 && !(at[j] > at[j - 1]))) {
      throw std::invalid_argument("`at` must index the kept columns, increasing");
    }
  }
  if (out.alpha.n_elem != m || out.mu.n_elem != m || out.mu2.n_elem != m ||
      out.prior.n_elem != m) {
    throw std::invalid_argument("an effect needs one entry per member");
  }
  return out;
}

}  // namespace

Rcpp::List dravik::effect_rounds_list(const Rcpp::NumericMatrix& z,
                                      SEXP data, SEXP effects,
                                      const arma::vec& xi,
                                      const arma::vec& background_squares) {
  const arma::uword n = z.nrow(), m = z.ncol();
  RoundsData d;
  // Borrows R's memory instead of copying n x m doubles; the constructor takes a non-const
  // pointer, hence the cast. `z` must outlive `d`, and strict mode forbids resizing.
  d.z = arma::mat(const_cast<double*>(z.begin()), n, m, false, true);
  d.y = rounds_field(data, "y");
  d.xtx = rounds_field(data, "xtx");
  d.row_weights = rounds_field(data, "row_weights");
  d.fitted_bg = rounds_field(data, "fitted_bg");
  d.background_var = rounds_field(data, "background_var");
  d.background_squares = background_squares;
  d.background_rss = rounds_number(data, "background_rss");
  d.v = rounds_number(data, "v");
  d.observations = rounds_number(data, "observations");
  d.weighed = Rcpp::as<bool>(list_element(data, "weighed"));
  d.logistic = Rcpp::as<bool>(list_element(data, "logistic"));
  if (d.y.n_elem != n || d.row_weights.n_elem != n ||
      d.fitted_bg.n_elem != n || d.xtx.n_elem != m ||
      d.background_var.n_elem != m ||
      (d.logistic && d.background_squares.n_elem != n)) {
    throw std::invalid_argument("the rounds' data do not match `z`");
  }
  RoundsState state;
  state.b0 = rounds_number(data, "b0");
  state.tau = rounds_number(data, "tau");
  state.xi = xi;
  if (d.logistic && state.xi.n_elem != n) {
    throw std::invalid_argument("`xi` needs one entry per row");
  }
  state.rounds = 0;
  state.converged = false;
  // NULL or an empty list gives k = 0, and settling then starts with no effects.
  const R_xlen_t k = Rf_xlength(effects);
  for (R_xlen_t i = 0; i < k; ++i) {
    // The origin counts from 1, as R indexes a list, whereas `at` counts from 0.
    state.effects.push_back(rounds_effect(VECTOR_ELT(effects, i), i + 1, m));
    if (state.effects.back().xb.n_elem != n) {
      throw std::invalid_argument("`xb` needs one entry per row");
    }
  }
  settle_effects(d, state, Rcpp::as<int>(list_element(data, "max_rounds")),
                 rounds_number(data, "tol"), check_r_interrupt);
  return settled_list(state, z);
}

Rcpp::List dravik::settled_list(const RoundsState& state,
                                const Rcpp::NumericMatrix& z) {
  // Sized by the effects in `state`, not by the list R passed in; origin links an entry to its
  // starting effect.
  Rcpp::List settled(state.effects.size());
  for (std::size_t i = 0; i < state.effects.size(); ++i) {
    const RoundEffect& e = state.effects[i];
    settled[i] = Rcpp::List::create(
        Rcpp::Named("origin") = static_cast<double>(e.origin),
        Rcpp::Named("alpha") = rounds_out(e.alpha), Rcpp::Named("mu") = rounds_out(e.mu),
        Rcpp::Named("mu2") = rounds_out(e.mu2), Rcpp::Named("v") = e.v,
        Rcpp::Named("log_bf") = e.log_bf);
  }
  return Rcpp::List::create(
      Rcpp::Named("effects") = settled, Rcpp::Named("b0") = state.b0,
      Rcpp::Named("tau") = state.tau, Rcpp::Named("rounds") = state.rounds,
      Rcpp::Named("converged") = state.converged, Rcpp::Named("z") = z);
}
