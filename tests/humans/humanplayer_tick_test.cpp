// The player's whole tick: the jump wait, water and slope gates, the walk
// toggle, the flash decays and the floating dead swimmer; the position sent
// ahead; and the aim side: visibility, zoom, collision heights, fatigue, the
// spread of a shot and the filled update record in its wire bytes, still
// after a spawn far from where the player waited.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "foundation/timer.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_aim.h"
#include "humans/player/humanplayer_states.h"
#include "humans/player/humanplayer_update.h"
#include "humanplayer_fixture.h"
#include "multiplayer/clientupdate.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/spawnpoint.h"
#include "weapons/weapon.h"
#include "common/still_clock.h"

namespace {

// Short names for the movement channels that several tests hold.
constexpr int32_t FORWARD = HUMANPLAYER_CHANNEL_FORWARD, BACKWARD = HUMANPLAYER_CHANNEL_BACKWARD;
constexpr int32_t LEFT = HUMANPLAYER_CHANNEL_LEFT, JUMP = HUMANPLAYER_CHANNEL_JUMP;

// Fixture built on PlayerFixture, whose player_, h_ and p_ the tests read; Update runs one tick
// with the listed channels held and its result is compared against player states.
class HumanPlayerTickTest : public vaq2test::PlayerFixture {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        // A floor is made and two empty ticks run before the height is read, so feet_ holds the
        // resting z on that floor.
        floor_ = Floor();
        Update({});
        Update({});
        feet_ = Human_GetPos(player_)->z;
    }
    void TearDown() override {
        // Clears the timer read function so that a clock held still by one test does not carry
        // into the next.
        Timer_SetReadFn(nullptr);
        PlayerFixture::TearDown();
    }
    QTask* floor_ = nullptr;
    double feet_ = 0.0;  // where the body stands on the floor
};

