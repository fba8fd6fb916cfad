/*
 * The upper-body action machine of the player, and the weapon, view and message helpers it uses.
 * HumanPlayer_InitActionTable fills the action table with eleven Init functions, and each Init
 * sets a stance and installs its Run function through Become. HumanPlayer_ActionSignalHandler
 * rebuilds the action signal word every tick from the input channels and from whether the view's
 * weapon animation has ended. The Run functions read that word through AnimDone and Signal and
 * switch actions with HumanPlayer_ChangeState. The actions share player fields such as
 * nChangeWeaponID, eWeaponStatus, nFireType and isFire, and the animation-trigger handler feeds
 * STOP_TRIGGER and isFire back into them.
 */
#include "humans/player/humanplayer_actions.h"
#include "humans/player/humanplayer_weapons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/humanai.h"
#include "foundation/ldebug.h"
#include "foundation/random.h"
#include "level/gamestate.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humananim.h"
#include "humans/humanremote.h"
#include "humans/humanview.h"
#include "humans/player/humanplayer.h"
#include "humans/player/humanplayer_activation.h"
#include "humans/player/humanplayer_aim.h"
#include "humans/player/humanplayer_states.h"
#include "humans/player/humanplayer_update.h"
#include "humans/player/humanplayerinput.h"
#include "models/animcontroller.h"
#include "models/animtrigger.h"
#include "models/bonedyncubeobj.h"
#include "level/netgame.h"
#include "foundation/wirebytes.h"
#include "objects/gunpickup.h"
#include "presentation/soundsys.h"
#include "presentation/uilink.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/zoom.h"

namespace {

// Lower-body state numbers this file compares against or switches to. The C4 state keeps its
// stance on lock, and the peek and computer actions drive the lower body into their own states.
constexpr int32_t kStateC4 = 43;
constexpr int32_t kStatePeek = 52;
constexpr int32_t kStateComputer = 53;
// Event type and flag word that HumanPlayer_SendHandleWeaponAIEvent puts on every handle-weapon AI
// event.
constexpr int32_t kAIEventHandleWeapon = 44;
constexpr int32_t kPlayerEventFlags = 0x442;
// Tick of the throw action on which fire slot 1 is fired and released. nGrenadeTickTime is zeroed
// by the init and pre-incremented, so this is the eighth Run call.
constexpr int32_t kGrenadeArmTick = 8;
// Weapon-controller animation time past which a throw with an empty pool ends early with a weapon
// switch.
constexpr int32_t kGrenadeOverAnimTime = 6400;
// Added to the root z of the body in DropInWorld before the pickup is made.
constexpr double kDropRaise = 1228.8;
// Radians per degree (pi/180). Kickback and breath offsets are given in degrees and the view
// stores radians.
constexpr float kDegree = 0.017453292f;
// Peek turns the first-person weapon to -35 and -20 degrees at 3.33 and 1.90 degrees a tick.
constexpr float kPeekAlpha = -0.6108653f;
constexpr float kPeekGamma = -0.34906587f;
constexpr float kPeekStepAlpha = 0.058177646f;
constexpr float kPeekStepGamma = 0.033244368f;
// Capacity of the table of unknown animation-trigger kinds that have already been logged.
constexpr int32_t kUnknownTriggerKinds = 16;

// Upper-body stances.
enum : int32_t {
    kStanceNone = 0,
    kStanceIdle = 1,
    // These two computer stances are the only pair MatchStance swaps directly, without playing an
    // animation.
    kStanceComputer = 4,
    kStanceComputerOther = 5,
    kStanceRecoil = 6,
    kStanceFire = 7,
    kStanceReload = 8,
    kStanceReloadLoop = 9,
    kStanceReloadFinish = 10,
    kStancePutAway = 11,
    kStanceRaise = 12,
};

// File-wide state: the trigger kinds already warned about, filled in order by IsTriggerWarned and
// never reset.
struct ActionsModule {
    int32_t anWarnedTrigger[kUnknownTriggerKinds] = {};
    int32_t nWarnedTriggers = 0;
};
ActionsModule Actions_t;

// owner is the player task handed in by the state machine. PlayerOf reinterprets it as the player
// record through HumanPlayer_Get.
QTask* TaskOf(void* owner) { return static_cast<QTask*>(owner); }
HumanPlayer* PlayerOf(void* owner) { return HumanPlayer_Get(TaskOf(owner)); }
bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }
bool Held(const Human* h, int32_t channel) { return h->avChannel[channel] != 0.0f; }
// Edge test: nonzero this tick and zero last tick. A key held for three ticks reads as Pressed
// only on the first of them.
bool Pressed(const Human* h, int32_t channel) {
    return h->avChannel[channel] != 0.0f && h->avLastChannel[channel] == 0.0f;
}
// ANIM_DONE is set by HumanPlayer_ActionSignalHandler when the view has no weapon animation or it
// has reached its end.
bool AnimDone(const State* state) { return (state->bStateSignal & HUMANPLAYER_ACTION_SIGNAL_ANIM_DONE) != 0; }
bool Signal(const State* state, uint32_t bit) { return (state->bStateSignal & bit) != 0; }

void Change(State* state, int32_t action, void* owner) { HumanPlayer_ChangeState(state, action, owner); }
// Installs the Run function that the next tick calls, without changing the action number. It
// returns 0 so each Init can end with `return Become(...)`.
int32_t Become(State* state, StateFn fn) {
    state->pfState = fn;
    return 0;
}

// Null when there is no view. Callers treat a null controller as "no animation playing".
QTask* WeaponController(const Human* h) {
    return h->ptHumanView ? HumanView_Get(h->ptHumanView)->ptWeaponController : nullptr;
}

void DisableZoom(const Human* h) {
    if (h->ptHumanView) HumanView_DisableZoomMode(h->ptHumanView);
}

// Sends the handle-weapon AI event at the noise range. Reloads and weapon changes use it.
void Noise(QTask* player) { HumanPlayer_SendHandleWeaponAIEvent(player, HUMANPLAYER_HANDLE_WEAPON_NOISE); }

void ViewSound(const Human* h, const char* name) {
    if (h->ptHumanView) SoundSys_NewSoundFn(h->ptHumanView, name);
}

WeaponType* CurrentType(const Human* h) { return h->ptWeapon ? Weapon_GetCurrentWeaponType(h->ptWeapon) : nullptr; }

// Returns zeroed info when there is no weapon handler, so nClip and nPool read 0 and ptAmmoType is
// null.
FireTypeAmmoInfo AmmoOf(const Human* h, int32_t slot) {
    FireTypeAmmoInfo info{};
    if (h->ptWeapon) Weapon_GetFireTypeAmmoInfo(h->ptWeapon, slot, &info);
    return info;
}

// False for a null type, a slot outside the fire slots, or a slot with no fire type.
bool HasFireType(const WeaponType* type, int32_t slot) {
    return type && slot >= 0 && slot < WEAPONTYPE_FIRE_SLOTS && type->atSlot[slot].eFireType != TASKTYPE_NONE;
}

// The comparison is capped at the size of the id buffer, so an id that fills the buffer is still
// compared within bounds.
bool SameID(const WeaponType* type, const char* id) {
    return type && std::strncmp(type->zWeaponID, id, sizeof type->zWeaponID) == 0;
}

// Null when there is no handler or when the weapon with this id is not carried.
WeaponType* CarriedType(WeaponHandler* w, const char* id) {
    WeaponItem* item = w ? Weapon_GetWeaponTypeItemFromWeaponType(w, id) : nullptr;
    return item ? item->ptWeaponType : nullptr;
}

