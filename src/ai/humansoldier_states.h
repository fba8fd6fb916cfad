// The soldier's lower-body state machine: its three 153-entry tables (entry
// function, exit function and animation id of each state number), the change
// operation and the posture and movement states.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/state.h"

// Sizes all three tables: every state number and animation index here must stay below 153, and the
// highest used is 104.
constexpr int32_t HUMANSOLDIER_NUM_STATES = 153;

// State numbers with an entry function (the rest are animation indexes only).
constexpr int32_t HUMANSOLDIER_STATE_STAND = 0;
// Only standing (1) and kneeling (29) have a turn state; no lying turn is declared below.
constexpr int32_t HUMANSOLDIER_STATE_STAND_TURN = 1;
constexpr int32_t HUMANSOLDIER_STATE_RUN_FORWARD = 5;
constexpr int32_t HUMANSOLDIER_STATE_WALK_FORWARD = 6;
constexpr int32_t HUMANSOLDIER_STATE_STAND_ROLL_LEFT = 8;
constexpr int32_t HUMANSOLDIER_STATE_STAND_ROLL_RIGHT = 9;
constexpr int32_t HUMANSOLDIER_STATE_STAND_THROW_GRENADE = 12;
constexpr int32_t HUMANSOLDIER_STATE_STAND_CLOSE_COMBAT = 14;
constexpr int32_t HUMANSOLDIER_STATE_STAND_TO_KNEEL = 19;
constexpr int32_t HUMANSOLDIER_STATE_KNEEL_TO_STAND = 20;
constexpr int32_t HUMANSOLDIER_STATE_STAND_TO_LIE_DOWN = 21;
constexpr int32_t HUMANSOLDIER_STATE_LIE_DOWN_TO_STAND = 22;
// One tense-run state per direction, numbers 23 to 26, each with its own entry and run function
// below.
constexpr int32_t HUMANSOLDIER_STATE_TENSE_RUN_FORWARD = 23;
constexpr int32_t HUMANSOLDIER_STATE_TENSE_RUN_LEFT = 24;
constexpr int32_t HUMANSOLDIER_STATE_TENSE_RUN_RIGHT = 25;
constexpr int32_t HUMANSOLDIER_STATE_TENSE_RUN_BACKWARD = 26;
constexpr int32_t HUMANSOLDIER_STATE_KNEEL = 27;
constexpr int32_t HUMANSOLDIER_STATE_KNEEL_TURN = 29;
constexpr int32_t HUMANSOLDIER_STATE_KNEEL_ROLL_LEFT = 30;
constexpr int32_t HUMANSOLDIER_STATE_KNEEL_ROLL_RIGHT = 31;
constexpr int32_t HUMANSOLDIER_STATE_KNEEL_TO_LIE_DOWN = 35;
constexpr int32_t HUMANSOLDIER_STATE_LIE_DOWN = 36;
// Lying fire and reload are states of their own, while standing fire and reload (10, 11) are
// animation indexes only.
constexpr int32_t HUMANSOLDIER_STATE_LIE_DOWN_FIRE = 37;
constexpr int32_t HUMANSOLDIER_STATE_LIE_DOWN_RELOAD = 38;
constexpr int32_t HUMANSOLDIER_STATE_FALL = 39;
constexpr int32_t HUMANSOLDIER_STATE_SILENT_KILL = 40;
constexpr int32_t HUMANSOLDIER_STATE_HIT = 41;
constexpr int32_t HUMANSOLDIER_STATE_LIE_DOWN_HIT = 42;
constexpr int32_t HUMANSOLDIER_STATE_LIE_DOWN_DIE = 45;  // the one of 43..48 the transitions enter
// Inclusive bounds of the lying-death block: 48 - 43 + 1 = 6 numbers,
// HUMANSOLDIER_STATE_LIE_DOWN_DIE among them.
constexpr int32_t HUMANSOLDIER_STATE_LIE_DOWN_DIE_FIRST = 43;
constexpr int32_t HUMANSOLDIER_STATE_LIE_DOWN_DIE_LAST = 48;
constexpr int32_t HUMANSOLDIER_STATE_KNEEL_DIE = 55;  // the one of 49..63 the transitions enter
// Kneeling-death block 49..63, 15 numbers, starting right after the lying block ends at 48.
constexpr int32_t HUMANSOLDIER_STATE_KNEEL_DIE_FIRST = 49;
constexpr int32_t HUMANSOLDIER_STATE_KNEEL_DIE_LAST = 63;
constexpr int32_t HUMANSOLDIER_STATE_DIE = 71;  // the one of 64..83 the transitions enter
// Standing-death block 64..83, 20 numbers; the three blocks cover 43..83 without a gap, 41 death
// numbers in all.
constexpr int32_t HUMANSOLDIER_STATE_DIE_FIRST = 64;
constexpr int32_t HUMANSOLDIER_STATE_DIE_LAST = 83;
// 84 to 86 follow the death blocks; numbers 87 to 99 get no name here.
constexpr int32_t HUMANSOLDIER_STATE_STAND_ACTION = 84;
constexpr int32_t HUMANSOLDIER_STATE_STATIONARY_GUN = 85;
constexpr int32_t HUMANSOLDIER_STATE_DOOR = 86;
constexpr int32_t HUMANSOLDIER_STATE_STAND_PRESS_SWITCH = 100;
// The run functions declared below cover only the seven action states, not hit, the deaths or
// dead.
constexpr int32_t HUMANSOLDIER_STATE_DEAD = 101;

