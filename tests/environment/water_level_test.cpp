// The sample mission's pond and wind as a dedicated server loads them: the
// pond stands in the ditch of the yard, its waves move with the level's ticks,
// and the wind is current.
#include <gtest/gtest.h>

#include "common/sample_game_fixture.h"
#include "environment/terrain.h"
#include "environment/water.h"
#include "environment/wind.h"
#include "foundation/objectvector.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "common/units.h"

namespace {


using WaterLevelTest = vaq2test::SampleGameFixture;

TEST_F(WaterLevelTest, ThePondStandsInTheDitchAndItsWavesRunWithTheLevel) {
    ASSERT_NE(World_ptActiveWorld, nullptr);
    ASSERT_EQ(Water_GetNumWaters(), 1);
    Water* pond = Water_GetWater(0);
    QTask* task = &pond->tDynCubeObj.tQObj.tQTask;
    EXPECT_EQ(task->ptParent, Level_GetDynamicQTask());
    EXPECT_DOUBLE_EQ(pond->vPosition.y, -44 * M);
    EXPECT_DOUBLE_EQ(pond->vPosition.z, -1 * M);
    EXPECT_FLOAT_EQ(pond->fSize, 4.0f);
    EXPECT_EQ(Level_GetLevelQTaskIDFromQTask(task), 4);
    int32_t layers = 0;
    for (QTask* c = QTask_GetFirstChildOfType(task, WaterLayer_GetQTaskType()); c;
         c = QTask_GetNextSiblingOfType(c, WaterLayer_GetQTaskType()))
        ++layers;
    EXPECT_EQ(layers, 2);
    const auto* first = reinterpret_cast<const WaterLayer*>(QTask_GetFirstChildOfType(task, WaterLayer_GetQTaskType()));
    EXPECT_FLOAT_EQ(first->fWorldAmplitude, 0.05f * 4096.0f);
    EXPECT_FLOAT_EQ(first->fDirectionX, 0.5f);

    // Below the pond's level in the ditch a swimmer is under water; on the
    // yard beside the pond nobody is.
    float depth = 0.0f;
    int32_t index = -1;
    const Real64x3 swimmer{0.5 * M, -44 * M, -1.5 * M};
    ASSERT_EQ(Water_IsUnderWater(&depth, &swimmer, &index), 1);
    EXPECT_EQ(index, 0);
    EXPECT_NEAR(depth, 0.5 * M, 0.08 * M);  // the waves are a few centimetres high
    const Real64x3 yard{0, 0, -1.5 * M};
    EXPECT_EQ(Water_IsUnderWater(&depth, &yard, &index), 0);

    // A shot into the pond meets its surface before the ditch's floor.
    const Real64x3 from{0, -44 * M, 2 * M}, to{0.5 * M, -44 * M, -3 * M};
    TraceLinesResult r{};
    World_TraceLines(World_ptActiveWorld, &r, &from, &to, 1, QTASK_EVENT_NULL, nullptr,
                     TERRAIN_QTASK_GROUP | WATER_QTASK_GROUP);
    ASSERT_EQ(r.isHit, 1);
    EXPECT_EQ(r.ptHitObject, task);
    EXPECT_NEAR(r.vHitPoint.z, -1 * M, 1e-3);
    EXPECT_EQ(r.ptFrontMaterial, World_GetMaterialFromID(World_ptActiveWorld, WATER_MATERIAL_SLOT));
    TraceLinesResult ground{};
    World_TraceLines(World_ptActiveWorld, &ground, &from, &to, 1, QTASK_EVENT_NULL, nullptr, TERRAIN_QTASK_GROUP);
    ASSERT_EQ(ground.isHit, 1);
    EXPECT_LT(ground.vHitPoint.z, -1.9 * M);

    // The level's ticks run the pond's ripples (gone 150 ticks after they
    // start) and the wind's clock.
    ASSERT_NE(Wind_ptWindTask, nullptr);
    EXPECT_FLOAT_EQ(Wind_ptWindTask->fDirection, 0.8f);
    EXPECT_FLOAT_EQ(Wind_ptWindTask->fPropagationSpeed, 1.5f * 81920.0f);
    Water_PlayerMovementEffect(&swimmer, 0, 0);
    ASSERT_EQ(QObjectVector_GetSize(pond->ptWaves), 1u);
    const int32_t tick = pond->nTick;
    const float clock = Wind_vTime;
    for (int32_t k = 0; k < 151; ++k) QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
    EXPECT_EQ(pond->nTick, tick + 151);
    EXPECT_EQ(QObjectVector_GetSize(pond->ptWaves), 0u);
    EXPECT_NEAR(Wind_vTime, clock + 151.0f / 30.0f, 1e-3f);
}

}  // namespace
