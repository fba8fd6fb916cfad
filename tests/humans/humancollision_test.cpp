// A body's step against generated walls, ceilings, floors and slopes, the fall
// of a dead body, and the soldier's tick that moves it.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/humansoldier.h"
#include "common/solid_world.h"
#include "common/stream_world.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "models/modelobj.h"
#include "world/world.h"
#include "common/units.h"

namespace {

constexpr float GRAVITY = 44.600887f;

class HumanCollisionTest : public testing::Test {
protected:
    void SetUp() override {
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);  // alive and active from the start
        world_.Open();
        solids_.Open(world_.ptWorld);
        savedWorld_ = World_ptActiveWorld;
        World_ptActiveWorld = world_.ptWorld;
        body_ = QTask_NewFn(world_.ptRoot, Human_GetQTaskType(), nullptr);
        h_ = Human_Get(body_);
    }
    void TearDown() override {
        World_ptActiveWorld = savedWorld_;
        solids_.Close();
        QTask_DeleteChildren(world_.ptRoot);
        world_.Close();
    }
    Real64x3& Pos() { return ModelObj_Get(body_)->tDynCubeObj.tQObj.vPosition; }

    // A floor 200 m across whose top is z = 0; thick, like the ground.
    QTask* Floor() { return solids_.AddBox({-100 * M, -100 * M, -100 * M}, {100 * M, 100 * M, 0}); }
    // A slab 20 m across whose underside is at the height.
    void Ceiling(double height) { solids_.AddBox({-10 * M, -10 * M, height}, {10 * M, 10 * M, height + M}); }
    // A wall 2.5 m high, 20 m long, filling the half beyond the plane through
    // the point whose outward normal is (nx, ny).
    void Wall(double nx, double ny, Real64x3 through) {
        const vaq2test::SolidPlane face = vaq2test::Solid_PlaneThrough(nx, ny, 0, through);
        solids_.AddBox({-10 * M, -10 * M, -0.5 * M}, {10 * M, 10 * M, 2.5 * M}, &face);
    }

    // One object collision of a step from the origin; answers where it ends.
    Real64x3 Step(Real32x3 step, uint32_t* signal = nullptr) {
        const Real64x3 from = {0, 0, 0};
        Real64x3 to = {step.x, step.y, step.z};
        Real32x3 out{};
        uint32_t s = 0;
        Human_ObjectCollision(body_, &from, &to, &out, signal ? signal : &s);
        EXPECT_FLOAT_EQ(out.x, float(to.x));
        EXPECT_FLOAT_EQ(out.y, float(to.y));
        return to;
    }

    vaq2test::StreamWorld world_;
    vaq2test::SolidWorld solids_;
    World* savedWorld_ = nullptr;
    QTask* body_ = nullptr;
    Human* h_ = nullptr;
};

TEST_F(HumanCollisionTest, ACeilingDecidesWhetherTheBodyMayStandCrouchLieOrJump) {
    constexpr uint8_t STAND = HUMAN_MOVE_STAND, CROUCH = HUMAN_MOVE_CROUCH, LIE = HUMAN_MOVE_LIE,
                      JUMP = HUMAN_MOVE_JUMP;
    struct Case {
        int32_t pose;
        double ceiling;  // metres
        uint8_t allowed;
    } cases[] = {
        {0, 3.0, STAND | CROUCH | LIE | JUMP},  // beyond the probe
        {0, 2.0, STAND | CROUCH | LIE},         // stands, cannot jump
        {0, 1.7, CROUCH | LIE},
        {1, 1.7, CROUCH | LIE},
        {2, 2.0, STAND | CROUCH | LIE},
        {2, 1.6, CROUCH | LIE},
        {2, 1.4, LIE},  // may only stay lying
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pose " << c.pose << " under " << c.ceiling << " m");
        solids_.Close();
        solids_.Open(world_.ptWorld);
        Ceiling(c.ceiling * M);
        h_->ePose = c.pose;
        uint32_t signal = 0x4;
        const Real64x3 to = Step({0, 0, 100}, &signal);
        EXPECT_EQ(h_->bAllowedMoves, c.allowed);
        EXPECT_EQ(signal, 0u);  // a roof is no contact
        EXPECT_EQ(to.z, c.ceiling < 2.7 ? 0.0 : 100.0);  // no rising under a roof
    }
}