// Reapplies the precision of the current ePrecisionType. It is called every idle tick and after
// each binocular toggle.
void Precision(QTask* player) { HumanPlayer_SetWeaponPrecision(player, HumanPlayer_Get(player)->ePrecisionType); }

// Plays the requested upper-body stance when another one is shown; the two
// map-computer stances swap without an animation.
void MatchStance(QTask* player, HumanPlayer* p) {
    if (p->eCurrentUpperBody == p->eRequestedUpperBody) return;
    const auto isComputer = [](int32_t s) { return s == kStanceComputer || s == kStanceComputerOther; };
    // For example, current 4 and requested 5 are just assigned. Current 1 and requested 8 go
    // through HumanPlayer_SetUpperBody, which plays the reload stance.
    if (isComputer(p->eCurrentUpperBody) && isComputer(p->eRequestedUpperBody))
        p->eCurrentUpperBody = p->eRequestedUpperBody;
    else
        HumanPlayer_SetUpperBody(player, p->eRequestedUpperBody);
}

// Activation of the offered object by "Activate".
void TryActivate(QTask* player) {
    Human* h = Human_Get(player);
    QTask* object = Human_GetEvaluateActivateTask(player);
    // Activation needs an offered object, a held Activate key, and that object being first in the
    // action menu.
    if (!object || !Held(h, HUMANPLAYERINPUT_CHANNEL_ACTIVATE)) return;
    if (!ActionMenuScreen_IsFirstActionItem(ActionMenuScreen_GetQTask(), object, nullptr)) return;
    // kind stays NONE when the object's type has no get-activate handler or the handler writes
    // nothing.
    int32_t kind = GAMEFUNCTIONS_ACTIVATE_NONE;
    const QTaskHandler get = QTask_GetHandler(GameFunctions_GetGetActivateQTaskEvent(), object->nType);
    if (get.pfContext) get.pfContext(object, &kind);
    DisableZoom(h);
    HumanPlayer_InitActivate(player, kind);
}

// The raise-weapon ending shared by the change and the grenade.
void EndWithRaise(State* state, QTask* player, HumanPlayer* p) {
    // Clearing the request keeps idle from re-entering the change. ChangeWeapon2 then waits for
    // the raise animation before it marks the weapon ready.
    p->nChangeWeaponID = -1;
    HumanPlayer_SetUpperBody(player, kStanceRaise);
    Precision(player);
    state->pfState = HumanPlayer_RunActionChangeWeapon2;
}

// Kickback applies at most once per pending flag, because the flag is reset right after it is
// used.
void ApplyPendingKickback(QTask* player, WeaponHandler* w) {
    if (!Weapon_IsKickBack(w)) return;
    HumanPlayer_Kickback(player);
    Weapon_ResetKickBack(w);
    HumanPlayer_SetUpperBody(player, kStanceRecoil);
}

void SendGameMessage(const uint8_t* message, int32_t size) {
    NetGame_SendGameMessage(0, NetGame_GetLocalNetworkID(), 0, message, size);
}

// "RQDR" for a weapon other than the one in hand: code, time, id at 48, requester at 68.
void RequestDrop(int32_t weaponID) {
    // Zero-filled, so every byte outside the four written fields is sent as 0.
    uint8_t m[NETMANAGER_RQDR_SIZE] = {};
    Network_WriteI32LE(m, NetManager_Code("RQDR"));
    Network_WriteI32LE(m + 4, NetGame_GetTimer());
    Network_WriteI32LE(m + 48, weaponID);
    Network_WriteI32LE(m + 68, NetGame_GetLocalNetworkID());
    SendGameMessage(m, sizeof m);
}

// Single player: the weapon falls from the body's root 0.3 m up, turned
// within 45 degrees of the body's heading.
void DropInWorld(QTask* player, HumanPlayer* p, WeaponHandler* w) {
    Human* h = &p->tHuman;
    WeaponType* type = p->ptDropWeaponType;
    // Without a pending drop type nothing falls and nothing is disabled.
    if (!type) return;
    Real64x3 position{};
    Real32x9 orientation{};
    // Only the orientation of this call is kept, because the position is overwritten by the root
    // position on the next line.
    HumanAnim_GetWeaponPositionAndOrientation(player, &position, &orientation);
    BoneDynCubeObj_GetRootPosition(player, &position);
    position.z += kDropRaise;
    // With a random value r, heading = gamma - pi/4 + r*pi/2. For example, r = 0.5 gives the
    // body's own heading and r = 0 gives 45 degrees to one side.
    const float heading =
        h->vGamma - REAL32_PI / 4.0f + Random_GetRandomNumberReal32(GameState_GetRandomState()) * REAL32_PI / 2.0f;
    GunPickup_NewFromWeapon(w, type, &position, &orientation, heading, 1);
    // The type is disabled in the handler and the pointer is cleared, so a second call drops
    // nothing.
    Weapon_DisableWeaponType(w, type->zWeaponID, 1);
    p->ptDropWeaponType = nullptr;
}

// The network pickup: "RQPU" once per pickup, refused when it is gone or asked for.
void RequestPickup(HumanPlayer* p) {
    // Cleared first, so the request is handled once whether it is refused or sent.
    p->isPickupRequest = 0;
    QTask* pickup = NetGame_GetGameItemQTask(static_cast<uint16_t>(p->nPickupItemID));
    if (!pickup || GunPickup_IsRequested(pickup)) {
        // Status 3 makes RunActionChangeWeapon end the change: it shows the current weapon on the
        // HUD and raises it.
        p->eWeaponStatus = 3;
        return;
    }
    uint8_t m[HUMANPLAYER_RQPU_SIZE];
    HumanPlayer_WriteRequestPickup(m, NetGame_GetTimer(), p->nPickupItemID, p->nPickupItemValue,
                                   NetGame_GetLocalNetworkID());
    SendGameMessage(m, sizeof m);
    // Marking the pickup makes any later request for it take the refusal branch above.
    GunPickup_SetRequested(pickup, 1);
}

// Equipment granted while another weapon was in hand: the category's weapon
// goes back to the server and the granted one is taken.
WeaponType* TakeEquipment(QTask* player, HumanPlayer* p, WeaponHandler* w, WeaponType* target) {
    WeaponType* equip = WeaponType_GetWeaponTypeFromID(p->nEquipWeaponID);
    p->isEquip = 0;
    // isEquip is cleared either way. An unknown equipment id leaves the change target as it was.
    if (!equip) return target;
    // The first enabled weapon of the granted weapon's category (search started from null) is
    // handed back with an RQDR message.
    if (WeaponType* old = Weapon_GetNextEnabledWeaponTypeFromCategory(w, equip->eWeaponCategory, nullptr))
        RequestDrop(old->iWeaponID);
    GunPickupEventData request{p->nEquipValue, {p->nEquipValue, 1}, p->nEquipWeaponID, 0, 1};
    QTask_TriggerQTaskEvent(player, GunPickup_GetGunPickupQTaskEvent(), &request);
    // The change now targets the granted weapon, which the caller activates in place of the old
    // target.
    p->nChangeWeaponID = p->nEquipWeaponID;
    return equip;
}

// Returns true when this kind was logged before or the table is full. Otherwise it records the
// kind and returns false. For example, the first sixteen distinct kinds are each logged once, and
// a seventeenth is never logged.
bool IsTriggerWarned(int32_t kind) {
    ActionsModule& m = Actions_t;
    for (int32_t i = 0; i < m.nWarnedTriggers; ++i)
        if (m.anWarnedTrigger[i] == kind) return true;
    // Past the table's end the log stays quiet rather than repeating.
    if (m.nWarnedTriggers >= kUnknownTriggerKinds) return true;
    m.anWarnedTrigger[m.nWarnedTriggers++] = kind;
    return false;
}

