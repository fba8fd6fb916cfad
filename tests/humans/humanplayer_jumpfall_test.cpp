// The player's jump, fall, swim and tread-water states: take-off and the
// refused jump off a lift, where a landing leads, water that catches a jump or
// fall, the surface the swimmer is held at and the way out of the water.
#include <gtest/gtest.h>

#include <cstdint>

#include "humans/human.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_actions.h"
#include "humans/player/humanplayer_states.h"
#include "humanplayer_fixture.h"
#include "objects/elevator.h"

namespace {

// Shorthand for the signal bits; the tests combine them into the word given to Run, e.g. WALK | F
// for walking forwards.
constexpr uint32_t GROUND = HUMANPLAYER_SIGNAL_ON_GROUND, DEEP = HUMANPLAYER_SIGNAL_DEEP_WATER;
constexpr uint32_t F = HUMANPLAYER_SIGNAL_FORWARD, B = HUMANPLAYER_SIGNAL_BACKWARD;
constexpr uint32_t L = HUMANPLAYER_SIGNAL_LEFT, R = HUMANPLAYER_SIGNAL_RIGHT;
constexpr uint32_t WALK = HUMANPLAYER_SIGNAL_WALKING, DEAD = HUMANPLAYER_SIGNAL_DEAD;

// Each test drives the player's state machine by entering a state and then running it with a
// chosen signal word; Enter, State and HoldBareWeapon come from the player fixture.
class HumanPlayerJumpFallTest : public vaq2test::PlayerFixture {
protected:
    // One run of the current state with exactly this signal word.
    int32_t Run(uint32_t signal) {
        // The whole signal word is replaced, so bits left by an earlier run or entry, such as the
        // ground bit, do not carry over.
        h_->tState.bStateSignal = signal;
        h_->tState.pfState(&h_->tState, player_);
        return State();
    }
    // The three water states, for checks where any of them is acceptable.
    static bool IsSwimming(int32_t state) {
        return state == HUMANPLAYER_STATE_SWIM || state == HUMANPLAYER_STATE_SWIM_BACKWARD ||
               state == HUMANPLAYER_STATE_TREAD_WATER;
    }
    // Only the damage is raised; isDead stays 0 until a state runs, which the landing-dead test
    // relies on.
    void Kill() { h_->Damage.vDamage = h_->Damage.vMaxDamage; }
    // The player in the water at this depth, entered from standing into the state.
    void Swim(int32_t state, float depth) {
        // The depth is set before entering so the state's entry already sees the water.
        h_->vWaterDepth = depth;
        Enter(state);
    }
};

TEST_F(HumanPlayerJumpFallTest, AJumpTakesOffWithTheMoveSpeedPlusTheUpwardSpeedAndNoGroundSnap) {
    HumanPlayer_tGeneral.vUpwardJumpSpeed = 200.0f;
    HoldBareWeapon();  // the precision kind is kept only with a weapon in hand
    h_->tMoveSpeed = Real32x3{10.0f, 20.0f, 5.0f};
    h_->tState.bStateSignal |= GROUND;
    p_->nSpeedHack = 4;
    Enter(HUMANPLAYER_STATE_JUMP);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_JUMP);
    EXPECT_FLOAT_EQ(h_->tSpeed.x, 10.0f);
    EXPECT_FLOAT_EQ(h_->tSpeed.y, 20.0f);
    // 5 from the move speed plus the upward speed of 200.
    EXPECT_FLOAT_EQ(h_->tSpeed.z, 205.0f);
    // A step height of 0 means no snapping to the ground while airborne; the ground bit is cleared
    // and the speed hack reset on take-off.
    EXPECT_EQ(h_->vStepHeight, 0.0f);
    EXPECT_EQ(h_->tState.bStateSignal & GROUND, 0u);
    EXPECT_EQ(p_->nSpeedHack, 0);
    EXPECT_EQ(p_->ePrecisionType, 7);

