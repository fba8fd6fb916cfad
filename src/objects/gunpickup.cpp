#include "objects/gunpickup.h"

#include "foundation/calltrace.h"
#include "game/game.h"
#include "game/level.h"
#include "multiplayer/networkgameitem.h"

namespace {

GunPickup* AsPickup(QTask* task) { return reinterpret_cast<GunPickup*>(task); }

QTaskType GunPickup_eQTaskType = QTASK_TYPE_UNDEFINED;
QTaskEvent GunPickup_ePickupEvent = QTASK_EVENT_NULL;
uint16_t GunPickup_nNextGameItemID = 0;

void* CreateHandler(QTask* task, void*) {
    GunPickup* p = AsPickup(task);
    *p = GunPickup{p->tQTask, 0, 0, 0, {0, 0}, {0, 0, 0}};
    const uint16_t fixedID = GunPickup_nNextGameItemID;
    GunPickup_nNextGameItemID = 0;
    if (Game_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER)
        p->nGameItemID = NetworkGameItem_RegisterGameItem(task, NETWORKGAMEITEM_SIZE_GUNPICKUP, fixedID);
    return nullptr;
}

void* DeleteHandler(QTask* task) {
    if (AsPickup(task)->nGameItemID) NetworkGameItem_RemoveGameItem(AsPickup(task)->nGameItemID);
    return nullptr;
}

void* GetItemDataHandler(QTask* task, void* context) {
    const GunPickup* p = AsPickup(task);
    auto* record = static_cast<uint8_t*>(context);
    NetworkGameItem_WriteRecordHeader(record, p->nGameItemID, NETWORKGAMEITEM_SIZE_GUNPICKUP,
                                      NETWORKGAMEITEM_KIND_GUNPICKUP);
    uint8_t* data = record + NETWORKGAMEITEM_RECORD_HEADER;
    NetworkGameItem_PutI32(data, p->nWeaponType);
    NetworkGameItem_PutI32(data + 4, p->nRounds);
    NetworkGameItem_PutI32(data + 8, p->anAmmo[0]);
    NetworkGameItem_PutI32(data + 12, p->anAmmo[1]);
    for (int32_t i = 0; i < 3; ++i) NetworkGameItem_PutF64(data + 16 + 8 * i, p->avPosition[i]);
    return nullptr;
}

}  // namespace

QTaskType GunPickup_GetQTaskType() { return GunPickup_eQTaskType; }

QTask* GunPickup_CreateFromItem(const uint8_t* data, uint16_t id) {
    QTask* parent = Level_GetDynamicQTask();
    if (!data || !parent || GunPickup_eQTaskType == QTASK_TYPE_UNDEFINED) return nullptr;
    GunPickup_SetGameItemID(id);
    QTask* task = QTask_NewFn(parent, GunPickup_eQTaskType, nullptr);
    GunPickup* p = AsPickup(task);
    p->nWeaponType = NetworkGameItem_GetI32(data);
    p->nRounds = NetworkGameItem_GetI32(data + 4);
    p->anAmmo[0] = NetworkGameItem_GetI32(data + 8);
    p->anAmmo[1] = NetworkGameItem_GetI32(data + 12);
    for (int32_t i = 0; i < 3; ++i) p->avPosition[i] = NetworkGameItem_GetF64(data + 16 + 8 * i);
    return task;
}

void GunPickup_SetGameItemID(uint16_t id) { GunPickup_nNextGameItemID = id; }
uint16_t GunPickup_GetGameItemID(QTask* pickup) { return pickup ? AsPickup(pickup)->nGameItemID : 0; }

