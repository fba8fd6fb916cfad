// A world with one forest, without the start-up chain: the world and model
// modules, a trunk model (a 1 m × 1 m × 8 m box standing on its origin) and
// a forest whose trees come from a data-file image. Shared by the forest
// benchmark and the forest fuzz target.
#pragma once
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <vector>

#include "common/model_modules.h"
#include "common/world_modules.h"
#include "environment/forest.h"
#include "environment/forestfile.h"
#include "foundation/file.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "level/gamematerial.h"
#include "mkdata/forestwriter.h"
#include "mkdata/mefwriter.h"
#include "mkdata/mtpwriter.h"
#include "models/attach.h"
#include "models/hierarchy.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/rain.h"
#include "presentation/rendermode.h"
#include "world/world.h"

namespace vaq2test {

constexpr float kTrunkHalf = 2048.0f;
constexpr float kTrunkHeight = 8.0f * 4096.0f;

inline MkModel TrunkModel() {
    MkModel m;
    m.vSphereCentre = {0, 0, kTrunkHeight / 2};
    m.vSphereRadius = std::sqrt(2 * kTrunkHalf * kTrunkHalf + kTrunkHeight * kTrunkHeight / 4);
    m.vOuterRadius = std::sqrt(2 * kTrunkHalf * kTrunkHalf + kTrunkHeight * kTrunkHeight);
    m.vLODSize = 1;
    m.hasCollision = true;
    MkCollisionMesh c;
    for (float z : {0.0f, kTrunkHeight})
        for (const std::array<float, 2>& xy : {std::array<float, 2>{-kTrunkHalf, -kTrunkHalf},
                                               std::array<float, 2>{kTrunkHalf, -kTrunkHalf},
                                               std::array<float, 2>{kTrunkHalf, kTrunkHalf},
                                               std::array<float, 2>{-kTrunkHalf, kTrunkHalf}})
            c.atVertices.push_back({{xy[0], xy[1], z}});
    const uint16_t faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                   {3, 7, 6}, {3, 6, 2}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    for (const auto& f : faces) c.atFaces.push_back({{f[0], f[1], f[2]}, 0});
    c.atMaterials = {{0xFFFF, 2}};
    c.atSpheres = {{{0, 0, kTrunkHeight / 2}, m.vSphereRadius, 0, 12}};
    m.atCollision = {c, c};
    return m;
}

struct ForestWorld {
    ForestWorld() {
        OpenWorldModules();
        OpenModelModules();
        Rain_Open();
        Forest_Open();
        AppContext_SetServerDedicatedState(1);  // no textures are loaded
        Publish("LOCAL:models/trunk.mef", MkModel_Write(TrunkModel()));
        MkPackage p;
        p.azModels = p.azVirModels = {"trunk"};
        p.atInstances.push_back({0, {}});
        Publish("LOCAL:forest/trees.mtp", MkPackage_Write(p));
        Publish("LOCAL:forest/models/trees.res", {'R', 'E', 'S'});
        MTP_SetRootDir("LOCAL:forest/");
        ptPackage = MTP_Load("trees");
        ptWorld = World_New(6000);
        World_ptActiveWorld = ptWorld;
        for (int32_t i = 0; i < GAMEMATERIAL_COUNT; ++i) {
            atMaterials[i] = GameMaterial{};
            World_DefineMaterial(ptWorld, i, &atMaterials[i]);
        }
    }
    ~ForestWorld() {
        DropForest();
        World_ptActiveWorld = nullptr;
        World_Delete(ptWorld);
        MTP_Free(ptPackage);
        Forest_Close();
        Rain_Close();
        CloseModelModules();
        CloseWorldModules();
    }
    ForestWorld(const ForestWorld&) = delete;
    ForestWorld& operator=(const ForestWorld&) = delete;

    // A new forest of trunks at the origin over a square of `areaMetres`,
    // holding the image's trees (up to `count` of them); the previous one goes.
    Forest* Plant(const uint8_t* image, int64_t size, int32_t count, float areaMetres) {
        DropForest();
        ptForest = QTask_NewFn(nullptr, Forest_GetQTaskType(), nullptr);
        Forest* f = Forest_Get(ptForest);
        std::snprintf(f->zModel, sizeof f->zModel, "trunk");
        f->fAreaSize = areaMetres;
        f->nTrees = 0;  // no data file is looked for
        Forest_UpdateInternalDataHandler(ptForest, nullptr);
        f->nTrees = count;
        ForestFileInfo info{};
        if (ForestFile_Scan(image, size, &info) == FORESTFILE_SCAN_OK) Forest_LoadDataImage(f, image, &info);
        Forest_CreateBSPTree(f);
        Forest_GenerateHeightDataRecursively(f, f->ptBSPRoot);
        f->fLastAreaSize = f->fAreaSize;
        return f;
    }
    Forest* Plant(const std::vector<ForestFileRecord>& trees, float areaMetres) {
        const std::vector<uint8_t> image = MkForest_Write(trees);
        return Plant(image.data(), static_cast<int64_t>(image.size()), static_cast<int32_t>(trees.size()), areaMetres);
    }

    // Deleted as the editor deletes a forest: a fixture's trees are never
    // written to a data file (which would land in the working directory).
    void DropForest() {
        if (!ptForest) return;
        Forest_Get(ptForest)->isEditorDelete = 1;
        QTask_Delete(ptForest);
        ptForest = nullptr;
    }

    void Publish(const char* name, std::vector<uint8_t> bytes) {
        atImages.push_back(std::move(bytes));
        Resource_NewROMResource(name, static_cast<int32_t>(atImages.back().size()), atImages.back().data());
    }

    std::deque<std::vector<uint8_t>> atImages;  // live as long as the resources
    GameMaterial atMaterials[GAMEMATERIAL_COUNT];
    MTP* ptPackage = nullptr;
    World* ptWorld = nullptr;
    QTask* ptForest = nullptr;
};

}  // namespace vaq2test
