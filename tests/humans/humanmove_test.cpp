// A body's movement requests, its turn by input, damage and revival.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/stream_world.h"
#include "game/game.h"
#include "humans/human.h"
#include "models/modelobj.h"

namespace {

class HumanMoveTest : public testing::Test {
protected:
    // Single-player mode is set before QTask_NewFn because the body takes its alive and active
    // state when it is created, and the human-collision test below asserts isActive on a second
    // body made the same way.
    void SetUp() override {
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);  // alive and active from the start
        world_.Open();
        body_ = QTask_NewFn(world_.ptRoot, Human_GetQTaskType(), nullptr);
        h_ = Human_Get(body_);
    }
    void TearDown() override {
        // The bodies hang under the world's root task, so they are deleted before the world that
        // holds them is closed.
        QTask_DeleteChildren(world_.ptRoot);
        world_.Close();
    }
    // Returns a reference so a test can both read the body's position and place it.
    Real64x3& Pos() { return ModelObj_Get(body_)->tDynCubeObj.tQObj.vPosition; }

    vaq2test::StreamWorld world_;
    QTask* body_ = nullptr;
    Human* h_ = nullptr;
};

// One in-air step from zero vertical speed: the test expects each horizontal component scaled by
// 0.99 (100 → 99, -50 → -49.5) and a negative vertical speed.
TEST_F(HumanMoveTest, InAirGravityAndDragFromRest) {
    h_->tSpeed = Real32x3{100.0f, -50.0f, 0.0f};
    Human_InAirControl(body_);
    EXPECT_NEAR(h_->tSpeed.z, -83.8942731f, 1e-4);
    EXPECT_FLOAT_EQ(h_->tSpeed.x, 99.0f);
    EXPECT_FLOAT_EQ(h_->tSpeed.y, -49.5f);
}

TEST_F(HumanMoveTest, GroundAndFreeRequestsTurnIntoTheWorld) {
    // After the quarter-turn pop, a forward request of 100 lands on world (-100, 0); a second
    // argument of π/2 turns it a further quarter to (0, -100).
    Human_PopOrientation(body_, REAL32_PI / 2.0f);  // forward is world -x
    Human_MoveOnGround(body_, 100.0f, 0.0f);
    EXPECT_NEAR(h_->tDeltaTranslation.x, -100.0f, 1e-3);
    EXPECT_NEAR(h_->tDeltaTranslation.y, 0.0f, 1e-3);
    Human_MoveOnGround(body_, 100.0f, REAL32_PI / 2.0f);  // a quarter turn left of forward: world -y
    EXPECT_NEAR(h_->tDeltaTranslation.x, 0.0f, 1e-3);
    EXPECT_NEAR(h_->tDeltaTranslation.y, -100.0f, 1e-3);

    // MoveFree scales its vector by the factor and turns it by the body's orientation: (0, 10, 5)
    // times 2 gives forward 20, which is world -x here, and z 10.
    const Real32x3 up = {0.0f, 10.0f, 5.0f};
    Human_MoveFree(body_, 2.0f, &up, 0);
    EXPECT_NEAR(h_->tDeltaTranslation.x, -20.0f, 1e-3);
    EXPECT_NEAR(h_->tDeltaTranslation.z, 10.0f, 1e-3);
    const Real64x3 start = Pos();
    // With the last argument 1 the same offset moves the position itself and marks it as popped,
    // instead of only filling tDeltaTranslation.
    Human_MoveFree(body_, 2.0f, &up, 1);
    EXPECT_NEAR(Pos().x, start.x - 20.0, 1e-3);
    EXPECT_NEAR(Pos().z, start.z + 10.0, 1e-3);
    EXPECT_EQ(h_->isPositionPopped, 1);

    // Snapping from the ground clears the 0x2 bit and the ground-trace hit but leaves other bits,
    // so 0x2 | 0x8 becomes 0x8.
    h_->tState.bStateSignal = 0x2 | 0x8;
    h_->tGroundTrace.isHit = 1;
    Human_SnapFromGround(body_);
    EXPECT_EQ(h_->tState.bStateSignal, 0x8u);
    EXPECT_EQ(h_->tGroundTrace.isHit, 0);
}

// While locked, UpdateBody holds vGamma at vIdealGamma and gives no turn, whatever channel 0
// holds; once unlocked, the same 0.5 gives turn = -0.5·π·fov, which is added to gamma and drives
// the orientation matrix.
TEST_F(HumanMoveTest, ALockedOrientationIgnoresTheTurnChannel) {
    h_->avChannel[0] = 0.5f;
    h_->vIdealGamma = 1.0f;
    Human_LockOrientation(body_);
    Human_UpdateBody(body_);
    EXPECT_FLOAT_EQ(h_->vGamma, 1.0f);
    EXPECT_FLOAT_EQ(h_->vTurn, 0.0f);
    Human_UnlockOrientation(body_);
    Human_UpdateBody(body_);
    // When there is no view, fov falls back to 1.0, so the expected turn is -0.5·π.
    const float fov = h_->ptHumanView ? HumanView_Get(h_->ptHumanView)->vFOV : 1.0f;
    EXPECT_FLOAT_EQ(h_->vTurn, -0.5f * REAL32_PI * fov);
    EXPECT_FLOAT_EQ(h_->vGamma, 1.0f + h_->vTurn);
    const Real32x9* o = &ModelObj_Get(body_)->mOrientation;
    EXPECT_NEAR(o->m00, std::cos(h_->vGamma), 1e-5);
}

