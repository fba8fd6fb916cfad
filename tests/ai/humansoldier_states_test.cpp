// The soldier's posture and movement states on a bare soldier body: the state
// tables, the transitions in their test order, what each entry sets up, the
// moves per tick and the full-body run test. The signal word is written by
// the test; the action, hit and death states are watched, not run.
#include "ai/humansoldier_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ai/humansoldier.h"
#include "ai/humansoldier_fixture.h"
#include "common/test_fire_type.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "models/hierarchy.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"

namespace {

// Short names for the bits of the signal word, so each row of the tables below fits on one line. G
// is the on-ground bit; a word without it is treated as falling, as the transition table shows.
constexpr uint32_t G = HUMANSOLDIER_SIGNAL_ON_GROUND, kHit = HUMANSOLDIER_SIGNAL_HIT, kDie = HUMANSOLDIER_SIGNAL_DIE;
constexpr uint32_t kDone = HUMANSOLDIER_SIGNAL_ANIM_DONE, W = HUMANSOLDIER_SIGNAL_WALK;
constexpr uint32_t L = HUMANSOLDIER_SIGNAL_LEFT, R = HUMANSOLDIER_SIGNAL_RIGHT;
constexpr uint32_t F = HUMANSOLDIER_SIGNAL_FORWARD, B = HUMANSOLDIER_SIGNAL_BACKWARD;
constexpr uint32_t T = HUMANSOLDIER_SIGNAL_TENSE, kTurn = HUMANSOLDIER_SIGNAL_TURN;
constexpr uint32_t kKneel = HUMANSOLDIER_SIGNAL_KNEEL_BIT, kKneelOld = HUMANSOLDIER_SIGNAL_KNEEL_OLD;
constexpr uint32_t kLie = HUMANSOLDIER_SIGNAL_LIE_DOWN, kRollL = HUMANSOLDIER_SIGNAL_ROLL_LEFT;
constexpr uint32_t kRollR = HUMANSOLDIER_SIGNAL_ROLL_RIGHT, kFire = HUMANSOLDIER_SIGNAL_FIRE;
constexpr uint32_t kReload = HUMANSOLDIER_SIGNAL_RELOAD, kSwitch = HUMANSOLDIER_SIGNAL_PRESS_SWITCH;
constexpr uint32_t kGrenade = HUMANSOLDIER_SIGNAL_GRENADE, kAction = HUMANSOLDIER_SIGNAL_STAND_ACTION;
constexpr uint32_t kCombat = HUMANSOLDIER_SIGNAL_CLOSE_COMBAT;

// The index table as listed, state by state.
constexpr int32_t kIndexTable[HUMANSOLDIER_NUM_STATES] = {
    0,   1,   2,   26,  4,   62,  13,  3,   22,  23,  78,  79,  46,  47,  48,  60,  233, 78,  78,  24,  114, 25,
    127, 62,  63,  64,  67,  100, 101, 107, 113, 112, 110, 111, 110, 115, 120, 121, 122, 0,   238, 143, 126, 187,
    188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209,
    210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 0,   21,  0,   151,
    159, 147, 155, 143, 52,  117, 163, 54,  55,  56,  57,  58,  59,  120, 60,  61,  34,  35,  36,  37,  38,  39,
    40,  41,  42,  43,  44,  144, 145, 146, 148, 149, 150, 152, 153, 154, 156, 157, 158, 160, 161, 162, 164, 165,
    166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 183, 184, 185, 186, 179, 180, 181, 182,
};

// The states other modules own: entering one is noted and the body holds there.
constexpr int32_t kWatched[] = {12, 14, 40, 41, 42, 45, 55, 71, 84, 85, 86, 100};
// State numbers of the watched states, in the order they were entered; SetUp clears it for each
// test.
std::vector<int32_t> g_entered;
// Run function installed once a watched state is entered: it does nothing, so later runs leave the
// body in that state instead of running another module's logic.
int32_t Hold(State*, void*) { return 0; }
// Stands in for the entry of every state in kWatched. By the time an entry runs, the change has
// already stored the new state in nStateState, so that is the number recorded. Installing Hold
// keeps the body in the watched state for any further run.
int32_t Watch(State* state, void*) {
    g_entered.push_back(state->nStateState);
    state->pfState = Hold;
    return 0;
}
// Number of CountExit calls; only the exit-order test installs CountExit, and it resets the hook
// straight after the change it is checking.
int32_t g_exits = 0;
int32_t CountExit(State*, void*) {
    ++g_exits;
    return 0;
}

// A soldier whose watched states are replaced by Watch, plus a bare weapon (type, item, animation
// table and one animation) that the full-body tests fill in case by case.
class SoldierStatesTest : public vaq2test::SoldierFixture {
protected:
    void SetUp() override {
        SoldierFixture::SetUp();
        // When the fixture skipped for lack of hierarchies, nothing below runs, so the global
        // entry table is left as it was.
        if (IsSkipped()) return;
        // HumanSoldier_apfState is a global table, so TearDown must restore it or later tests
        // would still enter Watch.
        for (int32_t n : kWatched) HumanSoldier_apfState[n] = Watch;
        g_entered.clear();
        g_exits = 0;
        body_ = soldier_;
        // An identity rotation: the body's frame matches the world's, so the move test can read
        // forward as +y straight from tDeltaTranslation.
        h_->tBoneDynCubeObj.tModelObj.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        // Unscaled moves, unless a test sets the scale itself, as the move test does with 0.5.
        s_->vMovementSpeedScale = 1.0f;
    }
    void TearDown() override {
        // ptCurrent may point at bareItem_, a member of this fixture; it is cleared here so the
        // weapon keeps no pointer into the fixture once it is gone.
        if (h_ && h_->ptWeapon && h_->ptWeapon->ptCurrent == &bareItem_) h_->ptWeapon->ptCurrent = nullptr;
        // Refills the entry table with the game's entries, undoing the Watch hooks that SetUp
        // installed.
        HumanSoldier_InitStateFunctions();
        SoldierFixture::TearDown();
    }

