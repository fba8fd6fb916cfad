/*
 * Runs the player's lower-body locomotion machine: stand, stand turn, sixteen run and walk states,
 * crouch, crouch turn and eight crouch walks. HumanPlayer_InitStateTable fills the init table.
 * HumanPlayer_ChangeState runs the old state's exit, records the previous state and calls the new
 * init. Each init sets pose, animation, upper-body request and weapon precision, then points
 * pfState at its run function. Each tick that run function sets ground speed through
 * HumanPlayer_MoveOnGround, then tests bStateSignal in a fixed priority: death, water, fall and
 * hit first, then stance, then direction. Direction moves come from the kMove and
 * kCrouchWalkStates tables. Per-state flags live as words in tStateContext.
 */
#include "humans/player/humanplayer_states.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "level/gamestate.h"
#include "models/animcontroller.h"
#include "models/modelobj.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

// Target speeds and per-call change limits for HumanPlayer_MoveOnGround; a Change value caps how
// far one speed component may move toward its target in one call.
constexpr float kStopChange = 118.765785f;
constexpr float kSideChange = 63.62453f;
constexpr float kRunForward = 890.7434f;
constexpr float kRunBackward = -681.984f;
constexpr float kRunBackwardChange = 90.9312f;
constexpr float kWalk = 442.36804f;
constexpr float kWalkChange = 58.982407f;
constexpr float kSide = 477.184f;
constexpr float kCrouchWalk = 221.86667f;
constexpr float kCrouchWalkChange = 44.373333f;
// Blend passed to HumanAnim_SetAnimationAndTimeFromState by every entry except a landing run.
constexpr float kBlend = 0.2f;
// A rule target meaning "stay in this state", which sends the crouch walk to the water-depth
// check.
constexpr int32_t kStay = -1;

HumanPlayer* PlayerOf(void* player) { return static_cast<HumanPlayer*>(player); }
QTask* TaskOf(void* player) { return static_cast<QTask*>(player); }

bool Pressed(const Human* h, int32_t channel) {
    // An edge test: true only on the tick the channel turns nonzero, so holding the button
    // triggers once.
    return h->avChannel[channel] != 0.0f && h->avLastChannel[channel] == 0.0f;
}

// A direction rule: when the bit is held (or not held, or always) go to target.
enum Condition : uint8_t { kHeld, kNotHeld, kAlways, kEnd };
struct Rule {
    Condition eCondition;
    uint32_t bBit;
    int32_t nTarget;
};

// kEnd falls to the default case and never applies.
bool Applies(const Rule& r, uint32_t signal) {
    switch (r.eCondition) {
        case kHeld: return (signal & r.bBit) != 0;
        case kNotHeld: return (signal & r.bBit) == 0;
        case kAlways: return true;
        default: return false;
    }
}

// Short names used only to keep the tables below readable.
constexpr uint32_t L = HUMANPLAYER_SIGNAL_LEFT, R = HUMANPLAYER_SIGNAL_RIGHT;
constexpr uint32_t F = HUMANPLAYER_SIGNAL_FORWARD, B = HUMANPLAYER_SIGNAL_BACKWARD;
constexpr Rule End{kEnd, 0, 0};

// The sixteen run and walk states.
struct MoveState {
    float vForward, vForwardChange, vSide;
    int32_t nSwitch;  // the walk state of a run state, the run state of a walk state
    Rule atRule[3];
    // Also passed to Human_RunningControl on each tick of a run state.
    float vRunTimeScale;  // 0: a walk state
    // If the previous state is in this list, the new animation starts at the time reached;
    // otherwise it starts at 0.
    int32_t anContinue[4];  // states whose stride carries over; -1 ends
};

// Row i is state i + 3. For example, row 0 is state 3: right held goes to 4, left held goes to 5,
// and forward released goes to 0. Its nSwitch of 11 is used when the walking bit no longer matches
// the run.
const MoveState kMove[16] = {
    {kRunForward, kStopChange, 0, 11, {{kHeld, R, 4}, {kHeld, L, 5}, {kNotHeld, F, 0}}, 1.0f, {4, 5, 11, 26}},
    {kRunForward, kStopChange, kSide, 12, {{kNotHeld, F, 9}, {kNotHeld, R, 3}, End}, 1.0f, {3, 12, 27, -1}},
    {kRunForward, kStopChange, -kSide, 13, {{kNotHeld, F, 10}, {kNotHeld, L, 3}, End}, 1.0f, {3, 13, 28, -1}},
    {kRunBackward, kRunBackwardChange, 0, 14, {{kHeld, R, 7}, {kHeld, L, 8}, {kNotHeld, B, 0}}, 1.0f, {7, 8, 14, 29}},
    {kRunBackward, kRunBackwardChange, kSide, 15, {{kNotHeld, B, 9}, {kNotHeld, R, 6}, End}, 1.0f, {6, 15, 30, -1}},
    {kRunBackward, kRunBackwardChange, -kSide, 16, {{kNotHeld, B, 10}, {kNotHeld, L, 6}, End}, 1.0f, {6, 16, 31, -1}},
    {0, kStopChange, kSide, 17, {{kNotHeld, R, 0}, {kHeld, F, 4}, {kHeld, B, 7}}, 1.2f, {17, 32, -1, -1}},
    {0, kStopChange, -kSide, 18, {{kNotHeld, L, 0}, {kHeld, F, 5}, {kHeld, B, 8}}, 1.2f, {18, 33, -1, -1}},
    {kWalk, kWalkChange, 0, 3, {{kHeld, R, 12}, {kHeld, L, 13}, {kNotHeld, F, 0}}, 0, {3, 12, 13, 26}},
    {kWalk, kWalkChange, kSide, 4, {{kNotHeld, F, 17}, {kNotHeld, R, 11}, End}, 0, {4, 11, 27, -1}},
    {kWalk, kWalkChange, -kSide, 5, {{kNotHeld, F, 18}, {kNotHeld, L, 11}, End}, 0, {5, 11, 28, -1}},
    {-kWalk, kWalkChange, 0, 6, {{kHeld, R, 15}, {kHeld, L, 16}, {kNotHeld, B, 0}}, 0, {6, 15, 16, 29}},
    {-kWalk, kWalkChange, kSide, 7, {{kNotHeld, B, 17}, {kNotHeld, R, 14}, End}, 0, {7, 14, 30, -1}},
    {-kWalk, kWalkChange, -kSide, 8, {{kNotHeld, B, 18}, {kNotHeld, L, 14}, End}, 0, {8, 14, 31, -1}},
    {0, kWalkChange, kSide, 9, {{kNotHeld, R, 0}, {kHeld, F, 12}, {kHeld, B, 15}}, 0, {32, -1, -1, -1}},
    {0, kWalkChange, -kSide, 10, {{kNotHeld, L, 0}, {kHeld, F, 13}, {kHeld, B, 16}}, 0, {33, -1, -1, -1}},
};
// State number minus this indexes kMove, so only states 3 to 18 are valid there.
constexpr int32_t kFirstMove = 3;

