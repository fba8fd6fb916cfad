// The climbing, peek, computer, hit, death, network-wait, lying and crawling
// states, each run with the signal word set by hand: where they move the body,
// when they raise the flags that release it, and which state they leave to.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/config.h"
#include "level/inputport.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_activation.h"
#include "humans/player/humanplayer_states.h"
#include "humanplayer_fixture.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanagermode.h"

namespace {

using vaq2test::MagicObject;

// Short names for the signal bits a state reads from bStateSignal. Run writes the whole word, so
// any bit not named in a call is clear for that tick.
constexpr uint32_t GROUND = HUMANPLAYER_SIGNAL_ON_GROUND;
constexpr uint32_t FORWARD = HUMANPLAYER_SIGNAL_FORWARD, BACKWARD = HUMANPLAYER_SIGNAL_BACKWARD;
constexpr uint32_t LEFT = HUMANPLAYER_SIGNAL_LEFT, RIGHT = HUMANPLAYER_SIGNAL_RIGHT;
constexpr uint32_t DEAD = HUMANPLAYER_SIGNAL_DEAD, DEEP = HUMANPLAYER_SIGNAL_DEEP_WATER;
constexpr uint32_t DONE = HUMANPLAYER_SIGNAL_ANIM_DONE, WALKING = HUMANPLAYER_SIGNAL_WALKING;
// STOP has no named constant here. The tests use it as the bit that ends a climb step when its
// animation stops, and the ladder state clears it once it has been taken.
constexpr uint32_t STOP = 0x100000;

// Runs the climbing and related states one tick at a time on the magic player fixture. TearDown
// restores the game mode, the network mode and port 0's pressed buttons, which the network-death
// test changes, before the fixture's own cleanup.
class ClimbStatesTest : public vaq2test::MagicPlayerFixture {
protected:
    void TearDown() override {
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        NetManager_SetMode(0);
        InputPort_atInputPort[0].tInput.uiPressed = 0;
        MagicPlayerFixture::TearDown();
    }
    // One run of the current state with exactly this signal word.
    int32_t Run(uint32_t signal) {
        h_->tState.bStateSignal = signal;
        h_->tState.pfState(&h_->tState, player_);
        return State();
    }
    // On the ladder at that rung of ten.
    void OnLadder(int32_t step) {
        Enter(45);
        p_->nSteps = 10;
        p_->nCurrentStep = step;
    }
    // Body position as the human keeps it, at 4096 units a metre, as the half-metre and 0.3 m
    // checks below show.
    const Real64x3& Pos() const { return *Human_GetPos(player_); }
    // Moves the body to that point through Human_PopPosition.
    void Place(double x, double y, double z) {
        const Real64x3 at{x, y, z};
        Human_PopPosition(player_, &at);
    }
};

// ---- Ladder ----

TEST_F(ClimbStatesTest, TheLadderIsLeftAtTheTopSixRungsDownAndAtTheFootHalfAMetreBack) {
    // Climbing forward at rung 4 of 10 leaves to 47, since 4 is nSteps - 6. At rung 3 the state
    // stays 45 and starts a step up (nStepChange 1). Backward on rung 0 leaves the ladder at its
    // foot.
    OnLadder(4);
    EXPECT_EQ(Run(GROUND | FORWARD), 47) << "rung nSteps - 6";
    OnLadder(3);
    EXPECT_EQ(Run(GROUND | FORWARD), 45);
    EXPECT_EQ(p_->nStepChange, 1);

    // The pose set before entry is the one the ladder returns to: pose 1 comes back as CROUCH.
    h_->ePose = 1;
    OnLadder(0);
    Place(0, 0, 0);
    EXPECT_EQ(Run(GROUND | BACKWARD), HUMANPLAYER_STATE_CROUCH) << "back to the pose it climbed from";
    EXPECT_EQ(p_->isDeInitClimbLadder, 1);
    EXPECT_NEAR(Pos().y, -2048.0, 0.5) << "0.5 m back at once";
    // x is unchanged, so the half-metre move is along y alone.
    EXPECT_NEAR(Pos().x, 0.0, 0.5);
}

// A step keeps moving the body while the signal lacks STOP. The rung is counted only on the tick
// that has STOP, which also ends the step and clears the bit.
TEST_F(ClimbStatesTest, AClimbStepMovesTheBodyUntilTheStopTriggerCountsTheRung) {
    OnLadder(1);
    Run(GROUND | FORWARD);
    // Without an animation the climb still takes a tick: 0.3 m times 3.5.
    EXPECT_NEAR(h_->tDeltaTranslation.z, 0.3f * 4096.0f * 3.5f, 0.1f);
    // With no STOP bit the step goes on and the rung stays 1.
    Run(GROUND);
    EXPECT_EQ(p_->nCurrentStep, 1) << "the rung counts when the animation stops";
    Run(GROUND | STOP);
    EXPECT_EQ(p_->nCurrentStep, 2);
    EXPECT_EQ(p_->nStepChange, 0);
    EXPECT_EQ(h_->tState.bStateSignal & STOP, 0u) << "the trigger is taken";
    // Going down with WALKING moves at 2 times the base 0.3 m, against 3.5 times for a forward
    // climb.
    Run(GROUND | BACKWARD | WALKING);
    EXPECT_NEAR(h_->tDeltaTranslation.z, -0.3f * 4096.0f * 2.0f, 0.1f) << "walking down";

    // A direct call with these arguments gives the plain 0.3 m.
    HumanPlayer_Climb(player_, 0, 1.0f);
    EXPECT_NEAR(h_->tDeltaTranslation.z, 0.3f * 4096.0f, 0.1f);
}

// DEAD and DEEP both set isDeInitClimbLadder. DEAD leaves the state at 45 for this tick, while
// deep water switches straight to treading water. A rising ACTIVATE channel, 1 now after 0 on the
// last tick, starts the slide (48) with collision off.
TEST_F(ClimbStatesTest, DeathAndDeepWaterReleaseTheLadderAndActivateSlidesDown) {
    OnLadder(2);
    Run(GROUND | DEAD);
    EXPECT_EQ(p_->isDeInitClimbLadder, 1);
    EXPECT_EQ(State(), 45) << "the routine takes it to death";

    OnLadder(2);
    // Cleared by hand, since the death case left it set and this case must show it being set
    // again.
    p_->isDeInitClimbLadder = 0;
    EXPECT_EQ(Run(GROUND | DEEP), HUMANPLAYER_STATE_TREAD_WATER);
    EXPECT_EQ(p_->isDeInitClimbLadder, 1);

    OnLadder(2);
    h_->avChannel[HUMANPLAYER_CHANNEL_ACTIVATE] = 1.0f;
    h_->avLastChannel[HUMANPLAYER_CHANNEL_ACTIVATE] = 0.0f;
    EXPECT_EQ(Run(GROUND), 48);
    EXPECT_EQ(h_->isDisableCollision, 1);
}

// The slide needs an activate task for its foot: a magic object whose one vertex is at the origin.
// Each case climbs and slides anew, then drops the body at the given height with no ground gap and
// a fall speed of -100. Touching ground 2 m up keeps sliding, at 0.5 m the slide ends in a stand,
// and deep water ends it at any height.
TEST_F(ClimbStatesTest, ALadderSlideNeverEndsMoreThanAMetreAboveTheFoot) {
    MagicObject ladder({{0, 0, 0}}, Real64x3{0, 0, 0});
    Human_SetActivateTask(player_, ladder.task);
    struct Case {
        double fHeight;  // metres above the foot vertex
        uint32_t nSignal;
        int32_t nState;
    };
    const Case cases[] = {
        {2.0, GROUND, 48},                                // touching ground high up does not count
        {0.5, GROUND, HUMANPLAYER_STATE_STAND},           // near the foot it does
        {2.0, GROUND | DEEP, HUMANPLAYER_STATE_TREAD_WATER},
    };
    for (const Case& c : cases) {
        Enter(HUMANPLAYER_STATE_STAND);
        Enter(45);
        Enter(48);
        p_->isDeInitClimbLadder = 0;
        Place(0, 0, c.fHeight * M);
        h_->vDistanceToGround = 0.0;
        h_->tSpeed = Real32x3{0, 0, -100.0f};
        EXPECT_EQ(Run(c.nSignal), c.nState) << c.fHeight;
        // The ladder is released exactly when the slide ends, and only a continuing slide speeds
        // the fall beyond -100.
        EXPECT_EQ(p_->isDeInitClimbLadder, c.nState != 48) << c.fHeight;
        EXPECT_EQ(h_->tSpeed.z < -100.0f, c.nState == 48) << "still falling, or stopped";
    }
}

// ---- Fence and wires ----

TEST_F(ClimbStatesTest, AFenceClimbEndsOverTheFenceInTheFall) {
    // Entering 49 clears the pose and sets an activation time of 180, and a tick counts the timer
    // up. The ANIM_DONE tick leaves to FALL, releases the fence and puts the body 1.5 m on and 2 m
    // up, with the crouch pose back.
    h_->ePose = 1;
    Enter(49);
    EXPECT_EQ(h_->ePose, 0);
    EXPECT_EQ(p_->nHumanPlayerActivateTime, 180);
    Place(0, 0, 0);
    EXPECT_EQ(Run(GROUND), 49);
    EXPECT_EQ(p_->nHumanPlayerActivateTimer, 1);
    EXPECT_EQ(Run(GROUND | DONE), HUMANPLAYER_STATE_FALL);
    EXPECT_EQ(p_->isDeInitClimbFence, 1);
    EXPECT_NEAR(Pos().y, 6144.0, 0.5) << "1.5 m on";
    EXPECT_NEAR(Pos().z, 8192.0, 0.5) << "2 m up";
    EXPECT_EQ(h_->ePose, 1);
}

// Each step along the wire moves 221.86667 in y. BACKWARD does not turn a running step round. When
// STOP ends the step with both keys held, the next step is backward (nStepChange -1) and the body
// comes back one step.
TEST_F(ClimbStatesTest, HandOverHandAlongAWireBackwardsWinning) {
    Enter(50);
    Place(0, 0, 0);
    Run(GROUND | FORWARD);
    EXPECT_NEAR(Pos().y, 221.86667, 0.01);
    Run(GROUND | BACKWARD);
    EXPECT_NEAR(Pos().y, 2 * 221.86667, 0.01) << "a step goes on until its animation stops";
    Run(GROUND | STOP | FORWARD | BACKWARD);
    EXPECT_EQ(p_->nStepChange, -1);
    EXPECT_NEAR(Pos().y, 221.86667, 0.01);
}

// One tick from rest on a wire that drops 0.8 per unit length. The speed becomes 0.8 x 89.201775 x
// 0.99, about 70.648, and the velocity points along the wire: about 42.389 in x and -56.518 in z.
// The rider is also protected from fall damage.
TEST_F(ClimbStatesTest, AZipWireSpeedsUpDownhillWithDrag) {
    Enter(51);
    p_->tSlideWireDirection = Real32x3{0.6f, 0.0f, -0.8f};
    p_->vSlideWireSpeed = 0.0f;
    Run(0);
    const float v = 0.8f * 89.201775f * 0.99f;
    EXPECT_NEAR(p_->vSlideWireSpeed, v, 1e-3f);
    EXPECT_NEAR(h_->tSpeed.x, 0.6f * v, 1e-3f);
    EXPECT_NEAR(h_->tSpeed.z, -0.8f * v, 1e-3f);
    EXPECT_EQ(h_->isProtectedFromFallDamage, 1);
}

// ---- Peek and computer ----

TEST_F(ClimbStatesTest, PeekingTurnsTheMouseIntoALimitedOffset) {
    HumanPlayer_tGeneral.vPeekLengthSideways = 2048.0f;
    HumanPlayer_tGeneral.vPeekLengthUp = 1024.0f;
    HumanPlayer_tGeneral.nPeekTime = 8;
    PlayerProfile* profile = Config_GetActivePlayerProfile();
    // Without a profile, nothing is changed or restored.
    const int32_t look = profile ? profile->iMouseLookNormal : 1;
    if (profile) profile->iMouseLookNormal = 1;
    h_->ePose = 1;
    Enter(52);
    HumanView* v = HumanView_Get(h_->ptHumanView);
    v->tPeekOffset = Real32x3{};
    h_->avChannel[HUMANPLAYER_CHANNEL_TURN] = 0.1f;
    h_->avChannel[HUMANPLAYER_CHANNEL_LOOK] = -0.01f;
    Run(GROUND);
    EXPECT_FLOAT_EQ(v->tPeekOffset.x, 1500.0f);
    EXPECT_FLOAT_EQ(v->tPeekSpeed.x, 256.0f);
    EXPECT_FLOAT_EQ(v->tPeekOffset.z, 150.0f) << "not inverted: up for a downward look";
    EXPECT_EQ(h_->avChannel[HUMANPLAYER_CHANNEL_TURN], 0.0f);
    EXPECT_EQ(h_->avChannel[HUMANPLAYER_CHANNEL_LOOK], 0.0f);
    h_->avChannel[HUMANPLAYER_CHANNEL_TURN] = 1.0f;
    h_->avChannel[HUMANPLAYER_CHANNEL_LOOK] = -1.0f;
    Run(GROUND);
    EXPECT_EQ(v->tPeekOffset.x, 2048.0f);
    EXPECT_EQ(v->tPeekOffset.z, 1024.0f);
    if (profile) profile->iMouseLookNormal = look;
}

// Entering 53 locks the orientation. The map channel closes it to STAND and unlocks; the channel
// is reset afterwards because it would otherwise stay set. Opened from 41, isQuitComputer returns
// the player to 41 and is cleared. DEAD leaves to DIE.
TEST_F(ClimbStatesTest, TheComputerClosesOnAKeyAndGoesBackToTheGunItWasOpenedFrom) {
    Enter(53);
    EXPECT_EQ(h_->isLockOrientation, 1);
    EXPECT_EQ(Run(GROUND), 53) << "nothing pressed";
    h_->avChannel[HUMANPLAYER_CHANNEL_COMPUTER_MAP] = 1.0f;
    EXPECT_EQ(Run(GROUND), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(h_->isLockOrientation, 0);
    h_->avChannel[HUMANPLAYER_CHANNEL_COMPUTER_MAP] = 0.0f;

    Enter(41);
    Enter(53);
    p_->isQuitComputer = 1;
    EXPECT_EQ(Run(GROUND), 41);
    EXPECT_EQ(p_->isQuitComputer, 0);
    Enter(53);
    EXPECT_EQ(Run(GROUND | DEAD), HUMANPLAYER_STATE_DIE);
}

// ---- Hit, death and network wait ----

TEST_F(ClimbStatesTest, AHitReactionEndsInThePoseOrInDeath) {
    // The last hit part is set before entry. The reaction holds until ANIM_DONE, then stands, and
    // DEAD ends it in DIE.
    h_->Damage.nLastPart = HUMANDAMAGE_PART_HEAD;
    Enter(54);
    EXPECT_EQ(Run(GROUND), 54);
    EXPECT_EQ(Run(GROUND | DONE), HUMANPLAYER_STATE_STAND);
    Enter(54);
    EXPECT_EQ(Run(GROUND | DEAD), HUMANPLAYER_STATE_DIE);
}

// Entering DIE locks actions and sets camera mode 5. In the air the first death function keeps
// running and the body falls. Ground moves it to the second function with vertical speed 0, while
// State() still reports DIE. Dying from treading water ignores the ground, keeps the speed at 0
// and waits for ANIM_DONE, which also marks the death animation done.
TEST_F(ClimbStatesTest, DeathWaitsForTheGroundOrTheSwimmingAnimation) {
    Enter(HUMANPLAYER_STATE_STAND);
    Enter(HUMANPLAYER_STATE_DIE);
    EXPECT_EQ(p_->isLockAction, 1);
    EXPECT_EQ(h_->eHumanCameraMode, 5);
    Run(0);
    EXPECT_EQ(h_->tState.pfState, HumanPlayer_RunStateDie) << "in the air";
    EXPECT_LT(h_->tSpeed.z, 0.0f) << "falling";
    Run(GROUND);
    EXPECT_EQ(h_->tState.pfState, HumanPlayer_RunStateDie2);
    EXPECT_EQ(h_->tSpeed.z, 0.0f);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_DIE);

    Enter(HUMANPLAYER_STATE_TREAD_WATER);
    Enter(HUMANPLAYER_STATE_DIE);
    h_->tSpeed = Real32x3{};
    Run(GROUND);
    EXPECT_EQ(h_->tState.pfState, HumanPlayer_RunStateDie) << "a swimmer waits for the animation";
    EXPECT_EQ(h_->tSpeed.z, 0.0f) << "and floats";
    Run(DONE);
    EXPECT_EQ(h_->tState.pfState, HumanPlayer_RunStateDie2);
    EXPECT_EQ(h_->isDeathAnimationDone, 1);
}

// In a network game, two ground ticks of death switch the net mode to DEAD and the state to the
// network wait. The pressed bit, the fire of the test name, counts only once nDeadTicks passes 60.
// At 60 nothing happens; at 61 the mode goes to spawn, nDeadTicks resets and the player is back in
// DIE.
TEST_F(ClimbStatesTest, ANetworkDeathWaitsForFireAfterTwoSeconds) {
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    NetManager_SetMode(NETMANAGER_MODE_PLAY);
    Enter(HUMANPLAYER_STATE_DIE);
    Run(GROUND);
    Run(GROUND);
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_DEAD);
    EXPECT_EQ(h_->tState.pfState, HumanPlayer_RunStateNetworkWait);
    NetManagerQTask* manager = NetManager_GetManager();
    ASSERT_NE(manager, nullptr);
    InputPort_atInputPort[0].tInput.uiPressed = 0x80000;
    manager->nDeadTicks = 60;
    Run(GROUND);
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_DEAD);
    manager->nDeadTicks = 61;
    Run(GROUND);
    // Spectating, which a client without menus (this one) leaves at once to
    // choose a spawn.
    EXPECT_EQ(NetManager_GetMode(), NETMANAGER_MODE_SPAWN);
    EXPECT_EQ(manager->nDeadTicks, 0);
    EXPECT_EQ(State(), HUMANPLAYER_STATE_DIE) << "the spawn restarts the machine";
}

