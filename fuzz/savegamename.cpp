// Save-slot file names: any bytes as a name; what is read back prints as the
// same four numbers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "game/game.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    int32_t v[4] = {};
    if (!Game_ParseSaveGameFilename(&v[0], &v[1], &v[2], &v[3], name.c_str())) return 0;
    char again[64];
    std::snprintf(again, sizeof again, "%d-%d-%d-%d.vaq2save", v[0], v[1], v[2], v[3]);
    int32_t w[4] = {};
    if (!Game_ParseSaveGameFilename(&w[0], &w[1], &w[2], &w[3], again)) __builtin_trap();
    for (int i = 0; i < 4; ++i)
        if (v[i] != w[i]) __builtin_trap();
    return 0;
}
