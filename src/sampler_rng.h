// The samplers' own random numbers.
#ifndef DRAVIK_SAMPLER_RNG_H
#define DRAVIK_SAMPLER_RNG_H

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace dravik {

// A small, fast generator (xoshiro256**, seeded through splitmix64), so
// that draws are the same on every platform and R's stream is left alone.
class SamplerRng {
 public:
  explicit SamplerRng(std::uint64_t seed) {
    for (int i = 0; i < 4; ++i) {
      seed += 0x9e3779b97f4a7c15ULL;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
      s_[i] = z ^ (z >> 31);
    }
  }
  // uniform on (0, 1)
  double uniform() {
    return (static_cast<double>(next() >> 11) + 0.5) / 9007199254740992.0;
  }
  // exponential with mean 1
  double exponential() { return -std::log(uniform()); }
  double normal() {
    if (have_spare_) {
      have_spare_ = false;
      return spare_;
    }
    const double r = std::sqrt(-2.0 * std::log(uniform()));
    const double angle = 2.0 * M_PI * uniform();
    spare_ = r * std::sin(angle);
    have_spare_ = true;
    return r * std::cos(angle);
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
  }
  std::uint64_t next() {
    const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
  }
  std::uint64_t s_[4];
  double spare_ = 0.0;
  bool have_spare_ = false;
};

// One of K components drawn with probability proportional to its
// unnormalised weight (the slabs' weights adaptive_coordinate() leaves).
template <class Weights>
std::size_t draw_component(SamplerRng& rng, const Weights& weights,
                           std::size_t K) {
  double total = 0.0;
  for (std::size_t k = 0; k < K; ++k) total += weights[k];
  double u = rng.uniform() * total;
  std::size_t k = 0;
  while (k + 1 < K && u >= weights[k]) {
    u -= weights[k];
    ++k;
  }
  return k;
}

}  // namespace dravik

#endif