// Scales the time step of both the view's weapon controller and the active upper-body controller.
// A factor of 0 freezes them and 1 restores normal speed.
void StepFactor(const Human* h, float factor) {
    if (QTask* c = WeaponController(h)) AnimController_ScaleAnimationTimeStep(c, factor);
    if (QTask* c = h->tAnim.ptActiveUpperController) AnimController_ScaleAnimationTimeStep(c, factor);
}

}  // namespace

// Fire channel for each fire type: index 0 is primary fire and index 1 is alternate fire.
const int32_t HumanPlayer_anFireTypeChannel[2] = {HUMANPLAYERINPUT_CHANNEL_FIRE,
                                                  HUMANPLAYERINPUT_CHANNEL_ALTERNATE_FIRE};

void HumanPlayer_InitActionTable() {
    // The order must match the action numbers in the section headings, from lock at 0 to grenade
    // at 10. HUMANPLAYER_ACTION_* values index this table.
    static constexpr StateFn kEntries[HUMANPLAYER_NUM_ACTIONS] = {
        HumanPlayer_InitActionLock,        HumanPlayer_InitActionIdle,         HumanPlayer_InitActionInitFire,
        HumanPlayer_InitActionFire,        HumanPlayer_InitActionFireRelease,  HumanPlayer_InitActionReload,
        HumanPlayer_InitActionChangeWeapon, HumanPlayer_InitActionPeek,        HumanPlayer_InitActionComputer,
        HumanPlayer_InitActionFireEmpty,   HumanPlayer_InitActionThrowGrenade,
    };
    for (int32_t i = 0; i < HUMANPLAYER_NUM_ACTIONS; ++i) {
        HumanPlayer_apfAction[i] = kEntries[i];
        // No action has an exit function, so leaving any action runs nothing extra.
        HumanPlayer_apfExitAction[i] = nullptr;
    }
}

// ---- Signal word ----

uint32_t HumanPlayer_ActionSignalHandler(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    // Only the KEPT bits survive from the last tick. Every other bit is rebuilt below from the
    // current input and animation.
    uint32_t s = state->bStateSignal & HUMANPLAYER_ACTION_SIGNAL_KEPT;
    // Without a view animation (no view, or none set) nothing is playing.
    QTask* controller = WeaponController(h);
    if (!controller || !AnimController_Get(controller)->ptAnim ||
        (AnimController_GetFlags(controller) & ANIMCONTROLLER_END_REACHED))
        s |= HUMANPLAYER_ACTION_SIGNAL_ANIM_DONE;
    struct KeyBit {
        int32_t nChannel;
        uint32_t bBit;
    };
    static constexpr KeyBit kHeld[] = {
        {HUMANPLAYERINPUT_CHANNEL_MOVE_LEFT, 0x20},       {HUMANPLAYERINPUT_CHANNEL_MOVE_RIGHT, 0x40},
        {HUMANPLAYERINPUT_CHANNEL_MOVE_FORWARDS, 0x80},   {HUMANPLAYERINPUT_CHANNEL_MOVE_BACKWARDS, 0x100},
        {HUMANPLAYERINPUT_CHANNEL_FIRE, 0x200},           {HUMANPLAYERINPUT_CHANNEL_RELOAD, 0x800},
        {HUMANPLAYERINPUT_CHANNEL_ACTIVATE, 0x1000},      {HUMANPLAYERINPUT_CHANNEL_CROUCH, 0x2000},
        {HUMANPLAYERINPUT_CHANNEL_JUMP, 0x4000},          {HUMANPLAYERINPUT_CHANNEL_PEEK, 0x8000},
        {HUMANPLAYERINPUT_CHANNEL_NEXT_WEAPON, 0x80000},  {HUMANPLAYERINPUT_CHANNEL_MODIFY_WALK_RUN, 0x4000000},
    };
    for (const KeyBit& k : kHeld)
        if (Held(h, k.nChannel)) s |= k.bBit;
    // While the laser designator is active, alternate fire is cleared in the channel itself, so
    // every later Held test this tick sees it released.
    if (Held(h, HUMANPLAYERINPUT_CHANNEL_ALTERNATE_FIRE)) {
        if (Human_IsLaserDesignatorActive(player)) {
            h->avChannel[HUMANPLAYERINPUT_CHANNEL_ALTERNATE_FIRE] = 0.0f;
        } else {
            p->nPerfectShotTimer = 0;
            s |= HUMANPLAYER_ACTION_SIGNAL_ALTERNATE_FIRE;
        }
    }
    // The stance keys are edge-triggered, so holding them does not repeat the change.
    if (Pressed(h, HUMANPLAYERINPUT_CHANNEL_LOWER_STANCE)) s |= 0x1000000;
    if (Pressed(h, HUMANPLAYERINPUT_CHANNEL_RAISE_STANCE)) s |= 0x2000000;
    // Lying (ePose 2) sets one bit and any other pose sets the other, so the receiver knows which
    // way the toggle goes.
    if (Pressed(h, HUMANPLAYERINPUT_CHANNEL_TOGGLE_STAND_LIE)) s |= h->ePose == 2 ? 0x10000000u : 0x20000000u;
    // Stored back so the Run functions can read it through Signal and AnimDone.
    state->bStateSignal = s;
    return s;
}

// ---- Lock (0) ----

int32_t HumanPlayer_InitActionLock(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    // The C4 state keeps the bomb's animation.
    if (Human_Get(player)->tState.nStateState != kStateC4) HumanPlayer_SetUpperBody(player, kStanceNone);
    return Become(state, HumanPlayer_RunActionLock);
}

int32_t HumanPlayer_RunActionLock(State* state, void* owner) {
    HumanPlayer* p = PlayerOf(owner);
    // The lock lasts until isLockAction clears. While it lasts, only a swimming player can still
    // activate objects.
    if (!p->isLockAction) {
        Change(state, HUMANPLAYER_ACTION_IDLE, owner);
        return 0;
    }
    if (p->isSwimming) TryActivate(TaskOf(owner));
    return 0;
}

// ---- Idle (1) ----

int32_t HumanPlayer_InitActionIdle(State* state, void* owner) {
    HumanPlayer_SetUpperBody(TaskOf(owner), kStanceIdle);
    return Become(state, HumanPlayer_RunActionIdle);
}

