#include "kernels.h"

#include <algorithm>
#include <cstring>

namespace dravik {

namespace {

using arma::uword;

// Two doubles in one SIMD register where the compiler has generic vectors
// (SSE2 on x86-64, NEON on arm64). The sums need explicit vectors: the
// compiler may not reorder floating-point additions by itself.
#if defined(__GNUC__)
typedef double Pair __attribute__((vector_size(16)));
inline Pair splat(double a) {
  Pair r = {a, a};
  return r;
}
inline double total(Pair v) { return v[0] + v[1]; }
#define DRAVIK_PREFETCH(address) __builtin_prefetch(address)
#else
struct Pair {
  double lo, hi;
};
inline Pair operator+(Pair a, Pair b) { return Pair{a.lo + b.lo, a.hi + b.hi}; }
inline Pair operator*(Pair a, Pair b) { return Pair{a.lo * b.lo, a.hi * b.hi}; }
inline Pair& operator+=(Pair& a, Pair b) { return a = a + b; }
inline Pair splat(double a) { return Pair{a, a}; }
inline double total(Pair v) { return v.lo + v.hi; }
#define DRAVIK_PREFETCH(address) ((void)(address))
#endif

inline Pair load(const double* p) {
  Pair r;
  std::memcpy(&r, p, sizeof r);
  return r;
}
inline void store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }

// One loop step covers a 64-byte cache line of each column it reads.
const uword kStep = 8;
// The rows covered by whole loop steps (k + kStep <= n could wrap around).
inline uword whole_steps(uword n) { return n - n % kStep; }

// The hardware prefetcher restarts at every new column; asking 2 KiB ahead,
// and near the end of a column for the start of the one read after it,
// keeps X streaming at close to full bandwidth.
const uword kAhead = 256;

// The address to prefetch at step k of column x. A function that only
// prefetched would count as free of side effects, and GCC drops calls to it.
inline const double* ahead_of(const double* x, uword k, uword n,
                              const double* x_after) {
  const uword ahead = k + kAhead;
  if (ahead < n) return x + ahead;
  if (x_after != NULL && ahead - n < n) return x_after + (ahead - n);
  return x + k;
}

}  // namespace

double column_dot(const double* x, const double* v, uword n,
                  const double* x_after) {
  Pair s0 = splat(0.0), s1 = s0, s2 = s0, s3 = s0;
  uword k = 0;
  for (; k < whole_steps(n); k += kStep) {
    DRAVIK_PREFETCH(ahead_of(x, k, n, x_after));
    s0 += load(x + k) * load(v + k);
    s1 += load(x + k + 2) * load(v + k + 2);
    s2 += load(x + k + 4) * load(v + k + 4);
    s3 += load(x + k + 6) * load(v + k + 6);
  }
  double s = total((s0 + s1) + (s2 + s3));
  for (; k < n; ++k) s += x[k] * v[k];
  return s;
}

namespace {

// One lane pair of update_then_dot at row k.
template <bool kSquares, bool kDot>
inline void update_step(Pair av, Pair bv, const double* x, double* v,
                        double* t, const double* x_next, uword k, Pair& sum) {
  const Pair xk = load(x + k);
  const Pair vk = load(v + k) + av * xk;
  store(v + k, vk);
  if (kSquares) store(t + k, load(t + k) + bv * (xk * xk));
  if (kDot) sum += load(x_next + k) * vk;
}

// v += a * x and, with kSquares, t += b * x^2; then, with kDot, the dot
// product of x_next with the updated v. All in one pass.
template <bool kSquares, bool kDot>
double update_then_dot(double a, double b, const double* x, double* v,
                       double* t, const double* x_next, uword n,
                       const double* x_after) {
  const Pair av = splat(a), bv = splat(b);
  Pair s0 = splat(0.0), s1 = s0, s2 = s0, s3 = s0;
  uword k = 0;
  for (; k < whole_steps(n); k += kStep) {
    if (kDot) DRAVIK_PREFETCH(ahead_of(x_next, k, n, x_after));
    update_step<kSquares, kDot>(av, bv, x, v, t, x_next, k, s0);
    update_step<kSquares, kDot>(av, bv, x, v, t, x_next, k + 2, s1);
    update_step<kSquares, kDot>(av, bv, x, v, t, x_next, k + 4, s2);
    update_step<kSquares, kDot>(av, bv, x, v, t, x_next, k + 6, s3);
  }
  double s = total((s0 + s1) + (s2 + s3));
  for (; k < n; ++k) {
    v[k] = v[k] + a * x[k];
    if (kSquares) t[k] = t[k] + b * (x[k] * x[k]);
    if (kDot) s += x_next[k] * v[k];
  }
  return s;
}

}  // namespace