// Animation-only indexes the soldier plays.
constexpr int32_t HUMANSOLDIER_ANIMSTATE_RUN_FULL_BODY = 4;
constexpr int32_t HUMANSOLDIER_ANIMSTATE_WALK = 7;
constexpr int32_t HUMANSOLDIER_ANIMSTATE_FIRE = 10;
constexpr int32_t HUMANSOLDIER_ANIMSTATE_RELOAD = 11;
constexpr int32_t HUMANSOLDIER_ANIMSTATE_LOW_THROW = 13;
constexpr int32_t HUMANSOLDIER_ANIMSTATE_TENSE = 15;
constexpr int32_t HUMANSOLDIER_ANIMSTATE_WEAPON_RAISE = 16;
constexpr int32_t HUMANSOLDIER_ANIMSTATE_KNEEL_LOWER_BODY = 28;
// Animation-only numbers 102 to 104 lie past DEAD, so that role is not confined to the low
// numbers.
constexpr int32_t HUMANSOLDIER_ANIMSTATE_TENSE_UPPER = 102;
constexpr int32_t HUMANSOLDIER_ANIMSTATE_TENSE_LOWER_BODY = 103;
constexpr int32_t HUMANSOLDIER_ANIMSTATE_FIRST_IDLE = 104;

// Request bits of the soldier's signal word (the bits the body itself keeps
// are with the body, ai/humansoldier.h).
constexpr uint32_t HUMANSOLDIER_SIGNAL_KNEEL_OLD = 1u << 3;
// Left, right, forward and backward are bits 5 to 8: 0x20 + 0x40 + 0x80 + 0x100 = 0x1E0, the value
// of HUMANSOLDIER_SIGNAL_MOVE.
constexpr uint32_t HUMANSOLDIER_SIGNAL_LEFT = 1u << 5;
constexpr uint32_t HUMANSOLDIER_SIGNAL_RIGHT = 1u << 6;
constexpr uint32_t HUMANSOLDIER_SIGNAL_FORWARD = 1u << 7;
constexpr uint32_t HUMANSOLDIER_SIGNAL_BACKWARD = 1u << 8;
constexpr uint32_t HUMANSOLDIER_SIGNAL_FIRE = 1u << 9;
constexpr uint32_t HUMANSOLDIER_SIGNAL_RELOAD = 1u << 11;
// With KNEEL_OLD at 0x8, HUMANSOLDIER_SIGNAL_KNEEL is 0x2008, so a test with & is non-zero when
// either bit is set.
constexpr uint32_t HUMANSOLDIER_SIGNAL_KNEEL_BIT = 1u << 13;
// A new request bit must avoid all bits used here and the ones the body keeps; bits 0-2, 4, 10,
// 12, 14-18, 22, 27 and 28 are not used in this header.
constexpr uint32_t HUMANSOLDIER_SIGNAL_PRESS_SWITCH = 1u << 19;
constexpr uint32_t HUMANSOLDIER_SIGNAL_LIE_DOWN = 1u << 20;
constexpr uint32_t HUMANSOLDIER_SIGNAL_STAND_ACTION = 1u << 21;
constexpr uint32_t HUMANSOLDIER_SIGNAL_TENSE = 1u << 23;
constexpr uint32_t HUMANSOLDIER_SIGNAL_AIM = 1u << 24;
constexpr uint32_t HUMANSOLDIER_SIGNAL_GRENADE = 1u << 25;
constexpr uint32_t HUMANSOLDIER_SIGNAL_CLOSE_COMBAT = 1u << 26;
constexpr uint32_t HUMANSOLDIER_SIGNAL_TURN = 1u << 29;
constexpr uint32_t HUMANSOLDIER_SIGNAL_ROLL_LEFT = 1u << 30;
// The unsigned 1u keeps the shift into the top bit inside the range of uint32_t.
constexpr uint32_t HUMANSOLDIER_SIGNAL_ROLL_RIGHT = 1u << 31;
// A kneel request: either kneel bit.
constexpr uint32_t HUMANSOLDIER_SIGNAL_KNEEL = HUMANSOLDIER_SIGNAL_KNEEL_OLD | HUMANSOLDIER_SIGNAL_KNEEL_BIT;
// Any of left, right, forward, backward.
constexpr uint32_t HUMANSOLDIER_SIGNAL_MOVE = 0x1E0;

