// The player's lower-body state machine: its table of 109 numbered states
// (init, exit and animation slot of each), the lookup from an animation name
// to a state, the 28 locomotion states and the signal word they read.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/state.h"

struct WeaponType;

// Signal bits of the lower-body machine.
constexpr uint32_t HUMANPLAYER_SIGNAL_ANIM_DONE = 0x1;
constexpr uint32_t HUMANPLAYER_SIGNAL_ON_GROUND = 0x2;
constexpr uint32_t HUMANPLAYER_SIGNAL_WALL = 0x4;
constexpr uint32_t HUMANPLAYER_SIGNAL_LEFT = 0x20;
constexpr uint32_t HUMANPLAYER_SIGNAL_RIGHT = 0x40;
constexpr uint32_t HUMANPLAYER_SIGNAL_FORWARD = 0x80;
constexpr uint32_t HUMANPLAYER_SIGNAL_BACKWARD = 0x100;
constexpr uint32_t HUMANPLAYER_SIGNAL_ALTERNATE_FIRE = 0x400;
constexpr uint32_t HUMANPLAYER_SIGNAL_RELOAD = 0x800;
constexpr uint32_t HUMANPLAYER_SIGNAL_ACTIVATE = 0x1000;
constexpr uint32_t HUMANPLAYER_SIGNAL_CROUCH = 0x2000;
constexpr uint32_t HUMANPLAYER_SIGNAL_JUMP = 0x4000;
constexpr uint32_t HUMANPLAYER_SIGNAL_HIT = 0x10000;
constexpr uint32_t HUMANPLAYER_SIGNAL_WALKING = 0x40000;
constexpr uint32_t HUMANPLAYER_SIGNAL_NEXT_WEAPON = 0x80000;
constexpr uint32_t HUMANPLAYER_SIGNAL_STOP_ANIMATION = 0x100000;
constexpr uint32_t HUMANPLAYER_SIGNAL_OPEN_DRAWER = 0x200000;
constexpr uint32_t HUMANPLAYER_SIGNAL_CLOSE_DRAWER = 0x400000;
constexpr uint32_t HUMANPLAYER_SIGNAL_DEEP_WATER = 0x800000;
constexpr uint32_t HUMANPLAYER_SIGNAL_LOWER_STANCE = 0x1000000;
constexpr uint32_t HUMANPLAYER_SIGNAL_RAISE_STANCE = 0x2000000;
constexpr uint32_t HUMANPLAYER_SIGNAL_MODIFY_WALK_RUN = 0x4000000;
constexpr uint32_t HUMANPLAYER_SIGNAL_TURN = 0x8000000;
constexpr uint32_t HUMANPLAYER_SIGNAL_STAND_FROM_FLAT = 0x10000000;
constexpr uint32_t HUMANPLAYER_SIGNAL_LIE_DOWN = 0x20000000;
// What the signal function keeps of the old word.
constexpr uint32_t HUMANPLAYER_SIGNAL_KEPT = 0xc0f7001e;

// Input channels the player's tick reads.
constexpr int32_t HUMANPLAYER_CHANNEL_TURN = 0;
constexpr int32_t HUMANPLAYER_CHANNEL_LOOK = 1;
constexpr int32_t HUMANPLAYER_CHANNEL_LEFT = 2;
constexpr int32_t HUMANPLAYER_CHANNEL_RIGHT = 3;
constexpr int32_t HUMANPLAYER_CHANNEL_FORWARD = 4;
constexpr int32_t HUMANPLAYER_CHANNEL_BACKWARD = 5;
constexpr int32_t HUMANPLAYER_CHANNEL_FIRE = 6;
constexpr int32_t HUMANPLAYER_CHANNEL_ALTERNATE_FIRE = 7;
constexpr int32_t HUMANPLAYER_CHANNEL_RELOAD = 8;
constexpr int32_t HUMANPLAYER_CHANNEL_ACTIVATE = 9;
constexpr int32_t HUMANPLAYER_CHANNEL_CROUCH = 10;
constexpr int32_t HUMANPLAYER_CHANNEL_JUMP = 11;
constexpr int32_t HUMANPLAYER_CHANNEL_ZOOM_IN = 14;
constexpr int32_t HUMANPLAYER_CHANNEL_ZOOM_OUT = 15;
constexpr int32_t HUMANPLAYER_CHANNEL_TOGGLE_WALK_RUN = 23;
constexpr int32_t HUMANPLAYER_CHANNEL_NEXT_WEAPON = 24;
constexpr int32_t HUMANPLAYER_CHANNEL_PREV_WEAPON = 25;
constexpr int32_t HUMANPLAYER_CHANNEL_COMPUTER_MAP = 35;
constexpr int32_t HUMANPLAYER_CHANNEL_LOWER_STANCE = 38;
constexpr int32_t HUMANPLAYER_CHANNEL_RAISE_STANCE = 39;
constexpr int32_t HUMANPLAYER_CHANNEL_MODIFY_WALK_RUN = 40;
constexpr int32_t HUMANPLAYER_CHANNEL_COMPUTER_LOG = 44;
constexpr int32_t HUMANPLAYER_CHANNEL_COMPUTER_OBJECTIVES = 45;
constexpr int32_t HUMANPLAYER_CHANNEL_COMPUTER_HQ = 46;
constexpr int32_t HUMANPLAYER_CHANNEL_TOGGLE_STAND_LIE = 49;

