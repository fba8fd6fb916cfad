#include "weapons/weapon.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/qreference.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "level/configtext.h"
#include "level/rundelayed.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "level/netgame.h"
#include "vehicles/missile.h"
#include "weapons/ammotype.h"
#include "weapons/grenade.h"
#include "weapons/gun.h"
#include "weapons/gunshot.h"
#include "weapons/laserdot.h"
#include "weapons/weaponsave.h"
#include "weapons/weapontype.h"

namespace {

struct WeaponEventCode {
    char zCode[5];
    const char* zEvent;
};
// The events that travel as game messages, in message-code order.
constexpr WeaponEventCode kEvents[] = {
    {"WSFR", "Weapon_Fire"}, {"WSRS", "Weapon_Release"}, {"WSRL", "Weapon_Reload"},
    {"WSZM", "Weapon_Zoom"}, {"WSAT", "Weapon_Activate"},
};
constexpr int32_t kEventCount = int32_t(sizeof kEvents / sizeof kEvents[0]);
enum { EV_FIRE, EV_RELEASE, EV_RELOAD, EV_ZOOM, EV_ACTIVATE };

// Other events: no message code of their own.
constexpr const char* kOtherEvents[] = {"Weapon_DeActivate", "Weapon_CreateProjectile", "Weapon_GetParentParameters",
                                        "Weapon_GetPrecision", "GetWeaponObject", "Weapon_PositionOverlay"};
constexpr int32_t kOtherCount = int32_t(sizeof kOtherEvents / sizeof kOtherEvents[0]);
enum { EV_DEACTIVATE, EV_CREATE_PROJECTILE, EV_PARENT_PARAMETERS, EV_PRECISION, EV_WEAPON_OBJECT, EV_POSITION_OVERLAY };

constexpr int32_t kGrenadeTickPeriod = 30;
constexpr char kRpg18[] = "WEAPON_ID_RPG18";

struct WeaponModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent aeEvent[kEventCount] = {QTASK_EVENT_NULL, QTASK_EVENT_NULL, QTASK_EVENT_NULL, QTASK_EVENT_NULL,
                                       QTASK_EVENT_NULL};
    QTaskEvent aeOther[kOtherCount] = {QTASK_EVENT_NULL, QTASK_EVENT_NULL, QTASK_EVENT_NULL,
                                       QTASK_EVENT_NULL, QTASK_EVENT_NULL, QTASK_EVENT_NULL};
    int32_t isRegistered = 0;  // the codes are in the session manager's registry
};
WeaponModule Weapon_t;

// The handler record, when the task is one: an owner may hold any task as
// its weapon handler.
WeaponHandler* Handler(WeaponHandler* w) {
    if (!w || Weapon_t.eType == QTASK_TYPE_UNDEFINED || !QTask_IsQTaskTypeDerived(w->tQTask.nType, Weapon_t.eType))
        return nullptr;
    return w;
}
WeaponHandler* Handler(QTask* task) { return Handler(reinterpret_cast<WeaponHandler*>(task)); }

QTask* Owner(const WeaponHandler* h) { return h->tQTask.ptParent; }

bool IsHumanTask(const QTask* task) {
    const QTaskType human = Human_GetQTaskType();
    return task && human != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, human);
}
bool IsNetworkGame() { return GameState_GetGameMode() == 1; }

bool Answers(QTaskType type, QTaskEvent event) {
    return event != QTASK_EVENT_NULL && QTask_IsQTaskTypeValid(type) && QTask_GetHandler(event, type).pfContext;
}

// Names are compared whole: a name as long as the field never matches.
bool SameName(const char* field, size_t size, const char* name) {
    return name && std::strlen(name) < size && std::strncmp(field, name, size) == 0;
}

// The slot's parameter object when the slot holds a usable fire type.
QTask* SlotParameters(const WeaponType* type, int32_t slot) {
    if (!type || slot < 0 || slot >= WEAPON_SLOTS) return nullptr;
    const WeaponTypeFireSlot& s = type->atSlot[slot];
    if (s.eFireType == TASKTYPE_NONE || !QTask_IsQTaskTypeValid(s.eFireType)) return nullptr;
    return QReference_GetQTask(s.ptParameters);
}

bool IsZoomType(const QTask* parameters) {
    static QTaskType cache = QTASK_TYPE_UNDEFINED;
    const QTaskType zoom = QTask_GetQTaskTypeCached("Zoom", &cache);
    return parameters && zoom != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(parameters->nType, zoom);
}

WeaponTypeAmmoInfoEntry SlotAmmo(WeaponType* type, int32_t slot) {
    WeaponTypeAmmoInfo info{};
    if (type) WeaponType_GetAmmoInfo(type, &info);
    return info.atSlot[slot];
}

AmmoItem* AmmoItemOf(WeaponHandler* h, const AmmoType* ammo) {
    if (!ammo) return nullptr;
    for (int32_t i = 0; i < h->nAmmoItems; ++i)
        if (h->patAmmo[i].ptAmmoType == ammo) return &h->patAmmo[i];
    return nullptr;
}

// Whether a reload would move a round into a clip or wake an empty weapon: the
// server sends no other (an idle soldier asks every tick).
bool IsReloadUseful(WeaponHandler* h) {
    WeaponItem* item = h->ptCurrent;
    if (!item) return false;
    if (h->nStatus == WEAPON_STATUS_EMPTY) return true;
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
        const WeaponTypeAmmoInfoEntry e = SlotAmmo(item->ptWeaponType, s);
        if (!e.ptAmmoType || item->ptWeaponType->atSlot[s].isForceReload) continue;
        if (e.nRoundsPerClip - item->anClip[s] <= 0) continue;
        if (h->isUnlimitedAmmo) return true;
        const AmmoItem* pool = AmmoItemOf(h, e.ptAmmoType);
        if (pool && pool->nAmmoCount > 0) return true;
    }
    return false;
}

AmmoItem* SlotPool(WeaponHandler* h, const WeaponItem* item, int32_t slot) {
    return item ? AmmoItemOf(h, WeaponType_GetAmmoTypeForWeaponFire(item->ptWeaponType, slot)) : nullptr;
}

bool GetParentParameters(WeaponHandler* h, WeaponParentParameters* out) {
    QTask* owner = Owner(h);
    const QTaskEvent e = Weapon_t.aeOther[EV_PARENT_PARAMETERS];
    if (!owner || !Answers(owner->nType, e)) return false;
    *out = WeaponParentParameters{};
    out->isSpread = 1;
    QTask_TriggerQTaskEvent(owner, e, out);
    return true;
}

// Counts ahead: items are made once, sized to the types defined now.
void CountWeapon(WeaponType*, void* user) { ++*static_cast<int32_t*>(user); }
void CountAmmo(AmmoType*, void* user) { ++*static_cast<int32_t*>(user); }
struct Filler {
    WeaponHandler* ptHandler;
    int32_t nCapacity;
};
void AddWeaponItem(WeaponType* type, void* user) {
    auto* f = static_cast<Filler*>(user);
    WeaponHandler* h = f->ptHandler;
    if (h->nWeaponItems >= f->nCapacity) return;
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
    item = AmmoItem{0, -1, type, type->iAmmoID};
}

void* CreateHandler(QTask* task, void*) {
    auto* h = reinterpret_cast<WeaponHandler*>(task);
    std::memset(reinterpret_cast<char*>(h) + sizeof(QTask), 0, sizeof(WeaponHandler) - sizeof(QTask));
    h->fCrosshairDamping = 1.0f;
    h->eTeam = -1;
    h->fHitProbability = 1.0f;
    h->isMayFire = 1;
    h->iOwnerLevelID = -1;
    for (WeaponSlotState& s : h->atSlot) s.nPressTick = s.nLastFireTick = -1;
    if (QTask* dot = LaserDot_New()) h->ptLaserDot = QTask_NewQTaskRef(dot);
    int32_t weapons = 0;
    int32_t ammo = 0;
    WeaponType_EnumerateWeaponTypes(CountWeapon, &weapons);
    AmmoType_EnumerateAmmoTypes(CountAmmo, &ammo);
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
    RunDelayed_DelayQTask(task);
    return nullptr;
}

void* RunDelayedHandler(QTask* task) {
    Weapon_RunStep(reinterpret_cast<WeaponHandler*>(task));
    return nullptr;
}

// Whether a carried item's slot can supply a shot now.
bool SlotCanFire(WeaponHandler* h, const WeaponItem& item, int32_t slot) {
    if (!SlotParameters(item.ptWeaponType, slot)) return false;
    const WeaponTypeAmmoInfoEntry e = SlotAmmo(item.ptWeaponType, slot);
    if (e.nRoundsPerShot == 0 || item.anClip[slot] != 0) return true;
    const AmmoItem* pool = AmmoItemOf(h, e.ptAmmoType);
    return pool && pool->nAmmoCount != 0;
}

