// An internal entry point that runs single operations of a column source:
// the column moments and set-up products R's side of a fit needs, and the
// operations that tests compare with plain R on the standardised matrix.
// No sweep runs here.

#include <algorithm>
#include <cmath>
#include <vector>

#include "call_guard.h"
#include "r_design.h"
#include "r_design_handle.h"
#include "r_gram.h"
#include "r_exact_step.h"
#include "r_interrupt.h"
#include "lasso_path.h"
#include "r_set_step.h"

using namespace dravik;

namespace {

arma::vec doubles(SEXP list, const char* name) {
  SEXP x = list_element(list, name);
  if (TYPEOF(x) != REALSXP) {
    throw std::invalid_argument(std::string("`") + name +
                                "` must be a double vector");
  }
  return arma::vec(REAL(x), Rf_xlength(x));
}

Rcpp::NumericVector out(const arma::vec& v) {
  return Rcpp::NumericVector(v.begin(), v.end());
}

// Puts coordinates back in the order of `visits`, as a sweep does, and
// records the dot (or lambda-weighted dots) of each visited column with the
// predictor as it stands before the visit.
Rcpp::List walk(const ErasedColumns& X, SEXP args) {
  const arma::uword n = X.n_rows();
  const arma::vec w = doubles(args, "w");
  const arma::vec visits = doubles(args, "visits");
  const arma::vec deltas = doubles(args, "deltas");
  const bool weighted = list_element(args, "lambda") != R_NilValue;
  const bool squares = list_element(args, "b") != R_NilValue;
  arma::vec b = squares ? doubles(args, "b") : arma::vec(visits.n_elem);
  arma::vec lambda = weighted ? doubles(args, "lambda") : arma::vec(n);
  arma::vec t = squares ? doubles(args, "t") : arma::vec(n, arma::fill::zeros);
  arma::vec Zty(X.n_cols()), v(n);
  arma::vec y(n, arma::fill::zeros);
  PredictorShift shift;
  X.setup(y.memptr(), w.memptr(), Zty.memptr(), NULL, v.memptr(), shift);
  const arma::uword m = visits.n_elem;
  arma::vec dots(m), squares_out(m);
  if (weighted) {
    X.begin_weighted(lambda.memptr(), v.memptr(), shift);
  } else {
    X.begin_sweep(v.memptr(), squares ? t.memptr() : NULL, shift);
  }
  auto col = [&](arma::uword i) {
    return i < m ? static_cast<arma::uword>(visits[i]) : kNoColumn;
  };
  if (m > 0) {
    if (weighted) {
      const ZWeightedDots s =
          X.weighted_dots(col(0), lambda.memptr(), v.memptr(), shift);
      dots[0] = s.with_v;
      squares_out[0] = s.of_squares;
    } else {
      dots[0] = X.dot(col(0), v.memptr(), shift);
    }
  }
  for (arma::uword i = 0; i < m; ++i) {
    const arma::uword next = col(i + 1);
    if (weighted && next != kNoColumn) {
      const ZWeightedDots s = X.put_back_weighted(
          deltas[i], col(i), v.memptr(), shift, next, lambda.memptr());
      dots[i + 1] = s.with_v;
      squares_out[i + 1] = s.of_squares;
    } else {
      const double d =
          X.put_back(deltas[i], b[i], col(i), v.memptr(),
                     squares ? t.memptr() : NULL, shift, next);
      if (next != kNoColumn) dots[i + 1] = d;
    }
  }
  X.settle(v.memptr(), squares ? t.memptr() : NULL, shift);
  return Rcpp::List::create(Rcpp::Named("dots") = out(dots),
                            Rcpp::Named("squares") = out(squares_out),
                            Rcpp::Named("xw") = out(v),
                            Rcpp::Named("t") = out(t));
}

// The lasso path and its cross-validation (lasso_path.h): `y`, `folds`
// (1 to K, one per row), `binomial`, `alpha`, `first` (leading columns
// left out), `n_lambda`, `lambda_ratio`, `tol`, `patience`.
template <typename Source>
Rcpp::List lasso_list(const Source& X, SEXP args) {
  const arma::vec y = doubles(args, "y"), folds_in = doubles(args, "folds");
  std::vector<int> folds(folds_in.n_elem);
  for (arma::uword k = 0; k < folds_in.n_elem; ++k) {
    folds[k] = static_cast<int>(folds_in[k]);
  }
  LassoSettings s;
  s.binomial = doubles(args, "binomial")[0] != 0.0;
  s.alpha = doubles(args, "alpha")[0];
  s.first = static_cast<arma::uword>(doubles(args, "first")[0]);
  s.n_lambda = static_cast<arma::uword>(doubles(args, "n_lambda")[0]);
  s.lambda_ratio = doubles(args, "lambda_ratio")[0];
  s.tol = doubles(args, "tol")[0];
  s.patience = static_cast<arma::uword>(doubles(args, "patience")[0]);
  s.check_interrupt = check_r_interrupt;
  const LassoCv cv = lasso_cv(X, y, folds, s);
  return Rcpp::List::create(
      Rcpp::Named("lambda") = out(cv.lambda),
      Rcpp::Named("cv_mean") = out(cv.cv_mean),
      Rcpp::Named("cv_se") = out(cv.cv_se),
      Rcpp::Named("chosen") = static_cast<double>(cv.chosen + 1),
      Rcpp::Named("beta") = out(cv.beta),
      Rcpp::Named("intercept") = cv.intercept,
      Rcpp::Named("sweeps") = static_cast<double>(cv.sweeps),
      Rcpp::Named("passes") = static_cast<double>(cv.full_passes));
}

// The lasso runs only on the storage as it is held: a fit's start refuses
// it with weights or covariates, and summary statistics have no adaptive
// prior.
Rcpp::List lasso_list(const ErasedColumns&, SEXP) {
  throw std::invalid_argument(
      "operation \"lasso\" takes doubles, sparse columns or bytes as they "
      "are stored");
}

// Z'(lambda o v) into `with_v` and (Z o Z)' lambda into `squares`, in one
// pass.
void weighted_crossprod(const ErasedColumns& X, const arma::vec& lambda,
                        const arma::vec& v, arma::vec& with_v,
                        arma::vec& squares) {
  const arma::uword p = X.n_cols();
  PredictorShift shift;
  X.begin_weighted(lambda.memptr(), v.memptr(), shift);
  for (arma::uword j = 0; j < p; ++j) {
    const ZWeightedDots d = X.weighted_dots(
        j, lambda.memptr(), v.memptr(), shift, j + 1 < p ? j + 1 : kNoColumn);
    with_v[j] = d.with_v;
    squares[j] = d.of_squares;
  }
}

// The operations of a pass over the columns or a read of a few: one
// virtual call per column read or per pass, so one compiled copy serves
// every source.
Rcpp::List pass_operation(const ErasedColumns& X, const std::string& op,
                          SEXP args) {
  const arma::uword n = X.n_rows(), p = X.n_cols();
  if (op == "setup") {
    const arma::vec y = doubles(args, "y"), w = doubles(args, "w");
    arma::vec Zty(p), sum_sq(p), v(n);
    PredictorShift shift;
    X.setup(y.memptr(), w.memptr(), Zty.memptr(), sum_sq.memptr(),
            v.memptr(), shift);
    return Rcpp::List::create(Rcpp::Named("zty") = out(Zty),
                              Rcpp::Named("sum_sq") = out(sum_sq),
                              Rcpp::Named("xw") = out(v));
  }
  if (op == "products") {
    const arma::vec a = doubles(args, "a"), b = doubles(args, "b");
    arma::vec u(n), t(n);
    X.products(a.memptr(), b.memptr(), u.memptr(), t.memptr());
    return Rcpp::List::create(Rcpp::Named("u") = out(u),
                              Rcpp::Named("t") = out(t));
  }
  if (op == "columns") {
    // the standardised columns `index` (0-based, intercept column first
    // where there is one), each put back alone into a zero predictor
    const arma::vec index = doubles(args, "index");
    Rcpp::NumericMatrix z(static_cast<int>(n), static_cast<int>(index.n_elem));
    arma::vec v(n);
    for (arma::uword c = 0; c < index.n_elem; ++c) {
      const double j = index[c];
      if (!(j >= 0 && j < static_cast<double>(p))) {
        throw std::invalid_argument("`index` is out of range");
      }
      v.zeros();
      PredictorShift shift;
      X.begin_sweep(v.memptr(), NULL, shift);
      X.put_back(1.0, 0.0, static_cast<arma::uword>(j), v.memptr(), NULL,
                 shift, kNoColumn);
      X.settle(v.memptr(), NULL, shift);
      std::copy(v.begin(), v.end(), z.begin() + c * n);
    }
    return Rcpp::List::create(Rcpp::Named("z") = z);
  }
  if (op == "crossprods") {
    // Z'v for every column v of `v` (n x k), in one call: each the set-up
    // product Z'y, so that it equals that product bit for bit
    SEXP vs = list_element(args, "v");
    if (TYPEOF(vs) != REALSXP || !Rf_isMatrix(vs) ||
        static_cast<arma::uword>(Rf_nrows(vs)) != n) {
      throw std::invalid_argument(
          "`v` must be a double matrix with one row per row of the design");
    }
    const arma::uword k = static_cast<arma::uword>(Rf_ncols(vs));
    Rcpp::NumericMatrix zv(static_cast<int>(p), static_cast<int>(k));
    arma::vec w(p, arma::fill::zeros), sum_sq(p), xw(n);
    for (arma::uword c = 0; c < k; ++c) {
      PredictorShift shift;
      X.setup(REAL(vs) + c * n, w.memptr(), zv.begin() + c * p,
              sum_sq.memptr(), xw.memptr(), shift);
    }
    return Rcpp::List::create(Rcpp::Named("zv") = zv);
  }
  if (op == "weighted_crossprod") {
    // Z'(lambda o v) and (Z o Z)' lambda, in one pass
    const arma::vec lambda = doubles(args, "lambda"), v = doubles(args, "v");
    if (lambda.n_elem != n || v.n_elem != n) {
      throw std::invalid_argument("`lambda` and `v` need one entry per row");
    }
    arma::vec with_v(p), squares(p);
    weighted_crossprod(X, lambda, v, with_v, squares);
    return Rcpp::List::create(Rcpp::Named("with_v") = out(with_v),
                              Rcpp::Named("squares") = out(squares));
  }
  if (op == "exact") return exact_step(X, args);
  if (op == "walk") return walk(X, args);
  throw std::invalid_argument("unknown operation \"" + op + "\"");
}

// The sources the fits' steps (the credible-set step and the lasso, which
// visit columns many times over) are compiled for as themselves: the
// storage of R's fits, doubles, sparse columns and bytes. The others
// (integer codes, which a fit reads as bytes; summary statistics; rows
// weighted, covariates projected out or the covariates' columns put first,
// each a wrapper over an AnyColumns already) share the one copy compiled
// for ErasedColumns.
template <class Source>
struct OwnSteps : std::false_type {};
template <>
struct OwnSteps<DenseColumns> : std::true_type {};
template <>
struct OwnSteps<LinearByteColumns> : std::true_type {};
template <>
struct OwnSteps<ByteColumns> : std::true_type {};
template <>
struct OwnSteps<SparseColumns> : std::true_type {};

template <typename Source>
const Source& stepped(const Source& X, const ErasedColumns&, std::true_type) {
  return X;
}

template <typename Source>
const ErasedColumns& stepped(const Source&, const ErasedColumns& erased,
                             std::false_type) {
  return erased;
}

template <typename Source>
Rcpp::List step_operation(const Source& X, const ErasedColumns& erased,
                          const std::string& op, SEXP args) {
  if (op == "set_step") return set_step(X, args);
  if (op == "lasso") return lasso_list(X, args);
  return pass_operation(erased, op, args);
}

template <typename Source>
Rcpp::List run_operation(const Source& X, const std::string& op,
                         SEXP args) {
  const ColumnsOf<Source> any(X);
  const ErasedColumns erased(any, ReadsPlainDots<Source>::value);
  return step_operation(stepped(X, erased, OwnSteps<Source>()), erased, op,
                        args);
}

// Calls body(erased) with the source of `d` behind the one type-erased
// copy of the passes, as run_operation() reads it.
template <typename Body>
void with_erased(const DesignDescription& d, Body body) {
  with_design(d, [&](const auto& X) {
    typedef typename std::decay<decltype(X)>::type Source;
    const ColumnsOf<Source> any(X);
    const ErasedColumns erased(any, ReadsPlainDots<Source>::value);
    body(erased);
  });
}

// The observation weights w of `args` (with `total`, R's sum(w)): per
// column, sum_i w_i x_ij and sum_i w_i (x_ij - m_j)^2 about the weighted
// mean m_j = sums_j / total. Two passes, the second centred by the
// kernels themselves, so no cancellation between large sums. The storage
// is read as R's design of it would be after its plain moments: the code
// table narrowed to the largest code used, no centring or scaling.
Rcpp::List weighted_moments(SEXP design, const DesignHandle& m, SEXP args) {
  const arma::vec w = doubles(args, "weights");
  const double total = doubles(args, "total")[0];
  DesignDescription d;
  read_design(design, d);
  if (w.n_elem != d.n) {
    throw std::invalid_argument("`weights` need one entry per row");
  }
  Rcpp::NumericVector narrowed;
  if (d.table != R_NilValue && m.largest_code >= 0 &&
      m.largest_code + 1 < Rf_xlength(d.table)) {
    narrowed = Rcpp::NumericVector(REAL(d.table),
                                   REAL(d.table) + m.largest_code + 1);
    d.table = narrowed;
  }
  const arma::uword p = d.p_cols;
  arma::vec center(p, arma::fill::zeros), inv_scale(p, arma::fill::ones);
  d.standardisation.center = center.memptr();
  d.standardisation.inv_scale = inv_scale.memptr();
  d.standardisation.intercept = false;
  arma::vec sums(p), squares(p), with_v(p);
  with_erased(d, [&](const ErasedColumns& X) {
    arma::vec none(p, arma::fill::zeros), sum_sq(p), xw(d.n);
    PredictorShift shift;
    X.setup(w.memptr(), none.memptr(), sums.memptr(), sum_sq.memptr(),
            xw.memptr(), shift);
  });
  for (arma::uword j = 0; j < p; ++j) center[j] = sums[j] / total;
  with_erased(d, [&](const ErasedColumns& X) {
    const arma::vec zeros(d.n, arma::fill::zeros);
    weighted_crossprod(X, w, zeros, with_v, squares);
  });
  return Rcpp::List::create(Rcpp::Named("sums") = out(sums),
                            Rcpp::Named("squares") = out(squares));
}

// The plain moments `m`, with the weighted ones as `weighted` when `args`
// holds weights. Not where a plain moment is not finite: R refuses the
// storage then, and a code past its table must not be read through it.
Rcpp::List with_weighted(Rcpp::List m, SEXP design, const DesignHandle& h,
                         SEXP args) {
  if (list_element(args, "weights") == R_NilValue) return m;
  for (std::size_t j = 0; j < h.sums.size(); ++j) {
    if (!std::isfinite(h.sums[j]) || !std::isfinite(h.squares[j])) return m;
  }
  m.push_back(weighted_moments(design, h, args), "weighted");
  return m;
}

// The storage's column moments, read once per opened design; with
// weights in `args`, the weighted ones too (weighted_moments()).
Rcpp::List moments(SEXP design, const DesignDescription& d, SEXP args) {
  DesignHandle* opened = opened_design(design);
  DesignHandle here;
  DesignHandle& m = opened == NULL ? here : *opened;
  if (!m.has_moments) {
    m.sums.resize(d.p_raw);
    m.squares.resize(d.p_raw);
    m.constant.resize(d.p_raw);
    column_moments(d, m.sums.data(), m.squares.data(), m.constant.data(),
                   m.largest_code);
    m.has_moments = true;
  }
  Rcpp::List plain = Rcpp::List::create(
      Rcpp::Named("sums") = Rcpp::NumericVector(m.sums.begin(), m.sums.end()),
      Rcpp::Named("squares") =
          Rcpp::NumericVector(m.squares.begin(), m.squares.end()),
      Rcpp::Named("constant") =
          Rcpp::LogicalVector(m.constant.begin(), m.constant.end()),
      Rcpp::Named("largest_code") = m.largest_code);
  return with_weighted(plain, design, m, args);
}

// `design` with its field `handle` set: the list's entries are shared, not
// copied.
Rcpp::List with_handle(SEXP design, SEXP handle) {
  const R_xlen_t k = Rf_xlength(design);
  SEXP names = Rf_getAttrib(design, R_NamesSymbol);
  Rcpp::List out(k + 1);
  Rcpp::CharacterVector out_names(k + 1);
  for (R_xlen_t i = 0; i < k; ++i) {
    out[i] = VECTOR_ELT(design, i);
    out_names[i] = names == R_NilValue ? R_BlankString : STRING_ELT(names, i);
  }
  out[k] = handle;
  out_names[k] = "handle";
  out.attr("names") = out_names;
  return out;
}

// The storage opened (open_design_handle()) and its column moments read
// through the new handle, in one call: the handle and the moments.
Rcpp::List open_with_moments(SEXP design, SEXP args) {
  if (TYPEOF(design) != VECSXP || list_element(design, "handle") != R_NilValue) {
    throw std::invalid_argument("`design` must be a list without a handle");
  }
  Rcpp::RObject handle = open_design_handle(design);
  Rcpp::List opened = with_handle(design, handle);
  DesignDescription d;
  read_design(opened, d);
  Rcpp::List m = moments(opened, d, args);
  Rcpp::List both = Rcpp::List::create(
      Rcpp::Named("handle") = handle, Rcpp::Named("sums") = m["sums"],
      Rcpp::Named("squares") = m["squares"],
      Rcpp::Named("constant") = m["constant"],
      Rcpp::Named("largest_code") = m["largest_code"]);
  if (m.containsElementNamed("weighted")) {
    both.push_back(m["weighted"], "weighted");
  }
  return both;
}

}  // namespace

extern "C" SEXP _dravik_design_operation(SEXP design, SEXP op, SEXP args) {
  static SEXP stop_sym = Rf_install("stop");
  auto body = [&]() -> Rcpp::List {
    const std::string operation = Rcpp::as<std::string>(op);
    if (operation == "open") return open_with_moments(design, args);
    if (is_gram_design(design)) {
      Rcpp::List result;
      with_gram(design, [&](const auto& X) {
        result = run_operation(X, operation, args);
      });
      return result;
    }
    DesignDescription d;
    read_design(design, d);
    if (operation == "moments") return moments(design, d, args);
    Rcpp::List result;
    with_design(d, [&](const auto& X) {
      result = run_operation(X, operation, args);
    });
    return result;
  };
  // no random numbers here: R's generator is left alone
  const GuardedOutcome outcome = run_guarded(body, false);
  return finish_guarded(stop_sym, outcome);
}
