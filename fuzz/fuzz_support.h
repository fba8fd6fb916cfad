// Shared set-up of the fuzz targets that read and write script files.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/file.h"
#include "foundation/resource.h"
#include "script/script.h"

namespace fuzzsupport {

inline std::string& ScratchDir() {
    static std::string dir;
    return dir;
}

inline void RemoveScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(ScratchDir(), ec);
}

// Moves into a fresh scratch directory (removed at exit) and opens the file
// layer, the resource registry and the script language with script errors
// going nowhere.
inline bool OpenScriptSystemInScratchDir() {
    char dir[] = "/tmp/vaq2fuzzXXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    ScratchDir() = dir;
    std::atexit(RemoveScratchDir);
    File_Open();
    Resource_Open();
    Script_Open();
    Script_SetErrorCallback([](const char*, void*) {}, nullptr);
    return true;
}

}  // namespace fuzzsupport
