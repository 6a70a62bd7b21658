// What the column kernels share: the prefetch of the cells ahead, the
// step of a loop over rows, and the readers that load a column's cells
// into registers (a plain column, or a standardised one). Included by
// kernel_passes.h and kernel_loops.h, with DRAVIK_KERNEL_TARGET defined by
// the source that compiles them (see kernel_loops.h).
#ifndef DRAVIK_KERNEL_READERS_H
#define DRAVIK_KERNEL_READERS_H

#ifndef DRAVIK_KERNEL_TARGET
#error "define DRAVIK_KERNEL_TARGET before including kernel_readers.h"
#endif

#include <cstddef>

#include "kernel_table.h"

#if defined(__GNUC__)
#define DRAVIK_PREFETCH(address) __builtin_prefetch(address)
#else
#define DRAVIK_PREFETCH(address) ((void)(address))
#endif

// A loop's step is a small object whose state lives in registers only once
// it is inlined into the loop: GCC leaves a step called twice (from the
// blocks and from the rest) out of line, with its sums in memory.
#if defined(__GNUC__)
#define DRAVIK_STEP DRAVIK_KERNEL_TARGET __attribute__((always_inline)) inline
#else
#define DRAVIK_STEP DRAVIK_KERNEL_TARGET inline
#endif

namespace dravik {
namespace {

typedef std::size_t Size;

// Bytes of a cache line: the prefetch asks once per line of doubles.
const Size kLineBytes = 64;

// The hardware prefetcher restarts at every new column; asking 4 KiB ahead,
// and near the end of a column for the start of the one read after it,
// keeps X streaming at close to full bandwidth (2 KiB left the sweeps
// waiting on X when other processes share the memory bus).
const Size kAheadBytes = 4096;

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

// Runs step(k) for every whole step of rows of a column of n cells, in
// order, prefetching ahead of `ahead` (none when NULL) and, near its end,
// of x_after; returns the first row of the rest (fewer than a step), which
// the caller finishes one row at a time. The steps whose prefetch stays in
// the column run first, without the test of where it lands: that test is
// about a third of a step's instructions, and a sweep streaming X from
// memory runs a tenth faster without it. Cells smaller than a step's line
// are prefetched once a line, not at every step.
template <class L, class C, class Step>
DRAVIK_STEP Size each_step(Step& step, const C* ahead, Size n,
                           const C* x_after) {
  const Size kStep = Steps<L>::kStep;
  const Size kAhead = kAheadBytes / sizeof(C);
  const Size kLineCells = kLineBytes / sizeof(C);
  const Size kEvery = kStep < kLineCells ? kLineCells / kStep : 1;
  Size k = 0;
  if (ahead == NULL) {
    for (; k < Steps<L>::whole(n); k += kStep) step(k);
    return k;
  }
  const Size inside = n > kAhead + kStep ? n - kAhead - kStep : 0;
  for (Size i = 0; k < inside; k += kStep, ++i) {
    if (kEvery == 1) {
      DRAVIK_PREFETCH(ahead + k + kAhead);
      if (kStep > kLineCells) DRAVIK_PREFETCH(ahead + k + kAhead + kLineCells);
    } else if (i % kEvery == 0) {
      DRAVIK_PREFETCH(ahead + k + kAhead);
    }
    step(k);
  }
  for (; k < Steps<L>::whole(n); k += kStep) {
    if (kEvery == 1 || k % kLineCells == 0) {
      DRAVIK_PREFETCH_STEP(L, ahead, k, n, x_after);
    }
    step(k);
  }
  return k;
}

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

// A reader that also stores each value it loads in `keep`, for a later
// pass to read as plain doubles.
template <class L, class R>
struct Kept {
  typedef typename R::Cell Cell;
  typedef typename L::Vec Vec;
  R reader;
  const Cell* cells;
  double* keep;
  DRAVIK_KERNEL_TARGET Vec at(Size k) const {
    const Vec z = reader.at(k);
    L::store(keep + k, z);
    return z;
  }
  DRAVIK_KERNEL_TARGET double one(Size k) const {
    const double z = reader.one(k);
    keep[k] = z;
    return z;
  }
};

}  // namespace
}  // namespace dravik

#endif
