// The loops of the column kernels, written once over a "lanes" type that
// says how wide a register is and how to load, multiply and add with it.
// kernels_portable.cpp and kernels_avx2.cpp each include this file after
// defining DRAVIK_KERNEL_TARGET (empty, or the target attribute of their
// instruction set) and instantiate the loops with their own lanes.
//
// Everything here has internal linkage on purpose: each source gets its own
// copy, compiled for its own instruction set, and no copy can stand in for
// another at link time.
//
// A sweep is limited by how fast X streams from memory, so each kernel reads
// a column of X once and does everything that needs it in that one pass.
// `x_after`, when not NULL, is the column to be read after this one: its
// start is prefetched while this one ends. The sums use four accumulators of
// the lanes' width: the compiler may not reorder floating-point additions
// by itself, and one accumulator would wait on the adder at every step.
//
// The loops read a column through a reader: a plain column of doubles, used
// as it is, or a standardised column, whose cells (doubles, or one-byte
// codes) become z = (cell * slope + shift) * scale in registers as they are
// loaded. The second kind lets a fit read the caller's matrix in place,
// centred and scaled, at the speed of a copy that was standardised first.
#ifndef DRAVIK_KERNEL_TARGET
#error "define DRAVIK_KERNEL_TARGET before including kernel_loops.h"
#endif

#include "kernel_passes.h"
#include "kernel_readers.h"