// The eight crouch walks; kStay runs the water-depth check.
struct CrouchWalkState {
    float vForward, vSide;
    Rule atRule[4];
    int32_t anContinue[3];
};

// Row i is state i + 26. In row 0 (state 26), right goes to 27, left goes to 28, forward held
// stays, and anything else goes to 23. A kAlways rule makes the entries after it unreachable.
const CrouchWalkState kCrouchWalkStates[8] = {
    {kCrouchWalk, 0, {{kHeld, R, 27}, {kHeld, L, 28}, {kHeld, F, kStay}, {kAlways, 0, 23}}, {3, -1, -1}},
    {kCrouchWalk, kCrouchWalk, {{kNotHeld, R, 26}, {kHeld, F, kStay}, {kAlways, 0, 32}, End}, {4, 26, 32}},
    {kCrouchWalk, -kCrouchWalk, {{kNotHeld, L, 26}, {kHeld, F, kStay}, {kAlways, 0, 33}, End}, {5, 26, 33}},
    {-kCrouchWalk, 0, {{kHeld, R, 30}, {kHeld, L, 31}, {kHeld, B, kStay}, {kAlways, 0, 23}}, {14, -1, -1}},
    {-kCrouchWalk, kCrouchWalk, {{kNotHeld, B, 32}, {kHeld, R, kStay}, {kAlways, 0, 29}, End}, {7, 15, 29}},
    {-kCrouchWalk, -kCrouchWalk, {{kNotHeld, B, 33}, {kHeld, L, kStay}, {kAlways, 0, 29}, End}, {8, 16, 29}},
    {0, kCrouchWalk, {{kNotHeld, R, 23}, {kHeld, F, 27}, {kHeld, B, 30}, {kAlways, 0, kStay}}, {9, -1, -1}},
    {0, -kCrouchWalk, {{kNotHeld, L, 23}, {kHeld, F, 28}, {kHeld, B, 31}, {kAlways, 0, kStay}}, {10, -1, -1}},
};
constexpr int32_t kFirstCrouchWalk = 26;

template <size_t N>
bool Contains(const int32_t (&list)[N], int32_t state) {
    // The >= 0 test stops a previous state of -1 matching the -1 padding in the continue lists.
    return state >= 0 && std::find(std::begin(list), std::end(list), state) != std::end(list);
}

// Common entry of a locomotion state.
void Enter(State* state, QTask* player, int32_t pose, int32_t animEntry, int32_t startTime, float blend,
           int32_t upperBody, int32_t precision, StateFn run) {
    // HumanPlayer_ChangeState has just called the init function through pfState; overwriting
    // pfState here makes later ticks call the run function instead of init.
    Human_Get(player)->ePose = pose;
    HumanAnim_SetAnimationAndTimeFromState(player, animEntry, startTime, blend);
    HumanPlayer_RequestUpperBody(player, upperBody);
    HumanPlayer_SetWeaponPrecision(player, precision);
    state->pfState = run;
}

// Where the new animation starts: where the old one had got to when the
// stride carries over, else at its start.
template <size_t N>
int32_t StrideStart(State* state, QTask* player, const int32_t (&from)[N]) {
    // For example, if the total is 1000 and the reached share is 0.37, the start is 370; a
    // previous state that is not listed gives 0.
    if (!Contains(from, state->nStatePreviousState)) return 0;
    // Rounded: the product of the total and the reached share is the time reached.
    return static_cast<int32_t>(std::lround(float(HumanAnim_GetAnimationTotalTime(player)) *
                                            HumanAnim_GetAnimationTimeFactor(player)));
}

