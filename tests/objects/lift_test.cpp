// Lifts: the travel between two floors (cruise, the slow last tenth, the exact
// arrival), the choice of the next floor, "Can start" freezing a travel, the
// floor index, floors at one place, and the four-byte record both ways.
#include "objects/lift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "foundation/memory.h"
#include "level/level.h"
#include "levelobjects/placed_fixture.h"
#include "common/units.h"

namespace {


class LiftTest : public vaq2test::PlacedObjectsTest {
protected:
    // A lift under the dynamic branch with floors at the given heights (m).
    Lift* NewLift(std::initializer_list<double> heights, int32_t startFloorId = 0) {
        QTask* task = NewWithId(dynamic_, Lift_GetQTaskType(), nextId_++);
        Lift* l = reinterpret_cast<Lift*>(task);
        std::strcpy(l->zModel, "crate");
        l->nStartFloorQTaskID = startFloorId;
        for (double h : heights) {
            QTask* floor = QTask_NewFn(task, Floor_GetQTaskType(), nullptr);
            Level_DefineQTaskID(nextId_++, floor);
            reinterpret_cast<Floor*>(floor)->vPosition = Real64x3{M, 2 * M, h * M};
        }
        Update(task);
        return l;
    }
    static QTask* TaskOf(Lift* l) { return reinterpret_cast<QTask*>(l); }
    static void SetExpression(Lift* l, LevelExpression* e, const char* text) {
        if (e->zSource) Mem_DeAlloc(e->zSource);
        e->zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
        std::memcpy(e->zSource, text, std::strlen(text) + 1);
        Level_CompileLevelExpression(e, TaskOf(l));
    }
    // One logic tick: the run guard lets a lift run once per tick.
    static void Run(Lift* l, int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) {
            l->nLastRunTick = -1;
            Tick(TaskOf(l));
        }
    }
    static double Height(Lift* l) { return PositionOf(TaskOf(l)).z / M; }

    int32_t nextId_ = 40;
};

TEST_F(LiftTest, EightMetresAtFiveMetresPerSecondCruiseSlowTheLastTenthAndArriveExactly) {
    Lift* l = NewLift({0, 8});
    EXPECT_EQ(l->vPos, 1.0f);
    EXPECT_DOUBLE_EQ(Height(l), 0.0);
    EXPECT_TRUE(DynCubeObj_IsRegistered(TaskOf(l)));
    SetExpression(l, &l->tFloorUp, "1");
    Run(l);
    // The default inertia reaches the cruise at once: a 48th of the way a tick.
    EXPECT_FLOAT_EQ(l->vSpeed, 1.0f / 48);
    EXPECT_FLOAT_EQ(l->vPos, 1.0f / 48);
    EXPECT_TRUE(l->isMoving && l->isStart);
    EXPECT_EQ(l->nFloorCache, 1);
    EXPECT_EQ(l->nCurrentFloor, 0);
    SetExpression(l, &l->tFloorUp, "");
    int32_t ticks = 1;
    float lastSpeed = l->vSpeed;
    bool slowed = false;
    while (l->isMoving && ticks < 1000) {
        const float before = l->vPos;
        Run(l);
        ++ticks;
        if (before >= 0.9f && l->isMoving) {
            EXPECT_LE(l->vSpeed, lastSpeed);
            EXPECT_GE(l->vSpeed, 0.001f);
            slowed = slowed || l->vSpeed < 1.0f / 48;
        }
        if (l->isMoving) {
            EXPECT_EQ(l->nCurrentFloor, 0) << "tick " << ticks;
        }
        lastSpeed = l->vSpeed;
    }
    EXPECT_TRUE(slowed);
    EXPECT_EQ(l->vPos, 1.0f);
    EXPECT_FALSE(l->isMoving);
    EXPECT_TRUE(l->isStop);
    EXPECT_EQ(l->nCurrentFloor, 1);
    EXPECT_NEAR(Height(l), 8.0, 1e-9);
    // Cruising 43 ticks plus a tail that creeps down to 0.001.
    EXPECT_GT(ticks, 48);
    EXPECT_LT(ticks, 200);
    // Each tick's displacement is the riders' parent velocity.
    Run(l);
    EXPECT_EQ(l->vMovement.z, 0.0f);
}

TEST_F(LiftTest, TheMovementOfATickIsThePositionChange) {
    Lift* l = NewLift({0, 8});
    SetExpression(l, &l->tFloorUp, "1");
    Run(l);
    EXPECT_NEAR(l->vMovement.z, 8 * M / 48, 1e-2);
    EXPECT_EQ(ModelObj_Get(TaskOf(l))->tAttach.ptParentVelocity, &l->vMovement);
}

