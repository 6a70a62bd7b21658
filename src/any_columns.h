// A column source behind virtual calls, so that the sources that change
// how another one reads (weighted rows, covariates projected out, fixed
// leading columns) are written once over any of them. The calls are per
// column, never per element: their cost is nothing beside a column's pass.
#ifndef DRAVIK_ANY_COLUMNS_H
#define DRAVIK_ANY_COLUMNS_H

#include <stdexcept>

#include "column_source.h"

namespace dravik {

class AnyColumns {
 public:
  virtual ~AnyColumns() {}
  virtual arma::uword n_rows() const = 0;
  virtual arma::uword n_cols() const = 0;
  virtual void repair_squares(double* xtx) const = 0;
  virtual void begin_sweep(double* v, double* t,
                           PredictorShift& shift) const = 0;
  virtual void begin_weighted(const double* lambda, const double* v,
                              PredictorShift& shift) const = 0;
  virtual void settle(double* v, double* t, PredictorShift& shift) const = 0;
  virtual void resync(const double* v, PredictorShift& shift) const = 0;
  virtual double dot(arma::uword j, const double* v,
                     const PredictorShift& shift, arma::uword next) const = 0;
  virtual double put_back(double a, double b, arma::uword j, double* v,
                          double* t, PredictorShift& shift, arma::uword next,
                          arma::uword after) const = 0;
  virtual ZWeightedDots weighted_dots(arma::uword j, const double* lambda,
                                      const double* v,
                                      const PredictorShift& shift,
                                      arma::uword next) const = 0;
  virtual ZWeightedDots put_back_weighted(double a, arma::uword j, double* v,
                                          PredictorShift& shift,
                                          arma::uword next,
                                          const double* lambda,
                                          arma::uword after) const = 0;
  virtual void products(const double* a, const double* b, double* u,
                        double* t) const = 0;
  virtual void setup(const double* y, const double* w, double* Zty,
                     double* sum_sq, double* v,
                     PredictorShift& shift) const = 0;
};

// The lambda-weighted operations of the logistic sweep, for the sources
// only the linear models take (the logistic model weighs its rows and
// holds its covariates itself): each refuses.
class LinearModelsOnly {
 public:
  void begin_weighted(const double*, const double*, PredictorShift&) const {
    refuse();
  }
  ZWeightedDots weighted_dots(arma::uword, const double*, const double*,
                              const PredictorShift&,
                              arma::uword = kNoColumn) const {
    refuse();
  }
  ZWeightedDots put_back_weighted(double, arma::uword, double*,
                                  PredictorShift&, arma::uword, const double*,
                                  arma::uword = kNoColumn) const {
    refuse();
  }

 private:
  [[noreturn]] static void refuse() {
    throw std::logic_error("this source is read by the linear models only");
  }
};

// The members a source that wraps another leaves to it: its size and the
// sweep's start, settling and resync. A wrapper declares its own member of
// one of these names where it changes it, which hides the one here; Base
// is what the wrapper is besides (an AnyColumns for ColumnsOf, whose
// members here then override its virtual ones). No call gains a level of
// indirection: each forwards straight to the inner source's own member.
template <class Inner, class Base>
class Forwarding : public Base {
 public:
  explicit Forwarding(const Inner& inner) : inner_(inner) {}
  arma::uword n_rows() const { return inner_.n_rows(); }
  arma::uword n_cols() const { return inner_.n_cols(); }
  void begin_sweep(double* v, double* t, PredictorShift& shift) const {
    inner_.begin_sweep(v, t, shift);
  }
  void settle(double* v, double* t, PredictorShift& shift) const {
    inner_.settle(v, t, shift);
  }
  void resync(const double* v, PredictorShift& shift) const {
    inner_.resync(v, shift);
  }

