/*
 * Builds the byte images of the three terrain map kinds. Each writer puts the same header through
 * one helper (tag, zero padding, kind, size) and then appends the caller's values in order, as
 * floats, bytes or 32-bit words. The values go out as given, and their count is not matched
 * against width x height.
 */
#include "mkdata/terrainmaps.h"

#include "environment/terrainmapfile.h"
#include "mkdata/mkbytes.h"

namespace {

// Tag, 28 unread bytes, kind, (for heights 8 more unread bytes,) width and height.
void Header(MkBytes* b, int32_t kind, int32_t width, int32_t height) {
    b->U32(TERRAINMAP_TAG_BITS);
    for (int32_t i = 0; i < 28; ++i) b->U8(0);
    b->I32(kind);
    // Only the heights kind carries 8 more zero bytes before the size, so its width sits 8 bytes
    // later than in the materials and lightmap kinds.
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
