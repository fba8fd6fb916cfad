// The sample data as the server reads it: the build's data root (scripts
// compiled to bytecode, other files copied), installed into a test's working
// directory so that start-up finds the scripts it requires.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/test_support.h"

namespace vaq2test {

// The sample multiplayer mission and the option that makes a server host it.
constexpr int32_t SAMPLE_MISSION_ID = 101;
constexpr char SAMPLE_LEVEL_OPTION[] = "Level101";

// Copies the data root into dir, keeping the layout (script sources, should
// any be there, are left out: the bytecode is what runs). False when the
// sample data has not been built.
inline bool InstallSampleData(const std::string& dir) {
    const std::filesystem::path root = DataRoot();
    std::error_code ec;
    if (!std::filesystem::exists(root / "material" / "material.qvm", ec)) return false;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::string ext = it->path().extension().string();
        if (ext == ".qsc" || ext == ".qas" || ext == ".tmp") continue;
        const std::filesystem::path to = std::filesystem::path(dir) / std::filesystem::relative(it->path(), root);
        std::filesystem::create_directories(to.parent_path(), ec);
        std::filesystem::copy_file(it->path(), to, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) return false;
    }
    return !ec;
}

}  // namespace vaq2test