    // Rising keeps the snap off; from the top of the arc it comes back.
    Run(0);
    EXPECT_EQ(h_->vStepHeight, 0.0f);
    // At a rising speed of 50 the snap of 819.2 is back, whereas after the take-off at 205 it
    // stayed at 0.
    h_->tSpeed.z = 50.0f;
    Run(HUMANPLAYER_SIGNAL_CROUCH);
    EXPECT_FLOAT_EQ(h_->vStepHeight, 819.2f);
    EXPECT_EQ(p_->ePrecisionType, 8) << "crouch held in the air";
}

TEST_F(HumanPlayerJumpFallTest, AJumpOffALiftIsRefusedWithinTheTick) {
    Elevator_Open();
    // The lift is made under the world's root and set as the ground the player stands on before
    // the jump is tried.
    QTask* lift = QTask_NewFn(world_.ptRoot, Elevator_GetQTaskType(), nullptr);
    ASSERT_NE(lift, nullptr);
    Human_SetGroundTask(player_, lift);
    h_->tState.bStateSignal |= GROUND;
    h_->tMoveSpeed = Real32x3{0.0f, 300.0f, 0.0f};
    h_->tSpeed = Real32x3{1.0f, 2.0f, 3.0f};
    Enter(HUMANPLAYER_STATE_JUMP);
    // The jump is entered and left within the same entry: the state is back to standing with the
    // jump recorded as the previous state.
    EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(h_->tState.nStatePreviousState, HUMANPLAYER_STATE_JUMP);
    EXPECT_EQ(h_->tSpeed.x, 0.0f);
    EXPECT_EQ(h_->tSpeed.y, 0.0f);
    EXPECT_EQ(h_->tSpeed.z, 0.0f);
    EXPECT_FLOAT_EQ(h_->vStepHeight, 819.2f);
    EXPECT_EQ(h_->tState.bStateSignal & HUMANPLAYER_SIGNAL_ON_GROUND, HUMANPLAYER_SIGNAL_ON_GROUND)
        << "the body never left the lift";
    EXPECT_EQ(Human_GetGroundTask(player_), lift);
    // The ground link is cleared before the lift task is deleted, and the elevator type is closed
    // last.
    Human_SetGroundTask(player_, nullptr);
    QTask_Delete(lift);
    Elevator_Close();
}

TEST_F(HumanPlayerJumpFallTest, LeavingTheJumpStopsTheBodyAndRestoresTheSnap) {
    Enter(HUMANPLAYER_STATE_JUMP);
    h_->tImpactSpeed = Real32x3{4.0f, 5.0f, 6.0f};
    // Touching the ground ends the jump: vertical and impact speeds are zeroed and the snap comes
    // back.
    Run(GROUND);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(h_->tSpeed.z, 0.0f);
    EXPECT_EQ(h_->tImpactSpeed.x, 0.0f);
    EXPECT_FLOAT_EQ(h_->vStepHeight, 819.2f);
}

TEST_F(HumanPlayerJumpFallTest, ALandingJumperGoesWhereTheKeysPoseAndWalkLead) {
    struct Case {
        int32_t pose;
        uint32_t keys;
        int32_t state;
    };
    // In pose 0 forward beats backward, backward beats the side keys and right beats left; walking
    // on its own stays standing, and walking with a key picks the walking states 11, 14, 17 and
    // 18. Pose 1 lands in the 23 to 33 range.
    const Case cases[] = {
        {0, 0, 0},           {0, F, 3},           {0, B, 6},           {0, R, 9},         {0, L, 10},
        {0, F | B, 3},       {0, B | R | L, 6},   {0, R | L, 9},       {0, WALK, 0},      {0, WALK | F, 11},
        {0, WALK | B, 14},   {0, WALK | R, 17},   {0, WALK | L, 18},   {1, 0, 23},        {1, F, 26},
        {1, WALK | B, 29},   {1, R, 32},          {1, L, 33},
    };
    for (const Case& c : cases) {
        Enter(HUMANPLAYER_STATE_STAND);
        h_->ePose = c.pose;
        Enter(HUMANPLAYER_STATE_JUMP);
        // The pose is set again after entering the jump, so the landing sees the case's pose
        // whatever the entry left.
        h_->ePose = c.pose;
        EXPECT_EQ(Run(GROUND | c.keys), c.state) << "pose " << c.pose << " keys " << std::hex << c.keys;
    }
}

