#include "mkdata/terrainmaps.h"

#include "environment/terrainmapfile.h"
#include "mkdata/mkbytes.h"

namespace {

// Tag, 28 unread bytes, kind, (for heights 8 more unread bytes,) width and height.
void Header(MkBytes* b, int32_t kind, int32_t width, int32_t height) {
    b->U32(TERRAINMAP_TAG_BITS);
    for (int32_t i = 0; i < 28; ++i) b->U8(0);
    b->I32(kind);
    if (kind == TERRAINMAP_KIND_HEIGHTS)
        for (int32_t i = 0; i < 8; ++i) b->U8(0);
    b->I32(width);
    b->I32(height);
}

}  // namespace

std::vector<uint8_t> MkTerrainMap_Heights(int32_t width, int32_t height, const std::vector<float>& heights) {
    MkBytes b;
    Header(&b, TERRAINMAP_KIND_HEIGHTS, width, height);
    for (const float h : heights) b.F32(h);
    return b.atData;
}

std::vector<uint8_t> MkTerrainMap_Materials(int32_t width, int32_t height, const std::vector<uint8_t>& materials) {
    MkBytes b;
    Header(&b, TERRAINMAP_KIND_MATERIALS, width, height);
    b.Bytes(materials.data(), materials.size());
    return b.atData;
}

std::vector<uint8_t> MkTerrainMap_Lightmap(int32_t width, int32_t height, const std::vector<uint32_t>& colours) {
    MkBytes b;
    Header(&b, TERRAINMAP_KIND_LIGHTMAP, width, height);
    for (const uint32_t c : colours) b.U32(c);
    return b.atData;
}

std::vector<float> MkTerrainMap_YardHeights() {
    const int32_t n = MKTERRAIN_YARD_SIZE, first = n - MKTERRAIN_YARD_RISE_ROWS;
    std::vector<float> heights(static_cast<size_t>(n) * n, 0.0f);
    for (int32_t j = first; j < n; ++j)
        for (int32_t i = 0; i < n; ++i)
            heights[static_cast<size_t>(j) * n + i] =
                MKTERRAIN_YARD_RISE * static_cast<float>(j - first + 1) / MKTERRAIN_YARD_RISE_ROWS;
    return heights;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> MkTerrainMap_YardPack() {
    return {{"MISSION:heightmaps/heightmap000.thm",
             MkTerrainMap_Heights(MKTERRAIN_YARD_SIZE, MKTERRAIN_YARD_SIZE, MkTerrainMap_YardHeights())}};
}
