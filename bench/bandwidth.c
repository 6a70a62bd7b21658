/* Single-core read bandwidth: the best time to sum a large array of doubles
 * (several independent accumulators so the loop is limited by memory, not
 * by the adder). Prints bytes per second. Usage: bandwidth [MiB] [repeats];
 * MiB may have a fraction, so that the array can be the size of a given X. */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

int main(int argc, char** argv) {
  double mb = argc > 1 ? atof(argv[1]) : 512;
  int repeats = argc > 2 ? atoi(argv[2]) : 10;
  size_t n = (size_t)(mb * 1024 * 1024 / sizeof(double));
  double* a = malloc(n * sizeof(double));
  if (!a) return 1;
  for (size_t i = 0; i < n; i++) a[i] = (double)(i & 1023);
  double best = 1e30, total = 0.0;
  for (int r = 0; r < repeats; r++) {
    double t0 = now();
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0;
    for (size_t i = 0; i + 8 <= n; i += 8) {
      s0 += a[i];     s1 += a[i + 1]; s2 += a[i + 2]; s3 += a[i + 3];
      s4 += a[i + 4]; s5 += a[i + 5]; s6 += a[i + 6]; s7 += a[i + 7];
    }
    double dt = now() - t0;
    total += s0 + s1 + s2 + s3 + s4 + s5 + s6 + s7;
    if (dt < best) best = dt;
  }
  printf("%.6e %.17g\n", (double)(n * sizeof(double)) / best, total);
  free(a);
  return 0;
}
