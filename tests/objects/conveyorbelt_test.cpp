// Conveyor belts: the push on the belt material only, along the belt's own
// axes, and the script function's clamped speeds.
#include "objects/conveyorbelt.h"

#include <gtest/gtest.h>

#include <cstring>

#include "level/gamematerial.h"
#include "level/level.h"
#include "levelobjects/placed_fixture.h"
#include "objects/lift.h"
#include "script/script.h"

namespace {

// Belts are made with an id under the dynamic parent. They are pushed through the push event with
// only the ground's front material set.
class ConveyorBeltTest : public vaq2test::PlacedObjectsTest {
protected:
    ConveyorBelt* NewBelt(int32_t id) {
        // The task pointer is used directly as the belt; Push casts it back the same way.
        return reinterpret_cast<ConveyorBelt*>(NewWithId(dynamic_, ConveyorBelt_GetQTaskType(), id));
    }
    static Real32x3 Push(ConveyorBelt* b, GameMaterial* material) {
        // The first member starts as nonzero values. So the zero pushes expected for other
        // materials show that the handler wrote the push, not that it was left untouched.
        ConveyorBeltPushRequest request{{9, 9, 9}, {}};
        request.tGround.ptFrontMaterial = material;
        QTask_TriggerQTaskEvent(reinterpret_cast<QTask*>(b), ConveyorBelt_GetPushObjectQTaskEvent(), &request);
        return request.vPush;
    }
    static GameMaterial Material(const char* name) {
        GameMaterial m{};
        // Copying at most size − 1 characters keeps the last byte of the zeroed name as its
        // terminator.
        std::strncpy(m.zName, name, sizeof m.zName - 1);
        return m;
    }
};

// A new belt starts with no x speed. Set to 1.5, it gives a push of 204.8 along its x axis on
// "ConveyorBelt" material and nothing on stone or with no material.
TEST_F(ConveyorBeltTest, ABeltPushesOnItsOwnMaterialAlongItsOwnAxesOnly) {
    ConveyorBelt* b = NewBelt(50);
    EXPECT_EQ(b->vXSpeed, 0.0f);
    b->vXSpeed = 1.5f;
    GameMaterial belt = Material("ConveyorBelt");
    GameMaterial stone = Material("Stone");
    Real32x3 p = Push(b, &belt);
    EXPECT_FLOAT_EQ(p.x, 204.8f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    for (GameMaterial* other : {&stone, static_cast<GameMaterial*>(nullptr)}) {
        p = Push(b, other);
        EXPECT_EQ(p.x, 0.0f);
        EXPECT_EQ(p.y, 0.0f);
        EXPECT_EQ(p.z, 0.0f);
    }
    // Turned a quarter about the vertical, its x axis is the world's y.
    Real32x9_CreateGamma(&b->tEditRigidObj.tRigid.tModelObj.mOrientation, REAL32_PI_HALF);
    p = Push(b, &belt);
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(p.y, 204.8f);
}

// 35 and −40 are clamped to 20 and −20. Id 51 is a lift and id 77 names nothing: both calls return
// 0 and leave belt 50's last speeds, 1.5 and −0.5, alone.
TEST_F(ConveyorBeltTest, SetSpeedClampsBothSpeedsAndIgnoresWhatIsNoBelt) {
    ConveyorBelt* b = NewBelt(50);
    NewWithId(dynamic_, Lift_GetQTaskType(), 51);
    const struct {
        const char* call;
        float x, y;
    } cases[] = {
        {"ConveyorBelt_SetSpeed(50, 35, -40);", 20.0f, -20.0f},
        {"ConveyorBelt_SetSpeed(50, 1.5, -0.5);", 1.5f, -0.5f},
        {"ConveyorBelt_SetSpeed(51, 3, 3);", 1.5f, -0.5f},
        {"ConveyorBelt_SetSpeed(77, 3, 3);", 1.5f, -0.5f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Script_ParseLineInt32(c.call), 0) << c.call;
        EXPECT_EQ(b->vXSpeed, c.x) << c.call;
        EXPECT_EQ(b->vYSpeed, c.y) << c.call;
    }
}

}  // namespace