// The first common transitions: the stand order puts death first.
bool CommonTransitions(State* state, QTask* player, bool isStandOrder) {
    // The order decides conflicts. In deep water and dead, the stand order gives die, while the
    // other order gives tread water. Off the ground and hit gives fall.
    const uint32_t s = state->bStateSignal;
    if (isStandOrder && (s & HUMANPLAYER_SIGNAL_DEAD)) {
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_DIE, player);
        return true;
    }
    int32_t next = -1;
    if (s & HUMANPLAYER_SIGNAL_DEEP_WATER) next = HUMANPLAYER_STATE_TREAD_WATER;
    else if (!(s & HUMANPLAYER_SIGNAL_ON_GROUND)) next = HUMANPLAYER_STATE_FALL;
    else if (!isStandOrder && (s & HUMANPLAYER_SIGNAL_DEAD)) next = HUMANPLAYER_STATE_DIE;
    else if (s & HUMANPLAYER_SIGNAL_HIT) next = HUMANPLAYER_STATE_HIT;
    if (next < 0) return false;
    HumanPlayer_ChangeState(state, next, player);
    return true;
}

bool JumpPressed(QTask* player) {
    const Human* h = Human_Get(player);
    // The button must be newly pressed and the jump move allowed at the same time.
    return Pressed(h, HUMANPLAYER_CHANNEL_JUMP) && (h->bAllowedMoves & HUMAN_MOVE_JUMP);
}

bool CanStand(QTask* player) { return (Human_Get(player)->bAllowedMoves & HUMAN_MOVE_STAND) != 0; }

// Lies flat when asked and the body, tried lying where it is, touches nothing.
// The probe only asks: the pose and the allowed moves it rebuilds are put back.
bool LieFlatTest(State* state, QTask* player, uint32_t askMask) {
    // Both the ask bit and the lie move must be present before the probe runs.
    Human* h = Human_Get(player);
    if (!(state->bStateSignal & askMask) || !(h->bAllowedMoves & HUMAN_MOVE_LIE)) return false;
    const int32_t pose = h->ePose;
    const uint8_t allowed = h->bAllowedMoves;
    const Real64x3 from = *Human_GetPos(player);
    Real64x3 to = from;
    Real32x3 step{};
    uint32_t signal = state->bStateSignal;
    h->ePose = 2;
    // The probe moves from the current position to the same point with zero step and a local copy
    // of the signal, so state->bStateSignal is untouched.
    Human_ObjectCollision(player, &from, &to, &step, &signal);
    h->ePose = pose;
    h->bAllowedMoves = allowed;
    if (signal & HUMANPLAYER_SIGNAL_WALL) return false;
    HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_FLAT, player);
    return true;
}

// "LowerStance" or a crouch that is held or forced by a low roof.
bool CrouchTransitions(State* state, QTask* player) {
    const Human* h = Human_Get(player);
    // A lower-stance request crouches with the held flag 0, so releasing crouch does not stand the
    // player up again.
    if (state->bStateSignal & HUMANPLAYER_SIGNAL_LOWER_STANCE) {
        HumanPlayer_SetContextWord(player, HUMANPLAYER_CONTEXT_CROUCH_HELD, 0);
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_CROUCH, player);
        return true;
    }
    // A held crouch, or a roof that forbids standing, sets the held flag to 1. CrouchCommon then
    // stands the player once crouch is released and standing is allowed.
    if (((state->bStateSignal & HUMANPLAYER_SIGNAL_CROUCH) || !CanStand(player)) &&
        (h->bAllowedMoves & HUMAN_MOVE_CROUCH)) {
        HumanPlayer_SetContextWord(player, HUMANPLAYER_CONTEXT_CROUCH_HELD, 1);
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_CROUCH, player);
        return true;
    }
    return false;
}

// Stand and stand turn up to their last step; true when the state changed.
bool StandTransitions(State* state, QTask* player) {
    // Slows toward zero on every tick before any test, so a state left this tick still loses
    // speed.
    HumanPlayer_MoveOnGround(player, 0.0f, kStopChange, 0.0f, kStopChange);
    if (CommonTransitions(state, player, true)) return true;
    if (CrouchTransitions(state, player)) return true;
    if (LieFlatTest(state, player, HUMANPLAYER_SIGNAL_LIE_DOWN)) return true;
    const uint32_t s = state->bStateSignal;
    const bool walking = (s & HUMANPLAYER_SIGNAL_WALKING) != 0;
    int32_t next = -1;
    // Forward beats backward, which beats right, which beats left; the choice is never a diagonal.
    // Forward plus right gives 3, and the next tick's kMove rule for right held moves on to 4.
    if (s & F) next = walking ? 11 : 3;
    else if (s & B) next = walking ? 14 : 6;
    else if (s & R) next = walking ? 17 : 9;
    else if (s & L) next = walking ? 18 : 10;
    else if (JumpPressed(player)) next = HUMANPLAYER_STATE_JUMP;
    if (next < 0) return false;
    HumanPlayer_ChangeState(state, next, player);
    return true;
}

// Stops at count or at the first kEnd, and returns the target of the first rule that applies, else
// none.
int32_t FirstRule(const Rule* rules, size_t count, uint32_t signal, int32_t none) {
    for (size_t i = 0; i < count && rules[i].eCondition != kEnd; ++i)
        if (Applies(rules[i], signal)) return rules[i].nTarget;
    return none;
}

