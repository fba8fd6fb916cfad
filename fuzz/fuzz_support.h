// Shared set-up of the fuzz targets that read and write script files.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/file.h"
#include "foundation/memory.h"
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

// Registers the bytes under the name as a file the file layer loaded would be
// (a terminated copy owned by its load record).
inline void RegisterAsLoadedFile(const char* name, const uint8_t* data, size_t size) {
    auto* buffer = static_cast<uint8_t*>(Mem_AllocFn(size + 1, MEM_DEFAULT_ALIGNMENT));
    if (size) std::memcpy(buffer, data, size);
    buffer[size] = 0;
    FileLoadInfo* info = File_NewLoadInfo(name, File_GetDefaultDeviceID());
    info->pBuffer = buffer;
    info->nSize = static_cast<int32_t>(size);
    Resource_ParseFile(name, buffer, static_cast<int32_t>(size));
}

}  // namespace fuzzsupport
