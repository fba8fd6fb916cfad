// The player's lower-body machine: the state table, the signal word built
// from the input channels, and the stand, run, walk and crouch states with
// their transitions, driven tick by tick through the machine.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_states.h"
#include "humanplayer_fixture.h"

namespace {

// These short names for the input channels keep the key lists in the cases readable.
constexpr int32_t LEFT = HUMANPLAYER_CHANNEL_LEFT, RIGHT = HUMANPLAYER_CHANNEL_RIGHT;
constexpr int32_t FORWARD = HUMANPLAYER_CHANNEL_FORWARD, BACKWARD = HUMANPLAYER_CHANNEL_BACKWARD;
constexpr int32_t CROUCH = HUMANPLAYER_CHANNEL_CROUCH, JUMP = HUMANPLAYER_CHANNEL_JUMP;

// Adds Tick to the player fixture. Each Tick builds one input frame and one signal word, then runs
// the lower-body machine once.
class HumanPlayerStatesTest : public vaq2test::PlayerFixture {
protected:
    // One run of the machine with these channels held (the last frame moves
    // back), on the ground unless told, with extra kept signal bits.
    int32_t Tick(std::initializer_list<int32_t> held, uint32_t extra = 0) {
        // The current frame is copied to the last frame first, so a key held over two Ticks reads
        // as held rather than newly pressed.
        std::memcpy(h_->avLastChannel, h_->avChannel, sizeof h_->avChannel);
        Frame(h_->avChannel, held);
        uint32_t& s = h_->tState.bStateSignal;
        // Only the ground, hit, dead and deep-water bits are cleared and then rebuilt from
        // `extra`. Every other bit of the signal word is left as it was.
        s = (s & ~(HUMANPLAYER_SIGNAL_ON_GROUND | HUMANPLAYER_SIGNAL_HIT | HUMANPLAYER_SIGNAL_DEAD |
                   HUMANPLAYER_SIGNAL_DEEP_WATER)) |
            extra;
        if (isOnGround_) s |= HUMANPLAYER_SIGNAL_ON_GROUND;
        State_Run(&h_->tState, player_);
        // Returns the lower state after the run, so each case can compare one number.
        return h_->tState.nStateState;
    }