// The three tables, filled when the module opens and never changed after.
extern StateFn HumanSoldier_apfState[HUMANSOLDIER_NUM_STATES];
// Read with the state number being left, before the new state's entry function runs.
extern StateFn HumanSoldier_apfExitState[HUMANSOLDIER_NUM_STATES];
// For numbers with no entry function, this animation id is what the number stands for.
extern int32_t HumanSoldier_atStateData[HUMANSOLDIER_NUM_STATES];

// The tables are read by state number, so both fill functions must run before any state change
// reads them.
void HumanSoldier_InitStateFunctions();
void HumanSoldier_InitAnimStateIndexes();

// Leaves the current state for next: its exit function when it has one, the
// previous state noted, then next's entry function at once.
void HumanSoldier_ChangeState(State* state, int32_t next, void* soldier);
// Clears the full-body flag, and with it the upper-body animation, when set.
void HumanSoldier_ClearFullBodyFlag(QTask* soldier);

// Posture and movement states: entry and run function of each.
int32_t HumanSoldier_InitStateStand(State* state, void* soldier);
// Stand is the only state with two run functions here: plain and tense.
int32_t HumanSoldier_RunStateStand(State* state, void* soldier);
int32_t HumanSoldier_RunStateStandTense(State* state, void* soldier);
int32_t HumanSoldier_InitStateStandTurn(State* state, void* soldier);
int32_t HumanSoldier_RunStateStandTurn(State* state, void* soldier);
int32_t HumanSoldier_InitStateRunForward(State* state, void* soldier);
int32_t HumanSoldier_RunStateRunForward(State* state, void* soldier);
int32_t HumanSoldier_InitStateWalkForward(State* state, void* soldier);
int32_t HumanSoldier_RunStateWalkForward(State* state, void* soldier);
int32_t HumanSoldier_InitStateStandRollLeft(State* state, void* soldier);
int32_t HumanSoldier_InitStateStandRollRight(State* state, void* soldier);
int32_t HumanSoldier_InitStateKneelRollLeft(State* state, void* soldier);
int32_t HumanSoldier_InitStateKneelRollRight(State* state, void* soldier);
// One run function serves all four rolls, from standing or kneeling, left or right.
int32_t HumanSoldier_RunStateRoll(State* state, void* soldier);
int32_t HumanSoldier_InitStateStandToKneel(State* state, void* soldier);
// Each posture change has its own entry and run pair, so stand-to-kneel and kneel-to-stand are
// separate states.
int32_t HumanSoldier_RunStateStandToKneel(State* state, void* soldier);
int32_t HumanSoldier_InitStateKneelToStand(State* state, void* soldier);
int32_t HumanSoldier_RunStateKneelToStand(State* state, void* soldier);
int32_t HumanSoldier_InitStateStandToLieDown(State* state, void* soldier);
int32_t HumanSoldier_RunStateStandToLieDown(State* state, void* soldier);
int32_t HumanSoldier_InitStateLieDownToStand(State* state, void* soldier);
int32_t HumanSoldier_RunStateLieDownToStand(State* state, void* soldier);
int32_t HumanSoldier_InitStateKneelToLieDown(State* state, void* soldier);
int32_t HumanSoldier_RunStateKneelToLieDown(State* state, void* soldier);
int32_t HumanSoldier_InitStateTenseRunForward(State* state, void* soldier);
int32_t HumanSoldier_RunStateTenseRunForward(State* state, void* soldier);
int32_t HumanSoldier_InitStateTenseRunLeft(State* state, void* soldier);
int32_t HumanSoldier_RunStateTenseRunLeft(State* state, void* soldier);
int32_t HumanSoldier_InitStateTenseRunRight(State* state, void* soldier);
int32_t HumanSoldier_RunStateTenseRunRight(State* state, void* soldier);
int32_t HumanSoldier_InitStateTenseRunBackward(State* state, void* soldier);
int32_t HumanSoldier_RunStateTenseRunBackward(State* state, void* soldier);
int32_t HumanSoldier_InitStateKneel(State* state, void* soldier);
int32_t HumanSoldier_RunStateKneel(State* state, void* soldier);
int32_t HumanSoldier_InitStateKneelTurn(State* state, void* soldier);
int32_t HumanSoldier_RunStateKneelTurn(State* state, void* soldier);
int32_t HumanSoldier_InitStateLieDown(State* state, void* soldier);
int32_t HumanSoldier_RunStateLieDown(State* state, void* soldier);
int32_t HumanSoldier_InitStateLieDownFire(State* state, void* soldier);
int32_t HumanSoldier_RunStateLieDownFire(State* state, void* soldier);
int32_t HumanSoldier_InitStateLieDownReload(State* state, void* soldier);
int32_t HumanSoldier_RunStateLieDownReload(State* state, void* soldier);
// Fall takes a state number of its own (39) with a full entry and run pair.
int32_t HumanSoldier_InitStateFall(State* state, void* soldier);
int32_t HumanSoldier_RunStateFall(State* state, void* soldier);

