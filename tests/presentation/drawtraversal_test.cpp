// The world draw traversal: what a draw queues and calls, which cubes the
// walk keeps, and the terrain cubes it lists for a terrain renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "draw_fixture.h"
#include "presentation/display.h"
#include "world/buildings/sectorobject.h"
#include "world/worldterrain.h"

namespace drawtest {
namespace {

constexpr double kFar = 100000.0;  // well inside the dynamic tree's reach at zoom 1

TEST_F(DrawFixture, DrawFlagOffOnlyResets) {
    QTask* seen = Place({0, kFar, 0});
    Lightsource_nNumPointlights = 3;
    Lightsource_nLightDataStackPos = Lightsource_nIdealLightDataStackPos = 2;
    QCube_isDrawOutside = 0;
    QCube_ptInsideSector = seen;
    TransContext_tActiveTransContext.isDraw = 0;
    const uint32_t free = CallQueue_GetFreeItems();
    World_Draw(world_, 1, nullptr);
    EXPECT_EQ(Entered(seen), 0);
    EXPECT_EQ(CallQueue_GetFreeItems(), free);
    EXPECT_EQ(Lightsource_nNumPointlights, 0);
    EXPECT_EQ(Lightsource_nLightDataStackPos, 0);
    EXPECT_EQ(Lightsource_nIdealLightDataStackPos, 0);
    EXPECT_EQ(QCube_isDrawOutside, 1);
    EXPECT_EQ(QCube_ptInsideSector, nullptr);
}

TEST_F(DrawFixture, WalkFlagZeroQueuesManualObjectsAndDiscardsThem) {
    QTask* inTree = Place({0, kFar, 0});
    QTask* manual = QTask_NewFn(nullptr, type_, nullptr);
    World_InitDynCubeObj(manual);
    World_RegisterManualObj(world_, manual);
    QTask* aroundCamera = Place({0, 0, 0}, 500.0f);  // would get EnterCameraCube
    const uint32_t free = CallQueue_GetFreeItems();
    World_Draw(world_, 0, nullptr);
    EXPECT_EQ(Entered(inTree), 0);
    EXPECT_EQ(Entered(manual), 0);
    EXPECT_EQ(CameraCubeCalls(aroundCamera), 0);
    EXPECT_EQ(CallQueue_GetFreeItems(), free);
    // With the walk on the manual object and the tree are drawn, the camera
    // cube events sent.
    World_Draw(world_, 1, nullptr);
    EXPECT_EQ(Entered(inTree), 1);
    EXPECT_EQ(Entered(manual), 1);
    EXPECT_EQ(CameraCubeCalls(aroundCamera), 2);  // Enter- and LeaveCameraCube
    EXPECT_EQ(CallQueue_GetFreeItems(), free);
    World_RemoveManualObj(world_, manual);
    QTask_Delete(manual);
}

TEST_F(DrawFixture, InteriorObjectIsNotQueuedByTheWalk) {
    QTask* plain = Place({0, kFar, 0});
    QTask* interior = Place({20000, kFar, 0});
    DynCubeObj_Get(interior)->isInterior = 1;
    World_Draw(world_, 1, nullptr);
    EXPECT_EQ(Entered(plain), 1);
    EXPECT_EQ(Entered(interior), 0);
}

TEST_F(DrawFixture, QueuesRunInOrder) {
    QTask* late = Place({0, kFar, 0});
    QTask* early = Place({0, kFar + 40000, 0});
    DynCubeObj_Get(late)->nDrawCallQueue = 14;
    DynCubeObj_Get(early)->nDrawCallQueue = 3;
    World_Draw(world_, 1, nullptr);
    EXPECT_EQ(gEntered, (std::vector<QTask*>{early, late}));
}

TEST_F(DrawFixture, MainDetailLevelFollowsZoom) {
    const struct {
        float zoom;
        int32_t detail, expected;
    } cases[] = {{1.0f, 115, 115}, {0.25f, 115, 230}, {4.0f, 115, 115}, {1.0f, 60, 70}, {0.5f, 49, 70}};
    for (const auto& c : cases) {
        LookAlongY({0, 0, 0}, c.zoom);
        QCube_SetDynCubeDetailLevel(c.detail);
        QCube_TraverseWorldTree(world_);
        EXPECT_EQ(QCube_nMainDetailLevel, c.expected) << "zoom " << c.zoom << " detail " << c.detail;
    }
}

TEST_F(DrawFixture, FlatWaterRejectsCubesBelowIt) {
    // 26.5 degrees below the view axis, well inside the cone.
    QTask* deep = Place({8192, 16384 * 12 + 8192, -16384 * 6 - 8192});
    QTask* high = Place({8192, 16384 * 12 + 8192, 8192});
    World_Draw(world_, 1, nullptr);
    EXPECT_EQ(Entered(deep), 1);
    WorldWater water{-50000.0, {0.0f, 0.0f, 0.0f}};
    world_->ptFlatWater = &water;
    World_Draw(world_, 1, nullptr);
    EXPECT_EQ(Entered(deep), 1) << "its cube's top lies below the water";
    EXPECT_EQ(Entered(high), 2);
}

TEST_F(DrawFixture, EveryVisibleObjectEnteredOnceNoneBehindTheCamera) {
    // Objects of radius 1 in the middle of 16384-unit blocks, so that each
    // lies in a smallest cube: in front within the view cone, and behind.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> depth(3, 24);
    std::vector<QTask*> front, behind;
    for (int32_t i = 0; i < 5000; ++i) {
        const int32_t y = depth(random);
        const auto block = [&](int32_t k) { return 16384.0 * k + 8192.0; };
        std::uniform_int_distribution<int32_t> across(-y / 2, y / 2 - 1);
        const double x = block(across(random)), z = block(across(random));
        if (i % 2)
            front.push_back(Place({x, block(y), z}));
        else
            behind.push_back(Place({x, -block(y), z}));
    }
    World_Draw(world_, 1, nullptr);
    int32_t wrong = 0;
    for (QTask* t : front) wrong += Entered(t) != 1;
    for (QTask* t : behind) wrong += Entered(t) != 0;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(gEntered.size(), front.size());
}

// ---- Terrain ----

// A chain of terrain nodes from the root through corner 7 (+x, +y, +z) down
// to the given level; the camera stands five half sizes below the deepest
// cube on every axis, looking up +z, so that every node above it is near
// enough to be descended and the deepest (distance measure 128) is not.
class TerrainChain : public DrawFixture {
protected:
    void Build(int32_t deepest) {
        tree_.assign(static_cast<size_t>(WORLD_CUBE_RECORD_SIZE) * (deepest + 2), 0);
        for (int32_t level = 0; level < deepest; ++level) {
            uint8_t* record = &tree_[static_cast<size_t>(WORLD_CUBE_RECORD_SIZE) * (level + 1)];
            const int32_t child = level + 2;
            record[14] = static_cast<uint8_t>(child);
            record[15] = static_cast<uint8_t>(child >> 8);
            record[24] = 0x80;
        }
        world_->ptCubeTree = tree_.data();
        world_->ptCubeMesh = mesh_;
        const double half = static_cast<double>(1 << (30 - deepest));
        centre_ = 1073741824.0 - half;
        camera_ = centre_ - 5 * half;
        LookAlongZ({camera_, camera_, camera_}, 1.0f);
    }
    std::vector<uint8_t> tree_;
    uint8_t mesh_[16] = {};
    double centre_ = 0, camera_ = 0;
};

TEST_F(TerrainChain, ShallowCubesAreDroppedDeepOnesListed) {
    for (int32_t deepest = 1; deepest <= 16; ++deepest) {
        Build(deepest);
        QCube_AllocHashCubeData();
        World_Draw(world_, 1, nullptr);
        if (deepest <= 6) {
            EXPECT_EQ(QCube_nFastTerrainCube, 0) << "level " << deepest;
            continue;
        }
        ASSERT_EQ(QCube_nFastTerrainCube, 1) << "level " << deepest;
        const FastTerrainCube& c = QCube_atFastTerrainCube[0];
        EXPECT_EQ(c.nLevel, deepest);
        EXPECT_EQ(c.x, centre_);
        EXPECT_EQ(c.z, centre_);
        EXPECT_EQ(c.pbMeshData, mesh_);
        EXPECT_EQ(c.nPatchKey, 0xffff);
        EXPECT_EQ(c.ptHashEntry->nState, QCUBE_HASH_NEW);
    }
}

TEST_F(TerrainChain, SecondPassListsOnlyTheRenderersData) {
    Build(10);
    QCube_isTerrainRendererAttached = 1;
    World_Draw(world_, 1, nullptr);
    ASSERT_EQ(QCube_nFastTerrainCube, 1);
    int32_t data = 0;
    QCube_atFastTerrainCube[0].ptHashEntry->pData = &data;
    Display_SwapBuffers();
    World_Draw(world_, 1, nullptr);
    EXPECT_EQ(QCube_nFastTerrainCube, 0);
    ASSERT_EQ(QCube_nDrawHashTerrainCube, 1);
    EXPECT_EQ(QCube_aptDrawHashTerrainCube[0], &data);
    // A pass that skips a frame finds nothing from the last one: the sweep
    // emptied the entry, whose data the renderer still holds.
    Display_SwapBuffers();
    Display_SwapBuffers();
    QCube_AllocHashCubeData();
    World_Draw(world_, 1, nullptr);
    EXPECT_EQ(QCube_nFastTerrainCube, 1);
}

TEST_F(TerrainChain, WithoutARendererASecondPassListsTheCubesAgain) {
    Build(12);
    World_Draw(world_, 1, nullptr);
    ASSERT_EQ(QCube_nFastTerrainCube, 1);
    Display_SwapBuffers();
    World_Draw(world_, 1, nullptr);
    EXPECT_EQ(QCube_nFastTerrainCube, 1);
    EXPECT_EQ(QCube_nDrawHashTerrainCube, 0);
}

TEST_F(TerrainChain, RendererWithoutDataForAKnownCubeIsFatal) {
    Build(9);
    QCube_isTerrainRendererAttached = 1;
    World_Draw(world_, 1, nullptr);
    Display_SwapBuffers();
    EXPECT_DEATH(World_Draw(world_, 1, nullptr), "Should have allocated data for cube existing previous frame");
}

TEST_F(TerrainChain, FullHashDropsTheCube) {
    Build(8);
    for (CubeHashEntry& e : QCube_atCubeHash) e = CubeHashEntry{1, 2, 3, 0, 0x7fff, 0, nullptr};
    World_Draw(world_, 1, nullptr);
    EXPECT_EQ(QCube_nFastTerrainCube, 0);
    EXPECT_EQ(QCube_nDroppedTerrainCubes, 1);
}

TEST_F(TerrainChain, CubesBelowTheTerrainRootsUpperHalfAreNotWalked) {
    Build(8);
    // Move the chain's first step to corner 3 (z below the middle).
    tree_[WORLD_CUBE_RECORD_SIZE + 6] = tree_[WORLD_CUBE_RECORD_SIZE + 14];
    tree_[WORLD_CUBE_RECORD_SIZE + 24] = 0x08;
    World_Draw(world_, 1, nullptr);
    EXPECT_EQ(QCube_nFastTerrainCube, 0);
}

TEST_F(DrawFixture, OrientationTablesAgreeWithTheWorld) {
    for (int32_t a = 0; a < 8; ++a)
        for (int32_t b = 0; b < 8; ++b)
            EXPECT_EQ(QCube_aabNewOrientation[a][b], World_CombineOrientation(a, b)) << a << " " << b;
    // The centre of the 3 x 3 x 3 grid is in all eight children, a face
    // centre in four, an edge middle in two, a corner in none.
    const struct {
        int32_t point;
        uint8_t children;
    } grid[] = {{13, 0xff}, {4, 0x0f}, {1, 0x03}, {0, 0}, {26, 0}};
    for (const auto& g : grid) EXPECT_EQ(QCube_abSubVertexBelongsToCubes[g.point], g.children) << g.point;
    for (int32_t o = 0; o < 8; ++o) EXPECT_EQ(QCube_aabCubeVertexMaskOrientation[o][0xff], 0xff);
    EXPECT_EQ(QCube_aanHideLUT[0][1], 1 << 12);  // direction (-1, 0, 0)
    EXPECT_EQ(QCube_aanHideLUT[1][4], 1 << 12);  // turned a quarter: (0, -1, 0)
}

}  // namespace
}  // namespace drawtest
