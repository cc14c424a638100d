// A small deterministic random generator for the synthetic images: the same seed gives
// the same numbers on every machine and library (the standard distributions do not
// promise that), and a stream can be split into independent child streams by key.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>

namespace plategen {

// splitmix64: seeds and mixes keys.
inline uint64_t Mix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A seed made from a base seed and a list of keys (model, label, sample index ...), so
// that every sample has its own stream whatever the order in which samples are made.
inline uint64_t DeriveSeed(uint64_t seed, std::initializer_list<uint64_t> keys) {
  uint64_t s = Mix64(seed);
  for (uint64_t k : keys) s = Mix64(s ^ Mix64(k + 0x632BE59BD9B4E019ull));
  return s;
}

// xoshiro256**.
class Rng {
 public:
  explicit Rng(uint64_t seed = 1) {
    uint64_t s = seed;
    for (auto& v : state_) {
      s = Mix64(s);
      v = s;
    }
  }

  uint64_t Next() {
    const uint64_t result = Rotl(state_[1] * 5, 7) * 9;
    const uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = Rotl(state_[3], 45);
    return result;
  }

  // [0, 1)
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  // [0, n)
  int Below(int n) { return n <= 1 ? 0 : static_cast<int>((Next() >> 33) % static_cast<uint64_t>(n)); }
  // [lo, hi]
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool Chance(double p) { return Uniform() < p; }
  double Normal() {
    // Box-Muller; one value per call keeps the stream simple.
    double u1 = Uniform();
    if (u1 < 1e-300) u1 = 1e-300;
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
  }
  double Normal(double mean, double sigma) { return mean + sigma * Normal(); }
  // A child stream for a key; the parent stream does not move.
  Rng Child(uint64_t key) const { return Rng(Mix64(state_[0] ^ Mix64(key)) ^ state_[2]); }

 private:
  static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t state_[4];
};

}  // namespace plategen