namespace {

// One-shot weapons (a mine, the disposable launcher) and a grenade that went
// off in the hand give way to the next weapon.
void SelectAfterSpentWeapon(QTask* player, const Human* h, WeaponType* type) {
    const bool isRpg = SameID(type, "WEAPON_ID_RPG18");
    if (type->eWeaponType == WEAPONTYPE_PROXIMITYMINE || isRpg) {
        const WeaponItem* item = Weapon_GetCurrentWeaponTypeItem(h->ptWeapon);
        // The launcher only counts as loaded when a round sits in clip 0. For example, RPG18 with
        // pool 0 and one round loaded stays in hand.
        const bool isLoaded = isRpg && item && item->anClip[0] != 0;
        if (AmmoOf(h, 0).nPool <= 0 && !isLoaded) HumanPlayer_SelectWeapon(player, 1);
    } else if (Weapon_GetStatus(h->ptWeapon) == WEAPON_STATUS_COOKED) {
        HumanPlayer_SelectWeapon(player, 1);
    }
}

// The weapon keys of idle; true when the action changed or the tick is done.
bool IdleWeaponKeys(State* state, QTask* player, HumanPlayer* p, WeaponType* type) {
    Human* h = &p->tHuman;
    WeaponHandler* w = h->ptWeapon;
    // In a bomb area "Activate" plants like "Fire".
    if (SameID(type, "WEAPON_ID_C4BOMB") && p->isInsideC4BombArea && h->avChannel[HUMANPLAYERINPUT_CHANNEL_ACTIVATE] > 0.0f)
        h->avChannel[HUMANPLAYERINPUT_CHANNEL_FIRE] = 1.0f;
    const bool fire = Held(h, HUMANPLAYERINPUT_CHANNEL_FIRE);
    const bool alternate = Held(h, HUMANPLAYERINPUT_CHANNEL_ALTERNATE_FIRE);
    if (fire || alternate) {
        p->nFireType = alternate ? 1 : 0;
        const FireTypeAmmoInfo info = AmmoOf(h, p->nFireType);
        // An empty clip leads to a reload when any ammunition is left, otherwise to the empty
        // click. For example, clip 0 and pool 5 reloads, and clip 0 and pool 0 clicks. While the
        // weapon waits for the server this branch is skipped.
        if (info.ptAmmoType && info.nClip == 0 && Weapon_GetStatus(w) != WEAPON_STATUS_WAIT_SERVER) {
            const bool canReload = info.nPool > 0 || p->isUnlimitedAmmo;
            Change(state, canReload ? HUMANPLAYER_ACTION_RELOAD : HUMANPLAYER_ACTION_FIRE_EMPTY, player);
            return true;
        }
        if (HasFireType(type, p->nFireType)) {
            if (type->eWeaponType == WEAPONTYPE_GRENADE) {
                // A grenade is only thrown with no busy ticks, and alternate fire only starts it
                // when the weapon is not cooking.
                if (w->nBusyTicks == 0 && (fire || !w->isCookGrenade))
                    Change(state, HUMANPLAYER_ACTION_THROW_GRENADE, player);
            } else if (type->eWeaponCategory != WEAPONCATEGORY_BINOCULARS &&
                       type->eWeaponCategory != WEAPONCATEGORY_THERMOCHEMICAL) {
                Change(state, HUMANPLAYER_ACTION_INIT_FIRE, player);
            }
            // Binoculars and thermal start nothing here but still return true, which ends idle's
            // tick.
            return true;
        }
    }
    if (Signal(state, HUMANPLAYER_ACTION_SIGNAL_RELOAD)) {
        const FireTypeAmmoInfo info = AmmoOf(h, 0);
        // A manual reload needs a clip that is not full and ammunition to load. For example, 30 of
        // 30 does nothing.
        if (info.nClip != info.nRoundsPerClip && (info.nPool > 0 || p->isUnlimitedAmmo)) {
            Change(state, HUMANPLAYER_ACTION_RELOAD, player);
            return true;
        }
    }
    return false;
}

// "DropWeapon": the weapon in hand goes, replaced by its category's next one
// when there is one, else by the cycle's next.
void IdleDrop(QTask* player, HumanPlayer* p, WeaponType* type) {
    Human* h = &p->tHuman;
    // Only a type droppable in first person with an active item can be dropped.
    if (!type || !Pressed(h, HUMANPLAYERINPUT_CHANNEL_DROP_WEAPON) || !type->isDroppableIn1P) return;
    const WeaponItem* item = Weapon_GetCurrentWeaponTypeItem(h->ptWeapon);
    if (!item || !item->isActive) return;
    p->ptDropWeaponType = type;
    p->isDropWeapon = 1;
    WeaponType* next = Weapon_GetNextEnabledWeaponTypeFromCategory(h->ptWeapon, type->eWeaponCategory, type);
    // Another enabled weapon of the same category becomes the change target with flag 0. Otherwise
    // HumanPlayer_SelectWeapon with flag 1 chooses the next weapon.
    if (next && next != type) {
        p->nChangeWeaponID = next->iWeaponID;
        HumanPlayer_SelectWeapon(player, 0);
    } else {
        HumanPlayer_SelectWeapon(player, 1);
    }
}

}  // namespace

int32_t HumanPlayer_RunActionIdle(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    // The stance is matched before the lock check, so even a tick that switches to lock shows the
    // requested stance.
    MatchStance(player, p);
    Precision(player);
    if (p->isLockAction) {
        DisableZoom(h);
        Change(state, HUMANPLAYER_ACTION_LOCK, owner);
        return 0;
    }
    WeaponType* type = CurrentType(h);
    if (type) SelectAfterSpentWeapon(player, h, type);
    // With isRestore 0, closing the binoculars only requests the old weapon through
    // nChangeWeaponID. Idle then runs the change action.
    HumanPlayer_CheckBinoculars(player, 0);
    const bool onGround = (h->tState.bStateSignal & HUMANPLAYER_SIGNAL_ON_GROUND) != 0;
    if (Held(h, HUMANPLAYERINPUT_CHANNEL_PEEK) && onGround) {
        // Zoom stays on when peeking with binoculars or thermal up in place of another weapon.
        if (!p->ptRestoreWeaponType) DisableZoom(h);
        Change(state, HUMANPLAYER_ACTION_PEEK, owner);
        return 0;
    }
    if (HumanPlayer_IsActivateComputer(player) && onGround) HumanPlayer_ActivateComputer(player);
    // While binoculars or thermal stand in for another weapon, idle skips the weapon keys, pending
    // changes, activation and drop.
    if (p->ptRestoreWeaponType) return 0;
    // The keys may have changed the weapon in hand.
    type = CurrentType(h);
    // A true result means the keys changed the action or finished the tick.
    if (type && IdleWeaponKeys(state, player, p, type)) return 0;
    if (p->nChangeWeaponID != -1) {
        DisableZoom(h);
        Change(state, HUMANPLAYER_ACTION_CHANGE_WEAPON, owner);
        return 0;
    }
    TryActivate(player);
    IdleDrop(player, p, type);
    // This flag is cleared at the end of each full idle tick, so it must be set again before every
    // tick on which Activate should plant.
    p->isInsideC4BombArea = 0;
    return 0;
}

// ---- Fire (2, 3) and release (4) ----

int32_t HumanPlayer_InitActionInitFire(State* state, void* owner) {
    // isFirstFire guarantees one firing tick even if the key is already up. The regular fire Run
    // is entered in this same tick.
    PlayerOf(owner)->isFirstFire = 1;
    state->pfState = HumanPlayer_RunActionFireRegular;
    return HumanPlayer_RunActionFireRegular(state, owner);
}

int32_t HumanPlayer_RunActionFireRegular(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    WeaponHandler* w = h->ptWeapon;
    // Firing cancels the perfect-shot timer every tick.
    p->nPerfectShotTimer = 0;
    if (p->isLockAction) {
        Change(state, HUMANPLAYER_ACTION_LOCK, owner);
        return 0;
    }
    WeaponType* type = CurrentType(h);
    if (!type) {
        p->isFire = 0;
        Change(state, HUMANPLAYER_ACTION_IDLE, owner);
        return 0;
    }
    const int32_t slot = p->nFireType == 1 ? 1 : 0;
    const int32_t status = Weapon_GetStatus(w);
    // Firing continues while the key of this fire type is held, on the first tick, or while the
    // weapon waits for the server.
    if (Held(h, HumanPlayer_anFireTypeChannel[slot]) || p->isFirstFire || status == WEAPON_STATUS_WAIT_SERVER) {
        if (status == WEAPON_STATUS_EMPTY) {
            p->isFirstFire = 0;
            // With unlimited ammo an empty weapon reloads at once. Otherwise fire is released and
            // the empty click follows once the animation ends.
            if (p->isUnlimitedAmmo) {
                Weapon_Reload(w);
                Noise(player);
            } else {
                Weapon_ReleaseFire(w, slot);
                if (AnimDone(state)) {
                    Change(state, HUMANPLAYER_ACTION_FIRE_EMPTY, owner);
                    return 0;
                }
            }
        } else if (status == WEAPON_STATUS_FIRED) {
            ApplyPendingKickback(player, w);
        }
        // isFire is raised only on the first tick, except for the laser designator, which raises
        // it on every held tick.
        if (HasFireType(type, slot) && (p->isFirstFire || type->eWeaponCategory == WEAPONCATEGORY_LASERDESIGNATOR))
            p->isFire = 1;
        p->isFirstFire = 0;
        return 0;
    }
    // When the key is released, isFire drops, any pending kickback is applied, and the release
    // action takes over.
    p->isFire = 0;
    ApplyPendingKickback(player, w);
    Change(state, HUMANPLAYER_ACTION_FIRE_RELEASE, owner);
    return 0;
}