// State numbers named outside the table.
constexpr int32_t HUMANPLAYER_STATE_STAND_TURN = 1;
constexpr int32_t HUMANPLAYER_STATE_NO_WEAPON = 2;
constexpr int32_t HUMANPLAYER_STATE_SWIM = 19;
constexpr int32_t HUMANPLAYER_STATE_SWIM_BACKWARD = 20;
constexpr int32_t HUMANPLAYER_STATE_TREAD_WATER = 21;
constexpr int32_t HUMANPLAYER_STATE_CROUCH = 23;
constexpr int32_t HUMANPLAYER_STATE_CROUCH_TURN = 24;
constexpr int32_t HUMANPLAYER_STATE_JUMP = 36;
constexpr int32_t HUMANPLAYER_STATE_FALL = 37;
constexpr int32_t HUMANPLAYER_STATE_ACTIVATE_DOOR = 38;
constexpr int32_t HUMANPLAYER_STATE_ACTIVATE_CABINET = 39;
constexpr int32_t HUMANPLAYER_STATE_ACTIVATE_TERMINAL = 40;
constexpr int32_t HUMANPLAYER_STATE_ACTIVATE_STATIONARY_GUN = 41;
constexpr int32_t HUMANPLAYER_STATE_ACTIVATE_GENERIC_TBA = 42;
constexpr int32_t HUMANPLAYER_STATE_ACTIVATE_C4 = 43;
constexpr int32_t HUMANPLAYER_STATE_ACTIVATE_PLACE_EXPLOSIVE = 44;
constexpr int32_t HUMANPLAYER_STATE_CLIMB_LADDER = 45;
constexpr int32_t HUMANPLAYER_STATE_CLIMB_LADDER_GET_ON_TOP = 46;
constexpr int32_t HUMANPLAYER_STATE_CLIMB_LADDER_GET_OFF_TOP = 47;
constexpr int32_t HUMANPLAYER_STATE_CLIMB_LADDER_SLIDE_DOWN = 48;
constexpr int32_t HUMANPLAYER_STATE_SLIDE_WIRE = 51;
constexpr int32_t HUMANPLAYER_STATE_SILENT_KILL = 108;
constexpr int32_t HUMANPLAYER_STATE_HIT = 54;
constexpr int32_t HUMANPLAYER_STATE_DIE = 55;
constexpr int32_t HUMANPLAYER_STATE_FLY = 57;
constexpr int32_t HUMANPLAYER_STATE_FLAT = 75;
constexpr int32_t HUMANPLAYER_STATE_CRAWL = 80;

// Words of the state scratch area the locomotion states own (byte offsets).
constexpr int32_t HUMANPLAYER_CONTEXT_STAND_TURN_DONE = 0;
constexpr int32_t HUMANPLAYER_CONTEXT_CROUCH_HELD = 4;
constexpr int32_t HUMANPLAYER_CONTEXT_CROUCH_TURN_DONE = 8;
// The activation states' words: the pose to return to, and whether the C4
// activation defuses.
constexpr int32_t HUMANPLAYER_CONTEXT_SAVED_POSE = 0;
constexpr int32_t HUMANPLAYER_CONTEXT_DEFUSING = 4;
// The action machine's signal bit: its weapon animation is done.
constexpr uint32_t HUMANPLAYER_ACTION_SIGNAL_ANIM_DONE = 0x1;
// "BOMB", the plant or defuse the client reports.
constexpr int32_t HUMANPLAYER_BOMB_SIZE = 132;