// Entries of the action, hit and death states (other modules' share of the table).
int32_t HumanSoldier_InitStateStandThrowGrenade(State* state, void* soldier);
int32_t HumanSoldier_InitStateStandCloseCombat(State* state, void* soldier);
int32_t HumanSoldier_InitStateSilentKill(State* state, void* soldier);
int32_t HumanSoldier_InitStateStandAction(State* state, void* soldier);
int32_t HumanSoldier_InitStateStationaryGun(State* state, void* soldier);
int32_t HumanSoldier_InitStateDoor(State* state, void* soldier);
int32_t HumanSoldier_InitStateStandPressSwitch(State* state, void* soldier);
// Hit and lying hit get an entry only.
int32_t HumanSoldier_InitStateHit(State* state, void* soldier);
int32_t HumanSoldier_InitStateLieDownHit(State* state, void* soldier);
// These three entries fill slots 45, 55 and 71; the other 38 death numbers stand for animations
// only.
int32_t HumanSoldier_InitStateLieDownDie(State* state, void* soldier);
int32_t HumanSoldier_InitStateKneelDie(State* state, void* soldier);
int32_t HumanSoldier_InitStateDie(State* state, void* soldier);
int32_t HumanSoldier_InitStateDead(State* state, void* soldier);

// Run functions of the action states (their entries are above).
int32_t HumanSoldier_RunStateStandThrowGrenade(State* state, void* soldier);
// Each run function here pairs with the entry of the same name above.
int32_t HumanSoldier_RunStateStandCloseCombat(State* state, void* soldier);
int32_t HumanSoldier_RunStateSilentKill(State* state, void* soldier);
int32_t HumanSoldier_RunStateStandAction(State* state, void* soldier);
int32_t HumanSoldier_RunStateStationaryGun(State* state, void* soldier);
int32_t HumanSoldier_RunStateDoor(State* state, void* soldier);
int32_t HumanSoldier_RunStateStandPressSwitch(State* state, void* soldier);
