// The elevation-model import on arbitrary text: whatever the fields say, it
// writes only inside the height grid, reads only inside the image and never
// writes a height that is not finite.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "environment/terrainmapfile.h"
#include "fuzz_seeds.h"

namespace {

constexpr int32_t kWidth = 16;
constexpr int32_t kHeight = 8;

std::vector<uint8_t> SeedModel() {
    std::string text(2048, ' ');
    auto put = [&](size_t at, const std::string& field) { text.replace(at, field.size(), field); };
    put(528, "     2");
    put(534, "     2");
    put(816, " 10.00000D+1");
    put(840, "         0.5");
    put(852, "     1");
    put(858, "     2");
    put(1024, "     1     1     4     1");
    put(1024 + 72, "                     2.0");
    for (int32_t k = 0; k < 4; ++k) {
        char field[8];
        std::snprintf(field, sizeof field, "%6d", k * 3);
        put(1024 + 144 + 6 * k, field);
    }
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::SeedCorpus(argc, argv, {{"model.dem", SeedModel()}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    // Exactly the bytes, so that a read past them is caught.
    std::vector<char> image(data, data + size);
    float heights[kWidth * kHeight];
    for (float& h : heights) h = 0.0f;
    const int32_t written =
        TerrainMapFile_ImportDEM(image.data(), static_cast<int64_t>(size), heights, kWidth, kHeight, 4096.0f);
    if (written < 0) __builtin_trap();
    for (const float h : heights)
        if (!std::isfinite(h)) __builtin_trap();
    return 0;
}
