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

// Bytes of a cache line, in doubles: the prefetch asks once per line.
const Size kLine = 8;

// The hardware prefetcher restarts at every new column; asking 2 KiB ahead,
// and near the end of a column for the start of the one read after it,
// keeps X streaming at close to full bandwidth.
const Size kAhead = 256;

// The address to prefetch at row k of column x.
DRAVIK_KERNEL_TARGET inline const double* ahead_of(const double* x, Size k,
                                                   Size n,
                                                   const double* x_after) {
  const Size ahead = k + kAhead;
  if (ahead < n) return x + ahead;
  if (x_after != NULL && ahead - n < n) return x_after + (ahead - n);
  return x + k;
}

// One loop step covers four registers of each column it reads (one cache
// line at two lanes); the rows of whole steps (k + step <= n could wrap).
template <class L>
struct Steps {
  static const Size kWidth = L::kWidth;
  static const Size kStep = 4 * L::kWidth;
  static_assert(kStep <= 2 * kLine, "a loop step prefetches two lines");
  static Size whole(Size n) { return n - n % kStep; }
};

// Prefetches for the cache lines of one loop step of column x. A macro, not
// a function: a function that only prefetches counts as free of side
// effects, and GCC drops calls to it before it would inline them.
// A step covers one or two cache lines.
#define DRAVIK_PREFETCH_STEP(L, x, k, n, x_after)                         \
  do {                                                                    \
    DRAVIK_PREFETCH(ahead_of(x, (k), n, x_after));                        \
    if (Steps<L>::kStep > kLine) {                                        \
      DRAVIK_PREFETCH(ahead_of(x, (k) + kLine, n, x_after));              \
    }                                                                     \
  } while (0)

template <class L>
DRAVIK_KERNEL_TARGET double column_dot_loop(const double* x, const double* v,
                                            Size n, const double* x_after) {
  typedef typename L::Vec Vec;
  const Size W = Steps<L>::kWidth;
  Vec s0 = L::zero(), s1 = s0, s2 = s0, s3 = s0;
  Size k = 0;
  for (; k < Steps<L>::whole(n); k += Steps<L>::kStep) {
    DRAVIK_PREFETCH_STEP(L, x, k, n, x_after);
    s0 = L::mul_add(L::load(x + k), L::load(v + k), s0);
    s1 = L::mul_add(L::load(x + k + W), L::load(v + k + W), s1);
    s2 = L::mul_add(L::load(x + k + 2 * W), L::load(v + k + 2 * W), s2);
    s3 = L::mul_add(L::load(x + k + 3 * W), L::load(v + k + 3 * W), s3);
  }
  double s = L::total(L::add(L::add(s0, s1), L::add(s2, s3)));
  for (; k < n; ++k) s += x[k] * v[k];
  return s;
}

// One register of update_then_dot at row k.
template <class L, bool kSquares, bool kDot>
DRAVIK_KERNEL_TARGET inline void update_step(typename L::Vec av,
                                             typename L::Vec bv,
                                             const double* x, double* v,
                                             double* t, const double* x_next,
                                             Size k, typename L::Vec& sum) {
  typedef typename L::Vec Vec;
  const Vec xk = L::load(x + k);
  const Vec vk = L::mul_add(av, xk, L::load(v + k));
  L::store(v + k, vk);
  if (kSquares) {
    L::store(t + k, L::mul_add(bv, L::mul(xk, xk), L::load(t + k)));
  }
  if (kDot) sum = L::mul_add(L::load(x_next + k), vk, sum);
}

// v += a * x and, with kSquares, t += b * x^2; then, with kDot, the dot
// product of x_next with the updated v. All in one pass.
template <class L, bool kSquares, bool kDot>
DRAVIK_KERNEL_TARGET double update_then_dot(double a, double b,
                                            const double* x, double* v,
                                            double* t, const double* x_next,
                                            Size n, const double* x_after) {
  typedef typename L::Vec Vec;
  const Size W = Steps<L>::kWidth;
  const Vec av = L::splat(a), bv = L::splat(b);
  Vec s0 = L::zero(), s1 = s0, s2 = s0, s3 = s0;
  Size k = 0;
  for (; k < Steps<L>::whole(n); k += Steps<L>::kStep) {
    if (kDot) DRAVIK_PREFETCH_STEP(L, x_next, k, n, x_after);
    update_step<L, kSquares, kDot>(av, bv, x, v, t, x_next, k, s0);
    update_step<L, kSquares, kDot>(av, bv, x, v, t, x_next, k + W, s1);
    update_step<L, kSquares, kDot>(av, bv, x, v, t, x_next, k + 2 * W, s2);
    update_step<L, kSquares, kDot>(av, bv, x, v, t, x_next, k + 3 * W, s3);
  }
  double s = L::total(L::add(L::add(s0, s1), L::add(s2, s3)));
  for (; k < n; ++k) {
    v[k] = v[k] + a * x[k];
    if (kSquares) t[k] = t[k] + b * (x[k] * x[k]);
    if (kDot) s += x_next[k] * v[k];
  }
  return s;
}

