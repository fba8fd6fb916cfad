// A lightmap mesh held in memory, as the model loader would give it: a level
// slot whose one level is a kind-3 mesh with lightmaps of given sizes and one
// face of one triangle on lightmap 0, spanning its lower-left half (uv (0, 0),
// (1, 0), (0, 1) at model points (0, 0, 0), (100, 0, 0), (0, 100, 0)).
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "models/mtp.h"
#include "models/mtpmodel.h"

namespace vaq2test {

struct LightmapMesh {
    explicit LightmapMesh(std::vector<std::pair<int16_t, int16_t>> sizes = {{4, 4}, {2, 2}, {1, 3}}) {
        for (const auto& s : sizes) atSizes.push_back(MeshLightmapSize{s.first, s.second, 1.0f, 1.0f});
        atVertices = {{0, 0, 0, 0, 0}, {100, 0, 0, 1, 0}, {0, 100, 0, 0, 1}};
        anIndices = {0, 1, 2};
        atFaces = {MeshLightmapFace{0, 1, 1, anIndices.data()}};
        tData = MeshLightmapData{static_cast<int32_t>(atSizes.size()), atSizes.data(), 7, 1, atFaces.data(), 3,
                                 atVertices.data()};
        tModel.tHeader.vVersion = MESH_VERSION;
        tModel.tHeader.nKind = MESH_KIND_LIGHTMAP;
        tModel.tHeader.ptLightmap = &tData;
        tModel.tHeader.tCreated = QCalendar{120, 0, 1, 12, 0, 0, 0};  // 2020
        tVir.ptModel = &tModel;
        tSlot.aptLevel[0] = &tVir;
        tSlot.nLevels = 1;
    }
    LightmapMesh(const LightmapMesh&) = delete;
    LightmapMesh& operator=(const LightmapMesh&) = delete;

    std::vector<MeshLightmapSize> atSizes;
    std::vector<MeshLightmapVertex> atVertices;
    std::vector<uint16_t> anIndices;
    std::vector<MeshLightmapFace> atFaces;
    MeshLightmapData tData{};
    Model tModel{};
    VirModel tVir{};
    LODVirModel tSlot{};
};

}  // namespace vaq2test
