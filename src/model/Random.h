#pragma once
// The suite's pseudo-random source: names of entries and files, question order,
// answer shuffles and encryption headers all draw from it. It is seeded from the
// clock at start-up; tests reseed it to get the same draws every run.

#include <cstdint>
#include <random>

namespace orv {

class RandomSource {
 public:
  RandomSource();
  explicit RandomSource(std::uint64_t seed) : engine_(seed) {}

  void Seed(std::uint64_t seed) {
    engine_.seed(seed);
    draws_ = 0;
  }
  // Uniform in [0, n); n must be positive.
  std::uint32_t Below(std::uint32_t n);
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Next() >> 24); }

  // How many raw numbers were drawn since the last Seed: a seed and this
  // count give back the same position (Seed, then Discard).
  std::uint64_t Draws() const { return draws_; }
  void Discard(std::uint64_t count) {
    engine_.discard(count);
    draws_ += count;
  }

 private:
  std::uint32_t Next() {
    ++draws_;
    return static_cast<std::uint32_t>(engine_());
  }

  std::mt19937 engine_;
  std::uint64_t draws_ = 0;
};

// The process's source (one user-interface thread; no locking).
RandomSource& Rng();

}  // namespace orv