int32_t HumanPlayer_InitActionFire(State* state, void*) { return Become(state, HumanPlayer_RunActionFire); }
int32_t HumanPlayer_RunActionFire(State*, void*) { return 0; }
int32_t HumanPlayer_RunActionFire3Step(State*, void*) { return 0; }

int32_t HumanPlayer_InitActionFireRelease(State* state, void* owner) {
    HumanPlayer* p = PlayerOf(owner);
    // Releases the fire type that was firing, which nFireType still holds.
    if (p->tHuman.ptWeapon) Weapon_ReleaseFire(p->tHuman.ptWeapon, p->nFireType);
    return Become(state, HumanPlayer_RunActionFireRelease);
}

int32_t HumanPlayer_RunActionFireRelease(State* state, void* owner) {
    HumanPlayer* p = PlayerOf(owner);
    const Human* h = &p->tHuman;
    // When the animation ends the action goes back to idle. Pressing either fire key before that
    // restarts fire with that key's fire type.
    if (AnimDone(state)) {
        Change(state, HUMANPLAYER_ACTION_IDLE, owner);
    } else if (Held(h, HUMANPLAYERINPUT_CHANNEL_FIRE) || Held(h, HUMANPLAYERINPUT_CHANNEL_ALTERNATE_FIRE)) {
        p->nFireType = Held(h, HUMANPLAYERINPUT_CHANNEL_ALTERNATE_FIRE) ? 1 : 0;
        Change(state, HUMANPLAYER_ACTION_INIT_FIRE, owner);
    }
    return 0;
}

// ---- Empty click (9) ----

int32_t HumanPlayer_InitActionFireEmpty(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer_SetUpperBody(player, kStanceIdle);
    // The dry sound plays once, from the init. The Run function only waits.
    ViewSound(Human_Get(player), "guns_dry_1");
    return Become(state, HumanPlayer_RunActionFireEmpty);
}

int32_t HumanPlayer_RunActionFireEmpty(State* state, void* owner) {
    const HumanPlayer* p = PlayerOf(owner);
    // Lock wins. Otherwise the click lasts until the key of the current fire type is released.
    if (p->isLockAction)
        Change(state, HUMANPLAYER_ACTION_LOCK, owner);
    else if (!Held(&p->tHuman, HumanPlayer_anFireTypeChannel[p->nFireType == 1 ? 1 : 0]))
        Change(state, HUMANPLAYER_ACTION_IDLE, owner);
    return 0;
}

// ---- Reload (5) ----

int32_t HumanPlayer_InitActionReload(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    // Reloading always works on fire slot 0.
    HumanPlayer_Get(player)->nFireType = 0;
    HumanPlayer_SetUpperBody(player, kStanceReload);
    return Become(state, HumanPlayer_RunActionReload);
}

namespace {

// One round in: the loop goes on, or the finishing stance loads the last.
void ReloadRound(State* state, QTask* player, bool isLast) {
    // Calls Weapon_Reload once per loop pass and picks either the loop stance or the finishing
    // stance for the next animation.
    const Human* h = Human_Get(player);
    HumanPlayer_SetUpperBody(player, isLast ? kStanceReloadFinish : kStanceReloadLoop);
    state->pfState = isLast ? HumanPlayer_RunActionReloadEnd : HumanPlayer_RunActionReloadLoop;
    Weapon_Reload(h->ptWeapon);
    Noise(player);
}

// True when exactly one round is missing. For example, 5 of 6 is true and 4 of 6 is false.
bool LacksOneRound(const FireTypeAmmoInfo& info) { return info.nRoundsPerClip == info.nClip + 1; }

bool ChangeDuringReload(State* state, HumanPlayer* p, void* owner) {
    // A pending weapon change interrupts the reload at any point and switches to the change
    // action.
    if (p->nChangeWeaponID == -1) return false;
    DisableZoom(&p->tHuman);
    Change(state, HUMANPLAYER_ACTION_CHANGE_WEAPON, owner);
    return true;
}

}  // namespace

int32_t HumanPlayer_RunActionReload(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    p->nPerfectShotTimer = 0;
    if (!CurrentType(h)) {
        Change(state, HUMANPLAYER_ACTION_IDLE, owner);
        return 0;
    }
    if (ChangeDuringReload(state, p, owner) || !AnimDone(state)) return 0;
    // A weapon with a reload-loop animation loads pass by pass. Any other weapon reloads in one
    // call and returns to idle.
    if (HumanPlayer_IsWeaponAnimDefined(player, HUMANPLAYER_WEAPON_ANIM_RELOAD_LOOP)) {
        // The first pass is also the last when fire is held or one round is missing. For example,
        // clip 5 of 6 goes straight to the finish.
        ReloadRound(state, player, Signal(state, HUMANPLAYER_ACTION_SIGNAL_FIRE) || LacksOneRound(AmmoOf(h, 0)));
        return 0;
    }
    Weapon_Reload(h->ptWeapon);
    Noise(player);
    Change(state, HUMANPLAYER_ACTION_IDLE, owner);
    return 0;
}

int32_t HumanPlayer_RunActionReloadLoop(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    p->nPerfectShotTimer = 0;
    // Death switches to the finishing stance and end state. A pending change still takes priority
    // below.
    if (h->tState.bStateSignal & HUMANPLAYER_SIGNAL_DEAD) {
        HumanPlayer_SetUpperBody(player, kStanceReloadFinish);
        state->pfState = HumanPlayer_RunActionReloadEnd;
    }
    if (ChangeDuringReload(state, p, owner) || !AnimDone(state)) return 0;
    const FireTypeAmmoInfo info = AmmoOf(h, 0);
    // The loop ends when fire is held, fewer than two rounds remain in the pool, or one round is
    // missing. For example, pool 1 finishes.
    ReloadRound(state, player, Signal(state, HUMANPLAYER_ACTION_SIGNAL_FIRE) || info.nPool < 2 || LacksOneRound(info));
    return 0;
}

int32_t HumanPlayer_RunActionReloadEnd(State* state, void* owner) {
    PlayerOf(owner)->nPerfectShotTimer = 0;
    if (AnimDone(state)) Change(state, HUMANPLAYER_ACTION_IDLE, owner);
    return 0;
}

// ---- Change weapon (6) ----

int32_t HumanPlayer_InitActionChangeWeapon(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    const WeaponItem* item = h->ptWeapon ? Weapon_GetCurrentWeaponTypeItem(h->ptWeapon) : nullptr;
    // The put-away stance and sound play only while an item is active. Otherwise the change
    // proceeds without waiting for an animation.
    if (item && item->isActive) {
        static constexpr const char* kSounds[] = {"changeweapon_01", "changeweapon_02", "changeweapon_03",
                                                  "changeweapon_04"};
        // The random value is masked with 3, which keeps the index inside the four sounds.
        ViewSound(h, kSounds[Random_GetRandomNumberBelowLimit(GameState_GetRandomState(), 4) & 3]);
        HumanPlayer_SetUpperBody(player, kStancePutAway);
    }
    h->isWeaponReady = 0;
    // Status 0 lets the Run function begin the sequence: 1 drop and pickup request, 2 activating,
    // 4 finished, or 3 refused.
    p->eWeaponStatus = 0;
    Noise(player);
    return Become(state, HumanPlayer_RunActionChangeWeapon);
}