TEST_F(HumanCollisionTest, WallsSlideTheStepAndCornersAndNarrowingsStopIt) {
    struct Case {
        const char* name;
        // Outward normal (x, y) and the wall's distance ahead along its
        // inverse; a distance of 0 puts it through the point 0.4 m ahead.
        Real64x3 wallA, wallB;
        bool twoWalls;
        Real32x3 step;
        double x, y;  // where the step ends
    } cases[] = {
        {"straight into a wall keeps the part along it", {-1, 0, 600}, {}, false, {200, 100, 0}, 0, 100},
        {"along a corridor is free", {-1, 0, 500}, {1, 0, 500}, true, {0, 200, 0}, 0, 200},
        {"into a 90 degree corner stops", {-1, 0, 600}, {0, -1, 600}, true, {200, 200, 0}, 0, 0},
        // Walls of a notch whose faces meet 0.4 m ahead: touched 0.3 m apart.
        {"into a narrowing notch stops", {-0.94, -0.34, 0}, {0.94, -0.34, 0}, true, {0, 200, 0}, 0, 0},
        {"a wall 0.07 m away pushes the body out", {-1, 0, 300}, {}, false, {0, 0, 0}, -109.6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        solids_.Close();
        solids_.Open(world_.ptWorld);
        auto place = [&](const Real64x3& w) {
            const Real64x3 through = w.z != 0 ? Real64x3{-w.x * w.z, -w.y * w.z, 0} : Real64x3{0, 1638.4, 0};
            Wall(w.x, w.y, through);
        };
        place(c.wallA);
        if (c.twoWalls) place(c.wallB);
        uint32_t signal = 0;
        const Real64x3 to = Step(c.step, &signal);
        EXPECT_NEAR(to.x, c.x, 0.05);
        EXPECT_NEAR(to.y, c.y, 0.05);
        EXPECT_EQ(signal, 0x4u);
    }
    // Nothing near: the step is the request, and no contact.
    solids_.Close();
    solids_.Open(world_.ptWorld);
    uint32_t signal = 0x4;
    const Real64x3 to = Step({200, 100, 0}, &signal);
    EXPECT_EQ(to.x, 200.0);
    EXPECT_EQ(to.y, 100.0);
    EXPECT_EQ(signal, 0u);
}

TEST_F(HumanCollisionTest, AVeryLowRoofSlopingDownAheadStopsAStepUnderIt) {
    // Its underside 0.24 m above the feet here, lower ahead (+y).
    const vaq2test::SolidPlane under = vaq2test::Solid_PlaneThrough(0, -0.5, -0.8660254, {0, 0, 1000});
    solids_.AddBox({-10 * M, -10 * M, -5 * M}, {10 * M, 10 * M, 2 * M}, &under);
    h_->ePose = 2;
    EXPECT_EQ(Step({0, 200, 0}).y, 0.0);
    EXPECT_EQ(h_->bAllowedMoves, HUMAN_MOVE_LIE);
    EXPECT_EQ(Step({0, -200, 0}).y, -200.0);  // backing out is free
    EXPECT_EQ(Step({150, 0, 0}).x, 150.0);  // so is crawling along it
}

TEST_F(HumanCollisionTest, AnUnknownPoseTakesNoObjectCollision) {
    Wall(-1, 0, {300, 0, 0});
    h_->ePose = 3;
    const Real64x3 to = Step({200, 0, 0});
    EXPECT_EQ(to.x, 200.0);
}

TEST_F(HumanCollisionTest, TheGroundTakesTheFeetWithinTheStepHeight) {
    QTask* floor = Floor();
    struct Case {
        double z;  // of the feet after the step
        bool standing;
        double feet;  // after the collision
    } cases[] = {
        {500.0, true, 0.0},      // within the step height
        {819.2, true, 0.0},      // at it
        {2.0 * M, false, 2.0 * M},
        {-300.0, true, 0.0},     // sunk under the floor: back on top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        const Real64x3 from = {0, 0, c.z};
        Real64x3 to = {100, 0, c.z};
        Real32x3 step{};
        uint32_t signal = c.standing ? 0 : 0x2;
        Human_GroundCollision(body_, &from, &to, &step, &signal, h_->vStepHeight);
        EXPECT_EQ((signal & 0x2) != 0, c.standing);
        EXPECT_NEAR(to.z, c.feet, 1e-6);
        EXPECT_NEAR(h_->vDistanceToGround, c.z, 1e-6);
        EXPECT_EQ(Human_GetGroundTask(body_), c.standing ? floor : nullptr);
        EXPECT_EQ(h_->tGroundTrace.isHit, 1);
        EXPECT_EQ(h_->isShadowPosValid, 1);
        EXPECT_FLOAT_EQ(step.z, float(to.z - from.z));
    }
    // A step up a slope gives its angle; a roof 1.5 m up is noted.
    Ceiling(1.5 * M);
    const Real64x3 from = {0, 0, -100};
    Real64x3 to = {100, 0, 0};
    Real32x3 step{};
    uint32_t signal = 0;
    Human_GroundCollision(body_, &from, &to, &step, &signal, h_->vStepHeight);
    EXPECT_NEAR(h_->vGroundAngle, std::atan(1.0), 1e-5);
    EXPECT_NEAR(h_->vGroundAngleFactor, 0.5, 1e-5);
    EXPECT_EQ(signal, 0x2u | 0x8u);
    EXPECT_NEAR(h_->vDistanceToRoof, 1.5 * M, 1e-6);
}

TEST_F(HumanCollisionTest, NothingBelowLeavesTheBodyInTheAir) {
    Pos() = Real64x3{0, 0, 5 * M};
    h_->tState.bStateSignal = 0x2;
    Human_Move(body_);
    EXPECT_EQ(h_->tState.bStateSignal & 0x2u, 0u);
    EXPECT_EQ(h_->tGroundTrace.isHit, 0);
    EXPECT_EQ(h_->vDistanceToGround, HUMAN_NO_DISTANCE);
    EXPECT_EQ(h_->isShadowPosValid, 0);
    EXPECT_EQ(Pos().z, 5 * M);
}

TEST_F(HumanCollisionTest, SnappingPutsTheBodyOnGroundFarBelow) {
    Floor();
    Pos() = Real64x3{M, 2 * M, 8 * M};
    Human_SnapToGround(body_);
    EXPECT_NEAR(Pos().z, 0.0, 1e-6);
    EXPECT_EQ(Pos().x, M);
    EXPECT_NE(h_->tState.bStateSignal & 0x2u, 0u);
}

TEST_F(HumanCollisionTest, AWalkingBodyFollowsTheFloorAndItsRequests) {
    Floor();
    h_->isObjectCollision = 1;
    h_->tState.bStateSignal = 0x2;
    for (int32_t tick = 0; tick < 3; ++tick) {
        h_->tDeltaTranslation = Real32x3{100, 0, 0};
        HumanSoldier_Update(body_);  // no turn input: the soldier's tick only moves it
    }
    EXPECT_NEAR(Pos().x, 300.0, 1e-3);
    EXPECT_EQ(Pos().z, 0.0);
    EXPECT_NEAR(h_->tMoveDelta.x, 100.0f, 1e-3);
    EXPECT_NEAR(h_->tTotalSpeed.x, 100.0f, 1e-3);
    EXPECT_NEAR(h_->tAcceleration.x, 0.0f, 1e-3);
    EXPECT_FLOAT_EQ(h_->tDeltaTranslation.x, 0.0f);
    EXPECT_NE(h_->tState.bStateSignal & 0x2u, 0u);
}

TEST_F(HumanCollisionTest, ASixtyDegreeSlopeSlidesTheBodyDown) {
    // A ramp falling toward +x: its top face has the normal (sin 60, 0, cos 60).
    const vaq2test::SolidPlane slope = vaq2test::Solid_PlaneThrough(std::sqrt(3.0) / 2, 0, 0.5, {0, 0, 0});
    solids_.AddBox({-20 * M, -20 * M, -60 * M}, {20 * M, 20 * M, 40 * M}, &slope);
    Human_SnapToGround(body_);
    ASSERT_NEAR(Pos().z, 0.0, 1e-6);
    Human_Move(body_);
    EXPECT_NEAR(h_->tSlidingTarget.z, -409.6f, 1e-3);
    EXPECT_NEAR(h_->tSlidingTarget.x, 2275.0f * 0.8660254f * 0.5f, 1e-2);
    EXPECT_NEAR(h_->tSlidingSpeed.x, h_->tSlidingTarget.x * 0.1f, 1e-3);
    for (int32_t tick = 0; tick < 30; ++tick) Human_Move(body_);
    EXPECT_GT(Pos().x, 2 * M);  // well down the slope
    EXPECT_NEAR(Pos().z, -Pos().x * std::sqrt(3.0), 1.0);  // on it
    EXPECT_NE(h_->tState.bStateSignal & 0x2u, 0u);
}

TEST_F(HumanCollisionTest, ADeadBodyFallsLandsSlidesAndComesToRest) {
    Floor();
    Pos() = Real64x3{0, 0, 10 * M};
    h_->isDead = 1;
    h_->isBodyAtRest = 0;
    h_->isObjectCollision = 1;
    h_->isDeathAnimationDone = 1;
    h_->tSpeed = Real32x3{300, 0, 0};
    int32_t tick = 0, nearSince = -1, restAt = -1;
    float lastVertical = 0.0f;
    bool landed = false;
    for (; tick < 400 && restAt < 0; ++tick) {
        const double height = Pos().z;
        Human_Move(body_);
        if (!landed && Pos().z > 2 * M) {
            // Free fall: gravity each tick.
            EXPECT_NEAR(h_->tSpeed.z, lastVertical - GRAVITY, 1e-2) << tick;
            EXPECT_NEAR(Pos().z, height + lastVertical - GRAVITY, 1e-2) << tick;
            lastVertical = h_->tSpeed.z;
        } else {
            landed = true;
        }
        if (nearSince < 0 && h_->vDistanceToGround < 2048.0) nearSince = tick;
        if (h_->isBodyAtRest) restAt = tick;
        EXPECT_GE(Pos().z, 0.0) << tick;  // never through the floor
    }
    EXPECT_EQ(h_->isObjectCollision, 0);
    ASSERT_GE(nearSince, 0);
    EXPECT_EQ(restAt - nearSince, 151);
    EXPECT_EQ(h_->tSpeed.x, 0.0f);  // friction stopped the slide
    EXPECT_GT(Pos().x, 300.0 * 20);  // after sliding on
    EXPECT_LT(Pos().z, 2048.0);
    const Real64x3 rest = Pos();
    for (int32_t i = 0; i < 5; ++i) Human_Move(body_);
    EXPECT_EQ(Pos().x, rest.x);
    EXPECT_EQ(Pos().z, rest.z);
}

TEST_F(HumanCollisionTest, ADeadBodyWaitsForItsDeathAnimationBeforeResting) {
    Floor();
    h_->isDead = 1;
    h_->isBodyAtRest = 0;
    for (int32_t tick = 0; tick < 300; ++tick) Human_Move(body_);
    EXPECT_EQ(h_->isBodyAtRest, 0);
    h_->isDeathAnimationDone = 1;
    Human_Move(body_);
    EXPECT_EQ(h_->isBodyAtRest, 1);
    EXPECT_EQ(h_->tSpeed.z, 0.0f);
}

TEST_F(HumanCollisionTest, TheDeathCollisionLeavesALivingBodyAlone) {
    Floor();
    h_->tBoneCollisionPush = Real32x3{1, 2, 3};
    const Real64x3 from = {0, 0, 0};
    Real64x3 to = {50, 0, 0};
    Human_HandleDeathCollision(body_, &from, &to);
    EXPECT_EQ(to.x, 50.0);
    EXPECT_EQ(h_->tBoneCollisionPush.z, 0.0f);
    EXPECT_EQ(h_->nDeadGroundTicks, 0);
}

TEST_F(HumanCollisionTest, BoneLinesIntoAWallPushTheDeadBodyAway) {
    Floor();
    Wall(-1, 0, {100, 0, 0});  // the feet stand 0.02 m from it
    h_->isDead = 1;
    Pos() = Real64x3{0, 0, 614.4};  // resting on the hip line
    h_->tSpeed = Real32x3{200, 0, 0};  // toward the wall
    Human_CheckBoneCollision(body_);
    const Real32x3 push = h_->tBoneCollisionPush;
    EXPECT_LT(push.x, 0.0f);  // back out of the wall
    EXPECT_NEAR(push.x, -100.0f, 1e-3);
    EXPECT_EQ(push.y, 0.0f);
    EXPECT_NEAR(push.z, 0.0f, 1e-3);
}

TEST_F(HumanCollisionTest, ALyingBodyTurnsOnlyWhereItsHeadAndFeetSweepFree) {
    // A quarter of the turn input to the right: the head sweeps right, the feet left.
    const float fov = h_->ptHumanView ? HumanView_Get(h_->ptHumanView)->vFOV : 1.0f;
    const float turn = -0.25f * REAL32_PI * fov;
    struct Case {
        const char* name;
        bool rightWall, leftWall;
        bool turned;
        float slide;  // along x
    } cases[] = {
        {"free", false, false, true, 0.0f},
        {"a wall on the right: no turn, slid away from it", true, false, false, -std::fabs(turn) * 81.92f},
        {"wedged between walls on both sides: no turn, no slide", true, true, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        solids_.Close();
        solids_.Open(world_.ptWorld);
        if (c.rightWall) Wall(-1, 0, {1000, 0, 0});
        if (c.leftWall) Wall(1, 0, {-600, 0, 0});
        Human_PopOrientation(body_, 0.0f);
        h_->ePose = 2;
        h_->tDeltaTranslation = Real32x3{0, 0, 0};
        h_->avChannel[0] = 0.25f;
        Human_UpdateBody(body_);
        EXPECT_FLOAT_EQ(h_->vGamma, c.turned ? turn : 0.0f);
        EXPECT_FLOAT_EQ(h_->vTurn, c.turned ? turn : 0.0f);
        EXPECT_NEAR(h_->tDeltaTranslation.x, c.slide, 1e-3);
        EXPECT_NEAR(h_->tDeltaTranslation.y, 0.0f, 1e-3);
    }
}

TEST_F(HumanCollisionTest, TheSweepReportsTheSidesItHitAndTheirMeanNormal) {
    Wall(-1, 0, {1000, 0, 0});
    Wall(1, 0, {-600, 0, 0});
    const Real32x9* m = &ModelObj_Get(body_)->mOrientation;
    const Real32x3 head = {204.8f, 2048.0f, 819.2f}, feet = {-204.8f, -819.2f, 819.2f};
    int32_t sides = -1;
    Real32x3 normal{1, 1, 1};
    EXPECT_EQ(Human_IsGammaRotationAllowed(body_, m, &Pos(), &head, &feet, -0.785f, &sides, &normal), 0);
    EXPECT_EQ(sides, 1 | 2 | 4 | 8);
    EXPECT_NEAR(normal.y, 0.0f, 1e-6);
    EXPECT_LT(std::fabs(normal.x), 1.0f);  // opposite faces partly cancel
    // A small turn stays clear of both walls.
    EXPECT_EQ(Human_IsGammaRotationAllowed(body_, m, &Pos(), &head, &feet, -0.1f, &sides, &normal), 1);
    EXPECT_EQ(sides, 0);
    EXPECT_EQ(normal.x, 0.0f);
}

}  // namespace