void MakeCurrent(WeaponHandler* h, WeaponItem* item) {
    h->ptCurrent = h->ptHudItem = item;
    h->iActiveWeapon = int32_t(item - h->patWeapon);
}

// A fresh message of the current weapon for the slot, with the owner's
// parent parameters.
bool BuildMessage(WeaponHandler* h, int32_t slot, WeaponMessage* m) {
    *m = WeaponMessage{};
    if (!h->ptCurrent) return false;
    m->iWeaponID = h->ptCurrent->iWeaponTypeID;
    m->iSlot = slot;
    m->iFireMode = h->ptCurrent->iFireMode;
    std::snprintf(m->zWeaponID, sizeof m->zWeaponID, "%s", h->ptCurrent->ptWeaponType->zWeaponID);
    WeaponParentParameters p;
    if (!GetParentParameters(h, &p)) return false;
    m->vPosition = p.vPosition;
    m->tOrientation = p.tOrientation;
    return true;
}

int32_t TicksSince(int32_t tick) {
    const int32_t held = FlowClock_GetTicks() - tick;
    return held < 0 ? -held : held;
}

void TakeRounds(WeaponHandler* h, WeaponItem* item, int32_t slot, int32_t rounds, bool addsToSuccession) {
    const WeaponTypeFireSlot& fs = item->ptWeaponType->atSlot[slot];
    if (fs.isForceReload) {
        // A weapon that fires from its pool keeps it with unlimited ammunition,
        // as a reload does: an AI soldier's pistol would otherwise run dry.
        if (h->isUnlimitedAmmo) return;
        if (AmmoItem* pool = SlotPool(h, h->ptCurrent ? h->ptCurrent : item, slot)) pool->nAmmoCount -= rounds;
        return;
    }
    item->anClip[slot] = std::max(0, item->anClip[slot] - rounds);
    if (addsToSuccession) h->atSlot[slot].nShotsInSuccession += rounds;
}

// What a fire type's fire and release handlers both learn of the shot.
template <class Context>
void FillShotContext(Context* c, WeaponHandler* h, const WeaponMessage* m, QTask* parameters, WeaponType* type) {
    QTask* op = QReference_GetQTask(h->ptOperator);
    c->ptHandler = h;
    c->ptOwner = Owner(h);
    c->ptOperator = IsHumanTask(op) ? Human_Get(op) : nullptr;
    c->vPosition = m->vPosition;
    c->tOrientation = m->tOrientation;
    c->nTicksHeld = m->nTicksHeld;
    c->ptParameters = parameters;
    c->ptWeaponType = type;
    c->nShotsInSuccession = h->atSlot[m->iSlot].nShotsInSuccession;
}

// Little-endian fields of a weapon message on the wire.
int32_t WireI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
float WireF32(const uint8_t* p) { return std::bit_cast<float>(WireI32(p)); }
double WireF64(const uint8_t* p) {
    return std::bit_cast<double>(uint64_t(uint32_t(WireI32(p))) | uint64_t(uint32_t(WireI32(p + 4))) << 32);
}
void PutI32(uint8_t* p, int32_t v) {
    const auto u = uint32_t(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}
void PutF32(uint8_t* p, float v) { PutI32(p, std::bit_cast<int32_t>(v)); }
void PutF64(uint8_t* p, double v) {
    const auto u = std::bit_cast<uint64_t>(v);
    PutI32(p, int32_t(uint32_t(u)));
    PutI32(p + 4, int32_t(uint32_t(u >> 32)));
}
void ReadAngles(const uint8_t* p, float angles[3]) {
    for (int32_t i = 0; i < 3; ++i) angles[i] = WireF32(p + 4 * i);
}
void WireOrientation(const uint8_t* p, Real32x9* out) {
    float angles[3];
    ReadAngles(p, angles);
    Weapon_UnPackOrientation(angles, out);
}
void PutOrientation(uint8_t* p, const Real32x9* m) {
    float angles[3];
    Weapon_PackOrientation(m, angles);
    for (int32_t i = 0; i < 3; ++i) PutF32(p + 4 * i, angles[i]);
}

// World units to whole centimetres, truncated toward zero; values beyond
// the field are held at its ends.
int32_t Centimetres(double units) {
    const double cm = std::trunc(units / 4096.0 * 100.0);
    if (!(cm == cm)) return 0;
    return int32_t(std::clamp(cm, -2147483648.0, 2147483647.0));
}

bool IsCode(int32_t code, const char (&text)[5]) { return code == NetManager_Code(text); }

// The message of the code in its wire bytes (without envelope); false unless
// size is the code's own.
bool DecodeMessage(const uint8_t* m, int32_t size, WeaponMessage* out) {
    const int32_t code = WireI32(m);
    if (size <= 0 || size != Weapon_GetMessageSize(code)) return false;
    *out = WeaponMessage{};
    out->nTimeStamp = WireI32(m + 4);
    if (IsCode(code, "WSFR")) {
        out->iWeaponID = m[20];
        out->iSlot = m[21];
        out->nTicksHeld = m[22];
        out->nObjectNumber = m[23];
        for (int32_t i = 0; i < 3; ++i)
            (&out->vPosition.x)[i] = double(WireI32(m + 24 + 4 * i)) / 100.0 * 4096.0;
        WireOrientation(m + 36, &out->tOrientation);
    } else if (IsCode(code, "WSRS")) {
        out->iWeaponID = WireI32(m + 20);
        out->iSlot = m[24];
        out->iFireMode = m[25];
        for (int32_t i = 0; i < 3; ++i) (&out->vPosition.x)[i] = WireF64(m + 28 + 8 * i);
        WireOrientation(m + 52, &out->tOrientation);
        out->nTicksHeld = WireI32(m + 64);
    } else if (IsCode(code, "WSZM")) {
        out->fZoom = WireF32(m + 20);
    } else if (IsCode(code, "WSAT")) {
        std::memcpy(out->zWeaponID, m + 20, sizeof out->zWeaponID);
        out->zWeaponID[sizeof out->zWeaponID - 1] = '\0';
    }
    return true;
}

// The weapon message inside a session context; false unless the envelope
// holds exactly one whole message of the expected code.
bool ReadWireMessage(const void* context, const char (&code)[5], WeaponMessage* out, int32_t* operatorID = nullptr) {
    const auto* args = static_cast<const GameMessageArgs*>(context);
    if (!args || !args->ptEnvelope || args->nSize < 8 + 4) return false;
    const uint8_t* m = args->ptEnvelope + 8;
    if (!IsCode(WireI32(m), code) || !DecodeMessage(m, args->nSize - 8, out)) return false;
    if (operatorID) *operatorID = WireI32(m + 8);
    return true;
}

// The client whose human operates the handler: 0 without an operator, -1
// when it is gone or no client plays it (a body of the server's own).
int32_t OperatorClientID(const WeaponHandler* h) {
    if (!h->ptOperator) return 0;
    QTask* op = QReference_GetQTask(h->ptOperator);
    if (!op) return -1;
    return NetGame_FindClientFromHuman(op);
}

}  // namespace

void Weapon_Open() {
    Weapon_t = WeaponModule{};
    Weapon_t.eType = QTask_NewQTaskType("WeaponHandler", sizeof(WeaponHandler), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Weapon_t.eType, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Weapon_t.eType, QTASK_EVENT_DELETE, DeleteHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Weapon_t.eType, QTASK_EVENT_RUN, RunHandler);
    if (RunDelayed_GetQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerNoContextFn(Weapon_t.eType, RunDelayed_GetQTaskEvent(), RunDelayedHandler);
    for (int32_t i = 0; i < kEventCount; ++i)
        Weapon_t.aeEvent[i] = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), kEvents[i].zEvent);
    for (int32_t i = 0; i < kOtherCount; ++i)
        Weapon_t.aeOther[i] = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), kOtherEvents[i]);
    Weapon_OpenSaveList(Weapon_t.eType);
    // Without a session manager there is no registry to join.
    if (!NetGame_IsInstalled()) return;
    for (int32_t i = 0; i < kEventCount; ++i)
        NetGame_RegisterGameMessage(NetManager_Code(kEvents[i].zCode), Weapon_t.aeEvent[i], 0);
    Weapon_t.isRegistered = 1;
}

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
QTaskEvent Weapon_GetDeActivateQTaskEvent() { return Weapon_t.aeOther[EV_DEACTIVATE]; }
QTaskEvent Weapon_GetCreateProjectileQTaskEvent() { return Weapon_t.aeOther[EV_CREATE_PROJECTILE]; }
QTaskEvent Weapon_GetGetParentParametersQTaskEvent() { return Weapon_t.aeOther[EV_PARENT_PARAMETERS]; }
QTaskEvent Weapon_GetGetWeaponPrecisionQTaskEvent() { return Weapon_t.aeOther[EV_PRECISION]; }
QTaskEvent Weapon_GetGetWeaponObjectQTaskEvent() { return Weapon_t.aeOther[EV_WEAPON_OBJECT]; }
QTaskEvent Weapon_GetPositionOverlayQTaskEvent() { return Weapon_t.aeOther[EV_POSITION_OVERLAY]; }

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
    if (h->ptOperator) QTask_DeleteQTaskRef(h->ptOperator);
    h->ptOperator = human ? QTask_NewQTaskRef(human) : nullptr;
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
    h->isKickBack = alpha != 0.0f || gamma != 0.0f ? 1 : 0;
    return h->isKickBack;
}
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