template <class L>
DRAVIK_KERNEL_TARGET double axpy_then_dot_loop(double a, const double* x,
                                               double* v, const double* x_next,
                                               Size n, const double* x_after) {
  return update_then_dot<L, false, true>(a, 0.0, x, v, NULL, x_next, n,
                                         x_after);
}

template <class L>
DRAVIK_KERNEL_TARGET void axpy_loop(double a, const double* x, double* v,
                                    Size n) {
  update_then_dot<L, false, false>(a, 0.0, x, v, NULL, NULL, n, NULL);
}

template <class L>
DRAVIK_KERNEL_TARGET double axpy_squares_then_dot_loop(
    double a, double b, const double* x, double* v, double* t,
    const double* x_next, Size n, const double* x_after) {
  return update_then_dot<L, true, true>(a, b, x, v, t, x_next, n, x_after);
}

template <class L>
DRAVIK_KERNEL_TARGET void axpy_squares_loop(double a, double b,
                                            const double* x, double* v,
                                            double* t, Size n) {
  update_then_dot<L, true, false>(a, b, x, v, t, NULL, n, NULL);
}

// Accumulates lambda * x * v and lambda * x * x for the register at k.
template <class L>
DRAVIK_KERNEL_TARGET inline void weighted_step(const double* x,
                                               const double* lambda,
                                               const double* v, Size k,
                                               typename L::Vec& with_v,
                                               typename L::Vec& of_squares) {
  typedef typename L::Vec Vec;
  const Vec xk = L::load(x + k);
  const Vec lx = L::mul(L::load(lambda + k), xk);
  with_v = L::mul_add(lx, L::load(v + k), with_v);
  of_squares = L::mul_add(lx, xk, of_squares);
}

