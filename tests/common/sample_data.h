// The sample data as the server reads it: the build's data root (scripts
// compiled to bytecode, other files copied), installed into a test's or a fuzz
// target's working directory so that start-up finds the scripts it requires.
// Free of the test framework: the fuzz targets include it too.
#pragma once
#include <cstdint>
#include <string>

#include "common/data_copy.h"

namespace vaq2test {

// The sample multiplayer mission and the option that makes a server host it.
constexpr int32_t SAMPLE_MISSION_ID = 101;
constexpr char SAMPLE_LEVEL_OPTION[] = "Level101";

// Copies the data root into dir; false when the sample data has not been built.
inline bool InstallSampleData(const std::string& dir) { return CopyDataRoot(VAQ2_DATA_ROOT, dir); }

}  // namespace vaq2test
