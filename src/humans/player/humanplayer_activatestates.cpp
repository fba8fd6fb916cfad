// The player's activation states: picking a door lock, searching a cabinet,
// hacking a terminal, using a timed object or placing an explosive, manning a
// mounted gun, planting or defusing C4, and the silent kill. Each puts the
// body in front of the object, holds it still and runs its timer while
// "Activate" stays held.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "level/flowclock.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "levelobjects/editrigidobj.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_activation.h"
#include "humans/player/humanplayer_aim.h"
#include "humans/player/humanplayer_states.h"
#include "humans/player/humanplayer_update.h"
#include "models/hierarchy.h"
#include "models/modelobj.h"
#include "level/netgame.h"
#include "foundation/wirebytes.h"
#include "objects/cabinet.h"
#include "objects/door.h"
#include "objects/generictba.h"
#include "objects/placeexplosivetba.h"
#include "objects/terminal.h"
#include "presentation/soundsys.h"
#include "presentation/uilink.h"
#include "weapons/c4bomb.h"
#include "weapons/stationarygun.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Blend time of the cabinet's closing animation; every other animation in this file starts with no
// blend.
constexpr float kBlend = 0.2f;
constexpr float kStopChange = 118.765785f;
constexpr float kStopAtOnce = 1781.4868f;
// How far in front of its object the body stands (object's local y).
constexpr float kFrontDistance = 3481.6f;
constexpr float kTerminalDistance = 2764.8f;
// The mounted gun's seat: behind and below its activation point.
constexpr Real32x3 kGunSeat{0.0f, -204.8f, -6348.8f};
constexpr float kStepBack = -4096.0f;
// The explosive is set 0.5 m in front of the body.
constexpr double kExplosiveReach = 2048.0;
// A C4 plant lies 0.3 m off the surface it sticks to.
constexpr float kBombStandOff = -1228.8f;
// Logic ticks per second; TicksOf uses it to turn an object's activation time into a tick count
// for the timer.
constexpr int32_t kTicksPerSecond = 30;
constexpr int32_t kAnimTicksPerSecond = 4800;
// Equals 4800 / 30, so the silent kill turns an animation's length into logic ticks by dividing by
// this.
constexpr int32_t kAnimTicksPerLogicTick = 160;
// For this many run ticks after an activation starts, ReleasedAfterGrace ignores a released
// "Activate"; the plant branch of C4 does not use it.
constexpr int32_t kGraceTicks = 21;
// 600 ticks is 20 s at 30 ticks per second; a plant takes 142 ticks, about 4.7 s.
constexpr int32_t kDefuseTicks = 600;
constexpr int32_t kPlantTicks = 142;
constexpr int32_t kMenuHideTicks = 10;
constexpr int32_t kCameraFrozen = 3;
constexpr int32_t kCameraFollow = 1;
constexpr int32_t kUpperBodyRaise = 12;
// Entry in the weapon type's animation set whose length decides when the cabinet search switches
// to its closing slot.
constexpr int32_t kCabinetCloseAnimEntry = 56;
// Animation slots.
constexpr int32_t kSlotPickLock = 69;
constexpr int32_t kSlotCabinetSearch = 70;
constexpr int32_t kSlotCabinetHold = 71;
constexpr int32_t kSlotCabinetClose = 72;
constexpr int32_t kSlotHackComputer = 73;
constexpr int32_t kSlotStationaryGun = 74;
constexpr int32_t kSlotDefuse = 107;
// Activation-message kinds.
constexpr int32_t kMessageCancel = 0;
constexpr int32_t kMessageDoor = 2;
constexpr int32_t kMessageTerminal = 4;
constexpr int32_t kMessageTBA = 10;
constexpr int32_t kMessageC4 = 11;
// The victim's state while it is killed.
constexpr int32_t kVictimState = 40;

using PlaceFn = void (*)(QTask* object, Real64x3* position, Real32x9* orientation);

QTask* TaskOf(void* player) { return static_cast<QTask*>(player); }
// Network mode changes what the completions do: they send activation messages instead of changing
// the object locally.
bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }
// The object the player is activating, used by every state here; it may be null, and most steps
// check for that.
QTask* ObjectOf(QTask* player) { return Human_GetActivateTask(player); }

void ViewSound(QTask* player, const char* name) {
    if (QTask* view = Human_Get(player)->ptHumanView) SoundSys_NewSoundFn(view, name);
}

// Each run state calls this every tick, so the short no-draw timeout keeps being renewed while the
// activation runs.
void HideActionMenu() { ActionMenuScreen_SetNoDrawTimeout(ActionMenuScreen_GetQTask(), kMenuHideTicks); }

// The pose at the start is kept; the body stands while it works.
void SavePose(QTask* player) {
    Human* h = Human_Get(player);
    // The pose is saved in a context word so that StateOfSavedPose can choose the state to return
    // to when the activation ends.
    HumanPlayer_SetContextWord(player, HUMANPLAYER_CONTEXT_SAVED_POSE, h->ePose);
    h->ePose = 0;
}

// Maps the saved pose back to a state: 1 gives crouch, 2 gives flat, and 0 or any other value
// gives stand.
int32_t StateOfSavedPose(QTask* player) {
    switch (HumanPlayer_GetContextWord(player, HUMANPLAYER_CONTEXT_SAVED_POSE)) {
        case 1: return HUMANPLAYER_STATE_CROUCH;
        case 2: return HUMANPLAYER_STATE_FLAT;
        default: return HUMANPLAYER_STATE_STAND;
    }
}