double axpy_then_dot(double a, const double* x, double* v,
                     const double* x_next, uword n, const double* x_after) {
  return update_then_dot<false, true>(a, 0.0, x, v, NULL, x_next, n, x_after);
}

void axpy(double a, const double* x, double* v, uword n) {
  update_then_dot<false, false>(a, 0.0, x, v, NULL, NULL, n, NULL);
}

double axpy_squares_then_dot(double a, double b, const double* x, double* v,
                             double* t, const double* x_next, uword n,
                             const double* x_after) {
  return update_then_dot<true, true>(a, b, x, v, t, x_next, n, x_after);
}

void axpy_squares(double a, double b, const double* x, double* v, double* t,
                  uword n) {
  update_then_dot<true, false>(a, b, x, v, t, NULL, n, NULL);
}

namespace {

// Accumulates lambda * x * v and lambda * x * x for the two lanes at k.
inline void weighted_step(const double* x, const double* lambda,
                          const double* v, uword k, Pair& with_v,
                          Pair& of_squares) {
  const Pair xk = load(x + k);
  const Pair lx = load(lambda + k) * xk;
  with_v += lx * load(v + k);
  of_squares += lx * xk;
}

}  // namespace

WeightedDots weighted_dots(const double* x, const double* lambda,
                           const double* v, uword n, const double* x_after) {
  Pair a0 = splat(0.0), a1 = a0, a2 = a0, a3 = a0;
  Pair b0 = a0, b1 = a0, b2 = a0, b3 = a0;
  uword k = 0;
  for (; k < whole_steps(n); k += kStep) {
    DRAVIK_PREFETCH(ahead_of(x, k, n, x_after));
    weighted_step(x, lambda, v, k, a0, b0);
    weighted_step(x, lambda, v, k + 2, a1, b1);
    weighted_step(x, lambda, v, k + 4, a2, b2);
    weighted_step(x, lambda, v, k + 6, a3, b3);
  }
  WeightedDots r = {total((a0 + a1) + (a2 + a3)), total((b0 + b1) + (b2 + b3))};
  for (; k < n; ++k) {
    const double lx = lambda[k] * x[k];
    r.with_v += lx * v[k];
    r.of_squares += lx * x[k];
  }
  return r;
}

WeightedDots axpy_then_weighted_dots(double a, const double* x, double* v,
                                     const double* x_next,
                                     const double* lambda, uword n,
                                     const double* x_after) {
  const Pair av = splat(a);
  Pair a0 = splat(0.0), a1 = a0, a2 = a0, a3 = a0;
  Pair b0 = a0, b1 = a0, b2 = a0, b3 = a0;
  uword k = 0;
  for (; k < whole_steps(n); k += kStep) {
    DRAVIK_PREFETCH(ahead_of(x_next, k, n, x_after));
    for (uword q = 0; q < kStep; q += 2) {
      store(v + k + q, load(v + k + q) + av * load(x + k + q));
    }
    weighted_step(x_next, lambda, v, k, a0, b0);
    weighted_step(x_next, lambda, v, k + 2, a1, b1);
    weighted_step(x_next, lambda, v, k + 4, a2, b2);
    weighted_step(x_next, lambda, v, k + 6, a3, b3);
  }
  WeightedDots r = {total((a0 + a1) + (a2 + a3)), total((b0 + b1) + (b2 + b3))};
  for (; k < n; ++k) {
    v[k] = v[k] + a * x[k];
    const double lx = lambda[k] * x_next[k];
    r.with_v += lx * v[k];
    r.of_squares += lx * x_next[k];
  }
  return r;
}

