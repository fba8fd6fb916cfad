// The sample mission's lift: two floors 8 m apart, sent up and down by a level
// timer that starts again every 20 s.
#include <gtest/gtest.h>

#include "common/sample_game_fixture.h"
#include "level/level.h"
#include "models/modelobj.h"
#include "objects/lift.h"
#include "common/units.h"

namespace {


using LiftSampleTest = vaq2test::SampleGameFixture;

TEST_F(LiftSampleTest, TheSampleLiftRidesUpForTenSecondsAndDownForTen) {
    auto* lift = reinterpret_cast<Lift*>(Level_GetQTaskFromLevelQTaskID(40));
    ASSERT_NE(lift, nullptr);
    QTask* task = reinterpret_cast<QTask*>(lift);
    ASSERT_EQ(task->nType, Lift_GetQTaskType());
    ASSERT_EQ(QTaskList_GetCount(Lift_GetQTaskList()), 1u);
    const Real64x3& p = ModelObj_Get(task)->tDynCubeObj.tQObj.vPosition;
    EXPECT_DOUBLE_EQ(p.x, -30 * M);
    EXPECT_DOUBLE_EQ(p.y, 30 * M);
    const double bottom = 0.5 * M;
    double top = bottom;
    QTask* dynamic = Level_GetDynamicQTask();
    // The level's run walk; the lift's once-a-tick guard is let through.
    const auto tick = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            lift->nLastRunTick = -1;
            QTask_TriggerQTaskEventNoContext(dynamic, QTASK_EVENT_RUN);
        }
    };
    tick(290);
    top = p.z;
    EXPECT_NEAR(top, bottom + 8 * M, 1.0);
    EXPECT_EQ(lift->nCurrentFloor, 1);
    tick(300);
    EXPECT_NEAR(p.z, bottom, 1.0);
    EXPECT_EQ(lift->nCurrentFloor, 0);
    tick(300);
    EXPECT_NEAR(p.z, top, 1.0);
}

}  // namespace