TEST_F(LiftTest, UpAndDownPickTheNeighbouringFloorAndBothAtOnceGoDown) {
    const struct {
        int32_t startFloor;  // index among three floors
        const char *up, *down;
        int32_t target;  // -1: no travel
    } cases[] = {
        {2, "1", "", -1}, {0, "", "1", -1}, {1, "1", "1", 0}, {1, "1", "", 2}, {1, "", "1", 0}, {0, "1", "1", -1},
    };
    for (const auto& c : cases) {
        Lift* l = NewLift({0, 4, 8}, nextId_ + 1 + c.startFloor);
        EXPECT_EQ(l->nCurrentFloor, c.startFloor);
        SetExpression(l, &l->tFloorUp, c.up);
        SetExpression(l, &l->tFloorDown, c.down);
        Run(l);
        if (c.target < 0) {
            EXPECT_FALSE(l->isMoving) << c.startFloor << c.up << c.down;
            EXPECT_EQ(l->nFloorCache, c.startFloor);
            EXPECT_DOUBLE_EQ(Height(l), 4.0 * c.startFloor);
        } else {
            EXPECT_TRUE(l->isMoving) << c.startFloor << c.up << c.down;
            EXPECT_EQ(l->nFloorCache, c.target);
        }
        Level_ClearQTaskIDRecursive(TaskOf(l));
        QTask_Delete(TaskOf(l));
    }
}

TEST_F(LiftTest, CanStartFalseFreezesATravelAndTrueStartsItAgain) {
    Lift* l = NewLift({0, 8});
    SetExpression(l, &l->tFloorUp, "1");
    Run(l, 10);
    SetExpression(l, &l->tFloorUp, "");
    const double height = Height(l);
    SetExpression(l, &l->tCanStart, "0");
    Run(l);
    EXPECT_FALSE(l->isMoving);
    EXPECT_TRUE(l->isStop);
    EXPECT_EQ(Height(l), height);
    Run(l, 5);
    EXPECT_FALSE(l->isStop);
    EXPECT_EQ(Height(l), height);
    EXPECT_EQ(l->nCurrentFloor, 0);
    SetExpression(l, &l->tCanStart, "1");
    Run(l);
    EXPECT_TRUE(l->isStart);
    EXPECT_GT(Height(l), height);
}

TEST_F(LiftTest, ALiftAtRestOnItsFloorOrBetweenFloorsAtOnePlaceStaysFinite) {
    Lift* l = NewLift({3, 3});
    Run(l, 10000);
    EXPECT_TRUE(std::isfinite(l->vPos));
    EXPECT_FALSE(l->isMoving);
    EXPECT_NEAR(Height(l), 3.0, 1e-9);
    EXPECT_EQ(l->nInactive, 0);
    // Floors at one place: the travel ends at once.
    SetExpression(l, &l->tFloorUp, "1");
    Run(l);
    EXPECT_EQ(l->vPos, 1.0f);
    EXPECT_EQ(l->vSpeed, 0.0f);
    EXPECT_NEAR(Height(l), 3.0, 1e-9);
    EXPECT_EQ(l->nFloorCache, 1);
}

TEST_F(LiftTest, TheRecordCarriesFloorsAndTravelAndPlacesAReceiver) {
    Lift* l = NewLift({0, 4, 8});
    l->nCurrentFloor = 1;
    l->nFloorCache = 2;
    l->vPos = 0.5f;
    LiftData data{};
    EXPECT_EQ(Lift_GetLiftData(TaskOf(l), &data), 0xBFFF);
    const uint8_t bytes[4] = {data.nFloor, data.nTargetFloor, static_cast<uint8_t>(data.nTravel),
                              static_cast<uint8_t>(data.nTravel >> 8)};
    const uint8_t expected[4] = {0x01, 0x02, 0xFF, 0xBF};
    EXPECT_EQ(std::memcmp(bytes, expected, 4), 0);

    Lift* r = NewLift({0, 4, 8});
    Lift_SetLiftData(TaskOf(r), &data);
    EXPECT_EQ(r->nCurrentFloor, 1);
    EXPECT_EQ(r->nFloorCache, 2);
    EXPECT_NEAR(Height(r), 6.0, 1e-3);
    EXPECT_NEAR(r->vPos, 0.5f, 1e-4);
    // It goes on to the stop floor on its next runs.
    r->isMoving = 1;
    Run(r, 200);
    EXPECT_NEAR(Height(r), 8.0, 1e-9);
    EXPECT_EQ(r->nCurrentFloor, 2);

    // A travel value below the way's start is taken as its start.
    Lift_SetLiftData(TaskOf(r), &(const LiftData&)LiftData{0, 1, 0});
    EXPECT_EQ(r->vPos, 0.0f);
    EXPECT_NEAR(Height(r), 0.0, 1e-9);
}

TEST_F(LiftTest, ALiftRunsOnceATickWhoeverSendsTheRun) {
    Lift* l = NewLift({0, 8});
    SetExpression(l, &l->tFloorUp, "1");
    Run(l);
    const float pos = l->vPos;
    Tick(TaskOf(l), 3);
    EXPECT_EQ(l->vPos, pos);
}

}  // namespace
