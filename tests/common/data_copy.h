// Copies a built data root into a directory, keeping its layout: what the
// tests and the fuzz targets install before the server's start-up reads it.
#pragma once
#include <filesystem>
#include <string>
#include <system_error>

namespace vaq2test {

// Script sources, should any be there, are left out: the bytecode is what
// runs. False when the root holds no built data or a copy failed.
inline bool CopyDataRoot(const std::filesystem::path& root, const std::filesystem::path& dir) {
    std::error_code ec;
    if (!std::filesystem::exists(root / "material" / "material.qvm", ec)) return false;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        const std::string ext = it->path().extension().string();
        if (ext == ".qsc" || ext == ".qas" || ext == ".tmp") continue;
        // The walk names paths under root as given: no need to resolve links.
        const std::filesystem::path to = dir / it->path().lexically_relative(root);
        std::filesystem::create_directories(to.parent_path(), ec);
        std::filesystem::copy_file(it->path(), to, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec) return false;
    }
    return !ec;
}

}  // namespace vaq2test