int32_t HumanPlayer_RunActionChangeWeapon(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    WeaponHandler* w = h->ptWeapon;
    const WeaponItem* item = w ? Weapon_GetCurrentWeaponTypeItem(w) : nullptr;
    // Waits for the put-away animation while an active item is shown.
    if (!AnimDone(state) && item && item->isActive) return 0;
    WeaponType* target = WeaponType_GetWeaponTypeFromID(p->nChangeWeaponID);
    const bool network = IsNetworkGame();
    if (target && w && p->eWeaponStatus == 0) {
        p->eWeaponStatus = 1;
        if (p->isDropWeapon) {
            if (network)
                NetGame_RequestDropWeapon();
            else
                DropInWorld(player, p, w);
            p->isDropWeapon = 0;
        }
        // After a sent pickup request the status stays 1, which none of the branches below act on.
        if (network && p->isPickupRequest)
            RequestPickup(p);
        else
            p->eWeaponStatus = 2;
    }
    if (p->eWeaponStatus == 2 && w) {
        // In a network game, granted equipment is taken before activation and may replace the
        // target.
        if (network && p->isEquip) target = TakeEquipment(player, p, w, target);
        // isWeaponActivated makes Weapon_Activate run once per change while the handler takes the
        // weapon.
        if (target && !p->isWeaponActivated) {
            Weapon_Activate(w, target->zWeaponID, 0);
            p->isWeaponActivated = 1;
        }
        // The new weapon is up once the handler holds it.
        if (target && Weapon_GetCurrentWeaponType(w) == target) p->eWeaponStatus = HUMANPLAYER_WEAPON_STATUS_FINISHED;
    }
    // A change to nothing (no such weapon, or no handler) ends at once.
    if (!target || !w) p->eWeaponStatus = 3;
    // Both endings clear the activation flag. A refusal also puts the current weapon back on the
    // HUD before the raise.
    if (p->eWeaponStatus == 3 || p->eWeaponStatus == HUMANPLAYER_WEAPON_STATUS_FINISHED) {
        p->isWeaponActivated = 0;
        if (p->eWeaponStatus == 3 && w)
            if (WeaponType* current = Weapon_GetCurrentWeaponType(w))
                Weapon_SetStatusDisplayWeaponType(w, current->zWeaponID);
        p->eWeaponStatus = 0;
        EndWithRaise(state, player, p);
    }
    return 0;
}

int32_t HumanPlayer_RunActionChangeWeapon2(State* state, void* owner) {
    // Waits for the raise animation, then marks the weapon ready and returns to idle.
    if (!AnimDone(state)) return 0;
    PlayerOf(owner)->tHuman.isWeaponReady = 1;
    Change(state, HUMANPLAYER_ACTION_IDLE, owner);
    return 0;
}

// ---- Peek (7) and map computer (8) ----

int32_t HumanPlayer_InitActionPeek(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    // During the peek, activation and orientation stay locked and the lower body sits in the peek
    // state.
    Human_LockActivate(player);
    HumanPlayer_ChangeState(&h->tState, kStatePeek, player);
    if (h->ptHumanView)
        HumanView_SetIdealObjectOrientation(h->ptHumanView, kPeekAlpha, kPeekGamma, kPeekStepAlpha, kPeekStepGamma);
    Human_LockOrientation(player);
    return Become(state, HumanPlayer_RunActionPeek);
}

int32_t HumanPlayer_RunActionPeek(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    // The peek lasts while the key is held and the player is alive.
    if (Held(h, HUMANPLAYERINPUT_CHANNEL_PEEK) && !(h->tState.bStateSignal & HUMANPLAYER_SIGNAL_DEAD)) return 0;
    Human_UnlockOrientation(player);
    Human_UnlockActivate(player);
    if (h->ptHumanView) HumanView_Get(h->ptHumanView)->tPeekOffset = Real32x3{};
    // The lower body returns to the state matching the pose: 1 crouch, 2 flat, otherwise stand.
    const int32_t pose = h->ePose == 1 ? HUMANPLAYER_STATE_CROUCH : h->ePose == 2 ? HUMANPLAYER_STATE_FLAT
                                                                                  : HUMANPLAYER_STATE_STAND;
    HumanPlayer_ChangeState(&h->tState, pose, player);
    // The view turns back to zero at the same per-tick rates it used to turn out.
    if (h->ptHumanView) HumanView_SetIdealObjectOrientation(h->ptHumanView, 0.0f, 0.0f, kPeekStepAlpha, kPeekStepGamma);
    Change(state, HUMANPLAYER_ACTION_IDLE, owner);
    return 0;
}

int32_t HumanPlayer_InitActionComputer(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    Human* h = Human_Get(player);
    // The weapon is not ready while the lower body is in the computer state.
    HumanPlayer_ChangeState(&h->tState, kStateComputer, player);
    h->isWeaponReady = 0;
    return Become(state, HumanPlayer_RunActionComputer);
}

int32_t HumanPlayer_RunActionComputer(State* state, void* owner) {
    Human* h = Human_Get(TaskOf(owner));
    // The action ends only when the lower body leaves the computer state.
    if (h->tState.nStateState == kStateComputer) return 0;
    h->isWeaponReady = 1;
    Change(state, HUMANPLAYER_ACTION_IDLE, owner);
    return 0;
}

// ---- Grenade (10) ----

int32_t HumanPlayer_InitActionThrowGrenade(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = HumanPlayer_Get(player);
    // No throw while lying.
    if (p->tHuman.ePose == 2) {
        Change(state, HUMANPLAYER_ACTION_IDLE, owner);
        return 0;
    }
    // Both counters start at zero for each throw, so the pin timing and the first hold sound
    // repeat.
    p->nGrenadeTickTime = p->nGrenadeHeldTime = 0;
    p->nFireType = 0;
    HumanPlayer_SetUpperBody(player, kStanceFire);
    return Become(state, HumanPlayer_RunActionThrowGrenade);
}