// STAND-IN: the gun pickup type (model, pickup rules, weapon contents) replaces
// this bare type, which only takes part in the game-item registry.
void GunPickup_Open() {
    GunPickup_nNextGameItemID = 0;
    GunPickup_eQTaskType = QTask_NewQTaskType("GunPickup", sizeof(GunPickup), QTask_GetBaseQTaskType(), 0);
    GunPickup_ePickupEvent = QTask_NewQTaskEventFn(QTask_GetBaseQTaskType(), "GunPickup-Pickup");
    QTask_LinkQTaskEventHandlerFn(GunPickup_eQTaskType, QTASK_EVENT_CREATE, CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(GunPickup_eQTaskType, QTASK_EVENT_DELETE, DeleteHandler);
    if (NetworkGameItem_GetGetGameItemDataQTaskEvent() != QTASK_EVENT_NULL)
        QTask_LinkQTaskEventHandlerFn(GunPickup_eQTaskType, NetworkGameItem_GetGetGameItemDataQTaskEvent(),
                                      GetItemDataHandler);
}

void GunPickup_Close() {
    if (GunPickup_ePickupEvent != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(GunPickup_ePickupEvent);
    GunPickup_ePickupEvent = QTASK_EVENT_NULL;
    if (GunPickup_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(GunPickup_eQTaskType);
    GunPickup_eQTaskType = QTASK_TYPE_UNDEFINED;
}

// STAND-IN: the pickup rules of the gun pickup type replace these answers: a
// pickup within reach may be taken by anybody, and taking one is reported.
void GunPickup_SetRequested(QTask* /*pickup*/, int32_t /*isRequested*/) {}
int32_t GunPickup_IsAbleToPickup(QTask* pickup, const Real64x3* position, double reach, int32_t /*team*/) {
    if (!pickup || !position || GunPickup_eQTaskType == QTASK_TYPE_UNDEFINED ||
        !QTask_IsQTaskTypeDerived(pickup->nType, GunPickup_eQTaskType))
        return 0;
    const GunPickup* p = AsPickup(pickup);
    const double dx = p->avPosition[0] - position->x, dy = p->avPosition[1] - position->y,
                 dz = p->avPosition[2] - position->z;
    return dx * dx + dy * dy + dz * dz <= reach * reach ? 1 : 0;
}
int32_t GunPickup_GetWeaponType(QTask* pickup) { return pickup ? AsPickup(pickup)->nWeaponType : 0; }
// STAND-IN: the gun pickup type's contents replace this answer: every pickup
// counts as loaded.
int32_t GunPickup_IsLoaded(QTask* /*pickup*/) { return 1; }
QTaskEvent GunPickup_GetGunPickupQTaskEvent() { return GunPickup_ePickupEvent; }
void GunPickup_Pickup(QTask* pickup, QTask* /*body*/) { CallTrace_Add("GunPickup_Pickup %d", GunPickup_GetGameItemID(pickup)); }

// STAND-IN: the gun pickup type replaces this; no pickup is made.
QTask* GunPickup_NewFromWeapon(WeaponHandler* /*inventory*/, const WeaponType* /*type*/,
                               const Real64x3* /*position*/, const float* /*angles*/, float /*yaw*/) {
    return nullptr;
}

// STAND-IN: the gun pickup type replaces this bare pickup, which holds the
// weapon and its contents at the position and keeps the game-item id set for it.
QTask* GunPickup_New(int32_t weaponType, const Real64x3* position, const float* /*angles*/, int32_t rounds,
                     int32_t /*flag*/, int32_t /*flag2*/, int32_t ammo0, int32_t ammo1) {
    QTask* parent = Level_GetDynamicQTask();
    if (!parent || GunPickup_eQTaskType == QTASK_TYPE_UNDEFINED) {
        GunPickup_nNextGameItemID = 0;
        return nullptr;
    }
    QTask* task = QTask_NewFn(parent, GunPickup_eQTaskType, nullptr);
    GunPickup* p = AsPickup(task);
    p->nWeaponType = weaponType;
    p->nRounds = rounds;
    p->anAmmo[0] = ammo0;
    p->anAmmo[1] = ammo1;
    if (position) {
        p->avPosition[0] = position->x;
        p->avPosition[1] = position->y;
        p->avPosition[2] = position->z;
    }
    return task;
}
