/*
 * Presents the inner source and the q dense columns of C as one design: column 0 is inner column
 * 0, columns 1 to q are C's, and column j > q is inner column j - q. Each method forwards an inner
 * column under its translated index, or loops over C itself. The caller's v and shift describe one
 * predictor between them, so whatever changes v for a column of C must also bring shift up to date
 * before the inner source reads it again.
 */
#include "prepended_columns.h"

namespace dravik {

// C_ keeps the pointer, not a copy, so the array must outlive this object.
PrependedColumns::PrependedColumns(const AnyColumns& inner, const double* C,
                                   arma::uword q)
    : Forwarding(inner), C_(C), q_(q), n_(inner.n_rows()) {}

double PrependedColumns::dot(arma::uword j, const double* v,
                             const PredictorShift& shift,
                             arma::uword next) const {
  // next and after only announce coming columns; one that belongs to C is passed on as kNoColumn,
  // since the inner source has no index for it.
  if (!fixed(j)) return inner_.dot(inner_index(j), v, shift, inner_or_none(next));
  const double* c = column(j);
  double d = 0.0, sum = 0.0;
  for (arma::uword k = 0; k < n_; ++k) {
    d += c[k] * v[k];
    sum += c[k];
  }
  // The predictor is v + level, so c'(v + level) = c'v + level * sum(c).
  return d + shift.level * sum;
}

void PrependedColumns::add(double a, double b, arma::uword j, double* v,
                           double* t, PredictorShift& shift) const {
  const double* c = column(j);
  double sum = 0.0;
  for (arma::uword k = 0; k < n_; ++k) {
    v[k] += a * c[k];
    if (t != NULL) t[k] += b * (c[k] * c[k]);
    sum += c[k];
  }
  // v has grown by a * c, whose entries add up to a * sum.
  shift.total += a * sum;
}

double PrependedColumns::put_back(double a, double b, arma::uword j,
                                  double* v, double* t, PredictorShift& shift,
                                  arma::uword next, arma::uword after) const {
  // Returns the dot product for next after the update. Only when both j and next are inner columns
  // can the inner source do both in one call; otherwise the update comes first and dot() follows
  // on the new v. With q = 2, j = 2 and next = 3, add() handles j and the dot product is read from
  // inner column 1.
  if (fixed(j)) {
    add(a, b, j, v, t, shift);
  } else if (next == kNoColumn || fixed(next)) {
    inner_.put_back(a, b, inner_index(j), v, t, shift, kNoColumn, kNoColumn);
  } else {
    return inner_.put_back(a, b, inner_index(j), v, t, shift,
                           inner_index(next), inner_or_none(after));
  }
  return next == kNoColumn ? 0.0 : dot(next, v, shift, after);
}

ZWeightedDots PrependedColumns::weighted_dots(arma::uword j,
                                              const double* lambda,
                                              const double* v,
                                              const PredictorShift& shift,
                                              arma::uword next) const {
  if (!fixed(j)) {
    return inner_.weighted_dots(inner_index(j), lambda, v, shift,
                                inner_or_none(next));
  }
  const double* c = column(j);
  double lcv = 0.0, lcc = 0.0, lc = 0.0;
  for (arma::uword k = 0; k < n_; ++k) {
    const double l = lambda[k] * c[k];
    lcv += l * v[k];
    lcc += l * c[k];
    lc += l;
  }
  // The level enters the first value through sum(lambda * c); the second, sum(lambda * c^2), does
  // not involve the predictor.
  ZWeightedDots r = {lcv + shift.level * lc, lcc};
  return r;
}

ZWeightedDots PrependedColumns::put_back_weighted(
    double a, arma::uword j, double* v, PredictorShift& shift,
    arma::uword next, const double* lambda, arma::uword after) const {
  if (!fixed(j) && !fixed(next)) {
    return inner_.put_back_weighted(a, inner_index(j), v, shift,
                                    inner_index(next), lambda,
                                    inner_or_none(after));
  }
  if (fixed(j)) {
    add(a, 0.0, j, v, NULL, shift);
  } else {
    inner_.put_back(a, 0.0, inner_index(j), v, NULL, shift, kNoColumn,
                    kNoColumn);
  }
  // lambda' (Z w) again for the other source, after a change it did not see
  inner_.begin_weighted(lambda, v, shift);
  return weighted_dots(next, lambda, v, shift, after);
}

void PrependedColumns::products(const double* a, const double* b, double* u,
                                double* t) const {
  const arma::uword p = inner_.n_cols();
  std::vector<double> ai(p), bi(p);
  for (arma::uword j = 0; j < p; ++j) {
    // Gathers the inner columns' coefficients. With q = 2, inner columns 0, 1, 2 take a[0], a[3],
    // a[4]; the entries skipped are used in the loop over C.
    ai[j] = a[j == 0 ? 0 : j + q_];
    bi[j] = b[j == 0 ? 0 : j + q_];
  }
  // Has to run first, as the loop below only adds C's terms to what u and t then hold.
  inner_.products(ai.data(), bi.data(), u, t);
  for (arma::uword j = 1; j <= q_; ++j) {
    const double* c = column(j);
    for (arma::uword k = 0; k < n_; ++k) {
      u[k] += a[j] * c[k];
      t[k] += b[j] * (c[k] * c[k]);
    }
  }
}

void PrependedColumns::setup(const double* y, const double* w, double* Zty,
                             double* sum_sq, double* v,
                             PredictorShift& shift) const {
  const arma::uword p = inner_.n_cols();
  std::vector<double> wi(p), zi(p), si(p);
  for (arma::uword j = 0; j < p; ++j) wi[j] = w[j == 0 ? 0 : j + q_];
  inner_.setup(y, wi.data(), zi.data(), sum_sq == NULL ? NULL : si.data(), v,
               shift);
  inner_.settle(v, NULL, shift);
  for (arma::uword j = 0; j < p; ++j) {
    const arma::uword to = j == 0 ? 0 : j + q_;
    Zty[to] = zi[j];
    if (sum_sq != NULL) sum_sq[to] = si[j];
  }
  for (arma::uword j = 1; j <= q_; ++j) {
    const double* c = column(j);
    double d = 0.0, s = 0.0;
    for (arma::uword k = 0; k < n_; ++k) {
      d += c[k] * y[k];
      s += c[k] * c[k];
      // Unlike add(), this leaves shift alone, so resync() must follow once v holds all of C's
      // terms.
      v[k] += w[j] * c[k];
    }
    Zty[j] = d;
    if (sum_sq != NULL) sum_sq[j] = s;
  }
  inner_.resync(v, shift);
}

}  // namespace dravik