 protected:
  const Inner& inner_;
};

// What a wrapper of an AnyColumns is besides, when nothing else.
class NoBase {};

// Any source of column_types.h seen as an AnyColumns.
template <class S>
class ColumnsOf : public Forwarding<S, AnyColumns> {
 public:
  explicit ColumnsOf(const S& s) : Forwarding<S, AnyColumns>(s) {}
  void repair_squares(double* xtx) const { s().repair_squares(xtx); }
  void begin_weighted(const double* lambda, const double* v,
                      PredictorShift& shift) const {
    s().begin_weighted(lambda, v, shift);
  }
  double dot(arma::uword j, const double* v, const PredictorShift& shift,
             arma::uword next) const {
    return s().dot(j, v, shift, next);
  }
  double put_back(double a, double b, arma::uword j, double* v, double* t,
                  PredictorShift& shift, arma::uword next,
                  arma::uword after) const {
    return s().put_back(a, b, j, v, t, shift, next, after);
  }
  ZWeightedDots weighted_dots(arma::uword j, const double* lambda,
                              const double* v, const PredictorShift& shift,
                              arma::uword next) const {
    return s().weighted_dots(j, lambda, v, shift, next);
  }
  ZWeightedDots put_back_weighted(double a, arma::uword j, double* v,
                                  PredictorShift& shift, arma::uword next,
                                  const double* lambda,
                                  arma::uword after) const {
    return s().put_back_weighted(a, j, v, shift, next, lambda, after);
  }
  void products(const double* a, const double* b, double* u,
                double* t) const {
    s().products(a, b, u, t);
  }
  void setup(const double* y, const double* w, double* Zty, double* sum_sq,
             double* v, PredictorShift& shift) const {
    s().setup(y, w, Zty, sum_sq, v, shift);
  }

 private:
  const S& s() const { return this->inner_; }
};

// An AnyColumns read as a source of its own: the operations R calls once
// per fit or less (r_design_operation.cpp) are compiled for this one type
// rather than once for every source, at the price of a virtual call per
// column read. `plain_dots` says whether the source behind reads its
// storage as it is held (ReadsPlainDots of r_set_step.h).
class ErasedColumns : public Forwarding<AnyColumns, NoBase> {
 public:
  ErasedColumns(const AnyColumns& any, bool plain_dots)
      : Forwarding<AnyColumns, NoBase>(any), plain_dots_(plain_dots) {}
  bool reads_plain_dots() const { return plain_dots_; }
  void repair_squares(double* xtx) const { inner_.repair_squares(xtx); }
  void begin_weighted(const double* lambda, const double* v,
                      PredictorShift& shift) const {
    inner_.begin_weighted(lambda, v, shift);
  }
  double dot(arma::uword j, const double* v, const PredictorShift& shift,
             arma::uword next = kNoColumn) const {
    return inner_.dot(j, v, shift, next);
  }
  double put_back(double a, double b, arma::uword j, double* v, double* t,
                  PredictorShift& shift, arma::uword next,
                  arma::uword after = kNoColumn) const {
    return inner_.put_back(a, b, j, v, t, shift, next, after);
  }
  ZWeightedDots weighted_dots(arma::uword j, const double* lambda,
                              const double* v, const PredictorShift& shift,
                              arma::uword next = kNoColumn) const {
    return inner_.weighted_dots(j, lambda, v, shift, next);
  }
  ZWeightedDots put_back_weighted(double a, arma::uword j, double* v,
                                  PredictorShift& shift, arma::uword next,
                                  const double* lambda,
                                  arma::uword after = kNoColumn) const {
    return inner_.put_back_weighted(a, j, v, shift, next, lambda, after);
  }
  void products(const double* a, const double* b, double* u,
                double* t) const {
    inner_.products(a, b, u, t);
  }
  void setup(const double* y, const double* w, double* Zty, double* sum_sq,
             double* v, PredictorShift& shift) const {
    inner_.setup(y, w, Zty, sum_sq, v, shift);
  }

 private:
  bool plain_dots_;
};

}  // namespace dravik

#endif