// Only the third angle (gamma) is kept; the body is turned about that axis alone.
float Heading(const Real32x9* m) {
    float alpha = 0.0f, beta = 0.0f, gamma = 0.0f;
    Real32x9_GetAngles(m, &alpha, &beta, &gamma);
    return gamma;
}

// P + M × (0, d, 0).
Real64x3 InFront(const Real64x3& p, const Real32x9& m, float d) {
    // The offset lies along the object's local y axis, so a negative d puts the point behind the
    // object.
    const Real32x3 local{0.0f, d, 0.0f};
    Real32x3 world;
    Real32x9_MulReal32x3(&world, &m, &local);
    return Real64x3{p.x + world.x, p.y + world.y, p.z + world.z};
}

// Puts the body d in front of the object at p, m, facing it when turned.
void PlaceAt(QTask* player, const Real64x3& p, const Real32x9& m, float d, bool isTurned, bool isUpdate) {
    const Real64x3 at = InFront(p, m, d);
    Human_PopPosition(player, &at);
    // Clears the ground speed so movement from before the activation does not carry the body away
    // from the point it was placed on.
    HumanPlayer_Get(player)->tGroundMoveSpeed = Real32x3{};
    Human_SnapToGround(player);
    if (isUpdate) Human_UpdatePosition(player);
    // The body stands on the object's +y side, so with isTurned the added half turn makes it face
    // back toward the object rather than along the object's heading.
    Human_PopOrientation(player, Heading(&m) + (isTurned ? REAL32_PI : 0.0f));
}