// Water depths (world units) that gate crouching, lying and swimming.
constexpr float HUMANPLAYER_DEPTH_NO_LYING = 819.2f;
constexpr float HUMANPLAYER_DEPTH_NO_CROUCH = 3276.8f;
constexpr float HUMANPLAYER_DEPTH_DEEP = 5734.4f;

// Fills the state, exit and action tables; run once when the module opens.
void HumanPlayer_InitStateTable();
// Leaves the current state for next: the old state's exit, the previous
// state noted, then the new state's init function at once.
void HumanPlayer_ChangeState(State* state, int32_t next, void* player);
// The lowest state whose animation slot is the name's slot in the current
// weapon's animation set; 2 without weapon, set or skeleton, or when none is.
int32_t HumanPlayer_GetAnimStateFromAnimName(QTask* player, const char* name);
// Stands the crouching player up in water 0.8 m deep or more.
int32_t HumanPlayer_CrouchStateCheckWaterDepth(State* state, void* player);
// A scratch word of the state area.
int32_t HumanPlayer_GetContextWord(const QTask* player, int32_t offset);
void HumanPlayer_SetContextWord(QTask* player, int32_t offset, int32_t value);

// The locomotion states: init and run function of each.
int32_t HumanPlayer_InitStateStand(State* state, void* player);
int32_t HumanPlayer_RunStateStand(State* state, void* player);
int32_t HumanPlayer_InitStateStandTurn(State* state, void* player);
int32_t HumanPlayer_RunStateStandTurn(State* state, void* player);
int32_t HumanPlayer_InitStateRunForward(State* state, void* player);
int32_t HumanPlayer_RunStateRunForward(State* state, void* player);
int32_t HumanPlayer_InitStateRunForwardRight(State* state, void* player);
int32_t HumanPlayer_RunStateRunForwardRight(State* state, void* player);
int32_t HumanPlayer_InitStateRunForwardLeft(State* state, void* player);
int32_t HumanPlayer_RunStateRunForwardLeft(State* state, void* player);
int32_t HumanPlayer_InitStateRunBackward(State* state, void* player);
int32_t HumanPlayer_RunStateRunBackward(State* state, void* player);
int32_t HumanPlayer_InitStateRunBackwardRight(State* state, void* player);
int32_t HumanPlayer_RunStateRunBackwardRight(State* state, void* player);
int32_t HumanPlayer_InitStateRunBackwardLeft(State* state, void* player);
int32_t HumanPlayer_RunStateRunBackwardLeft(State* state, void* player);
int32_t HumanPlayer_InitStateRunRight(State* state, void* player);
int32_t HumanPlayer_RunStateRunRight(State* state, void* player);
int32_t HumanPlayer_InitStateRunLeft(State* state, void* player);
int32_t HumanPlayer_RunStateRunLeft(State* state, void* player);
int32_t HumanPlayer_InitStateWalkForward(State* state, void* player);
int32_t HumanPlayer_RunStateWalkForward(State* state, void* player);
int32_t HumanPlayer_InitStateWalkForwardRight(State* state, void* player);
int32_t HumanPlayer_RunStateWalkForwardRight(State* state, void* player);
int32_t HumanPlayer_InitStateWalkForwardLeft(State* state, void* player);
int32_t HumanPlayer_RunStateWalkForwardLeft(State* state, void* player);
int32_t HumanPlayer_InitStateWalkBackward(State* state, void* player);
int32_t HumanPlayer_RunStateWalkBackward(State* state, void* player);
int32_t HumanPlayer_InitStateWalkBackwardRight(State* state, void* player);
int32_t HumanPlayer_RunStateWalkBackwardRight(State* state, void* player);
int32_t HumanPlayer_InitStateWalkBackwardLeft(State* state, void* player);
int32_t HumanPlayer_RunStateWalkBackwardLeft(State* state, void* player);
int32_t HumanPlayer_InitStateWalkRight(State* state, void* player);
int32_t HumanPlayer_RunStateWalkRight(State* state, void* player);
int32_t HumanPlayer_InitStateWalkLeft(State* state, void* player);
int32_t HumanPlayer_RunStateWalkLeft(State* state, void* player);
int32_t HumanPlayer_InitStateCrouch(State* state, void* player);
int32_t HumanPlayer_RunStateCrouch(State* state, void* player);
int32_t HumanPlayer_InitStateCrouchTurn(State* state, void* player);
int32_t HumanPlayer_RunStateCrouchTurn(State* state, void* player);
int32_t HumanPlayer_InitStateCrouchWalkForward(State* state, void* player);
int32_t HumanPlayer_RunStateCrouchWalkForward(State* state, void* player);
int32_t HumanPlayer_InitStateCrouchWalkForwardRight(State* state, void* player);
int32_t HumanPlayer_RunStateCrouchWalkForwardRight(State* state, void* player);
int32_t HumanPlayer_InitStateCrouchWalkForwardLeft(State* state, void* player);
int32_t HumanPlayer_RunStateCrouchWalkForwardLeft(State* state, void* player);
int32_t HumanPlayer_InitStateCrouchWalkBackward(State* state, void* player);
int32_t HumanPlayer_RunStateCrouchWalkBackward(State* state, void* player);
int32_t HumanPlayer_InitStateCrouchWalkBackwardRight(State* state, void* player);
int32_t HumanPlayer_RunStateCrouchWalkBackwardRight(State* state, void* player);
int32_t HumanPlayer_InitStateCrouchWalkBackwardLeft(State* state, void* player);
int32_t HumanPlayer_RunStateCrouchWalkBackwardLeft(State* state, void* player);
int32_t HumanPlayer_InitStateCrouchWalkRight(State* state, void* player);
int32_t HumanPlayer_RunStateCrouchWalkRight(State* state, void* player);
int32_t HumanPlayer_InitStateCrouchWalkLeft(State* state, void* player);
int32_t HumanPlayer_RunStateCrouchWalkLeft(State* state, void* player);

