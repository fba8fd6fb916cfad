// What the weapon handler's files share: the module record with its events,
// and the item look-ups the firing road, the inventory and the wire all use.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/qtask.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace weapon {

struct WeaponEventCode {
    char zCode[5];
    const char* zEvent;
};
// The events that travel as game messages, in message-code order.
inline constexpr WeaponEventCode kEvents[] = {
    {"WSFR", "Weapon_Fire"}, {"WSRS", "Weapon_Release"}, {"WSRL", "Weapon_Reload"},
    {"WSZM", "Weapon_Zoom"}, {"WSAT", "Weapon_Activate"},
};
inline constexpr int32_t kEventCount = int32_t(sizeof kEvents / sizeof kEvents[0]);
enum { EV_FIRE, EV_RELEASE, EV_RELOAD, EV_ZOOM, EV_ACTIVATE };

// Other events: no message code of their own.
inline constexpr const char* kOtherEvents[] = {"Weapon_DeActivate", "Weapon_CreateProjectile", "Weapon_GetParentParameters",
                                        "Weapon_GetPrecision", "GetWeaponObject", "Weapon_PositionOverlay"};
inline constexpr int32_t kOtherCount = int32_t(sizeof kOtherEvents / sizeof kOtherEvents[0]);
enum { EV_DEACTIVATE, EV_CREATE_PROJECTILE, EV_PARENT_PARAMETERS, EV_PRECISION, EV_WEAPON_OBJECT, EV_POSITION_OVERLAY };

struct WeaponModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent aeEvent[kEventCount] = {QTASK_EVENT_NULL, QTASK_EVENT_NULL, QTASK_EVENT_NULL, QTASK_EVENT_NULL,
                                       QTASK_EVENT_NULL};
    QTaskEvent aeOther[kOtherCount] = {QTASK_EVENT_NULL, QTASK_EVENT_NULL, QTASK_EVENT_NULL,
                                       QTASK_EVENT_NULL, QTASK_EVENT_NULL, QTASK_EVENT_NULL};
    int32_t isRegistered = 0;  // the codes are in the session manager's registry
};
extern WeaponModule Weapon_t;

// The handler record, when the task is one: an owner may hold any task as
// its weapon handler.
WeaponHandler* Handler(WeaponHandler* w);
WeaponHandler* Handler(QTask* task);

QTask* Owner(const WeaponHandler* h);
bool IsHumanTask(const QTask* task);
bool IsNetworkGame();
bool Answers(QTaskType type, QTaskEvent event);

// Names are compared whole: a name as long as the field never matches.
bool SameName(const char* field, size_t size, const char* name);

// The slot's parameter object when the slot holds a usable fire type.
QTask* SlotParameters(const WeaponType* type, int32_t slot);
bool IsZoomType(const QTask* parameters);

WeaponTypeAmmoInfoEntry SlotAmmo(WeaponType* type, int32_t slot);
AmmoItem* AmmoItemOf(WeaponHandler* h, const AmmoType* ammo);
AmmoItem* SlotPool(WeaponHandler* h, const WeaponItem* item, int32_t slot);
void MakeCurrent(WeaponHandler* h, WeaponItem* item);

// Why a fire of the item's slot would not go off now, or null: *status the
// handler's status for it (empty or busy).
const char* ReadyRefusal(WeaponHandler* h, WeaponItem* item, int32_t s, const QTask* parameters, int32_t* status);

}  // namespace weapon