// ---- Lying and crawling ----

TEST_F(ClimbStatesTest, LyingFlatLeavesByTheFirstChangeThatApplies) {
    constexpr uint32_t RAISE = HUMANPLAYER_SIGNAL_RAISE_STANCE, TOGGLE = HUMANPLAYER_SIGNAL_STAND_FROM_FLAT;
    struct Case {
        uint32_t nSignal;
        uint8_t bAllowed;
        int32_t nState;
    };
    const Case cases[] = {
        {0, 0x7, HUMANPLAYER_STATE_FALL},
        {GROUND, 0x3, HUMANPLAYER_STATE_CROUCH},
        {GROUND, 0x1, HUMANPLAYER_STATE_STAND},
        {GROUND | TOGGLE | RAISE, 0x7, HUMANPLAYER_STATE_STAND},
        {GROUND | TOGGLE | RAISE, 0x6, HUMANPLAYER_STATE_CROUCH},
        {GROUND | DEAD, 0x7, HUMANPLAYER_STATE_DIE},
        {GROUND | LEFT, 0x7, HUMANPLAYER_STATE_CRAWL},
        {GROUND | HUMANPLAYER_SIGNAL_TURN, 0x7, HUMANPLAYER_STATE_CRAWL},
        {GROUND, 0x7, HUMANPLAYER_STATE_FLAT},
    };
    for (const Case& c : cases) {
        Enter(HUMANPLAYER_STATE_STAND);
        p_->Action.nStateState = HUMANPLAYER_ACTION_IDLE;
        h_->bAllowedMoves = c.bAllowed;
        Enter(HUMANPLAYER_STATE_FLAT);
        EXPECT_EQ(h_->vStepHeight, 2048.0f);
        EXPECT_EQ(Run(c.nSignal), c.nState) << std::hex << c.nSignal << " allowed " << int(c.bAllowed);
        const bool isLying = c.nState == HUMANPLAYER_STATE_FLAT || c.nState == HUMANPLAYER_STATE_CRAWL;
        // The step height follows the state left to: 2048 while lying or crawling,
        // HUMAN_STEP_HEIGHT after any other exit.
        EXPECT_EQ(h_->vStepHeight, isLying ? 2048.0f : HUMAN_STEP_HEIGHT) << "the step of the state left to";
    }
    // Another upper-body action keeps the player lying.
    Enter(HUMANPLAYER_STATE_FLAT);
    // An action state other than idle, 5 here, holds the player flat even with FORWARD.
    p_->Action.nStateState = 5;
    EXPECT_EQ(Run(GROUND | FORWARD), HUMANPLAYER_STATE_FLAT);
}

