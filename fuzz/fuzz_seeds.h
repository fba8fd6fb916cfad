// Seeds made by the data writers instead of kept as binaries: a target calls
// SeedCorpus from LLVMFuzzerInitialize, and when the corpus directory it was
// given (its first argument that is not an option) holds no file yet, the
// seeds are written there before fuzzing starts.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fuzzsupport {

using Seed = std::pair<std::string, std::vector<uint8_t>>;  // file name, bytes

inline void SeedCorpus(int* argc, char*** argv, const std::vector<Seed>& seeds) {
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (arg[0] == '-') continue;
        std::error_code ec;
        const std::filesystem::path dir(arg);
        if (!std::filesystem::is_directory(dir, ec)) return;
        if (!std::filesystem::is_empty(dir, ec) || ec) return;
        for (const Seed& seed : seeds) {
            std::ofstream out(dir / seed.first, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.second.data()),
                      static_cast<std::streamsize>(seed.second.size()));
        }
        return;
    }
}

}  // namespace fuzzsupport
