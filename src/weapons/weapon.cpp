// The weapon handler: its task type and events, its setup and its overlay.
#include "weapons/weapon.h"

#include <cstring>

#include "foundation/qreference.h"
#include "level/gamestate.h"
#include "level/rundelayed.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "level/netgame.h"
#include "weapons/ammotype.h"
#include "weapons/gunshot.h"
#include "weapons/laserdot.h"
#include "weapons/weapon_internal.h"
#include "weapons/weaponsave.h"
#include "weapons/weapontype.h"

namespace weapon {

// Module state shared by everything here: the handler type, the event ids and whether the network
// messages were registered.
WeaponModule Weapon_t;

// Returns the handler only when the module is open and the task's type is WeaponHandler or derived
// from it; otherwise null, which makes the public setters below do nothing and the getters return
// their defaults.
WeaponHandler* Handler(WeaponHandler* w) {
    if (!w || Weapon_t.eType == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(w->tQTask.nType, Weapon_t.eType))
        return nullptr;
    return w;
}
WeaponHandler* Handler(QTask* task) { return Handler(reinterpret_cast<WeaponHandler*>(task)); }

QTask* Owner(const WeaponHandler* h) { return h->tQTask.ptParent; }

// False for null, and whenever the human type is not registered.
bool IsHumanTask(const QTask* task) {
    const QTaskType human = Human_GetQTaskType();
    return task && human != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, human);
}
// Game mode 1 is treated as a network game.
bool IsNetworkGame() { return GameState_GetGameMode() == 1; }

// True only when the event exists, the type is valid and a context handler is linked for that
// event on that type.
bool Answers(QTaskType type, QTaskEvent event) {
    return event != QTASK_EVENT_NULL && QTask_IsQTaskTypeValid(type) && QTask_GetHandler(event, type).pfContext;
}

// Because name must be shorter than size, strncmp reaches name's terminator, so this is an exact
// match: with size 32 and name "MP5", field must be "MP5" followed by its terminator.
bool SameName(const char* field, size_t size, const char* name) {
    return name && std::strlen(name) < size && std::strncmp(field, name, size) == 0;
}

// Null for a slot outside 0..WEAPON_SLOTS-1 (0 or 1), for a slot whose fire type is none or
// invalid, or when the reference holds no task.
QTask* SlotParameters(const WeaponType* type, int32_t slot) {
    if (!type || slot < 0 || slot >= WEAPON_SLOTS) return nullptr;
    const WeaponTypeFireSlot& s = type->atSlot[slot];
    if (s.eFireType == TASKTYPE_NONE || !QTask_IsQTaskTypeValid(s.eFireType)) return nullptr;
    return QReference_GetQTask(s.ptParameters);
}

// The Zoom type is looked up by name once and kept in the static cache.
bool IsZoomType(const QTask* parameters) {
    static QTaskType cache = QTASK_TYPE_UNDEFINED;
    const QTaskType zoom = QTask_GetQTaskTypeCached("Zoom", &cache);
    return parameters && zoom != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(parameters->nType, zoom);
}

// With a null type the entry comes from a zero-initialised info.
WeaponTypeAmmoInfoEntry SlotAmmo(WeaponType* type, int32_t slot) {
    WeaponTypeAmmoInfo info{};
    if (type) WeaponType_GetAmmoInfo(type, &info);
    return info.atSlot[slot];
}

// Linear search by pointer identity over the allocated ammunition items; null for a null
// ammunition type or no match.
AmmoItem* AmmoItemOf(WeaponHandler* h, const AmmoType* ammo) {
    if (!ammo) return nullptr;
    for (int32_t i = 0; i < h->nAmmoItems; ++i)
        if (h->patAmmo[i].ptAmmoType == ammo) return &h->patAmmo[i];
    return nullptr;
}

// The pool a slot draws from: the item of the ammunition type that the weapon type uses for that
// slot.
AmmoItem* SlotPool(WeaponHandler* h, const WeaponItem* item, int32_t slot) {
    return item ? AmmoItemOf(h, WeaponType_GetAmmoTypeForWeaponFire(item->ptWeaponType, slot)) : nullptr;
}

