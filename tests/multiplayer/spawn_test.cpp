// Spawn areas (parameters, box, inside test, which areas count for a side) and
// spawn points (least recently used choice, lookups).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/callqueue.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"
#include "multiplayer/spawnarea.h"
#include "multiplayer/spawnpoint.h"
#include "script/script.h"

namespace {

// One metre in the world's length units; At and NewArea multiply by it, so At(10, 20, 5) gives
// (40960, 81920, 20480).
constexpr double kMetre = 4096.0;

class SpawnTest : public ::testing::Test {
protected:
    // The allocation count is taken before any system opens, so TearDown can compare against it;
    // root_ is the parent each test hangs its tasks on.
    void SetUp() override {
        nBlocks_ = Mem_GetCurrentAllocations();
        Script_Open();
        QTask_Open();
        CallQueue_Open();
        ParameterList_Open();
        Level_Open();
        NetManager_Open();
        NetMission_Open();
        SpawnArea_Open();
        SpawnPoint_Open();
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    // root_ is deleted while the spawn systems are still open, then the systems close in the
    // reverse of the SetUp order, and only after all that must the allocation count match the one
    // taken at SetUp.
    void TearDown() override {
        QTask_Delete(root_);
        SpawnPoint_Close();
        SpawnArea_Close();
        NetMission_Close();
        NetManager_Close();
        Level_Close();
        ParameterList_Close();
        CallQueue_Close();
        QTask_Close();
        Script_Close();
        EXPECT_EQ(Mem_GetCurrentAllocations(), nBlocks_) << "tracked blocks leaked";
    }

    // An area under parent: centre, full size in metres, side; its internal data updated.
    SpawnArea* NewArea(QTask* parent, Real64x3 centre, Real32x3 metres, int32_t team,
                       const Real32x9* orientation = nullptr) {
        // The fields are written straight into the new task before the update event is triggered,
        // since that event is what the inside test and the world-aligned box bounds are read from
        // afterwards.
        auto* a = reinterpret_cast<SpawnArea*>(QTask_NewFn(parent, SpawnArea_GetQTaskType(), nullptr));
        a->vPosition = centre;
        // Sizes are stored as full extents in world units as floats, so an 8 m side becomes 32768.
        a->vDimensions = Real32x3{float(metres.x * kMetre), float(metres.y * kMetre), float(metres.z * kMetre)};
        a->nTeam = team;
        if (orientation) a->tOrientation = *orientation;
        QTask_TriggerQTaskEvent(&a->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        return a;
    }
    static Real64x3 At(double x, double y, double z) { return Real64x3{x * kMetre, y * kMetre, z * kMetre}; }

    QTask* root_ = nullptr;
    int32_t nBlocks_ = 0;
};

// The area type's parameter list is fetched through the type-wide event, with no area existing
// yet.
TEST_F(SpawnTest, AreaParametersAndDefaults) {
    ParameterList* list = nullptr;
    QTask_QTaskTypeTriggerQTaskEvent(SpawnArea_GetQTaskType(), ParameterList_GetGetParameterListQTaskEvent(), &list);
    ASSERT_NE(list, nullptr);
    // Six labels in this order, each with flags 7; the third, Dimentions, is checked below to be a
    // Real32x3.
    const char* labels[] = {"Position", "Orientation", "Dimentions", "Camera Position", "Camera Orientation", "Team"};
    ASSERT_EQ(list->nCount, 6);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_STREQ(list->ptItems[i].zLabel, labels[i]);
        EXPECT_EQ(list->ptItems[i].bFlags, 7);
    }
    EXPECT_EQ(list->ptItems[2].nType, Level_GetParameterTypeReal32x3());

    // A fresh area defaults to a 1 m cube (4096 units), team -1 and an identity camera
    // orientation; each area gets its own id, which looks back up to its task.
    QTask* first = QTask_NewFn(root_, SpawnArea_GetQTaskType(), nullptr);
    QTask* second = QTask_NewFn(root_, SpawnArea_GetQTaskType(), nullptr);
    const SpawnArea* a = reinterpret_cast<SpawnArea*>(first);
    EXPECT_EQ(a->vDimensions.x, 4096.0f);
    EXPECT_EQ(a->vDimensions.z, 4096.0f);
    EXPECT_EQ(a->nTeam, -1);
    EXPECT_EQ(a->tCameraOrientation.m00, 1.0f);
    EXPECT_EQ(a->tCameraOrientation.m11, 1.0f);
    EXPECT_NE(SpawnArea_GetID(first), SpawnArea_GetID(second));
    EXPECT_EQ(SpawnArea_GetSpawnAreaFromID(SpawnArea_GetID(second)), second);
    // The first area created becomes the active one; deleting it leaves none.
    EXPECT_EQ(SpawnArea_GetActiveAreaTask(), first);
    QTask_Delete(first);
    EXPECT_EQ(SpawnArea_GetActiveAreaTask(), nullptr);
    // An id that was never handed out, such as -5, looks up to nothing.
    EXPECT_EQ(SpawnArea_GetSpawnAreaFromID(-5), nullptr);
}

TEST_F(SpawnTest, InsideTestOnTheBoxAxes) {
    // 8 x 4 x 2 m, turned 90 degrees about its third axis: local x runs along world y.
    const Real32x9 turned{0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};
    SpawnArea* box = NewArea(root_, At(10, 20, 5), Real32x3{8, 4, 2}, 0, &turned);
    QTask* t = &box->tQTask;
    struct Case {
        Real64x3 vPoint;
        int32_t isInside;
    };
    // Points exactly on a face or an edge count as inside; 0.01 m past a face does not.
    const Case cases[] = {
        {At(10, 23, 5), 1},  // 3 m along the world axis of the 8 m side
        {At(13, 20, 5), 0},  // 3 m along the other axis of that plane: 4 m side
        {At(10, 24, 5), 1},  // on the end face
        {At(12, 20, 6), 1},  // on an edge of two faces
        {At(10, 24.01, 5), 0},
        {At(10, 20, 6.01), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpawnArea_IsInsideArea(t, &c.vPoint), c.isInside) << c.vPoint.x << " " << c.vPoint.y;
    // The world-aligned box holds the turned extents.
    EXPECT_DOUBLE_EQ(box->vBoxMin.x, 8 * kMetre);
    EXPECT_DOUBLE_EQ(box->vBoxMax.x, 12 * kMetre);
    EXPECT_DOUBLE_EQ(box->vBoxMin.y, 16 * kMetre);
    EXPECT_DOUBLE_EQ(box->vBoxMax.y, 24 * kMetre);
    EXPECT_DOUBLE_EQ(box->vBoxMax.z, 6 * kMetre);
    // A null area never holds a point.
    EXPECT_EQ(SpawnArea_IsInsideArea(nullptr, &cases[0].vPoint), 0);
}

TEST_F(SpawnTest, AttackersCountAreasUpToTheCurrentObjectiveDefendersAllThree) {
    // Three objectives each hold one area per side, centred 100 m apart on x by objective and on y
    // by side, so no two 10 m areas overlap and each centre lies in exactly one area.
    QTask* mission = QTask_NewFn(root_, NetMission_GetQTaskType(), nullptr);
    Real64x3 centre[3][2];
    for (int32_t k = 0; k < 3; ++k) {
        QTask* objective = QTask_NewFn(mission, NetObjective_GetQTaskType(), nullptr);
        reinterpret_cast<NetObjective*>(objective)->nTeam = 0;  // team 0 attacks
        for (int32_t side = 0; side < 2; ++side) {
            centre[k][side] = At(100 * k, 100 * side, 0);
            NewArea(objective, centre[k][side], Real32x3{10, 10, 10}, side);
        }
    }
    // With every objective attacked by team 0, team 1 is the defender.
    ASSERT_EQ(NetMission_GetDefendingTeam(), 1);
    // Objectives count from 1 here, so setting 2 lets attackers use the areas at centre[0] and
    // centre[1] but not those at centre[2].
    NetMission_SetCurrentObjective(2);
    struct Case {
        int32_t nTeam, nObjective, nSide, isInside;
    };
    // Team -1 takes either side's area but, like the attackers, only up to the current objective.
    const Case cases[] = {
        {0, 0, 0, 1}, {0, 1, 0, 1}, {0, 2, 0, 0},  // attackers: objectives 1 and 2
        {0, 0, 1, 0},  // never in the other side's area
        {1, 0, 1, 1}, {1, 1, 1, 1}, {1, 2, 1, 1},  // defenders: all three
        {-1, 1, 1, 1}, {-1, 1, 0, 1}, {-1, 2, 0, 0},  // both sides, not defending
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpawnArea_isInsideAnyActiveSpawnAreaForTeam(c.nTeam, &centre[c.nObjective][c.nSide]), c.isInside)
            << "team " << c.nTeam << " objective " << c.nObjective + 1 << " side " << c.nSide;
    // Over every area, whatever the objective.
    EXPECT_EQ(SpawnArea_isInsideAnySpawnAreaForTeam(0, &centre[2][0]), 1);
    EXPECT_EQ(SpawnArea_isInsideAnySpawnAreaForTeam(0, &centre[2][1]), 0);
    // With no active area nobody is inside any.
    SpawnArea_SetActiveAreaTask(nullptr);
    EXPECT_EQ(SpawnArea_isInsideAnyActiveSpawnAreaForTeam(1, &centre[0][1]), 0);
}

TEST_F(SpawnTest, AreaIndexesRunPerSideFromOne) {
    // Indexes are reset so numbering starts fresh; sides 0 and 1 each count from 1, and team -1
    // shares side 1's counter, so d gets 2 after b's 1.
    SpawnArea_ResetIndexes();
    SpawnArea* a = NewArea(root_, At(0, 0, 0), Real32x3{1, 1, 1}, 0);
    SpawnArea* b = NewArea(root_, At(0, 0, 0), Real32x3{1, 1, 1}, 1);
    SpawnArea* c = NewArea(root_, At(0, 0, 0), Real32x3{1, 1, 1}, 0);
    SpawnArea* d = NewArea(root_, At(0, 0, 0), Real32x3{1, 1, 1}, -1);  // counted with side 1
    EXPECT_EQ(a->nIndex, 1);
    EXPECT_EQ(b->nIndex, 1);
    EXPECT_EQ(c->nIndex, 2);
    EXPECT_EQ(d->nIndex, 2);
    SpawnArea_SetActiveAreaTask(&c->tQTask);
    EXPECT_EQ(SpawnArea_GetActiveAreaIndex(), 2);
    // A new objective renumbers.
    QTask* mission = QTask_NewFn(root_, NetMission_GetQTaskType(), nullptr);
    QTask_NewFn(mission, NetObjective_GetQTaskType(), nullptr);
    // After the new objective the next side-0 area is numbered 1 again rather than 3.
    EXPECT_EQ(NewArea(root_, At(0, 0, 0), Real32x3{1, 1, 1}, 0)->nIndex, 1);
}

TEST_F(SpawnTest, PointsAreChosenLeastRecentlyUsedFirst) {
    QTask* area = QTask_NewFn(root_, SpawnArea_GetQTaskType(), nullptr);
    QTask* p[3];
    // With no point used yet, the first created is chosen; each Use sends the chosen point behind
    // the others, giving p0, p1, p2, p0, p1.
    for (QTask*& t : p) t = QTask_NewFn(area, SpawnPoint_GetQTaskType(), nullptr);
    const QTask* expected[] = {p[0], p[1], p[2], p[0], p[1]};
    for (const QTask* e : expected) {
        QTask* chosen = SpawnPoint_GetSpawnPoint(area);
        EXPECT_EQ(chosen, e);
        SpawnPoint_Use(chosen);
    }

    QTask* single = QTask_NewFn(root_, SpawnArea_GetQTaskType(), nullptr);
    QTask* only = QTask_NewFn(single, SpawnPoint_GetQTaskType(), nullptr);
    // An area's only point is chosen every time, however recently it was used.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(SpawnPoint_GetSpawnPoint(single), only);
        SpawnPoint_Use(only);
    }
    // An area without points, and a null area, both yield no point.
    EXPECT_EQ(SpawnPoint_GetSpawnPoint(QTask_NewFn(root_, SpawnArea_GetQTaskType(), nullptr)), nullptr);
    EXPECT_EQ(SpawnPoint_GetSpawnPoint(nullptr), nullptr);
}

TEST_F(SpawnTest, PointLookupsAndFacing) {
    QTask* area = QTask_NewFn(root_, SpawnArea_GetQTaskType(), nullptr);
    QTask* a = QTask_NewFn(area, SpawnPoint_GetQTaskType(), nullptr);
    QTask* b = QTask_NewFn(area, SpawnPoint_GetQTaskType(), nullptr);
    // Only b is moved and turned, so the reads below must come from b's own fields and not from a.
    reinterpret_cast<SpawnPoint*>(b)->vPosition = At(1, 2, 3);
    reinterpret_cast<SpawnPoint*>(b)->fGamma = 0.5f;
    EXPECT_NE(SpawnPoint_GetID(a), SpawnPoint_GetID(b));
    EXPECT_EQ(SpawnPoint_GetSpawnPointFromID(SpawnPoint_GetID(b)), b);
    EXPECT_EQ(SpawnPoint_GetSpawnPointFromID(12345), nullptr);
    Real64x3 position{};
    float gamma = 0.0f;
    SpawnPoint_GetPositionAndOrientation(&position, &gamma, b);
    EXPECT_EQ(position.y, 2 * kMetre);
    EXPECT_EQ(gamma, 0.5f);
    // Both outputs may be null; the call returns without anything to write to.
    SpawnPoint_GetPositionAndOrientation(nullptr, nullptr, b);
    // An objective without targets leaves the heading as loaded.
    SpawnPoint_PointTowardsObjective(b);
    EXPECT_EQ(reinterpret_cast<SpawnPoint*>(b)->fGamma, 0.5f);
    // Deleting one point leaves the other's id and lookup unchanged.
    QTask_Delete(a);
    EXPECT_EQ(SpawnPoint_GetSpawnPointFromID(SpawnPoint_GetID(b)), b);
}

}  // namespace