// ---- Inventory ----

WeaponItem* Weapon_GetWeaponTypeItemFromWeaponType(WeaponHandler* handler, const char* weaponID) {
    WeaponHandler* h = Handler(handler);
    if (!h || !weaponID) return nullptr;
    for (int32_t i = 0; i < h->nWeaponItems; ++i)
        if (SameName(h->patWeapon[i].ptWeaponType->zWeaponID, sizeof h->patWeapon[i].ptWeaponType->zWeaponID, weaponID))
            return &h->patWeapon[i];
    return nullptr;
}

WeaponItem* Weapon_GetWeaponTypeItemFromWeaponType(WeaponHandler* handler, const WeaponType* type) {
    WeaponHandler* h = Handler(handler);
    if (!h || !type) return nullptr;
    for (int32_t i = 0; i < h->nWeaponItems; ++i)
        if (h->patWeapon[i].ptWeaponType == type) return &h->patWeapon[i];
    return nullptr;
}

AmmoItem* Weapon_GetAmmoTypeItemFromAmmoType(WeaponHandler* handler, const char* ammoID) {
    WeaponHandler* h = Handler(handler);
    if (!h || !ammoID) return nullptr;
    for (int32_t i = 0; i < h->nAmmoItems; ++i)
        if (SameName(h->patAmmo[i].ptAmmoType->zAmmoID, sizeof h->patAmmo[i].ptAmmoType->zAmmoID, ammoID))
            return &h->patAmmo[i];
    return nullptr;
}

int32_t Weapon_GetWeaponTypeIndexFromWeaponTypeItem(WeaponHandler* handler, const WeaponItem* item) {
    WeaponHandler* h = Handler(handler);
    if (!h || !item || item < h->patWeapon || item >= h->patWeapon + h->nWeaponItems) return 0;
    return int32_t(item - h->patWeapon);
}

// An index is a position only once it is checked against the item count.
WeaponItem* Weapon_GetWeaponTypeItemFromIndex(WeaponHandler* handler, int32_t index) {
    WeaponHandler* h = Handler(handler);
    if (!h || index < 0 || index >= h->nWeaponItems) return nullptr;
    return &h->patWeapon[index];
}

WeaponItem* Weapon_GetCurrentWeaponTypeItem(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    return h ? h->ptCurrent : nullptr;
}
WeaponType* Weapon_GetCurrentWeaponType(WeaponHandler* handler) {
    WeaponItem* item = Weapon_GetCurrentWeaponTypeItem(handler);
    return item ? item->ptWeaponType : nullptr;
}
int32_t Weapon_GetActiveFireMode(WeaponHandler* handler) {
    WeaponItem* item = Weapon_GetCurrentWeaponTypeItem(handler);
    return item ? item->iFireMode : 0;
}
QTask* Weapon_GetGunShotQTask(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    return h ? QReference_GetQTask(h->ptGunShot) : nullptr;
}
void Weapon_SetStatusDisplayWeaponType(WeaponHandler* handler, const char* weaponID) {
    if (WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(handler, weaponID)) handler->ptHudItem = item;
}
WeaponType* Weapon_GetStatusDisplayWeaponType(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    return h && h->ptHudItem ? h->ptHudItem->ptWeaponType : nullptr;
}

int32_t Weapon_EnableWeaponType(WeaponHandler* handler, const char* weaponID, int32_t giveAmmo) {
    WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(handler, weaponID);
    if (!item) return 0;
    WeaponHandler* h = handler;
    WeaponType* type = item->ptWeaponType;
    const int32_t isNew = item->isActive ? 0 : 1;
    if (isNew) {
        item->isActive = 1;
        for (int32_t s = 0; s < WEAPON_SLOTS; ++s) item->anClip[s] = type->atSlot[s].isForceReload ? 1 : 0;
        if (giveAmmo) {
            int32_t amount[WEAPON_SLOTS] = {0, 0};
            if (IsNetworkGame()) {
                for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
                    const WeaponTypeAmmoInfoEntry e = SlotAmmo(type, s);
                    const AmmoItem* pool = AmmoItemOf(h, e.ptAmmoType);
                    amount[s] = e.nRoundsPerClip + (e.ptAmmoType ? (pool ? pool->nAmmoLimit : 0) : 10000);
                }
            } else {
                WeaponType_CalcGunPickupAmmo(amount, type, 1.0f);
            }
            Weapon_AddAmmoForWeapon(h, weaponID, amount[0], amount[1]);
        }
    }
    if (!h->ptCurrent && type->eWeaponCategory != WEAPONCATEGORY_BINOCULARS &&
        type->eWeaponCategory != WEAPONCATEGORY_THERMOCHEMICAL)
        MakeCurrent(h, item);
    return isNew;
}

void Weapon_DisableWeaponType(WeaponHandler* handler, const char* weaponID, int32_t emptyPools) {
    if (!WeaponType_GetWeaponTypeScriptID(weaponID)) return;
    WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(handler, weaponID);
    if (!item) return;
    item->isActive = 0;
    item->anClip[0] = item->anClip[1] = 0;
    // A weapon no longer carried is no longer in hand.
    if (handler->ptCurrent == item) handler->ptCurrent = nullptr;
    if (emptyPools)
        for (int32_t s = 0; s < WEAPON_SLOTS; ++s)
            if (AmmoItem* pool = SlotPool(handler, item, s)) pool->nAmmoCount = 0;
}

int32_t Weapon_IsWeaponTypeEnabled(WeaponHandler* handler, const char* weaponID) {
    const WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(handler, weaponID);
    return item ? item->isActive : 0;
}

void Weapon_DisableAllWeaponTypes(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h) return;
    for (int32_t i = 0; i < h->nWeaponItems; ++i) Weapon_DisableWeaponType(h, h->patWeapon[i].ptWeaponType->zWeaponID, 1);
}

void Weapon_ClearAllWeapons(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h) return;
    h->ptCurrent = h->ptHudItem = nullptr;
    h->iActiveWeapon = 0;
    h->isMayFire = 1;
    for (int32_t i = 0; i < h->nWeaponItems; ++i) {
        h->patWeapon[i].isActive = 0;
        h->patWeapon[i].anClip[0] = h->patWeapon[i].anClip[1] = 0;
    }
    for (int32_t i = 0; i < h->nAmmoItems; ++i) h->patAmmo[i].nAmmoCount = 0;
}

void Weapon_ActivateAllWeapons(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h) return;
    for (int32_t i = 0; i < h->nWeaponItems; ++i) {
        WeaponItem& item = h->patWeapon[i];
        item.isActive = 1;
        for (int32_t s = 0; s < WEAPON_SLOTS; ++s) item.anClip[s] = SlotAmmo(item.ptWeaponType, s).nRoundsPerClip;
    }
    for (int32_t i = 0; i < h->nAmmoItems; ++i) h->patAmmo[i].nAmmoCount += 100;
}

void Weapon_AddAmmoForWeapon(WeaponHandler* handler, const char* weaponID, int32_t slot0, int32_t slot1) {
    WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(handler, weaponID);
    if (!item) return;
    const int32_t amount[WEAPON_SLOTS] = {slot0, slot1};
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
        int32_t left = amount[s];
        if (item->anClip[s] == 0 && !item->ptWeaponType->atSlot[s].isForceReload) {
            const int32_t fill = std::min(SlotAmmo(item->ptWeaponType, s).nRoundsPerClip, left);
            if (fill > 0) {
                item->anClip[s] = fill;
                left -= fill;
            }
        }
        if (left > 0)
            if (const AmmoType* ammo = WeaponType_GetAmmoTypeForWeaponFire(item->ptWeaponType, s))
                Weapon_AddAmmoToAmmoType(handler, ammo->zAmmoID, left);
    }
}

