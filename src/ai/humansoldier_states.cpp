/*
 * Runs a soldier's movement and posture state machine, with one entry function and one run
 * function per state. HumanSoldier_ChangeState calls the old state's exit function, records the
 * previous state, then calls the new state's entry function. Each entry function sets the pose,
 * the running flag, the animation and the delta translation, then points state->pfState at its run
 * function. Run functions move the body if needed and test the signal word against ordered rule
 * tables, where the first matching rule decides. HumanSoldier_InitAnimStateIndexes and
 * HumanSoldier_InitStateFunctions fill the shared tables. The full-body flag in the soldier record
 * is set and cleared across states whenever a whole-body animation replaces the upper-body one.
 */
#include "ai/humansoldier_states.h"

#include <cstring>

#include "ai/humanai.h"
#include "ai/humansoldier.h"
#include "level/gamematerial.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "models/hierarchy.h"
#include "presentation/soundsys.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"

// Entry functions indexed by state id, filled by HumanSoldier_InitStateFunctions. Ids it does not
// list stay null, so changing into them leaves pfState null.
StateFn HumanSoldier_apfState[HUMANSOLDIER_NUM_STATES];
// Exit functions indexed by state id; this file only resets every entry to null.
StateFn HumanSoldier_apfExitState[HUMANSOLDIER_NUM_STATES];
// One animation id per state id, written by HumanSoldier_InitAnimStateIndexes from kAnimRuns.
int32_t HumanSoldier_atStateData[HUMANSOLDIER_NUM_STATES];

