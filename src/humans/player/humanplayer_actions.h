// The player's upper-body action machine: what the arms and the weapon do
// beside the lower body (idle, fire, release, empty click, reload, change,
// peek, map computer, grenade, locked), the weapon kickback, the breathing
// sway of a zoomed view, the binocular toggles, the animation triggers of the
// body and the view, and the player's two activation script functions.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/state.h"
#include "humans/player/humanplayer_states.h"
#include "script/symbol.h"

// Action numbers.
constexpr int32_t HUMANPLAYER_ACTION_LOCK = 0;
constexpr int32_t HUMANPLAYER_ACTION_INIT_FIRE = 2;
constexpr int32_t HUMANPLAYER_ACTION_FIRE = 3;
constexpr int32_t HUMANPLAYER_ACTION_FIRE_RELEASE = 4;
constexpr int32_t HUMANPLAYER_ACTION_RELOAD = 5;
constexpr int32_t HUMANPLAYER_ACTION_CHANGE_WEAPON = 6;
constexpr int32_t HUMANPLAYER_ACTION_PEEK = 7;
constexpr int32_t HUMANPLAYER_ACTION_COMPUTER = 8;
constexpr int32_t HUMANPLAYER_ACTION_FIRE_EMPTY = 9;
constexpr int32_t HUMANPLAYER_ACTION_THROW_GRENADE = 10;

// Bits of the action signal word.
constexpr uint32_t HUMANPLAYER_ACTION_SIGNAL_FIRE = 0x200;
constexpr uint32_t HUMANPLAYER_ACTION_SIGNAL_ALTERNATE_FIRE = 0x400;
constexpr uint32_t HUMANPLAYER_ACTION_SIGNAL_RELOAD = 0x800;
constexpr uint32_t HUMANPLAYER_ACTION_SIGNAL_ACTIVATE = 0x1000;
constexpr uint32_t HUMANPLAYER_ACTION_SIGNAL_PEEK = 0x8000;
constexpr uint32_t HUMANPLAYER_ACTION_SIGNAL_STOP_TRIGGER = 0x100000;
// What the action signal function keeps of the old word.
constexpr uint32_t HUMANPLAYER_ACTION_SIGNAL_KEPT = 0xc8f7001e;
// Animation trigger kinds of the player's body and view.
constexpr int32_t HUMANANIM_TRIGGER_OPENDRAWER = 0;
constexpr int32_t HUMANANIM_TRIGGER_CLOSEDRAWER = 1;
constexpr int32_t HUMANANIM_TRIGGER_THROWGRENADE = 3;
constexpr int32_t HUMANANIM_TRIGGER_STOPANIMATION = 8;

// The first-person animation of a round-by-round reload loop.
constexpr int32_t HUMANPLAYER_WEAPON_ANIM_RELOAD_LOOP = 8;
// The noise of handling a weapon: 5 m.
constexpr float HUMANPLAYER_HANDLE_WEAPON_NOISE = 20480.0f;
// The pickup request "RQPU".
constexpr int32_t HUMANPLAYER_RQPU_SIZE = 20;
// Ticks of a held zoom before the sway starts, and when it is full.
constexpr int32_t HUMANPLAYER_BREATH_DELAY_TICKS = 60;
constexpr int32_t HUMANPLAYER_BREATH_FULL_TICKS = 300;
constexpr int32_t HUMANPLAYER_BREATH_PERIOD_TICKS = 120;

// The input channel ("Fire", "AlternateFire") of fire slot 0 and 1.
extern const int32_t HumanPlayer_anFireTypeChannel[2];

// Fills the action tables; run once when the module opens.
void HumanPlayer_InitActionTable();
uint32_t HumanPlayer_ActionSignalHandler(State* state, void* player);

int32_t HumanPlayer_InitActionLock(State* state, void* player);
int32_t HumanPlayer_RunActionLock(State* state, void* player);
int32_t HumanPlayer_InitActionIdle(State* state, void* player);
int32_t HumanPlayer_RunActionIdle(State* state, void* player);
int32_t HumanPlayer_InitActionInitFire(State* state, void* player);
int32_t HumanPlayer_RunActionFireRegular(State* state, void* player);
int32_t HumanPlayer_InitActionFire(State* state, void* player);
int32_t HumanPlayer_RunActionFire(State* state, void* player);
int32_t HumanPlayer_RunActionFire3Step(State* state, void* player);
int32_t HumanPlayer_InitActionFireRelease(State* state, void* player);
int32_t HumanPlayer_RunActionFireRelease(State* state, void* player);
int32_t HumanPlayer_InitActionReload(State* state, void* player);
int32_t HumanPlayer_RunActionReload(State* state, void* player);
int32_t HumanPlayer_RunActionReloadLoop(State* state, void* player);
int32_t HumanPlayer_RunActionReloadEnd(State* state, void* player);
int32_t HumanPlayer_InitActionChangeWeapon(State* state, void* player);
int32_t HumanPlayer_RunActionChangeWeapon(State* state, void* player);
int32_t HumanPlayer_RunActionChangeWeapon2(State* state, void* player);
int32_t HumanPlayer_InitActionPeek(State* state, void* player);
int32_t HumanPlayer_RunActionPeek(State* state, void* player);
int32_t HumanPlayer_InitActionComputer(State* state, void* player);
int32_t HumanPlayer_RunActionComputer(State* state, void* player);
int32_t HumanPlayer_InitActionFireEmpty(State* state, void* player);
int32_t HumanPlayer_RunActionFireEmpty(State* state, void* player);
int32_t HumanPlayer_InitActionThrowGrenade(State* state, void* player);
int32_t HumanPlayer_RunActionThrowGrenade(State* state, void* player);

// Binoculars and thermal viewer keys; with restore the remembered weapon is
// taken back at once, otherwise through the change-weapon action.
void HumanPlayer_CheckBinoculars(QTask* player, int32_t isRestore);
// 1 when the current weapon type has the first-person animation.
int32_t HumanPlayer_IsWeaponAnimDefined(QTask* player, int32_t animation);
void HumanPlayer_Kickback(QTask* player);
// The breathing sway of a zoomed view; once a tick.
void HumanPlayer_HandleBreathViewOffset(QTask* player);
void* HumanPlayer_TriggerAnimTriggerHandler(QTask* player, void* request);
// Tells the AI the player handles a weapon, heard within range (world units).
void HumanPlayer_SendHandleWeaponAIEvent(QTask* player, float range);
// The weapon id input channel 13 asks for; -1 for none, and for a value
// that is not finite or lies outside the int32 range.
int32_t HumanPlayer_GetRequestedWeaponID(const QTask* player);
// Writes "RQPU" (little-endian) into out.
void HumanPlayer_WriteRequestPickup(uint8_t out[HUMANPLAYER_RQPU_SIZE], int32_t timeStamp, int32_t itemID,
                                    int32_t value, int32_t networkID);

// "HumanPlayer_Activate" (level task id) and "HumanPlayer_LockActivate" (flag).
ScriptValue HumanPlayer_ActivateScriptFunction(ScriptContext context, ScriptArgs* args);
ScriptValue HumanPlayer_LockActivateScriptFunction(ScriptContext context, ScriptArgs* args);