int32_t RunMove(State* state, void* owner, int32_t number) {
    QTask* player = TaskOf(owner);
    const MoveState& m = kMove[number - kFirstMove];
    const bool isRun = m.vRunTimeScale != 0.0f;
    const float scale = PlayerOf(owner)->vMovementSpeedScale;
    if (isRun) Human_RunningControl(player, m.vRunTimeScale);
    // Speeds are scaled by vMovementSpeedScale; the side limit is always kSideChange, whatever the
    // row says.
    HumanPlayer_MoveOnGround(player, scale * m.vForward, m.vForwardChange, scale * m.vSide, kSideChange);
    if (CommonTransitions(state, player, false)) return 0;
    const uint32_t s = state->bStateSignal;
    const bool walking = (s & HUMANPLAYER_SIGNAL_WALKING) != 0;
    // Equal means a mismatch: a walking signal in a run state goes to the walk counterpart, and a
    // missing signal in a walk state goes to the run.
    if (walking == isRun) {
        HumanPlayer_ChangeState(state, m.nSwitch, player);
        return 0;
    }
    if (JumpPressed(player)) {
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_JUMP, player);
        return 0;
    }
    // Direction rules are checked before crouch and lie, so a direction change wins over a stance
    // request on the same tick.
    const int32_t next = FirstRule(m.atRule, 3, s, -1);
    if (next >= 0) {
        HumanPlayer_ChangeState(state, next, player);
        return 0;
    }
    if (CrouchTransitions(state, player)) return 0;
    if (LieFlatTest(state, player, HUMANPLAYER_SIGNAL_LIE_DOWN)) return 0;
    // Sent only when the state stays: 1 for a run, 0 for a walk.
    HumanPlayer_SendWalkEvent(player, isRun ? 1 : 0);
    return 0;
}

int32_t InitMove(State* state, void* owner, int32_t number, StateFn run) {
    QTask* player = TaskOf(owner);
    const MoveState& m = kMove[number - kFirstMove];
    const bool isRun = m.vRunTimeScale != 0.0f;
    // Landing from a jump into a run cuts straight to the run's stride.
    const bool isUnblended = (number == 3 || number == 6 || number == 9 || number == 10) &&
                             state->nStatePreviousState == HUMANPLAYER_STATE_JUMP;
    const int32_t start = StrideStart(state, player, m.anContinue);
    // Pose 0 for all moves; a run requests upper body 3 with precision 1, and a walk requests 2
    // with precision 2.
    Enter(state, player, 0, number, start, isUnblended ? 0.0f : kBlend, isRun ? 3 : 2, isRun ? 1 : 2, run);
    return 0;
}

// Crouch and crouch turn up to the jump, and the crouch walks' steps 2 to 6.
bool CrouchCommon(State* state, QTask* player) {
    if (CommonTransitions(state, player, false)) return true;
    const uint32_t s = state->bStateSignal;
    // Only a held crouch stands the player up on release; a lowered stance (flag 0) stays.
    if (HumanPlayer_GetContextWord(player, HUMANPLAYER_CONTEXT_CROUCH_HELD) == 1 &&
        !(s & HUMANPLAYER_SIGNAL_CROUCH) && CanStand(player)) {
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_STAND, player);
        return true;
    }
    if ((s & (HUMANPLAYER_SIGNAL_RAISE_STANCE | HUMANPLAYER_SIGNAL_STAND_FROM_FLAT)) && CanStand(player)) {
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_STAND, player);
        return true;
    }
    // From a crouch, lower stance also asks to lie flat.
    if (LieFlatTest(state, player, HUMANPLAYER_SIGNAL_LIE_DOWN | HUMANPLAYER_SIGNAL_LOWER_STANCE)) return true;
    if (JumpPressed(player)) {
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_JUMP, player);
        return true;
    }
    return false;
}

// The four directions out of a crouch; -1 none.
int32_t CrouchDirection(uint32_t s) {
    // Right is checked before left, and both before forward and backward. Forward plus right gives
    // 32, whose row then sends forward held to 27 on the next tick.
    if (s & R) return 32;
    if (s & L) return 33;
    if (s & F) return 26;
    if (s & B) return 29;
    return -1;
}

int32_t RunCrouchWalk(State* state, void* owner, int32_t number) {
    QTask* player = TaskOf(owner);
    const CrouchWalkState& c = kCrouchWalkStates[number - kFirstCrouchWalk];
    const float scale = PlayerOf(owner)->vMovementSpeedScale;
    // Both axes use the same change limit.
    HumanPlayer_MoveOnGround(player, scale * c.vForward, kCrouchWalkChange, scale * c.vSide, kCrouchWalkChange);
    if (CrouchCommon(state, player)) return 0;
    const int32_t next = FirstRule(c.atRule, 4, state->bStateSignal, kStay);
    // The water-depth check may still stand the player up.
    if (next == kStay) return HumanPlayer_CrouchStateCheckWaterDepth(state, owner);
    HumanPlayer_ChangeState(state, next, player);
    return 0;
}

int32_t InitCrouchWalk(State* state, void* owner, int32_t number, StateFn run) {
    QTask* player = TaskOf(owner);
    const CrouchWalkState& c = kCrouchWalkStates[number - kFirstCrouchWalk];
    // Pose 1, upper body 5 and precision 4 for each crouch walk.
    Enter(state, player, 1, number, StrideStart(state, player, c.anContinue), kBlend, 5, 4, run);
    return 0;
}

void EnterCrouch(State* state, QTask* player, int32_t animEntry, StateFn run) {
    // Zoom alternate fire is left only when the player arrives from lying.
    if (Human_Get(player)->ePose == 2) HumanPlayer_LeaveZoomAlternateFireMode(player);
    Enter(state, player, 1, animEntry, 0, kBlend, 4, 3, run);
}

}  // namespace

// ---- Tables ----

