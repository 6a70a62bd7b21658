// The column kernels as a table of function pointers, one table per
// instruction set. kernels.cpp picks a table once, when the package is
// loaded, and forwards every kernel call through it: one indirect call per
// column, never a choice per element.
//
// Plain pointers and sizes only: the instruction-set sources must not
// instantiate Armadillo (or any other shared inline code), or the linker
// could keep their wide-instruction copy for the whole package.
#ifndef DRAVIK_KERNEL_TABLE_H
#define DRAVIK_KERNEL_TABLE_H

#include <cstddef>

namespace dravik {

struct WeightedDots {
  double with_v;
  double of_squares;
};

// How a standardised column reads its cells: z = (cell * slope + shift) *
// scale. A column of doubles with mean m and inverse scale r has slope 1,
// shift -m and scale r; a column of codes whose values are t0 + t1 * code
// has slope t1, shift t0 - m and scale r.
struct Affine {
  double slope;
  double shift;
  double scale;
};

// The standardised columns of a whole matrix of cells: column j is stored
// at column columns[j] (j itself when columns is NULL) of the n-row,
// column-major `base`, and read through z[j].
template <class C>
struct ColumnSet {
  const C* base;
  std::size_t n;
  std::size_t p;
  const int* columns;
  const Affine* z;
};

// The kernels of a sweep over standardised columns of cells C (double, or
// one-byte codes): as the plain ones, with each column read through its
// Affine.
template <class C>
struct StandardKernels {
  // z . v
  double (*dot)(const C* x, Affine zx, const double* v, std::size_t n,
                const C* x_after);
  // v += a z and, when t is not NULL, t += b z^2; then, when x_next is not
  // NULL, the dot of its column with the new v (else 0).
  double (*update)(double a, double b, const C* x, Affine zx, double* v,
                   double* t, const C* x_next, Affine zn, std::size_t n,
                   const C* x_after);
  // update() that takes z from `kept` when it is not NULL (else from x)
  // and, when x_next is not NULL, stores z_next in `keep` (n doubles, not
  // NULL then) as its dot reads it.
  double (*kept_update)(double a, double b, const C* x, Affine zx,
                        const double* kept, double* v, double* t,
                        const C* x_next, Affine zn, double* keep,
                        std::size_t n, const C* x_after);
  // When y is not NULL, v += a z_y first (and, when t is not NULL,
  // t += b z_y^2); then the lambda-weighted sums of the column x with v and
  // with itself.
  WeightedDots (*weighted)(double a, double b, const C* y, Affine zy,
                           double* v, double* t, const C* x, Affine zx,
                           const double* lambda, std::size_t n,
                           const C* x_after);
  // u = Z a and t = (Z o Z) b in one pass.
  void (*products)(const ColumnSet<C>& X, const double* a, const double* b,
                   double* u, double* t);
  // Zty[j] = z_j . y, sum_sq[j] = z_j . z_j (skipped when NULL), Zw = Z w.
  void (*setup)(const ColumnSet<C>& X, const double* y, const double* w,
                double* Zty, double* sum_sq, double* Zw);
};

struct KernelTable {
  const char* name;
  double (*column_dot)(const double* x, const double* v, std::size_t n,
                       const double* x_after);
  double (*axpy_then_dot)(double a, const double* x, double* v,
                          const double* x_next, std::size_t n,
                          const double* x_after);
  void (*axpy)(double a, const double* x, double* v, std::size_t n);
  double (*axpy_squares_then_dot)(double a, double b, const double* x,
                                  double* v, double* t, const double* x_next,
                                  std::size_t n, const double* x_after);
  void (*axpy_squares)(double a, double b, const double* x, double* v,
                       double* t, std::size_t n);
  WeightedDots (*weighted_dots)(const double* x, const double* lambda,
                                const double* v, std::size_t n,
                                const double* x_after);
  WeightedDots (*axpy_then_weighted_dots)(double a, const double* x,
                                          double* v, const double* x_next,
                                          const double* lambda, std::size_t n,
                                          const double* x_after);
  // X is column-major, n x p.
  void (*products_with_x_and_square)(const double* X, std::size_t n,
                                     std::size_t p, const double* a,
                                     const double* b, double* u, double* v);
  // Adds columns j_begin to j_end - 1 into the products above, u += X a
  // and v += (X o X) b, in the whole pass's order (kernel_passes.h:
  // j_begin a multiple of 4, and j_end too unless it is p). `cached`: the
  // columns were just read, so the loops ask for no prefetch.
  void (*products_range)(const double* X, std::size_t n, std::size_t p,
                         std::size_t j_begin, std::size_t j_end,
                         const double* a, const double* b, double* u,
                         double* v, bool cached);
  void (*setup_products)(const double* X, std::size_t n, std::size_t p,
                         const double* y, const double* w, double* Xty,
                         double* sum_sq, double* Xw);
  StandardKernels<double> doubles;
  StandardKernels<unsigned char> bytes;
};

// Two lanes of SSE2 (NEON on arm64) or plain scalars: runs everywhere.
const KernelTable& portable_kernels();

// Four lanes with fused multiply-add, built where the compiler can target
// AVX2 and FMA for single functions (GCC and Clang on x86-64). Only safe to
// call on a processor that has both. Defining DRAVIK_NO_AVX2_KERNELS builds
// the portable ones alone.
#if !defined(DRAVIK_NO_AVX2_KERNELS) && \
    (defined(__x86_64__) || defined(_M_X64))
#if defined(__clang__)
#if __has_builtin(__builtin_cpu_supports) && __has_builtin(__builtin_cpu_init)
#define DRAVIK_HAVE_AVX2_KERNELS 1
#endif
#elif defined(__GNUC__) && __GNUC__ >= 5
#define DRAVIK_HAVE_AVX2_KERNELS 1
#endif
#endif
#ifndef DRAVIK_HAVE_AVX2_KERNELS
#define DRAVIK_HAVE_AVX2_KERNELS 0
#endif
#if DRAVIK_HAVE_AVX2_KERNELS
const KernelTable& avx2_kernels();
#endif

// The table in use, and a switch for tests and benchmarks: NULL when the
// name is unknown, or when the processor cannot run that table.
const KernelTable& active_kernels();
const KernelTable* select_kernels(const char* name);
// Whether the processor can run the table of that name.
bool kernels_runnable(const char* name);

}  // namespace dravik

#endif