void Weapon_SetAmmoForWeapon(WeaponHandler* handler, const char* weaponID, int32_t clip, int32_t slot0,
                             int32_t slot1) {
    WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(handler, weaponID);
    if (!item) return;
    item->anClip[0] = std::min(clip, SlotAmmo(item->ptWeaponType, 0).nRoundsPerClip);
    item->anClip[1] = 1;
    const int32_t amount[WEAPON_SLOTS] = {slot0, slot1};
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s)
        if (AmmoItem* pool = SlotPool(handler, item, s)) Weapon_AddAmmoToAmmoType(handler, pool->ptAmmoType->zAmmoID, amount[s]);
}

void Weapon_AddAmmoToAmmoType(WeaponHandler* handler, const char* ammoID, int32_t count) {
    AmmoItem* pool = Weapon_GetAmmoTypeItemFromAmmoType(handler, ammoID);
    if (!pool) return;
    pool->nAmmoCount += count;
    if (pool->nAmmoLimit != -1) pool->nAmmoCount = std::clamp(pool->nAmmoCount, 0, std::max(0, pool->nAmmoLimit));
}

void Weapon_LimitAmmoType(WeaponHandler* handler, const char* ammoID, int32_t limit) {
    AmmoItem* pool = Weapon_GetAmmoTypeItemFromAmmoType(handler, ammoID);
    if (!pool) return;
    pool->nAmmoLimit = limit;
    if (limit != -1) pool->nAmmoCount = std::clamp(pool->nAmmoCount, 0, std::max(0, limit));
}

void Weapon_SubtractAmmoFromActiveWeapon(WeaponHandler* handler, int32_t slot, int32_t count) {
    WeaponHandler* h = Handler(handler);
    if (!h || slot < 0 || slot >= WEAPON_SLOTS) return;
    if (AmmoItem* pool = SlotPool(h, h->ptCurrent, slot)) pool->nAmmoCount -= count;
}

int32_t Weapon_GetAmmoAvailableForActiveWeapon(WeaponHandler* handler, int32_t slot) {
    FireTypeAmmoInfo info{};
    Weapon_GetFireTypeAmmoInfo(handler, slot, &info);
    return info.nPool;
}

void Weapon_GetFireTypeAmmoInfo(WeaponHandler* handler, int32_t slot, FireTypeAmmoInfo* info) {
    WeaponHandler* h = Handler(handler);
    if (h && h->ptCurrent) Weapon_GetFireTypeAmmoInfoFromWeaponTypeItem(h, h->ptCurrent, slot, info);
}

void Weapon_GetFireTypeAmmoInfoFromWeaponTypeItem(WeaponHandler* handler, const WeaponItem* item, int32_t slot,
                                                  FireTypeAmmoInfo* info) {
    WeaponHandler* h = Handler(handler);
    if (!h || !item || !info || slot < 0 || slot >= WEAPON_SLOTS) return;
    const WeaponTypeAmmoInfoEntry e = SlotAmmo(item->ptWeaponType, slot);
    const AmmoItem* pool = AmmoItemOf(h, e.ptAmmoType);
    *info = FireTypeAmmoInfo{e.ptAmmoType, item->anClip[slot], pool ? pool->nAmmoCount : 0, e.nBulletsPerRound,
                             e.nRoundsPerClip};
}

int32_t Weapon_IsWeaponSelectable(WeaponHandler* handler, const char* weaponID) {
    const WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(handler, weaponID);
    if (!item || !item->isActive) return 0;
    if (item->ptWeaponType->isSelectableWhenEmpty) return 1;
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s)
        if (SlotCanFire(handler, *item, s)) return 1;
    return 0;
}

int32_t Weapon_IsWeaponSelectable(WeaponHandler* handler, const WeaponType* type) {
    return type ? Weapon_IsWeaponSelectable(handler, type->zWeaponID) : 0;
}

WeaponType* Weapon_GetNextEnabledWeaponTypeFromCategory(WeaponHandler* handler, int32_t category,
                                                        const WeaponType* after) {
    WeaponHandler* h = Handler(handler);
    if (!h) return nullptr;
    bool isPast = after == nullptr;
    for (int32_t i = 0; i < h->nWeaponItems; ++i) {
        const WeaponItem& item = h->patWeapon[i];
        if (!isPast) {
            isPast = item.ptWeaponType == after;
            continue;
        }
        if (item.isActive && item.ptWeaponType->eWeaponCategory == category) return item.ptWeaponType;
    }
    return nullptr;
}

WeaponItem* Weapon_GetWeaponTypeItemFromCategory(WeaponHandler* handler, int32_t category) {
    return Weapon_GetWeaponTypeItemFromWeaponType(handler,
                                                  static_cast<const WeaponType*>(
                                                      Weapon_GetNextEnabledWeaponTypeFromCategory(handler, category, nullptr)));
}

// A gun in the first slot whose projectiles are missiles.
int32_t Weapon_IsActiveWeaponMissileLauncher(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h || !h->ptCurrent || !h->ptCurrent->ptWeaponType) return 0;
    QTask* fire = QReference_GetQTask(h->ptCurrent->ptWeaponType->atSlot[0].ptParameters);
    const QTaskType gun = Gun_GetQTaskType(), missile = Missile_GetQTaskType();
    if (!fire || gun == QTASK_TYPE_UNDEFINED || missile == QTASK_TYPE_UNDEFINED || fire->nType != gun) return 0;
    return reinterpret_cast<const Gun*>(fire)->eProjectileType == int32_t(missile) ? 1 : 0;
}

// The current item slows its carrier in full, every other one by half.
float Weapon_GetSummedMovementSlowDown(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h) return 0.0f;
    float sum = 0.0f;
    for (int32_t i = 0; i < h->nWeaponItems; ++i) {
        const WeaponItem& item = h->patWeapon[i];
        if (!item.isActive) continue;
        const float m = item.ptWeaponType->fMovementSpeedModifier;
        sum += &item == h->ptCurrent ? m : m * 0.5f;
    }
    return sum;
}

int32_t Weapon_IsThermoVisionActive(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    return h ? h->isThermoVision : 0;
}
void Weapon_SetThermoVision(WeaponHandler* handler, int32_t flag) {
    if (WeaponHandler* h = Handler(handler)) h->isThermoVision = flag;
}

void Weapon_CategoryDescription(WeaponHandler* handler, int32_t category, char* out, int32_t size) {
    if (!out || size <= 0) return;
    WeaponItem* item = Weapon_GetWeaponTypeItemFromCategory(handler, category);
    if (!item) {
        std::snprintf(out, size_t(size), " - ");
        return;
    }
    const WeaponType* type = item->ptWeaponType;
    char key[300];
    std::snprintf(key, sizeof key, "weapons/strings/%s", type->zName);
    const char* localized = Config_GetLocalizedStringIfExists(key);
    const char* name = localized ? localized : type->zName;
    FireTypeAmmoInfo a[WEAPON_SLOTS]{};
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) Weapon_GetFireTypeAmmoInfoFromWeaponTypeItem(handler, item, s, &a[s]);
    const size_t n = size_t(size);
    switch (type->eWeaponCategory) {
    case WEAPONCATEGORY_NONE: std::snprintf(out, n, "?NO CATEGORY"); break;
    case WEAPONCATEGORY_KNIFE:
    case WEAPONCATEGORY_BINOCULARS: std::snprintf(out, n, "%s", name); break;
    case WEAPONCATEGORY_SIDEARM:
    case WEAPONCATEGORY_PRIMARY:
        if (a[0].ptAmmoType && a[1].ptAmmoType)
            std::snprintf(out, n, "%s (%d/%d) (%d)", name, a[0].nClip, a[0].nPool, a[1].nPool);
        else if (a[0].ptAmmoType) std::snprintf(out, n, "%s (%d/%d)", name, a[0].nClip, a[0].nPool);
        else std::snprintf(out, n, "?NO AMMO TYPE");
        break;
    case WEAPONCATEGORY_MEDIPACK:
        if (!a[0].ptAmmoType) std::snprintf(out, n, "?NO AMMO TYPE");
        else if (a[0].nPool < 1) std::snprintf(out, n, "%s -", name);
        else std::snprintf(out, n, "%s (%d)", name, a[0].nPool);
        break;
    case WEAPONCATEGORY_GRENADE:
    case WEAPONCATEGORY_PROXIMITYMINE:
    case WEAPONCATEGORY_FLASHBANG:
    case WEAPONCATEGORY_SMOKEGRENADE:
        if (!a[0].ptAmmoType) std::snprintf(out, n, "?NO AMMO TYPE");
        else if (a[0].nPool < 1) std::snprintf(out, n, " - ");
        else std::snprintf(out, n, "%s (%d)", name, a[0].nPool);
        break;
    default: std::snprintf(out, n, "?UNKNOWN CATEGORY"); break;
    }
}