// The entries and exits of the states beyond walking (jump, fall, swim, activation,
// climbing, peek, hit, death and the rest).
int32_t HumanPlayer_InitStateSwim(State* state, void* player);
int32_t HumanPlayer_InitStateDie(State* state, void* player);
int32_t HumanPlayer_InitStateJump(State* state, void* player);
int32_t HumanPlayer_ExitStateJump(State* state, void* player);
int32_t HumanPlayer_InitStateFall(State* state, void* player);
int32_t HumanPlayer_InitStateActivateDoor(State* state, void* player);
int32_t HumanPlayer_InitStateActivateCabinet(State* state, void* player);
int32_t HumanPlayer_InitStateActivateTerminal(State* state, void* player);
int32_t HumanPlayer_InitStateActivateStationaryGun(State* state, void* player);
int32_t HumanPlayer_InitStateActivateGenericTBA(State* state, void* player);
int32_t HumanPlayer_InitStateActivateC4BombTBA(State* state, void* player);
int32_t HumanPlayer_InitStateActivatePlaceExplosiveTBA(State* state, void* player);
int32_t HumanPlayer_InitStateClimbLadder(State* state, void* player);
int32_t HumanPlayer_InitStateClimbLadderGetOnTop(State* state, void* player);
int32_t HumanPlayer_InitStateClimbLadderGetOffTop(State* state, void* player);
int32_t HumanPlayer_InitStateClimbLadderSlideDown(State* state, void* player);
int32_t HumanPlayer_InitStateClimbFence(State* state, void* player);
int32_t HumanPlayer_InitStateClimbWire(State* state, void* player);
int32_t HumanPlayer_InitStateSlideWire(State* state, void* player);
int32_t HumanPlayer_InitStatePeek(State* state, void* player);
int32_t HumanPlayer_InitStateComputer(State* state, void* player);
int32_t HumanPlayer_InitStateHit(State* state, void* player);
int32_t HumanPlayer_InitStateNetworkWait(State* state, void* player);
int32_t HumanPlayer_InitStateFly(State* state, void* player);
int32_t HumanPlayer_InitStateFlat(State* state, void* player);
int32_t HumanPlayer_InitStateFlatCrawl(State* state, void* player);
int32_t HumanPlayer_ExitStateFlatCrawl(State* state, void* player);
int32_t HumanPlayer_InitStateSilentKill(State* state, void* player);

