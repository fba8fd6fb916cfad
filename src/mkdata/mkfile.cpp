/*
 * Reads a whole file into a string, and writes bytes to a temporary file beside the target that is
 * then renamed over it, so the target holds either its old contents or all of the new bytes.
 */
#include "mkdata/mkfile.h"

#include <filesystem>
#include <fstream>
#include <iterator>

bool MkFile_Read(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string MkFile_WriteReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    // The error code is not checked here; if the directories cannot be made, the temporary cannot
    // be opened and that failure is reported below.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        file.close();
        // close() flushes the buffer first, so checking the stream after it also catches buffered
        // writes that failed.
        if (!file) return temporary + ": cannot be written";
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) return path + ": " + ec.message();
    return "";
}
