// The sample mission's bird flock as a dedicated server loads it: placed with
// the level's static objects, among the game world's manual objects, and gone
// with the game.
#include <gtest/gtest.h>

#include "common/sample_game_fixture.h"
#include "foundation/qreference.h"
#include "game/flow.h"
#include "level/level.h"
#include "presentation/effects/birdflock.h"
#include "world/world.h"
#include "common/units.h"

namespace {


using BirdFlockLevelTest = vaq2test::SampleGameFixture;

// Looks the flock up by its level task ID in the loaded sample game and checks the level's own
// values, which differ from a new flock's defaults of radius 100 and ten individuals.
TEST_F(BirdFlockLevelTest, TheSampleFlockLoadsWithTheLevelAndGoesWithIt) {
    QTask* task = Level_GetQTaskFromLevelQTaskID(160);
    ASSERT_NE(task, nullptr);
    // The type must match before BirdFlock_Get reads the task as a flock.
    ASSERT_EQ(task->nType, BirdFlock_GetQTaskType());
    const BirdFlock* f = BirdFlock_Get(task);
    EXPECT_EQ(f->nIndividuals, 12);
    EXPECT_FLOAT_EQ(f->vRadius, 60.0f);
    EXPECT_FLOAT_EQ(f->vCutoff, 1000.0f);
    EXPECT_DOUBLE_EQ(f->tPos.z, 40 * M);
    EXPECT_EQ(f->isActive, 1) << "no viewer stops it on a server";
    // Every period is at least 40 already: the update at load drew them. A fresh flock draws them
    // only on its first tick.
    for (int32_t i = 0; i < 12; ++i) EXPECT_GE(f->atBird[i].atAxis[1].nPeriod, 40) << "drawn at load";
    World* world = World_ptActiveWorld;
    ASSERT_NE(world, nullptr);
    bool isManual = false;
    // Walks the world's manual list, comparing each entry's embedded task address with the
    // flock's. The OR keeps a match found anywhere.
    for (const DynCubeObj* o = world->ptFirstManualObj; o; o = o->ptNext) isManual |= &o->tQObj.tQTask == task;
    EXPECT_TRUE(isManual);
    EXPECT_EQ(f->isRegistered, 1);

    // Ticking moves the birds.
    const Real32x3 before = f->atBird[0].tOffset;
    // After two run ticks, x or z of bird 0 must have changed, and its height stays within the 20
    // m wander bound.
    QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
    QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
    EXPECT_TRUE(f->atBird[0].tOffset.x != before.x || f->atBird[0].tOffset.z != before.z);
    EXPECT_LE(f->atBird[0].tOffset.z, 20 * M);

    // A reference outlives its task, so it can show the deletion. Deleting the flow clock's task
    // ends the game and takes the flock with it, and the reference then answers null.
    QReference* ref = QTask_NewQTaskRef(task);
    QTask_Delete(FlowClock_GetQTask());
    EXPECT_EQ(QReference_GetQTask(ref), nullptr);
    QTask_DeleteQTaskRef(ref);
}

}  // namespace