// The weighted sums of x (against lambda and v) over the whole steps; with
// a != 0 or not, v += a * y first for the same rows, reading y once.
template <class L, bool kUpdate>
DRAVIK_KERNEL_TARGET WeightedDots weighted_loop(double a, const double* y,
                                                double* v, const double* x,
                                                const double* lambda, Size n,
                                                const double* x_after) {
  typedef typename L::Vec Vec;
  const Size W = Steps<L>::kWidth;
  const Vec av = L::splat(a);
  Vec a0 = L::zero(), a1 = a0, a2 = a0, a3 = a0;
  Vec b0 = a0, b1 = a0, b2 = a0, b3 = a0;
  Size k = 0;
  for (; k < Steps<L>::whole(n); k += Steps<L>::kStep) {
    DRAVIK_PREFETCH_STEP(L, x, k, n, x_after);
    if (kUpdate) {
      for (Size q = 0; q < Steps<L>::kStep; q += W) {
        L::store(v + k + q,
                 L::mul_add(av, L::load(y + k + q), L::load(v + k + q)));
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
    if (kUpdate) v[k] = v[k] + a * y[k];
    const double lx = lambda[k] * x[k];
    r.with_v += lx * v[k];
    r.of_squares += lx * x[k];
  }
  return r;
}

template <class L>
DRAVIK_KERNEL_TARGET WeightedDots weighted_dots_loop(const double* x,
                                                     const double* lambda,
                                                     const double* v, Size n,
                                                     const double* x_after) {
  // v is only read when there is no update.
  return weighted_loop<L, false>(0.0, NULL, const_cast<double*>(v), x, lambda,
                                 n, x_after);
}

template <class L>
DRAVIK_KERNEL_TARGET WeightedDots axpy_then_weighted_dots_loop(
    double a, const double* x, double* v, const double* x_next,
    const double* lambda, Size n, const double* x_after) {
  return weighted_loop<L, true>(a, x, v, x_next, lambda, n, x_after);
}

// u = X * a and v = (X o X) * b in one pass over X, without forming X o X.
template <class L>
DRAVIK_KERNEL_TARGET void products_loop(const double* X, Size n, Size p,
                                        const double* a, const double* b,
                                        double* u, double* v) {
  typedef typename L::Vec Vec;
  const Size W = Steps<L>::kWidth;
  for (Size k = 0; k < n; ++k) u[k] = v[k] = 0.0;
  // Four columns at a time, so that u and v are loaded and stored once for
  // every four columns read.
  Size j = 0;
  for (; j < p - p % 4; j += 4) {
    const double* x0 = X + j * n;
    const double* x1 = x0 + n;
    const double* x2 = x1 + n;
    const double* x3 = x2 + n;
    // The columns of the next block, or of the single columns after it.
    const double* next[4];
    for (Size c = 0; c < 4; ++c) next[c] = j + 4 + c < p ? x3 + (c + 1) * n : NULL;
    const Vec a0 = L::splat(a[j]), a1 = L::splat(a[j + 1]),
              a2 = L::splat(a[j + 2]), a3 = L::splat(a[j + 3]);
    const Vec b0 = L::splat(b[j]), b1 = L::splat(b[j + 1]),
              b2 = L::splat(b[j + 2]), b3 = L::splat(b[j + 3]);
    Size k = 0;
    for (; k < Steps<L>::whole(n); k += Steps<L>::kStep) {
      DRAVIK_PREFETCH_STEP(L, x0, k, n, next[0]);
      DRAVIK_PREFETCH_STEP(L, x1, k, n, next[1]);
      DRAVIK_PREFETCH_STEP(L, x2, k, n, next[2]);
      DRAVIK_PREFETCH_STEP(L, x3, k, n, next[3]);
      for (Size q = k; q < k + Steps<L>::kStep; q += W) {
        const Vec y0 = L::load(x0 + q), y1 = L::load(x1 + q),
                  y2 = L::load(x2 + q), y3 = L::load(x3 + q);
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
      u[k] += (x0[k] * a[j] + x1[k] * a[j + 1]) +
              (x2[k] * a[j + 2] + x3[k] * a[j + 3]);
      v[k] += ((x0[k] * x0[k]) * b[j] + (x1[k] * x1[k]) * b[j + 1]) +
              ((x2[k] * x2[k]) * b[j + 2] + (x3[k] * x3[k]) * b[j + 3]);
    }
  }
  for (; j < p; ++j) {
    const double* x = X + j * n;
    for (Size k = 0; k < n; ++k) {
      u[k] += x[k] * a[j];
      v[k] += (x[k] * x[k]) * b[j];
    }
  }
}

// One pass over X for a fit's set-up: Xty[j] = column j . y,
// sum_sq[j] = column j . column j (skipped when sum_sq is NULL) and
// Xw = X * w.
template <class L>
DRAVIK_KERNEL_TARGET void setup_loop(const double* X, Size n, Size p,
                                     const double* y, const double* w,
                                     double* Xty, double* sum_sq, double* Xw) {
  typedef typename L::Vec Vec;
  const Size W = Steps<L>::kWidth;
  for (Size k = 0; k < n; ++k) Xw[k] = 0.0;
  for (Size j = 0; j < p; ++j) {
    const double* x = X + j * n;
    const Vec wj = L::splat(w[j]);
    Vec d0 = L::zero(), d1 = d0, q0 = d0, q1 = d0;
    Size k = 0;
    const double* x_after = j + 1 < p ? x + n : NULL;
    for (; k < Steps<L>::whole(n); k += Steps<L>::kStep) {
      DRAVIK_PREFETCH_STEP(L, x, k, n, x_after);
      for (Size q = k; q < k + Steps<L>::kStep; q += 2 * W) {
        const Vec x0 = L::load(x + q), x1 = L::load(x + q + W);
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
      d += x[k] * y[k];
      s += x[k] * x[k];
      Xw[k] += x[k] * w[j];
    }
    Xty[j] = d;
    if (sum_sq != NULL) sum_sq[j] = s;
  }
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
                   &products_loop<L>,
                   &setup_loop<L>};
  return t;
}

}  // namespace
}  // namespace dravik