void Place(QTask* player, QTask* object, PlaceFn where, float d, bool isUpdate) {
    Real64x3 p{};
    // The identity rotation, with the trailing field zeroed, is the starting value that where()
    // overwrites with the object's own placement.
    Real32x9 m{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    where(object, &p, &m);
    PlaceAt(player, p, m, d, true, isUpdate);
}

// Body and view held still; the camera frozen when asked.
void Freeze(QTask* player, bool isCamera) {
    Human* h = Human_Get(player);
    // Only asked for by the timed family, the silent kill and a C4 defuse; a C4 plant keeps the
    // camera as it is.
    if (isCamera) Human_SetHumanCameraMode(player, kCameraFrozen);
    HumanPlayer_EnableProgressBar(player);
    Human_DisableDeltaTranslationScale(player);
    if (QTask* view = h->ptHumanView) {
        HumanView_ClearOrientation(view);
        HumanView_LockOrientation(view);
    }
    Human_LockOrientation(player);
}

// The activation sound replaces the one before.
void ActivationSound(QTask* player, const char* name) {
    HumanPlayer* p = HumanPlayer_Get(player);
    // The previous activation sound is deleted even when name is null, so passing no name simply
    // leaves none playing.
    QTask_DeleteQTaskAndQTaskRefSafe(&p->ptActivateSoundQTaskRef);
    QTask* view = p->tHuman.ptHumanView;
    QTask* sound = view && name ? SoundSys_NewSoundFn(view, name) : nullptr;
    if (sound) p->ptActivateSoundQTaskRef = QTask_NewQTaskRef(sound);
}

void SetTime(QTask* player, int32_t ticks) {
    HumanPlayer* p = HumanPlayer_Get(player);
    p->nHumanPlayerActivateTime = ticks;
    p->nHumanPlayerActivateTimer = 0;
}

// Truncated, so 0.99 s is 29 ticks; a bad time counts as none.
int32_t TicksOf(float seconds) {
    const float ticks = seconds * float(kTicksPerSecond);
    if (!(ticks > 0.0f)) return 0;
    if (ticks >= 2147483520.0f) return INT32_MAX;
    return static_cast<int32_t>(ticks);
}

// The timed family's entry before its animation.
void BeginTimed(QTask* player) {
    SavePose(player);
    HumanPlayer_SetUpperBody(player, 0);
    HumanPlayer_SetWeaponPrecision(player, 0);
}

// The timed family's entry after the placement.
void FinishTimed(State* state, QTask* player, QTask* object, float seconds, const char* sound, int32_t kind,
                 StateFn run) {
    // The action machine is locked here and unlocked in ReleaseTimed or the C4 and gun exits,
    // which keeps the arms from firing or reloading during the activation.
    HumanPlayer_LockAction(player);
    SetTime(player, TicksOf(seconds));
    Freeze(player, true);
    ActivationSound(player, sound);
    // A kind below zero sends no start message; the cabinet always passes -1, and so does a door
    // that is still moving.
    if (IsNetworkGame() && kind >= 0) HumanPlayer_SendActivateMessage(object, kind, 0);
    // Arms the grace countdown that ReleasedAfterGrace uses up one tick at a time.
    HumanPlayer_Get(player)->nTBATimeout = kGraceTicks;
    // The init function runs once, then swaps the state's function so the matching run function
    // handles each later tick.
    state->pfState = run;
}

// The object's own "Activate Anim" on the body.
Anim* PlayObjectAnim(QTask* player, QTask* object) {
    const char* name = object ? GenericTBA_GetActivateAnim(object) : nullptr;
    Hierarchy* hierarchy = Human_GetHierarchy(player);
    Anim* anim = name && hierarchy ? Hierarchy_GetAnim(hierarchy, name) : nullptr;
    if (anim) HumanAnim_SetAnimation(player, anim, 0, 0.0f);
    return anim;
}

bool IsActivateHeld(const Human* h) { return h->avChannel[HUMANPLAYER_CHANNEL_ACTIVATE] != 0.0f; }

enum class Tick : uint8_t { kRunning, kDone, kAborted };

// Counts the timer; done at the time, aborted on death, a hit or a release.
Tick CountTimer(State* state, QTask* player, bool isReleased) {
    HumanPlayer* p = HumanPlayer_Get(player);
    // A death or hit signal aborts the activation just as a released key does.
    const bool isAborted = isReleased || (state->bStateSignal & (HUMANPLAYER_SIGNAL_DEAD | HUMANPLAYER_SIGNAL_HIT));
    // The timer counts even on the tick that aborts, and it never goes past the time. With a time
    // of 30 it reaches 30 on the 30th call and returns kDone. With a time of 0 the first call is
    // already kDone unless that tick aborts.
    if (p->nHumanPlayerActivateTimer < p->nHumanPlayerActivateTime) ++p->nHumanPlayerActivateTimer;
    if (isAborted) return Tick::kAborted;
    return p->nHumanPlayerActivateTimer == p->nHumanPlayerActivateTime ? Tick::kDone : Tick::kRunning;
}

// The grace ticks swallow a release of "Activate".
bool ReleasedAfterGrace(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    if (p->nTBATimeout > 0) {
        --p->nTBATimeout;
        return false;
    }
    // Once the grace has run out, any value of exactly zero on the activate channel counts as a
    // release.
    return !IsActivateHeld(&p->tHuman);
}

// The timed family's tick up to its end.
Tick TimedTick(State* state, QTask* player) {
    // Zero target speeds with the stop rate bring the body to a halt each tick while the timer
    // runs.
    HumanPlayer_MoveOnGround(player, 0.0f, kStopChange, 0.0f, kStopChange);
    HideActionMenu();
    return CountTimer(state, player, ReleasedAfterGrace(player));
}

void Unfreeze(QTask* player) {
    if (QTask* view = Human_Get(player)->ptHumanView) HumanView_UnlockOrientation(view);
    Human_UnlockOrientation(player);
}

// Hands the body back after a timed activation.
void ReleaseTimed(QTask* player, bool isDeleteSounds) {
    Unfreeze(player);
    Human_UnlockActivate(player);
    HumanPlayer_UnlockAction(player);
    Human_SetActivateTask(player, nullptr);
    Human_SetHumanCameraMode(player, kCameraFollow);
    Human_EnableDeltaTranslationScale(player);
    HumanPlayer_DisableProgressBar(player);
    if (isDeleteSounds) HumanPlayer_DeleteSoundTasks(player);
}

void LeaveByPose(State* state, QTask* player, bool isHit) {
    HumanPlayer_ChangeState(state, isHit ? HUMANPLAYER_STATE_HIT : StateOfSavedPose(player), player);
}

void EndTimed(State* state, QTask* player, bool isDeleteSounds) {
    // A hit leaves through the hit state; otherwise the body goes back to the state of the pose
    // saved on entry.
    const bool isHit = (state->bStateSignal & HUMANPLAYER_SIGNAL_HIT) != 0;
    ReleaseTimed(player, isDeleteSounds);
    LeaveByPose(state, player, isHit);
}

// The abort of the objects that only tell a network game.
void CancelInNetworkGame(QTask* object) {
    if (IsNetworkGame() && object) HumanPlayer_SendActivateMessage(object, kMessageCancel, 0);
}

bool IsDoorSettled(QTask* door) {
    const int32_t status = Door_GetDoorStatus(door);
    return status == DOOR_STATUS_OPEN || status == DOOR_STATUS_CLOSED;
}

// A tick of the door, terminal or timed object: the completion when the
// timer is full, the network's cancel on an abort, then the release.
int32_t RunTimedObject(State* state, void* owner, void (*complete)(QTask* player, QTask* object)) {
    QTask* player = TaskOf(owner);
    const Tick tick = TimedTick(state, player);
    if (tick == Tick::kRunning) return 0;
    QTask* object = ObjectOf(player);
    // A finished timer with no object skips the completion but still releases the body. An abort
    // on a network game first sends the cancel message.
    if (tick == Tick::kDone && object) complete(player, object);
    else if (tick == Tick::kAborted) CancelInNetworkGame(object);
    EndTimed(state, player, true);
    return 0;
}

// ---- C4 ----

void WriteF32(uint8_t* at, float value) {
    // The float's bits are copied unchanged and written in little-endian order.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Network_WriteU32LE(at, bits);
}

void WriteF64(uint8_t* at, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // The low 32 bits come first, then the high 32 bits, which gives an 8-byte little-endian
    // double.
    Network_WriteU32LE(at, uint32_t(bits));
    Network_WriteU32LE(at + 4, uint32_t(bits >> 32));
}

bool IsDefusing(QTask* player) { return HumanPlayer_GetContextWord(player, HUMANPLAYER_CONTEXT_DEFUSING) != 0; }

// The C4 is used up: the next primary, sidearm or knife comes to hand.
void GiveUpC4(QTask* player) {
    WeaponHandler* weapon = Human_Get(player)->ptWeapon;
    if (!weapon) return;
    Weapon_DisableWeaponType(weapon, "WEAPON_ID_C4BOMB", 1);
    // Only the first category that has an enabled weapon type is taken; the break stops the search
    // there.
    for (int32_t category : {3, 2, 1}) {
        const WeaponType* next = Weapon_GetNextEnabledWeaponTypeFromCategory(weapon, category, nullptr);
        if (!next) continue;
        Weapon_Activate(weapon, next->zWeaponID, 1);
        Weapon_Activate(weapon, next->zWeaponID, 0);
        break;
    }
    // Runs even when no replacement weapon was found.
    HumanPlayer_SetUpperBody(player, kUpperBodyRaise);
}

void SendBomb(QTask* area, bool isDefused) {
    uint8_t bomb[HUMANPLAYER_BOMB_SIZE];
    HumanPlayer_WriteBombMessage(bomb, area, isDefused ? 1 : 0);
    const int32_t self = NetGame_GetLocalNetworkID();
    // A hosting player plants with the server's own fuse.
    if (self == 0) NetGame_WriteBombFuse(bomb);
    // The whole fixed-size buffer is sent, including the zeroed fields of a defuse message.
    NetGame_SendGameMessage(0, self, 0, bomb, HUMANPLAYER_BOMB_SIZE);
}

}  // namespace

