// Cube-snapped level objects: cube modifiers, haze layers, discarded terrain
// cubes and their areas, and terrain lightmap patches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/cube_terrain.h"
#include "common/terrain_fixture.h"
#include "common/test_support.h"
#include "environment/discardterrainareatask.h"
#include "environment/discardterraintask.h"
#include "environment/discardtask.h"
#include "environment/edithazinglayer.h"
#include "environment/setactivecubeqtask.h"
#include "environment/terrainlightmap.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "level/gamematerial.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "world/worldterrain.h"

namespace {

using CubeSnappedTest = vaq2test::TerrainWorldFixture;

// Each update below runs with the level loader's context rather than an edit's; the discarded-cube
// test further down shows that the two reach a cube's children differently.
void Update(QTask* task) { vaq2test::UpdateLoaded(task); }

// World units per metre, so 2.0 * M is two metres, or 8192 units.
constexpr double M = vaq2test::kTerrainMetre;

// Holds every warning text raised during a discard-area test. DiscardAreaTest::SetUp clears it and
// installs RecordWarning as the warning handler.
std::vector<std::string> g_warnings;
void RecordWarning(const char* text) { g_warnings.emplace_back(text); }

// Discard areas over a flat heightfield one metre above the world's zero,
// above a loaded cube terrain whose every answer is a solid material.
class DiscardAreaTest : public CubeSnappedTest {
protected:
    // The order matters. The base SetUp makes the active world that the materials and terrain load
    // into. The cube terrain's files are written under the scratch directory before
    // World_LoadTerrain reads them through the LOCAL: path. The heightfield terrain is made last.
    void SetUp() override {
        CubeSnappedTest::SetUp();
        g_warnings.clear();
        LDebug_SetWarning(RecordWarning);
        solid_.afValue[3] = 1.0f;
        // Both material slots 0 and 1 point at the same material, so whichever slot the cube
        // terrain answers with, the answer is solid.
        World_DefineMaterial(world_, 0, &solid_);
        World_DefineMaterial(world_, 1, &solid_);
        for (const auto& [extension, bytes] : vaq2test::CubeTerrainFiles())
            vaq2test::WriteFile(dir_.file("terrain/ground" + extension), std::string(bytes.begin(), bytes.end()));
        World_LoadTerrain(world_, "LOCAL:terrain/ground");
        ground_ = NewTerrain(200.0f, 200.0f);
        TerrainMap* map = NewMap(ground_, 0, 200, 200, 200.0f, 200.0f);
        // The fill counts from nActiveWidth and nActiveHeight, which the map's update sets, and
        // not from the 200 x 200 passed in. Each sample gets M, a height of one metre.
        std::fill(map->pfHeights, map->pfHeights + map->nActiveWidth * map->nActiveHeight, static_cast<float>(M));
    }
    // Areas go first, while the world and terrain they probe still exist. The base TearDown then
    // deletes the terrains and the world. The handler is reset so later tests do not write into
    // g_warnings.
    void TearDown() override {
        for (QTask* t : areas_) QTask_Delete(t);
        World_UnloadTerrain(world_);
        LDebug_SetWarning(nullptr);
        CubeSnappedTest::TearDown();
    }
    // An area of the cube of `level` holding `at`, its cubes made at once.
    DiscardTerrainArea* NewArea(int32_t level, int32_t maxLevel, Real64x3 at) {
        // The area has no parent; it is kept in areas_ for TearDown. Setting isCreate asks the
        // update to build the cubes, and the tests below expect the flag to read 0 afterwards.
        QTask* task = QTask_NewFn(nullptr, DiscardTerrainAreaTask_GetQTaskType(), nullptr);
        areas_.push_back(task);
        auto* a = reinterpret_cast<DiscardTerrainArea*>(task);
        a->tRigid.tModelObj.tDynCubeObj.tQObj.vPosition = at;
        a->nLevel = level;
        a->nMaxLevel = maxLevel;
        a->isCreate = 1;
        Update(task);
        return a;
    }
    // Only direct children are collected, in sibling order; the hole test compares against that
    // order.
    static std::vector<const DiscardTerrain*> Cubes(DiscardTerrainArea* a) {
        std::vector<const DiscardTerrain*> cubes;
        for (QTask* c = QTask_GetFirstChild(&a->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask); c;
             c = QTask_GetNextSibling(c))
            cubes.push_back(reinterpret_cast<const DiscardTerrain*>(c));
        return cubes;
    }