// Jump, fall, swim and tread water.
int32_t HumanPlayer_RunStateJump(State* state, void* player);
int32_t HumanPlayer_RunStateFall(State* state, void* player);
int32_t HumanPlayer_RunStateSwim(State* state, void* player);
int32_t HumanPlayer_RunStateTreadWater(State* state, void* player);
// The activation search of a swimmer: any direction, no ground needed.
void HumanPlayer_SwimUpdateActivate(QTask* player);

// The activation states' runs (the generic one also places explosives).
int32_t HumanPlayer_RunStateActivateDoor(State* state, void* player);
int32_t HumanPlayer_RunStateActivateCabinet(State* state, void* player);
int32_t HumanPlayer_RunStateActivateTerminal(State* state, void* player);
int32_t HumanPlayer_RunStateActivateStationaryGun(State* state, void* player);
int32_t HumanPlayer_RunStateActivateGenericTBA(State* state, void* player);
int32_t HumanPlayer_RunStateActivateC4BombTBA(State* state, void* player);
int32_t HumanPlayer_RunStateSilentKill(State* state, void* player);
// The "BOMB" a finished plant (isDefused 0) or defuse of the area sends, 132 bytes.
void HumanPlayer_WriteBombMessage(uint8_t* bomb, QTask* area, int32_t isDefused);

// Asked by the locomotion entries: the upper-body stance, the weapon's
// precision kind (0 standing, 1 running, 2 walking, 3 crouching, 4 crouch
// walking) and the AI's walk noise.
void HumanPlayer_RequestUpperBody(QTask* player, int32_t kind);
void HumanPlayer_SetWeaponPrecision(QTask* player, int32_t kind);
void HumanPlayer_SendWalkEvent(QTask* player, int32_t isRunning);
// Moves the forward and side parts of the ground move speed toward the
// targets by at most the changes (units per tick; forward and right positive).
void HumanPlayer_MoveOnGround(QTask* player, float forward, float forwardChange, float side, float sideChange);
// Leaves the zoomed mode of a scoped weapon.
void HumanPlayer_LeaveZoomAlternateFireMode(QTask* player);
// The stance and the upper body's action let the zoomed mode stay on.
int32_t HumanPlayer_IsZoomedModeAllowed(QTask* player);

// The signal function of the lower-body machine and its two sequences
// (double tap of "Fire", double tap of "NextWeapon").
constexpr int32_t HUMANPLAYER_NUM_SEQUENCES = 2;
extern const StateSequence HumanPlayer_atSequence[HUMANPLAYER_NUM_SEQUENCES];
uint32_t HumanPlayer_StateSignalHandler(State* state, void* player);

// The player's air control and landing, every tick while airborne or dying.
void HumanPlayer_InAirControl(QTask* player);
// This tick's climb along the body's z axis: 0.3 m times factor over the
// lower-body animation's length, downwards when isDown is set.
void HumanPlayer_Climb(QTask* player, int32_t isDown, float factor);

// The climbing, peek, computer, hit, death and remaining states' run functions.
int32_t HumanPlayer_RunStateClimbLadder(State* state, void* player);
int32_t HumanPlayer_RunStateClimbLadderGetOnTop(State* state, void* player);
int32_t HumanPlayer_RunStateClimbLadderGetOffTop(State* state, void* player);
int32_t HumanPlayer_RunStateClimbLadderSlideDown(State* state, void* player);
int32_t HumanPlayer_RunStateClimbFence(State* state, void* player);
int32_t HumanPlayer_RunStateClimbWire(State* state, void* player);
int32_t HumanPlayer_RunStateSlideWire(State* state, void* player);
int32_t HumanPlayer_RunStatePeek(State* state, void* player);
int32_t HumanPlayer_RunStateComputer(State* state, void* player);
int32_t HumanPlayer_RunStateHit(State* state, void* player);
int32_t HumanPlayer_RunStateDie(State* state, void* player);
int32_t HumanPlayer_RunStateDie2(State* state, void* player);
int32_t HumanPlayer_RunStateNetworkWait(State* state, void* player);
int32_t HumanPlayer_RunStateFly(State* state, void* player);
int32_t HumanPlayer_RunStateFlat(State* state, void* player);
int32_t HumanPlayer_RunStateFlatCrawl(State* state, void* player);