const int32_t HumanPlayer_atStateAnimData[HUMANPLAYER_NUM_STATES] = {
    60,  1,   61,  5,   9,   8,   10,  12,  11,  7,   6,   13,  17,  16,  18,  20,  19,  15,  14,  229, 230, 231,
    232, 100, 119, 101, 102, 106, 105, 107, 109, 108, 104, 103, 100, 193, 52,  0,   0,   0,   0,   21,  0,   0,
    0,   136, 137, 138, 139, 140, 141, 142, 0,   100, 143, 215, 0,   0,   170, 215, 215, 176, 173, 167, 164, 215,
    215, 215, 117, 54,  55,  57,  56,  58,  21,  120, 121, 122, 123, 124, 128, 126, 187, 78,  79,  80,  81,  233,
    234, 60,  235, 236, 215, 216, 217, 218, 219, 220, 209, 210, 199, 200, 201, 202, 203, 204, 228, 237, 0,
};

// Indexed by state number; HumanPlayer_GetAnimStateFromAnimName searches it.
const int32_t* HumanPlayer_GetStateAnimData() { return HumanPlayer_atStateAnimData; }

void HumanPlayer_InitStateTable() {
    // Cleared first, so a state with no entry keeps a null init and a change into it runs nothing.
    for (StateFn& f : HumanPlayer_apfState) f = nullptr;
    for (StateFn& f : HumanPlayer_apfExitState) f = nullptr;
    struct Entry {
        int32_t nState;
        StateFn pfInit;
    };
    const Entry entries[] = {
        {0, HumanPlayer_InitStateStand},
        {1, HumanPlayer_InitStateStandTurn},
        {3, HumanPlayer_InitStateRunForward},
        {4, HumanPlayer_InitStateRunForwardRight},
        {5, HumanPlayer_InitStateRunForwardLeft},
        {6, HumanPlayer_InitStateRunBackward},
        {7, HumanPlayer_InitStateRunBackwardRight},
        {8, HumanPlayer_InitStateRunBackwardLeft},
        {9, HumanPlayer_InitStateRunRight},
        {10, HumanPlayer_InitStateRunLeft},
        {11, HumanPlayer_InitStateWalkForward},
        {12, HumanPlayer_InitStateWalkForwardRight},
        {13, HumanPlayer_InitStateWalkForwardLeft},
        {14, HumanPlayer_InitStateWalkBackward},
        {15, HumanPlayer_InitStateWalkBackwardRight},
        {16, HumanPlayer_InitStateWalkBackwardLeft},
        {17, HumanPlayer_InitStateWalkRight},
        {18, HumanPlayer_InitStateWalkLeft},
        {19, HumanPlayer_InitStateSwim},
        {20, HumanPlayer_InitStateSwim},
        {21, HumanPlayer_InitStateSwim},
        {22, HumanPlayer_InitStateDie},
        {23, HumanPlayer_InitStateCrouch},
        {24, HumanPlayer_InitStateCrouchTurn},
        {26, HumanPlayer_InitStateCrouchWalkForward},
        {27, HumanPlayer_InitStateCrouchWalkForwardRight},
        {28, HumanPlayer_InitStateCrouchWalkForwardLeft},
        {29, HumanPlayer_InitStateCrouchWalkBackward},
        {30, HumanPlayer_InitStateCrouchWalkBackwardRight},
        {31, HumanPlayer_InitStateCrouchWalkBackwardLeft},
        {32, HumanPlayer_InitStateCrouchWalkRight},
        {33, HumanPlayer_InitStateCrouchWalkLeft},
        {36, HumanPlayer_InitStateJump},
        {37, HumanPlayer_InitStateFall},
        {38, HumanPlayer_InitStateActivateDoor},
        {39, HumanPlayer_InitStateActivateCabinet},
        {40, HumanPlayer_InitStateActivateTerminal},
        {41, HumanPlayer_InitStateActivateStationaryGun},
        {42, HumanPlayer_InitStateActivateGenericTBA},
        {43, HumanPlayer_InitStateActivateC4BombTBA},
        {44, HumanPlayer_InitStateActivatePlaceExplosiveTBA},
        {45, HumanPlayer_InitStateClimbLadder},
        {46, HumanPlayer_InitStateClimbLadderGetOnTop},
        {47, HumanPlayer_InitStateClimbLadderGetOffTop},
        {48, HumanPlayer_InitStateClimbLadderSlideDown},
        {49, HumanPlayer_InitStateClimbFence},
        {50, HumanPlayer_InitStateClimbWire},
        {51, HumanPlayer_InitStateSlideWire},
        {52, HumanPlayer_InitStatePeek},
        {53, HumanPlayer_InitStateComputer},
        {54, HumanPlayer_InitStateHit},
        {55, HumanPlayer_InitStateDie},
        {56, HumanPlayer_InitStateNetworkWait},
        {57, HumanPlayer_InitStateFly},
        {75, HumanPlayer_InitStateFlat},
        {80, HumanPlayer_InitStateFlatCrawl},
        {108, HumanPlayer_InitStateSilentKill},
    };
    // Several states share an init, for example 19 to 21 and both 22 and 55.
    for (const Entry& e : entries) HumanPlayer_apfState[e.nState] = e.pfInit;
    // Only these two states have exit functions.
    HumanPlayer_apfExitState[HUMANPLAYER_STATE_JUMP] = HumanPlayer_ExitStateJump;
    HumanPlayer_apfExitState[HUMANPLAYER_STATE_CRAWL] = HumanPlayer_ExitStateFlatCrawl;
}