namespace {

// ---- Tables ----

// A run of states whose animation ids are listed one by one, or counted up
// from a first id.
struct AnimRun {
    // Index of the run's first slot in HumanSoldier_atStateData; slots nFirstState to nFirstState
    // + nCount - 1 are written.
    int32_t nFirstState;
    int32_t nCount;
    int32_t nFirstAnim;  // -1: the ids are listed
    // Sized for the longest listed run (15 ids); unused when nFirstAnim is 0 or more.
    int32_t anAnim[15];
};

// The runs cover state ids 0 to 152 back to back with no gap or overlap. No bound is checked when
// writing, so they must stay below HUMANSOLDIER_NUM_STATES.
const AnimRun kAnimRuns[] = {
    {0, 10, -1, {0, 1, 2, 26, 4, 62, 13, 3, 22, 23}},
    {10, 10, -1, {78, 79, 46, 47, 48, 60, 233, 78, 78, 24}},
    {20, 10, -1, {114, 25, 127, 62, 63, 64, 67, 100, 101, 107}},
    {30, 10, -1, {113, 112, 110, 111, 110, 115, 120, 121, 122, 0}},
    {40, 3, -1, {238, 143, 126}},
    {43, 6, 187, {}},
    {49, 15, 193, {}},
    {64, 20, 208, {}},
    {84, 3, -1, {0, 21, 0}},
    {87, 8, -1, {151, 159, 147, 155, 143, 52, 117, 163}},
    {95, 9, -1, {54, 55, 56, 57, 58, 59, 120, 60, 61}},
    {104, 11, 34, {}},
    {115, 15, -1, {144, 145, 146, 148, 149, 150, 152, 153, 154, 156, 157, 158, 160, 161, 162}},
    {130, 15, 164, {}},
    {145, 4, 183, {}},
    {149, 4, 179, {}},
};

// ---- Helpers ----

QTask* TaskOf(void* soldier) { return static_cast<QTask*>(soldier); }

// Metres per second to world units per tick.
constexpr float Speed(double metresPerSecond) { return float(metresPerSecond * 4096.0 / 30.0); }
// Example: 3.36 * 4096 / 30 = 458.752 units per tick; walking gives 1.5 * 4096 / 30 = 204.8.
constexpr float kRunSpeed = Speed(3.36);
constexpr float kWalkSpeed = Speed(1.5);
constexpr float kSideSpeed = Speed(1.96);
constexpr float kRollSpeed = Speed(2.8);
constexpr float kAngleForward = 0.0f;
constexpr float kAngleLeft = REAL32_PI_HALF;
constexpr float kAngleRight = -REAL32_PI_HALF;
constexpr float kAngleBackward = REAL32_PI;
// Blend used when entering the stand turn, and when entering stand if the AI's isFirstUpdate is
// set.
constexpr float kTurnBlend = 0.5f;
// Animation ids the full-body tests look up.
constexpr int32_t kAnimRunFullBody = 4;
constexpr int32_t kAnimWalk = 3;

// Every animation start in this file goes through here, with either a state id or an
// HUMANSOLDIER_ANIMSTATE id and a blend that defaults to 0.
void Play(QTask* soldier, int32_t state, float blend = 0.0f) {
    HumanAnim_SetAnimationAndTimeFromState(soldier, state, 0, blend);
}

// Only sets the bit. Callers that need the upper body cleared do it themselves (run, walk, roll
// entry).
void SetFullBodyFlag(QTask* soldier) { HumanSoldier_Get(soldier)->bSoldierFlags |= HUMANSOLDIER_FLAG_FULL_BODY; }

// Movement at a speed in the body's frame; scaled speeds take the agent's factor.
void Move(QTask* soldier, float speed, float angle, bool isScaled) {
    // Only rolls pass isScaled false, so the agent's vMovementSpeedScale never changes roll speed.
    Human_MoveOnGround(soldier, isScaled ? speed * HumanSoldier_Get(soldier)->vMovementSpeedScale : speed, angle);
}

// The weapon's class word for "Weapon Type" 0 to 3; null for any other kind.
const char* ClassWord(int32_t kind) {
    // Gun and shotgun share the word "rifle", so both match the same animation names.
    switch (kind) {
        case WEAPONTYPE_GUN:
        case WEAPONTYPE_SHOTGUN: return "rifle";
        case WEAPONTYPE_PISTOL: return "pistol";
        case WEAPONTYPE_KNIFE: return "knife";
        default: return nullptr;
    }
}

// Whether the weapon's animation for the id is a whole-body one: its name
// holds the weapon's class word or the weapon type's animation name.
bool IsFullBodyAnimation(QTask* soldier, int32_t animId) {
    // Gives false whenever the table, the weapon handler, the current weapon type, the class word,
    // the animation or its name is missing. For example, a pistol whose animation for the id is
    // named with "pistol" gives true.
    WeaponTypeAnim* table = Human_GetWeaponTypeAnimPtr(soldier);
    WeaponHandler* handler = Human_Get(soldier)->ptWeapon;
    WeaponType* type = handler ? Weapon_GetCurrentWeaponType(handler) : nullptr;
    if (!table || !type) return false;
    const char* word = ClassWord(type->eWeaponType);
    const Anim* anim = WeaponTypeAnim_GetAnim(table, animId);
    if (!word || !anim || !anim->zName) return false;
    return std::strstr(anim->zName, word) || std::strstr(anim->zName, type->zAnimationName);
}

// ---- Transition rules ----

enum Condition : uint8_t {
    // Signal tests a Rule can make against its mask.
    kAny,   // any bit of the mask is signalled
    kAll,   // every bit of the mask is signalled
    kNone,  // no bit of the mask is signalled
    // Matches whatever the signal holds, so it is used as the last, fallback rule of a table.
    kAlways,
};
constexpr int32_t kStay = -1;
// One line of a transition table: a condition on the signal word and the state to change to.
struct Rule {
    Condition eCondition;
    uint32_t bMask;
    int32_t nTarget;  // kStay: the state stays and no later rule is tried
    bool isClearFullBody = false;  // clear the full-body flag before this change
};

// With a zero mask, kAll and kNone always match and kAny never does.
bool Matches(const Rule& r, uint32_t signal) {
    switch (r.eCondition) {
        case kAny: return (signal & r.bMask) != 0;
        case kAll: return (signal & r.bMask) == r.bMask;
        case kNone: return (signal & r.bMask) == 0;
        default: return true;
    }
}

// The first matching rule decides; true when the state changed.
template <size_t N>
bool Apply(State* state, QTask* soldier, const Rule (&rules)[N], bool isClearFullBody = false) {
    // Order in each table is its priority. Most tables put the "not on ground" test first, so a
    // fall beats any other signal raised in the same tick.
    for (const Rule& r : rules) {
        if (!Matches(r, state->bStateSignal)) continue;
        // A matching kStay rule ends the search and reports no change, so later fallback rules
        // such as kAlways are not reached.
        if (r.nTarget == kStay) return false;
        // The flag is cleared before the change so that the upper body is reset before the next
        // state's entry function runs.
        if (isClearFullBody || r.isClearFullBody) HumanSoldier_ClearFullBodyFlag(soldier);
        // ChangeState runs the next entry function at once, so the soldier is already in the new
        // state when this returns true.
        HumanSoldier_ChangeState(state, r.nTarget, soldier);
        return true;
    }
    return false;
}

using S = uint32_t;
constexpr S kGround = HUMANSOLDIER_SIGNAL_ON_GROUND, kHit = HUMANSOLDIER_SIGNAL_HIT, kDie = HUMANSOLDIER_SIGNAL_DIE;
constexpr S kKneel = HUMANSOLDIER_SIGNAL_KNEEL, kKneelBit = HUMANSOLDIER_SIGNAL_KNEEL_BIT;
constexpr S kLie = HUMANSOLDIER_SIGNAL_LIE_DOWN, kGrenade = HUMANSOLDIER_SIGNAL_GRENADE;
constexpr S kAction = HUMANSOLDIER_SIGNAL_STAND_ACTION, kCombat = HUMANSOLDIER_SIGNAL_CLOSE_COMBAT;
constexpr S kTurn = HUMANSOLDIER_SIGNAL_TURN, kSwitch = HUMANSOLDIER_SIGNAL_PRESS_SWITCH;
constexpr S kLeft = HUMANSOLDIER_SIGNAL_LEFT, kRight = HUMANSOLDIER_SIGNAL_RIGHT;
constexpr S kForward = HUMANSOLDIER_SIGNAL_FORWARD, kBackward = HUMANSOLDIER_SIGNAL_BACKWARD;
constexpr S kTense = HUMANSOLDIER_SIGNAL_TENSE, kWalkSignal = HUMANSOLDIER_SIGNAL_WALK;
constexpr S kRollL = HUMANSOLDIER_SIGNAL_ROLL_LEFT, kRollR = HUMANSOLDIER_SIGNAL_ROLL_RIGHT;
constexpr S kDone = HUMANSOLDIER_SIGNAL_ANIM_DONE, kFire = HUMANSOLDIER_SIGNAL_FIRE;
constexpr S kReload = HUMANSOLDIER_SIGNAL_RELOAD, kMove = HUMANSOLDIER_SIGNAL_MOVE;

constexpr int32_t kStand = HUMANSOLDIER_STATE_STAND, kFall = HUMANSOLDIER_STATE_FALL;
constexpr int32_t kHitState = HUMANSOLDIER_STATE_HIT, kDieState = HUMANSOLDIER_STATE_DIE;
constexpr int32_t kKneelDie = HUMANSOLDIER_STATE_KNEEL_DIE, kLieDie = HUMANSOLDIER_STATE_LIE_DOWN_DIE;
constexpr int32_t kLieHit = HUMANSOLDIER_STATE_LIE_DOWN_HIT;
constexpr int32_t kToKneel = HUMANSOLDIER_STATE_STAND_TO_KNEEL, kToStand = HUMANSOLDIER_STATE_KNEEL_TO_STAND;
constexpr int32_t kToLie = HUMANSOLDIER_STATE_STAND_TO_LIE_DOWN, kKneelToLie = HUMANSOLDIER_STATE_KNEEL_TO_LIE_DOWN;
constexpr int32_t kLieToStand = HUMANSOLDIER_STATE_LIE_DOWN_TO_STAND;
constexpr int32_t kThrow = HUMANSOLDIER_STATE_STAND_THROW_GRENADE, kActionState = HUMANSOLDIER_STATE_STAND_ACTION;
constexpr int32_t kCombatState = HUMANSOLDIER_STATE_STAND_CLOSE_COMBAT;
constexpr int32_t kSwitchState = HUMANSOLDIER_STATE_STAND_PRESS_SWITCH;
constexpr int32_t kTenseF = HUMANSOLDIER_STATE_TENSE_RUN_FORWARD, kTenseL = HUMANSOLDIER_STATE_TENSE_RUN_LEFT;
constexpr int32_t kTenseR = HUMANSOLDIER_STATE_TENSE_RUN_RIGHT, kTenseB = HUMANSOLDIER_STATE_TENSE_RUN_BACKWARD;
constexpr int32_t kRun = HUMANSOLDIER_STATE_RUN_FORWARD, kWalk = HUMANSOLDIER_STATE_WALK_FORWARD;
constexpr int32_t kKneelState = HUMANSOLDIER_STATE_KNEEL, kLieDown = HUMANSOLDIER_STATE_LIE_DOWN;

// Forward is tested three ways in priority order. Tense plus forward gives a tense run, walk plus
// forward gives a walk, and forward alone gives a run. Example: ground|forward|walk passes the
// ground test, fails tense|forward, then matches forward|walk, giving walk forward. Left, right
// and backward lead to the tense runs even without the tense bit.
const Rule kStandRules[] = {
    {kNone, kGround, kFall},      {kAny, kHit, kHitState},      {kAny, kDie, kDieState},
    {kAny, kKneel, kToKneel},     {kAny, kLie, kToLie},         {kAny, kGrenade, kThrow},
    {kAny, kAction, kActionState}, {kAny, kCombat, kCombatState}, {kAny, kTurn, HUMANSOLDIER_STATE_STAND_TURN},
    {kAny, kSwitch, kSwitchState}, {kAny, kLeft, kTenseL},       {kAny, kRight, kTenseR},
    {kAny, kBackward, kTenseB},    {kAll, kTense | kForward, kTenseF},
    {kAll, kForward | kWalkSignal, kWalk},
    {kAny, kForward, kRun},        {kAny, kRollL, HUMANSOLDIER_STATE_STAND_ROLL_LEFT},
    {kAny, kRollR, HUMANSOLDIER_STATE_STAND_ROLL_RIGHT},
};
// Here each direction needs the tense bit as well. Dropping tense returns to stand, whose entry
// then takes the non-tense branch. This table has no turn or roll rules.
const Rule kStandTenseRules[] = {
    {kNone, kGround, kFall},       {kAny, kHit, kHitState},       {kAny, kDie, kDieState},
    {kAny, kKneel, kToKneel},      {kAny, kLie, kToLie},          {kAny, kGrenade, kThrow},
    {kAny, kAction, kActionState}, {kAny, kCombat, kCombatState}, {kAny, kSwitch, kSwitchState},
    {kAll, kTense | kForward, kTenseF}, {kAll, kTense | kLeft, kTenseL}, {kAll, kTense | kRight, kTenseR},
    {kAll, kTense | kBackward, kTenseB}, {kNone, kTense, kStand},
};
// A held turn keeps the state only after every higher test has failed. With no signal left, the
// last rule returns to stand. Tense also goes to stand, whose entry picks the tense animation.
const Rule kStandTurnRules[] = {
    {kNone, kGround, kFall},       {kAny, kHit, kHitState},       {kAny, kDie, kDieState},
    {kAny, kKneel, kToKneel},      {kAny, kLie, kToLie},          {kAny, kGrenade, kThrow},
    {kAny, kAction, kActionState}, {kAny, kCombat, kCombatState}, {kAny, kTense, kStand},
    {kAll, kForward | kWalkSignal, kWalk}, {kAny, kForward, kRun},    {kAny, kLeft, kTenseL},
    {kAny, kRight, kTenseR},       {kAny, kBackward, kTenseB},    {kAny, kTurn, kStay},
    {kAlways, 0, kStand},
};
// Forward held keeps the run. Tense switches to the tense forward run and walk switches to
// walking. Releasing every direction returns to stand.
const Rule kRunRules[] = {
    {kNone, kGround, kFall}, {kAny, kHit, kHitState},  {kAny, kDie, kDieState},    {kAny, kKneelBit, kToKneel},
    {kAny, kLie, kToLie},    {kAny, kGrenade, kThrow}, {kAny, kTense, kTenseF},    {kAny, kWalkSignal, kWalk},
    {kAny, kLeft, kTenseL},  {kAny, kRight, kTenseR},  {kAny, kBackward, kTenseB}, {kAny, kForward, kStay},
    {kAlways, 0, kStand},
};
// Walking holds only while both forward and walk are set; forward alone switches to running.
const Rule kWalkRules[] = {
    {kNone, kGround, kFall}, {kAny, kHit, kHitState}, {kAny, kDie, kDieState}, {kAny, kKneelBit, kToKneel},
    {kAny, kLie, kToLie},    {kAny, kGrenade, kThrow}, {kAny, kLeft, kTenseL},     {kAny, kRight, kTenseR},
    {kAny, kBackward, kTenseB}, {kAny, kTense, kTenseF}, {kAll, kForward | kWalkSignal, kStay}, {kAny, kForward, kRun},
    {kAlways, 0, kStand},
};

// The four tense runs: the move, then the shared first tests, then the state's own.
struct TenseRun {
    // Per-direction speed and body-frame angle, with rules tried after kMovingRules.
    float vSpeed, vAngle;
    Rule atRule[6];
};
// Rows are indexed 0 forward, 1 left, 2 right, 3 backward, matching the RunTenseRun calls below.
// Each row has exactly six rules. In a side run the opposite and other directions are tried before
// the release tests, so left|right in a left run goes to the right run.
const TenseRun kTenseRuns[4] = {
    {kRunSpeed, kAngleForward,
     {{kAny, kSwitch, kSwitchState}, {kAny, kLeft, kTenseL}, {kAny, kRight, kTenseR}, {kAny, kBackward, kTenseB},
      {kAll, kForward | kTense, kStay}, {kAlways, 0, kStand}}},
    {kSideSpeed, kAngleLeft,
     {{kAny, kBackward, kTenseB}, {kAny, kForward, kTenseF}, {kAny, kRight, kTenseR}, {kNone, kLeft, kStand},
      {kNone, kTense, kStand},
      {kAny, kRollL, HUMANSOLDIER_STATE_STAND_ROLL_LEFT}}},
    {kSideSpeed, kAngleRight,
     {{kAny, kLeft, kTenseL}, {kAny, kForward, kTenseF}, {kAny, kBackward, kTenseB}, {kNone, kRight, kStand},
      {kNone, kTense, kStand},
      {kAny, kRollR, HUMANSOLDIER_STATE_STAND_ROLL_RIGHT}}},
    {kRunSpeed, kAngleBackward,
     {{kAny, kLeft, kTenseL}, {kAny, kForward, kTenseF}, {kAny, kRight, kTenseR}, {kNone, kBackward, kStand},
      {kNone, kTense, kStand},
      {kAny, 0, kStay}}},
};
// Shared first tests of every tense run. When one matches, the run's own rules are not tried.
const Rule kMovingRules[] = {
    {kNone, kGround, kFall}, {kAny, kHit, kHitState}, {kAny, kDie, kDieState},
    {kAny, kKneelBit, kToKneel}, {kAny, kLie, kToLie},
};

// A roll ignores hits. It ends only on a fall, on death (kneel death), or when the animation is
// done. Ending into kneel clears the full-body flag that EnterRoll set.
const Rule kRollRules[] = {
    {kNone, kGround, kFall}, {kAny, kDie, kKneelDie}, {kAny, kDone, kKneelState, true},
};

// The posture changes: pose at entry, whether running goes off, and the
// state a death and the end of the animation lead to.
struct PostureChange {
    // ePose uses the values the pose states set: 0 standing, 1 kneeling, 2 lying. Kneel changes
    // keep 0, changes touching the ground use 2, and kneel to lie down keeps 1.
    int32_t nState, ePose;
    bool isRunningOff;
    Rule atRule[3];
};
// Each row's death target follows its pose, and its "done" target is the posture being reached.
const PostureChange kPostureChanges[] = {
    {kToKneel, 0, true, {{kNone, kGround, kFall}, {kAny, kDie, kKneelDie}, {kAny, kDone, kKneelState}}},
    {kToStand, 0, true, {{kNone, kGround, kFall}, {kAny, kDie, kKneelDie}, {kAny, kDone, kStand}}},
    {kToLie, 2, false, {{kNone, kGround, kFall}, {kAny, kDie, kLieDie}, {kAny, kDone, kLieDown}}},
    {kLieToStand, 2, false, {{kNone, kGround, kFall}, {kAny, kDie, kLieDie}, {kAny, kDone, kStand}}},
    {kKneelToLie, 1, false, {{kNone, kGround, kFall}, {kAny, kDie, kKneelDie}, {kAny, kDone, kLieDown}}},
};

// Linear search by state id; null for any state not in kPostureChanges.
const PostureChange* PostureChangeOf(int32_t state) {
    for (const PostureChange& p : kPostureChanges)
        if (p.nState == state) return &p;
    return nullptr;
}

// For a state missing from the table nothing is set and pfState still points at this entry
// function. Otherwise pfState is replaced so later calls run the rule checks instead of restarting
// the animation.
int32_t EnterPostureChange(State* state, void* owner, StateFn run) {
    QTask* soldier = TaskOf(owner);
    const PostureChange* p = PostureChangeOf(state->nStateState);
    if (!p) return 0;
    Human_Get(soldier)->ePose = p->ePose;
    // Only the changes to or from kneeling switch running off.
    if (p->isRunningOff) Human_SetRunning(soldier, 0);
    Play(soldier, p->nState);
    Human_DisableDeltaTranslation(soldier);
    state->pfState = run;
    return 0;
}

int32_t RunPostureChange(State* state, void* owner) {
    const PostureChange* p = PostureChangeOf(state->nStateState);
    // Only the three table rules apply, so hits and movement signals are ignored until the change
    // ends.
    if (p) Apply(state, TaskOf(owner), p->atRule);
    return 0;
}

// Releasing kneel and any move signal both lead to kneel to stand. Death here uses the kneel death
// states.
const Rule kKneelRules[] = {
    {kNone, kGround, kFall}, {kAny, kHit, kHitState}, {kAny, kDie, kKneelDie},
    {kAny, kLie, kKneelToLie}, {kNone, kKneel, kToStand}, {kAny, kTurn, HUMANSOLDIER_STATE_KNEEL_TURN},
    {kAny, kMove, kToStand}, {kAny, kRollL, HUMANSOLDIER_STATE_KNEEL_ROLL_LEFT},
    {kAny, kRollR, HUMANSOLDIER_STATE_KNEEL_ROLL_RIGHT},
};
// Releasing turn returns to kneel only after the kneel-release test, so dropping both goes to
// kneel to stand.
const Rule kKneelTurnRules[] = {
    {kNone, kGround, kFall},   {kAny, kHit, kHitState},  {kAny, kDie, kKneelDie},  {kAny, kLie, kKneelToLie},
    {kNone, kKneel, kToStand}, {kNone, kTurn, kKneelState}, {kAny, kMove, kToStand},
};
// Hits use the lying hit state, and releasing lie down starts getting up. Fire and reload are
// tried last, so an interrupt wins over them.
const Rule kLieDownRules[] = {
    {kNone, kGround, kFall}, {kAny, kHit, kLieHit}, {kAny, kDie, kLieDie}, {kNone, kLie, kLieToStand},
    {kAny, kFire, HUMANSOLDIER_STATE_LIE_DOWN_FIRE}, {kAny, kReload, HUMANSOLDIER_STATE_LIE_DOWN_RELOAD},
};
// Death is tested before the ground here. RunStateLieDownFire walks this table itself so it can
// release the trigger before each change.
const Rule kLieDownFireRules[] = {
    {kAny, kDie, kLieDie}, {kNone, kGround, kFall}, {kAny, kHit, kLieHit},
};
const Rule kLieDownReloadRules[] = {
    {kNone, kGround, kFall}, {kAny, kHit, kLieHit}, {kAny, kDie, kLieDie},
};
// Only hit and death interrupt a fall; landing is handled in HumanSoldier_RunStateFall.
const Rule kFallRules[] = {
    {kAny, kHit, kHitState}, {kAny, kDie, kDieState},
};

// Plays the animation for the current state id itself, so each tense run plays its own direction.
void EnterTenseRun(State* state, QTask* soldier, StateFn run) {
    Human_Get(soldier)->ePose = 0;
    Human_SetRunning(soldier, 1);
    Play(soldier, state->nStateState);
    Human_EnableDeltaTranslation(soldier);
    state->pfState = run;
}

// index must be 0 to 3; it is not checked. The move happens before the rule tests, so the tick
// that leaves the state still moves the body.
int32_t RunTenseRun(State* state, QTask* soldier, int32_t index) {
    const TenseRun& t = kTenseRuns[index];
    Move(soldier, t.vSpeed, t.vAngle, true);
    if (!Apply(state, soldier, kMovingRules)) Apply(state, soldier, t.atRule);
    return 0;
}

// All four rolls take the kneeling pose (1), including the standing ones, since a roll always ends
// in kneel.
void EnterRoll(State* state, QTask* soldier) {
    Human_Get(soldier)->ePose = 1;
    HumanAnim_ClearUpperBodyAnimation(soldier, 0.0f);
    SetFullBodyFlag(soldier);
    Play(soldier, state->nStateState);
    Human_EnableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateRoll;
}

// The weapon's first fire slot stops firing.
void ReleaseFire(QTask* soldier) {
    // Nothing happens when the human has no weapon handler.
    if (WeaponHandler* w = Human_Get(soldier)->ptWeapon) Weapon_ReleaseFire(w, 0);
}

// The material's landing sound where the body touched down.
void LandingSound(QTask* soldier) {
    // No sound plays without a front ground material, when its land sound name is empty, without a
    // dynamic task, or when the sound cannot be created. The sound is placed at the ground trace's
    // hit point.
    const Human* h = Human_Get(soldier);
    const GameMaterial* material = h->tGroundTrace.ptFrontMaterial;
    if (!material || material->zLandSound[0] == '\0') return;
    QTask* parent = Level_GetDynamicQTask();
    if (!parent) return;
    if (QTask* sound = SoundSys_NewSoundFn(parent, material->zLandSound))
        SoundSys_SetSoundPosition(sound, &h->tGroundTrace.vHitPoint);
}

}  // namespace

