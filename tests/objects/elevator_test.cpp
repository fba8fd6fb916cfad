// Elevators: the cruise and the braking to an exact stop, the wanted floor by
// edges and by the ten expressions, vFloor between waypoints, and tracks
// whose waypoints coincide.
#include "objects/elevator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/memory.h"
#include "level/level.h"
#include "levelobjects/placed_fixture.h"
#include "world/spline/splineobj.h"
#include "common/units.h"

namespace {

// Level ID of the test track. NewElevator points nSplineObjQTaskID at it, and the elevator itself
// takes ID 61.
constexpr int32_t kTrack = 60;

class ElevatorTest : public vaq2test::PlacedObjectsTest {
protected:
    // A straight track through waypoints at the given x (m).
    void NewTrack(const std::vector<double>& xs) {
        // The track is marked linear. Each waypoint sits at height M with an identity orientation
        // and is updated as it is added.
        QTask* t = QTask_NewFn(dynamic_, SplineObj_GetQTaskType(), nullptr);
        Level_DefineQTaskID(kTrack, t);
        SplineObj_Get(t)->isLinear = 1;
        for (double x : xs) {
            QTask* w = QTask_NewFn(t, SplineObjWaypoint_GetQTaskType(), nullptr);
            SplineObjWaypoint_Get(w)->vPosition = Real64x3{x * M, 0, M};
            SplineObjWaypoint_Get(w)->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
            Update(w);
        }
    }
    // Builds elevator 61 on kTrack with the "crate" model. The start distance and isLinear are set
    // before the single Update that places it.
    Elevator* NewElevator(float startDistance = 0.0f, uint8_t isLinear = 1) {
        auto* e = reinterpret_cast<Elevator*>(NewWithId(dynamic_, Elevator_GetQTaskType(), 61));
        std::strcpy(e->zModel, "crate");
        e->nSplineObjQTaskID = kTrack;
        e->isLinear = isLinear;
        e->vStartDistance = startDistance;
        Update(TaskOf(e));
        return e;
    }
    static QTask* TaskOf(Elevator* e) { return reinterpret_cast<QTask*>(e); }
    // Replaces the source text and compiles it against the elevator, so the new value counts from
    // the next run.
    static void SetExpression(Elevator* e, LevelExpression* x, const char* text) {
        if (x->zSource) Mem_DeAlloc(x->zSource);
        x->zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
        std::memcpy(x->zSource, text, std::strlen(text) + 1);
        Level_CompileLevelExpression(x, TaskOf(e));
    }
    // nLastRunTick is set to -1 before each Tick, so every call counts as a new run.
    static void Run(Elevator* e, int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) {
            e->nLastRunTick = -1;
            Tick(TaskOf(e));
        }
    }
};

// The waypoints are 8 m apart, so floor 1 lies at 8 M. After the floor-up edge the speed reaches 5
// m/s by the sixth run, and one run at that speed covers about 682.67 units. The 700 margin allows
// about one such step past the 4 m braking point.
TEST_F(ElevatorTest, ItCruisesAtMaxSpeedBrakesWithinFourMetresAndStopsExactly) {
    NewTrack({0, 8, 16, 24});
    Elevator* e = NewElevator();
    EXPECT_FLOAT_EQ(SplineObj_GetLengthToWaypoint(kTrack, 1), 8 * M);
    SetExpression(e, &e->tFloorUp, "1");
    Run(e);
    EXPECT_EQ(e->nWantedFloor, 1);
    EXPECT_TRUE(e->isStart);
    EXPECT_TRUE(e->isMoving);
    Run(e, 5);
    // The default inertia reaches 5 m/s on the sixth tick.
    EXPECT_EQ(e->vSpeed, 5.0f);
    const float before = e->vDistance;
    Run(e);
    EXPECT_NEAR(e->vDistance - before, 682.67f, 0.01f);
    int32_t ticks = 7;
    // Capped at 2000 runs, so an elevator that never stops fails instead of looping. While it
    // moves, the speed never drops below 0.1.
    while (e->isMoving && ticks < 2000) {
        Run(e);
        ++ticks;
        if (e->isMoving) {
            EXPECT_GE(e->vSpeed, 0.1f);
            if (8 * M - e->vDistance < 4 * M - 700) {
                EXPECT_LT(e->vSpeed, 5.0f);
            }
        }
    }
    EXPECT_EQ(e->vDistance, 8 * M);
    EXPECT_TRUE(e->isStop);
    EXPECT_FALSE(e->isMoving);
    EXPECT_DOUBLE_EQ(PositionOf(TaskOf(e)).x, 8 * M);
    EXPECT_EQ(e->vFloor, 1.0);
    EXPECT_LT(ticks, 2000);
    // The arrival tick is the first at rest.
    Run(e, 3);
    // The arrival run plus three more runs gives nInactive 4.
    EXPECT_EQ(e->nInactive, 4);
}

