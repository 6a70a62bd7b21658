// The exact posterior of a small design in one call on an opened design
// (the design operation "exact"): its columns read once, then the Gram
// matrix, the enumeration and, for the logistic model, its bound's rounds
// on them (exact_fit.h), and the passes the fit's object takes from the
// exact posterior (the fitted predictor and, logistic, its variance), read
// from the same columns.
#ifndef DRAVIK_R_EXACT_STEP_H
#define DRAVIK_R_EXACT_STEP_H

#include "exact_fit.h"
#include "r_set_step.h"

namespace dravik {

template <typename Source>
Rcpp::List exact_step(const Source& X, SEXP args) {
  const arma::uword n = X.n_rows(), width = X.n_cols();
  const arma::uword offset =
      static_cast<arma::uword>(step_number(args, "offset"));
  if (offset >= width || width - offset > kMaxEnumerated) {
    throw std::invalid_argument(
        "the exact posterior needs 1 to 25 predictors after `offset`");
  }
  const arma::uword p = width - offset;
  ExactFitData d;
  d.z.set_size(n, width);
  for (arma::uword j = 0; j < width; ++j) step_column(X, j, d.z.colptr(j));
  d.offset = offset;
  d.y = step_doubles(args, "y", n);
  d.logistic = Rcpp::as<bool>(list_element(args, "logistic"));
  if (list_element(args, "binomial_weights") != R_NilValue) {
    d.binomial_weights = step_doubles(args, "binomial_weights", n);
  }
  d.tau = step_number(args, "tau");
  d.v = step_number(args, "v");
  d.pi = step_number(args, "pi");
  d.bound_rounds = Rcpp::as<int>(list_element(args, "bound_rounds"));
  d.keep_models = Rcpp::as<bool>(list_element(args, "keep_models"));
  arma::vec held, mean, var;
  if (d.logistic) {
    held = step_doubles(args, "held", offset);
    mean = step_doubles(args, "mean", p);
    var = step_doubles(args, "var", p);
  }
  const ExactFit fit = exact_fit(d, held, mean, var, check_r_interrupt);
  auto vec = [](const arma::vec& x) {
    return Rcpp::NumericVector(x.begin(), x.end());
  };
  auto mat = [](const arma::mat& x) {
    Rcpp::NumericMatrix out(static_cast<int>(x.n_rows),
                            static_cast<int>(x.n_cols));
    std::copy(x.begin(), x.end(), out.begin());
    return out;
  };
  Rcpp::List out = Rcpp::List::create(
      Rcpp::Named("pip") = vec(fit.post.pip),
      Rcpp::Named("mean") = vec(fit.post.mean),
      Rcpp::Named("second") = vec(fit.post.second),
      Rcpp::Named("log_weight") = R_NilValue,
      Rcpp::Named("log_bf") = fit.post.log_bayes_factor,
      Rcpp::Named("held") = R_NilValue,
      Rcpp::Named("cosine") = mat(fit.cosine));
  if (d.keep_models) out["log_weight"] = vec(fit.post.log_weight);
  if (offset > 0) out["held"] = mat(fit.held);
  if (Rcpp::as<bool>(list_element(args, "passes"))) {
    // Z (the leading columns' and the predictors' means) and, logistic,
    // (Z o Z) (the intercept's variance, the predictors' variances)
    const arma::vec m = fit.post.mean;
    const arma::vec v =
        arma::clamp(fit.post.second - m % m, 0, arma::datum::inf);
    arma::vec a(width, arma::fill::zeros), b(width, arma::fill::zeros);
    a.tail(p) = m;
    b.tail(p) = v;
    if (offset > 0) {
      a.head(offset) = held_mean(fit, m);
      if (list_element(args, "intercept_var") != R_NilValue) {
        b[0] = step_number(args, "intercept_var");
      }
    }
    // column by column: no n x p temporary beside the columns
    arma::vec u(n, arma::fill::zeros), t(n, arma::fill::zeros);
    for (arma::uword j = 0; j < width; ++j) {
      const double* col = d.z.colptr(j);
      for (arma::uword i = 0; i < n; ++i) {
        u[i] += col[i] * a[j];
        if (b[j] != 0) t[i] += col[i] * col[i] * b[j];
      }
    }
    out.push_back(vec(u), "u");
    out.push_back(vec(t), "t");
  }
  return out;
}

}  // namespace dravik

#endif