int32_t HumanPlayer_RunActionThrowGrenade(State* state, void* owner) {
    QTask* player = TaskOf(owner);
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    WeaponHandler* w = h->ptWeapon;
    if (!w) {
        Change(state, HUMANPLAYER_ACTION_IDLE, owner);
        return 0;
    }
    // Fire slot 1 pulls the pin.
    if (++p->nGrenadeTickTime == kGrenadeArmTick) {
        Weapon_Fire(w, 1);
        Weapon_ReleaseFire(w, 1);
        p->nFireType = 0;
    }
    bool isOver = false;
    // STOP_TRIGGER comes from the view's stop-animation trigger at the hold point of the throw.
    if (Signal(state, HUMANPLAYER_ACTION_SIGNAL_STOP_TRIGGER)) {
        // The handle sound plays only while nothing has been held yet. Holding increments the
        // count, and releasing clears the bit, so it plays once.
        if (p->nGrenadeHeldTime == 0) HumanPlayer_PlaySound("grenade_handle");
        if (Held(h, HUMANPLAYERINPUT_CHANNEL_FIRE)) {
            // Cooking: the throw waits at its hold point.
            StepFactor(h, 0.0f);
            ++p->nGrenadeHeldTime;
            // A grenade that cooks off in the hand ends the throw at once.
            if (Weapon_GetStatus(w) == WEAPON_STATUS_COOKED) isOver = true;
        } else {
            HumanPlayer_PlaySound("grenade_throw");
            StepFactor(h, 1.0f);
            // Clearing the bit makes this block run once per stop trigger.
            state->bStateSignal &= ~HUMANPLAYER_ACTION_SIGNAL_STOP_TRIGGER;
        }
    }
    QTask* controller = WeaponController(h);
    // Past this animation time with an empty pool, the throw ends with a switch away.
    if (controller && AnimController_GetAnimationTime(controller) > kGrenadeOverAnimTime && AmmoOf(h, 0).nPool <= 0)
        isOver = true;
    if (isOver) {
        state->bStateSignal &= ~HUMANPLAYER_ACTION_SIGNAL_STOP_TRIGGER;
        // After the selection, whatever weapon nChangeWeaponID now names is activated, and the
        // raise ending follows.
        HumanPlayer_SelectWeapon(player, 1);
        if (WeaponType* next = WeaponType_GetWeaponTypeFromID(p->nChangeWeaponID))
            Weapon_Activate(w, next->zWeaponID, 0);
        EndWithRaise(state, player, p);
        return 0;
    }
    if (AnimDone(state)) {
        // A throw that plays to its end releases slot 0 fire and returns to idle.
        Weapon_ReleaseFire(w, 0);
        Change(state, HUMANPLAYER_ACTION_IDLE, owner);
    }
    return 0;
}

// ---- Binoculars, kickback, breath ----

void HumanPlayer_CheckBinoculars(QTask* player, int32_t isRestore) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    WeaponHandler* w = h->ptWeapon;
    // This only acts when binoculars are selectable and on the press edge of either the binoculars
    // key or the thermal key.
    if (!w || !Weapon_IsWeaponSelectable(w, "WEAPON_ID_BINOCULARS")) return;
    const bool binoculars = Pressed(h, HUMANPLAYERINPUT_CHANNEL_BINOCULARS);
    if (!binoculars && !Pressed(h, HUMANPLAYERINPUT_CHANNEL_THERMAL)) return;
    WeaponType* b = CarriedType(w, "WEAPON_ID_BINOCULARS");
    WeaponType* t = CarriedType(w, "WEAPON_ID_THERMICAL");
    // Both the binoculars and the thermal type must be carried.
    if (!b || !t) return;
    WeaponType* hud = Weapon_GetStatusDisplayWeaponType(w);
    // Toggling off: binoculars pressed while binoculars are shown, or thermal held while thermal
    // is shown. The saved weapon comes back, activated at once when isRestore is set and otherwise
    // requested as a change.
    if ((hud == b && binoculars) || (hud == t && Held(h, HUMANPLAYERINPUT_CHANNEL_THERMAL))) {
        if (WeaponType* restore = p->ptRestoreWeaponType) {
            if (isRestore)
                Weapon_Activate(w, restore->zWeaponID, 0);
            else
                p->nChangeWeaponID = restore->iWeaponID;
        }
        p->ptRestoreWeaponType = nullptr;
        Weapon_SetOverlayStatus(w, 0);
    } else {
        if (binoculars) {
            Weapon_Activate(w, b->zWeaponID, 0);
            // A network game waits for the server's answer; the view comes up at once.
            if (IsNetworkGame()) {
                Weapon_Activate(w, b->zWeaponID, 1);
                HumanPlayer_SetUpperBody(player, kStanceRaise);
            }
        } else {
            BinocularOverlay_EnableInfra(1);
            Weapon_Activate(w, t->zWeaponID, 0);
        }
        // The weapon to return to is saved only when it is neither binoculars nor thermal.
        // Switching from binoculars to thermal therefore keeps the original weapon.
        if (hud != b && hud != t) p->ptRestoreWeaponType = hud;
        Weapon_Fire(w, 0);
        Weapon_ReleaseFire(w, 0);
    }
    Precision(player);
}

// Asks the current weapon type through its get-anim event, using the view's bone hierarchy (null
// without a view) and the current fire slot. The animation counts as defined when the handler
// fills ptResult.
int32_t HumanPlayer_IsWeaponAnimDefined(QTask* player, int32_t animation) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    WeaponType* type = CurrentType(h);
    if (!type) return 0;
    WeaponAnimRequest request{};
    request.ptHierarchy = h->ptHumanView ? HumanView_Get(h->ptHumanView)->tBoneDynCubeObj.ptHierarchy : nullptr;
    request.eKind = animation;
    request.iSlot = p->nFireType;
    request.fSpeed = 1.0f;
    QTask_TriggerQTaskEvent(&type->tQTask, WeaponType_GetGetAnimQTaskEvent(), &request);
    return request.ptResult ? 1 : 0;
}

void HumanPlayer_Kickback(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    Human* h = &p->tHuman;
    if (!h->ptWeapon) return;
    float alpha = 0.0f, gamma = 0.0f, factor = 0.0f;
    // The weapon also writes the crosshair damping. Precision worsens by 0.4 times (alpha +
    // gamma). For example, alpha 2 and gamma 1 add 1.2.
    Weapon_GetKickBack(h->ptWeapon, &alpha, &gamma, &factor, &p->vCrossHairDamping);
    p->vActualWeaponPrecision += (alpha + gamma) * 0.4f;
    if (!h->ptHumanView) return;
    HumanView* v = HumanView_Get(h->ptHumanView);
    // Kickback degrees become radian view offsets. For example, 2 degrees adds about 0.0349.
    v->vOffsetViewAlpha += alpha * kDegree;
    v->vOffsetViewGamma += gamma * kDegree;
    v->vOffsetReturnFactor = factor;
}

namespace {

// The zoom of a scope that is up, else of a second slot that zooms.
const Zoom* ActiveZoom(const Human* h) {
    const WeaponType* type = CurrentType(h);
    const QTaskType zoom = Zoom_GetQTaskType();
    // Without a zoom type, or without a current weapon, there is no breath sway.
    if (!type || zoom == QTASK_TYPE_UNDEFINED) return nullptr;
    const auto zoomOf = [&](int32_t slot) -> const Zoom* {
        const WeaponTypeFireSlot& s = type->atSlot[slot];
        // A slot zooms when its fire type derives from the zoom type and it has a parameters task.
        // That task is read as the Zoom.
        if (s.eFireType == TASKTYPE_NONE || !QTask_IsQTaskTypeDerived(static_cast<QTaskType>(s.eFireType), zoom))
            return nullptr;
        QTask* parameters = QReference_GetQTask(s.ptParameters);
        return parameters ? reinterpret_cast<const Zoom*>(parameters) : nullptr;
    };
    // With the overlay up slot 0 is tried first, otherwise only slot 1 is used.
    if (Weapon_GetOverlayStatus(h->ptWeapon))
        if (const Zoom* z = zoomOf(0)) return z;
    return zoomOf(1);
}

}  // namespace