TEST_F(HumanPlayerJumpFallTest, DeepWaterCatchesAJumpOrFallWhateverKeysAreHeld) {
    for (int32_t airborne : {HUMANPLAYER_STATE_JUMP, HUMANPLAYER_STATE_FALL}) {
        // Even the ground bit and the dead bit do not stop deep water from catching the player.
        for (uint32_t keys : {0u, F, B | WALK, GROUND | F, GROUND | DEAD}) {
            Enter(HUMANPLAYER_STATE_STAND);
            // The swimmer flag is reset before each case, so a 1 afterwards is set by this run.
            p_->isSwimming = 0;
            Enter(airborne);
            EXPECT_EQ(Run(DEEP | keys), HUMANPLAYER_STATE_TREAD_WATER) << airborne << " keys " << std::hex << keys;
            EXPECT_EQ(p_->isSwimming, 1);
        }
    }
}

TEST_F(HumanPlayerJumpFallTest, LandingDeadRunsTheDeathBeforeTheDyingState) {
    for (int32_t airborne : {HUMANPLAYER_STATE_JUMP, HUMANPLAYER_STATE_FALL}) {
        // The player is revived each time round, since the previous pass ended in death.
        Human_Revive(player_);
        Enter(HUMANPLAYER_STATE_STAND);
        Enter(airborne);
        EXPECT_EQ(Run(0), airborne) << "still in the air";
        Kill();
        ASSERT_EQ(h_->isDead, 0);
        EXPECT_EQ(Run(GROUND | F), HUMANPLAYER_STATE_DIE) << airborne;
        // isDead is 0 before the landing and 1 after, so the death ran on the way into the dying
        // state.
        EXPECT_EQ(h_->isDead, 1) << "the death ran first";
    }
}

TEST_F(HumanPlayerJumpFallTest, AFallStartsFromTheMoveSpeedAndLandsInThePoseItHad) {
    // The landing state for pose 0, 1 and 2 in turn.
    const int32_t landing[] = {HUMANPLAYER_STATE_STAND, HUMANPLAYER_STATE_CROUCH, HUMANPLAYER_STATE_FLAT};
    HoldBareWeapon();  // the precision kind is kept only with a weapon in hand
    for (int32_t pose = 0; pose < 3; ++pose) {
        Enter(HUMANPLAYER_STATE_STAND);
        h_->ePose = pose;
        h_->tMoveSpeed = Real32x3{30.0f, 0.0f, -5.0f};
        Enter(HUMANPLAYER_STATE_FALL);
        EXPECT_EQ(p_->ePrecisionType, 1);
        EXPECT_FLOAT_EQ(h_->tSpeed.x, 30.0f);
        Run(0);
        // Gravity makes the fall faster than the starting vertical speed of -5.
        EXPECT_LT(h_->tSpeed.z, -5.0f) << "gravity pulls";
        h_->tImpactSpeed = Real32x3{1.0f, 1.0f, 1.0f};
        h_->ePose = pose;
        EXPECT_EQ(Run(GROUND | F), landing[pose]) << pose;
        EXPECT_EQ(h_->tImpactSpeed.z, 0.0f);
    }
}