int32_t Weapon_IsInInventoryAndFull(WeaponHandler* handler, WeaponType* type, int32_t isAmmoPurchase, int32_t slot) {
    if (!type) return 0;
    WeaponItem* item = Weapon_GetWeaponTypeItemFromCategory(handler, type->eWeaponCategory);
    if (!item) return 0;
    const WeaponType* held = item->ptWeaponType;
    auto isFull = [&](int32_t s) {
        const AmmoItem* pool = SlotPool(handler, item, s);
        if (!pool || pool->nAmmoCount < 0) return false;
        return pool->nAmmoLimit == -1 || pool->nAmmoCount >= pool->nAmmoLimit;
    };
    const bool hasAmmo0 = WeaponType_GetAmmoTypeForWeaponFire(item->ptWeaponType, 0) != nullptr;
    const bool hasAmmo1 = WeaponType_GetAmmoTypeForWeaponFire(item->ptWeaponType, 1) != nullptr;
    switch (held->eWeaponCategory) {
    case WEAPONCATEGORY_SIDEARM:
    case WEAPONCATEGORY_PRIMARY:
        if (!isAmmoPurchase) return held == type ? 1 : 0;
        if (hasAmmo0 && hasAmmo1) {
            if (slot == 0) return isFull(0) ? 1 : 0;
            if (slot == 1) return isFull(1) ? 1 : 0;
            return isFull(0) && isFull(1) ? 1 : 0;
        }
        return hasAmmo0 && isFull(0) ? 1 : 0;
    case WEAPONCATEGORY_GRENADE:
    case WEAPONCATEGORY_PROXIMITYMINE:
    case WEAPONCATEGORY_FLASHBANG:
    case WEAPONCATEGORY_SMOKEGRENADE:
    case WEAPONCATEGORY_MEDIPACK: {
        const AmmoItem* pool = SlotPool(handler, item, 0);
        return pool && pool->nAmmoCount > 0 && (pool->nAmmoLimit == -1 || pool->nAmmoCount >= pool->nAmmoLimit) ? 1 : 0;
    }
    case WEAPONCATEGORY_BINOCULARS: return held == type ? 1 : 0;
    default: return 0;
    }
}

void Weapon_UpdateOwnersMissionScoreShots(WeaponHandler* handler, int32_t slot, int32_t rounds) {
    WeaponHandler* h = Handler(handler);
    QTask* op = h ? QReference_GetQTask(h->ptOperator) : nullptr;
    if (!op || !h->ptCurrent || slot < 0 || slot >= WEAPON_SLOTS || !IsHumanTask(op)) return;
    const AmmoType* ammo = WeaponType_GetAmmoTypeForWeaponFire(h->ptCurrent->ptWeaponType, slot);
    const int32_t kind = h->ptCurrent->ptWeaponType->eWeaponType;
    if (ammo && ammo->isUsedForAccuracy && kind >= WEAPONTYPE_GUN && kind <= WEAPONTYPE_SHOTGUN)
        Human_Get(op)->tMissionStats.nShots += rounds;
}

// ---- Overlay ----

void Weapon_SetOverlayStatus(WeaponHandler* handler, int32_t status) {
    WeaponHandler* h = Handler(handler);
    if (!h) return;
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

// ---- The firing road ----

// In single player the message goes straight to the handler's event. In a
// network game a client sends it to the server and applies what it may
// predict; the server, its own authority, applies it at once and tells every
// player.
void Weapon_SendWeaponEvent(WeaponHandler* handler, QTaskEvent event, WeaponMessage* message) {
    WeaponHandler* h = Handler(handler);
    if (!h || !message) return;
    const int32_t mode = GameState_GetGameMode();
    if (mode == 0) {
        QTask_TriggerQTaskEvent(&h->tQTask, event, message);
        return;
    }
    if (mode != 1) LDebug_Fatal("Weapon: GameMode (%d) not defined", mode);
    int32_t kind = -1;
    for (int32_t i = 0; i < kEventCount; ++i)
        if (event == Weapon_t.aeEvent[i]) kind = i;
    if (kind < 0) return;
    uint8_t m[WEAPON_WSRS_SIZE]{};
    const int32_t size = Weapon_WriteMessage(h, NetManager_Code(kEvents[kind].zCode), message, m);
    const int32_t localID = NetGame_GetLocalNetworkID();
    const bool isServer = localID == 0;
    // The server takes no weapon event from a client for a body that client
    // does not play: its copies of the others (a level's soldiers) stay quiet.
    const bool isOthers = h->ptOperator && OperatorClientID(h) != localID;
    auto send = [&] {
        if (!isServer) {
            if (!isOthers) NetGame_SendGameMessage(0, localID, 0, m, size);
            return;
        }
        const int32_t members = NetGame_GetClientCount();
        for (int32_t i = 0; i < members; ++i)
            if (const int32_t c = NetGame_GetClientAt(i); c != localID) NetGame_SendGameMessage(c, localID, 0, m, size);
    };
    // What is applied here is what the others get.
    WeaponMessage local;
    DecodeMessage(m, size, &local);
    local.nTimeStamp = 0;
    using Apply = void* (*)(QTask*, void*);
    constexpr Apply kApply[kEventCount] = {Weapon_SingleFireHandler, Weapon_SingleReleaseHandler,
                                           Weapon_SingleReloadHandler, Weapon_SingleZoomHandler,
                                           Weapon_SingleActivateHandler};
    // A request only the server grants: a client waits for its echo.
    auto request = [&] {
        if (isServer) kApply[kind](&h->tQTask, &local);
        send();
        if (!isServer) h->nStatus = WEAPON_STATUS_WAIT_SERVER;
    };
    switch (kind) {
        case EV_FIRE: {
            const int32_t s = std::clamp(local.iSlot, 0, WEAPON_SLOTS - 1);
            const WeaponItem* item = Weapon_GetWeaponTypeItemFromIndex(h, local.iWeaponID);
            const int32_t category = item ? item->ptWeaponType->eWeaponCategory : WEAPONCATEGORY_NONE;
            // A launcher slot throwing grenades waits for the server's number
            // like a thrown weapon.
            const bool isGrenade = item && (item->ptWeaponType->eWeaponType == WEAPONTYPE_GRENADE ||
                                            Grenade_IsGrenadeSlot(item->ptWeaponType, s));
            const bool isThrown =
                (category >= WEAPONCATEGORY_GRENADE && category <= WEAPONCATEGORY_SMOKEGRENADE) || isGrenade;
            // The server numbers its own grenades (an AI's throw) as it numbers
            // the players': every machine knows the grenade by that number.
            if (isServer && isGrenade) {
                local.nObjectNumber = uint8_t(Grenade_GetNextTaskID());
                m[23] = local.nObjectNumber;
            }
            if (!h->atSlot[s].isFiring) {
                Weapon_SingleFireHandler(&h->tQTask, &local);
            } else if (!isThrown) {
                Weapon_SingleFireHandler(&h->tQTask, &local);
                if (h->nStatus == WEAPON_STATUS_FIRED) send();
            } else {
                request();
            }
            break;
        }
        case EV_RELEASE: {
            const WeaponItem* item = Weapon_GetWeaponTypeItemFromIndex(h, local.iWeaponID);
            const int32_t fireMode = std::clamp(local.iFireMode, 0, WEAPONTYPE_FIRE_MODES - 1);
            const bool isSingle = item && item->ptWeaponType->anFiremodeRoundsInSuccession[fireMode] == 1;
            if (local.iSlot == 0 && !isSingle) send();
            Weapon_SingleReleaseHandler(&h->tQTask, &local);
            h->nStatus = WEAPON_STATUS_READY;
            break;
        }
        case EV_ACTIVATE:
            // A level object's handler switches on its own; a body made at run
            // time (a player's) switches once the server agrees.
            if (h->iOwnerLevelID > 0) {
                Weapon_SingleActivateHandler(&h->tQTask, &local);
                h->nStatus = WEAPON_STATUS_READY;
            } else {
                request();
            }
            break;
        case EV_ZOOM:
            Weapon_SingleZoomHandler(&h->tQTask, &local);
            send();
            break;
        case EV_RELOAD: {
            if (!isServer) {
                request();
                break;
            }
            // Only a reload that changes something is news to the clients.
            const bool isUseful = IsReloadUseful(h);
            kApply[kind](&h->tQTask, &local);
            if (isUseful) send();
            break;
        }
        default:
            break;
    }
}

void Weapon_Fire(WeaponHandler* handler, int32_t slot) {
    WeaponHandler* h = Handler(handler);
    if (!h || slot < 0 || slot >= WEAPON_SLOTS) return;
    if (IsNetworkGame() && !h->isMayFire) return;
    WeaponItem* item = h->ptCurrent;
    QTask* owner = Owner(h);
    if (!item || !owner || !Answers(owner->nType, Weapon_t.aeOther[EV_PARENT_PARAMETERS])) return;
    WeaponType* type = item->ptWeaponType;
    QTask* parameters = SlotParameters(type, slot);
    if (!parameters) return;
    if (item->anClip[slot] == 0) {
        h->nStatus = WEAPON_STATUS_EMPTY;
        return;
    }
    WeaponSlotState& st = h->atSlot[slot];
    const int32_t r = type->anFiremodeRoundsInSuccession[std::clamp(item->iFireMode, 0, WEAPONTYPE_FIRE_MODES - 1)];
    if (r != 0) {
        if (h->nBusyTicks > 0 && !IsZoomType(parameters)) return;
        if ((r == 1 || slot == 1) && st.isFiring) return;
        if (st.nShotsInSuccession >= r) {
            st.isFiring = 0;
            h->nStatus = WEAPON_STATUS_SUCCESSION;
            return;
        }
    }
    if (!st.isPressed) {
        st.nPressTick = FlowClock_GetTicks();
        st.isFiring = st.isPressed = 1;
    }
    WeaponMessage m;
    if (!BuildMessage(h, slot, &m)) return;
    m.nTicksHeld = TicksSince(st.nPressTick) & 0xFF;
    Weapon_SendWeaponEvent(h, Weapon_t.aeEvent[EV_FIRE], &m);
}

void Weapon_ReleaseFire(WeaponHandler* handler, int32_t slot) {
    WeaponHandler* h = Handler(handler);
    if (!h || slot < 0 || slot >= WEAPON_SLOTS) return;
    h->atSlot[slot].isReleased = 1;
    h->nStatus = WEAPON_STATUS_READY;
}

void Weapon_UpdateStatus(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h) return;
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
        WeaponSlotState& st = h->atSlot[s];
        if (!st.isReleased) continue;
        if (s == 0 && h->ptCurrent) {
            const WeaponItem* item = h->ptCurrent;
            const int32_t r = item->ptWeaponType->anFiremodeRoundsInSuccession[std::clamp(item->iFireMode, 0, 2)];
            const int32_t clip = SlotAmmo(item->ptWeaponType, 0).nRoundsPerClip;
            if (r > 1 && st.nShotsInSuccession > 0 && st.nShotsInSuccession < r && r < clip) {
                h->aisBurstContinue[0] = 1;
                st.isReleased = 0;
                continue;
            }
        }
        h->aisBurstContinue[s] = 0;
        WeaponMessage m;
        if (BuildMessage(h, s, &m)) {
            m.nTicksHeld = TicksSince(st.nPressTick);
            Weapon_SendWeaponEvent(h, Weapon_t.aeEvent[EV_RELEASE], &m);
        }
        st.isPressed = st.isReleased = st.nShotsInSuccession = 0;
    }
}