// The index is the item's offset in patWeapon, so item must point into that array.
void MakeCurrent(WeaponHandler* h, WeaponItem* item) {
    h->ptCurrent = h->ptHudItem = item;
    h->iActiveWeapon = int32_t(item - h->patWeapon);
}

}  // namespace weapon

using namespace weapon;

namespace {

// Counts ahead: items are made once, sized to the types defined now.
void CountWeapon(WeaponType*, void* user) { ++*static_cast<int32_t*>(user); }
void CountAmmo(AmmoType*, void* user) { ++*static_cast<int32_t*>(user); }
// The capacity is the count from the counting pass, so a fill pass can never write past the array
// allocated for it.
struct Filler {
    WeaponHandler* ptHandler;
    int32_t nCapacity;
};
void AddWeaponItem(WeaponType* type, void* user) {
    auto* f = static_cast<Filler*>(user);
    WeaponHandler* h = f->ptHandler;
    if (h->nWeaponItems >= f->nCapacity) return;
    // Items are filled in enumeration order; the slot is reset before the type is stored.
    WeaponItem& item = h->patWeapon[h->nWeaponItems++];
    item = WeaponItem{};
    item.ptWeaponType = type;
    item.iWeaponTypeID = type->iWeaponID;
}
void AddAmmoItem(AmmoType* type, void* user) {
    auto* f = static_cast<Filler*>(user);
    WeaponHandler* h = f->ptHandler;
    if (h->nAmmoItems >= f->nCapacity) return;
    AmmoItem& item = h->patAmmo[h->nAmmoItems++];
    // A fresh pool: count 0, limit -1 (unlimited), and the type with its id.
    item = AmmoItem{0, -1, type, type->iAmmoID};
}

// Zeroes everything after the QTask header, sets defaults, then counts the defined weapon and
// ammunition types, allocates one item per type and fills them, and finally makes the gun shot
// with this handler.
void* CreateHandler(QTask* task, void*) {
    auto* h = reinterpret_cast<WeaponHandler*>(task);
    // The QTask header is left untouched because the task system has already filled it; only the
    // handler's own fields are zeroed.
    std::memset(reinterpret_cast<char*>(h) + sizeof(QTask), 0, sizeof(WeaponHandler) - sizeof(QTask));
    h->fCrosshairDamping = 1.0f;
    h->eTeam = -1;
    h->fHitProbability = 1.0f;
    h->isMayFire = 1;
    h->iOwnerLevelID = -1;
    // -1 marks a slot as never pressed and never fired.
    for (WeaponSlotState& s : h->atSlot) s.nPressTick = s.nLastFireTick = -1;
    if (QTask* dot = LaserDot_New()) h->ptLaserDot = QTask_NewQTaskRef(dot);
    int32_t weapons = 0;
    int32_t ammo = 0;
    WeaponType_EnumerateWeaponTypes(CountWeapon, &weapons);
    AmmoType_EnumerateAmmoTypes(CountAmmo, &ammo);
    // With zero types the array stays null and its count stays 0.
    if (ammo > 0) {
        h->patAmmo = new AmmoItem[size_t(ammo)];
        Filler f{h, ammo};
        AmmoType_EnumerateAmmoTypes(AddAmmoItem, &f);
    }
    if (weapons > 0) {
        h->patWeapon = new WeaponItem[size_t(weapons)];
        Filler f{h, weapons};
        WeaponType_EnumerateWeaponTypes(AddWeaponItem, &f);
    }
    if (GunShot* shot = GunShot_New(task, h)) h->ptGunShot = QTask_NewQTaskRef(&shot->tQTask);
    return nullptr;
}

// Deletes the laser dot task, stops sounds, drops every reference and frees both item arrays,
// leaving counts and current pointers cleared.
void* DeleteHandler(QTask* task) {
    auto* h = reinterpret_cast<WeaponHandler*>(task);
    // The dot has no parent: nothing else deletes it.
    if (QTask* dot = h->ptLaserDot ? QReference_GetQTask(h->ptLaserDot) : nullptr) QTask_Delete(dot);
    Weapon_StopAllSound(h);
    if (h->ptOperator) QTask_DeleteQTaskRef(h->ptOperator);
    h->ptOperator = nullptr;
    if (h->ptGunShot) {
        // Its bullets of this tick still fly when it outlives the handler.
        GunShot_SetSelfDestruct(reinterpret_cast<GunShot*>(QReference_GetQTask(h->ptGunShot)), 1);
        QTask_DeleteQTaskRef(h->ptGunShot);
    }
    if (h->ptLaserDot) QTask_DeleteQTaskRef(h->ptLaserDot);
    // Clearing pointers and counts leaves nothing that the lookups could dereference after the
    // arrays are freed.
    h->ptGunShot = h->ptLaserDot = nullptr;
    delete[] h->patWeapon;
    delete[] h->patAmmo;
    h->patWeapon = nullptr;
    h->patAmmo = nullptr;
    h->nWeaponItems = h->nAmmoItems = 0;
    h->ptCurrent = h->ptHudItem = nullptr;
    return nullptr;
}

// The per-tick step runs after the owner's update.
void* RunHandler(QTask* task) {
    // Only defers the task; the real step runs in RunDelayedHandler when the run-delayed pass
    // reaches it.
    RunDelayed_DelayQTask(task);
    return nullptr;
}

void* RunDelayedHandler(QTask* task) {
    Weapon_RunStep(reinterpret_cast<WeaponHandler*>(task));
    return nullptr;
}

}  // namespace

