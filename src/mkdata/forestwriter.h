// Forest data files for the sample data, the tests, the benchmarks and the
// fuzz seeds, written by the forest's own coder.
#pragma once
#include <cstdint>
#include <vector>

#include "environment/forestfile.h"

// A version 3.0 image of the trees.
std::vector<uint8_t> MkForest_Write(const std::vector<ForestFileRecord>& trees);
// `count` upright trees of unit scale and white light at height z, spread
// over the square of side `side` (world units) centred on the forest: the
// same places for the same seed on every machine.
std::vector<ForestFileRecord> MkForest_Scatter(int32_t count, float side, int32_t seed, float z);
