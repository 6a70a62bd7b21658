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

#include <cstddef>

#include "kernel_table.h"

#if defined(__GNUC__)
#define DRAVIK_PREFETCH(address) __builtin_prefetch(address)
#else
#define DRAVIK_PREFETCH(address) ((void)(address))
#endif

namespace dravik {
namespace {

typedef std::size_t Size;

// Bytes of a cache line: the prefetch asks once per line of doubles.
const Size kLineBytes = 64;

// The hardware prefetcher restarts at every new column; asking 2 KiB ahead,
// and near the end of a column for the start of the one read after it,
// keeps X streaming at close to full bandwidth.
const Size kAheadBytes = 2048;

// The address to prefetch at cell k of column x.
template <class C>
DRAVIK_KERNEL_TARGET inline const C* ahead_of(const C* x, Size k, Size n,
                                              const C* x_after) {
  const Size ahead = k + kAheadBytes / sizeof(C);
  if (ahead < n) return x + ahead;
  if (x_after != NULL && ahead - n < n) return x_after + (ahead - n);
  return x + k;
}

// One loop step covers four registers of each column it reads (one cache
// line of doubles at two lanes); the rows of whole steps (k + step <= n
// could wrap).
template <class L>
struct Steps {
  static const Size kWidth = L::kWidth;
  static const Size kStep = 4 * L::kWidth;
  static_assert(kStep * sizeof(double) <= 2 * kLineBytes,
                "a loop step prefetches two lines");
  static Size whole(Size n) { return n - n % kStep; }
};

// Prefetches for the cache lines of one loop step of column x (a reader's
// `cells`). A macro, not a function: a function that only prefetches counts
// as free of side effects, and GCC drops calls to it before it would inline
// them. A step covers one or two cache lines.
#define DRAVIK_PREFETCH_STEP(L, x, k, n, x_after)                          \
  do {                                                                     \
    DRAVIK_PREFETCH(ahead_of(x, (k), n, x_after));                         \
    if (Steps<L>::kStep * sizeof(*(x)) > kLineBytes) {                     \
      DRAVIK_PREFETCH(ahead_of(x, (k) + kLineBytes / sizeof(*(x)), n,      \
                               x_after));                                  \
    }                                                                      \
  } while (0)

// ------------------------------------------------------------- readers

// A column of doubles used as it is.
template <class L>
struct Plain {
  typedef double Cell;
  typedef typename L::Vec Vec;
  const double* cells;
  DRAVIK_KERNEL_TARGET Vec at(Size k) const { return L::load(cells + k); }
  DRAVIK_KERNEL_TARGET double one(Size k) const { return cells[k]; }
};

template <class L>
DRAVIK_KERNEL_TARGET inline Plain<L> plain(const double* x) {
  Plain<L> r = {x};
  return r;
}

// A standardised column: z = (cell * slope + shift) * scale. For doubles
// the slope is 1 and the shift minus the column's mean, so the centring is
// exact as a subtraction is (the multiply-add of a product by 1 rounds once).
//
// Codes are small whole numbers, so for them the scale is folded into one
// multiply-add, z = cell * (slope scale) + (shift scale): no cancellation
// can lose digits there, and the conversion of the byte is the costlier
// part of reading it.
template <class L, class C>
struct Standardised {
  typedef C Cell;
  typedef typename L::Vec Vec;
  static const bool kFolded = sizeof(C) == 1;
  const C* cells;
  Vec slope, shift, scale;
  double slope1, shift1, scale1;
  DRAVIK_KERNEL_TARGET Vec at(Size k) const {
    const Vec c = L::load_cells(cells + k);
    if (kFolded) return L::mul_add(c, slope, shift);
    return L::mul(L::mul_add(c, slope, shift), scale);
  }
  DRAVIK_KERNEL_TARGET double one(Size k) const {
    const double c = static_cast<double>(cells[k]);
    if (kFolded) return c * slope1 + shift1;
    return (c * slope1 + shift1) * scale1;
  }
};

template <class L, class C>
DRAVIK_KERNEL_TARGET inline Standardised<L, C> standardised(const C* x,
                                                            Affine z) {
  Standardised<L, C> r;
  r.cells = x;
  if (Standardised<L, C>::kFolded) {
    z.slope *= z.scale;
    z.shift *= z.scale;
  }
  r.slope = L::splat(z.slope);
  r.shift = L::splat(z.shift);
  r.scale = L::splat(z.scale);
  r.slope1 = z.slope;
  r.shift1 = z.shift;
  r.scale1 = z.scale;
  return r;
}

// --------------------------------------------------------------- loops

template <class L, class R>
DRAVIK_KERNEL_TARGET double dot_loop(R x, const double* v, Size n,
                                     const typename R::Cell* x_after) {
  typedef typename L::Vec Vec;
  const Size W = Steps<L>::kWidth;
  Vec s0 = L::zero(), s1 = s0, s2 = s0, s3 = s0;
  Size k = 0;
  for (; k < Steps<L>::whole(n); k += Steps<L>::kStep) {
    DRAVIK_PREFETCH_STEP(L, x.cells, k, n, x_after);
    s0 = L::mul_add(x.at(k), L::load(v + k), s0);
    s1 = L::mul_add(x.at(k + W), L::load(v + k + W), s1);
    s2 = L::mul_add(x.at(k + 2 * W), L::load(v + k + 2 * W), s2);
    s3 = L::mul_add(x.at(k + 3 * W), L::load(v + k + 3 * W), s3);
  }
  double s = L::total(L::add(L::add(s0, s1), L::add(s2, s3)));
  for (; k < n; ++k) s += x.one(k) * v[k];
  return s;
}

// One register of update_then_dot at row k.
template <class L, bool kSquares, bool kDot, class R>
DRAVIK_KERNEL_TARGET inline void update_step(typename L::Vec av,
                                             typename L::Vec bv, const R& x,
                                             double* v, double* t,
                                             const R& x_next, Size k,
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

// v += a * x and, with kSquares, t += b * x^2; then, with kDot, the dot
// product of x_next with the updated v. All in one pass.
template <class L, bool kSquares, bool kDot, class R>
DRAVIK_KERNEL_TARGET double update_then_dot(double a, double b, R x,
                                            double* v, double* t, R x_next,
                                            Size n,
                                            const typename R::Cell* x_after) {
  typedef typename L::Vec Vec;
  const Size W = Steps<L>::kWidth;
  const Vec av = L::splat(a), bv = L::splat(b);
  Vec s0 = L::zero(), s1 = s0, s2 = s0, s3 = s0;
  Size k = 0;
  for (; k < Steps<L>::whole(n); k += Steps<L>::kStep) {
    if (kDot) DRAVIK_PREFETCH_STEP(L, x_next.cells, k, n, x_after);
    update_step<L, kSquares, kDot>(av, bv, x, v, t, x_next, k, s0);
    update_step<L, kSquares, kDot>(av, bv, x, v, t, x_next, k + W, s1);
    update_step<L, kSquares, kDot>(av, bv, x, v, t, x_next, k + 2 * W, s2);
    update_step<L, kSquares, kDot>(av, bv, x, v, t, x_next, k + 3 * W, s3);
  }
  double s = L::total(L::add(L::add(s0, s1), L::add(s2, s3)));
  for (; k < n; ++k) {
    const double xk = x.one(k);
    v[k] = v[k] + a * xk;
    if (kSquares) t[k] = t[k] + b * (xk * xk);
    if (kDot) s += x_next.one(k) * v[k];
  }
  return s;
}

// Accumulates lambda * x * v and lambda * x * x for the register at k.
template <class L, class R>
DRAVIK_KERNEL_TARGET inline void weighted_step(const R& x,
                                               const double* lambda,
                                               const double* v, Size k,
                                               typename L::Vec& with_v,
                                               typename L::Vec& of_squares) {
  typedef typename L::Vec Vec;
  const Vec xk = x.at(k);
  const Vec lx = L::mul(L::load(lambda + k), xk);
  with_v = L::mul_add(lx, L::load(v + k), with_v);
  of_squares = L::mul_add(lx, xk, of_squares);
}

// The weighted sums of x (against lambda and v); with kUpdate, v += a * y
// first for the same rows, reading y once.
template <class L, bool kUpdate, class R>
DRAVIK_KERNEL_TARGET WeightedDots weighted_loop(double a, R y, double* v,
                                                R x, const double* lambda,
                                                Size n,
                                                const typename R::Cell* x_after) {
  typedef typename L::Vec Vec;
  const Size W = Steps<L>::kWidth;
  const Vec av = L::splat(a);
  Vec a0 = L::zero(), a1 = a0, a2 = a0, a3 = a0;
  Vec b0 = a0, b1 = a0, b2 = a0, b3 = a0;
  Size k = 0;
  for (; k < Steps<L>::whole(n); k += Steps<L>::kStep) {
    DRAVIK_PREFETCH_STEP(L, x.cells, k, n, x_after);
    if (kUpdate) {
      for (Size q = 0; q < Steps<L>::kStep; q += W) {
        L::store(v + k + q, L::mul_add(av, y.at(k + q), L::load(v + k + q)));
      }
    }
    weighted_step<L>(x, lambda, v, k, a0, b0);
    weighted_step<L>(x, lambda, v, k + W, a1, b1);
    weighted_step<L>(x, lambda, v, k + 2 * W, a2, b2);
    weighted_step<L>(x, lambda, v, k + 3 * W, a3, b3);
  }
  WeightedDots r = {L::total(L::add(L::add(a0, a1), L::add(a2, a3))),
                    L::total(L::add(L::add(b0, b1), L::add(b2, b3)))};
  for (; k < n; ++k) {
    if (kUpdate) v[k] = v[k] + a * y.one(k);
    const double xk = x.one(k);
    const double lx = lambda[k] * xk;
    r.with_v += lx * v[k];
    r.of_squares += lx * xk;
  }
  return r;
}

// The columns of a whole matrix, for the loops over all of them.
template <class L>
struct PlainSet {
  typedef Plain<L> Reader;
  typedef double Cell;
  const double* X;
  Size n;
  DRAVIK_KERNEL_TARGET const double* cells(Size j) const { return X + j * n; }
  DRAVIK_KERNEL_TARGET Reader reader(Size j) const { return plain<L>(cells(j)); }
};

template <class L, class C>
struct StandardisedSet {
  typedef Standardised<L, C> Reader;
  typedef C Cell;
  const ColumnSet<C>* set;
  DRAVIK_KERNEL_TARGET const C* cells(Size j) const {
    const Size stored =
        set->columns == NULL ? j : static_cast<Size>(set->columns[j]);
    return set->base + stored * set->n;
  }
  DRAVIK_KERNEL_TARGET Reader reader(Size j) const {
    return standardised<L, C>(cells(j), set->z[j]);
  }
};

// u = X * a and v = (X o X) * b in one pass over X, without forming X o X.
template <class L, class Set>
DRAVIK_KERNEL_TARGET void products_loop(const Set& X, Size n, Size p,
                                        const double* a, const double* b,
                                        double* u, double* v) {
  typedef typename L::Vec Vec;
  typedef typename Set::Reader Reader;
  typedef typename Set::Cell Cell;
  const Size W = Steps<L>::kWidth;
  for (Size k = 0; k < n; ++k) u[k] = v[k] = 0.0;
  // Four columns at a time, so that u and v are loaded and stored once for
  // every four columns read.
  Size j = 0;
  for (; j < p - p % 4; j += 4) {
    const Reader x0 = X.reader(j), x1 = X.reader(j + 1), x2 = X.reader(j + 2),
                 x3 = X.reader(j + 3);
    // The columns of the next block, or of the single columns after it.
    const Cell* next[4];
    for (Size c = 0; c < 4; ++c) {
      next[c] = j + 4 + c < p ? X.cells(j + 4 + c) : NULL;
    }
    const Vec a0 = L::splat(a[j]), a1 = L::splat(a[j + 1]),
              a2 = L::splat(a[j + 2]), a3 = L::splat(a[j + 3]);
    const Vec b0 = L::splat(b[j]), b1 = L::splat(b[j + 1]),
              b2 = L::splat(b[j + 2]), b3 = L::splat(b[j + 3]);
    Size k = 0;
    for (; k < Steps<L>::whole(n); k += Steps<L>::kStep) {
      DRAVIK_PREFETCH_STEP(L, x0.cells, k, n, next[0]);
      DRAVIK_PREFETCH_STEP(L, x1.cells, k, n, next[1]);
      DRAVIK_PREFETCH_STEP(L, x2.cells, k, n, next[2]);
      DRAVIK_PREFETCH_STEP(L, x3.cells, k, n, next[3]);
      for (Size q = k; q < k + Steps<L>::kStep; q += W) {
        const Vec y0 = x0.at(q), y1 = x1.at(q), y2 = x2.at(q), y3 = x3.at(q);
        L::store(u + q, L::add(L::load(u + q),
                               L::add(L::mul_add(y0, a0, L::mul(y1, a1)),
                                      L::mul_add(y2, a2, L::mul(y3, a3)))));
        L::store(v + q,
                 L::add(L::load(v + q),
                        L::add(L::mul_add(L::mul(y0, y0), b0,
                                          L::mul(L::mul(y1, y1), b1)),
                               L::mul_add(L::mul(y2, y2), b2,
                                          L::mul(L::mul(y3, y3), b3)))));
      }
    }
    for (; k < n; ++k) {
      const double z0 = x0.one(k), z1 = x1.one(k), z2 = x2.one(k),
                   z3 = x3.one(k);
      u[k] += (z0 * a[j] + z1 * a[j + 1]) + (z2 * a[j + 2] + z3 * a[j + 3]);
      v[k] += ((z0 * z0) * b[j] + (z1 * z1) * b[j + 1]) +
              ((z2 * z2) * b[j + 2] + (z3 * z3) * b[j + 3]);
    }
  }
  for (; j < p; ++j) {
    const Reader x = X.reader(j);
    for (Size k = 0; k < n; ++k) {
      const double z = x.one(k);
      u[k] += z * a[j];
      v[k] += (z * z) * b[j];
    }
  }
}

// One pass over X for a fit's set-up: Xty[j] = column j . y,
// sum_sq[j] = column j . column j (skipped when sum_sq is NULL) and
// Xw = X * w.
template <class L, class Set>
DRAVIK_KERNEL_TARGET void setup_loop(const Set& X, Size n, Size p,
                                     const double* y, const double* w,
                                     double* Xty, double* sum_sq, double* Xw) {
  typedef typename L::Vec Vec;
  typedef typename Set::Reader Reader;
  const Size W = Steps<L>::kWidth;
  for (Size k = 0; k < n; ++k) Xw[k] = 0.0;
  for (Size j = 0; j < p; ++j) {
    const Reader x = X.reader(j);
    const Vec wj = L::splat(w[j]);
    Vec d0 = L::zero(), d1 = d0, q0 = d0, q1 = d0;
    Size k = 0;
    const typename Set::Cell* x_after = j + 1 < p ? X.cells(j + 1) : NULL;
    for (; k < Steps<L>::whole(n); k += Steps<L>::kStep) {
      DRAVIK_PREFETCH_STEP(L, x.cells, k, n, x_after);
      for (Size q = k; q < k + Steps<L>::kStep; q += 2 * W) {
        const Vec x0 = x.at(q), x1 = x.at(q + W);
        d0 = L::mul_add(x0, L::load(y + q), d0);
        d1 = L::mul_add(x1, L::load(y + q + W), d1);
        q0 = L::mul_add(x0, x0, q0);
        q1 = L::mul_add(x1, x1, q1);
        L::store(Xw + q, L::mul_add(x0, wj, L::load(Xw + q)));
        L::store(Xw + q + W, L::mul_add(x1, wj, L::load(Xw + q + W)));
      }
    }
    double d = L::total(L::add(d0, d1)), s = L::total(L::add(q0, q1));
    for (; k < n; ++k) {
      const double z = x.one(k);
      d += z * y[k];
      s += z * z;
      Xw[k] += z * w[j];
    }
    Xty[j] = d;
    if (sum_sq != NULL) sum_sq[j] = s;
  }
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
  return weighted_loop<L, false>(0.0, plain<L>(NULL), const_cast<double*>(v),
                                 plain<L>(x), lambda, n, x_after);
}

template <class L>
DRAVIK_KERNEL_TARGET WeightedDots axpy_then_weighted_dots_loop(
    double a, const double* x, double* v, const double* x_next,
    const double* lambda, Size n, const double* x_after) {
  return weighted_loop<L, true>(a, plain<L>(x), v, plain<L>(x_next), lambda,
                                n, x_after);
}

template <class L>
DRAVIK_KERNEL_TARGET void plain_products_loop(const double* X, Size n, Size p,
                                              const double* a, const double* b,
                                              double* u, double* v) {
  const PlainSet<L> set = {X, n};
  products_loop<L>(set, n, p, a, b, u, v);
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

template <class L, class C>
DRAVIK_KERNEL_TARGET WeightedDots standard_weighted(
    double a, const C* y, Affine zy, double* v, const C* x, Affine zx,
    const double* lambda, Size n, const C* x_after) {
  const Standardised<L, C> r = standardised<L, C>(x, zx);
  if (y == NULL) {
    return weighted_loop<L, false>(0.0, r, v, r, lambda, n, x_after);
  }
  return weighted_loop<L, true>(a, standardised<L, C>(y, zy), v, r, lambda, n,
                                x_after);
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
                   &plain_setup_loop<L>,
                   standard_kernels_of<L, double>(),
                   standard_kernels_of<L, unsigned char>()};
  return t;
}

}  // namespace
}  // namespace dravik
