// The sample mission's forest as a dedicated server loads it: its trees come
// from the mission's data file, and queries that include the forest group
// meet them.
#include <gtest/gtest.h>

#include "common/sample_game_fixture.h"
#include "environment/forest.h"
#include "foundation/file.h"
#include "level/level.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "common/units.h"

namespace {

using ForestLevelTest = vaq2test::SampleGameFixture;

TEST_F(ForestLevelTest, TheSampleLevelHasAForestOf200TreesThatQueriesMeet) {
    QTask* task = Level_GetQTaskFromLevelQTaskID(5);
    ASSERT_NE(task, nullptr);
    ASSERT_EQ(task->nType, Forest_GetQTaskType());
    Forest* f = Forest_Get(task);
    EXPECT_EQ(f->nTrees, 200);
    ASSERT_NE(f->ptBSPRoot, nullptr);
    EXPECT_STREQ(f->zDataFile, "MISSION:forest_5.dat");
    EXPECT_FLOAT_EQ(f->fTreeHeight, 6 * 4096.0f);

    const ForestTree& tree = f->ptTrees[17];
    const Real64x3 at{f->vPosition.x + tree.vPosition.x, f->vPosition.y + tree.vPosition.y, 10 * M};
    const double depth = -20 * M;
    TraceLinesResult probe{};
    World_GetNextZ(World_ptActiveWorld, &probe, &at, 1, &depth, QTASK_EVENT_NULL, nullptr,
                   Forest_GetQTaskGroup() | WORLD_GROUP_TERRAIN);
    ASSERT_EQ(probe.isHit, 1);
    EXPECT_EQ(probe.ptHitObject, task);
    EXPECT_NEAR(probe.vHitPoint.z, 6 * M, 1.0);
    // Without the forest group the ground answers.
    World_GetNextZ(World_ptActiveWorld, &probe, &at, 1, &depth, QTASK_EVENT_NULL, nullptr, WORLD_GROUP_TERRAIN);
    ASSERT_EQ(probe.isHit, 1);
    EXPECT_NE(probe.ptHitObject, task);
    EXPECT_NEAR(probe.vHitPoint.z, 0.0, 1.0);

    // A line across the forest at chest height meets a trunk.
    const Real64x3 from{f->vPosition.x - 25 * M, at.y, 1.5 * M}, to{f->vPosition.x + 25 * M, at.y, 1.5 * M};
    TraceLinesResult line{};
    World_TraceLines(World_ptActiveWorld, &line, &from, &to, 1, QTASK_EVENT_NULL, nullptr, Forest_GetQTaskGroup());
    ASSERT_EQ(line.isHit, 1);
    EXPECT_EQ(line.ptHitObject, task);
    EXPECT_EQ(World_LineOfSight(World_ptActiveWorld, &from, &to, QTASK_EVENT_NULL, nullptr, Forest_GetQTaskGroup(),
                                0xFFFFFFFF, nullptr),
              0);
}

}  // namespace
