// The passes over a whole matrix: a fit's set-up (X'y, the columns' squared
// norms and X w) and the products X a and (X o X) b, each in one pass over
// X, four columns at a time where the accumulators allow. Same rules as
// kernel_loops.h (internal linkage, one copy per instruction set).
#ifndef DRAVIK_KERNEL_PASSES_H
#define DRAVIK_KERNEL_PASSES_H

#include "kernel_readers.h"

namespace dravik {
namespace {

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

// The rows of one step of products_loop, for four columns.
template <class L, class Reader>
struct ProductsStep {
  typedef typename L::Vec Vec;
  Reader x0, x1, x2, x3;
  Vec a0, a1, a2, a3, b0, b1, b2, b3;
  double* u;
  double* v;
  DRAVIK_STEP void operator()(Size k) {
    for (Size q = k; q < k + Steps<L>::kStep; q += Steps<L>::kWidth) {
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
};

// The four columns j to j + 3 of products_range(), added into u and v.
// Streamed, the columns come from memory: the steps prefetch ahead in them
// and, near their ends, at the columns read after them (next). Else they
// were just read and sit in cache, where a prefetch only costs.
template <class L, bool kStreamed, class Set>
DRAVIK_STEP void products_block(const Set& X, Size n, Size j,
                                const double* a, const double* b, double* u,
                                double* v,
                                const typename Set::Cell* const* next) {
  typedef typename Set::Reader Reader;
  typedef typename Set::Cell Cell;
  const Size kAhead = kAheadBytes / sizeof(Cell);
  const Size kLineCells = kLineBytes / sizeof(Cell);
  ProductsStep<L, Reader> step = {
      X.reader(j),        X.reader(j + 1),    X.reader(j + 2),
      X.reader(j + 3),    L::splat(a[j]),     L::splat(a[j + 1]),
      L::splat(a[j + 2]), L::splat(a[j + 3]), L::splat(b[j]),
      L::splat(b[j + 1]), L::splat(b[j + 2]), L::splat(b[j + 3]),
      u,                  v};
  const Reader& x0 = step.x0;
  const Reader& x1 = step.x1;
  const Reader& x2 = step.x2;
  const Reader& x3 = step.x3;
  Size k = 0;
  if (kStreamed) {
    // As each_step(): the steps whose prefetches stay in the columns first,
    // a prefetch for each line of each column.
    const Size inside = n > kAhead + Steps<L>::kStep
                            ? n - kAhead - Steps<L>::kStep
                            : 0;
    for (; k < inside; k += Steps<L>::kStep) {
      if (k % kLineCells < Steps<L>::kStep) {
        for (Size line = 0; line < Steps<L>::kStep; line += kLineCells) {
          DRAVIK_PREFETCH(x0.cells + k + kAhead + line);
          DRAVIK_PREFETCH(x1.cells + k + kAhead + line);
          DRAVIK_PREFETCH(x2.cells + k + kAhead + line);
          DRAVIK_PREFETCH(x3.cells + k + kAhead + line);
        }
      }
      step(k);
    }
    for (; k < Steps<L>::whole(n); k += Steps<L>::kStep) {
      DRAVIK_PREFETCH_STEP(L, x0.cells, k, n, next[0]);
      DRAVIK_PREFETCH_STEP(L, x1.cells, k, n, next[1]);
      DRAVIK_PREFETCH_STEP(L, x2.cells, k, n, next[2]);
      DRAVIK_PREFETCH_STEP(L, x3.cells, k, n, next[3]);
      step(k);
    }
  } else {
    for (; k < Steps<L>::whole(n); k += Steps<L>::kStep) step(k);
  }
  for (; k < n; ++k) {
    const double z0 = x0.one(k), z1 = x1.one(k), z2 = x2.one(k),
                 z3 = x3.one(k);
    u[k] += (z0 * a[j] + z1 * a[j + 1]) + (z2 * a[j + 2] + z3 * a[j + 3]);
    v[k] += ((z0 * z0) * b[j] + (z1 * z1) * b[j + 1]) +
            ((z2 * z2) * b[j + 2] + (z3 * z3) * b[j + 3]);
  }
}

// Adds columns j_begin to j_end - 1 of X a into u and of (X o X) b into v,
// in the order of the whole pass below: four columns at a time from column
// 0, so that u and v are loaded and stored once for every four columns
// read, then the last p % 4 one at a time. j_begin must be a multiple of
// 4, and so must j_end unless it is p; a pass over all columns in ranges
// adds every entry in the same order as one range would, to the last bit.
template <class L, bool kStreamed, class Set>
DRAVIK_KERNEL_TARGET void products_range(const Set& X, Size n, Size p,
                                         Size j_begin, Size j_end,
                                         const double* a, const double* b,
                                         double* u, double* v) {
  typedef typename Set::Reader Reader;
  typedef typename Set::Cell Cell;
  const Size blocks_end = p - p % 4;
  Size j = j_begin;
  for (; j + 4 <= j_end && j < blocks_end; j += 4) {
    // The columns of the next block, or of the single columns after it.
    const Cell* next[4];
    for (Size c = 0; c < 4; ++c) {
      next[c] = j + 4 + c < p ? X.cells(j + 4 + c) : NULL;
    }
    products_block<L, kStreamed>(X, n, j, a, b, u, v, next);
  }
  for (; j < j_end; ++j) {
    const Reader x = X.reader(j);
    for (Size k = 0; k < n; ++k) {
      const double z = x.one(k);
      u[k] += z * a[j];
      v[k] += (z * z) * b[j];
    }
  }
}

// u = X * a and v = (X o X) * b in one pass over X, without forming X o X.
template <class L, class Set>
DRAVIK_KERNEL_TARGET void products_loop(const Set& X, Size n, Size p,
                                        const double* a, const double* b,
                                        double* u, double* v) {
  for (Size k = 0; k < n; ++k) u[k] = v[k] = 0.0;
  products_range<L, true>(X, n, p, 0, p, a, b, u, v);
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

}  // namespace
}  // namespace dravik

#endif