// ---- Tables and the change operation ----

void HumanSoldier_InitAnimStateIndexes() {
    // A counted run maps slot i to nFirstAnim + i, and a listed run uses anAnim[i]. Example: state
    // 45 is in {43, 6, 187} and gets 187 + 2 = 189. State 100 is in the listed run starting at 95,
    // slot 5, and gets 59.
    for (const AnimRun& r : kAnimRuns)
        for (int32_t i = 0; i < r.nCount; ++i)
            HumanSoldier_atStateData[r.nFirstState + i] = r.nFirstAnim < 0 ? r.anAnim[i] : r.nFirstAnim + i;
}

void HumanSoldier_InitStateFunctions() {
    // Both tables are cleared first, so any id not listed below has no entry function and every
    // state has no exit function.
    for (StateFn& f : HumanSoldier_apfState) f = nullptr;
    for (StateFn& f : HumanSoldier_apfExitState) f = nullptr;
    struct Entry {
        int32_t nFirst, nLast;
        StateFn pfInit;
    };
    // The numeric ids must match the HUMANSOLDIER_STATE_* values the rule tables use; nothing here
    // checks that. The die rows fill whole ranges with one entry function each.
    const Entry entries[] = {
        {0, 0, HumanSoldier_InitStateStand},
        {1, 1, HumanSoldier_InitStateStandTurn},
        {5, 5, HumanSoldier_InitStateRunForward},
        {6, 6, HumanSoldier_InitStateWalkForward},
        {8, 8, HumanSoldier_InitStateStandRollLeft},
        {9, 9, HumanSoldier_InitStateStandRollRight},
        {12, 12, HumanSoldier_InitStateStandThrowGrenade},
        {14, 14, HumanSoldier_InitStateStandCloseCombat},
        {19, 19, HumanSoldier_InitStateStandToKneel},
        {20, 20, HumanSoldier_InitStateKneelToStand},
        {21, 21, HumanSoldier_InitStateStandToLieDown},
        {22, 22, HumanSoldier_InitStateLieDownToStand},
        {23, 23, HumanSoldier_InitStateTenseRunForward},
        {24, 24, HumanSoldier_InitStateTenseRunLeft},
        {25, 25, HumanSoldier_InitStateTenseRunRight},
        {26, 26, HumanSoldier_InitStateTenseRunBackward},
        {27, 27, HumanSoldier_InitStateKneel},
        {29, 29, HumanSoldier_InitStateKneelTurn},
        {30, 30, HumanSoldier_InitStateKneelRollLeft},
        {31, 31, HumanSoldier_InitStateKneelRollRight},
        {35, 35, HumanSoldier_InitStateKneelToLieDown},
        {36, 36, HumanSoldier_InitStateLieDown},
        {37, 37, HumanSoldier_InitStateLieDownFire},
        {38, 38, HumanSoldier_InitStateLieDownReload},
        {39, 39, HumanSoldier_InitStateFall},
        {40, 40, HumanSoldier_InitStateSilentKill},
        {41, 41, HumanSoldier_InitStateHit},
        {42, 42, HumanSoldier_InitStateLieDownHit},
        {HUMANSOLDIER_STATE_LIE_DOWN_DIE_FIRST, HUMANSOLDIER_STATE_LIE_DOWN_DIE_LAST, HumanSoldier_InitStateLieDownDie},
        {HUMANSOLDIER_STATE_KNEEL_DIE_FIRST, HUMANSOLDIER_STATE_KNEEL_DIE_LAST, HumanSoldier_InitStateKneelDie},
        {HUMANSOLDIER_STATE_DIE_FIRST, HUMANSOLDIER_STATE_DIE_LAST, HumanSoldier_InitStateDie},
        {84, 84, HumanSoldier_InitStateStandAction},
        {85, 85, HumanSoldier_InitStateStationaryGun},
        {86, 86, HumanSoldier_InitStateDoor},
        {100, 100, HumanSoldier_InitStateStandPressSwitch},
        {101, 101, HumanSoldier_InitStateDead},
    };
    for (const Entry& e : entries)
        for (int32_t n = e.nFirst; n <= e.nLast; ++n) HumanSoldier_apfState[n] = e.pfInit;
}

