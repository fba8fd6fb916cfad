// A small cube terrain for tests, benchmarks and fuzz seeds: a root whose
// eight children share one leaf whose mesh is a closed box around the
// cube's centre (half the cube's half extent on each side), so a point near
// an octant's centre is inside the solid and one near its corner outside.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mkdata/texwriter.h"
#include "mkdata/worldterrainfiles.h"

namespace vaq2test {

// A closed box of 12 outward-facing triangles between coordinates lo and hi
// (0 to 63, the cube's centre at 24).
inline MkCubeMesh CubeBoxMesh(uint8_t lo, uint8_t hi) {
    MkCubeMesh m;
    for (int32_t i = 0; i < 8; ++i)
        m.atVertices.push_back({static_cast<uint8_t>(i & 1 ? hi : lo), static_cast<uint8_t>(i & 2 ? hi : lo),
                                static_cast<uint8_t>(i & 4 ? hi : lo)});
    // Each face: four corners in order around it, wound so the normal points out.
    const std::array<std::array<uint8_t, 4>, 6> faces = {{
        {0, 4, 6, 2},  // -x
        {1, 3, 7, 5},  // +x
        {0, 1, 5, 4},  // -y
        {2, 6, 7, 3},  // +y
        {0, 2, 3, 1},  // -z
        {4, 5, 7, 6},  // +z
    }};
    for (const auto& f : faces) {
        m.atTriangles.push_back({f[0], f[1], f[2]});
        m.atTriangles.push_back({f[0], f[2], f[3]});
    }
    return m;
}

// The files of the fixture terrain by extension; `changes` gives the
// orientation change of each stored child of the root.
inline std::map<std::string, std::vector<uint8_t>> CubeTerrainFiles(std::array<uint8_t, 8> changes = {}) {
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<uint32_t> offsets;
    files[".cmd"] = MkWorldTerrain_Meshes({CubeBoxMesh(12, 36), CubeBoxMesh(0, 48)}, &offsets);
    MkCubeRecord unused, root, leaf;
    root.nMask = 0xFF;
    root.nMeshOffset = offsets[1];
    for (int32_t i = 0; i < 8; ++i) {
        root.anChild[i] = 2;
        root.anOrientation[i] = changes[i];
    }
    leaf.nMeshOffset = offsets[0];
    files[".ctr"] = MkWorldTerrain_Tree({unused, root, leaf});
    files[".bit"] = MkWorldTerrain_Bitmaps({});
    // Its texture set: one 2 x 2 texture of 16-bit pixels, no palette.
    MkTextureSet set;
    set.atTextures.push_back(MkTexture{.nFormat = 2, .nWidth = 2, .nHeight = 2, .anPixels = {0x8000, 0xFFFF, 0x7C00, 1}});
    files[".tex"] = MkTextureSet_Write(set);
    std::string qsc = "CreateTerrainTileMap(3";
    for (int32_t i = 0; i < 64; ++i) qsc += ", " + std::to_string(i);
    qsc += ");\r\nCreateTerrainMaterial(2";
    for (int32_t g = 0; g < 32; ++g) qsc += ", 7, 1, 0.5, 0.25, 3.0, 2, 5.0";
    qsc += ", 9);\r\n";
    files[".qsc"].assign(qsc.begin(), qsc.end());
    return files;
}

}  // namespace vaq2test