// With "Can start" at 0 the elevator stays put, so only the wanted floor changes. A held floor-up
// counts once and each new rising edge adds one, with 3 as the top of four waypoints. Floor-down
// held for three runs lowers it once, to 2.
TEST_F(ElevatorTest, FloorUpMovesTheWantedFloorOncePerEdgeAndTheHighestWantedFloorWins) {
    NewTrack({0, 8, 16, 24});
    Elevator* e = NewElevator();
    SetExpression(e, &e->tCanStart, "0");
    SetExpression(e, &e->tFloorUp, "1");
    Run(e, 5);
    EXPECT_EQ(e->nWantedFloor, 1);
    SetExpression(e, &e->tFloorUp, "0");
    Run(e);
    const struct {
        const char* up;
        int32_t wanted;
    } presses[] = {{"1", 2}, {"0", 2}, {"1", 3}, {"0", 3}, {"1", 3}};
    for (const auto& p : presses) {
        SetExpression(e, &e->tFloorUp, p.up);
        Run(e);
        EXPECT_EQ(e->nWantedFloor, p.wanted) << p.up;
    }
    SetExpression(e, &e->tFloorUp, "0");
    SetExpression(e, &e->tFloorDown, "1");
    Run(e, 3);
    EXPECT_EQ(e->nWantedFloor, 2);
    SetExpression(e, &e->tFloorDown, "0");
    // Without an edge the set wanted floors decide, the highest one winning.
    SetExpression(e, &e->atWantedFloor[0], "1");
    SetExpression(e, &e->atWantedFloor[1], "0.7");
    SetExpression(e, &e->atWantedFloor[3], "-1.5");
    Run(e);
    EXPECT_EQ(e->aisWantedFloor[1], 0);
    EXPECT_EQ(e->nWantedFloor, 3);
    // "Can start" false: it stays, but still moving toward the wanted floor.
    EXPECT_EQ(e->vDistance, 0.0f);
    EXPECT_TRUE(e->isMoving);
}

// vFloor is the distance over 8 m segments; for example, 12 M is halfway through the second
// segment, giving 1.5.
TEST_F(ElevatorTest, VFloorCountsFloorsAlongTheTrack) {
    NewTrack({0, 8, 16, 24});
    const struct {
        float distance;
        double floor;
    } cases[] = {{0, 0.0}, {4 * M, 0.5}, {12 * M, 1.5}, {16 * M, 2.0}, {24 * M, 3.0}};
    for (const auto& c : cases) {
        Elevator* e = NewElevator(c.distance);
        SetExpression(e, &e->tCanStart, "0");
        Run(e);
        EXPECT_DOUBLE_EQ(e->vFloor, c.floor) << c.distance;
        // Clearing ID 61 and deleting the elevator lets the next case create a new one under the
        // same ID.
        Level_ClearQTaskID(61);
        QTask_Delete(TaskOf(e));
    }
}

// A non-linear elevator with an unreachable start distance: vDistance reads the full 8 M, while
// the position sits 0.1 short of the last waypoint.
TEST_F(ElevatorTest, AtTheEndOfTheTrackItStandsJustBeforeItWhileItsDistanceReadsTheLength) {
    NewTrack({0, 8});
    Elevator* e = NewElevator(1e9f, 0);
    EXPECT_EQ(e->vDistance, 8 * M);
    EXPECT_NEAR(PositionOf(TaskOf(e)).x, 8 * M - 0.1, 0.01);
}

// Three waypoints at x = 2 give zero-length segments. After 100 runs the floor is finite, the
// elevator is still and it stays at the shared position.
TEST_F(ElevatorTest, CoincidentWaypointsCountAsReachedAndKeepTheFirstPosition) {
    NewTrack({2, 2, 2});
    Elevator* e = NewElevator();
    SetExpression(e, &e->tFloorUp, "1");
    Run(e, 100);
    EXPECT_EQ(e->nWantedFloor, 1);
    EXPECT_TRUE(std::isfinite(e->vFloor));
    EXPECT_FALSE(e->isMoving);
    EXPECT_DOUBLE_EQ(PositionOf(TaskOf(e)).x, 2 * M);
}

}  // namespace
