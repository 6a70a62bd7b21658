// The column kernels of two trees in one process, alternated: sweeps of the
// linear gamma (put-back fused with the next dot), linear alpha remap (and
// t = (X o X) Var(b)) and logistic (weighted sums, then the products pass)
// over a 2000 x 10000 X, the alpha remap on the same X read as
// standardised doubles, and the alpha remap over 4000 x 5000 one-byte
// codes (standardised as they are read, each visit's conversion kept for
// the next put-back), with a stand-in for a visit's scalar work, CPU time
// per sweep, the read floor measured between rounds. The results of the two
// trees must be identical.
//
//   g++ -O2 -std=gnu++14 -DOLD_SRC='"<old tree>/src/kernels_avx2.cpp"' \
//     -DNEW_SRC='"<new tree>/src/kernels_avx2.cpp"' -o /tmp/kernels \
//     bench/floors/kernels.cpp && /tmp/kernels [rounds] [hot columns]
//
// With `hot columns` the sweeps cycle over that many columns, which then
// stay in cache: the kernels' compute alone.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <type_traits>
#include <vector>

namespace oldk {
#include OLD_SRC
}
#undef DRAVIK_KERNEL_TABLE_H
#undef DRAVIK_KERNEL_READERS_H
#undef DRAVIK_KERNEL_PASSES_H
#undef DRAVIK_KERNEL_TARGET
#undef DRAVIK_PREFETCH
#undef DRAVIK_PREFETCH_STEP
#undef DRAVIK_STEP
#undef DRAVIK_HAVE_AVX2_KERNELS
namespace newk {
#include NEW_SRC
}

static oldk::dravik::Affine affine_of(const oldk::dravik::KernelTable&) {
  return oldk::dravik::Affine();
}
static newk::dravik::Affine affine_of(const newk::dravik::KernelTable&) {
  return newk::dravik::Affine();
}

static double wall() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}
static double cpu() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

static const size_t n = 2000, p = 10000;
static size_t hot = 0;
static double* X;
static std::vector<double> v, t, lam;
static const double* col(size_t j) { return X + (hot ? j % hot : j) * n; }
static const double* col_or_null(size_t j) { return j < p ? col(j) : NULL; }

// About the scalar work of a visit: a square root, a log and an exp.
static double scalar_work(double d, size_t j) {
  const double sd = 1.0 / std::sqrt(2000.0 + j * 1e-9);
  const double mu = (0.1 - d * 1e-9) * sd * sd;
  const double z = mu / sd;
  const double lo = -0.5 + std::log(sd);
  return mu * 1e-3 / (1.0 + std::exp(-(z * z * 0.5 + lo)));
}

// The linear sweeps: gamma (kSquares false) or alpha remap.
template <bool kSquares, class K>
double linear_sweep(const K& T) {
  double d = T.column_dot(col(0), v.data(), n, col(1)), acc = 0;
  for (size_t j = 0; j + 1 < p; ++j) {
    const double a = scalar_work(d, j);
    acc += a;
    d = kSquares ? T.axpy_squares_then_dot(a, a * 1e-3, col(j), v.data(),
                                           t.data(), col(j + 1), n,
                                           col_or_null(j + 2))
                 : T.axpy_then_dot(a, col(j), v.data(), col(j + 1), n,
                                   col_or_null(j + 2));
  }
  return acc + d;
}
template <class K>
double logistic_sweep(const K& T) {
  auto w = T.weighted_dots(col(0), lam.data(), v.data(), n, col(1));
  double acc = 0;
  for (size_t j = 0; j + 1 < p; ++j) {
    const double a = scalar_work(w.with_v, j);
    acc += a + w.of_squares * 1e-9;
    w = T.axpy_then_weighted_dots(a, col(j), v.data(), col(j + 1), lam.data(),
                                  n, col_or_null(j + 2));
  }
  std::vector<double> a(p, 1e-4), b(p, 1e-4), u(n), q(n);
  T.products_with_x_and_square(X, n, hot ? hot : p, a.data(), b.data(),
                               u.data(), q.data());
  return acc + u[0] + q[0];
}
// Codes 0/1/2 of 4000 x 5000 genotypes, read as the package reads raw
// columns (StandardisedColumns<unsigned char>::update).
static const size_t gn = 4000, gp = 5000;
static std::vector<unsigned char> codes;
static std::vector<double> gv, gt, kept[2];
template <class K, class A>
double codes_sweep(const K& T, A zero) {
  const auto& B = T.bytes;
  A z = zero;
  z.slope = 0.9;
  z.shift = -0.8;
  z.scale = 1.1;
  const unsigned char* G = codes.data();
  double d = B.dot(G, z, gv.data(), gn, G + gn), acc = 0;
  int which = 0;
  const double* held = NULL;
  for (size_t j = 0; j + 1 < gp; ++j) {
    const double a = scalar_work(d, j);
    acc += a;
    const unsigned char* after = j + 2 < gp ? G + (j + 2) * gn : NULL;
    d = B.kept_update(a, a * 1e-3, G + j * gn, z, held, gv.data(), gt.data(),
                      G + (j + 1) * gn, z, kept[1 - which].data(), gn, after);
    which = 1 - which;
    held = kept[which].data();
  }
  return acc + d;
}

