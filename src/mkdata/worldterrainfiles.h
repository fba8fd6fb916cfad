// Writers of the cube terrain's files (material bitmaps .bit, height bitmaps
// .hmp, cube meshes .cmd, the cube tree .ctr, lightmaps .lmp), field by
// field, so that tests and fuzz seeds make them instead of keeping binaries.
// They write what a loader refuses too (an odd side, a child past the tree).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

// One bitmap slot: its side (0: empty) and its bytes, written as given.
struct MkBitmapSlot {
    uint32_t nSide = 0;
    std::vector<uint8_t> atData;
};
// The 3072-byte table of up to 256 slots (the rest empty), then each data.
std::vector<uint8_t> MkWorldTerrain_Bitmaps(const std::vector<MkBitmapSlot>& slots);

// One cube mesh: triangles of three vertex numbers and vertices of three
// 6-bit coordinates (0 to 63, the cube spanning 0 to 48 around 24).
struct MkCubeMesh {
    std::vector<std::array<uint8_t, 3>> atTriangles;
    std::vector<std::array<uint8_t, 3>> atVertices;
    int16_t nSecondCount = 0;  // how many of the vertices the second count holds
};
// The meshes back to back; `offsets` receives where each starts.
std::vector<uint8_t> MkWorldTerrain_Meshes(const std::vector<MkCubeMesh>& meshes, std::vector<uint32_t>* offsets);

// One cube-tree record: children by stored index, their orientation
// changes, the child mask and the offset of the cube's mesh.
struct MkCubeRecord {
    std::array<uint16_t, 8> anChild{};
    std::array<uint8_t, 8> anOrientation{};
    uint8_t nMask = 0;
    uint32_t nMeshOffset = 0;
};
// The records in order (record 0 is not a node, record 1 the root).
std::vector<uint8_t> MkWorldTerrain_Tree(const std::vector<MkCubeRecord>& records);

// Lightmap tiles: each a side s and s x s texels (s 0: an empty slot).
std::vector<uint8_t> MkWorldTerrain_Lightmaps(const std::vector<MkBitmapSlot>& tiles);