TEST_F(HumanPlayerJumpFallTest, EnteringTheWaterPutsTheWeaponAwayButStrokesBetweenStatesDoNot) {
    h_->vWaterDepth = HUMANPLAYER_DEPTH_DEEP;
    p_->Action.pfState = nullptr;
    Enter(HUMANPLAYER_STATE_TREAD_WATER);
    // Entering the water from land locks the action machine, marks the swimmer and lifts the
    // view's peek offset to 2048.
    EXPECT_EQ(p_->Action.pfState, HumanPlayer_RunActionLock) << "from land";
    EXPECT_EQ(p_->isSwimming, 1);
    EXPECT_EQ(p_->isLockAction, 1);
    EXPECT_FLOAT_EQ(HumanView_Get(h_->ptHumanView)->tPeekOffset.z, 2048.0f);
    p_->Action.pfState = nullptr;
    Enter(HUMANPLAYER_STATE_SWIM);
    EXPECT_EQ(h_->tState.bStateSignal & HUMANPLAYER_SIGNAL_STOP_ANIMATION, HUMANPLAYER_SIGNAL_STOP_ANIMATION)
        << "the first stroke sound comes next tick";
    // The swim to tread-water change comes from a swim state, so the action machine, reset to null
    // just before, is not touched.
    Enter(HUMANPLAYER_STATE_TREAD_WATER);
    EXPECT_EQ(p_->Action.pfState, nullptr) << "from a swim state the action machine is left alone";
}

TEST_F(HumanPlayerJumpFallTest, OnlyTheForwardAndBackwardKeysSteerTheSwimmer) {
    struct Case {
        int32_t from;
        uint32_t keys;
        int32_t to;
    };
    // States 19, 20 and 21 with forward, backward, both or neither: forward leads to 19 and
    // backward to 20, both held keep the current state, and no key, or only side keys, lead to 21.
    const Case cases[] = {
        {19, F, 19},     {19, B, 20},     {19, F | B, 19}, {19, 0, 21},    {19, L | R, 21},
        {20, B, 20},     {20, F, 19},     {20, F | B, 20}, {20, 0, 21},    {21, F, 19},
        {21, B, 20},     {21, F | B, 21}, {21, R, 21},
    };
    for (const Case& c : cases) {
        Swim(c.from, HUMANPLAYER_DEPTH_DEEP);
        EXPECT_EQ(Run(c.keys), c.to) << c.from << " keys " << std::hex << c.keys;
    }
}

TEST_F(HumanPlayerJumpFallTest, BothKeysHeldStrokeForward) {
    Swim(HUMANPLAYER_STATE_SWIM, HUMANPLAYER_DEPTH_DEEP);
    h_->tDeltaTranslation = Real32x3{};
    Run(F | B);
    // Forward with both keys held moves 163.84 along +y; backward moves 81.92 the other way.
    EXPECT_NEAR(h_->tDeltaTranslation.y, 163.84f, 0.01f) << "forward, facing +y";
    Swim(HUMANPLAYER_STATE_SWIM_BACKWARD, HUMANPLAYER_DEPTH_DEEP);
    h_->tDeltaTranslation = Real32x3{};
    Run(B);
    EXPECT_NEAR(h_->tDeltaTranslation.y, -81.92f, 0.01f) << "backward at half the speed";
}

TEST_F(HumanPlayerJumpFallTest, WaterExactlyOnePointFourMetresDeepKeepsTheSwimmerSwimming) {
    for (int32_t state : {HUMANPLAYER_STATE_SWIM, HUMANPLAYER_STATE_TREAD_WATER}) {
        // Water exactly at the deep mark with the ground bit set still counts as swimming.
        Swim(state, HUMANPLAYER_DEPTH_DEEP);
        EXPECT_TRUE(IsSwimming(Run(GROUND))) << state;
        EXPECT_EQ(p_->isSwimming, 1);
    }
}

