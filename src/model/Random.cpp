/*
 * Seeds the engine from the clock. Below routes every raw engine call through Next, so Draws
 * counts the numbers the distribution itself consumes. Rng hands out one function-local instance.
 */
#include "model/Random.h"

#include <chrono>

namespace orv {

// The clock count is truncated to 32 bits for the seed.
RandomSource::RandomSource()
    : engine_(static_cast<std::uint32_t>(
          std::chrono::high_resolution_clock::now().time_since_epoch().count())) {}

std::uint32_t RandomSource::Below(std::uint32_t n) {
  // The distribution draws through a counting adaptor, so Draws() follows it.
  struct Counting {
    using result_type = std::uint32_t;
    static constexpr result_type min() { return std::mt19937::min(); }
    static constexpr result_type max() { return std::mt19937::max(); }
    RandomSource& source;
    result_type operator()() { return source.Next(); }
  };
  Counting counting{*this};
  return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(counting);
}

RandomSource& Rng() {
  static RandomSource source;
  return source;
}

}  // namespace orv
