// Shared set-up of the fuzz targets that read and write script files.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/sample_data.h"
#include "foundation/app.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "game/library.h"
#include "script/qvm.h"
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

// Moves into a fresh scratch directory, removed at exit.
inline void EnterScratchDir() {
    char dir[] = "/tmp/vaq2fuzzXXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    ScratchDir() = dir;
    std::atexit(RemoveScratchDir);
}

// Moves into a fresh scratch directory (removed at exit) and opens the file
// layer, the resource registry and the script language with script errors
// going nowhere.
inline bool OpenScriptSystemInScratchDir() {
    EnterScratchDir();
    File_Open();
    Resource_Open();
    Script_Open();
    Script_SetErrorCallback([](const char*, void*) {}, nullptr);
    return true;
}

// The script system in a scratch directory, then the whole start-up chain
// with a dedicated server's default settings, as the server opens it.
inline void OpenServerChainInScratchDir() {
    OpenScriptSystemInScratchDir();
    const char* argv[] = {"vaq2server"};
    AppMain_JoinCmdLine(1, argv);
    AppMain_SetDefaults();
    AppMain_ScanOptions();
    J_Open();
}

// The start-up chain as above, the scratch directory holding a copy of the
// build's data root (the menu packs and fonts the widgets load).
inline void OpenServerChainWithData() {
    OpenServerChainInScratchDir();
    if (!vaq2test::InstallSampleData(".")) std::abort();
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

// Runs the input as the script file `name` on the machine with an instruction
// budget, then removes the file and clears the error flag. Input over 64 KiB,
// or text that looks like a broken resource pack (fatal to the loader by
// design), is skipped: false.
inline bool RunScriptText(const uint8_t* data, size_t size, const char* name) {
    if (size > 1 << 16) return false;
    if (Resource_CheckPack(data, static_cast<int32_t>(size))) return false;
    {
        File* file = File_New(name, "w");
        if (!file) std::abort();
        if (size > 0) File_Write(file, data, static_cast<int32_t>(size));
        File_Delete(file);
    }
    Script* script = Script_New(name);
    if (script) {
        if (script->ptVM) QVM_SetInstructionBudget(script->ptVM, 1000000);
        Script_Execute(script);
        Script_Delete(script);
    }
    Script_Remove(name);
    Script_isError = 0;
    return true;
}

}  // namespace fuzzsupport