// Resets the module, registers the type, then creates the events on the base type so any task type
// can link handlers for them.
void Weapon_Open() {
    Weapon_t = WeaponModule{};
    Weapon_t.eType = QTask_NewQTaskType("WeaponHandler", sizeof(WeaponHandler), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Weapon_t.eType, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Weapon_t.eType, QTASK_EVENT_DELETE, DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Weapon_t.eType, QTASK_EVENT_RUN, RunHandler);
    // The delayed step is linked only when the run-delayed event exists.
    if (RunDelayed_GetQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(Weapon_t.eType, RunDelayed_GetQTaskEvent(), RunDelayedHandler);
    for (int32_t i = 0; i < kEventCount; ++i)
        Weapon_t.aeEvent[i] = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), kEvents[i].zEvent);
    for (int32_t i = 0; i < kOtherCount; ++i)
        Weapon_t.aeOther[i] = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), kOtherEvents[i]);
    Weapon_OpenSaveList(Weapon_t.eType);
    // Without a session manager there is no registry to join.
    if (!NetGame_IsInstalled()) return;
    // Only the kEvents entries have message codes; the aeOther events stay local.
    for (int32_t i = 0; i < kEventCount; ++i)
        NetGame_RegisterGameMessage(NetManager_Code(kEvents[i].zCode), Weapon_t.aeEvent[i], 0);
    // Remembered so Close removes only messages that were actually registered.
    Weapon_t.isRegistered = 1;
}

