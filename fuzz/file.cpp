// Paths from outside through the file layer's pure path handling: alias
// expansion, the root check and the name helpers (no file is touched).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/file.h"
#include "foundation/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool opened = false;
    if (!opened) {
        Mem_Open();
        File_Open();
        File_RegisterAlias("SESSION:", "LOCAL:srv1/");
        File_RegisterAlias("DATA:", "LOCAL:a/;LOCAL:b\\c/;");
        opened = true;
    }
    if (size > 4096) return 0;
    std::vector<char> path(data, data + size);
    path.push_back(0);
    const char* p = path.data();

    char out[FILE_MAX_PATH];
    int32_t n = 0;
    do {
        n = File_SubstituteAlias(out, p, n, n & 1);
        if (std::strlen(out) >= static_cast<size_t>(FILE_MAX_PATH)) __builtin_trap();
        File_IsSafeRelativePath(File_GetRealFilename(out));
    } while (n);
    File_IsFilenameValid(p);

    char small[8];
    File_RemoveDeviceNameFromPath(small, sizeof(small), p);
    File_GetFilenameExtension(small, sizeof(small), p);
    File_GetFilenamePath(small, sizeof(small), p);
    File_GetFilenameNoExtension(small, sizeof(small), p);
    File_GetFilenameNoPath(small, sizeof(small), p);
    return 0;
}
