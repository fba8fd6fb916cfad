// The sample mission's two warehouses: the server loads them as buildings and
// the room query finds the hall and the store of each, the turned one too.
#include <gtest/gtest.h>

#include "common/sample_game_fixture.h"
#include "game/level.h"
#include "models/rigiddyncubeobj.h"
#include "objects/building.h"
#include "presentation/qcube.h"
#include "world/buildings/sectorobject.h"
#include "world/world.h"

namespace {

constexpr double M = 4096.0;

class BuildingSampleTest : public vaq2test::SampleGameFixture {
protected:
    // The room holding the point, as the world's room query answers.
    static const char* RoomAt(Real64x3 point, QTask** building = nullptr) {
        GetSectorRequest rq{};
        rq.ptPoint = &point;
        rq.isRaise = 1;
        World_TriggerQTaskEventXyz(World_ptActiveWorld, QCube_GetGetSectorQTaskEvent(), &rq, &point, 0xFFFFFFFF);
        if (building) *building = rq.ptSectorObject;
        return rq.ptSector ? RigidDynCubeObj_GetModelName(rq.ptSector) : "";
    }
};

TEST_F(BuildingSampleTest, TheServerFindsTheRoomsOfBothWarehouses) {
    ASSERT_NE(World_ptActiveWorld, nullptr);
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
    for (const auto& c : cases) {
        QTask* building = nullptr;
        EXPECT_STREQ(RoomAt(c.point, &building), c.room) << c.point.x / M << ", " << c.point.y / M;
        EXPECT_EQ(building, c.building) << c.point.x / M << ", " << c.point.y / M;
    }
}

}  // namespace
