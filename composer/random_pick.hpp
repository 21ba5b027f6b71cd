#pragma once
// Which file of an asset list a layer takes.

#include <cstddef>
#include <random>

namespace mivo::composer {

// A generator seeded afresh from the high-resolution clock, as before every pick.
std::mt19937_64 FreshlySeededGenerator();

// An index drawn uniformly from 0 to count - 1; count must be at least 1. Every file of the list
// can be chosen, the last one too.
std::size_t PickIndex(std::size_t count, std::mt19937_64& generator);

// PickIndex with a freshly seeded generator.
std::size_t PickIndex(std::size_t count);

}  // namespace mivo::composer