    // Reduces the flag to 0 or 1 so it compares directly with the int columns of the tables.
    int32_t FullBody() const { return (s_->bSoldierFlags & HUMANSOLDIER_FLAG_FULL_BODY) ? 1 : 0; }

    // A current weapon of the kind and animation name whose animation for
    // the id is named so (no animation with a null name).
    void HoldWeapon(int32_t kind, const char* weaponAnimName, int32_t animId, const char* animName) {
        // The kind decides which name patterns count as a full-body run, as the full-body cases
        // show.
        bareType_.eWeaponType = kind;
        // snprintf truncates a name that is too long for the buffer and always writes the
        // terminator.
        std::snprintf(bareType_.zAnimationName, sizeof(bareType_.zAnimationName), "%s", weaponAnimName);
        bareAnim_.zName = animName;
        bareTable_.ptHierarchy = Human_GetHierarchy(body_);
        // A null name leaves no animation for the id, so the case "no animation for the id" needs
        // no Anim at all.
        bareTable_.aptAnim[animId] = animName ? &bareAnim_ : nullptr;
        // Only slot 0 of the type's table array is filled; the states read the animation for an id
        // through it.
        bareType_.aptAnimTable[0] = &bareTable_;
        bareItem_.ptWeaponType = &bareType_;
        ASSERT_NE(h_->ptWeapon, nullptr);
        // The item is made current directly, without enabling it in the inventory; an ASSERT
        // failure above returns before this line.
        h_->ptWeapon->ptCurrent = &bareItem_;
    }