void Weapon_Reload(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    WeaponMessage m{};
    if (h) Weapon_SendWeaponEvent(h, Weapon_t.aeEvent[EV_RELOAD], &m);
}

void Weapon_Zoom(WeaponHandler* handler, float zoom) {
    WeaponHandler* h = Handler(handler);
    WeaponMessage m{};
    m.fZoom = zoom;
    if (h) Weapon_SendWeaponEvent(h, Weapon_t.aeEvent[EV_ZOOM], &m);
}

void Weapon_Activate(WeaponHandler* handler, const char* weaponID, int32_t isLocal) {
    WeaponHandler* h = Handler(handler);
    if (!h || !weaponID) return;
    WeaponMessage m{};
    std::snprintf(m.zWeaponID, sizeof m.zWeaponID, "%s", weaponID);
    // Applied here at once (in single player the event's own handler does the same).
    if (isLocal) {
        Weapon_SingleActivateHandler(&h->tQTask, &m);
        return;
    }
    Weapon_SendWeaponEvent(h, Weapon_t.aeEvent[EV_ACTIVATE], &m);
}

namespace {

// Why a fire of the item's slot would not go off now, or null: *status the
// handler's status for it (empty or busy).
const char* ReadyRefusal(WeaponHandler* h, WeaponItem* item, int32_t s, const QTask* parameters, int32_t* status) {
    WeaponType* type = item->ptWeaponType;
    const WeaponTypeAmmoInfoEntry ammo = SlotAmmo(type, s);
    const int32_t n = ammo.nRoundsPerShot;
    const bool isForce = type->atSlot[s].isForceReload != 0;
    bool hasRounds;
    if (!isForce) hasRounds = item->anClip[s] >= n;
    else if (ammo.ptAmmoType) {
        const AmmoItem* pool = AmmoItemOf(h, ammo.ptAmmoType);
        hasRounds = h->isUnlimitedAmmo || (pool && pool->nAmmoCount >= n);
    } else hasRounds = n == 0;
    if (!hasRounds) {
        *status = WEAPON_STATUS_EMPTY;
        return "fire of an empty weapon";
    }
    if (h->nBusyTicks > 0 && !IsZoomType(parameters)) {
        *status = WEAPON_STATUS_BUSY;
        return "fire while the weapon is busy";
    }
    return nullptr;
}

}  // namespace

void* Weapon_SingleFireHandler(QTask* task, void* message) {
    WeaponHandler* h = Handler(task);
    auto* m = static_cast<WeaponMessage*>(message);
    if (!h || !m || m->iSlot < 0 || m->iSlot >= WEAPON_SLOTS) return nullptr;
    const int32_t s = m->iSlot;
    h->atSlot[s].isFiring = 0;
    h->iLastSlot = s;
    if (h->ptCurrent && s == 0 &&
        h->ptCurrent->ptWeaponType->anFiremodeRoundsInSuccession[std::clamp(h->ptCurrent->iFireMode, 0, 2)] > 1)
        h->isAutomaticFire = 1;
    WeaponItem* item = Weapon_GetWeaponTypeItemFromIndex(h, m->iWeaponID);
    if (!item) return nullptr;
    WeaponType* type = item->ptWeaponType;
    QTask* parameters = SlotParameters(type, s);
    if (!parameters || !Answers(parameters->nType, Weapon_t.aeEvent[EV_FIRE])) return nullptr;
    h->atSlot[s].nLastFireTick = FlowClock_GetTicks();
    h->anObjectNumber[s] = m->nObjectNumber;
    int32_t status = 0;
    if (ReadyRefusal(h, item, s, parameters, &status)) {
        h->nStatus = status;
        return nullptr;
    }
    WeaponFireContext c{};
    FillShotContext(&c, h, m, parameters, type);
    c.nObjectNumber = m->nObjectNumber;
    c.fCrosshairDamping = 1.0f;
    c.nFireTimeStamp = m->nTimeStamp;
    QTask_QTaskTypeTriggerQTaskEvent(parameters->nType, Weapon_t.aeEvent[EV_FIRE], &c);
    h->nTotalRoundsFired += c.nRoundsUsed;
    if (c.nRoundsUsed != 0 || c.nDelayTicks != 0) {
        h->nBusyTicks = c.nDelayTicks;
        if (c.nRoundsUsed != 0) {
            TakeRounds(h, item, s, c.nRoundsUsed, true);
            Weapon_UpdateOwnersMissionScoreShots(h, s, c.nRoundsUsed);
        }
    }
    h->nStatus = WEAPON_STATUS_FIRED;
    Weapon_SetKickBack(h, c.fKickAlpha, c.fKickGamma, c.fKickDamping, c.fCrosshairDamping);
    return nullptr;
}

void* Weapon_SingleReleaseHandler(QTask* task, void* message) {
    WeaponHandler* h = Handler(task);
    auto* m = static_cast<WeaponMessage*>(message);
    if (!h || !m || m->iSlot < 0 || m->iSlot >= WEAPON_SLOTS) return nullptr;
    const int32_t s = m->iSlot;
    if (s == 0) h->isAutomaticFire = 0;
    h->iLastSlot = s;
    WeaponItem* item = Weapon_GetWeaponTypeItemFromIndex(h, m->iWeaponID);
    QTask* parameters = item ? SlotParameters(item->ptWeaponType, s) : nullptr;
    if (!parameters || !Answers(parameters->nType, Weapon_t.aeEvent[EV_RELEASE]) || !h->ptCurrent) return nullptr;
    WeaponReleaseContext c{};
    FillShotContext(&c, h, m, parameters, item->ptWeaponType);
    c.nObjectNumber = h->anObjectNumber[s];
    QTask_QTaskTypeTriggerQTaskEvent(parameters->nType, Weapon_t.aeEvent[EV_RELEASE], &c);
    if (c.nRoundsUsed != 0) {
        h->nBusyTicks = c.nDelayTicks;
        TakeRounds(h, item, s, c.nRoundsUsed, true);
    }
    h->nStatus = WEAPON_STATUS_READY;
    return nullptr;
}