namespace dravik {
namespace {

// --------------------------------------------------------------- loops

// The step of dot_loop: four registers of x . v, one per accumulator.
template <class L, class R>
struct DotStep {
  typedef typename L::Vec Vec;
  R x;
  const double* v;
  Vec s0, s1, s2, s3;
  DRAVIK_STEP void operator()(Size k) {
    const Size W = Steps<L>::kWidth;
    s0 = L::mul_add(x.at(k), L::load(v + k), s0);
    s1 = L::mul_add(x.at(k + W), L::load(v + k + W), s1);
    s2 = L::mul_add(x.at(k + 2 * W), L::load(v + k + 2 * W), s2);
    s3 = L::mul_add(x.at(k + 3 * W), L::load(v + k + 3 * W), s3);
  }
  DRAVIK_KERNEL_TARGET double total() const {
    return L::total(L::add(L::add(s0, s1), L::add(s2, s3)));
  }
};

template <class L, class R>
DRAVIK_KERNEL_TARGET double dot_loop(R x, const double* v, Size n,
                                     const typename R::Cell* x_after) {
  DotStep<L, R> step = {x, v, L::zero(), L::zero(), L::zero(), L::zero()};
  Size k = each_step<L>(step, x.cells, n, x_after);
  double s = step.total();
  for (; k < n; ++k) s += x.one(k) * v[k];
  return s;
}

// One register of update_then_dot at row k.
template <class L, bool kSquares, bool kDot, class R, class Rn>
DRAVIK_KERNEL_TARGET inline void update_step(typename L::Vec av,
                                             typename L::Vec bv, const R& x,
                                             double* v, double* t,
                                             const Rn& x_next, Size k,
                                             typename L::Vec& sum) {
  typedef typename L::Vec Vec;
  const Vec xk = x.at(k);
  const Vec vk = L::mul_add(av, xk, L::load(v + k));
  L::store(v + k, vk);
  if (kSquares) {
    L::store(t + k, L::mul_add(bv, L::mul(xk, xk), L::load(t + k)));
  }
  if (kDot) sum = L::mul_add(x_next.at(k), vk, sum);
}

// The step of update_then_dot: four registers, one per accumulator.
template <class L, bool kSquares, bool kDot, class R, class Rn>
struct UpdateStep {
  typedef typename L::Vec Vec;
  Vec av, bv;
  R x;
  double* v;
  double* t;
  Rn x_next;
  Vec s0, s1, s2, s3;
  DRAVIK_STEP void operator()(Size k) {
    const Size W = Steps<L>::kWidth;
    update_step<L, kSquares, kDot>(av, bv, x, v, t, x_next, k, s0);
    update_step<L, kSquares, kDot>(av, bv, x, v, t, x_next, k + W, s1);
    update_step<L, kSquares, kDot>(av, bv, x, v, t, x_next, k + 2 * W, s2);
    update_step<L, kSquares, kDot>(av, bv, x, v, t, x_next, k + 3 * W, s3);
  }
};

// v += a * x and, with kSquares, t += b * x^2; then, with kDot, the dot
// product of x_next with the updated v. All in one pass.
template <class L, bool kSquares, bool kDot, class R, class Rn>
DRAVIK_KERNEL_TARGET double update_then_dot(double a, double b, R x,
                                            double* v, double* t, Rn x_next,
                                            Size n,
                                            const typename Rn::Cell* x_after) {
  const typename L::Vec zero = L::zero();
  UpdateStep<L, kSquares, kDot, R, Rn> step = {
      L::splat(a), L::splat(b), x, v, t, x_next, zero, zero, zero, zero};
  Size k = each_step<L>(step, kDot ? x_next.cells : NULL, n, x_after);
  double s = L::total(L::add(L::add(step.s0, step.s1),
                             L::add(step.s2, step.s3)));
  for (; k < n; ++k) {
    const double xk = x.one(k);
    v[k] = v[k] + a * xk;
    if (kSquares) t[k] = t[k] + b * (xk * xk);
    if (kDot) s += x_next.one(k) * v[k];
  }
  return s;
}

// One register of weighted_loop at row k: with kUpdate, v += a * y (and,
// with kSquares, t += b * y^2); then lambda * x * v and lambda * x * x
// accumulate, v taken from the register just stored.
template <class L, bool kUpdate, bool kSquares, class R>
DRAVIK_KERNEL_TARGET inline void weighted_step(
    typename L::Vec av, typename L::Vec bv, const R& y, double* v, double* t,
    const R& x, const double* lambda, Size k, typename L::Vec& with_v,
    typename L::Vec& of_squares) {
  typedef typename L::Vec Vec;
  Vec vk;
  if (kUpdate) {
    const Vec yk = y.at(k);
    vk = L::mul_add(av, yk, L::load(v + k));
    L::store(v + k, vk);
    if (kSquares) {
      L::store(t + k, L::mul_add(bv, L::mul(yk, yk), L::load(t + k)));
    }
  } else {
    vk = L::load(v + k);
  }
  const Vec xk = x.at(k);
  const Vec lx = L::mul(L::load(lambda + k), xk);
  with_v = L::mul_add(lx, vk, with_v);
  of_squares = L::mul_add(lx, xk, of_squares);
}

// The step of weighted_loop: four registers, one pair of sums for each.
template <class L, bool kUpdate, bool kSquares, class R>
struct WeightedStep {
  typedef typename L::Vec Vec;
  Vec av, bv;
  R y;
  double* v;
  double* t;
  R x;
  const double* lambda;
  Vec a0, a1, a2, a3, b0, b1, b2, b3;
  DRAVIK_STEP void operator()(Size k) {
    const Size W = Steps<L>::kWidth;
    weighted_step<L, kUpdate, kSquares>(av, bv, y, v, t, x, lambda, k, a0,
                                        b0);
    weighted_step<L, kUpdate, kSquares>(av, bv, y, v, t, x, lambda, k + W,
                                        a1, b1);
    weighted_step<L, kUpdate, kSquares>(av, bv, y, v, t, x, lambda,
                                        k + 2 * W, a2, b2);
    weighted_step<L, kUpdate, kSquares>(av, bv, y, v, t, x, lambda,
                                        k + 3 * W, a3, b3);
  }
};

// The weighted sums of x (against lambda and v); with kUpdate, v += a * y
// first for the same rows, reading y once, and with kSquares also
// t += b * y^2 (the logistic bound's (Z o Z) Var(b) kept current).
template <class L, bool kUpdate, bool kSquares, class R>
DRAVIK_KERNEL_TARGET WeightedDots weighted_loop(double a, double b, R y,
                                                double* v, double* t, R x,
                                                const double* lambda,
                                                Size n,
                                                const typename R::Cell* x_after) {
  const typename L::Vec zero = L::zero();
  WeightedStep<L, kUpdate, kSquares, R> step = {
      L::splat(a), L::splat(b), y,    v,    t,    x,    lambda,
      zero,        zero,        zero, zero, zero, zero, zero, zero};
  Size k = each_step<L>(step, x.cells, n, x_after);
  WeightedDots r = {
      L::total(L::add(L::add(step.a0, step.a1), L::add(step.a2, step.a3))),
      L::total(L::add(L::add(step.b0, step.b1), L::add(step.b2, step.b3)))};
  for (; k < n; ++k) {
    if (kUpdate) {
      const double yk = y.one(k);
      v[k] = v[k] + a * yk;
      if (kSquares) t[k] = t[k] + b * (yk * yk);
    }
    const double xk = x.one(k);
    const double lx = lambda[k] * xk;
    r.with_v += lx * v[k];
    r.of_squares += lx * xk;
  }
  return r;
}

// ------------------------------------------- entries of a plain matrix

template <class L>
DRAVIK_KERNEL_TARGET double column_dot_loop(const double* x, const double* v,
                                            Size n, const double* x_after) {
  return dot_loop<L>(plain<L>(x), v, n, x_after);
}

template <class L>
DRAVIK_KERNEL_TARGET double axpy_then_dot_loop(double a, const double* x,
                                               double* v, const double* x_next,
                                               Size n, const double* x_after) {
  return update_then_dot<L, false, true>(a, 0.0, plain<L>(x), v, NULL,
                                         plain<L>(x_next), n, x_after);
}

template <class L>
DRAVIK_KERNEL_TARGET void axpy_loop(double a, const double* x, double* v,
                                    Size n) {
  update_then_dot<L, false, false>(a, 0.0, plain<L>(x), v, NULL,
                                   plain<L>(NULL), n, NULL);
}

template <class L>
DRAVIK_KERNEL_TARGET double axpy_squares_then_dot_loop(
    double a, double b, const double* x, double* v, double* t,
    const double* x_next, Size n, const double* x_after) {
  return update_then_dot<L, true, true>(a, b, plain<L>(x), v, t,
                                        plain<L>(x_next), n, x_after);
}

template <class L>
DRAVIK_KERNEL_TARGET void axpy_squares_loop(double a, double b,
                                            const double* x, double* v,
                                            double* t, Size n) {
  update_then_dot<L, true, false>(a, b, plain<L>(x), v, t, plain<L>(NULL), n,
                                  NULL);
}

template <class L>
DRAVIK_KERNEL_TARGET WeightedDots weighted_dots_loop(const double* x,
                                                     const double* lambda,
                                                     const double* v, Size n,
                                                     const double* x_after) {
  // v is only read when there is no update.
  return weighted_loop<L, false, false>(0.0, 0.0, plain<L>(NULL),
                                        const_cast<double*>(v), NULL,
                                        plain<L>(x), lambda, n, x_after);
}

template <class L>
DRAVIK_KERNEL_TARGET WeightedDots axpy_then_weighted_dots_loop(
    double a, const double* x, double* v, const double* x_next,
    const double* lambda, Size n, const double* x_after) {
  return weighted_loop<L, true, false>(a, 0.0, plain<L>(x), v, NULL,
                                       plain<L>(x_next), lambda, n, x_after);
}

template <class L>
DRAVIK_KERNEL_TARGET void plain_products_loop(const double* X, Size n, Size p,
                                              const double* a, const double* b,
                                              double* u, double* v) {
  const PlainSet<L> set = {X, n};
  products_loop<L>(set, n, p, a, b, u, v);
}

template <class L>
DRAVIK_KERNEL_TARGET void plain_products_range_loop(
    const double* X, Size n, Size p, Size j_begin, Size j_end,
    const double* a, const double* b, double* u, double* v, bool cached) {
  const PlainSet<L> set = {X, n};
  if (cached) {
    products_range<L, false>(set, n, p, j_begin, j_end, a, b, u, v);
  } else {
    products_range<L, true>(set, n, p, j_begin, j_end, a, b, u, v);
  }
}

template <class L>
DRAVIK_KERNEL_TARGET void plain_setup_loop(const double* X, Size n, Size p,
                                           const double* y, const double* w,
                                           double* Xty, double* sum_sq,
                                           double* Xw) {
  const PlainSet<L> set = {X, n};
  setup_loop<L>(set, n, p, y, w, Xty, sum_sq, Xw);
}

// ------------------------------------- entries of standardised columns

template <class L, class C>
DRAVIK_KERNEL_TARGET double standard_dot(const C* x, Affine zx,
                                         const double* v, Size n,
                                         const C* x_after) {
  return dot_loop<L>(standardised<L, C>(x, zx), v, n, x_after);
}

template <class L, class C>
DRAVIK_KERNEL_TARGET double standard_update(double a, double b, const C* x,
                                            Affine zx, double* v, double* t,
                                            const C* x_next, Affine zn,
                                            Size n, const C* x_after) {
  const Standardised<L, C> r = standardised<L, C>(x, zx);
  const Standardised<L, C> s = standardised<L, C>(x_next, zn);
  if (t == NULL) {
    if (x_next == NULL) {
      return update_then_dot<L, false, false>(a, b, r, v, t, s, n, x_after);
    }
    return update_then_dot<L, false, true>(a, b, r, v, t, s, n, x_after);
  }
  if (x_next == NULL) {
    return update_then_dot<L, true, false>(a, b, r, v, t, s, n, x_after);
  }
  return update_then_dot<L, true, true>(a, b, r, v, t, s, n, x_after);
}

// standard_update() for a sweep over codes: column x's values come from
// `kept` when it is not NULL (what the previous visit's dot stored), and
// x_next's values, as its dot converts them, are stored in `keep`, so the
// next visit puts x_next back without converting its codes again. The
// stored doubles are the ones the dot used, so the sums are unchanged.
template <class L, bool kSquares, bool kDot, class R, class C>
DRAVIK_KERNEL_TARGET double kept_update_with(double a, double b, R x,
                                             double* v, double* t,
                                             const C* x_next, Affine zn,
                                             double* keep, Size n,
                                             const C* x_after) {
  const Kept<L, Standardised<L, C> > s = {standardised<L, C>(x_next, zn),
                                          x_next, keep};
  return update_then_dot<L, kSquares, kDot>(a, b, x, v, t, s, n, x_after);
}

template <class L, class R, class C>
DRAVIK_KERNEL_TARGET double kept_update_of(double a, double b, R x, double* v,
                                           double* t, const C* x_next,
                                           Affine zn, double* keep, Size n,
                                           const C* x_after) {
  if (t == NULL) {
    if (x_next == NULL) {
      return kept_update_with<L, false, false>(a, b, x, v, t, x_next, zn,
                                               keep, n, x_after);
    }
    return kept_update_with<L, false, true>(a, b, x, v, t, x_next, zn, keep,
                                            n, x_after);
  }
  if (x_next == NULL) {
    return kept_update_with<L, true, false>(a, b, x, v, t, x_next, zn, keep,
                                            n, x_after);
  }
  return kept_update_with<L, true, true>(a, b, x, v, t, x_next, zn, keep, n,
                                         x_after);
}

template <class L, class C>
DRAVIK_KERNEL_TARGET double standard_kept_update(
    double a, double b, const C* x, Affine zx, const double* kept, double* v,
    double* t, const C* x_next, Affine zn, double* keep, Size n,
    const C* x_after) {
  if (kept != NULL) {
    return kept_update_of<L>(a, b, plain<L>(kept), v, t, x_next, zn, keep, n,
                             x_after);
  }
  return kept_update_of<L>(a, b, standardised<L, C>(x, zx), v, t, x_next, zn,
                           keep, n, x_after);
}

template <class L, class C>
DRAVIK_KERNEL_TARGET WeightedDots standard_weighted(
    double a, double b, const C* y, Affine zy, double* v, double* t,
    const C* x, Affine zx, const double* lambda, Size n, const C* x_after) {
  const Standardised<L, C> r = standardised<L, C>(x, zx);
  if (y == NULL) {
    return weighted_loop<L, false, false>(0.0, 0.0, r, v, NULL, r, lambda, n,
                                          x_after);
  }
  const Standardised<L, C> u = standardised<L, C>(y, zy);
  if (t == NULL) {
    return weighted_loop<L, true, false>(a, 0.0, u, v, NULL, r, lambda, n,
                                         x_after);
  }
  return weighted_loop<L, true, true>(a, b, u, v, t, r, lambda, n, x_after);
}

template <class L, class C>
DRAVIK_KERNEL_TARGET void standard_products(const ColumnSet<C>& X,
                                            const double* a, const double* b,
                                            double* u, double* t) {
  const StandardisedSet<L, C> set = {&X};
  products_loop<L>(set, X.n, X.p, a, b, u, t);
}

template <class L, class C>
DRAVIK_KERNEL_TARGET void standard_setup(const ColumnSet<C>& X,
                                         const double* y, const double* w,
                                         double* Zty, double* sum_sq,
                                         double* Zw) {
  const StandardisedSet<L, C> set = {&X};
  setup_loop<L>(set, X.n, X.p, y, w, Zty, sum_sq, Zw);
}

template <class L, class C>
StandardKernels<C> standard_kernels_of() {
  StandardKernels<C> k = {&standard_dot<L, C>, &standard_update<L, C>,
                          &standard_kept_update<L, C>,
                          &standard_weighted<L, C>,
                          &standard_products<L, C>, &standard_setup<L, C>};
  return k;
}

// The table of one lanes type.
template <class L>
KernelTable table_of(const char* name) {
  KernelTable t = {name,
                   &column_dot_loop<L>,
                   &axpy_then_dot_loop<L>,
                   &axpy_loop<L>,
                   &axpy_squares_then_dot_loop<L>,
                   &axpy_squares_loop<L>,
                   &weighted_dots_loop<L>,
                   &axpy_then_weighted_dots_loop<L>,
                   &plain_products_loop<L>,
                   &plain_products_range_loop<L>,
                   &plain_setup_loop<L>,
                   standard_kernels_of<L, double>(),
                   standard_kernels_of<L, unsigned char>()};
  return t;
}

}  // namespace
}  // namespace dravik