void HumanSoldier_ChangeState(State* state, int32_t next, void* soldier) {
    // The exit function runs while nStateState still names the old state. It is skipped when there
    // is no exit table, no exit function, or the old id is out of range.
    if (state->apfExitState && state->nStateState >= 0 && state->nStateState < HUMANSOLDIER_NUM_STATES &&
        state->apfExitState[state->nStateState])
        state->apfExitState[state->nStateState](state, soldier);
    state->nStatePreviousState = state->nStateState;
    state->nStateState = next;
    const bool isKnown = next >= 0 && next < HUMANSOLDIER_NUM_STATES;
    // An unknown id or missing entry table leaves pfState null, so nothing more runs for this
    // state.
    state->pfState = state->apfState && isKnown ? state->apfState[next] : nullptr;
    // Calling the entry function here lets it replace pfState with its run function before control
    // returns to the caller.
    if (state->pfState) state->pfState(state, soldier);
}

void HumanSoldier_ClearFullBodyFlag(QTask* soldier) {
    uint32_t& flags = HumanSoldier_Get(soldier)->bSoldierFlags;
    // Repeated calls are cheap: the upper-body animation is cleared only when the flag was set.
    if (!(flags & HUMANSOLDIER_FLAG_FULL_BODY)) return;
    flags &= ~HUMANSOLDIER_FLAG_FULL_BODY;
    HumanAnim_ClearUpperBodyAnimation(soldier, 0.0f);
}