TEST_F(HumanPlayerJumpFallTest, ShallowerWaterOnTheGroundEndsTheSwimAndUnlocksTheWeapon) {
    for (int32_t state : {HUMANPLAYER_STATE_SWIM, HUMANPLAYER_STATE_SWIM_BACKWARD, HUMANPLAYER_STATE_TREAD_WATER}) {
        Swim(state, HUMANPLAYER_DEPTH_DEEP);
        // 5734 is shallower than the deep mark, yet without the ground bit the swim goes on.
        h_->vWaterDepth = 5734.0f;
        EXPECT_TRUE(IsSwimming(Run(F))) << "not on the ground yet";
        p_->Action.pfState = nullptr;
        // Once on the ground in the shallower water the swim ends in standing; the action machine
        // goes to the second change-weapon step and the peek offset returns to 0.
        EXPECT_EQ(Run(GROUND), HUMANPLAYER_STATE_STAND) << state;
        EXPECT_EQ(p_->isSwimming, 0);
        EXPECT_EQ(p_->isLockAction, 0);
        EXPECT_EQ(p_->Action.pfState, HumanPlayer_RunActionChangeWeapon2);
        EXPECT_EQ(HumanView_Get(h_->ptHumanView)->tPeekOffset.z, 0.0f);
    }
}

// What the player's action lock and swimmer flag were when the death began;
// the death's own entry locks the actions again, so it is watched from there.
int32_t g_lockAtDeath = -1, g_swimmingAtDeath = -1;
// Records the two flags as the death is entered, then hands over to the real entry so the death
// runs as usual.
int32_t WatchTheDeathBegin(State* state, void* owner) {
    const HumanPlayer* p = HumanPlayer_Get(static_cast<QTask*>(owner));
    g_lockAtDeath = p->isLockAction;
    g_swimmingAtDeath = p->isSwimming;
    return HumanPlayer_InitStateDie(state, owner);
}

TEST_F(HumanPlayerJumpFallTest, DyingInTheWaterUnlocksTheActionsButStaysASwimmer) {
    Swim(HUMANPLAYER_STATE_TREAD_WATER, HUMANPLAYER_DEPTH_DEEP);
    ASSERT_EQ(p_->isLockAction, 1);
    StateFn table[HUMANPLAYER_NUM_STATES];
    // A copy of the state table with only the death entry replaced by the watcher.
    for (int32_t s = 0; s < HUMANPLAYER_NUM_STATES; ++s) table[s] = h_->tState.apfState[s];
    table[HUMANPLAYER_STATE_DIE] = WatchTheDeathBegin;
    const StateFn* saved = h_->tState.apfState;
    h_->tState.apfState = table;
    g_lockAtDeath = g_swimmingAtDeath = -1;
    EXPECT_EQ(Run(DEAD | F), HUMANPLAYER_STATE_DIE);
    // The copy is a local array, so the player's own table is put back before the test ends.
    h_->tState.apfState = saved;
    EXPECT_EQ(g_lockAtDeath, 0) << "the swim unlocked the actions before dying";
    EXPECT_EQ(g_swimmingAtDeath, 1);
    EXPECT_EQ(p_->isSwimming, 1);
}

TEST_F(HumanPlayerJumpFallTest, TheBodyIsLiftedOnlyWhenTheWaterIsMoreThanASlackTooDeep) {
    struct Case {
        float excess;
        double lift;
    };
    // Up to 4 too deep the body stays where it is; from 4.5 on it is lifted by the whole excess,
    // and only then is the ground move speed cleared.
    const Case cases[] = {{0.0f, 0.0}, {4.0f, 0.0}, {4.5f, 4.5}, {400.0f, 400.0}};
    for (const Case& c : cases) {
        Swim(HUMANPLAYER_STATE_TREAD_WATER, HUMANPLAYER_DEPTH_DEEP + c.excess);
        const double z = Human_GetPos(player_)->z;
        p_->tGroundMoveSpeed = Real32x3{7.0f, 7.0f, 0.0f};
        Run(0);
        EXPECT_NEAR(Human_GetPos(player_)->z - z, c.lift, 0.01) << c.excess;
        EXPECT_EQ(p_->tGroundMoveSpeed.x, c.lift > 0.0 ? 0.0f : 7.0f) << c.excess;
    }
}

}  // namespace