    // Always soldier_; the name reads as the body the states act on.
    QTask* body_ = nullptr;
    WeaponType bareType_{};
    WeaponItem bareItem_{};
    WeaponTypeAnim bareTable_{};
    Anim bareAnim_{};
};

// Checks the index table and the empty exit table before the entries are refilled, then lists
// which states have an entry once they are. The refill comes first because SetUp put Watch into
// the watched slots, and the pointer checks below need the game's own functions.
TEST_F(SoldierStatesTest, TablesHoldTheListedEntriesAndIndexes) {
    for (int32_t n = 0; n < HUMANSOLDIER_NUM_STATES; ++n) {
        EXPECT_EQ(HumanSoldier_atStateData[n], kIndexTable[n]) << "state " << n;
        EXPECT_EQ(HumanSoldier_apfExitState[n], nullptr) << "state " << n;
    }
    HumanSoldier_InitStateFunctions();
    std::vector<int32_t> withEntry;
    for (int32_t n = 0; n < HUMANSOLDIER_NUM_STATES; ++n)
        if (HumanSoldier_apfState[n]) withEntry.push_back(n);
    // Every state not listed here has no entry; states 43 to 83 are added by the loop below, and
    // 84 to 86, 100 and 101 after it.
    std::vector<int32_t> listed = {0, 1, 5, 6, 8, 9, 12, 14, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 35, 36, 37,
                                   38, 39, 40, 41, 42};
    for (int32_t n = 43; n <= 83; ++n) listed.push_back(n);
    for (int32_t n : {84, 85, 86, 100, 101}) listed.push_back(n);
    EXPECT_EQ(withEntry, listed);
    // States 64 and 83 share one entry, as the message says for every death state.
    EXPECT_EQ(HumanSoldier_apfState[64], HumanSoldier_apfState[83]) << "one entry serves every death state";
    EXPECT_EQ(HumanSoldier_apfState[0], HumanSoldier_InitStateStand);
    // ptStateAnimData points at the index table itself, not at a copy of it.
    EXPECT_EQ(h_->ptStateAnimData, HumanSoldier_atStateData) << "the body plays through the index table";
}

// The exit is installed only after kneel has been entered, so it runs once, on the change away
// from kneel. After that change the previous state must be kneel and the new entry must already
// have run (pose 2 for stand to lie down). Entering stand and then hit adds only hit to g_entered,
// because stand is not watched.
TEST_F(SoldierStatesTest, ChangeRunsTheExitThenNotesThePreviousAndEntersAtOnce) {
    Enter(HUMANSOLDIER_STATE_KNEEL, G | kKneel);
    // The run function is installed by the entry, not by the change itself.
    EXPECT_EQ(h_->tState.pfState, HumanSoldier_RunStateKneel) << "the entry installed its run";
    HumanSoldier_apfExitState[HUMANSOLDIER_STATE_KNEEL] = CountExit;
    Enter(HUMANSOLDIER_STATE_STAND_TO_LIE_DOWN);
    // Reset at once so the stand and hit changes below count no further exits.
    HumanSoldier_apfExitState[HUMANSOLDIER_STATE_KNEEL] = nullptr;
    EXPECT_EQ(g_exits, 1);
    EXPECT_EQ(h_->tState.nStatePreviousState, HUMANSOLDIER_STATE_KNEEL);
    EXPECT_EQ(State(), HUMANSOLDIER_STATE_STAND_TO_LIE_DOWN);
    EXPECT_EQ(h_->ePose, 2);
    Enter(HUMANSOLDIER_STATE_STAND);
    Enter(HUMANSOLDIER_STATE_HIT);
    EXPECT_EQ(g_entered, std::vector<int32_t>{HUMANSOLDIER_STATE_HIT});
}

// From a state entered on one word, one run on another leads to the expected state.
struct Transition {
    // The label printed when the check fails.
    const char* zWhat;
    // The state entered before the run.
    int32_t nFrom;
    // bEntry is the word in force while the state is entered; bRun is the word for the one run.
    uint32_t bEntry, bRun;
    // The state the run must leave the body in.
    int32_t nExpected;
};

// The rows encode the order in which each run tests its bits. From stand, a word without G falls
// (39) before anything else; with G, a hit (41) wins over a death (71), and a death wins over
// kneeling (19). Where the expected state is one of the watched ones (12, 14, 41, 42, 45, 55, 71,
// 84, 100), Watch only notes it and holds the body there, so the result is simply that state
// number. Standing kneels on either kneel bit, while running kneels only on kKneel.
const Transition kTransitions[] = {
    {"standing still stays", 0, G, G, 0},
    {"not on ground falls before anything", 0, G, kHit | kDie | F, 39},
    {"a hit comes before a death", 0, G, G | kHit | kDie, 41},
    {"a death comes before kneeling", 0, G, G | kDie | kKneel, 71},
    {"either kneel bit kneels", 0, G, G | kKneelOld, 19},
    {"kneel before lie down", 0, G, G | kKneel | kLie, 19},
    {"lie down before a grenade", 0, G, G | kLie | kGrenade, 21},
    {"grenade before stand action", 0, G, G | kGrenade | kAction, 12},
    {"stand action before close combat", 0, G, G | kAction | kCombat, 84},
    {"close combat before turning", 0, G, G | kCombat | kTurn, 14},
    {"turn before press switch", 0, G, G | kTurn | kSwitch, 1},
    {"press switch before moving", 0, G, G | kSwitch | L, 100},
    {"forward and left: left is tested first", 0, G, G | F | L, 24},
    {"right", 0, G, G | R | F, 25},
    {"backward", 0, G, G | B | F | T, 26},
    {"tense forward", 0, G, G | F | T | W, 23},
    {"forward walking", 0, G, G | F | W, 6},
    {"forward running", 0, G, G | F, 5},
    {"roll left only when nothing else", 0, G, G | kRollL | kRollR, 8},
    {"roll right", 0, G, G | kRollR, 9},
    {"tense stand stays tense", 0, G | T, G | T | kTurn, 0},
    {"tense stand ignores a roll", 0, G | T, G | T | kRollL, 0},
    {"tense stand runs left", 0, G | T, G | T | L, 24},
    {"tense stand presses a switch first", 0, G | T, G | T | F | kSwitch, 100},
    {"tense stand: moving without tense stands", 0, G | T, G | L, 0},
    {"turning stays while asked", 1, G, G | kTurn, 1},
    {"turning ends without a request", 1, G, G, 0},
    {"turning: tense stands", 1, G, G | T | kTurn | F, 0},
    {"turning: forward walking", 1, G, G | kTurn | F | W, 6},
    {"turning: forward before left", 1, G, G | F | L, 5},
    {"run stays while forward", 5, G | F, G | F, 5},
    {"run: only kneel bit 13 kneels", 5, G | F, G | F | kKneelOld, 5},
    {"run: kneel bit 13", 5, G | F, G | F | kKneel, 19},
    {"run: tense before walk", 5, G | F, G | F | T | W, 23},
    {"run: walk", 5, G | F, G | F | W, 6},
    {"run: stop", 5, G | F, G, 0},
    {"walk stays while forward and walk", 6, G | F | W, G | F | W, 6},
    {"walk: left before tense", 6, G | F | W, G | L | T, 24},
    {"walk: tense", 6, G | F | W, G | F | W | T, 23},
    {"walk: forward without walk runs", 6, G | F | W, G | F, 5},
    {"walk: stop", 6, G | F | W, G | W, 0},
    {"tense forward stays", 23, G | T | F, G | T | F, 23},
    {"tense forward: switch", 23, G | T | F, G | T | F | kSwitch, 100},
    {"tense forward: without tense stands", 23, G | T | F, G | F, 0},
    {"tense left stays", 24, G | T | L, G | T | L, 24},
    {"tense left: backward first", 24, G | T | L, G | T | L | B | F, 26},
    {"tense left: roll while left and tense", 24, G | T | L, G | T | L | kRollL, 8},
    {"tense left: no roll without tense", 24, G | T | L, G | L | kRollL, 0},
    {"tense left: no roll without left", 24, G | T | L, G | T | kRollL, 0},
    {"tense right: roll right", 25, G | T | R, G | T | R | kRollR, 9},
    {"tense right: left first", 25, G | T | R, G | T | R | L, 24},
    {"tense backward never rolls", 26, G | T | B, G | T | B | kRollL | kRollR, 26},
    {"tense backward: forward", 26, G | T | B, G | T | B | F, 23},
    {"tense run: a hit interrupts", 24, G | T | L, G | T | L | kHit, 41},
    {"tense run: lie down", 25, G | T | R, G | T | R | kLie, 21},
    {"roll goes on", 8, G, G | kRollL, 8},
    {"roll ignores a hit", 9, G, G | kHit, 9},
    {"roll: death kneels to die", 30, G, G | kHit | kDie, 55},
    {"roll: done kneels", 31, G, G | kDone, 27},
    {"roll: falling", 8, G, kDone, 39},
    {"stand to kneel ignores a hit", 19, G, G | kHit, 19},
    {"stand to kneel: death", 19, G, G | kHit | kDie, 55},
    {"stand to kneel: done", 19, G, G | kDone, 27},
    {"kneel to stand: done", 20, G, G | kDone, 0},
    {"kneel to stand: falling", 20, G, kDie | kDone, 39},
    {"stand to lie down: death", 21, G, G | kDie, 45},
    {"stand to lie down: done", 21, G, G | kDone | kHit, 36},
    {"lie down to stand: death", 22, G, G | kDie, 45},
    {"lie down to stand: done", 22, G, G | kDone, 0},
    {"kneel to lie down: death", 35, G, G | kDie, 55},
    {"kneel to lie down: done", 35, G, G | kDone, 36},
    {"kneeling stays", 27, G | kKneel, G | kKneel, 27},
    {"kneeling: either kneel bit holds", 27, G | kKneel, G | kKneelOld, 27},
    {"kneeling: hit", 27, G | kKneel, G | kKneel | kHit | kDie, 41},
    {"kneeling: death", 27, G | kKneel, G | kKneel | kDie, 55},
    {"kneeling: lie down before standing", 27, G | kKneel, G | kLie, 35},
    {"kneeling: no request stands", 27, G | kKneel, G | kTurn, 20},
    {"kneeling: turn", 27, G | kKneel, G | kKneel | kTurn | F, 29},
    {"kneeling: moving stands", 27, G | kKneel, G | kKneel | B | kRollL, 20},
    {"kneeling: roll left", 27, G | kKneel, G | kKneel | kRollL, 30},
    {"kneeling: roll right", 27, G | kKneel, G | kKneel | kRollR, 31},
    {"kneel turn stays", 29, G | kKneel, G | kKneel | kTurn, 29},
    {"kneel turn: no turn kneels", 29, G | kKneel, G | kKneel | kRollL, 27},
    {"kneel turn: moving stands", 29, G | kKneel, G | kKneel | kTurn | R, 20},
    {"kneel turn: death", 29, G | kKneel, G | kKneel | kTurn | kDie, 55},
    {"lying stays", 36, G | kLie, G | kLie, 36},
    {"lying: hit", 36, G | kLie, G | kLie | kHit | kDie, 42},
    {"lying: death", 36, G | kLie, G | kLie | kDie, 45},
    {"lying: released stands up", 36, G | kLie, G | kFire, 22},
    {"lying: fire", 36, G | kLie, G | kLie | kFire | kReload, 37},
    {"lying: reload", 36, G | kLie, G | kLie | kReload, 38},
    {"lying fire: death first", 37, G | kLie | kFire, kLie | kDie | kHit, 45},
    {"lying fire: hit", 37, G | kLie | kFire, G | kLie | kHit, 42},
    {"lying reload: falling first", 38, G | kLie, kLie | kHit | kDie, 39},
    {"lying reload: waits for the animation", 38, G | kLie, G | kLie, 38},
    {"lying reload: done", 38, G | kLie, G | kLie | kDone, 36},
    {"falling goes on", 39, 0, 0, 39},
    {"falling: hit is the standing one", 39, 0, kHit | kDie, 41},
    {"falling: death is the standing one", 39, 0, kDie, 71},
    {"falling: landing stands", 39, 0, G, 0},
};

// Each case enters stand first so that every row starts from the same previous state. The ASSERT
// stops the loop if an entry leaves its own state at once, since the run would then test a
// different state.
TEST_F(SoldierStatesTest, TransitionsInTestOrder) {
    for (const Transition& t : kTransitions) {
        Enter(HUMANSOLDIER_STATE_STAND);
        Enter(t.nFrom, t.bEntry);
        ASSERT_EQ(State(), t.nFrom) << t.zWhat;
        EXPECT_EQ(Run(t.bRun), t.nExpected) << t.zWhat;
    }
}

// Tense decides which run the stand entry installs. Dropping T while tense re-enters stand with
// the plain run. A turn asked while tense returns to state 0 with the tense run rather than
// staying in the turn.
TEST_F(SoldierStatesTest, StandEntryPicksTheTenseFormAndTheStandTurnEntryTheTurn) {
    Enter(HUMANSOLDIER_STATE_STAND, G | T);
    EXPECT_EQ(h_->tState.pfState, HumanSoldier_RunStateStandTense);
    EXPECT_EQ(Run(G), 0);
    EXPECT_EQ(h_->tState.pfState, HumanSoldier_RunStateStand) << "releasing tense re-enters the plain stand";
    // A turn asked while tense: StandTurn hands over to the tense stand.
    Enter(HUMANSOLDIER_STATE_STAND_TURN);
    EXPECT_EQ(Run(G | T | kTurn), 0);
    EXPECT_EQ(h_->tState.pfState, HumanSoldier_RunStateStandTense);
}

// What each entry sets up: the pose, running, root motion and the full-body flag.
struct EntrySetup {
    // The state entered.
    int32_t nState;
    // The signal word in force during the entry.
    uint32_t bSignal;
    // The pose the entry must leave: 0 for standing, 1 for kneeling, 2 for lying, going by the
    // states in the table.
    int32_t ePose;
    // The running flag the entry must leave.
    int32_t isRunning;
    int32_t isDeltaOff;  // -1: left as it was
    // The full-body flag the entry must leave.
    int32_t isFullBody;
};

// For example, every roll (8, 9, 30, 31) takes the kneeling pose, runs, turns root motion on
// (isDeltaOff 0) and takes the whole body. Falling (39) leaves pose 0, not running and root motion
// on. Lying (36) leaves root motion unchecked.
const EntrySetup kEntries[] = {
    {0, G, 0, 0, 1, 0},       {1, G, 0, 0, 1, 0},       {5, G | F, 0, 1, 0, 0},   {6, G | F | W, 0, 0, 0, 0},
    {8, G, 1, 1, 0, 1},       {9, G, 1, 1, 0, 1},       {30, G, 1, 1, 0, 1},      {31, G, 1, 1, 0, 1},
    {19, G, 0, 0, 1, 0},      {20, G, 0, 0, 1, 0},      {21, G, 2, 1, 1, 0},      {22, G, 2, 1, 1, 0},
    {35, G, 1, 1, 1, 0},      {23, G | T | F, 0, 1, 0, 0}, {24, G | T | L, 0, 1, 0, 0}, {25, G | T | R, 0, 1, 0, 0},
    {26, G | T | B, 0, 1, 0, 0}, {27, G | kKneel, 1, 1, 1, 0}, {29, G | kKneel, 1, 1, 1, 0}, {36, G | kLie, 2, 1, -1, 0},
    {37, G | kLie, 1, 1, 1, 0}, {38, G | kLie, 1, 1, 1, 0}, {39, 0, 0, 0, 0, 0},
};

// Before each entry the body is kneeling, running and has root motion on, so a column that ends at
// 0 proves the entry cleared that field itself.
TEST_F(SoldierStatesTest, EntriesSetPoseRunningRootMotionAndFullBody) {
    for (const EntrySetup& e : kEntries) {
        // A running, kneeling body with root motion on: each entry changes only what it owns.
        h_->ePose = 1;
        Human_SetRunning(body_, 1);
        Human_EnableDeltaTranslation(body_);
        Enter(e.nState, e.bSignal);
        EXPECT_EQ(h_->ePose, e.ePose) << "state " << e.nState;
        EXPECT_EQ(h_->isRunning, e.isRunning) << "state " << e.nState;
        if (e.isDeltaOff >= 0) {
            EXPECT_EQ(h_->isDisableDeltaTranslation, e.isDeltaOff) << "state " << e.nState;
        }
        EXPECT_EQ(FullBody(), e.isFullBody) << "state " << e.nState;
        // The flags are cleared after each row so a roll's full-body flag is not carried into the
        // next entry.
        s_->bSoldierFlags = 0;
    }
}

// One tick's move of a state: speed (units per tick) and direction in the body's frame.
struct MoveCase {
    int32_t nState;
    uint32_t bSignal;
    float vSpeed;
    float vAngle;
    bool isScaled;
};

// With the scale at 0.5, scaled moves expect half of vSpeed and rolls the full amount. For
// example, a run gives y = 458.752 × 0.5 = 229.376 and x = 0. Tense left at angle π/2 gives x =
// −sin(π/2) × 267.60535 × 0.5 ≈ −133.8 and y ≈ 0, so left is −x.
TEST_F(SoldierStatesTest, MovesPerTickInTheBodysFrame) {
    const MoveCase cases[] = {
        {5, G | F, 458.752f, 0.0f, true},           {6, G | F | W, 204.8f, 0.0f, true},
        {23, G | T | F, 458.752f, 0.0f, true},      {24, G | T | L, 267.60535f, REAL32_PI / 2, true},
        {25, G | T | R, 267.60535f, -REAL32_PI / 2, true}, {26, G | T | B, 458.752f, REAL32_PI, true},
        {8, G, 382.29333f, REAL32_PI / 2, false},         {9, G, 382.29333f, -REAL32_PI / 2, false},
        {30, G, 382.29333f, REAL32_PI / 2, false},        {31, G, 382.29333f, -REAL32_PI / 2, false},
    };
    s_->vMovementSpeedScale = 0.5f;
    for (const MoveCase& c : cases) {
        Enter(c.nState, c.bSignal);
        // Zeroed before the run so the check sees only what this one run writes.
        h_->tDeltaTranslation = Real32x3{};
        // Each state must still hold after its run, or the move measured would belong to the next
        // state.
        ASSERT_EQ(Run(c.bSignal), c.nState);
        const float v = c.isScaled ? c.vSpeed * 0.5f : c.vSpeed;
        // Forward is +y; an angle turns it to the left.
        EXPECT_NEAR(h_->tDeltaTranslation.x, -std::sin(c.vAngle) * v, 0.01f) << "state " << c.nState;
        EXPECT_NEAR(h_->tDeltaTranslation.y, std::cos(c.vAngle) * v, 0.01f) << "state " << c.nState;
    }
    // Standing, kneeling and lying do not move the body themselves.
    for (int32_t state : {0, 27, 36}) {
        // The word carries both the kneel and lie bits, so the kneel and lie states keep the bits
        // they stay on. From stand the same word may lead elsewhere; only the absence of a forward
        // move is checked.
        Enter(state, G | kKneel | kLie);
        h_->tDeltaTranslation = Real32x3{};
        Run(G | kKneel | kLie);
        EXPECT_EQ(h_->tDeltaTranslation.y, 0.0f) << "state " << state;
    }
}

// The full-body run test: the weapon kind, its animation name and the name of
// the weapon's animation for the run's id.
struct FullBodyCase {
    const char* zWhat;
    int32_t eKind;
    const char* zWeaponAnimName;
    const char* zAnimName;  // null: no animation for the id
    bool isFullBody;
};

// Each case is tried with id 4 (running forward) and id 3 (walking forward). The flag is set
// before each entry, so a false result proves the entry cleared it. The rows show the name must
// match the kind (rifle for guns and shotguns, pistol for pistols) or hold the weapon's animation
// name. An empty animation name matches any name, so a pistol then runs full-body even on a
// rifle's run. Grenades never do.
TEST_F(SoldierStatesTest, RunAndWalkTakeTheWholeBodyWhenTheWeaponsAnimationIsNamedForIt) {
    const FullBodyCase cases[] = {
        {"a gun's rifle run", WEAPONTYPE_GUN, "ak", "stand_run_fwd_full_rifle", true},
        {"a shotgun counts as a rifle", WEAPONTYPE_SHOTGUN, "pump", "stand_run_fwd_full_rifle", true},
        {"a pistol with a rifle's run", WEAPONTYPE_PISTOL, "beretta", "stand_run_fwd_full_rifle", false},
        {"a pistol's own run", WEAPONTYPE_PISTOL, "beretta", "stand_run_fwd_full_pistol", true},
        {"named after the weapon's animation name", WEAPONTYPE_KNIFE, "bayonet", "run_full_bayonet", true},
        {"an empty animation name is in every name", WEAPONTYPE_PISTOL, "", "stand_run_fwd_full_rifle", true},
        {"grenades never run full-body", WEAPONTYPE_GRENADE, "", "stand_run_fwd_full_rifle", false},
        {"no animation for the id", WEAPONTYPE_GUN, "", nullptr, false},
    };
    for (const FullBodyCase& c : cases) {
        for (int32_t id : {4, 3}) {
            // Reset for each id so an animation set for the other id cannot leak into this check.
            bareTable_ = WeaponTypeAnim{};
            HoldWeapon(c.eKind, c.zWeaponAnimName, id, c.zAnimName);
            s_->bSoldierFlags = HUMANSOLDIER_FLAG_FULL_BODY;
            Enter(id == 4 ? HUMANSOLDIER_STATE_RUN_FORWARD : HUMANSOLDIER_STATE_WALK_FORWARD, G | F | W);
            EXPECT_EQ(FullBody() != 0, c.isFullBody) << c.zWhat << ", id " << id;
        }
    }
    // Without a weapon in hand the legs run alone.
    h_->ptWeapon->ptCurrent = nullptr;
    Enter(HUMANSOLDIER_STATE_RUN_FORWARD, G | F);
    EXPECT_FALSE(FullBody());
}

// The flag is set by entering the run and kept while running. Any run that leaves the state clears
// it, whether to tense running forward, to falling (F without G), or to kneeling. The same holds
// for a walk that turns tense.
TEST_F(SoldierStatesTest, TheFullBodyRunEndsOnAnyTransition) {
    HoldWeapon(WEAPONTYPE_GUN, "ak", 4, "stand_run_fwd_full_rifle");
    // Tense running and falling do not clear the flag themselves: the run does.
    for (uint32_t next : {G | F | T, F, G | F | kKneel}) {
        Enter(HUMANSOLDIER_STATE_RUN_FORWARD, G | F);
        ASSERT_TRUE(FullBody());
        EXPECT_EQ(Run(G | F), HUMANSOLDIER_STATE_RUN_FORWARD);
        EXPECT_TRUE(FullBody()) << "kept while running";
        EXPECT_NE(Run(next), HUMANSOLDIER_STATE_RUN_FORWARD);
        EXPECT_FALSE(FullBody()) << "signal " << next;
    }
    HoldWeapon(WEAPONTYPE_GUN, "ak", 3, "civilian_walk_rifle");
    Enter(HUMANSOLDIER_STATE_WALK_FORWARD, G | F | W);
    ASSERT_TRUE(FullBody());
    EXPECT_EQ(Run(G | F | W | T), HUMANSOLDIER_STATE_TENSE_RUN_FORWARD);
    EXPECT_FALSE(FullBody());
}

// A death during a roll goes to the watched kneel death (55) and keeps the flag, because no entry
// of the roll's own clears it. A roll that ends normally, reaching kneel on kDone, clears it.
TEST_F(SoldierStatesTest, ARollOwnsTheWholeBodyUntilItEnds) {
    Enter(HUMANSOLDIER_STATE_STAND_ROLL_LEFT);
    EXPECT_TRUE(FullBody());
    EXPECT_EQ(Run(G | kDie), HUMANSOLDIER_STATE_KNEEL_DIE);
    EXPECT_TRUE(FullBody()) << "the death takes the body over";
    Enter(HUMANSOLDIER_STATE_KNEEL_ROLL_RIGHT);
    EXPECT_EQ(Run(G | kDone), HUMANSOLDIER_STATE_KNEEL);
    EXPECT_FALSE(FullBody());
}

// The fall's entry copies the body's total speed, so y reads 20. One run in the air lowers z below
// −30. Landing on ground without a material zeroes x and z and goes to stand; y is not checked.
TEST_F(SoldierStatesTest, LandingStopsTheFallAndStands) {
    h_->tTotalSpeed = Real32x3{10, 20, -30};
    Enter(HUMANSOLDIER_STATE_FALL, 0);
    EXPECT_FLOAT_EQ(h_->tSpeed.y, 20.0f) << "the fall starts at the body's total speed";
    Run(0);
    EXPECT_LT(h_->tSpeed.z, -30.0f) << "falling is the in-air control";
    // On ground without a material: no sound, and the speed is gone.
    EXPECT_EQ(Run(G), HUMANSOLDIER_STATE_STAND);
    EXPECT_EQ(h_->tSpeed.x, 0.0f);
    EXPECT_EQ(h_->tSpeed.z, 0.0f);
}

// Arm points the test weapon at table_, so each id plays the animation loaded under the game's
// name. The active animation is read straight after the entry, and a null name compares as empty
// so the failure message still prints.
TEST_F(SoldierStatesTest, EntriesPlayTheirStatesAnimations) {
    Arm();
    struct Played {
        int32_t nState;
        uint32_t bSignal;
        const char* zAnim;
    };
    const Played cases[] = {
        {0, G, "stand"},
        {0, G | T, "tense_lowerbody"},
        {1, G, "stand_turn_mp_shuffle"},
        {5, G | F, "stand_run_fwd_full"},  // the test weapon's empty animation name passes
        {6, G | F | W, "civilian_walk"},
        {23, G | T | F, "stand_run_forward"},
        {24, G | T | L, "tense_run_left"},
        {26, G | T | B, "tense_run_backward"},
        {8, G, "stand_roll_left"},
        {30, G, "kneel_roll_left"},
        {31, G, "kneel_roll_right"},
        {19, G, "stand_to_kneel"},
        {20, G, "kneel_to_stand"},
        {22, G, "lie_to_stand"},
        {27, G | kKneel, "kneel_lowerbody"},
        {29, G | kKneel, "kneel_run_backward"},
        {36, G | kLie, "lie"},
        {37, G | kLie, "lie_fire"},
        {38, G | kLie, "lie_reload"},
        {39, 0, "stand"},
    };
    for (const Played& c : cases) {
        Enter(c.nState, c.bSignal);
        const char* active = HumanAnim_GetActiveAnimation(body_);
        EXPECT_STREQ(active ? active : "", c.zAnim) << "state " << c.nState;
    }
}

// Kneeling between the stands makes each stand a real change. With no agent, or with an agent that
// has not had its first update, the stand plays without a blend, so the blend is already finished.
// Only once isFirstUpdate is set does a blend run.
TEST_F(SoldierStatesTest, StandBlendsInOnlyOnceTheAgentHasHadItsFirstUpdate) {
    Arm();
    Enter(HUMANSOLDIER_STATE_KNEEL, G | kKneel);
    Enter(HUMANSOLDIER_STATE_STAND);
    EXPECT_TRUE(HumanAnim_IsBlendFinished(body_)) << "no agent: no blend";
    HumanAI* agent = GiveAgent();
    Enter(HUMANSOLDIER_STATE_KNEEL, G | kKneel);
    Enter(HUMANSOLDIER_STATE_STAND);
    EXPECT_TRUE(HumanAnim_IsBlendFinished(body_)) << "before the agent's first update";
    agent->isFirstUpdate = 1;
    Enter(HUMANSOLDIER_STATE_KNEEL, G | kKneel);
    Enter(HUMANSOLDIER_STATE_STAND);
    EXPECT_FALSE(HumanAnim_IsBlendFinished(body_));
}

// ---- Whole ticks of a soldier with the animations of its states ----

constexpr int32_t kChannelLieDown = 25;
// Channel indices into the request frame a tick hands the body; fire uses the soldier's own
// constant.
constexpr int32_t kChannelFire = HUMANSOLDIER_CHANNEL_FIRE;

// Holding the lie-down channel goes down through the transition, which takes at least 29 ticks for
// the one-second animation. Releasing it starts lie down to stand on the very next tick. Getting
// up then takes 14 to 17 ticks, about half the time it took to lie down. The 100-tick bounds keep
// a stuck state from looping forever.
TEST_F(SoldierStatesTest, ReleasingLieDownStandsUpThroughLieDownToStandAtDoubleSpeed) {
    Arm();
    int32_t ticks = 0;
    while (State() != HUMANSOLDIER_STATE_LIE_DOWN && ticks++ < 100) Tick({{kChannelLieDown}});
    ASSERT_EQ(State(), HUMANSOLDIER_STATE_LIE_DOWN);
    // Lying down took the whole one-second animation.
    EXPECT_GE(ticks, 29);
    Tick({});
    ASSERT_EQ(State(), HUMANSOLDIER_STATE_LIE_DOWN_TO_STAND);
    ticks = 0;
    while (State() == HUMANSOLDIER_STATE_LIE_DOWN_TO_STAND && ticks++ < 100) Tick({});
    EXPECT_EQ(State(), HUMANSOLDIER_STATE_STAND);
    EXPECT_GE(ticks, 14);
    EXPECT_LE(ticks, 17) << "getting up runs the one-second animation at double speed";
    EXPECT_EQ(h_->ePose, 0);
}

// A soldier 4 m out holding a gun of the counting fire type, its clip full.
class ArmedSoldierTest : public SoldierStatesTest {
protected:
    // The counting fire type records each shot in nShots. The armed soldier stands 4 m along x, M
    // being units per metre as the floor's size shows. Its clip of 1000 cannot run dry in these
    // tests. The gun shares table_, so its states play the loaded animations. The counting item is
    // made current directly.
    void SetUp() override {
        SoldierStatesTest::SetUp();
        if (IsSkipped()) return;
        fire_ = std::make_unique<vaq2test::TestFireType>("TestSoldierShot", 1000);
        gun_ = defs_->AddShooter("WEAPON_ID_COUNTING", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN, 0, fire_->Type());
        armed_ = NewSoldier({4 * M, 0, 0});
        ASSERT_NE(armed_, nullptr);
        Arm(armed_);
        Human* h = Human_Get(armed_);
        Weapon_EnableWeaponType(h->ptWeapon, "WEAPON_ID_COUNTING", 1);
        WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(h->ptWeapon, "WEAPON_ID_COUNTING");
        ASSERT_NE(item, nullptr);
        item->anClip[0] = 1000;
        gun_->aptAnimTable[0] = &table_;
        h->ptWeapon->ptCurrent = item;
    }
    // The current weapon is cleared before its task is deleted. The gun's table pointer is cleared
    // because table_ belongs to the fixture. fire_ goes before the parent TearDown, which frees
    // defs_ and with it gun_.
    void TearDown() override {
        if (armed_) {
            Human_Get(armed_)->ptWeapon->ptCurrent = nullptr;
            QTask_Delete(armed_);
        }
        if (gun_) gun_->aptAnimTable[0] = nullptr;
        fire_.reset();
        SoldierStatesTest::TearDown();
    }
    // Total shots the counting fire type has seen.
    int32_t Shots() const { return fire_->nShots; }