// ---- Standing and turning ----

int32_t HumanSoldier_InitStateStand(State* state, void* owner) {
    // Stand serves two run functions. With the tense bit set it plays the tense lower-body
    // animation and uses the tense rules; otherwise it plays the plain stand.
    QTask* soldier = TaskOf(owner);
    Human* h = Human_Get(soldier);
    h->ePose = 0;
    Human_SetRunning(soldier, 0);
    HumanSoldier_ClearFullBodyFlag(soldier);
    if (state->bStateSignal & kTense) {
        Play(soldier, HUMANSOLDIER_ANIMSTATE_TENSE_LOWER_BODY);
        state->pfState = HumanSoldier_RunStateStandTense;
    } else {
        // The blend is used only when the soldier has an AI and its isFirstUpdate is set; with no
        // AI the stand starts with blend 0.
        const bool isSettled = h->ptHumanAI && HumanAI_Get(h->ptHumanAI)->isFirstUpdate;
        Play(soldier, HUMANSOLDIER_STATE_STAND, isSettled ? kTurnBlend : 0.0f);
        state->pfState = HumanSoldier_RunStateStand;
    }
    Human_DisableDeltaTranslation(soldier);
    return 0;
}
int32_t HumanSoldier_RunStateStand(State* state, void* owner) {
    Apply(state, TaskOf(owner), kStandRules);
    return 0;
}
int32_t HumanSoldier_RunStateStandTense(State* state, void* owner) {
    Apply(state, TaskOf(owner), kStandTenseRules);
    return 0;
}