    // A case sets this to false for a single Tick and then puts it back.
    bool isOnGround_ = true;
};

TEST_F(HumanPlayerStatesTest, TheTableHasEntriesForItsStatesAndExitsOnlyForJumpAndCrawl) {
    int32_t entries = 0;
    for (int32_t s = 0; s < HUMANPLAYER_NUM_STATES; ++s) {
        // Counts the non-null entries. Of HUMANPLAYER_NUM_STATES slots, 57 hold an entry, and the
        // ten listed below are among the holes.
        if (HumanPlayer_apfState[s]) ++entries;
        const bool hasExit = s == HUMANPLAYER_STATE_JUMP || s == HUMANPLAYER_STATE_CRAWL;
        EXPECT_EQ(HumanPlayer_apfExitState[s] != nullptr, hasExit) << s;
    }
    EXPECT_EQ(entries, 57);
    for (int32_t s : {2, 25, 34, 35, 58, 74, 76, 79, 81, 107}) EXPECT_EQ(HumanPlayer_apfState[s], nullptr) << s;
    EXPECT_EQ(HumanPlayer_apfState[19], HumanPlayer_apfState[21]) << "the swim states share their entry";
    EXPECT_EQ(HumanPlayer_apfState[22], HumanPlayer_apfState[55]) << "so do the deaths";
    EXPECT_EQ(HumanPlayer_atStateAnimData[36], 52);
    EXPECT_EQ(HumanPlayer_atStateAnimData[2], 61);
    EXPECT_EQ(HumanPlayer_atStateAnimData[108], 0);
    // The player reads its animation data from the state table, not from a copy.
    EXPECT_EQ(h_->ptStateAnimData, HumanPlayer_GetStateAnimData());
}

TEST_F(HumanPlayerStatesTest, EachLocomotionEntrySetsPoseStanceAndPrecisionAndInstallsItsRun) {
    struct Case {
        int32_t state, pose, upperBody, precision;
    };
    // States 0 and 1 stand with stance 1, and 3 to 10 run with 3 and precision 1. States 11 to 18
    // walk with 2 and 2, 23 and 24 crouch with pose 1 and 4 and 3, and 26 to 33 crouch-walk with
    // pose 1 and 5 and 4.
    const Case cases[] = {
        {0, 0, 1, 0},  {1, 0, 1, 0},  {3, 0, 3, 1},  {4, 0, 3, 1},  {5, 0, 3, 1},  {6, 0, 3, 1},  {7, 0, 3, 1},
        {8, 0, 3, 1},  {9, 0, 3, 1},  {10, 0, 3, 1}, {11, 0, 2, 2}, {12, 0, 2, 2}, {13, 0, 2, 2}, {14, 0, 2, 2},
        {15, 0, 2, 2}, {16, 0, 2, 2}, {17, 0, 2, 2}, {18, 0, 2, 2}, {23, 1, 4, 3}, {24, 1, 4, 3}, {26, 1, 5, 4},
        {27, 1, 5, 4}, {28, 1, 5, 4}, {29, 1, 5, 4}, {30, 1, 5, 4}, {31, 1, 5, 4}, {32, 1, 5, 4}, {33, 1, 5, 4},
    };
    HoldBareWeapon();  // the precision kind is kept only with a weapon in hand
    for (const Case& c : cases) {
        // Pose 2 and the -1 markers make each entry prove it writes all three fields.
        h_->ePose = 2;
        p_->eRequestedUpperBody = p_->ePrecisionType = -1;
        Enter(c.state);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(h_->ePose, c.pose) << c.state;
        EXPECT_EQ(p_->eRequestedUpperBody, c.upperBody) << c.state;
        EXPECT_EQ(p_->ePrecisionType, c.precision) << c.state;
        // By the time the state is read, the entry has replaced itself with the state's run
        // handler.
        EXPECT_NE(h_->tState.pfState, HumanPlayer_apfState[c.state]) << c.state << ": the run follows the entry";
    }
}

TEST_F(HumanPlayerStatesTest, StandingWithNoKeysSlowsTheGroundSpeedByAtMostTheStopChange) {
    p_->tGroundMoveSpeed = Real32x3{300.0f, -50.0f, 25.0f};
    EXPECT_EQ(Tick({}), HUMANPLAYER_STATE_STAND);
    // Each Tick slows each axis by at most 118.765785. The x speed of 300 becomes 181.234215, the
    // y speed of -50 is smaller than the step and reaches 0, and z is zeroed.
    EXPECT_NEAR(p_->tGroundMoveSpeed.x, 300.0f - 118.765785f, 1e-3);
    EXPECT_NEAR(p_->tGroundMoveSpeed.y, 0.0f, 1e-4);
    EXPECT_FLOAT_EQ(p_->tGroundMoveSpeed.z, 0.0f);
    // Two more Ticks take x from 181.23 to 62.47 and then to 0, since 0 is where a slowdown stops.
    Tick({});
    Tick({});
    EXPECT_NEAR(p_->tGroundMoveSpeed.x, 0.0f, 1e-4);
}

TEST_F(HumanPlayerStatesTest, RunningForwardSpeedsUpAlongTheBodyByTheForwardChange) {
    // Facing world -x: forward moves there.
    Human_PopOrientation(player_, REAL32_PI / 2.0f);
    // The first Tick only enters run state 3. The speed change starts on the second Tick, which
    // makes x reach -118.77.
    EXPECT_EQ(Tick({FORWARD}), 3);
    EXPECT_EQ(Tick({FORWARD}), 3);
    EXPECT_NEAR(p_->tGroundMoveSpeed.x, -118.765785f, 1e-2);
    EXPECT_NEAR(p_->tGroundMoveSpeed.y, 0.0f, 1e-2);
    // The speed stops at 890.7434, exactly 7.5 speed-up steps, however many Ticks follow.
    for (int i = 0; i < 20; ++i) Tick({FORWARD});
    EXPECT_NEAR(p_->tGroundMoveSpeed.x, -890.7434f, 1e-2);
    p_->vMovementSpeedScale = 0.5f;
    for (int i = 0; i < 10; ++i) Tick({FORWARD});
    // A scale of 0.5 halves that top speed to 445.3717.
    EXPECT_NEAR(p_->tGroundMoveSpeed.x, -445.3717f, 1e-2);
}

TEST_F(HumanPlayerStatesTest, CrouchHeldCrouchesUntilReleasedAndLowerStanceUntilRaised) {
    EXPECT_EQ(Tick({CROUCH}), HUMANPLAYER_STATE_CROUCH);
    // A crouch from the crouch key sets the crouch-held flag, and the flag makes releasing the key
    // stand the player up.
    EXPECT_EQ(HumanPlayer_GetContextWord(player_, HUMANPLAYER_CONTEXT_CROUCH_HELD), 1);
    EXPECT_EQ(h_->ePose, 1);
    EXPECT_EQ(Tick({CROUCH}), HUMANPLAYER_STATE_CROUCH);
    EXPECT_EQ(Tick({}), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(h_->ePose, 0);

    // A crouch from "LowerStance" leaves the crouch-held flag at 0, so releasing the key keeps the
    // crouch until "RaiseStance".
    EXPECT_EQ(Tick({HUMANPLAYER_CHANNEL_LOWER_STANCE}), HUMANPLAYER_STATE_CROUCH);
    EXPECT_EQ(HumanPlayer_GetContextWord(player_, HUMANPLAYER_CONTEXT_CROUCH_HELD), 0);
    EXPECT_EQ(Tick({HUMANPLAYER_CHANNEL_LOWER_STANCE}), HUMANPLAYER_STATE_CROUCH) << "held, not pressed";
    EXPECT_EQ(Tick({}), HUMANPLAYER_STATE_CROUCH);
    EXPECT_EQ(Tick({HUMANPLAYER_CHANNEL_RAISE_STANCE}), HUMANPLAYER_STATE_STAND);

    // A crouch walk that ends goes back to the crouch, not up.
    Tick({HUMANPLAYER_CHANNEL_LOWER_STANCE});
    // Forward from a crouch enters crouch walk 26.
    EXPECT_EQ(Tick({FORWARD}), 26);
    EXPECT_EQ(Tick({}), HUMANPLAYER_STATE_CROUCH);
    EXPECT_EQ(Tick({}), HUMANPLAYER_STATE_CROUCH);
}

TEST_F(HumanPlayerStatesTest, UnderALowRoofARunnerCrouchesAtOnceAndCannotStandUp) {
    EXPECT_EQ(Tick({FORWARD}), 3);
    // The stand bit is left out of the allowed moves. A runner crouches at once, as if the crouch
    // key were held, and "RaiseStance" is ignored.
    h_->bAllowedMoves = HUMAN_MOVE_CROUCH | HUMAN_MOVE_LIE | HUMAN_MOVE_JUMP;
    EXPECT_EQ(Tick({FORWARD}), HUMANPLAYER_STATE_CROUCH);
    EXPECT_EQ(HumanPlayer_GetContextWord(player_, HUMANPLAYER_CONTEXT_CROUCH_HELD), 1);
    EXPECT_EQ(Tick({}), HUMANPLAYER_STATE_CROUCH);
    EXPECT_EQ(Tick({HUMANPLAYER_CHANNEL_RAISE_STANCE}), HUMANPLAYER_STATE_CROUCH);
    h_->bAllowedMoves = 0xf;
    // With all four moves allowed again and the crouch-held flag set, releasing everything stands
    // the player up.
    EXPECT_EQ(Tick({}), HUMANPLAYER_STATE_STAND);
    // Nor crouch when even that is barred.
    h_->bAllowedMoves = HUMAN_MOVE_LIE;
    EXPECT_EQ(Tick({CROUCH}), HUMANPLAYER_STATE_STAND);
}

TEST_F(HumanPlayerStatesTest, ToggleStandLieGoesFlatOnlyWhenTheLyingBodyTouchesNothingAndLyingIsAllowed) {
    constexpr int32_t TOGGLE = HUMANPLAYER_CHANNEL_TOGGLE_STAND_LIE;
    // Every move except lying is allowed.
    h_->bAllowedMoves = 0xf & ~HUMAN_MOVE_LIE;
    EXPECT_EQ(Tick({TOGGLE}), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(h_->ePose, 0);

    h_->bAllowedMoves = 0xf;
    // An empty Tick first, so the toggle on the next Tick is a fresh press rather than a key still
    // held from the frame before.
    Tick({});
    EXPECT_EQ(Tick({TOGGLE}), HUMANPLAYER_STATE_FLAT);
    // From a crouch "LowerStance" lies down too.
    Enter(HUMANPLAYER_STATE_CROUCH);
    Tick({});
    EXPECT_EQ(Tick({HUMANPLAYER_CHANNEL_LOWER_STANCE}), HUMANPLAYER_STATE_FLAT);

    // A kerb beside the feet: only a lying body reaches it.
    solids_.AddBox({200, -M, -0.1 * M}, {2 * M, M, 0.3 * M});
    Enter(HUMANPLAYER_STATE_STAND);
    h_->bAllowedMoves = 0xf & ~HUMAN_MOVE_JUMP;
    // An empty Tick makes the coming toggle a fresh press. With the kerb only a lying body could
    // reach, the toggle is refused and the player stays standing.
    Tick({});
    EXPECT_EQ(Tick({TOGGLE}), HUMANPLAYER_STATE_STAND);
    EXPECT_EQ(h_->ePose, 0) << "the pose is put back after the test";
    EXPECT_EQ(h_->bAllowedMoves, 0xf & ~HUMAN_MOVE_JUMP) << "and so are the allowed moves";
}

TEST_F(HumanPlayerStatesTest, DirectionKeysLeadFromStateToStateByTheTables) {
    struct Case {
        int32_t from;
        std::initializer_list<int32_t> held;
        int32_t to;
    };
    // These cases follow rows of the transition tables. For example, run 3 with forward and right
    // goes to 4, run 3 with nothing goes to stand 0, and crouch walk 26 keeps 26 on forward.
    const Case cases[] = {
        {0, {FORWARD}, 3},
        {0, {BACKWARD}, 6},
        {0, {RIGHT}, 9},
        {0, {LEFT}, 10},
        {0, {FORWARD, LEFT}, 3},
        {3, {FORWARD, RIGHT}, 4},
        {3, {FORWARD, LEFT}, 5},
        {3, {}, 0},
        {4, {RIGHT}, 9},
        {4, {FORWARD}, 3},
        {5, {LEFT}, 10},
        {6, {BACKWARD, RIGHT}, 7},
        {7, {RIGHT}, 9},
        {8, {BACKWARD}, 6},
        {9, {RIGHT, BACKWARD}, 7},
        {9, {FORWARD}, 0},
        {10, {LEFT, FORWARD}, 5},
        {10, {LEFT}, 10},
        {15, {RIGHT}, 17},
        {16, {LEFT}, 18},
        {16, {BACKWARD}, 14},
        {17, {RIGHT, FORWARD}, 12},
        {18, {}, 0},
        {23, {RIGHT, FORWARD}, 32},
        {23, {BACKWARD}, 29},
        {26, {FORWARD, RIGHT}, 27},
        {26, {FORWARD}, 26},
        {27, {FORWARD}, 26},
        {27, {RIGHT}, 32},
        {29, {}, 23},
        {30, {RIGHT}, 32},
        {30, {BACKWARD}, 29},
        {31, {BACKWARD, LEFT}, 31},
        {32, {RIGHT, BACKWARD}, 30},
        {32, {RIGHT}, 32},
        {33, {}, 23},
    };
    for (const Case& c : cases) {
        // Walk states need the walking bit: "ModifyWalkRun" held makes a runner walk.
        const bool walking = (c.from >= 11 && c.from <= 18);
        // The walk setting and the crouch-held flag are reset, so neither leaks from the case
        // before.
        p_->isWalk = 0;
        HumanPlayer_SetContextWord(player_, HUMANPLAYER_CONTEXT_CROUCH_HELD, 0);
        Enter(c.from);
        std::initializer_list<int32_t> held = c.held;
        int32_t frame[8] = {};
        int32_t n = 0;
        for (int32_t k : held) frame[n++] = k;
        if (walking) frame[n++] = HUMANPLAYER_CHANNEL_MODIFY_WALK_RUN;
        std::memset(h_->avChannel, 0, sizeof h_->avChannel);
        for (int32_t i = 0; i < n; ++i) h_->avChannel[frame[i]] = 1.0f;
        // The last frame equals the current one, so every key reads as held, and only ground
        // contact is signalled.
        std::memcpy(h_->avLastChannel, h_->avChannel, sizeof h_->avChannel);
        h_->tState.bStateSignal = HUMANPLAYER_SIGNAL_ON_GROUND;
        State_Run(&h_->tState, player_);
        EXPECT_EQ(State(), c.to) << "from " << c.from;
    }
}

TEST_F(HumanPlayerStatesTest, TheWalkRunSwitchComesBeforeTheJumpAndSwallowsItsPress) {
    EXPECT_EQ(Tick({FORWARD}), 3);
    // "ModifyWalkRun" and jump pressed in the same Tick give walk state 11. The switch is handled
    // first and takes the jump press.
    EXPECT_EQ(Tick({FORWARD, HUMANPLAYER_CHANNEL_MODIFY_WALK_RUN, JUMP}), 11);
    EXPECT_EQ(Tick({FORWARD, HUMANPLAYER_CHANNEL_MODIFY_WALK_RUN, JUMP}), 11) << "the key is held, not pressed";
    EXPECT_EQ(Tick({FORWARD, HUMANPLAYER_CHANNEL_MODIFY_WALK_RUN}), 11);
    // Once the jump has been released for a Tick, a new press jumps from the walk.
    EXPECT_EQ(Tick({FORWARD, HUMANPLAYER_CHANNEL_MODIFY_WALK_RUN, JUMP}), HUMANPLAYER_STATE_JUMP);
    // Without the jump bit a press does nothing.
    Enter(HUMANPLAYER_STATE_STAND);
    Tick({});
    // The jump bit is cleared from the allowed moves, so the press below stays standing. Restoring
    // the bit and releasing for one Tick lets the next press jump.
    h_->bAllowedMoves = 0xf & ~HUMAN_MOVE_JUMP;
    EXPECT_EQ(Tick({JUMP}), HUMANPLAYER_STATE_STAND);
    h_->bAllowedMoves = 0xf;
    Tick({});
    EXPECT_EQ(Tick({JUMP}), HUMANPLAYER_STATE_JUMP);
}

TEST_F(HumanPlayerStatesTest, CommonTransitionsTakeTheirOrderAndStandingChecksDeathFirst) {
    struct Case {
        int32_t from;
        uint32_t extra;
        bool isOnGround;
        int32_t to;
    };
    const uint32_t deep = HUMANPLAYER_SIGNAL_DEEP_WATER, dead = HUMANPLAYER_SIGNAL_DEAD;
    const uint32_t hit = HUMANPLAYER_SIGNAL_HIT;
    // Standing checks death before deep water, so stand 0 and 1 die. Run 3 checks water first and
    // treads water, and a crouch off the ground falls before death or hit are checked.
    const Case cases[] = {
        {0, deep | dead, true, HUMANPLAYER_STATE_DIE},
        {1, deep | dead, true, HUMANPLAYER_STATE_DIE},
        {3, deep | dead, true, HUMANPLAYER_STATE_TREAD_WATER},
        {23, dead | hit, false, HUMANPLAYER_STATE_FALL},
        {0, hit, false, HUMANPLAYER_STATE_FALL},
        {26, dead | hit, true, HUMANPLAYER_STATE_DIE},
        {11, hit, true, HUMANPLAYER_STATE_HIT},
        {24, deep, true, HUMANPLAYER_STATE_TREAD_WATER},
    };
    for (const Case& c : cases) {
        Enter(c.from);
        isOnGround_ = c.isOnGround;
        EXPECT_EQ(Tick({}, c.extra), c.to) << "from " << c.from;
        isOnGround_ = true;
    }
}

TEST_F(HumanPlayerStatesTest, ACrouchInWaterEightyCentimetresDeepStandsUp) {
    for (int32_t from : {23, 24, 26, 32}) {
        Enter(from);
        // At a water depth of 3276.7 the crouch holds, and at 3276.8 it stands up, so 3276.8 is
        // the first depth that ends a crouch.
        h_->vWaterDepth = 3276.7f;
        // The key that keeps a crouch walk going; the turn bit stays off.
        const int32_t key = from == 26 ? FORWARD : from == 32 ? RIGHT : HUMANPLAYER_CHANNEL_RELOAD;
        EXPECT_EQ(Tick({key}), from);
        h_->vWaterDepth = 3276.8f;
        EXPECT_EQ(Tick({key}), HUMANPLAYER_STATE_STAND) << from;
        // The depth is reset so the next case starts dry.
        h_->vWaterDepth = 0.0f;
    }
}

TEST_F(HumanPlayerStatesTest, TurningStandsTurnsUntilTheCycleEndsAndTheTurnStops) {
    constexpr int32_t TURN = HUMANPLAYER_CHANNEL_TURN;
    // The turn key enters the stand turn and clears its done flag.
    EXPECT_EQ(Tick({TURN}), HUMANPLAYER_STATE_STAND_TURN);
    EXPECT_EQ(HumanPlayer_GetContextWord(player_, HUMANPLAYER_CONTEXT_STAND_TURN_DONE), 0);
    // No animation ever finishes here: the turn stays.
    EXPECT_EQ(Tick({}), HUMANPLAYER_STATE_STAND_TURN);
    // The done flag alone is not enough: the turn holds while the turn key is down and ends on the
    // first Tick without it.
    HumanPlayer_SetContextWord(player_, HUMANPLAYER_CONTEXT_STAND_TURN_DONE, 1);
    EXPECT_EQ(Tick({TURN}), HUMANPLAYER_STATE_STAND_TURN);
    EXPECT_EQ(Tick({}), HUMANPLAYER_STATE_STAND);

    Enter(HUMANPLAYER_STATE_CROUCH);
    EXPECT_EQ(Tick({TURN}), HUMANPLAYER_STATE_CROUCH_TURN);
    EXPECT_EQ(Tick({}), HUMANPLAYER_STATE_CROUCH_TURN);
    HumanPlayer_SetContextWord(player_, HUMANPLAYER_CONTEXT_CROUCH_TURN_DONE, 1);
    EXPECT_EQ(Tick({}), HUMANPLAYER_STATE_CROUCH);
}

// ---- The signal word ----

TEST_F(HumanPlayerStatesTest, TheSignalWordKeepsItsMaskedBitsAndRebuildsTheRest) {
    // Every bit is set beforehand and no channel is held. The handler stores the word it returns
    // in the state as well.
    h_->tState.bStateSignal = 0xffffffffu;
    std::memset(h_->avChannel, 0, sizeof h_->avChannel);
    const uint32_t s = HumanPlayer_StateSignalHandler(&h_->tState, player_);
    EXPECT_EQ(s, h_->tState.bStateSignal);
    // Running: the walking bit goes; nothing held sets nothing.
    EXPECT_EQ(s, HUMANPLAYER_SIGNAL_KEPT & ~HUMANPLAYER_SIGNAL_WALKING);
}

TEST_F(HumanPlayerStatesTest, ModifyWalkRunInvertsTheWalkSetting) {
    struct Case {
        uint8_t isWalk;
        bool isModifyHeld;
        bool isWalking;
    };
    // Walking is the walk setting flipped by "ModifyWalkRun": 0 and held walk, 1 and held run, and
    // `isRunning` is always the opposite of walking.
    for (const Case c : {Case{0, false, false}, Case{0, true, true}, Case{1, false, true}, Case{1, true, false}}) {
        p_->isWalk = c.isWalk;
        std::memset(h_->avChannel, 0, sizeof h_->avChannel);
        h_->avChannel[HUMANPLAYER_CHANNEL_MODIFY_WALK_RUN] = c.isModifyHeld ? 1.0f : 0.0f;
        const uint32_t s = HumanPlayer_StateSignalHandler(&h_->tState, player_);
        EXPECT_EQ((s & HUMANPLAYER_SIGNAL_WALKING) != 0, c.isWalking) << int(c.isWalk) << c.isModifyHeld;
        EXPECT_EQ(h_->isRunning, c.isWalking ? 0 : 1);
        EXPECT_EQ((s & HUMANPLAYER_SIGNAL_MODIFY_WALK_RUN) != 0, c.isModifyHeld);
    }
}

TEST_F(HumanPlayerStatesTest, KeysSetTheirBitsAndMovingSpoilsThePerfectShot) {
    struct Case {
        int32_t channel;
        uint32_t bit;
        bool isPressOnly, isSpoiling;
    };
    // Press-only keys set their bit only on the Tick they go down. Fire, crouch and alternate fire
    // leave the perfect-shot timer alone, and every other key zeroes it.
    const Case cases[] = {
        {LEFT, HUMANPLAYER_SIGNAL_LEFT, false, true},
        {BACKWARD, HUMANPLAYER_SIGNAL_BACKWARD, false, true},
        {HUMANPLAYER_CHANNEL_FIRE, HUMANPLAYER_SIGNAL_FIRE, false, false},
        {HUMANPLAYER_CHANNEL_RELOAD, HUMANPLAYER_SIGNAL_RELOAD, false, true},
        {HUMANPLAYER_CHANNEL_ACTIVATE, HUMANPLAYER_SIGNAL_ACTIVATE, false, true},
        {CROUCH, HUMANPLAYER_SIGNAL_CROUCH, false, false},
        {JUMP, HUMANPLAYER_SIGNAL_JUMP, false, true},
        {HUMANPLAYER_CHANNEL_NEXT_WEAPON, HUMANPLAYER_SIGNAL_NEXT_WEAPON, false, true},
        {HUMANPLAYER_CHANNEL_RAISE_STANCE, HUMANPLAYER_SIGNAL_RAISE_STANCE, true, true},
        {HUMANPLAYER_CHANNEL_LOWER_STANCE, HUMANPLAYER_SIGNAL_LOWER_STANCE, true, true},
        {HUMANPLAYER_CHANNEL_TOGGLE_STAND_LIE, HUMANPLAYER_SIGNAL_LIE_DOWN, true, true},
        {HUMANPLAYER_CHANNEL_ALTERNATE_FIRE, HUMANPLAYER_SIGNAL_ALTERNATE_FIRE, false, false},
    };
    for (const Case& c : cases) {
        std::memset(h_->avChannel, 0, sizeof h_->avChannel);
        std::memset(h_->avLastChannel, 0, sizeof h_->avLastChannel);
        h_->avChannel[c.channel] = 1.0f;
        // Held since the last tick: a crouch that does not change spoils nothing.
        h_->avLastChannel[c.channel] = 1.0f;
        // The timer is set only before the first call. A crouch held with no change keeps it, and
        // the press on the second call zeroes it.
        p_->nPerfectShotTimer = 30;
        uint32_t s = HumanPlayer_StateSignalHandler(&h_->tState, player_);
        EXPECT_EQ((s & c.bit) != 0, !c.isPressOnly) << c.channel;
        h_->avLastChannel[c.channel] = 0.0f;
        s = HumanPlayer_StateSignalHandler(&h_->tState, player_);
        EXPECT_NE(s & c.bit, 0u) << c.channel;
        EXPECT_EQ(p_->nPerfectShotTimer == 0, c.isSpoiling || c.channel == CROUCH) << c.channel;
    }
    // Lying, the toggle asks to get up instead.
    h_->ePose = 2;
    const uint32_t s = HumanPlayer_StateSignalHandler(&h_->tState, player_);
    EXPECT_EQ(s & (HUMANPLAYER_SIGNAL_STAND_FROM_FLAT | HUMANPLAYER_SIGNAL_LIE_DOWN), 0u);
    std::memset(h_->avChannel, 0, sizeof h_->avChannel);
    std::memset(h_->avLastChannel, 0, sizeof h_->avLastChannel);
    h_->avChannel[HUMANPLAYER_CHANNEL_TOGGLE_STAND_LIE] = 1.0f;
    // A toggle pressed while lying asks to stand up from flat and never to lie down.
    EXPECT_EQ(HumanPlayer_StateSignalHandler(&h_->tState, player_) &
                  (HUMANPLAYER_SIGNAL_STAND_FROM_FLAT | HUMANPLAYER_SIGNAL_LIE_DOWN),
              HUMANPLAYER_SIGNAL_STAND_FROM_FLAT);
}

TEST_F(HumanPlayerStatesTest, ADoubleTapOfFireCompletesTheFirstSequence) {
    const int32_t FIRE = HUMANPLAYER_CHANNEL_FIRE;
    // The sequences read the word of the tick before: the last frame shows it.
    auto run = [&](int32_t key, int32_t gap) {
        // The value -1 means no sequence completed. Otherwise the last completed sequence index
        // seen after any Tick is kept.
        int32_t completed = -1;
        auto tick = [&](bool held) {
            if (held) Tick({key});
            else Tick({});
            if (h_->tState.nStateCompletedSequence >= 0) completed = h_->tState.nStateCompletedSequence;
        };
        // Each run is a press, a release, `gap` more released Ticks, a second press and two
        // releases.
        tick(true);
        tick(false);
        for (int32_t i = 0; i < gap; ++i) tick(false);
        tick(true);
        tick(false);
        tick(false);
        return completed;
    };
    // Fire tapped twice with no gap completes sequence 0. "NextWeapon" with a gap of 4 completes
    // sequence 1, and a gap of 10 is too long.
    EXPECT_EQ(run(FIRE, 0), 0);
    EXPECT_EQ(run(HUMANPLAYER_CHANNEL_NEXT_WEAPON, 4), 1);
    // Too slow a second tap completes nothing.
    EXPECT_EQ(run(HUMANPLAYER_CHANNEL_NEXT_WEAPON, 10), -1);
}

TEST_F(HumanPlayerStatesTest, WithoutAWeaponAnAnimationNameGivesTheLowerBodyState) {
    // The fixture starts with no weapon in hand, so the name maps to the no-weapon state rather
    // than to a state for the name.
    EXPECT_EQ(HumanPlayer_GetAnimStateFromAnimName(player_, "running_jump"), HUMANPLAYER_STATE_NO_WEAPON);
}

}  // namespace
