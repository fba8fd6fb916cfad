// The terrain's three map-file readers on arbitrary bytes: the check must
// refuse what does not hold a whole grid of the size the header states, and
// a grid it accepts must be readable to its last sample.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "environment/terrainmapfile.h"
#include "fuzz_seeds.h"
#include "mkdata/terrainmaps.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzzsupport::SeedCorpus(argc, argv,
                            {{"heights.thm", MkTerrainMap_Heights(4, 2, {0, 1, 2, 3, 4, 5, 6, 7})},
                             {"materials.tmm", MkTerrainMap_Materials(2, 2, {1, 2, 3, 4})},
                             {"lightmap.tlm", MkTerrainMap_Lightmap(2, 1, {0xFFFFFFFFu, 0xFF000000u})}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The bytes as a loaded resource holds them: a block of their own, aligned.
    std::vector<uint32_t> block((size + 3) / 4);
    if (size) std::memcpy(block.data(), data, size);
    for (const int32_t kind : {TERRAINMAP_KIND_HEIGHTS, TERRAINMAP_KIND_MATERIALS, TERRAINMAP_KIND_LIGHTMAP}) {
        int32_t width = 0, height = 0;
        TerrainMapFile_GetSize(block.data(), static_cast<int64_t>(size), kind, &width, &height);
        // A map's sizes are powers of two up to 1024; any stated size is tried.
        if (TerrainMapFile_Check(block.data(), static_cast<int64_t>(size), kind, width, height)) continue;
        if (width <= 0 || height <= 0 || width > 4096 || height > 4096) __builtin_trap();
        const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
        const int64_t samples = static_cast<int64_t>(width) * height;
        const int64_t end = TerrainMapFile_HeaderBytes(kind) + samples * TerrainMapFile_SampleBytes(kind);
        if (end > static_cast<int64_t>(size)) __builtin_trap();
        if (kind == TERRAINMAP_KIND_HEIGHTS) {
            float h;
            std::memcpy(&h, bytes + end - 4, 4);
            if (!std::isfinite(h)) __builtin_trap();
        }
        (void)static_cast<const volatile uint8_t*>(bytes)[end - 1];
    }
    return 0;
}