// The alpha remap on standardised doubles, as dravik() reads a matrix in
// place (each cell centred and scaled as it is loaded).
template <class K, class A>
double standard_sweep(const K& T, A z) {
  z.slope = 1.0;
  z.shift = -0.01;
  z.scale = 1.1;
  double d = T.doubles.dot(col(0), z, v.data(), n, col(1)), acc = 0;
  for (size_t j = 0; j + 1 < p; ++j) {
    const double a = scalar_work(d, j);
    acc += a;
    d = T.doubles.update(a, a * 1e-3, col(j), z, v.data(), t.data(),
                         col(j + 1), z, n, col_or_null(j + 2));
  }
  return acc + d;
}

template <class K>
double sweep(int m, const K& T) {
  if (m == 4) return standard_sweep(T, affine_of(T));
  if (m == 3) {
    typedef typename std::remove_reference<decltype(T.bytes)>::type Kernels;
    (void)sizeof(Kernels);
    return codes_sweep(T, affine_of(T));
  }
  return m == 0 ? linear_sweep<false>(T)
         : m == 1 ? linear_sweep<true>(T) : logistic_sweep(T);
}

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 9;
  hot = argc > 2 ? atoi(argv[2]) : 0;
  v.assign(n, 0.0);
  t.assign(n, 0.0);
  lam.assign(n, 0.2);
  gv.assign(gn, 0.0);
  gt.assign(gn, 0.0);
  kept[0].assign(gn, 0.0);
  kept[1].assign(gn, 0.0);
  codes.resize(gn * gp);
  for (size_t i = 0; i < gn * gp; ++i) codes[i] = rand() % 3;
  X = static_cast<double*>(aligned_alloc(64, n * p * sizeof(double)));
  srand(1);
  for (size_t i = 0; i < n * p; ++i) X[i] = rand() / (double)RAND_MAX - 0.5;
  const auto& O = oldk::dravik::avx2_kernels();
  const auto& N = newk::dravik::avx2_kernels();
  const char* names[] = {"gamma", "alpha", "logistic", "codes", "standard"};
  for (int m = 0; m < 5; ++m) {
    v.assign(n, 0.0);
    t.assign(n, 0.0);
    gv.assign(gn, 0.0);
    gt.assign(gn, 0.0);
    const double r1 = sweep(m, O);
    const std::vector<double> v1 = v, t1 = t, gv1 = gv, gt1 = gt;
    v.assign(n, 0.0);
    t.assign(n, 0.0);
    gv.assign(gn, 0.0);
    gt.assign(gn, 0.0);
    const double r2 = sweep(m, N);
    printf("%s: identical results %s\n", names[m],
           r1 == r2 && v1 == v && t1 == t && gv1 == gv && gt1 == gt ? "yes"
                                                                  : "NO");
  }
  std::vector<double> told[5], tnew[5], floors;
  double sink = 0;
  for (int r = 0; r < rounds; ++r) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    const double t0 = wall();
    for (size_t i = 0; i + 4 <= n * p; i += 4) {
      s0 += X[i];
      s1 += X[i + 1];
      s2 += X[i + 2];
      s3 += X[i + 3];
    }
    floors.push_back(wall() - t0);
    sink += s0 + s1 + s2 + s3;
    for (int m = 0; m < 5; ++m) {
      for (int w = 0; w < 2; ++w) {
        const bool old_one = (w == 0) == (r % 2 == 0);
        const double c = cpu();
        sink += old_one ? sweep(m, O) : sweep(m, N);
        (old_one ? told : tnew)[m].push_back(cpu() - c);
      }
    }
  }
  auto median = [](std::vector<double> x) {
    std::sort(x.begin(), x.end());
    return x[x.size() / 2];
  };
  const double f = median(floors);
  printf("floor (a sum over X, median of rounds) %.2f ms\n", f * 1e3);
  for (int m = 0; m < 5; ++m) {
    double s = 0, s2 = 0;
    for (int r = 0; r < rounds; ++r) {
      const double q = tnew[m][r] / told[m][r];
      s += q;
      s2 += q * q;
    }
    const double mean = s / rounds;
    const double se = std::sqrt((s2 / rounds - mean * mean) / (rounds - 1));
    printf("%-9s old %.2f ms (%.2f x floor), new %.2f ms (%.2f x floor); "
           "new / old %.3f (se %.3f)\n",
           names[m], median(told[m]) * 1e3, median(told[m]) / f,
           median(tnew[m]) * 1e3, median(tnew[m]) / f, mean, se);
  }
  fprintf(stderr, "%g\n", sink);
  return 0;
}