void HumanPlayer_ChangeState(State* state, int32_t next, void* player) {
    // The exit belongs to the state being left, and it runs before the numbers change.
    if (state->apfExitState && state->nStateState >= 0 && state->apfExitState[state->nStateState])
        state->apfExitState[state->nStateState](state, player);
    state->nStatePreviousState = state->nStateState;
    state->nStateState = next;
    state->pfState = state->apfState ? state->apfState[next] : nullptr;
    // Init runs inside this call, so an init that itself changes state nests a second change.
    if (state->pfState) state->pfState(state, player);
}

int32_t HumanPlayer_GetAnimStateFromAnimName(QTask* player, const char* name) {
    const Human* h = Human_Get(player);
    WeaponType* type = h->ptWeapon ? Weapon_GetCurrentWeaponType(h->ptWeapon) : nullptr;
    Hierarchy* hierarchy = Human_GetHierarchy(player);
    if (!type || !hierarchy || !Human_GetWeaponTypeAnimPtr(player)) return HUMANPLAYER_STATE_NO_WEAPON;
    const int32_t slot = WeaponType_GetWeaponTypeAnimFromName(type, hierarchy, name);
    // Several states share a value, so the lowest-numbered one is returned; no match gives
    // HUMANPLAYER_STATE_NO_WEAPON.
    for (int32_t s = 0; s < HUMANPLAYER_NUM_STATES; ++s)
        if (HumanPlayer_atStateAnimData[s] == slot) return s;
    return HUMANPLAYER_STATE_NO_WEAPON;
}

int32_t HumanPlayer_GetContextWord(const QTask* player, int32_t offset) {
    int32_t v;
    // offset is a byte offset; memcpy reads the word whatever its alignment.
    std::memcpy(&v, HumanPlayer_Get(player)->tStateContext + offset, sizeof v);
    return v;
}

void HumanPlayer_SetContextWord(QTask* player, int32_t offset, int32_t value) {
    std::memcpy(HumanPlayer_Get(player)->tStateContext + offset, &value, sizeof value);
}

int32_t HumanPlayer_CrouchStateCheckWaterDepth(State* state, void* player) {
    if (Human_Get(TaskOf(player))->vWaterDepth >= HUMANPLAYER_DEPTH_NO_CROUCH)
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_STAND, player);
    return 0;
}

// ---- Stand and stand turn ----

int32_t HumanPlayer_InitStateStand(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    if (QTask* view = Human_Get(player)->ptHumanView) {
        // Standing clears any peek offset and peek speed left in the view.
        HumanView_Get(view)->tPeekOffset = Real32x3{};
        HumanView_Get(view)->tPeekSpeed = Real32x3{};
    }
    // Pose 0 with upper body 1 and precision 0.
    Enter(state, player, 0, HUMANPLAYER_STATE_NO_WEAPON, 0, kBlend, 1, 0, HumanPlayer_RunStateStand);
    return 0;
}

int32_t HumanPlayer_RunStateStand(State* state, void* owner) {
    if (StandTransitions(state, TaskOf(owner))) return 0;
    // The turn is taken only when StandTransitions made no change.
    if (state->bStateSignal & HUMANPLAYER_SIGNAL_TURN)
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_STAND_TURN, owner);
    return 0;
}

int32_t HumanPlayer_InitStateStandTurn(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    // Cleared on every entry, so each turn must see its own ANIM_DONE.
    HumanPlayer_SetContextWord(player, HUMANPLAYER_CONTEXT_STAND_TURN_DONE, 0);
    Enter(state, player, 0, HUMANPLAYER_STATE_STAND_TURN, 0, kBlend, 1, 0, HumanPlayer_RunStateStandTurn);
    if (QTask* c = Human_Get(player)->tAnim.ptActiveLowerController) AnimController_SetLoop(c, 1);
    return 0;
}

int32_t HumanPlayer_RunStateStandTurn(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    if (StandTransitions(state, player)) return 0;
    if (state->bStateSignal & HUMANPLAYER_SIGNAL_ANIM_DONE)
        HumanPlayer_SetContextWord(player, HUMANPLAYER_CONTEXT_STAND_TURN_DONE, 1);
    // The turn ends only after the flag is set and the turn signal is released.
    if (HumanPlayer_GetContextWord(player, HUMANPLAYER_CONTEXT_STAND_TURN_DONE) == 1 &&
        !(state->bStateSignal & HUMANPLAYER_SIGNAL_TURN))
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_STAND, player);
    return 0;
}

// ---- Runs and walks ----

