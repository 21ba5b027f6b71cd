/*
 * Draws a uniformly random list index, with a clock-seeded generator made for the one call when
 * the caller brings none.
 */
#include "composer/random_pick.hpp"

#include <chrono>

namespace mivo::composer {

std::mt19937_64 FreshlySeededGenerator() {
    const auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    return std::mt19937_64(static_cast<std::uint64_t>(ticks));
}

std::size_t PickIndex(std::size_t count, std::mt19937_64& generator) {
    // Both bounds are inclusive; with a count of 0, count - 1 would wrap to the largest size_t.
    std::uniform_int_distribution<std::size_t> distribution(0, count - 1);
    return distribution(generator);
}

std::size_t PickIndex(std::size_t count) {
    auto generator = FreshlySeededGenerator();
    return PickIndex(count, generator);
}

}  // namespace mivo::composer
