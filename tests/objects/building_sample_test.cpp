// The sample mission's two warehouses: the server loads them as buildings and
// the room query finds the hall and the store of each, the turned one too.
// Its crates rest on the yard while the level runs, and its point generator
// keeps tossing up pallets.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/sample_game_fixture.h"
#include "level/level.h"
#include "models/rigiddyncubeobj.h"
#include "objects/genericphysicsobj.h"
#include "objects/simpointobjgenerator.h"
#include "physics/simpointobj.h"
#include "objects/building.h"
#include "presentation/qcube.h"
#include "world/buildings/sectorobject.h"
#include "world/world.h"
#include "common/units.h"

namespace {


// Uses the sample mission loaded by SampleGameFixture, so task IDs 60 to 64 refer to that level's
// objects.
class BuildingSampleTest : public vaq2test::SampleGameFixture {
protected:
    // The room holding the point, as the world's room query answers.
    static const char* RoomAt(Real64x3 point, QTask** building = nullptr) {
        GetSectorRequest rq{};
        rq.ptPoint = &point;
        rq.isRaise = 1;
        World_TriggerQTaskEventXyz(World_ptActiveWorld, QCube_GetGetSectorQTaskEvent(), &rq, &point, 0xFFFFFFFF);
        // The building is reported even when the caller only wants it and not the room name.
        if (building) *building = rq.ptSectorObject;
        // With no room found, the answer is the empty string, never null, so EXPECT_STREQ can
        // compare it.
        return rq.ptSector ? RigidDynCubeObj_GetModelName(rq.ptSector) : "";
    }
};

TEST_F(BuildingSampleTest, TheServerFindsTheRoomsOfBothWarehouses) {
    ASSERT_NE(World_ptActiveWorld, nullptr);
    // The two warehouses are looked up by their level task IDs, 60 and 61.
    QTask* east = Level_GetQTaskFromLevelQTaskID(60);
    QTask* west = Level_GetQTaskFromLevelQTaskID(61);
    ASSERT_NE(east, nullptr);
    ASSERT_NE(west, nullptr);
    ASSERT_EQ(east->nType, Building_GetQTaskType());
    ASSERT_EQ(west->nType, Building_GetQTaskType());
    const struct {
        Real64x3 point;
        const char* room;
        QTask* building;
    } cases[] = {
        {{-2 * M, 8 * M, 1 * M}, "mp01_shedhall", east},
        {{2 * M, 9 * M, 2 * M}, "mp01_shedstore", east},
        {{-6 * M, 8 * M, 1 * M}, "", nullptr},  // in front of its door
        // Turned half round: the hall lies east of the centre.
        {{-18 * M, -28 * M, 1 * M}, "mp01_shedhall", west},
        {{-22 * M, -27 * M, 1 * M}, "mp01_shedstore", west},
        {{-10 * M, -28 * M, 1 * M}, "", nullptr},
    };
    // Failures print the point in metres so the case can be identified.
    for (const auto& c : cases) {
        QTask* building = nullptr;
        EXPECT_STREQ(RoomAt(c.point, &building), c.room) << c.point.x / M << ", " << c.point.y / M;
        EXPECT_EQ(building, c.building) << c.point.x / M << ", " << c.point.y / M;
    }
}

TEST_F(BuildingSampleTest, TheCratesStayAtRestWhileTheGeneratorTossesUpPallets) {
    QTask* dynamic = Level_GetDynamicQTask();
    ASSERT_NE(dynamic, nullptr);
    QTask* crates[3] = {};
    Real64x3 start[3];
    for (int32_t i = 0; i < 3; ++i) {
        // The crates are level tasks 62, 63 and 64, in that order.
        crates[i] = Level_GetQTaskFromLevelQTaskID(62 + i);
        ASSERT_NE(crates[i], nullptr);
        ASSERT_EQ(crates[i]->nType, GenericPhysicsObj_GetQTaskType());
        EXPECT_STREQ(RigidDynCubeObj_GetModelName(crates[i]), "mp01_crate");
        ASSERT_NE(PhysicsObj_Get(crates[i])->ptType, nullptr) << "the crates have their physics type";
        // Start positions are taken before any run, so later drift is measured from load.
        start[i] = ModelObj_Get(crates[i])->tDynCubeObj.tQObj.vPosition;
    }
    QTask* generator = QTask_GetFirstChildOfType(dynamic, SimpointObjGenerator_GetQTaskType());
    ASSERT_NE(generator, nullptr);
    int32_t mostPoints = 0;
    for (int32_t tick = 0; tick < 300; ++tick) {
        // Running the whole dynamic tree advances the crates' physics and the generator together.
        QTask_TriggerQTaskEventNoContext(dynamic, QTASK_EVENT_RUN);
        int32_t points = 0;
        // The container may be null, for example before the first pallet; that run then counts
        // zero points.
        if (QTask* c = SimpointObjGenerator_GetContainer(generator))
            for (QTask* p = QTask_GetFirstChild(c); p; p = QTask_GetNextSibling(p)) ++points;
        mostPoints = std::max(mostPoints, points);
    }
    for (int32_t i = 0; i < 3; ++i) {
        const Real64x3& at = ModelObj_Get(crates[i])->tDynCubeObj.tQObj.vPosition;
        EXPECT_NEAR(at.x, start[i].x, 0.01 * M) << 62 + i;
        EXPECT_NEAR(at.y, start[i].y, 0.01 * M) << 62 + i;
        // Height may drift five times as far as x or y (5 cm against 1 cm).
        EXPECT_NEAR(at.z, start[i].z, 0.05 * M) << 62 + i;
        EXPECT_EQ(PhysicsObj_IsIdle(crates[i]), 1) << 62 + i;
    }
    // The highest count over all 300 runs must be exactly one live pallet.
    EXPECT_EQ(mostPoints, 1) << "one pallet every 2 s, each gone after 1 s";
}

}  // namespace