void HumanPlayer_HandleBreathViewOffset(QTask* player) {
    HumanPlayer* p = HumanPlayer_Get(player);
    const Human* h = &p->tHuman;
    const Zoom* zoom = ActiveZoom(h);
    if (!zoom) {
        // Without a zoom the phase restarts and the hold count falls by 2 a tick, never below 0.
        p->nBreathPhase = 0;
        p->nBreathHoldTicks = std::max(0, p->nBreathHoldTicks - 2);
        return;
    }
    if (!h->ptHumanView) return;
    // The sway amplitude in degrees depends on the pose: 1 crouch, 2 flat, otherwise stand.
    const float degrees = h->ePose == 1 ? zoom->fCrouchBreathOffset
                          : h->ePose == 2 ? zoom->fFlatBreathOffset
                                          : zoom->fStandBreathOffset;
    const int32_t phase = p->nBreathPhase % HUMANPLAYER_BREATH_PERIOD_TICKS;
    const float amplitude =
        degrees * kDegree * std::cos(2.0f * REAL32_PI * float(phase) / float(HUMANPLAYER_BREATH_PERIOD_TICKS));
    float ramp = 0.0f;
    // No sway is applied until the hold count passes the delay. At delay + 1 the ramp is 1/(FULL -
    // DELAY), and it reaches 1 at FULL, where the count is capped.
    if (++p->nBreathHoldTicks > HUMANPLAYER_BREATH_DELAY_TICKS) {
        p->nBreathHoldTicks = std::min(p->nBreathHoldTicks, HUMANPLAYER_BREATH_FULL_TICKS);
        // The phase repeats every period; keeping it inside one never overflows.
        p->nBreathPhase = (phase + 1) % HUMANPLAYER_BREATH_PERIOD_TICKS;
        ramp = float(p->nBreathHoldTicks - HUMANPLAYER_BREATH_DELAY_TICKS) /
               float(HUMANPLAYER_BREATH_FULL_TICKS - HUMANPLAYER_BREATH_DELAY_TICKS);
    }
    // Written on every zoomed tick with a view, even when the ramp is 0.
    HumanView_Get(h->ptHumanView)->vBreathOffset = amplitude * ramp;
}

// ---- Triggers ----

// Called for the type with no task: the player is the animated object or the
// parent of it (the first-person view); a trigger with no object does nothing.
void* HumanPlayer_TriggerAnimTriggerHandler(QTask*, void* context) {
    const auto* request = static_cast<const AnimTriggerRequest*>(context);
    QTask* animated = request ? request->ptObject : nullptr;
    if (!animated) return nullptr;
    const int32_t kind = request->nID;
    const QTaskType playerType = HumanPlayer_GetQTaskType();
    QTask* player = nullptr;
    // The player is either the animated object itself or its parent.
    if (QTask_IsQTaskTypeDerived(animated->nType, playerType))
        player = animated;
    else if (animated->ptParent && QTask_IsQTaskTypeDerived(animated->ptParent->nType, playerType))
        player = animated->ptParent;
    if (!player) {
        // Without a player, only a stop-animation trigger on a remote human does anything: a swim
        // stroke sound when swimming, otherwise a ladder footstep sound.
        if (kind != HUMANANIM_TRIGGER_STOPANIMATION || animated->nType != HumanRemote_GetQTaskType()) return nullptr;
        if (HumanRemote_Get(animated)->isSwimming)
            Human_CreateSwimStrokeSound(animated);
        else
            Human_MakeLadderFootstepSound(animated);
        return nullptr;
    }
    HumanPlayer* p = HumanPlayer_Get(player);
    // Triggers on the body set lower-body signal bits. Triggers on the view set isFire on the
    // grenade throw and set the action's STOP_TRIGGER bit, which the grenade action reads.
    if (animated == player) {
        uint32_t& signal = p->tHuman.tState.bStateSignal;
        switch (kind) {
        case HUMANANIM_TRIGGER_OPENDRAWER: signal |= HUMANPLAYER_SIGNAL_OPEN_DRAWER; break;
        case HUMANANIM_TRIGGER_CLOSEDRAWER: signal |= HUMANPLAYER_SIGNAL_CLOSE_DRAWER; break;
        // The throw-grenade kind is accepted on the body but does nothing there.
        case HUMANANIM_TRIGGER_THROWGRENADE: break;
        case HUMANANIM_TRIGGER_STOPANIMATION: signal |= HUMANPLAYER_ACTION_SIGNAL_STOP_TRIGGER; break;
        default:
            // Animation data is outside input: an unknown kind is reported once and ignored.
            if (!IsTriggerWarned(kind)) LDebug_Warning("Unknown animtrigger for humanplayer: %d", kind);
            break;
        }
    } else {
        if (kind == HUMANANIM_TRIGGER_THROWGRENADE) p->isFire = 1;
        if (kind == HUMANANIM_TRIGGER_STOPANIMATION) p->Action.bStateSignal |= HUMANPLAYER_ACTION_SIGNAL_STOP_TRIGGER;
    }
    return nullptr;
}

// ---- Messages and AI ----

void HumanPlayer_SendHandleWeaponAIEvent(QTask* player, float range) {
    // The event carries the player's team and position and the given range. Noise uses
    // HUMANPLAYER_HANDLE_WEAPON_NOISE.
    HumanAIEventInfo info{};
    info.eType = kAIEventHandleWeapon;
    info.iTeam = Human_Get(player)->eTeam;
    info.nFlags = kPlayerEventFlags;
    info.fRange = range;
    info.pvPosition = Human_GetPos(player);
    info.ptSource = player;
    HumanAI_SendEvent(&info);
}

int32_t HumanPlayer_GetRequestedWeaponID(const QTask* player) {
    // Forwards the value of the player's select-weapon channel to the overload that reads a
    // channel value.
    return HumanPlayer_GetRequestedWeaponID(Human_Get(player)->avChannel[HUMAN_CHANNEL_SELECT_WEAPON]);
}

void HumanPlayer_WriteRequestPickup(uint8_t out[HUMANPLAYER_RQPU_SIZE], int32_t timeStamp, int32_t itemID,
                                    int32_t value, int32_t networkID) {
    // Layout: code at 0, time at 4, item at 8, value at 12, network id at 16, each as a
    // little-endian 32-bit word.
    Network_WriteI32LE(out, NetManager_Code("RQPU"));
    Network_WriteI32LE(out + 4, timeStamp);
    Network_WriteI32LE(out + 8, itemID);
    Network_WriteI32LE(out + 12, value);
    Network_WriteI32LE(out + 16, networkID);
}

// ---- Script functions ----

ScriptValue HumanPlayer_ActivateScriptFunction(ScriptContext context, ScriptArgs* args) {
    // context is the player task. Without one argument (a level task id), or without a task or
    // get-activate handler, nothing happens.
    QTask* player = reinterpret_cast<QTask*>(context);
    if (!player || Script_GetNumArguments(args) < 1) return ScriptValue_None();
    QTask* task = Level_GetQTaskFromLevelQTaskID(Script_EvalArgInt(args, 0));
    if (!task) return ScriptValue_None();
    const QTaskHandler get = QTask_GetHandler(GameFunctions_GetGetActivateQTaskEvent(), task->nType);
    if (!get.pfContext) return ScriptValue_None();
    Human* h = Human_Get(player);
    // The script forces this object as the one being activated and locks activation before asking
    // for its kind.
    Human_SetEvaluateActivateTask(player, task);
    Human_LockActivate(player);
    int32_t kind = GAMEFUNCTIONS_ACTIVATE_NONE;
    get.pfContext(task, &kind);
    DisableZoom(h);
    // Zeroing the last Activate value makes a held Activate key read as a fresh press on the next
    // Pressed test.
    h->avLastChannel[HUMANPLAYERINPUT_CHANNEL_ACTIVATE] = 0.0f;
    HumanPlayer_InitActivate(player, kind);
    return ScriptValue_None();
}

ScriptValue HumanPlayer_LockActivateScriptFunction(ScriptContext context, ScriptArgs* args) {
    QTask* player = reinterpret_cast<QTask*>(context);
    // Any nonzero argument locks player activation, and 0 unlocks it.
    if (player && Script_GetNumArguments(args) >= 1)
        HumanPlayer_Get(player)->isPlayerActivateLocked = Script_EvalArgInt(args, 0) != 0 ? 1 : 0;
    return ScriptValue_None();
}