TEST_F(HumanPlayerTickTest, OnAFloorThePlayerStandsAndRuns) {
    ASSERT_NE(h_->tState.bStateSignal & HUMANPLAYER_SIGNAL_ON_GROUND, 0u);
    EXPECT_EQ(Update({}), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(h_->isOnFoot, 1);
    // One tick with forward held moves a standing player into state 3, the state the visibility
    // cases below call running.
    EXPECT_EQ(Update({FORWARD}), 3);
    for (int i = 0; i < 10; ++i) Update({FORWARD});
    EXPECT_GT(Human_GetPos(player_)->y, 0.5 * M) << "forward is +y at heading 0";
    // Ten ticks of running keep the body within one unit of its standing height.
    EXPECT_NEAR(Human_GetPos(player_)->z, feet_, 1.0);
}

TEST_F(HumanPlayerTickTest, TheJumpBitStaysClearFifteenTicksAfterAHitOrLanding) {
    for (const int32_t pressTick : {15, 16}) {
        Enter(HUMANPLAYER_STATE_STAND);
        Update({});
        h_->tState.bStateSignal |= HUMANPLAYER_SIGNAL_HIT;
        // One tick after the hit signal is raised, the hit clears and the jump wait is set to 15.
        Update({});
        EXPECT_EQ(h_->tState.bStateSignal & HUMANPLAYER_SIGNAL_HIT, 0u) << "the hit lasts one tick";
        EXPECT_EQ(p_->nJumpWaitTimer, 15);
        // The hit reaction ends with its animation, which this body has not.
        EXPECT_EQ(State(), HUMANPLAYER_STATE_HIT);
        Enter(HUMANPLAYER_STATE_STAND);
        // For press tick 15, fourteen empty ticks run before the press and the wait has not run
        // out, so the player stays standing; for 16, fifteen empty ticks run and the jump goes
        // through.
        for (int32_t t = 1; t < pressTick; ++t) Update({});
        EXPECT_EQ(Update({JUMP}), pressTick == 16 ? HUMANPLAYER_STATE_JUMP : HUMANPLAYER_STATE_STAND) << pressTick;
    }
}

TEST_F(HumanPlayerTickTest, WaterDepthBarsLyingCrouchingAndSignalsDeepWater) {
    struct Case {
        double surface;  // metres above the feet
        bool canCrouch, canLie, isDeep;
    };
    // Each case puts the surface that far above feet_: at 0.1 m lying and crouching both work, at
    // 0.5 m only crouching, at 1.0 m neither, and from 1.4 m the deep-water signal is raised.
    const Case cases[] = {{0.1, true, true, false},
                          {0.5, true, false, false},
                          {1.0, false, false, false},
                          {1.4, false, false, true},
                          {2.0, false, false, true}};
    for (const Case& c : cases) {
        // Each case replaces the water body so that only one surface is ever present.
        if (water_) QTask_Delete(water_);
        Water(feet_ + c.surface * M);
        Enter(HUMANPLAYER_STATE_STAND);
        Update({});
        EXPECT_NEAR(h_->vWaterDepth, c.surface * M, 1.0) << c.surface;
        EXPECT_EQ((h_->tState.bStateSignal & HUMANPLAYER_SIGNAL_DEEP_WATER) != 0, c.isDeep) << c.surface;
        // Crouching and lying are skipped in deep water; only the signal is checked there.
        if (c.isDeep) continue;
        Update({});
        // An idle tick comes before each press so that the press is seen against a released frame.
        EXPECT_EQ(Update({HUMANPLAYER_CHANNEL_CROUCH}) == HUMANPLAYER_STATE_CROUCH, c.canCrouch) << c.surface;
        Enter(HUMANPLAYER_STATE_STAND);
        Update({});
        EXPECT_EQ(Update({HUMANPLAYER_CHANNEL_TOGGLE_STAND_LIE}) == HUMANPLAYER_STATE_FLAT, c.canLie) << c.surface;
    }
    // With the water gone, the next tick sets the depth back to 0 and clears the deep signal.
    QTask_Delete(water_);
    water_ = nullptr;
    Update({});
    EXPECT_EQ(h_->vWaterDepth, 0.0f);
    EXPECT_EQ(h_->tState.bStateSignal & HUMANPLAYER_SIGNAL_DEEP_WATER, 0u);
}

TEST_F(HumanPlayerTickTest, ADeadSwimmerHangsUnderTheSurfaceAndIsLeftAloneNearThatDepth) {
    Water(feet_ + 3.0 * M);
    h_->isDead = 1;
    p_->isSwimming = 1;
    // A dead player marked as swimming is pulled toward a fixed depth under the surface and loses
    // his ground speed.
    Update({});
    // Hung 1.4 m under the surface; the fall of the tick follows the raise.
    const double hung = feet_ + 3.0 * M - 5734.4;
    EXPECT_NEAR(Human_GetPos(player_)->z, hung, 200.0);
    EXPECT_EQ(p_->tGroundMoveSpeed.x, 0.0f);
    // Within 4.096 units of that depth he is not moved by it.
    Human_PopPosition(player_, &(const Real64x3&)Real64x3{0, 0, hung - 4.0});
    h_->tSpeed = Real32x3{0, 0, 0};
    h_->vWaterDepth = 0.0f;
    const Real64x3 before = *Human_GetPos(player_);
    // Collision is turned back on so that the tick moves the body normally.
    HumanPlayer_Get(player_)->tHuman.isDisableCollision = 0;
    Update({});
    EXPECT_LE(Human_GetPos(player_)->z, before.z) << "not raised";
}

TEST_F(HumanPlayerTickTest, ToggleWalkRunTogglesOncePerPressAndModifyInvertsIt) {
    constexpr int32_t TOGGLE = HUMANPLAYER_CHANNEL_TOGGLE_WALK_RUN;
    EXPECT_EQ(p_->isWalk, 0);
    // Three ticks with the toggle held change isWalk once, from 0 to 1, because only the first
    // tick is a new press.
    for (int i = 0; i < 3; ++i) Update({TOGGLE});
    EXPECT_EQ(p_->isWalk, 1);
    Update({});
    // A release and a new press toggle it back.
    Update({TOGGLE});
    EXPECT_EQ(p_->isWalk, 0);
    // Walking by the toggle, the modifier runs.
    Update({});
    Update({TOGGLE});
    Update({});
    EXPECT_EQ(p_->isWalk, 1);
    // Walking by the toggle, forward gives state 11; holding the modifier with it gives 3, the
    // run.
    EXPECT_EQ(Update({FORWARD}), 11);
    EXPECT_EQ(Update({FORWARD, HUMANPLAYER_CHANNEL_MODIFY_WALK_RUN}), 3);
}

TEST_F(HumanPlayerTickTest, OnGroundSteeperThanFiftyDegreesForwardAndBackDoNothing) {
    // The ground normal's vertical component is the cosine of the slope; 0.64279 is the cosine of
    // 50 degrees, so 0.64 is too steep and 0.65 is not.
    for (const float z : {0.64f, 0.65f}) {
        Enter(HUMANPLAYER_STATE_STAND);
        Update({});
        // The ground task and normal are set again before each press so that every press sees the
        // same slope.
        Human_SetGroundTask(player_, floor_);
        h_->tGroundTrace.vNormal = Real32x3{std::sqrt(1.0f - z * z), 0.0f, z};
        const bool isSteep = z < 0.64279f;
        EXPECT_EQ(Update({FORWARD}) == 3, !isSteep) << z;
        Enter(HUMANPLAYER_STATE_STAND);
        Human_SetGroundTask(player_, floor_);
        h_->tGroundTrace.vNormal = Real32x3{std::sqrt(1.0f - z * z), 0.0f, z};
        EXPECT_EQ(Update({BACKWARD}) == 6, !isSteep) << z;
        Enter(HUMANPLAYER_STATE_STAND);
        Human_SetGroundTask(player_, floor_);
        h_->tGroundTrace.vNormal = Real32x3{std::sqrt(1.0f - z * z), 0.0f, z};
        // Strafing left gives state 10 on both slopes.
        EXPECT_EQ(Update({LEFT}), 10) << "sideways still works at " << z;
    }
}

TEST_F(HumanPlayerTickTest, FlashesDecayByTheirStepsToZero) {
    p_->avDamageFlash0 = 1.0f;
    p_->avDamageFlash3 = 0.01f;
    p_->vFlashBangFlash = 1.01f;
    p_->nElectricDamageTimeOut = 2;
    Update({});
    // Flash 0 falls by 1/45 each tick, so from 1.0 it reaches 0 within 45 ticks.
    EXPECT_FLOAT_EQ(p_->avDamageFlash0, 1.0f - 0.022222223f);
    // A flash of 0.01 is smaller than one step, so it ends at exactly 0 and does not go negative.
    EXPECT_EQ(p_->avDamageFlash3, 0.0f);
    EXPECT_FLOAT_EQ(p_->vFlashBangFlash, 1.01f - 0.016666668f);
    EXPECT_EQ(p_->nElectricDamageTimeOut, 1);
    Update({});
    // The flash-bang flash falls by 1/60 on the first tick and by half that on the second.
    EXPECT_FLOAT_EQ(p_->vFlashBangFlash, 1.01f - 0.016666668f - 0.008333334f);
    Update({});
    Update({});
    // The electric timeout counts down by one per tick and stays at 0 once it gets there.
    EXPECT_EQ(p_->nElectricDamageTimeOut, 0);
    for (int i = 0; i < 45; ++i) Update({});
    EXPECT_EQ(p_->avDamageFlash0, 0.0f);
}

TEST_F(HumanPlayerTickTest, WithNoTimeElapsedTheExtrapolatedPositionIsThePosition) {
    // The clock stands still: a stamp a second back is exactly a second old,
    // where each millisecond more would carry the body 3 units further on.
    vaq2test::HoldClockStill();
    h_->tMoveDelta = Real32x3{100.0f, 0.0f, 0.0f};
    Human_NotifyPositionUpdated(player_);
    h_->nPositionTime += 1000;  // stamped "later" than now: no time has passed
    Real64x3 out{};
    HumanPlayer_ExtrapolatePos(player_, &out);
    // A stamp later than the still clock gives no elapsed time, so the output equals the position.
    EXPECT_EQ(out.x, Human_GetPos(player_)->x);
    EXPECT_EQ(out.y, Human_GetPos(player_)->y);
    // Stamped again by the call; a second before that: thirty moves on.
    h_->nPositionTime -= 1000;
    HumanPlayer_ExtrapolatePos(player_, &out);
    EXPECT_NEAR(out.x, Human_GetPos(player_)->x + 3000.0, 1e-6);
    // Against a wall it stays put.
    h_->nPositionTime -= 1000;
    h_->tState.bStateSignal |= HUMANPLAYER_SIGNAL_WALL;
    HumanPlayer_ExtrapolatePos(player_, &out);
    // With the wall signal set, no time moves the position.
    EXPECT_EQ(out.x, Human_GetPos(player_)->x);
}

TEST_F(HumanPlayerTickTest, LocksAndTheProgressBarSetAndClear) {
    HumanPlayer_LockAction(player_);
    HumanPlayer_EnableProgressBar(player_);
    EXPECT_EQ(p_->isLockAction, 1);
    EXPECT_EQ(p_->isProgressBar, 1);
    HumanPlayer_UnlockAction(player_);
    HumanPlayer_DisableProgressBar(player_);
    EXPECT_EQ(p_->isLockAction, 0);
    EXPECT_EQ(p_->isProgressBar, 0);
}

// ---- Aim and upper body ----

TEST_F(HumanPlayerTickTest, TheVisibilityFactorFollowsLightPoseAndMovementWithinItsRange) {
    struct Case {
        int32_t ignoreTimer;
        float light;
        int32_t pose, state;
        float expected;
    };
    // The light cases take the light alone; the other cases keep the light at 0.5 and change only
    // the pose and state. The lit cases start from 1 whatever the light, and dark and prone falls
    // to the minimum of 0.01.
    const Case cases[] = {
        {0, 0.5f, 0, 0, 0.5f},            // sqrt(0.25)
        {0, 4.0f, 0, 0, 1.0f},            // clamped light
        {0, 0.5f, 1, 23, 0.4f},           // crouched
        {0, 0.5f, 2, 75, 0.3f},           // prone
        {0, 0.5f, 0, 3, 0.65f},           // running
        {0, 0.5f, 1, 26, 0.5f},           // crouch walking
        {0, 0.5f, 0, 1, 0.55f},           // turning
        {5, 0.0f, 0, 3, 1.0f},            // lit: 1, plus the run, held to the maximum
        {5, 0.0f, 2, 80, 0.65f},          // lit and crawling
        {0, 0.0f, 2, 75, 0.01f},          // dark and prone: the minimum
    };
    for (const Case& c : cases) {
        h_->nIgnoreLightEffectTimer = c.ignoreTimer;
        h_->vLightLevel = c.light;
        h_->ePose = c.pose;
        h_->tState.nStateState = c.state;
        HumanPlayer_UpdateVisibilityFactor(player_);
        EXPECT_NEAR(h_->vVisibilityFactor, c.expected, 1e-5) << c.state << " " << c.light;
    }
}

TEST_F(HumanPlayerTickTest, CrawlingAllowsTheZoomOnlyWithNoMovementKey) {
    struct Case {
        int32_t state, action, channel;
        bool isAllowed;
    };
    // In crawl state 80, zoom is allowed only with no movement key held; in prone state 75 a key
    // is allowed; in running state 3 it is refused; at state 0, action 9 allows it and action 5
    // does not.
    const Case cases[] = {
        {80, 1, -1, true},  {80, 1, LEFT, false}, {80, 4, BACKWARD, false}, {75, 1, LEFT, true},
        {3, 1, -1, false},  {0, 9, -1, true},     {0, 5, -1, false},        {33, 2, FORWARD, true},
    };
    for (const Case& c : cases) {
        // The channels are cleared in every case so that a key from the previous case does not
        // carry over.
        std::memset(h_->avChannel, 0, sizeof h_->avChannel);
        if (c.channel >= 0) h_->avChannel[c.channel] = 1.0f;
        h_->tState.nStateState = c.state;
        p_->Action.nStateState = c.action;
        EXPECT_EQ(HumanPlayer_IsZoomedModeAllowed(player_), c.isAllowed ? 1 : 0) << c.state << "/" << c.action;
    }
}

TEST_F(HumanPlayerTickTest, CollisionHeightsFollowThePoseTheCrouchJumpAndTheTrain) {
    struct Case {
        int32_t pose, state;
        uint32_t signal;
        float collision, ground;
    };
    // Standing gives no collision offset and 4096 above the ground; pose 1 with the crouch signal
    // gives 2048 and 6144; pose 2 in state 75 gives 0 and 1228.8.
    const Case cases[] = {
        {0, 0, 0, 0.0f, 4096.0f},
        {1, 36, HUMANPLAYER_SIGNAL_CROUCH, 2048.0f, 6144.0f},
        {0, 36, 0, 0.0f, 4096.0f},
        {2, 75, HUMANPLAYER_SIGNAL_CROUCH, 0.0f, 1228.8f},
    };
    for (const Case& c : cases) {
        h_->ePose = c.pose;
        h_->tState.nStateState = c.state;
        h_->tState.bStateSignal = c.signal;
        HumanPlayer_MaintainCollisionZOffset(player_);
        EXPECT_FLOAT_EQ(h_->vCollisionZOffset, c.collision) << c.pose << "/" << c.state;
        EXPECT_FLOAT_EQ(h_->vGroundZOffset, c.ground) << c.pose << "/" << c.state;
    }
    // Pose 3 leaves both offsets as they were, which the preset 77 shows.
    h_->ePose = 3;
    h_->vGroundZOffset = 77.0f;
    HumanPlayer_MaintainCollisionZOffset(player_);
    EXPECT_FLOAT_EQ(h_->vGroundZOffset, 77.0f) << "other poses leave them";
}

TEST_F(HumanPlayerTickTest, FatigueFillsInSixHundredRunningTicksAndEmptiesInOneHundredFifty) {
    h_->tState.nStateState = 3;
    int32_t ticks = 0;
    while (p_->vFatigue < 1.0f - 1e-4f && ticks < 1000) {
        HumanPlayer_MaintainFatigue(player_);
        ++ticks;
    }
    // Running fills fatigue at about 1/600 per tick and resting empties it at about 1/150 per
    // tick, within two ticks either way.
    EXPECT_NEAR(ticks, 600, 2);
    h_->tState.nStateState = 0;
    ticks = 0;
    while (p_->vFatigue > 1e-4f && ticks < 1000) {
        HumanPlayer_MaintainFatigue(player_);
        ++ticks;
    }
    EXPECT_NEAR(ticks, 150, 2);
    // Breathing starts only above 0.7; below it there is none.
    EXPECT_EQ(p_->ptBreatheQTaskRef, nullptr);
}

TEST_F(HumanPlayerTickTest, AShotFiftyNineTicksAfterTheResetIsSpreadOneAtSixtyIsNot) {
    ASSERT_NE(h_->ptHumanView, nullptr);
    p_->vActualWeaponPrecision = 4.0f;
    p_->vActualModifiedPrecision = 1.0f;
    Real32x9 view;
    HumanView_GetViewOrientation(&view, h_->ptHumanView);
    struct Case {
        int32_t timer, isSpread;
        bool isExact;
    };
    // Timer 59 still spreads the shot, 60 aims it exactly, and a request without spread is exact
    // whatever the timer.
    for (const Case c : {Case{59, 1, false}, Case{60, 1, true}, Case{0, 0, true}}) {
        p_->nPerfectShotTimer = c.timer;
        WeaponParentParameters params{};
        params.isSpread = c.isSpread;
        HumanPlayer_WeaponGetParentParametersHandler(player_, &params);
        // The dot product of the two y-axis columns is the cosine between the shot direction and
        // the view direction, so 1 means the same direction.
        const float along = params.tOrientation.m01 * view.m01 + params.tOrientation.m11 * view.m11 +
                            params.tOrientation.m21 * view.m21;
        if (c.isExact) EXPECT_FLOAT_EQ(along, 1.0f) << c.timer;
        else EXPECT_GT(std::acos(std::min(along, 1.0f)), 0.0f) << c.timer;
        // Each shot stays within 5 degrees of the view, the spread reported below.
        EXPECT_GE(along, std::cos(5.0f * REAL32_PI / 180.0f) - 1e-5f) << "within the spread";
    }
    HumanPlayerWeaponPrecision precision{};
    HumanPlayer_GetWeaponPrecisionHandler(player_, &precision);
    EXPECT_FLOAT_EQ(precision.fSpread, 5.0f);
    EXPECT_FLOAT_EQ(precision.fFOV, HumanView_Get(h_->ptHumanView)->vFOV);
}

TEST_F(HumanPlayerTickTest, UpperBodyKindZeroClearsTheRequestAndLeavesTheForcedUpdate) {
    p_->eRequestedUpperBody = 5;
    p_->isForceUpdate = 0;
    // Kind 0 clears both the current and the requested kind and leaves isForceUpdate at 0.
    HumanPlayer_SetUpperBody(player_, 0);
    EXPECT_EQ(p_->eCurrentUpperBody, 0);
    EXPECT_EQ(p_->eRequestedUpperBody, 0);
    EXPECT_EQ(p_->isForceUpdate, 0);
    // A nonzero kind becomes current and forces an update.
    HumanPlayer_SetUpperBody(player_, 3);
    EXPECT_EQ(p_->eCurrentUpperBody, 3);
    EXPECT_EQ(p_->isForceUpdate, 1);
}

TEST_F(HumanPlayerTickTest, TheFilledRecordCarriesStateStanceAndAWrappedHeadingInItsWireBytes) {
    const Real64x3 at{1.5 * M, -2.25 * M, 0.5 * M};
    Human_PopPosition(player_, &at);
    // Per tick: at thirty ticks a second this gives 40.96 × 30 = 1228.8 and -20.48 × 30 = -614.4
    // per second, the velocities checked after decompression.
    h_->tMoveDelta = Real32x3{40.96f, 0.0f, -20.48f};
    h_->vIdealGamma = 4.0f * REAL32_PI + 1.0f;  // two turns and a radian
    HumanView_Get(h_->ptHumanView)->vViewAlpha = 0.5f;
    p_->vViewAlphaSpeed = 2.0f;
    p_->vGammaSpeed = -3.0f;
    p_->eCurrentUpperBody = 7;
    Enter(11);
    Human_NotifyPositionUpdated(player_);
    // A stamp later than now means no time has passed, so the record carries the position as it
    // stands.
    h_->nPositionTime += 1000;

    ClientUpdate record{};
    record.nNetworkID = 3;
    HumanPlayer_FillGameMessageUpdate(player_, &record);
    uint8_t bytes[CLIENT_UPDATE_SIZE];
    Client_WriteUpdate(&record, bytes);
    // Id, three bytes of padding, the position in centimetres (150, -225, 50),
    // velocity, alpha, gamma, the two speeds, state 11, stance 7, in play.
    const uint8_t golden[CLIENT_UPDATE_SIZE] = {
        0x03, 0x00, 0x00, 0x00, 0x96, 0x00, 0x00, 0x00, 0x1f, 0xff, 0xff, 0xff, 0x32, 0x00, 0x00, 0x00,
        0x83, 0x7f, 0x7d, 0x00, 0xbd, 0xa8, 0xbe, 0x28, 0x8c, 0x72, 0x0b, 0x07, 0x01, 0x00, 0x00, 0x00,
    };
    for (int32_t i = 0; i < CLIENT_UPDATE_SIZE; ++i) EXPECT_EQ(bytes[i], golden[i]) << "byte " << i;

    Real64x3 position;
    Real32x3 velocity;
    float alpha, alphaSpeed, gamma, gammaSpeed;
    Client_DecompressInput(&record, &position, &velocity, &alpha, &alphaSpeed, &gamma, &gammaSpeed);
    // Two turns and a radian come back as 1 − π after the round trip.
    EXPECT_NEAR(gamma, 1.0f - REAL32_PI, 1e-3);
    EXPECT_NEAR(alpha, 0.5f, 1e-3);
    // The tolerances allow for the quantisation of the compressed velocity and speeds.
    EXPECT_NEAR(velocity.x, 1228.8f, 400.0f);
    EXPECT_NEAR(velocity.z, -614.4f, 400.0f);
    EXPECT_NEAR(alphaSpeed, 2.0f, 0.2f);
    EXPECT_NEAR(gammaSpeed, -3.0f, 0.3f);
    EXPECT_EQ(record.nState, 11);
    EXPECT_EQ(record.nSecondState, 7);
    EXPECT_EQ(record.bFlags, HUMAN_UPDATE_FLAG_IN_PLAY);
    // Filling the record marks the compression state as checked once.
    EXPECT_EQ(p_->tUpdateCompression.nChecked, 1);
}

// A spawn places the player; it is no step. His first tick at the point and
// the update it sends tell no speed, however far he waited from it: the jump
// went out as a run at the record's top speed, and the server carried his
// body metres off the point along it.
TEST_F(HumanPlayerTickTest, TheFirstUpdateAfterASpawnFarFromWhereThePlayerWaitedCarriesNoSpeed) {
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    // The game is linked and spawn points are opened here for the network spawn; both are undone
    // at the end in the reverse order.
    NetManager_LinkGame();
    SpawnPoint_Open();
    QTask* point = QTask_NewFn(world_.ptRoot, SpawnPoint_GetQTaskType(), nullptr);
    const Real64x3 at{-42 * M, -20 * M, feet_};
    reinterpret_cast<SpawnPoint*>(point)->vPosition = at;
    // The player waits in network wait at the fixture's start, far from the point at (-42 m, -20
    // m).
    Enter(HUMANPLAYER_STATE_NETWORK_WAIT);
    Update({});

    HumanPlayer_Spawn(player_, SpawnPoint_GetID(point));
    Update({});
    ClientUpdate record{};
    HumanPlayer_FillGameMessageUpdate(player_, &record);
    Real64x3 position;
    Real32x3 velocity;
    float alpha, alphaSpeed, gamma, gammaSpeed;
    Client_DecompressInput(&record, &position, &velocity, &alpha, &alphaSpeed, &gamma, &gammaSpeed);
    EXPECT_NEAR(position.x, at.x, 0.05 * M);
    EXPECT_NEAR(position.y, at.y, 0.05 * M);
    // Standing still: within one step of the record's scale (10 m/s over 127).
    EXPECT_LT(std::fabs(velocity.x), 0.1 * M);
    EXPECT_LT(std::fabs(velocity.y), 0.1 * M);
    // The body's own move delta after the spawn tick is also under 1 cm, so no leftover motion
    // remains from the jump to the point.
    EXPECT_LT(std::fabs(h_->tMoveDelta.x) + std::fabs(h_->tMoveDelta.y), 0.01 * M);

    QTask_Delete(point);
    SpawnPoint_Close();
    NetManager_UnlinkGame();
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
}

}  // namespace