// Unlike stand, the turn leaves the full-body flag as it is and always blends in.
int32_t HumanSoldier_InitStateStandTurn(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Human_Get(soldier)->ePose = 0;
    Human_SetRunning(soldier, 0);
    Play(soldier, HUMANSOLDIER_STATE_STAND_TURN, kTurnBlend);
    Human_DisableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateStandTurn;
    return 0;
}
int32_t HumanSoldier_RunStateStandTurn(State* state, void* owner) {
    Apply(state, TaskOf(owner), kStandTurnRules);
    return 0;
}

// ---- Running and walking ----

int32_t HumanSoldier_InitStateRunForward(State* state, void* owner) {
    // The flag is cleared first, then set again only for a whole-body run. Example: a pistol whose
    // animation 4 is named with "pistol" plays the full-body run and drops the upper-body
    // animation.
    QTask* soldier = TaskOf(owner);
    Human_Get(soldier)->ePose = 0;
    Human_SetRunning(soldier, 1);
    HumanSoldier_ClearFullBodyFlag(soldier);
    if (IsFullBodyAnimation(soldier, kAnimRunFullBody)) {
        SetFullBodyFlag(soldier);
        HumanAnim_ClearUpperBodyAnimation(soldier, 0.0f);
        Play(soldier, HUMANSOLDIER_ANIMSTATE_RUN_FULL_BODY);
    } else {
        Play(soldier, HUMANSOLDIER_STATE_RUN_FORWARD);
    }
    Human_EnableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateRunForward;
    return 0;
}
// Moves before the rule tests, and every change out of running clears the full-body flag.
int32_t HumanSoldier_RunStateRunForward(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Move(soldier, kRunSpeed, kAngleForward, true);
    Apply(state, soldier, kRunRules, true);
    return 0;
}