    std::unique_ptr<vaq2test::TestFireType> fire_;
    WeaponType* gun_ = nullptr;
    QTask* armed_ = nullptr;
};

// Lie down first, then one tick with fire also held must enter lying fire. Forty more held ticks,
// longer than the fire animation, give exactly 40 shots, one per tick. Releasing fire returns to
// lying on the next tick with no extra shot and the weapon ready.
TEST_F(ArmedSoldierTest, LyingWithFireHeldFiresEveryTickUntilTheAnimationIsDoneAndFireReleased) {
    Human* h = Human_Get(armed_);
    for (int32_t i = 0; i < 100 && State(armed_) != HUMANSOLDIER_STATE_LIE_DOWN; ++i)
        Tick({{kChannelLieDown}}, armed_);
    ASSERT_EQ(State(armed_), HUMANSOLDIER_STATE_LIE_DOWN);
    Tick({{kChannelLieDown}, {kChannelFire}}, armed_);
    ASSERT_EQ(State(armed_), HUMANSOLDIER_STATE_LIE_DOWN_FIRE);
    const int32_t before = Shots();
    // Held for longer than the one-second fire animation: a shot every tick.
    for (int32_t i = 0; i < 40; ++i) Tick({{kChannelLieDown}, {kChannelFire}}, armed_);
    EXPECT_EQ(Shots() - before, 40);
    EXPECT_EQ(State(armed_), HUMANSOLDIER_STATE_LIE_DOWN_FIRE);
    Tick({{kChannelLieDown}}, armed_);
    EXPECT_EQ(State(armed_), HUMANSOLDIER_STATE_LIE_DOWN) << "done and released";
    EXPECT_EQ(Shots() - before, 40);
    EXPECT_EQ(h->ptWeapon->nStatus, WEAPON_STATUS_READY) << "fire released";
}

// The agent's requests to aim and fire reach the gun through the upper body
// of a standing soldier: it raises the weapon, aims, then fires.
TEST_F(ArmedSoldierTest, AStandingSoldierAskedToAimAndFireRaisesItsWeaponAndShoots) {
    // Request channel 30 is the aim request; the test asks for aim and fire together.
    constexpr int32_t kChannelAim = 30;
    ASSERT_EQ(State(armed_), HUMANSOLDIER_STATE_STAND);
    int32_t ticks = 0;
    while (Shots() == 0 && ticks++ < 150) Tick({{kChannelAim}, {kChannelFire}}, armed_);
    EXPECT_GT(Shots(), 0) << "no shot after " << ticks << " ticks";
    // While fire is held the upper body runs the fire handler, and the legs stay in stand.
    EXPECT_EQ(HumanSoldier_Get(armed_)->pfUpperBodyState, HumanSoldier_FireUpperBodySignalHandler);
    EXPECT_EQ(State(armed_), HUMANSOLDIER_STATE_STAND) << "the legs stay where they were";
    const int32_t fired = Shots();
    // Five ticks of aim alone leave the fire handler. Shots may still rise during those ticks,
    // hence the GE check.
    for (int32_t i = 0; i < 5; ++i) Tick({{kChannelAim}}, armed_);
    EXPECT_NE(HumanSoldier_Get(armed_)->pfUpperBodyState, HumanSoldier_FireUpperBodySignalHandler);
    const int32_t released = Shots();
    EXPECT_GE(released, fired);
    // Thirty further ticks of aim alone must add no shot.
    for (int32_t i = 0; i < 30; ++i) Tick({{kChannelAim}}, armed_);
    EXPECT_EQ(Shots(), released) << "aiming alone fires nothing";
}

}  // namespace
