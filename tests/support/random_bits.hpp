// Seeded pseudo-random numbers that are the same with every compiler and
// standard library: splitmix64 on raw 64-bit integers, turned into doubles by
// exact scaling only (the standard distributions promise no particular
// sequence).
#pragma once

#include <cstdint>

namespace norvex::testing {

class RandomBits {
 public:
  explicit RandomBits(std::uint64_t seed) : state_(seed) {}

  // splitmix64: full period, well mixed output.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    return z ^ (z >> 31);
  }

  // Uniform in [0, 1): the top 53 bits scaled by 2^-53, exact.
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  // Uniform in [lo, hi).
  double Between(double lo, double hi) { return lo + Unit() * (hi - lo); }

  // Whole number in [0, n) for a small n: the bias of the modulo is below
  // 2^-50 and the same everywhere.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t state_;
};

}  // namespace norvex::testing
