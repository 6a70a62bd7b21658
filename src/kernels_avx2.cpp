// The column kernels with four doubles per register and fused
// multiply-add. Only these functions are compiled for AVX2 and FMA (by
// their target attribute, not by a flag for the whole package), and
// kernels.cpp calls them only on a processor that reports both.
#include "kernel_table.h"

#if DRAVIK_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <cstring>

#define DRAVIK_KERNEL_TARGET __attribute__((target("avx2,fma")))
#include "kernel_loops.h"

namespace dravik {
namespace {

struct QuadLanes {
  typedef __m256d Vec;
  static const Size kWidth = 4;
  DRAVIK_KERNEL_TARGET static Vec zero() { return _mm256_setzero_pd(); }
  DRAVIK_KERNEL_TARGET static Vec splat(double a) { return _mm256_set1_pd(a); }
  DRAVIK_KERNEL_TARGET static Vec load(const double* p) {
    return _mm256_loadu_pd(p);
  }
  DRAVIK_KERNEL_TARGET static Vec load_cells(const double* p) {
    return _mm256_loadu_pd(p);
  }
  // Four one-byte codes, widened to doubles.
  DRAVIK_KERNEL_TARGET static Vec load_cells(const unsigned char* p) {
    int four;
    std::memcpy(&four, p, sizeof four);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)));
  }
  DRAVIK_KERNEL_TARGET static void store(double* p, Vec v) {
    _mm256_storeu_pd(p, v);
  }
  DRAVIK_KERNEL_TARGET static Vec add(Vec a, Vec b) {
    return _mm256_add_pd(a, b);
  }
  DRAVIK_KERNEL_TARGET static Vec mul(Vec a, Vec b) {
    return _mm256_mul_pd(a, b);
  }
  // a * b + c rounded once.
  DRAVIK_KERNEL_TARGET static Vec mul_add(Vec a, Vec b, Vec c) {
    return _mm256_fmadd_pd(a, b, c);
  }
  DRAVIK_KERNEL_TARGET static double total(Vec v) {
    const __m128d pair = _mm_add_pd(_mm256_castpd256_pd128(v),
                                    _mm256_extractf128_pd(v, 1));
    return _mm_cvtsd_f64(_mm_add_sd(pair, _mm_unpackhi_pd(pair, pair)));
  }
};

}  // namespace

const KernelTable& avx2_kernels() {
  static const KernelTable table = table_of<QuadLanes>("avx2");
  return table;
}

}  // namespace dravik

#endif