TEST_F(ClimbStatesTest, CrawlingMovesByTheTableAndWaterStandsThePlayerUp) {
    h_->bAllowedMoves = 0x7;
    HoldBareWeapon();  // the precision kind is kept only with a weapon in hand
    struct Case {
        uint32_t nSignal;
        int32_t nState;
        float fForward, fSide;  // the speed aimed at, m/s
    };
    const Case cases[] = {
        {GROUND | FORWARD, HUMANPLAYER_STATE_CRAWL, 1, 0},
        {GROUND | BACKWARD | LEFT, HUMANPLAYER_STATE_CRAWL, -1, -1},
        {GROUND | LEFT | RIGHT, HUMANPLAYER_STATE_CRAWL, 0, 0},
        {GROUND | FORWARD | BACKWARD, HUMANPLAYER_STATE_CRAWL, 0, 0},
        {GROUND | HUMANPLAYER_SIGNAL_TURN, HUMANPLAYER_STATE_CRAWL, 0, 0},
        {GROUND | FORWARD | HUMANPLAYER_SIGNAL_FIRE, HUMANPLAYER_STATE_FLAT, 0, 0},
        {GROUND, HUMANPLAYER_STATE_FLAT, 0, 0},
        {FORWARD, HUMANPLAYER_STATE_FALL, 0, 0},
    };
    for (const Case& c : cases) {
        Enter(HUMANPLAYER_STATE_FLAT);
        Enter(HUMANPLAYER_STATE_CRAWL);
        // The saved scratch word 52 must be 0 on entry to the crawl.
        EXPECT_EQ(HumanPlayer_GetContextWord(player_, 52), 0) << "no pointer in the saved scratch words";
        p_->tGroundMoveSpeed = Real32x3{};
        EXPECT_EQ(Run(c.nSignal), c.nState) << std::hex << c.nSignal;
        if (c.nState != HUMANPLAYER_STATE_CRAWL) continue;
        // One tick's change toward the target is at most 27.3 units.
        Real32x3 local;
        Real32x9_MulTransposedReal32x3(&local, &ModelObj_Get(player_)->mOrientation, &p_->tGroundMoveSpeed);
        EXPECT_NEAR(local.y, c.fForward * 27.30667f, 1e-3f) << std::hex << c.nSignal;
        EXPECT_NEAR(local.x, c.fSide * 27.30667f, 1e-3f) << std::hex << c.nSignal;
        // Precision kind 6 while any movement key is held, 5 otherwise.
        EXPECT_EQ(p_->ePrecisionType, (c.nSignal & (FORWARD | BACKWARD | LEFT | RIGHT)) ? 6 : 5);
    }
    // Water 0.2 m deep stands the player up even when lying flat was due.
    Enter(HUMANPLAYER_STATE_FLAT);
    Enter(HUMANPLAYER_STATE_CRAWL);
    // 819.2 is 0.2 m at 4096 units a metre. FIRE, which on dry ground returns to FLAT, gives way
    // to the water here.
    h_->vWaterDepth = 819.2f;
    EXPECT_EQ(Run(GROUND | HUMANPLAYER_SIGNAL_FIRE), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(h_->vStepHeight, HUMAN_STEP_HEIGHT) << "the exit restores the step";
    // Reset so the depth does not carry into later checks.
    h_->vWaterDepth = 0.0f;
}

}  // namespace