int32_t HumanPlayer_InitStateRunForward(State* s, void* p) { return InitMove(s, p, 3, HumanPlayer_RunStateRunForward); }
// Each wrapper passes its own number, which must match its kMove row and its entry in
// HumanPlayer_InitStateTable.
int32_t HumanPlayer_RunStateRunForward(State* s, void* p) { return RunMove(s, p, 3); }
int32_t HumanPlayer_InitStateRunForwardRight(State* s, void* p) {
    return InitMove(s, p, 4, HumanPlayer_RunStateRunForwardRight);
}
int32_t HumanPlayer_RunStateRunForwardRight(State* s, void* p) { return RunMove(s, p, 4); }
int32_t HumanPlayer_InitStateRunForwardLeft(State* s, void* p) {
    return InitMove(s, p, 5, HumanPlayer_RunStateRunForwardLeft);
}
int32_t HumanPlayer_RunStateRunForwardLeft(State* s, void* p) { return RunMove(s, p, 5); }
int32_t HumanPlayer_InitStateRunBackward(State* s, void* p) {
    return InitMove(s, p, 6, HumanPlayer_RunStateRunBackward);
}
int32_t HumanPlayer_RunStateRunBackward(State* s, void* p) { return RunMove(s, p, 6); }
int32_t HumanPlayer_InitStateRunBackwardRight(State* s, void* p) {
    return InitMove(s, p, 7, HumanPlayer_RunStateRunBackwardRight);
}
int32_t HumanPlayer_RunStateRunBackwardRight(State* s, void* p) { return RunMove(s, p, 7); }
int32_t HumanPlayer_InitStateRunBackwardLeft(State* s, void* p) {
    return InitMove(s, p, 8, HumanPlayer_RunStateRunBackwardLeft);
}
int32_t HumanPlayer_RunStateRunBackwardLeft(State* s, void* p) { return RunMove(s, p, 8); }
int32_t HumanPlayer_InitStateRunRight(State* s, void* p) { return InitMove(s, p, 9, HumanPlayer_RunStateRunRight); }
int32_t HumanPlayer_RunStateRunRight(State* s, void* p) { return RunMove(s, p, 9); }
int32_t HumanPlayer_InitStateRunLeft(State* s, void* p) { return InitMove(s, p, 10, HumanPlayer_RunStateRunLeft); }
int32_t HumanPlayer_RunStateRunLeft(State* s, void* p) { return RunMove(s, p, 10); }
int32_t HumanPlayer_InitStateWalkForward(State* s, void* p) {
    return InitMove(s, p, 11, HumanPlayer_RunStateWalkForward);
}
int32_t HumanPlayer_RunStateWalkForward(State* s, void* p) { return RunMove(s, p, 11); }
int32_t HumanPlayer_InitStateWalkForwardRight(State* s, void* p) {
    return InitMove(s, p, 12, HumanPlayer_RunStateWalkForwardRight);
}
int32_t HumanPlayer_RunStateWalkForwardRight(State* s, void* p) { return RunMove(s, p, 12); }
int32_t HumanPlayer_InitStateWalkForwardLeft(State* s, void* p) {
    return InitMove(s, p, 13, HumanPlayer_RunStateWalkForwardLeft);
}
int32_t HumanPlayer_RunStateWalkForwardLeft(State* s, void* p) { return RunMove(s, p, 13); }
int32_t HumanPlayer_InitStateWalkBackward(State* s, void* p) {
    return InitMove(s, p, 14, HumanPlayer_RunStateWalkBackward);
}
int32_t HumanPlayer_RunStateWalkBackward(State* s, void* p) { return RunMove(s, p, 14); }
int32_t HumanPlayer_InitStateWalkBackwardRight(State* s, void* p) {
    return InitMove(s, p, 15, HumanPlayer_RunStateWalkBackwardRight);
}
int32_t HumanPlayer_RunStateWalkBackwardRight(State* s, void* p) { return RunMove(s, p, 15); }
int32_t HumanPlayer_InitStateWalkBackwardLeft(State* s, void* p) {
    return InitMove(s, p, 16, HumanPlayer_RunStateWalkBackwardLeft);
}
int32_t HumanPlayer_RunStateWalkBackwardLeft(State* s, void* p) { return RunMove(s, p, 16); }
int32_t HumanPlayer_InitStateWalkRight(State* s, void* p) { return InitMove(s, p, 17, HumanPlayer_RunStateWalkRight); }
int32_t HumanPlayer_RunStateWalkRight(State* s, void* p) { return RunMove(s, p, 17); }
int32_t HumanPlayer_InitStateWalkLeft(State* s, void* p) { return InitMove(s, p, 18, HumanPlayer_RunStateWalkLeft); }
int32_t HumanPlayer_RunStateWalkLeft(State* s, void* p) { return RunMove(s, p, 18); }

// ---- Crouch, crouch turn and crouch walks ----

int32_t HumanPlayer_InitStateCrouch(State* state, void* owner) {
    EnterCrouch(state, TaskOf(owner), 25, HumanPlayer_RunStateCrouch);
    return 0;
}

int32_t HumanPlayer_RunStateCrouch(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer_MoveOnGround(player, 0.0f, kStopChange, 0.0f, kStopChange);
    if (CrouchCommon(state, player)) return 0;
    int32_t next = CrouchDirection(state->bStateSignal);
    // A direction beats a turn; with neither, the water-depth check runs.
    if (next < 0 && (state->bStateSignal & HUMANPLAYER_SIGNAL_TURN)) next = HUMANPLAYER_STATE_CROUCH_TURN;
    if (next < 0) return HumanPlayer_CrouchStateCheckWaterDepth(state, owner);
    HumanPlayer_ChangeState(state, next, player);
    return 0;
}

int32_t HumanPlayer_InitStateCrouchTurn(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer_SetContextWord(player, HUMANPLAYER_CONTEXT_CROUCH_TURN_DONE, 0);
    EnterCrouch(state, player, HUMANPLAYER_STATE_CROUCH_TURN, HumanPlayer_RunStateCrouchTurn);
    return 0;
}