void* Weapon_SingleReloadHandler(QTask* task, void*) {
    WeaponHandler* h = Handler(task);
    if (!h || !h->ptCurrent) return nullptr;
    WeaponItem* item = h->ptCurrent;
    h->nBusyTicks = 0;
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
        const WeaponTypeAmmoInfoEntry e = SlotAmmo(item->ptWeaponType, s);
        if (!e.ptAmmoType) continue;
        int32_t needed = e.nRoundsPerClip - item->anClip[s];
        h->atSlot[s].nShotsInSuccession = 0;
        const WeaponTypeFireSlot& fs = item->ptWeaponType->atSlot[s];
        if (fs.isForceReload || needed == 0) continue;
        if (fs.isReloadIndividually) needed = 1;
        if (!h->isUnlimitedAmmo) {
            AmmoItem* pool = AmmoItemOf(h, e.ptAmmoType);
            needed = std::min(needed, pool ? std::max(0, pool->nAmmoCount) : 0);
            if (pool) pool->nAmmoCount -= needed;
        }
        item->anClip[s] += needed;
    }
    if (h->nStatus == WEAPON_STATUS_EMPTY) h->nStatus = WEAPON_STATUS_READY;
    return nullptr;
}

void* Weapon_SingleZoomHandler(QTask* task, void* message) {
    WeaponHandler* h = Handler(task);
    auto* m = static_cast<WeaponMessage*>(message);
    if (!h || !m || !h->ptCurrent) return nullptr;
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
        QTask* parameters = SlotParameters(h->ptCurrent->ptWeaponType, s);
        if (!parameters || !Answers(parameters->nType, Weapon_t.aeEvent[EV_ZOOM])) continue;
        WeaponZoomContext c{h, Owner(h), parameters, m->fZoom};
        QTask_QTaskTypeTriggerQTaskEvent(parameters->nType, Weapon_t.aeEvent[EV_ZOOM], &c);
    }
    return nullptr;
}

void* Weapon_SingleActivateHandler(QTask* task, void* message) {
    WeaponHandler* h = Handler(task);
    auto* m = static_cast<WeaponMessage*>(message);
    if (!h || !m) return nullptr;
    m->zWeaponID[sizeof m->zWeaponID - 1] = '\0';
    WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(h, m->zWeaponID);
    if (!item) {
        NetGame_LogMessage("Weapon_SingleActivateHandler: weapontypeitem not found\n");
        return nullptr;
    }
    if (!item->isActive) {
        NetGame_LogMessage("Weapon_SingleActivateHandler: weapontypeitem not active\n");
        return nullptr;
    }
    QTask* owner = Owner(h);
    if (WeaponItem* old = h->ptCurrent) {
        WeaponType* oldType = old->ptWeaponType;
        for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
            QTask* parameters = SlotParameters(oldType, s);
            if (!parameters || !Answers(parameters->nType, Weapon_t.aeOther[EV_DEACTIVATE])) continue;
            WeaponSwitchContext c{h, owner, item->ptWeaponType, oldType};
            QTask_QTaskTypeTriggerQTaskEvent(parameters->nType, Weapon_t.aeOther[EV_DEACTIVATE], &c);
        }
        Weapon_SetOverlayStatus(h, 0);
        const bool isRpg = SameName(oldType->zWeaponID, sizeof oldType->zWeaponID, kRpg18);
        if (oldType->eWeaponType == WEAPONTYPE_GRENADE || oldType->eWeaponType == WEAPONTYPE_PROXIMITYMINE || isRpg) {
            const AmmoItem* pool = SlotPool(h, old, 0);
            const bool isPoolEmpty = !pool || pool->nAmmoCount <= 0;
            if (isPoolEmpty && !(isRpg && old->anClip[0] > 0)) Weapon_DisableWeaponType(h, oldType->zWeaponID, 1);
        }
    }
    MakeCurrent(h, item);
    h->nBusyTicks = h->isCookGrenade = h->nCookTicks = h->nTotalRoundsFired = 0;
    h->nStatus = WEAPON_STATUS_READY;
    for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
        QTask* parameters = SlotParameters(item->ptWeaponType, s);
        if (parameters && Answers(parameters->nType, Weapon_t.aeEvent[EV_ACTIVATE]))
            QTask_QTaskTypeTriggerQTaskEvent(parameters->nType, Weapon_t.aeEvent[EV_ACTIVATE], m);
    }
    return nullptr;
}

void* Weapon_SingleDeActivateHandler(QTask*, void*) { return nullptr; }

// ---- Network forms: a session context holding the message's packet ----

void* Weapon_MultiFireHandler(QTask* task, void* context) {
    WeaponHandler* h = Handler(task);
    WeaponMessage m;
    int32_t operatorID = 0;
    if (!h || !ReadWireMessage(context, "WSFR", &m, &operatorID) || m.iSlot >= WEAPON_SLOTS) return nullptr;
    h->atSlot[m.iSlot].isFiring = 0;
    if (!h->ptCurrent) {
        NetGame_LogMessage("Weapon: Fire event, but no active weapon\n");
        return nullptr;
    }
    QTask* owner = Owner(h);
    if (IsHumanTask(owner)) {
        // A client's own scope may cut its wait short; the server keeps every
        // shot's delay, whatever a message says.
        const QTask* view = Human_Get(owner)->ptHumanView;
        if (view && HumanView_Get(view)->isZoomMode && m.iSlot == 1 && NetGame_GetLocalNetworkID() != 0)
            h->nBusyTicks = 0;
        if (NetGame_GetLocalNetworkID() == 0 && h->ptCurrent->ptWeaponType->eWeaponCategory == WEAPONCATEGORY_GRENADE &&
            m.iSlot != 1)
            NetGame_RadioAutoTransmit(Human_GetTeam(owner), 0, operatorID, 0);
    }
    return Weapon_SingleFireHandler(task, &m);
}

void* Weapon_MultiReleaseHandler(QTask* task, void* context) {
    WeaponHandler* h = Handler(task);
    WeaponMessage m;
    if (!h || !ReadWireMessage(context, "WSRS", &m)) return nullptr;
    h->isMayFire = 1;
    return Weapon_SingleReleaseHandler(task, &m);
}

void* Weapon_MultiReloadHandler(QTask* task, void* context) {
    WeaponMessage m;
    return ReadWireMessage(context, "WSRL", &m) ? Weapon_SingleReloadHandler(task, &m) : nullptr;
}

void* Weapon_MultiZoomHandler(QTask* task, void* context) {
    WeaponMessage m;
    return ReadWireMessage(context, "WSZM", &m) ? Weapon_SingleZoomHandler(task, &m) : nullptr;
}

void* Weapon_MultiActivateHandler(QTask* task, void* context) {
    WeaponMessage m;
    return ReadWireMessage(context, "WSAT", &m) ? Weapon_SingleActivateHandler(task, &m) : nullptr;
}

// Switching away never travels: its context is the local one.
void* Weapon_MultiDeActivateHandler(QTask* task, void* context) { return Weapon_SingleDeActivateHandler(task, context); }

void Weapon_RunStep(WeaponHandler* handler) {
    WeaponHandler* h = Handler(handler);
    if (!h) return;
    if (WeaponItem* item = h->ptCurrent) {
        if (h->nBusyTicks > 0) --h->nBusyTicks;
        if (h->isCookGrenade && h->nCookTicks > 0) {
            if (--h->nCookTicks == 0) {
                Weapon_Fire(h, 0);
                Weapon_ReleaseFire(h, 0);
                h->nStatus = WEAPON_STATUS_COOKED;
            } else if (h->nCookTicks % kGrenadeTickPeriod == 0) {
                Weapon_PlaySound(h, 1, "grenade_tick");
            }
        }
        bool isDue;
        if (h->isAutomaticFire) {
            ++h->nAutoFireTicks;
            isDue = true;
        } else {
            h->nAutoFireTicks = 0;
            isDue = h->aisBurstContinue[h->iLastSlot] != 0;
        }
        const int32_t s = h->iLastSlot;
        if (isDue && h->ptCurrent) {
            item = h->ptCurrent;
            WeaponMessage m;
            if (BuildMessage(h, 0, &m)) {
                m.nTicksHeld = TicksSince(h->atSlot[s].nPressTick) & 0xFF;
                Weapon_SingleFireHandler(&h->tQTask, &m);
            }
            const int32_t r = item->ptWeaponType->anFiremodeRoundsInSuccession[std::clamp(item->iFireMode, 0, 2)];
            if (item->anClip[s] == 0 || h->atSlot[s].nShotsInSuccession >= r) {
                h->isAutomaticFire = 0;
                h->aisBurstContinue[s] = 0;
                h->atSlot[s].isReleased = 1;
                h->atSlot[s].nShotsInSuccession = 0;
            }
        }
        Weapon_MaintainSoundSequence(h);
        if (h->nStatus == WEAPON_STATUS_BUSY && h->nBusyTicks == 0) h->nStatus = WEAPON_STATUS_READY;
    }
    QTask_TriggerQTaskEventChildrenNoContext(&h->tQTask, QTASK_EVENT_RUN);
}
void Weapon_PackOrientation(const Real32x9* orientation, float angles[3]) {
    angles[0] = angles[1] = angles[2] = 0.0f;
    if (!orientation) return;
    const Real32x9& m = *orientation;
    for (const float v : {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22})
        if (!std::isfinite(v)) return;
    // The pairs the angles are taken from must not both be 0.
    const double c = std::sqrt(double(m.m00) * m.m00 + double(m.m10) * m.m10);
    const bool isDefined = c > 0.0001 ? (m.m21 != 0.0f || m.m22 != 0.0f)
                                      : (m.m12 != 0.0f || m.m11 != 0.0f) && (m.m20 != 0.0f || c != 0.0);
    if (isDefined) Real32x9_GetAngles(orientation, &angles[0], &angles[1], &angles[2]);
}