int32_t HumanSoldier_InitStateWalkForward(State* state, void* owner) {
    // The same walk animation id plays either way; only the full-body flag and the upper-body
    // clearing depend on the test.
    QTask* soldier = TaskOf(owner);
    const bool isFullBody = IsFullBodyAnimation(soldier, kAnimWalk);
    Play(soldier, HUMANSOLDIER_ANIMSTATE_WALK);
    if (isFullBody) {
        SetFullBodyFlag(soldier);
        HumanAnim_ClearUpperBodyAnimation(soldier, 0.0f);
    } else {
        HumanSoldier_ClearFullBodyFlag(soldier);
    }
    Human_Get(soldier)->ePose = 0;
    Human_SetRunning(soldier, 0);
    Human_EnableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateWalkForward;
    return 0;
}
// Like running, any change out of walking clears the full-body flag.
int32_t HumanSoldier_RunStateWalkForward(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Move(soldier, kWalkSpeed, kAngleForward, true);
    Apply(state, soldier, kWalkRules, true);
    return 0;
}

int32_t HumanSoldier_InitStateTenseRunForward(State* state, void* owner) {
    EnterTenseRun(state, TaskOf(owner), HumanSoldier_RunStateTenseRunForward);
    return 0;
}
int32_t HumanSoldier_RunStateTenseRunForward(State* state, void* owner) { return RunTenseRun(state, TaskOf(owner), 0); }
int32_t HumanSoldier_InitStateTenseRunLeft(State* state, void* owner) {
    EnterTenseRun(state, TaskOf(owner), HumanSoldier_RunStateTenseRunLeft);
    return 0;
}
int32_t HumanSoldier_RunStateTenseRunLeft(State* state, void* owner) { return RunTenseRun(state, TaskOf(owner), 1); }
int32_t HumanSoldier_InitStateTenseRunRight(State* state, void* owner) {
    EnterTenseRun(state, TaskOf(owner), HumanSoldier_RunStateTenseRunRight);
    return 0;
}
int32_t HumanSoldier_RunStateTenseRunRight(State* state, void* owner) { return RunTenseRun(state, TaskOf(owner), 2); }
int32_t HumanSoldier_InitStateTenseRunBackward(State* state, void* owner) {
    EnterTenseRun(state, TaskOf(owner), HumanSoldier_RunStateTenseRunBackward);
    return 0;
}
int32_t HumanSoldier_RunStateTenseRunBackward(State* state, void* owner) {
    return RunTenseRun(state, TaskOf(owner), 3);
}

// ---- Rolls ----

int32_t HumanSoldier_InitStateStandRollLeft(State* state, void* owner) {
    EnterRoll(state, TaskOf(owner));
    return 0;
}
int32_t HumanSoldier_InitStateStandRollRight(State* state, void* owner) {
    EnterRoll(state, TaskOf(owner));
    return 0;
}
int32_t HumanSoldier_InitStateKneelRollLeft(State* state, void* owner) {
    EnterRoll(state, TaskOf(owner));
    return 0;
}
int32_t HumanSoldier_InitStateKneelRollRight(State* state, void* owner) {
    EnterRoll(state, TaskOf(owner));
    return 0;
}
// The direction comes from the state id, so the two left rolls go left and every other roll goes
// right. The speed is unscaled.
int32_t HumanSoldier_RunStateRoll(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    const bool isLeft = state->nStateState == HUMANSOLDIER_STATE_STAND_ROLL_LEFT ||
                        state->nStateState == HUMANSOLDIER_STATE_KNEEL_ROLL_LEFT;
    Move(soldier, kRollSpeed, isLeft ? kAngleLeft : kAngleRight, false);
    Apply(state, soldier, kRollRules);
    return 0;
}

// ---- Posture changes ----

int32_t HumanSoldier_InitStateStandToKneel(State* state, void* owner) {
    return EnterPostureChange(state, owner, HumanSoldier_RunStateStandToKneel);
}
int32_t HumanSoldier_RunStateStandToKneel(State* state, void* owner) { return RunPostureChange(state, owner); }
int32_t HumanSoldier_InitStateKneelToStand(State* state, void* owner) {
    return EnterPostureChange(state, owner, HumanSoldier_RunStateKneelToStand);
}
int32_t HumanSoldier_RunStateKneelToStand(State* state, void* owner) { return RunPostureChange(state, owner); }
int32_t HumanSoldier_InitStateStandToLieDown(State* state, void* owner) {
    return EnterPostureChange(state, owner, HumanSoldier_RunStateStandToLieDown);
}
int32_t HumanSoldier_RunStateStandToLieDown(State* state, void* owner) { return RunPostureChange(state, owner); }
int32_t HumanSoldier_InitStateLieDownToStand(State* state, void* owner) {
    return EnterPostureChange(state, owner, HumanSoldier_RunStateLieDownToStand);
}
int32_t HumanSoldier_RunStateLieDownToStand(State* state, void* owner) {
    // Getting up from the ground runs at double speed.
    HumanAnim_ScaleAnimationTimeStep(TaskOf(owner), 2.0f);
    return RunPostureChange(state, owner);
}
int32_t HumanSoldier_InitStateKneelToLieDown(State* state, void* owner) {
    return EnterPostureChange(state, owner, HumanSoldier_RunStateKneelToLieDown);
}
int32_t HumanSoldier_RunStateKneelToLieDown(State* state, void* owner) { return RunPostureChange(state, owner); }