void products_with_x_and_square(const arma::mat& X, const double* a,
                                const double* b, double* u, double* v) {
  const uword n = X.n_rows;
  const uword p = X.n_cols;
  std::fill(u, u + n, 0.0);
  std::fill(v, v + n, 0.0);
  // Four columns at a time, so that u and v are loaded and stored once for
  // every four columns read.
  uword j = 0;
  for (; j < p - p % 4; j += 4) {
    const double* x0 = X.colptr(j);
    const double* x1 = X.colptr(j + 1);
    const double* x2 = X.colptr(j + 2);
    const double* x3 = X.colptr(j + 3);
    // The columns of the next block, or of the single columns after it.
    const double* next[4];
    for (uword c = 0; c < 4; ++c) {
      next[c] = j + 4 + c < p ? X.colptr(j + 4 + c) : NULL;
    }
    const Pair a0 = splat(a[j]), a1 = splat(a[j + 1]), a2 = splat(a[j + 2]),
               a3 = splat(a[j + 3]);
    const Pair b0 = splat(b[j]), b1 = splat(b[j + 1]), b2 = splat(b[j + 2]),
               b3 = splat(b[j + 3]);
    uword k = 0;
    for (; k < whole_steps(n); k += kStep) {
      DRAVIK_PREFETCH(ahead_of(x0, k, n, next[0]));
      DRAVIK_PREFETCH(ahead_of(x1, k, n, next[1]));
      DRAVIK_PREFETCH(ahead_of(x2, k, n, next[2]));
      DRAVIK_PREFETCH(ahead_of(x3, k, n, next[3]));
      for (uword q = k; q < k + kStep; q += 2) {
        const Pair y0 = load(x0 + q), y1 = load(x1 + q), y2 = load(x2 + q),
                   y3 = load(x3 + q);
        store(u + q, load(u + q) + ((y0 * a0 + y1 * a1) + (y2 * a2 + y3 * a3)));
        store(v + q, load(v + q) + (((y0 * y0) * b0 + (y1 * y1) * b1) +
                                    ((y2 * y2) * b2 + (y3 * y3) * b3)));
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
    const double* x = X.colptr(j);
    for (uword k = 0; k < n; ++k) {
      u[k] += x[k] * a[j];
      v[k] += (x[k] * x[k]) * b[j];
    }
  }
}

void setup_products(const arma::mat& X, const double* y, const double* w,
                    double* Xty, double* sum_sq, double* Xw) {
  const uword n = X.n_rows;
  std::fill(Xw, Xw + n, 0.0);
  for (uword j = 0; j < X.n_cols; ++j) {
    const double* x = X.colptr(j);
    const Pair wj = splat(w[j]);
    Pair d0 = splat(0.0), d1 = d0, q0 = d0, q1 = d0;
    uword k = 0;
    const double* x_after = j + 1 < X.n_cols ? X.colptr(j + 1) : NULL;
    for (; k < whole_steps(n); k += kStep) {
      DRAVIK_PREFETCH(ahead_of(x, k, n, x_after));
      for (uword q = k; q < k + kStep; q += 4) {
        const Pair x0 = load(x + q), x1 = load(x + q + 2);
        d0 += x0 * load(y + q);
        d1 += x1 * load(y + q + 2);
        q0 += x0 * x0;
        q1 += x1 * x1;
        store(Xw + q, load(Xw + q) + x0 * wj);
        store(Xw + q + 2, load(Xw + q + 2) + x1 * wj);
      }
    }
    double d = total(d0 + d1), s = total(q0 + q1);
    for (; k < n; ++k) {
      d += x[k] * y[k];
      s += x[k] * x[k];
      Xw[k] += x[k] * w[j];
    }
    Xty[j] = d;
    if (sum_sq != NULL) sum_sq[j] = s;
  }
}

}  // namespace dravik
