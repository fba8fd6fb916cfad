// Rotating objects: the spin per tick, winding down and up with the "On
// expression", a hit stopping a destructable one for good, negative speeds,
// the sound level from the spin ratios, and the floor indicator's models.
#include "objects/rotatingobject.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/memory.h"
#include "world/gamefunctions.h"
#include "levelobjects/placed_fixture.h"
#include "models/mtp.h"
#include "objects/elevatorfloorindicator.h"
#include "presentation/soundsys.h"

namespace {

// Frees any earlier source with Mem_DeAlloc, so that source must have come from Mem_Alloc. It then
// stores a heap copy of text, terminator included, and compiles it for owner so the next Tick sees
// the new expression.
void SetSource(LevelExpression* x, const char* text, QTask* owner) {
    if (x->zSource) Mem_DeAlloc(x->zSource);
    x->zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
    std::memcpy(x->zSource, text, std::strlen(text) + 1);
    Level_CompileLevelExpression(x, owner);
}

class RotatingObjectTest : public vaq2test::PlacedObjectsTest {
protected:
    // Builds a "fan" under dynamic_ with the given degrees per second and destructable flag. It
    // runs Update once so the object is set up before any Tick.
    RotatingObject* NewRotating(Real32x3 speeds = {10, 10, 10}, uint8_t isDestructable = 1) {
        QTask* task = QTask_NewFn(dynamic_, RotatingObject_GetQTaskType(), nullptr);
        auto* r = reinterpret_cast<RotatingObject*>(task);
        std::strcpy(r->zModel, "fan");
        r->vDegreesPerSecond = speeds;
        r->isDestructable = isDestructable;
        Update(task);
        return r;
    }
    static QTask* TaskOf(void* r) { return static_cast<QTask*>(r); }
    // Channel 0 of the sound channels is the level the tests check against the spin ratios.
    static float Level(RotatingObject* r) { return r->ptChannels->atChannel[0].fValue; }
};

TEST_F(RotatingObjectTest, TheDefaultsTurnAThirdOfADegreeATickAboutEachAxis) {
    RotatingObject* r = NewRotating();
    // One tick at the default 10 degrees per second adds 1/3 degree, so a second is 30 ticks.
    Tick(TaskOf(r));
    EXPECT_FLOAT_EQ(r->vAngle.x, 1.0f / 3);
    EXPECT_FLOAT_EQ(r->vAngle.y, 1.0f / 3);
    EXPECT_FLOAT_EQ(r->vAngle.z, 1.0f / 3);
    Real32x9 spin;
    // The model's orientation is the rotation built from the same per-axis angle converted to
    // radians.
    const float rad = 1.0f / 3 * REAL32_PI / 180.0f;
    Real32x9_Create(&spin, rad, rad, rad);
    vaq2test::ExpectNear(ModelObj_Get(TaskOf(r))->mOrientation, spin);
    EXPECT_EQ(Level(r), 1.0f);
    // 1 + 1199 = 1200 ticks of 1/3 degree is 400 degrees about each axis.
    Tick(TaskOf(r), 1199);
    EXPECT_NEAR(r->vAngle.z, 40.0f, 0.05f);  // 400 degrees, wrapped once
}

TEST_F(RotatingObjectTest, TheOnExpressionWindsItDownInTenSecondsAndUpAgain) {
    RotatingObject* r = NewRotating({0, 0, 10});
    SetSource(&r->tOn, "0", TaskOf(r));
    // Winding down is linear: 150 ticks, half of ten seconds, take the speed from 10 to 5, and the
    // level is that speed's ratio to the target, 0.5.
    Tick(TaskOf(r), 150);
    EXPECT_NEAR(r->vSpeed.z, 5.0f, 1e-3f);
    EXPECT_NEAR(Level(r), 0.5f, 1e-3f);
    Tick(TaskOf(r), 150);
    EXPECT_NEAR(r->vSpeed.z, 0.0f, 1e-3f);
    // Two further ticks show the speed settles at exactly zero rather than just near it.
    Tick(TaskOf(r), 2);
    EXPECT_EQ(r->vSpeed.z, 0.0f);
    EXPECT_EQ(Level(r), 0.0f);
    SetSource(&r->tOn, "1", TaskOf(r));
    // Winding up takes the same 300 ticks, and 302 reach exactly 10.
    Tick(TaskOf(r), 302);
    EXPECT_EQ(r->vSpeed.z, 10.0f);
}

TEST_F(RotatingObjectTest, AHitStopsADestructableOneForGoodAndNotAnotherOne) {
    const struct {
        uint8_t isDestructable;
        float speedAfter;
    } cases[] = {{1, 0.0f}, {0, 10.0f}};
    for (const auto& c : cases) {
        RotatingObject* r = NewRotating({10, 10, 10}, c.isDestructable);
        SetSource(&r->tOn, "1", TaskOf(r));
        // The hit carries no info. Afterwards only the destructable camera is marked destroyed,
        // and it stays at 0 even though On is "1".
        QTask_TriggerQTaskEvent(TaskOf(r), GameFunctions_GetWeaponHitQTaskEvent(), nullptr);
        Tick(TaskOf(r), 400);
        EXPECT_EQ(r->vSpeed.x, c.speedAfter) << int(c.isDestructable);
        EXPECT_EQ(r->isDestroyed, c.isDestructable);
    }
}

TEST_F(RotatingObjectTest, ANegativeSpeedTurnsTheOtherWayWithoutWrapping) {
    RotatingObject* r = NewRotating({0, -30, 0});
    // At -30 degrees per second each tick subtracts 1 degree, so 900 ticks give -900 with no
    // wrapping into a range.
    Tick(TaskOf(r), 900);
    EXPECT_NEAR(r->vAngle.y, -900.0f, 0.1f);
    EXPECT_EQ(r->vAngle.x, 0.0f);
    // The ratio of a negative axis is positive: full level.
    EXPECT_EQ(Level(r), 1.0f);
}

TEST_F(RotatingObjectTest, TheStoredOrientationIsAppliedBeforeTheSpin) {
    QTask* task = QTask_NewFn(dynamic_, RotatingObject_GetQTaskType(), nullptr);
    auto* r = reinterpret_cast<RotatingObject*>(task);
    // With zero speeds the spin adds nothing, so after a tick the model's orientation must equal
    // this stored one, and the x position must be carried over.
    Real32x9_CreateGamma(&r->mOrientation, 1.0f);
    r->vDegreesPerSecond = Real32x3{0, 0, 0};
    r->vPosition = Real64x3{vaq2test::kPlacedMetre, 0, 0};
    Update(task);
    Tick(task);
    vaq2test::ExpectNear(ModelObj_Get(task)->mOrientation, r->mOrientation);
    EXPECT_EQ(PositionOf(task).x, vaq2test::kPlacedMetre);
}

using ElevatorFloorIndicatorTest = vaq2test::PlacedObjectsTest;

TEST_F(ElevatorFloorIndicatorTest, TheOnExpressionTruncatedChoosesTheModel) {
    QTask* task = QTask_NewFn(dynamic_, ElevatorFloorIndicator_GetQTaskType(), nullptr);
    auto* i = reinterpret_cast<ElevatorFloorIndicator*>(task);
    std::strcpy(i->zOnModel, "lamp");
    std::strcpy(i->zOffModel, "fan");
    Update(task);
    const struct {
        const char* on;
        const char* model;
    } cases[] = {{"", "fan"}, {"0.7", "fan"}, {"-1.5", "lamp"}, {"1", "lamp"}, {"0", "fan"}};
    for (const auto& c : cases) {
        SetSource(&i->tOn, c.on, task);
        Tick(task);
        // Each expected model is looked up by name, so an unknown name compares as null.
        EXPECT_EQ(ModelObj_Get(task)->ptLODVirModel, MTP_GetLODVirModelExists(c.model)) << c.on;
    }
    // A missing model leaves it without one.
    std::strcpy(i->zOffModel, "nothing");
    // With the off model named "nothing" and the expression empty, no model can be found.
    SetSource(&i->tOn, "", task);
    Tick(task);
    EXPECT_EQ(ModelObj_Get(task)->ptLODVirModel, nullptr);
}

}  // namespace