// ---- Kneeling ----

int32_t HumanSoldier_InitStateKneel(State* state, void* owner) {
    // Plays the kneeling lower-body animation so the upper body stays free for other animations.
    QTask* soldier = TaskOf(owner);
    Human_Get(soldier)->ePose = 1;
    Play(soldier, HUMANSOLDIER_ANIMSTATE_KNEEL_LOWER_BODY);
    Human_DisableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateKneel;
    return 0;
}
int32_t HumanSoldier_RunStateKneel(State* state, void* owner) {
    Apply(state, TaskOf(owner), kKneelRules);
    return 0;
}
int32_t HumanSoldier_InitStateKneelTurn(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Human_Get(soldier)->ePose = 1;
    Play(soldier, HUMANSOLDIER_STATE_KNEEL_TURN);
    Human_DisableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateKneelTurn;
    return 0;
}
int32_t HumanSoldier_RunStateKneelTurn(State* state, void* owner) {
    Apply(state, TaskOf(owner), kKneelTurnRules);
    return 0;
}

// ---- Lying ----

int32_t HumanSoldier_InitStateLieDown(State* state, void* owner) {
    // Clears the upper body on entry. Unlike the other pose states it leaves delta translation
    // unchanged.
    QTask* soldier = TaskOf(owner);
    Human_Get(soldier)->ePose = 2;
    HumanAnim_ClearUpperBodyAnimation(soldier, 0.0f);
    Play(soldier, HUMANSOLDIER_STATE_LIE_DOWN);
    state->pfState = HumanSoldier_RunStateLieDown;
    return 0;
}
int32_t HumanSoldier_RunStateLieDown(State* state, void* owner) {
    Apply(state, TaskOf(owner), kLieDownRules);
    return 0;
}

int32_t HumanSoldier_InitStateLieDownFire(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Play(soldier, HUMANSOLDIER_STATE_LIE_DOWN_FIRE);
    Human_DisableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateLieDownFire;
    return 0;
}
// Interrupts are checked first, and each one releases the trigger before the change. Otherwise the
// weapon fires on every call while the fire channel is non-zero. The state returns to lying only
// once the animation is done and the channel is zero. Example: channel 1.0 with done set keeps
// firing and stays.
int32_t HumanSoldier_RunStateLieDownFire(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    for (const Rule& r : kLieDownFireRules) {
        if (!Matches(r, state->bStateSignal)) continue;
        ReleaseFire(soldier);
        HumanSoldier_ChangeState(state, r.nTarget, soldier);
        return 0;
    }
    Human* h = Human_Get(soldier);
    const bool isFireHeld = h->avChannel[HUMANSOLDIER_CHANNEL_FIRE] != 0.0f;
    if (isFireHeld && h->ptWeapon) Weapon_Fire(h->ptWeapon, 0);
    if ((state->bStateSignal & kDone) && !isFireHeld) {
        ReleaseFire(soldier);
        HumanSoldier_ChangeState(state, HUMANSOLDIER_STATE_LIE_DOWN, soldier);
    }
    return 0;
}

int32_t HumanSoldier_InitStateLieDownReload(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Play(soldier, HUMANSOLDIER_STATE_LIE_DOWN_RELOAD);
    Human_DisableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateLieDownReload;
    return 0;
}
// The reload is applied only when the animation finishes uninterrupted; a fall, hit or death
// leaves without reloading.
int32_t HumanSoldier_RunStateLieDownReload(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    if (Apply(state, soldier, kLieDownReloadRules) || !(state->bStateSignal & kDone)) return 0;
    if (WeaponHandler* w = Human_Get(soldier)->ptWeapon) Weapon_Reload(w);
    HumanSoldier_ChangeState(state, HUMANSOLDIER_STATE_LIE_DOWN, soldier);
    return 0;
}

// ---- Falling ----

int32_t HumanSoldier_InitStateFall(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Human* h = Human_Get(soldier);
    h->ePose = 0;
    Human_SetRunning(soldier, 0);
    Play(soldier, HUMANSOLDIER_STATE_FALL);
    // Copying the total speed into tSpeed carries the body's current motion into the fall.
    h->tSpeed = h->tTotalSpeed;
    Human_EnableDeltaTranslation(soldier);
    state->pfState = HumanSoldier_RunStateFall;
    return 0;
}
// Air control runs every call, before the tests. On landing the landing sound plays, tSpeed is
// zeroed so no momentum carries over, and the soldier goes to stand.
int32_t HumanSoldier_RunStateFall(State* state, void* owner) {
    QTask* soldier = TaskOf(owner);
    Human_InAirControl(soldier);
    if (Apply(state, soldier, kFallRules) || !(state->bStateSignal & kGround)) return 0;
    LandingSound(soldier);
    Human_Get(soldier)->tSpeed = Real32x3{0.0f, 0.0f, 0.0f};
    HumanSoldier_ChangeState(state, HUMANSOLDIER_STATE_STAND, soldier);
    return 0;
}
