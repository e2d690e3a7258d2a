#include "model/Random.h"

#include <chrono>

namespace orv {

RandomSource::RandomSource()
    : engine_(static_cast<std::uint32_t>(
          std::chrono::high_resolution_clock::now().time_since_epoch().count())) {}

std::uint32_t RandomSource::Below(std::uint32_t n) {
  return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(engine_);
}

RandomSource& Rng() {
  static RandomSource source;
  return source;
}

}  // namespace orv