int32_t HumanPlayer_RunStateCrouchTurn(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer_MoveOnGround(player, 0.0f, kStopChange, 0.0f, kStopChange);
    if (CrouchCommon(state, player)) return 0;
    const uint32_t s = state->bStateSignal;
    int32_t next = CrouchDirection(s);
    if (next < 0) {
        // The turn stays while the turn signal is held or until ANIM_DONE has set the flag; a
        // direction leaves at once.
        if ((s & HUMANPLAYER_SIGNAL_TURN) ||
            HumanPlayer_GetContextWord(player, HUMANPLAYER_CONTEXT_CROUCH_TURN_DONE) == 0) {
            if (s & HUMANPLAYER_SIGNAL_ANIM_DONE)
                HumanPlayer_SetContextWord(player, HUMANPLAYER_CONTEXT_CROUCH_TURN_DONE, 1);
            return HumanPlayer_CrouchStateCheckWaterDepth(state, owner);
        }
        next = HUMANPLAYER_STATE_CROUCH;
    }
    HumanPlayer_ChangeState(state, next, player);
    return 0;
}

int32_t HumanPlayer_InitStateCrouchWalkForward(State* s, void* p) {
    return InitCrouchWalk(s, p, 26, HumanPlayer_RunStateCrouchWalkForward);
}
// Each number must match its kCrouchWalkStates row and its entry in the init table.
int32_t HumanPlayer_RunStateCrouchWalkForward(State* s, void* p) { return RunCrouchWalk(s, p, 26); }
int32_t HumanPlayer_InitStateCrouchWalkForwardRight(State* s, void* p) {
    return InitCrouchWalk(s, p, 27, HumanPlayer_RunStateCrouchWalkForwardRight);
}
int32_t HumanPlayer_RunStateCrouchWalkForwardRight(State* s, void* p) { return RunCrouchWalk(s, p, 27); }
int32_t HumanPlayer_InitStateCrouchWalkForwardLeft(State* s, void* p) {
    return InitCrouchWalk(s, p, 28, HumanPlayer_RunStateCrouchWalkForwardLeft);
}
int32_t HumanPlayer_RunStateCrouchWalkForwardLeft(State* s, void* p) { return RunCrouchWalk(s, p, 28); }
int32_t HumanPlayer_InitStateCrouchWalkBackward(State* s, void* p) {
    return InitCrouchWalk(s, p, 29, HumanPlayer_RunStateCrouchWalkBackward);
}
int32_t HumanPlayer_RunStateCrouchWalkBackward(State* s, void* p) { return RunCrouchWalk(s, p, 29); }
int32_t HumanPlayer_InitStateCrouchWalkBackwardRight(State* s, void* p) {
    return InitCrouchWalk(s, p, 30, HumanPlayer_RunStateCrouchWalkBackwardRight);
}
int32_t HumanPlayer_RunStateCrouchWalkBackwardRight(State* s, void* p) { return RunCrouchWalk(s, p, 30); }
int32_t HumanPlayer_InitStateCrouchWalkBackwardLeft(State* s, void* p) {
    return InitCrouchWalk(s, p, 31, HumanPlayer_RunStateCrouchWalkBackwardLeft);
}
int32_t HumanPlayer_RunStateCrouchWalkBackwardLeft(State* s, void* p) { return RunCrouchWalk(s, p, 31); }
int32_t HumanPlayer_InitStateCrouchWalkRight(State* s, void* p) {
    return InitCrouchWalk(s, p, 32, HumanPlayer_RunStateCrouchWalkRight);
}
int32_t HumanPlayer_RunStateCrouchWalkRight(State* s, void* p) { return RunCrouchWalk(s, p, 32); }
int32_t HumanPlayer_InitStateCrouchWalkLeft(State* s, void* p) {
    return InitCrouchWalk(s, p, 33, HumanPlayer_RunStateCrouchWalkLeft);
}
int32_t HumanPlayer_RunStateCrouchWalkLeft(State* s, void* p) { return RunCrouchWalk(s, p, 33); }

// ---- Ground speed and stance requests ----

void HumanPlayer_MoveOnGround(QTask* player, float forward, float forwardChange, float side, float sideChange) {
    HumanPlayer* p = HumanPlayer_Get(player);
    const Real32x9* o = &ModelObj_Get(player)->mOrientation;
    Real32x3 local;
    // The world speed is turned into body space by the transposed orientation: x is side, y is
    // forward.
    Real32x9_MulTransposedReal32x3(&local, o, &p->tGroundMoveSpeed);
    local.x += std::clamp(side - local.x, -sideChange, sideChange);
    // For example, from 0 toward a target of 890.74 with a limit of 118.77, seven calls reach
    // 831.36 and the eighth lands on the target.
    local.y += std::clamp(forward - local.y, -forwardChange, forwardChange);
    // The vertical part is dropped before the speed is turned back into world space.
    local.z = 0.0f;
    Real32x9_MulReal32x3(&p->tGroundMoveSpeed, o, &local);
}

// Only records the request; nothing here applies it.
void HumanPlayer_RequestUpperBody(QTask* player, int32_t kind) { HumanPlayer_Get(player)->eRequestedUpperBody = kind; }

void HumanPlayer_LeaveZoomAlternateFireMode(QTask* player) {
    WeaponHandler* weapon = Human_Get(player)->ptWeapon;
    // Does nothing without a weapon, or when zoom fire mode is off.
    if (!weapon || !Human_IsZoomFireModeActive(player)) return;
    const WeaponType* type = Weapon_GetCurrentWeaponType(weapon);
    const bool isBinoculars = type && type->iWeaponID == WeaponType_GetIDFromScriptID("WEAPON_ID_BINOCULARS");
    if (GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER && !isBinoculars) {
        // Through the weapon code, so the server hears of the zoom's end.
        weapon->atSlot[1].isFiring = 0;
        Weapon_Fire(weapon, 1);
        Weapon_ReleaseFire(weapon, 1);
    } else {
        Weapon_SetOverlayStatus(weapon, 0);
    }
}