void Weapon_UnPackOrientation(const float angles[3], Real32x9* orientation) {
    const bool isFinite = std::isfinite(angles[0]) && std::isfinite(angles[1]) && std::isfinite(angles[2]);
    if (isFinite) Real32x9_Create(orientation, angles[0], angles[1], angles[2]);
    else Real32x9_Create(orientation, 0.0f, 0.0f, 0.0f);
}

int32_t Weapon_WriteMessage(WeaponHandler* handler, int32_t code, const WeaponMessage* message, uint8_t* out) {
    const int32_t size = Weapon_GetMessageSize(code);
    WeaponHandler* h = Handler(handler);
    if (size == 0 || !h || !message || !out) return 0;
    std::memset(out, 0, size_t(size));
    PutI32(out, code);
    PutI32(out + 4, NetGame_GetTimer());
    PutI32(out + 8, OperatorClientID(h));
    PutI32(out + 12, h->iOwnerLevelID);
    out[16] = h->ptOperator ? 1 : 0;
    const WeaponMessage& m = *message;
    if (IsCode(code, "WSFR")) {
        out[20] = uint8_t(m.iWeaponID);
        out[21] = uint8_t(m.iSlot);
        out[22] = uint8_t(m.nTicksHeld);
        for (int32_t i = 0; i < 3; ++i) PutI32(out + 24 + 4 * i, Centimetres((&m.vPosition.x)[i]));
        PutOrientation(out + 36, &m.tOrientation);
    } else if (IsCode(code, "WSRS")) {
        PutI32(out + 20, m.iWeaponID);
        out[24] = uint8_t(m.iSlot);
        out[25] = uint8_t(m.iFireMode);
        for (int32_t i = 0; i < 3; ++i) PutF64(out + 28 + 8 * i, (&m.vPosition.x)[i]);
        PutOrientation(out + 52, &m.tOrientation);
        PutI32(out + 64, m.nTicksHeld < 0 ? -m.nTicksHeld : m.nTicksHeld);
    } else if (IsCode(code, "WSZM")) {
        PutF32(out + 20, m.fZoom);
    } else if (IsCode(code, "WSAT")) {
        std::memcpy(out + 20, m.zWeaponID, strnlen(m.zWeaponID, sizeof m.zWeaponID - 1));
    }
    return size;
}

namespace {

// Whether the shot starts at the sender's eye and points where it looks.
const char* CheckAim(const QTask* body, const Real64x3& origin, const uint8_t* packedAngles) {
    float angles[3];
    ReadAngles(packedAngles, angles);
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return "fire from nowhere";
    if (!std::isfinite(angles[0]) || !std::isfinite(angles[1]) || !std::isfinite(angles[2])) return "fire in no direction";
    HumanViewEye eye;
    HumanView_GetEye(&eye, body);
    const double dx = origin.x - eye.vPosition.x, dy = origin.y - eye.vPosition.y, dz = origin.z - eye.vPosition.z;
    if (dx * dx + dy * dy + dz * dz > WEAPON_MAX_FIRE_OFFSET * WEAPON_MAX_FIRE_OFFSET) return "fire away from its body";
    Real32x9 aim;
    Weapon_UnPackOrientation(angles, &aim);
    const Real32x9& v = eye.tOrientation;
    // Local +Y is forward, in the aim as in the view.
    const double dot = double(aim.m01) * v.m01 + double(aim.m11) * v.m11 + double(aim.m21) * v.m21;
    return dot < 0.0 ? "fire behind its view" : nullptr;
}

// The sender's item named by a fire or release, when it is the current, carried one.
const char* CheckItem(const WeaponHandler* h, int32_t weaponID, int32_t slot) {
    if (weaponID < 0 || weaponID >= h->nWeaponItems) return "fire of no weapon item";
    if (slot < 0 || slot >= WEAPON_SLOTS) return "fire of no slot";
    const WeaponItem* item = &h->patWeapon[weaponID];
    if (!item->isActive) return "fire of a weapon not carried";
    if (item != h->ptCurrent) return "fire of a weapon not in hand";
    return nullptr;
}

}  // namespace

int32_t Weapon_IsRemoteEventAllowed(const uint8_t* message, int32_t size, int32_t sender, const char** reason) {
    const char* why = nullptr;
    auto verdict = [&](const char* r) {
        if (reason) *reason = r;
        return r ? 0 : 1;
    };
    if (!message || size < 4 || size != Weapon_GetMessageSize(WireI32(message))) return verdict("weapon message");
    if (sender == NetGame_GetLocalNetworkID()) return verdict(nullptr);
    const int32_t code = WireI32(message);
    QTask* body = NetGame_GetClientHuman(sender);
    if (!IsHumanTask(body) || Human_Get(body)->isDead) return verdict("weapon event of no living body");
    const WeaponHandler* h = Handler(Human_Get(body)->ptWeapon);
    if (!h) return verdict("weapon event of no weapon handler");
    if (IsCode(code, "WSFR")) {
        Real64x3 origin;
        for (int32_t i = 0; i < 3; ++i) (&origin.x)[i] = double(WireI32(message + 24 + 4 * i)) / 100.0 * 4096.0;
        if (!(why = CheckItem(h, message[20], message[21]))) why = CheckAim(body, origin, message + 36);
    } else if (IsCode(code, "WSRS")) {
        Real64x3 origin;
        for (int32_t i = 0; i < 3; ++i) (&origin.x)[i] = WireF64(message + 28 + 8 * i);
        if (message[25] >= WEAPONTYPE_FIRE_MODES) why = "release of no fire mode";
        else if (!(why = CheckItem(h, WireI32(message + 20), message[24]))) why = CheckAim(body, origin, message + 52);
    } else if (IsCode(code, "WSAT")) {
        if (strnlen(reinterpret_cast<const char*>(message + 20), 32) >= 32) why = "activation of an unterminated name";
    }
    return verdict(why);
}

int32_t Weapon_IsRemoteFireReady(const uint8_t* message, int32_t size, int32_t sender, const char** reason) {
    if (reason) *reason = nullptr;
    if (!message || size != WEAPON_WSFR_SIZE || !IsCode(WireI32(message), "WSFR")) return 1;
    if (sender == NetGame_GetLocalNetworkID()) return 1;
    QTask* body = NetGame_GetClientHuman(sender);
    // What has no body, item or firing slot the event checks refuse themselves.
    WeaponHandler* h = IsHumanTask(body) ? Handler(Human_Get(body)->ptWeapon) : nullptr;
    const int32_t slot = message[21];
    WeaponItem* item = h && slot < WEAPON_SLOTS ? Weapon_GetWeaponTypeItemFromIndex(h, message[20]) : nullptr;
    const QTask* parameters = item ? SlotParameters(item->ptWeaponType, slot) : nullptr;
    if (!parameters || !Answers(parameters->nType, Weapon_t.aeEvent[EV_FIRE])) return 1;
    int32_t status = 0;
    const char* why = ReadyRefusal(h, item, slot, parameters, &status);
    if (reason) *reason = why;
    return why ? 0 : 1;
}

// The wire size of each weapon message; 0 for a code that is not one.
int32_t Weapon_GetMessageSize(int32_t code) {
    if (code == NetManager_Code("WSFR")) return WEAPON_WSFR_SIZE;
    if (code == NetManager_Code("WSRS")) return WEAPON_WSRS_SIZE;
    if (code == NetManager_Code("WSRL")) return WEAPON_WSRL_SIZE;
    if (code == NetManager_Code("WSZM")) return WEAPON_WSZM_SIZE;
    if (code == NetManager_Code("WSAT")) return WEAPON_WSAT_SIZE;
    return 0;
}
