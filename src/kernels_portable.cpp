// The column kernels for any processor: two doubles per register where the
// compiler has generic vectors (SSE2 on x86-64, NEON on arm64), plain
// scalars in the same order elsewhere.
#include <cstring>

#define DRAVIK_KERNEL_TARGET
#include "kernel_loops.h"

namespace dravik {
namespace {

#if defined(__GNUC__)
typedef double Pair __attribute__((vector_size(16)));
inline Pair make_pair(double lo, double hi) {
  Pair r = {lo, hi};
  return r;
}
inline double low(Pair v) { return v[0]; }
inline double high(Pair v) { return v[1]; }
#else
struct Pair {
  double lo, hi;
};
inline Pair operator+(Pair a, Pair b) { return Pair{a.lo + b.lo, a.hi + b.hi}; }
inline Pair operator*(Pair a, Pair b) { return Pair{a.lo * b.lo, a.hi * b.hi}; }
inline Pair make_pair(double lo, double hi) { return Pair{lo, hi}; }
inline double low(Pair v) { return v.lo; }
inline double high(Pair v) { return v.hi; }
#endif

struct PairLanes {
  typedef Pair Vec;
  static const Size kWidth = 2;
  static Vec zero() { return make_pair(0.0, 0.0); }
  static Vec splat(double a) { return make_pair(a, a); }
  static Vec load(const double* p) {
    Vec r;
    std::memcpy(&r, p, sizeof r);
    return r;
  }
  static Vec load_cells(const double* p) { return load(p); }
  static Vec load_cells(const unsigned char* p) {
    return make_pair(static_cast<double>(p[0]), static_cast<double>(p[1]));
  }
  static void store(double* p, Vec v) { std::memcpy(p, &v, sizeof v); }
  static Vec add(Vec a, Vec b) { return a + b; }
  static Vec mul(Vec a, Vec b) { return a * b; }
  // Rounded twice, as a multiplication then an addition.
  static Vec mul_add(Vec a, Vec b, Vec c) { return a * b + c; }
  static double total(Vec v) { return low(v) + high(v); }
};

}  // namespace

const KernelTable& portable_kernels() {
  static const KernelTable table = table_of<PairLanes>("portable");
  return table;
}

}  // namespace dravik