    GameMaterial solid_{};
    Terrain* ground_ = nullptr;
    std::vector<QTask*> areas_;
};

// x = 3000000 falls in [2097152, 4194304), y = -1 in [-2097152, 0) and z = 0 in [0, 2097152), so
// the cube's edge is 2097152 units. Active slots go to the lowest free index: first takes 0 and
// second takes 1. Deleting first frees 0, which third then takes. Deleting root takes its children
// with it and frees slot 1.
TEST_F(CubeSnappedTest, ACubeModifierKeepsTheCornersOfItsCubeAndTheLowestFreeEntry) {
    QTask* root = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    QTask* first = QTask_NewFn(root, SetActiveCubeQTask_GetQTaskType(), nullptr);
    auto* m = reinterpret_cast<CubeModifier*>(first);
    m->vPosition = Real64x3{3000000.0, -1.0, 0.0};
    Update(first);
    EXPECT_DOUBLE_EQ(m->vCubeMin.x, 2097152.0);
    EXPECT_DOUBLE_EQ(m->vCubeMin.y, -2097152.0);
    EXPECT_DOUBLE_EQ(m->vCubeMin.z, 0.0);
    EXPECT_DOUBLE_EQ(m->vCubeMax.x, 4194304.0);
    EXPECT_DOUBLE_EQ(m->vCubeMax.y, 0.0);
    EXPECT_DOUBLE_EQ(m->vCubeMax.z, 2097152.0);
    EXPECT_DOUBLE_EQ(m->vPosition.x, 3000000.0) << "the position itself stays";
    QTask* second = QTask_NewFn(root, SetActiveCubeQTask_GetQTaskType(), nullptr);
    EXPECT_EQ(SetActiveCubeQTask_GetActiveQTask(0), first);
    EXPECT_EQ(SetActiveCubeQTask_GetActiveQTask(1), second);
    QTask_Delete(first);
    EXPECT_EQ(SetActiveCubeQTask_GetActiveQTask(0), nullptr);
    QTask* third = QTask_NewFn(root, SetActiveCubeQTask_GetQTaskType(), nullptr);
    EXPECT_EQ(SetActiveCubeQTask_GetActiveQTask(0), third);
    QTask_Delete(root);
    EXPECT_EQ(SetActiveCubeQTask_GetActiveQTask(1), nullptr);
}

// At level 19 the cube edge is 4096 units, one metre. So 1.25 m snaps to [4096, 8192), -0.05 m to
// [-4096, 0) and 0.1 m to [0, 4096).
TEST_F(CubeSnappedTest, AHazeLayerTakesTheCubeHoldingItsPoint) {
    QTask* task = QTask_NewFn(nullptr, EditHazinglayer_GetQTaskType(), nullptr);
    auto* h = reinterpret_cast<EditHazinglayer*>(task);
    h->nLevel = 19;
    h->vPosition = Real64x3{1.25 * 4096.0, -0.05 * 4096.0, 0.1 * 4096.0};
    Update(task);
    EXPECT_DOUBLE_EQ(h->vBoxMin.x, 4096.0);
    EXPECT_DOUBLE_EQ(h->vBoxMin.y, -4096.0);
    EXPECT_DOUBLE_EQ(h->vBoxMin.z, 0.0);
    EXPECT_DOUBLE_EQ(h->vBoxMax.x, 8192.0);
    EXPECT_DOUBLE_EQ(h->vBoxMax.y, 0.0);
    EXPECT_DOUBLE_EQ(h->vBoxMax.z, 4096.0);
    h->vPosition.x = 1.75 * 4096.0;  // within the same cube
    Update(task);
    EXPECT_DOUBLE_EQ(h->vBoxMin.x, 4096.0);
    // Level 0 would overflow the edge: the layer stays as it was.
    h->nLevel = 0;
    h->vPosition.x = 100000.0;
    Update(task);
    EXPECT_DOUBLE_EQ(h->vBoxMin.x, 4096.0);
    QTask_Delete(task);
}

// Level 12 gives an edge of 524288, so the centre 262144 puts the cube at [0, 524288]. Every
// pending flag starts at 1. Only points in the half-open cube, min face included and max face
// excluded, are cleared: x = 0 and x = -1 keep their flag, while x = 524288 and the inner point
// lose it.
TEST_F(CubeSnappedTest, ADiscardedCubeClearsTheTerrainFlagOpenBelowClosedAbove) {
    QTask* area = QTask_NewFn(nullptr, DiscardTerrainAreaTask_GetQTaskType(), nullptr);
    const Real64x3 centre{262144.0, 262144.0, 262144.0};
    QTask* cube = DiscardTerrainTask_New(area, &centre, 12);
    const auto* d = reinterpret_cast<DiscardTerrain*>(cube);
    EXPECT_DOUBLE_EQ(d->vCubeMin.x, 0.0);
    EXPECT_DOUBLE_EQ(d->vCubeMax.x, 524288.0);
    const Real64x3 points[] = {{0.0, 1.0, 1.0}, {524288.0, 1.0, 1.0}, {1000.0, 1000.0, 1000.0}, {-1.0, 1.0, 1.0}};
    GameMaterial* materials[4] = {};
    GetMaterialRequest request{points, 4, materials, {1, 1, 1, 1}, QTASK_EVENT_NULL, nullptr, 0};
    QTask_TriggerQTaskEvent(cube, QTASK_EVENT_GET_MATERIAL, &request);
    EXPECT_EQ(request.aisPending[0], 1) << "the minimum face keeps the world terrain";
    EXPECT_EQ(request.aisPending[1], 0) << "the maximum face loses it";
    EXPECT_EQ(request.aisPending[2], 0);
    EXPECT_EQ(request.aisPending[3], 1);
    QTask_Delete(area);
}

// The x of 1 unit and the z of 3 m both snap into the same 8 m cube as y = 2 m, so all three
// centre coordinates become 4 m.
TEST_F(DiscardAreaTest, AnAreaOverSolidGroundBecomesOneCubeCentredOnItsOwn) {
    // Level 16: an 8 m cube from the origin up, the ground 1 m inside it.
    DiscardTerrainArea* a = NewArea(16, 18, Real64x3{1.0, 2.0 * M, 3.0 * M});
    const double centre = 4.0 * M;
    EXPECT_DOUBLE_EQ(a->tRigid.tModelObj.tDynCubeObj.tQObj.vPosition.y, centre) << "the area moves to its centre";
    EXPECT_EQ(a->isCreate, 0);
    const std::vector<const DiscardTerrain*> cubes = Cubes(a);
    ASSERT_EQ(cubes.size(), 1u);
    EXPECT_EQ(cubes[0]->nLevel, 16);
    EXPECT_DOUBLE_EQ(cubes[0]->vCubeCentre.x, centre);
    EXPECT_DOUBLE_EQ(cubes[0]->vCubeCentre.y, centre);
    EXPECT_DOUBLE_EQ(cubes[0]->vCubeCentre.z, centre);
    EXPECT_DOUBLE_EQ(cubes[0]->vCubeMax.z, 8.0 * M);
    EXPECT_EQ(DynCubeObj_IsRegistered(&cubes[0]->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask), 1);
    // Each new round replaces the cubes; ground below the cube discards nothing.
    ground_->vPosition.z = -1.5 * 8.0 * M;
    a->isCreate = 1;
    Update(&a->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
    EXPECT_TRUE(Cubes(a).empty());
    EXPECT_TRUE(g_warnings.empty());
}

TEST_F(DiscardAreaTest, AnAreaOverAHoleSplitsDownToItsDeepestLevel) {
    // A hole over the first square metre of the cube: only the cubes whose
    // probes start there fail, down to the 2 m cubes, where the one over the
    // hole is dropped. The cubes above the ground fail all the way down.
    NewDiscard(Task(ground_), 0.5 * M, 0.5 * M, 1.2f, 1.2f);
    // Level 16 splits into 4 m cubes at level 17. The origin one splits again into 2 m cubes at
    // level 18. Of those, the three not over the hole are listed first, then the other three lower
    // 4 m cubes. The four upper 4 m cubes are all dropped.
    DiscardTerrainArea* a = NewArea(16, 18, Real64x3{1.0, 1.0, 1.0});
    struct Expected {
        int32_t level;
        double x, y;  // minimum corner; every cube sits on the world's zero
    };
    const Expected expected[] = {{18, 2 * M, 0}, {18, 0, 2 * M}, {18, 2 * M, 2 * M},
                                 {17, 4 * M, 0}, {17, 0, 4 * M}, {17, 4 * M, 4 * M}};
    const std::vector<const DiscardTerrain*> cubes = Cubes(a);
    ASSERT_EQ(cubes.size(), std::size(expected));
    for (size_t i = 0; i < cubes.size(); ++i) {
        EXPECT_EQ(cubes[i]->nLevel, expected[i].level) << i;
        EXPECT_DOUBLE_EQ(cubes[i]->vCubeMin.x, expected[i].x) << i;
        EXPECT_DOUBLE_EQ(cubes[i]->vCubeMin.y, expected[i].y) << i;
        EXPECT_DOUBLE_EQ(cubes[i]->vCubeMin.z, 0.0) << i;
    }
    // The same area held to level 17 keeps only the three whole 4 m cubes.
    a->nMaxLevel = 17;
    a->isCreate = 1;
    Update(&a->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask);
    const std::vector<const DiscardTerrain*> shallow = Cubes(a);
    ASSERT_EQ(shallow.size(), 3u);
    for (const DiscardTerrain* c : shallow) EXPECT_EQ(c->nLevel, 17);
}

TEST_F(DiscardAreaTest, ALevelOneAreaStopsAtItsProbeBudgetWithOneWarning) {
    // Its first cube alone would take 7e10 probes; the maximum level is held to 18.
    DiscardTerrainArea* a = NewArea(1, 30, Real64x3{1.0, 1.0, 1.0});
    EXPECT_EQ(a->nMaxLevel, 18);
    EXPECT_EQ(a->nProbesLeft, 0);
    EXPECT_EQ(a->isCreate, 0);
    EXPECT_TRUE(Cubes(a).empty());
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_NE(g_warnings[0].find("Discard area"), std::string::npos) << g_warnings[0];
    EXPECT_NE(g_warnings[0].find("4000000"), std::string::npos) << g_warnings[0];
}

TEST_F(CubeSnappedTest, AnAreaWhoseLevelIsBelowItsDeepestCreatesNothing) {
    QTask* area = QTask_NewFn(nullptr, DiscardTerrainAreaTask_GetQTaskType(), nullptr);
    auto* a = reinterpret_cast<DiscardTerrainArea*>(area);
    // A starting level deeper than the maximum yields no children, yet the update still clears
    // isCreate.
    a->nLevel = 12;
    a->nMaxLevel = 11;
    a->isCreate = 1;
    Update(area);
    EXPECT_EQ(QTask_GetFirstChild(area), nullptr);
    EXPECT_EQ(a->isCreate, 0);
    QTask_Delete(area);
}

TEST_F(CubeSnappedTest, OnlyAnEditUpdateReachesADiscardedCubesChildren) {
    QTask* area = QTask_NewFn(nullptr, DiscardTerrainAreaTask_GetQTaskType(), nullptr);
    const Real64x3 centre{262144.0, 262144.0, 262144.0};
    QTask* cube = DiscardTerrainTask_New(area, &centre, 12);
    QTask* child = QTask_NewFn(cube, DiscardTerrainTask_GetQTaskType(), nullptr);
    auto* c = reinterpret_cast<DiscardTerrain*>(child);
    // At level 18 the edge is 8192, so x = 10000 snaps to a minimum of 8192. Each case resets the
    // minimum to 0 first, so a case that leaves the child alone reads 0.
    c->nLevel = 18;
    c->vPosition = Real64x3{10000.0, 1.0, 1.0};
    int32_t loading = 1, editing = 0;
    const struct {
        const char* what;
        int32_t* context;
        double min;  // the child's minimum x afterwards
    } cases[] = {{"the level loader", &loading, 0.0}, {"an edit", &editing, 8192.0}, {"no context", nullptr, 8192.0}};
    for (const auto& k : cases) {
        c->vCubeMin.x = 0.0;
        QTask_TriggerQTaskEvent(cube, ParameterList_GetUpdateInternalDataQTaskEvent(), k.context);
        EXPECT_DOUBLE_EQ(c->vCubeMin.x, k.min) << k.what;
    }
    QTask_Delete(area);
}

TEST_F(CubeSnappedTest, LightmapPatchesStayInertWithTerrainLightmapsOff) {
    // With terrain lightmaps off, an updated patch takes no render index, does not register as a
    // cube object and adds nothing to the world's count.
    AppContext_SetTerrainLightmapsUsed(0);
    QTask* task = QTask_NewFn(nullptr, TerrainLightMap_GetQTaskType(), nullptr);
    Update(task);
    const auto* l = reinterpret_cast<TerrainLightMap*>(task);
    EXPECT_EQ(l->nRenderIndex, 0);
    EXPECT_EQ(DynCubeObj_IsRegistered(task), 0);
    QTask_Delete(task);
    EXPECT_EQ(world_->nTerrainLightMapCount, 0);
}

TEST_F(CubeSnappedTest, LightmapPatchesTakeRenderItemsWithTerrainLightmapsOn) {
    AppContext_SetTerrainLightmapsUsed(1);
    std::vector<QTask*> patches;
    for (int32_t i = 0; i < 3; ++i) {
        QTask* task = QTask_NewFn(nullptr, TerrainLightMap_GetQTaskType(), nullptr);
        auto* l = reinterpret_cast<TerrainLightMap*>(task);
        // The patches sit 1000 m apart along x, so each is a separate patch with its own render
        // item.
        l->vPosition = Real64x3{4096.0 * 1000.0 * i, 0.0, 0.0};
        Update(task);
        patches.push_back(task);
    }
    const auto* first = reinterpret_cast<TerrainLightMap*>(patches[0]);
    EXPECT_EQ(first->nScaleShift, 15);
    const TerrainLightMapRenderItem* item = TerrainLightMap_GetRenderItem(0);
    EXPECT_EQ(item->nLightmapShift, 13);
    EXPECT_FLOAT_EQ(item->fScale, 1.0f / 8192.0f);
    EXPECT_FLOAT_EQ(item->fTexelFactor, 2.0f);
    ASSERT_EQ(world_->nTerrainLightMapCount, 3);
    // The third item is copied before the first patch goes. On deletion the last item moves into
    // the freed index 0, and the last patch's nRenderIndex follows it.
    const TerrainLightMapRenderItem third = *TerrainLightMap_GetRenderItem(2);
    QTask_Delete(patches[0]);
    EXPECT_EQ(world_->nTerrainLightMapCount, 2);
    EXPECT_EQ(reinterpret_cast<TerrainLightMap*>(patches[2])->nRenderIndex, 0);
    EXPECT_DOUBLE_EQ(TerrainLightMap_GetRenderItem(0)->fMinX, third.fMinX);
    QTask* odd = QTask_NewFn(nullptr, TerrainLightMap_GetQTaskType(), nullptr);
    // A size of 100 makes the update exit with code 1. EXPECT_EXIT runs that in a child process,
    // so in this process odd was never updated and is simply deleted.
    reinterpret_cast<TerrainLightMap*>(odd)->nSize = 100;
    EXPECT_EXIT(Update(odd), testing::ExitedWithCode(1), "Illegal shift size");
    QTask_Delete(odd);
    QTask_Delete(patches[1]);
    QTask_Delete(patches[2]);
    // Lightmaps are switched back off so that later tests start from the off state that the
    // inert-patch test sets explicitly.
    AppContext_SetTerrainLightmapsUsed(0);
}

}  // namespace