// With every multiplier 2, a hit adds amount × 2: head 0.25 → total 0.5; part 17, part -1, NaN and
// infinity leave the total and the last part unchanged; -3 on the chest moves the last part but
// adds nothing; chest 0.1 → total 0.7 and chest damage 0.2.
TEST_F(HumanMoveTest, DamageGoesToTheHitPartTimesItsMultiplier) {
    HumanDamage& d = h_->Damage;
    for (HumanDamagePart& p : d.atPart) p.vMultiplier = 2.0f;
    d.vDamage = 0.0f;
    d.nLastPart = -1;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        int32_t part;
        float amount;
        float total;  // after the call
        int32_t lastPart;
    } cases[] = {
        {HUMANDAMAGE_PART_HEAD, 0.25f, 0.5f, HUMANDAMAGE_PART_HEAD},
        {HUMANDAMAGE_NUM_PARTS, 1.0f, 0.5f, HUMANDAMAGE_PART_HEAD},  // part 17
        {-1, 1.0f, 0.5f, HUMANDAMAGE_PART_HEAD},
        {HUMANDAMAGE_PART_CHEST, nan, 0.5f, HUMANDAMAGE_PART_HEAD},
        {HUMANDAMAGE_PART_CHEST, inf, 0.5f, HUMANDAMAGE_PART_HEAD},
        {HUMANDAMAGE_PART_CHEST, -3.0f, 0.5f, HUMANDAMAGE_PART_CHEST},  // heals nothing
        {HUMANDAMAGE_PART_CHEST, 0.1f, 0.7f, HUMANDAMAGE_PART_CHEST},
    };
    for (const Case& c : cases) {
        Human_ResolveDamage(body_, c.part, c.amount);
        EXPECT_FLOAT_EQ(d.vDamage, c.total) << c.part << " " << c.amount;
        EXPECT_EQ(d.nLastPart, c.lastPart) << c.part << " " << c.amount;
    }
    EXPECT_FLOAT_EQ(d.atPart[HUMANDAMAGE_PART_HEAD].vDamage, 0.5f);
    EXPECT_FLOAT_EQ(d.atPart[HUMANDAMAGE_PART_CHEST].vDamage, 0.2f);
}

// Death needs damage to reach vMaxDamage: 0.5 of 1.0 stays alive, and 1.0 dies and raises bit
// 0x20000; reviving then clears the death, shadow and blood-pool flags and puts the body at rest
// with its shadow visible.
TEST_F(HumanMoveTest, DeathOutsideANetworkGameAndRevival) {
    h_->isDead = 0;
    h_->Damage.vMaxDamage = 1.0f;
    h_->Damage.vDamage = 0.5f;
    Human_UpdateDie(body_);
    EXPECT_EQ(h_->isDead, 0);
    h_->Damage.vDamage = 1.0f;
    Human_UpdateDie(body_);
    EXPECT_EQ(h_->isDead, 1);
    EXPECT_NE(h_->tState.bStateSignal & 0x20000u, 0u);
    h_->isBodyAtRest = 0;
    h_->isShadow = 1;
    h_->isBloodPoolDone = 1;
    Human_Revive(body_);
    EXPECT_EQ(h_->isDead, 0);
    EXPECT_EQ(h_->isBodyAtRest, 1);
    EXPECT_EQ(h_->isShadow, 0);
    EXPECT_EQ(h_->isBloodPoolDone, 0);
    EXPECT_EQ(h_->isShadowVisible, 1);
}

// The second body stands at the origin; 3072 units is the three quarters of a metre in the name.
TEST_F(HumanMoveTest, AStepTowardAnotherHumanCloserThanThreeQuartersOfAMetreStops) {
    QTask* other = QTask_NewFn(world_.ptRoot, Human_GetQTaskType(), nullptr);
    ModelObj_Get(other)->tDynCubeObj.tQObj.vPosition = Real64x3{0, 0, 0};
    ASSERT_EQ(Human_Get(other)->isActive, 1);
    struct Case {
        Real64x3 from, to;
        bool stopped;
    } cases[] = {
        {{4000, 0, 0}, {3000, 0, 0}, true},  // approaching inside 3072
        {{3000, 0, 0}, {3050, 0, 0}, false},  // leaving
        {{4000, 0, 8192}, {3000, 0, 8192}, false},  // 2 m higher
        {{5000, 0, 0}, {4000, 0, 0}, false},  // still outside
    };
    for (const Case& c : cases) {
        Real64x3 to = c.to;
        Real32x3 step{};
        Human_HumanCollision(body_, &c.from, &to, &step);
        EXPECT_EQ(to.x == c.from.x, c.stopped) << c.from.x << " -> " << c.to.x;
        EXPECT_FLOAT_EQ(step.x, float(to.x - c.from.x));
    }
    // Once the other body is dead, the approach that stopped before goes through unchanged.
    Human_Get(other)->isDead = 1;  // the dead do not block
    Real64x3 to = {3000, 0, 0};
    Real32x3 step{};
    const Real64x3 from = {4000, 0, 0};
    Human_HumanCollision(body_, &from, &to, &step);
    EXPECT_EQ(to.x, 3000.0);
}

}  // namespace