// Removes the network messages, the events and the type, then resets the module so Weapon_Open can
// start over.
void Weapon_Close() {
    Weapon_CloseSaveList();
    if (Weapon_t.isRegistered)
        for (const WeaponEventCode& e : kEvents) NetGame_RemoveGameMessage(NetManager_Code(e.zCode));
    for (QTaskEvent e : Weapon_t.aeEvent)
        if (e != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(e);
    for (QTaskEvent e : Weapon_t.aeOther)
        if (e != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(e);
    if (Weapon_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Weapon_t.eType);
    Weapon_t = WeaponModule{};
}

QTaskType Weapon_GetQTaskType() { return Weapon_t.eType; }

// Null when the module is not open; the owner level id is set after creation because CreateHandler
// resets it to -1.
WeaponHandler* Weapon_New(QTask* owner, int32_t ownerLevelID) {
    if (Weapon_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    auto* h = reinterpret_cast<WeaponHandler*>(QTask_NewFn(owner, Weapon_t.eType, nullptr));
    if (h) h->iOwnerLevelID = ownerLevelID;
    return h;
}

QTaskEvent Weapon_GetFireQTaskEvent() { return Weapon_t.aeEvent[EV_FIRE]; }
QTaskEvent Weapon_GetReleaseQTaskEvent() { return Weapon_t.aeEvent[EV_RELEASE]; }
QTaskEvent Weapon_GetReloadQTaskEvent() { return Weapon_t.aeEvent[EV_RELOAD]; }
QTaskEvent Weapon_GetZoomQTaskEvent() { return Weapon_t.aeEvent[EV_ZOOM]; }
QTaskEvent Weapon_GetActivateQTaskEvent() { return Weapon_t.aeEvent[EV_ACTIVATE]; }
// The remaining getters read aeOther, whose events have no network message.
QTaskEvent Weapon_GetDeActivateQTaskEvent() { return Weapon_t.aeOther[EV_DEACTIVATE]; }
QTaskEvent Weapon_GetCreateProjectileQTaskEvent() { return Weapon_t.aeOther[EV_CREATE_PROJECTILE]; }
QTaskEvent Weapon_GetGetParentParametersQTaskEvent() { return Weapon_t.aeOther[EV_PARENT_PARAMETERS]; }
QTaskEvent Weapon_GetGetWeaponPrecisionQTaskEvent() { return Weapon_t.aeOther[EV_PRECISION]; }
QTaskEvent Weapon_GetGetWeaponObjectQTaskEvent() { return Weapon_t.aeOther[EV_WEAPON_OBJECT]; }
QTaskEvent Weapon_GetPositionOverlayQTaskEvent() { return Weapon_t.aeOther[EV_POSITION_OVERLAY]; }

// Which form gets linked depends on the game mode at the moment of the call, so this must run once
// the mode is set; calling it again relinks the handlers for the current mode.
void Weapon_InitHandlers() {
    if (Weapon_t.eType == QTASK_TYPE_UNDEFINED) return;
    // In a network game the events carry the session's context with the
    // packet; the handler's own messages are applied by the send itself.
    const bool isNetwork = IsNetworkGame();
    QTask_LinkQTaskEventHandlerFn(Weapon_t.eType, Weapon_t.aeEvent[EV_FIRE],
                                  isNetwork ? Weapon_MultiFireHandler : Weapon_SingleFireHandler);
    QTask_LinkQTaskEventHandlerFn(Weapon_t.eType, Weapon_t.aeEvent[EV_RELEASE],
                                  isNetwork ? Weapon_MultiReleaseHandler : Weapon_SingleReleaseHandler);
    QTask_LinkQTaskEventHandlerFn(Weapon_t.eType, Weapon_t.aeEvent[EV_RELOAD],
                                  isNetwork ? Weapon_MultiReloadHandler : Weapon_SingleReloadHandler);
    QTask_LinkQTaskEventHandlerFn(Weapon_t.eType, Weapon_t.aeEvent[EV_ZOOM],
                                  isNetwork ? Weapon_MultiZoomHandler : Weapon_SingleZoomHandler);
    QTask_LinkQTaskEventHandlerFn(Weapon_t.eType, Weapon_t.aeEvent[EV_ACTIVATE],
                                  isNetwork ? Weapon_MultiActivateHandler : Weapon_SingleActivateHandler);
    QTask_LinkQTaskEventHandlerFn(Weapon_t.eType, Weapon_t.aeOther[EV_DEACTIVATE],
                                  isNetwork ? Weapon_MultiDeActivateHandler : Weapon_SingleDeActivateHandler);
}

// ---- Setup ----

void Weapon_SetHumanOperator(WeaponHandler* handler, QTask* human) {
    WeaponHandler* h = Handler(handler);
    if (!h) return;
    // The old reference is deleted before the new one replaces it; a null human leaves no
    // operator.
    if (h->ptOperator) QTask_DeleteQTaskRef(h->ptOperator);
    h->ptOperator = human ? QTask_NewQTaskRef(human) : nullptr;
    // The human, or null, is passed to the gun shot as the task to ignore.
    GunShot_SetIgnoreQTask(reinterpret_cast<GunShot*>(Weapon_GetGunShotQTask(h)), human);
}
QTask* Weapon_GetHumanOperator(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    return h ? QReference_GetQTask(h->ptOperator) : nullptr;
}
void Weapon_SetTeam(WeaponHandler* handler, int32_t team) {
    if (WeaponHandler* h = Handler(handler)) h->eTeam = team;
}
int32_t Weapon_GetTeam(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    return h ? h->eTeam : -1;
}
void Weapon_SetUnlimitedAmmoStatus(WeaponHandler* handler, int32_t flag) {
    if (WeaponHandler* h = Handler(handler)) h->isUnlimitedAmmo = flag;
}
int32_t Weapon_GetUnlimitedAmmoStatus(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    return h ? h->isUnlimitedAmmo : 0;
}
void Weapon_SetWeaponHitProbability(WeaponHandler* handler, float probability) {
    if (WeaponHandler* h = Handler(handler)) h->fHitProbability = probability;
}
float Weapon_GetWeaponHitProbability(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    return h ? h->fHitProbability : 1.0f;
}
// Returns the status it was given, even when handler is not a weapon handler.
int32_t Weapon_SetStatus(WeaponHandler* handler, int32_t status) {
    if (WeaponHandler* h = Handler(handler)) h->nStatus = status;
    return status;
}
int32_t Weapon_GetStatus(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    return h ? h->nStatus : 0;
}
int32_t Weapon_SetKickBack(WeaponHandler* handler, float alpha, float gamma, float kickDamping,
                           float crosshairDamping) {
    WeaponHandler* h = Handler(handler);
    if (!h) return 0;
    h->fKickAlpha = alpha;
    h->fKickGamma = gamma;
    h->fKickDamping = kickDamping;
    h->fCrosshairDamping = crosshairDamping;
    // Kick-back counts as on when either angle is nonzero: alpha 0 and gamma 0.02 give 1, both 0
    // give 0.
    h->isKickBack = alpha != 0.0f || gamma != 0.0f ? 1 : 0;
    return h->isKickBack;
}
// Null out-pointers are skipped; for a non-handler the outputs are left untouched.
void Weapon_GetKickBack(WeaponHandler* handler, float* alpha, float* gamma, float* kickDamping,
                        float* crosshairDamping) {
    WeaponHandler* h = Handler(handler);
    if (!h) return;
    if (alpha) *alpha = h->fKickAlpha;
    if (gamma) *gamma = h->fKickGamma;
    if (kickDamping) *kickDamping = h->fKickDamping;
    if (crosshairDamping) *crosshairDamping = h->fCrosshairDamping;
}
int32_t Weapon_IsKickBack(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    return h ? h->isKickBack : 0;
}
void Weapon_ResetKickBack(WeaponHandler* handler) {
    if (WeaponHandler* h = Handler(handler)) h->isKickBack = 0;
}

// ---- Overlay ----

void Weapon_SetOverlayStatus(WeaponHandler* handler, int32_t status) {
    WeaponHandler* h = Handler(handler);
    if (!h) return;
    // Turning the overlay off also leaves zoom mode on a human operator's view and deletes the
    // overlay task held by that human's own weapon handler.
    if (status == 0) {
        QTask* op = QReference_GetQTask(h->ptOperator);
        if (IsHumanTask(op)) {
            Human* human = Human_Get(op);
            if (human->ptHumanView) HumanView_Get(human->ptHumanView)->isZoomMode = 0;
            WeaponHandler* own = Handler(human->ptWeapon);
            if (own && own->ptOverlay) {
                QTask_Delete(own->ptOverlay);
                own->ptOverlay = nullptr;
            }
        }
    }
    // The status is stored whatever value it has; only 0 triggers the teardown above.
    h->nOverlayStatus = status;
}
int32_t Weapon_GetOverlayStatus(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    return h ? h->nOverlayStatus : 0;
}
void Weapon_SetOverlayQTask(WeaponHandler* handler, QTask* overlay) {
    if (WeaponHandler* h = Handler(handler)) h->ptOverlay = overlay;
}
QTask* Weapon_GetOverlayQTask(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    return h ? h->ptOverlay : nullptr;
}
// Overlay sprites belong to the drawn sight; a server draws none.
void Weapon_SetOverlaySprite(WeaponHandler*, QTask*) {}
void Weapon_RemoveOverlaySprite(WeaponHandler*) {}