// ---- Door, cabinet, terminal and timed objects ----

int32_t HumanPlayer_InitStateActivateDoor(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    QTask* door = ObjectOf(player);
    BeginTimed(player);
    HumanAnim_SetAnimationAndTimeFromState(player, kSlotPickLock, 0, 0.0f);
    HumanAnim_UpdateAnim(player);
    Real64x3 p{};
    Real32x9 m{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    if (door) Door_GetActivatePosAndOrientation(door, &p, &m);
    // The lock is picked from the side the player stands on.
    const Real64x3* at = Human_GetPos(player);
    const Real32x3 offset{float(at->x - p.x), float(at->y - p.y), float(at->z - p.z)};
    Real32x3 local;
    Real32x9_MulTransposedReal32x3(&local, &m, &offset);
    // If the player stands on the door's −y side, the frame is given a half turn so that "in
    // front" means the player's side. For example, a local y of −1000 rotates the frame, and the
    // body is then placed on that side, facing the door.
    if (local.y < 0.0f) Real32x9_RotateGamma(&m, &m, REAL32_PI);
    PlaceAt(player, p, m, kFrontDistance, true, false);
    // Only an open or closed door gets the pick sound and the start message; a door that is still
    // moving gets neither.
    const bool isSettled = door && IsDoorSettled(door);
    // A missing door gives a time of 0, so the first run tick reports done; RunTimedObject then
    // skips the completion because the object is null.
    FinishTimed(state, player, door, door ? Door_GetActivateTime(door) : 0.0f,
                isSettled ? Door_GetActivateSound(door) : nullptr, isSettled ? kMessageDoor : -1,
                HumanPlayer_RunStateActivateDoor);
    return 0;
}

int32_t HumanPlayer_RunStateActivateDoor(State* state, void* owner) {
    return RunTimedObject(state, owner, [](QTask* player, QTask* door) {
        // A single-player pick unlocks and swings the door at once. On the network, only a message
        // is sent, and only if the door has settled by then.
        if (!IsNetworkGame()) {
            Door_SetPicked(door, 1);
            Door_ToggleOpenDoorEx(door, Human_GetPos(player));
        } else if (IsDoorSettled(door)) {
            HumanPlayer_SendActivateMessage(door, kMessageDoor, 1);
        }
        Human_SendDoorAIEvent(door, player);
        ViewSound(player, "pickloop_end");
    });
}

int32_t HumanPlayer_InitStateActivateCabinet(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    QTask* cabinet = ObjectOf(player);
    BeginTimed(player);
    HumanAnim_SetAnimationAndTimeFromState(player, kSlotCabinetSearch, 0, 0.0f);
    // Cabinet animation phase: 0 is searching, 1 is holding, 2 is closing. Run ticks advance it
    // only forward.
    HumanPlayer_Get(player)->nCabinetAnim = 0;
    HumanAnim_UpdateAnim(player);
    Place(player, cabinet, Cabinet_GetActivatePosAndOrientation, kFrontDistance, false);
    FinishTimed(state, player, cabinet, Cabinet_GetActivateTime(cabinet), "tba_searchcab", -1,
                HumanPlayer_RunStateActivateCabinet);
    return 0;
}

int32_t HumanPlayer_RunStateActivateCabinet(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = HumanPlayer_Get(player);
    QTask* cabinet = ObjectOf(player);
    // The hold loop starts once the search animation reports it has finished.
    if (p->nCabinetAnim == 0 && (state->bStateSignal & HUMANPLAYER_SIGNAL_ANIM_DONE)) {
        HumanAnim_SetAnimationAndTimeFromState(player, kSlotCabinetHold, 0, 0.0f);
        p->nCabinetAnim = 1;
    }
    if (p->nCabinetAnim == 1) {
        // The closing animation ends with the search.
        WeaponTypeAnim* set = Human_GetWeaponTypeAnimPtr(player);
        const Anim* close = set ? WeaponTypeAnim_GetAnim(set, kCabinetCloseAnimEntry) : nullptr;
        const int32_t length = close ? close->nTotalTime : 0;
        // The length is truncated to whole seconds before it is turned into ticks. For example, a
        // time of 150 ticks and a closing animation of 9600 animation ticks give 2 s, which is 60
        // ticks, so the close starts once the timer passes 90.
        if (p->nHumanPlayerActivateTimer >
            p->nHumanPlayerActivateTime - (length / kAnimTicksPerSecond) * kTicksPerSecond) {
            HumanAnim_SetAnimationAndTimeFromState(player, kSlotCabinetClose, 0, kBlend);
            p->nCabinetAnim = 2;
        }
    }
    if (state->bStateSignal & HUMANPLAYER_SIGNAL_OPEN_DRAWER) {
        // Each drawer signal is cleared when it is handled, so one signal moves the drawer once.
        state->bStateSignal &= ~HUMANPLAYER_SIGNAL_OPEN_DRAWER;
        Cabinet_OpenDrawer(cabinet);
    }
    if (state->bStateSignal & HUMANPLAYER_SIGNAL_CLOSE_DRAWER) {
        state->bStateSignal &= ~HUMANPLAYER_SIGNAL_CLOSE_DRAWER;
        Cabinet_CloseDrawer(cabinet);
    }
    const Tick tick = TimedTick(state, player);
    if (tick == Tick::kRunning) return 0;
    if (tick == Tick::kDone) {
        Cabinet_Searched(cabinet);
    } else {
        // An abort shuts the drawer and drops only the activation sound; EndTimed is called with
        // false, so the other sound tasks are kept on either path.
        Cabinet_ShutDrawer(cabinet);
        QTask_DeleteQTaskAndQTaskRefSafe(&p->ptActivateSoundQTaskRef);
    }
    EndTimed(state, player, false);
    return 0;
}

int32_t HumanPlayer_InitStateActivateTerminal(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    QTask* terminal = ObjectOf(player);
    BeginTimed(player);
    HumanAnim_SetAnimationAndTimeFromState(player, kSlotHackComputer, 0, 0.0f);
    HumanAnim_UpdateAnim(player);
    // Unlike the cabinet, the terminal placement updates the position at once, and the terminal
    // stands at its own shorter distance.
    if (terminal) Place(player, terminal, Terminal_GetActivatePosAndOrientation, kTerminalDistance, true);
    FinishTimed(state, player, terminal, terminal ? Terminal_GetActivateTime(terminal) : 0.0f,
                terminal ? Terminal_GetActivateSound(terminal) : nullptr, kMessageTerminal,
                HumanPlayer_RunStateActivateTerminal);
    return 0;
}

int32_t HumanPlayer_RunStateActivateTerminal(State* state, void* owner) {
    return RunTimedObject(state, owner, [](QTask* player, QTask* terminal) {
        if (IsNetworkGame()) HumanPlayer_SendActivateMessage(terminal, kMessageTerminal, 1);
        else Terminal_Hacked(terminal, 0);
        ViewSound(player, "typecomp_end");
    });
}

int32_t HumanPlayer_InitStateActivateGenericTBA(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    QTask* object = ObjectOf(player);
    BeginTimed(player);
    if (const Anim* anim = PlayObjectAnim(player, object))
        Human_Get(player)->tAnim.nLowerLayerState = HumanPlayer_GetAnimStateFromAnimName(player, anim->zName);
    HumanAnim_UpdateAnim(player);
    if (object) Place(player, object, GenericTBA_GetActivatePosAndOrientation, kFrontDistance, true);
    FinishTimed(state, player, object, object ? GenericTBA_GetActivateTime(object) : 0.0f,
                object ? GenericTBA_GetActivateSound(object) : nullptr, kMessageTBA,
                HumanPlayer_RunStateActivateGenericTBA);
    return 0;
}

int32_t HumanPlayer_RunStateActivateGenericTBA(State* state, void* owner) {
    return RunTimedObject(state, owner, [](QTask* /*player*/, QTask* object) {
        if (IsNetworkGame()) HumanPlayer_SendActivateMessage(object, kMessageTBA, 1);
        else GenericTBA_SetFinished(object, 0);
    });
}

int32_t HumanPlayer_InitStateActivatePlaceExplosiveTBA(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    QTask* object = ObjectOf(player);
    BeginTimed(player);
    PlayObjectAnim(player, object);
    HumanAnim_UpdateAnim(player);
    Real64x3 p{};
    Real32x9 m{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    if (object) GenericTBA_GetActivatePosAndOrientation(object, &p, &m);
    Real64x3 v = *Human_GetPos(player);
    // The eye position is used when a view exists; otherwise the trace starts at the body's
    // position.
    if (h->ptHumanView) HumanView_GetViewPosition(&v, h->ptHumanView);
    const Real64x3 d{p.x - v.x, p.y - v.y, p.z - v.z};
    // Without a hit this direction stays the eye-to-object line, and the target stays at the eye
    // itself.
    Real32x3 aim{float(d.x), float(d.y), float(d.z)};
    Real64x3 target = v;
    // The explosive sticks where the line from the eye meets a surface.
    if (World* world = World_ptActiveWorld) {
        TraceLinesResult hit{};
        CollisionFilter filter{0, player};
        World_TraceLines(world, &hit, &v, &p, 1, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), &filter,
                         0xFFFFFFFFu);
        // Only a hit that carries a material on either face counts; then the explosive takes the
        // hit point and is turned to face along the surface normal.
        if (hit.isHit && (hit.ptFrontMaterial || hit.ptBackMaterial)) {
            target = hit.vHitPoint;
            aim = hit.vNormal;
        }
    }
    // A zero vector is left as it is, so normalizing never divides by a zero length.
    if (Real32x3_SquaredLen(&aim) > 0.0f) Real32x3_Normalize(&aim);
    float pitch = 0.0f, heading = 0.0f;
    Real32x3_GetAngles(&aim, &pitch, &heading);
    heading += REAL32_PI / 2.0f;
    const int32_t id = object ? PlaceExplosiveTBA_GetQTaskIDToPlace(object) : -1;
    QTask* explosive = id >= 0 ? Level_GetQTaskFromLevelQTaskID(id) : nullptr;
    if (explosive && QTask_IsQTaskTypeDerived(explosive->nType, EditRigidObj_GetQTaskType())) {
        EditRigidObj* e = EditRigidObj_Get(explosive);
        Real32x9 o;
        // The explosive is pitched a quarter turn and given the heading from the normal plus a
        // quarter turn. The same matrix goes to both the editable object and its model, so the two
        // match.
        Real32x9_Create(&o, REAL32_PI / 2.0f, 0.0f, heading);
        e->vPosition = target;
        e->mOrientation = o;
        ModelObj_Get(explosive)->mOrientation = o;
    }
    // The body stands 0.5 m back from the explosive toward the eye.
    const double length = Real64x3_Len(&d);
    Real64x3 at = target;
    // Steps back along the eye-to-object direction. For example, with |d| = 10240 the body moves
    // 0.2 of d back from the target. With a zero length the body stands on the target.
    if (length > 0.0) {
        at.x -= kExplosiveReach * d.x / length;
        at.y -= kExplosiveReach * d.y / length;
        at.z -= kExplosiveReach * d.z / length;
    }
    Human_PopPosition(player, &at);
    HumanPlayer_Get(player)->tGroundMoveSpeed = Real32x3{};
    Human_SnapToGround(player);
    Human_UpdatePosition(player);
    Human_PopOrientation(player, heading);
    FinishTimed(state, player, object, object ? GenericTBA_GetActivateTime(object) : 0.0f,
                object ? GenericTBA_GetActivateSound(object) : nullptr, kMessageTBA,
                HumanPlayer_RunStateActivateGenericTBA);
    return 0;
}

// ---- Mounted gun ----

int32_t HumanPlayer_InitStateActivateStationaryGun(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    QTask* gun = ObjectOf(player);
    SavePose(player);
    // Without a gun the seat is taken from the player's own position with the identity rotation.
    Real64x3 p = *Human_GetPos(player);
    Real32x9 m{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    if (gun) StationaryGun_GetActivatePosAndOrientation(gun, &p, &m);
    Real32x3 seat;
    // The seat offset is turned by the gun's rotation, so it stays behind and below the gun
    // whichever way the gun faces.
    Real32x9_MulReal32x3(&seat, &m, &kGunSeat);
    const Real64x3 at{p.x + seat.x, p.y + seat.y, p.z + seat.z};
    Human_PopPosition(player, &at);
    HumanPlayer_Get(player)->tGroundMoveSpeed = Real32x3{};
    Human_PopOrientation(player, Heading(&m));
    HumanPlayer_SetUpperBody(player, 0);
    HumanPlayer_SetWeaponPrecision(player, 0);
    HumanPlayer_LockAction(player);
    HumanAnim_SetAnimationAndTimeFromState(player, kSlotStationaryGun, 0, 0.0f);
    if (QTask* view = h->ptHumanView) {
        HumanView_ClearOrientation(view);
        HumanView_LockOrientation(view);
    }
    Human_LockOrientation(player);
    // The body is attached to the gun and moves with it until Human_DetachFromTask on leaving.
    if (gun) Human_AttachToTask(player, gun, &at, &m);
    Human_DisableDeltaTranslationScale(player);
    // Cleared while manned and set back to 1 on leaving.
    h->isWeaponReady = 0;
    state->pfState = HumanPlayer_RunStateActivateStationaryGun;
    return 0;
}

int32_t HumanPlayer_RunStateActivateStationaryGun(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    HumanPlayer_MoveOnGround(player, 0.0f, kStopChange, 0.0f, kStopChange);
    HideActionMenu();
    const uint32_t s = state->bStateSignal;
    // Leaving needs the activate signal together with a last channel value of zero, which reads as
    // a fresh press; death also leaves.
    const bool isLeaving = ((s & HUMANPLAYER_SIGNAL_ACTIVATE) && h->avLastChannel[HUMANPLAYER_CHANNEL_ACTIVATE] == 0.0f) ||
                           (s & HUMANPLAYER_SIGNAL_DEAD);
    const bool isComputer = HumanPlayer_IsActivateComputer(player) != 0;
    if (isComputer || isLeaving) {
        // A metre back: at once when leaving, else as this tick's step.
        const Real32x3 forward{0.0f, 1.0f, 0.0f};
        // Used both when leaving and when the computer is opened from the gun. The last argument
        // makes the move happen at once when leaving.
        Human_MoveFree(player, kStepBack, &forward, isLeaving ? 1 : 0);
        Human_UpdatePosition(player);
    }
    if (isComputer) HumanPlayer_ActivateComputer(player);
    if (!isLeaving) return 0;
    h->isWeaponReady = 1;
    HumanPlayer_UnlockAction(player);
    Unfreeze(player);
    if (QTask* gun = ObjectOf(player)) StationaryGun_Deactivate(gun);
    Human_UnlockActivate(player);
    Human_SetActivateTask(player, nullptr);
    Human_DetachFromTask(player);
    Human_EnableDeltaTranslationScale(player);
    LeaveByPose(state, player, false);
    return 0;
}

// ---- C4 ----

int32_t HumanPlayer_InitStateActivateC4BombTBA(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    QTask* area = ObjectOf(player);
    HumanPlayer_SetWeaponPrecision(player, 0);
    SavePose(player);
    // An armed area is defused; an unarmed one gets a plant. The choice is stored in a context
    // word for the run ticks.
    const bool isDefusing = area && C4BombArea_IsArmed(area);
    HumanPlayer_SetContextWord(player, HUMANPLAYER_CONTEXT_DEFUSING, isDefusing ? 1 : 0);
    if (isDefusing) {
        HumanPlayer_SetUpperBody(player, 0);
        HumanAnim_SetAnimationAndTimeFromState(player, kSlotDefuse, 0, 0.0f);
    }
    HumanAnim_UpdateAnim(player);
    if (area) {
        Real64x3 p{};
        Real32x9 m{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        C4BombArea_GetActivatePosAndOrientation(area, &p, &m);
        // The area is locked here and unlocked only on abort below.
        C4BombArea_Lock(area);
        if (C4BombArea_IsBombOnObject(area)) {
            // Only across the surface: the body keeps its height.
            Real64x3 at = InFront(p, m, isDefusing ? -kFrontDistance : kFrontDistance);
            at.z = Human_GetPos(player)->z;
            Human_PopPosition(player, &at);
            HumanPlayer_Get(player)->tGroundMoveSpeed = Real32x3{};
            Human_SnapToGround(player);
            Human_UpdatePosition(player);
            Human_PopOrientation(player, Heading(&m) + (isDefusing ? 0.0f : REAL32_PI));
        }
    }
    HumanPlayer_LockAction(player);
    SetTime(player, isDefusing ? kDefuseTicks : kPlantTicks);
    // Only a defuse freezes the camera; a plant leaves it following.
    Freeze(player, isDefusing);
    ActivationSound(player, isDefusing ? "tba_c4defuse" : "tba_placec4");
    if (IsNetworkGame() && area) HumanPlayer_SendActivateMessage(area, kMessageC4, 0);
    HumanPlayer_Get(player)->nTBATimeout = kGraceTicks;
    state->pfState = HumanPlayer_RunStateActivateC4BombTBA;
    return 0;
}

int32_t HumanPlayer_RunStateActivateC4BombTBA(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    HumanPlayer_MoveOnGround(player, 0.0f, kStopChange, 0.0f, kStopChange);
    HideActionMenu();
    const bool isDefusing = IsDefusing(player);
    // A plant goes on while either key is held, with no grace.
    const bool isReleased = isDefusing ? ReleasedAfterGrace(player)
                                       : !IsActivateHeld(h) && h->avChannel[HUMANPLAYER_CHANNEL_FIRE] == 0.0f;
    const Tick tick = CountTimer(state, player, isReleased);
    if (tick == Tick::kRunning) return 0;
    QTask* area = ObjectOf(player);
    // Every end of the C4 activation on a network game first sends a cancel for the area.
    if (IsNetworkGame() && area) HumanPlayer_SendActivateMessage(area, kMessageCancel, 0);
    if (tick == Tick::kAborted) {
        if (area) {
            C4BombArea_UnLock(area);
            // After an abort, an area that is still armed is reported again as a C4 activation.
            if (C4BombArea_IsArmed(area)) HumanPlayer_SendActivateMessage(area, kMessageC4, 1);
        }
        HumanPlayer_RequestUpperBody(player, 1);
    } else if (IsNetworkGame() && area) {
        // Only a network game reports the result; in single player a finished timer just releases
        // the body. The bomb message carries the plant data unless this was a defuse.
        SendBomb(area, isDefusing);
        if (isDefusing) HumanPlayer_SendActivateMessage(area, kMessageCancel, 0);
        else HumanPlayer_SendActivateMessage(area, kMessageC4, 1);
        GiveUpC4(player);
    }
    HumanPlayer_UnlockAction(player);
    Unfreeze(player);
    Human_UnlockActivate(player);
    Human_SetActivateTask(player, nullptr);
    if (area && C4BombArea_IsArmed(area)) Human_SetHumanCameraMode(player, kCameraFollow);
    HumanPlayer_DisableProgressBar(player);
    Human_EnableDeltaTranslationScale(player);
    HumanPlayer_DeleteSoundTasks(player);
    if (state->bStateSignal & HUMANPLAYER_SIGNAL_HIT) {
        HumanPlayer_ChangeState(state, HUMANPLAYER_STATE_HIT, player);
        return 0;
    }
    // Before the body state changes, the upper-body action machine is set back to idle.
    HumanPlayer_ChangeState(&p->Action, HUMANPLAYER_ACTION_IDLE, player);
    LeaveByPose(state, player, false);
    return 0;
}

void HumanPlayer_WriteBombMessage(uint8_t* bomb, QTask* area, int32_t isDefused) {
    // The whole buffer starts zeroed, so a defuse message ends after the flag at 32, and the
    // copied name always has a zero after it. Layout: 0 code, 4 ticks, 8–20 four timings and
    // radii, 24 sender, 28 area, 32 flag, 36 name, 68–84 position, 92–124 rotation, 128 operation
    // count.
    std::memset(bomb, 0, HUMANPLAYER_BOMB_SIZE);
    Network_WriteI32LE(bomb, NetManager_Code("BOMB"));
    Network_WriteI32LE(bomb + 4, FlowClock_GetTicks());
    Network_WriteI32LE(bomb + 24, NetGame_GetLocalNetworkID());
    Network_WriteI32LE(bomb + 28, Level_GetLevelQTaskIDFromQTask(area));
    Network_WriteI32LE(bomb + 32, isDefused ? 1 : 0);
    if (isDefused) return;
    const C4BombContext* plant = C4BombArea_GetBombContext(area);
    // Without a bomb context, a plant message carries only the header fields.
    if (!plant) return;
    WriteF32(bomb + 8, plant->fTimeBeforeArm);
    WriteF32(bomb + 12, plant->fTimeBeforeExplode);
    WriteF32(bomb + 16, plant->fExplosionRadius);
    WriteF32(bomb + 20, plant->fFalloffRadius);
    // The name goes bounded and terminated, whatever the record holds.
    const size_t length = strnlen(plant->zModel, C4BOMB_NAME_SIZE - 1);
    std::memcpy(bomb + 36, plant->zModel, length);
    Real32x9 o;
    Real32x9_RotateGamma(&o, &plant->mOrientation, REAL32_PI);
    // The position is pushed along the second column of the half-turned rotation by the stand-off
    // distance.
    const Real64x3 at{plant->vPosition.x + double(kBombStandOff * o.m01),
                      plant->vPosition.y + double(kBombStandOff * o.m11),
                      plant->vPosition.z + double(kBombStandOff * o.m21)};
    WriteF64(bomb + 68, at.x);
    WriteF64(bomb + 76, at.y);
    WriteF64(bomb + 84, at.z);
    const float* words = &o.m00;
    for (int32_t i = 0; i < 9; ++i) WriteF32(bomb + 92 + 4 * i, words[i]);
    Network_WriteI32LE(bomb + 128, o.nOperations);
}

// ---- Silent kill ----

int32_t HumanPlayer_InitStateSilentKill(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    QTask* victim = ObjectOf(player);
    const QTaskType soldier = QTask_GetQTaskTypeSafe("HumanSoldier");
    // Only a soldier has the state that is killed from behind.
    if (!victim || soldier == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(victim->nType, soldier)) {
        Human_UnlockActivate(player);
        Human_SetActivateTask(player, nullptr);
        const int32_t pose = h->ePose;
        HumanPlayer_ChangeState(state, pose == 1 ? HUMANPLAYER_STATE_CROUCH
                                                 : pose == 2 ? HUMANPLAYER_STATE_FLAT : HUMANPLAYER_STATE_STAND,
                                player);
        return 0;
    }
    SavePose(player);
    HumanPlayer_SetUpperBody(player, 0);
    HumanPlayer_SetWeaponPrecision(player, 0);
    Hierarchy* hierarchy = Human_GetHierarchy(player);
    Anim* anim = hierarchy ? Hierarchy_GetAnim(hierarchy, "tba_silent_kill_tolve") : nullptr;
    if (anim) HumanAnim_SetAnimation(player, anim, 0, 0.0f);
    // The victim is moved into its killed state and placed on the player with the player's
    // heading, so both bodies line up for the animation.
    HumanPlayer_ChangeState(&Human_Get(victim)->tState, kVictimState, victim);
    Human_PopOrientation(victim, h->vGamma);
    Human_PopPosition(victim, Human_GetPos(player));
    QReference* reference = QTask_NewQTaskRef(victim);
    // The event gets a reference to the victim, and the reference is deleted straight after the
    // trigger returns.
    QTask_TriggerQTaskEvent(player, Human_GetKilledByYouQTaskEvent(), &reference);
    QTask_DeleteQTaskRef(reference);
    HumanPlayer_LockAction(player);
    // The timer length comes from the animation's length. For example, 9600 animation ticks gives
    // 60 logic ticks; without the animation the length is 0.
    SetTime(player, anim ? anim->nTotalTime / kAnimTicksPerLogicTick : 0);
    Freeze(player, true);
    // The stop-at-once rate halts the body on this same tick, instead of the gradual stop used by
    // the timed states.
    HumanPlayer_MoveOnGround(player, 0.0f, kStopAtOnce, 0.0f, kStopAtOnce);
    Human_LockOrientation(player);
    state->pfState = HumanPlayer_RunStateSilentKill;
    return 0;
}

int32_t HumanPlayer_RunStateSilentKill(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = HumanPlayer_Get(player);
    HideActionMenu();
    // The timer still counts for the progress bar, but the kill ends only when the animation
    // reports it is done, or at once when the length is 0.
    if (p->nHumanPlayerActivateTimer < p->nHumanPlayerActivateTime) ++p->nHumanPlayerActivateTimer;
    // Without its animation nothing would ever end the kill.
    if (!(state->bStateSignal & HUMANPLAYER_SIGNAL_ANIM_DONE) && p->nHumanPlayerActivateTime > 0) return 0;
    EndTimed(state, player, true);
    return 0;
}
