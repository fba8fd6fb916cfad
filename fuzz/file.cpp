// Paths from outside through the file layer: the path-safety answer against a
// plain restatement of the rule, alias expansion and the name helpers, and the
// device itself (File_Exists, File_New, File_Load) in a scratch directory with
// a file beside it that no path may reach.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/memory.h"

namespace {

std::string& ScratchDir() {
    static std::string dir;
    return dir;
}

void RemoveScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(ScratchDir(), ec);
}

void Put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The scratch directory holds "secret.txt" and the working directory "root",
// which holds "inside.txt" and "sub/deep.txt".
void OpenInScratchDir() {
    char dir[] = "/tmp/vaq2fuzzfileXXXXXX";
    if (!mkdtemp(dir)) std::abort();
    ScratchDir() = dir;
    std::atexit(RemoveScratchDir);
    const std::string root = ScratchDir() + "/root";
    std::filesystem::create_directories(root + "/sub");
    Put(ScratchDir() + "/secret.txt", "secret");
    Put(root + "/inside.txt", "inside");
    Put(root + "/sub/deep.txt", "deep");
    if (chdir(root.c_str()) != 0) std::abort();
    Mem_Open();
    File_Open();
    File_RegisterAlias("SESSION:", "LOCAL:srv1/");
    File_RegisterAlias("DATA:", "LOCAL:a/;LOCAL:sub/;LOCAL:b\\c/;");
}

// The rule the file layer keeps: not absolute, no ".." component (either
// separator), shorter than FILE_MAX_PATH.
bool IsSafe(const char* path) {
    if (path[0] == '/' || path[0] == '\\') return false;
    if (std::strlen(path) >= static_cast<size_t>(FILE_MAX_PATH)) return false;
    std::string component;
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (component == "..") return false;
            if (*p == 0) return true;
            component.clear();
        } else {
            component += *p;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool opened = false;
    if (!opened) {
        OpenInScratchDir();
        opened = true;
    }
    if (size > 4096) return 0;
    std::vector<char> path(data, data + size);
    path.push_back(0);
    const char* p = path.data();

    if ((File_IsSafeRelativePath(p) != 0) != IsSafe(p)) __builtin_trap();

    char out[FILE_MAX_PATH];
    int32_t n = 0;
    do {
        n = File_SubstituteAlias(out, p, n, n & 1);
        if (std::strlen(out) >= static_cast<size_t>(FILE_MAX_PATH)) __builtin_trap();
        const char* rel = File_GetRealFilename(out);
        if ((File_IsSafeRelativePath(rel) != 0) != IsSafe(rel)) __builtin_trap();
    } while (n);
    File_IsFilenameValid(p);

    // Through the device: whatever opens is a file inside the working
    // directory, never the one beside it.
    (void)File_Exists(p);
    if (File* file = File_New(p, "r")) {
        char buffer[64];
        const int32_t got = File_Read(file, buffer, static_cast<int32_t>(sizeof buffer));
        if (got >= 6 && std::memcmp(buffer, "secret", 6) == 0) __builtin_trap();
        File_Delete(file);
    }
    int32_t loaded = -1;
    if (char* buffer = static_cast<char*>(File_Load(p, &loaded))) {
        if (loaded < 0 || buffer[loaded] != 0) __builtin_trap();
        if (std::strcmp(buffer, "secret") == 0) __builtin_trap();
        File_Flush(buffer);
    }

    char small[8];
    File_RemoveDeviceNameFromPath(small, sizeof(small), p);
    File_GetFilenameExtension(small, sizeof(small), p);
    File_GetFilenamePath(small, sizeof(small), p);
    File_GetFilenameNoExtension(small, sizeof(small), p);
    File_GetFilenameNoPath(small, sizeof(small), p);
    return 0;
}
