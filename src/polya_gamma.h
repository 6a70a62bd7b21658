// Draws from the Polya-Gamma distribution PG(1, z), which makes the
// logistic likelihood Gaussian in the linear predictor: given
// w ~ PG(1, eta), exp((y - 1/2) eta) / (1 + exp(eta)) is proportional to
// exp(-w (eta - (y - 1/2) / w)^2 / 2). Devroye's alternating-series method
// as Polson, Scott and Windle (2013) give it: 4 PG(1, z) = J*(1, |z|/2) is
// proposed from a truncated exponential right of t = 0.64 and a truncated
// inverse Gaussian left of it, and accepted by the series of its density,
// whose partial sums bound it from above and below in turn. Fewer than 1
// proposal in 1000 is rejected, so a draw costs O(1).
#ifndef DRAVIK_POLYA_GAMMA_H
#define DRAVIK_POLYA_GAMMA_H

#include <cmath>

#include "sampler_rng.h"

namespace dravik {

namespace polya_gamma {

const double kTrunc = 0.64;

// log Phi(x); far in the left tail from the series of Mills' ratio, where
// erfc would underflow
inline double log_normal_cdf(double x) {
  if (x > -30.0) return std::log(0.5 * std::erfc(-x / std::sqrt(2.0)));
  const double x2 = x * x;
  return -0.5 * x2 - std::log(-x) - 0.5 * std::log(2.0 * M_PI) +
         std::log1p(-1.0 / x2 + 3.0 / (x2 * x2));
}

// The n-th term of the series of J*(1, 0)'s density at x, in the form that
// converges on x's side of kTrunc.
inline double series_term(int n, double x) {
  const double a = n + 0.5;
  if (x <= kTrunc) {
    return M_PI * a * std::pow(2.0 / (M_PI * x), 1.5) *
           std::exp(-2.0 * a * a / x);
  }
  return M_PI * a * std::exp(-0.5 * a * a * M_PI * M_PI * x);
}

// The probability of the exponential piece of the proposal, z = |eta| / 2.
inline double exponential_mass(double z) {
  const double k = M_PI * M_PI / 8.0 + 0.5 * z * z;
  const double root = std::sqrt(1.0 / kTrunc);
  const double b = root * (kTrunc * z - 1.0);
  const double a = -root * (kTrunc * z + 1.0);
  const double x0 = std::log(k) + k * kTrunc;
  const double q_over_p =
      4.0 / M_PI *
      (std::exp(x0 - z + log_normal_cdf(b)) +
       std::exp(x0 + z + log_normal_cdf(a)));
  return 1.0 / (1.0 + q_over_p);
}

// The inverse Gaussian with mean 1 / z and shape 1, truncated to
// (0, kTrunc).
inline double truncated_inverse_gaussian(double z, SamplerRng& rng) {
  const double mu = z > 0.0 ? 1.0 / z : HUGE_VAL;
  if (mu > kTrunc) {
    // from the truncated Levy distribution, accepted with exp(-z^2 x / 2)
    for (;;) {
      double e1, e2;
      do {
        e1 = rng.exponential();
        e2 = rng.exponential();
      } while (e1 * e1 > 2.0 * e2 / kTrunc);
      const double root = 1.0 + kTrunc * e1;
      const double x = kTrunc / (root * root);
      if (rng.uniform() <= std::exp(-0.5 * z * z * x)) return x;
    }
  }
  for (;;) {
    const double v = rng.normal();
    const double my = mu * v * v;
    // the smaller root of the inverse Gaussian's quadratic, mu (r - my) /
    // (r + my) with r = sqrt(my^2 + 4 my), written without the
    // cancellation that can round it to 0 or below for large my
    const double r = std::sqrt(my * my + 4.0 * my);
    double x = mu * 4.0 * my / ((r + my) * (r + my));
    if (!(x > 0.0)) continue;
    if (rng.uniform() > mu / (mu + x)) x = mu * mu / x;
    if (x <= kTrunc) return x;
  }
}

}  // namespace polya_gamma

// One draw of PG(1, eta).
inline double draw_polya_gamma(double eta, SamplerRng& rng) {
  using namespace polya_gamma;
  const double z = 0.5 * std::fabs(eta);
  // PG(1, z) falls to 0 as 1 / (2 |z|); where the series' terms would be
  // inf * 0 (and for a NaN), 0 ends the draw instead of an endless loop
  if (!(z <= 1e100)) return 0.0;
  const double k = M_PI * M_PI / 8.0 + 0.5 * z * z;
  const double mass = exponential_mass(z);
  for (;;) {
    const double x = rng.uniform() < mass
                         ? kTrunc + rng.exponential() / k
                         : truncated_inverse_gaussian(z, rng);
    double s = series_term(0, x);
    const double u = rng.uniform() * s;
    // the terms fall fast, a handful decide; the bound on n only guards
    // against a proposal the series cannot read
    for (int n = 1; n < 1000; ++n) {
      if (n % 2 == 1) {
        s -= series_term(n, x);
        if (u <= s) return 0.25 * x;
      } else {
        s += series_term(n, x);
        if (u > s) break;
      }
    }
  }
}

}  // namespace dravik

#endif
