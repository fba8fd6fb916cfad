// Weapon handler and inventory.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"

struct Human;
struct WeaponType;

// STAND-IN: the weapon handler's record replaces this inventory, which only
// holds weapon types from the definitions, their contents, the enabled flags
// and the current weapon. Items keep the order they were first enabled in.
constexpr int32_t WEAPON_MAX_ITEMS = 32;
struct WeaponHandlerItem {
    WeaponType* ptType;
    int32_t nRounds;  // in the clip
    int32_t nAmmo;
    uint8_t isEnabled;
    int32_t iFireMode;  // active fire mode index, 0..2
};
struct WeaponHandler {
    QTask tQTask;
    WeaponType* ptCurrent;
    int32_t nStatus;  // 0 ready
    int32_t nItems;
    WeaponHandlerItem atItems[WEAPON_MAX_ITEMS];
};

void Weapon_Open();
void Weapon_Close();

QTaskType Weapon_GetQTaskType();
// STAND-IN: the owner's create handler makes its inventory; tests make one
// under a body with this and set the body's weapon handler to it.
WeaponHandler* Weapon_New(QTask* owner);

// The weapon events; each travels as its game message ("WSFR", "WSRS",
// "WSRL", "WSZM", "WSAT"), which this module registers with the session manager.
QTaskEvent Weapon_GetFireQTaskEvent();
QTaskEvent Weapon_GetReleaseQTaskEvent();
QTaskEvent Weapon_GetReloadQTaskEvent();
QTaskEvent Weapon_GetZoomQTaskEvent();
QTaskEvent Weapon_GetActivateQTaskEvent();
// "Weapon_CreateProjectile", answered by projectile types at type level.
QTaskEvent Weapon_GetCreateProjectileQTaskEvent();
// Sizes of the weapon messages. Each starts with a 20-byte header: code, time
// stamp, 8 owner NetworkID, 12 level task id of a gun holder, 16 u8
// owner-is-player flag.
constexpr int32_t WEAPON_WSFR_SIZE = 48;  // 20 u8 weapon type id, 21 u8 fire slot, 23 u8 object number
constexpr int32_t WEAPON_WSRS_SIZE = 68;
constexpr int32_t WEAPON_WSRL_SIZE = 20;
constexpr int32_t WEAPON_WSZM_SIZE = 24;
constexpr int32_t WEAPON_WSAT_SIZE = 52;
// The size of a weapon message of the code, 0 for any other code.
int32_t Weapon_GetMessageSize(int32_t code);

// What a fire type's "Weapon_Fire" handler gets for one applied shot: the
// inputs, then the outputs the handler presets.
struct WeaponFireContext {
    WeaponHandler* ptHandler;
    QTask* ptOwner;
    Human* ptOperator;  // null without operator
    Real64x3 vPosition;  // world units
    Real32x9 tOrientation;
    Real32x3 vMovement;
    int32_t nTicksHeld;  // 0..255
    uint8_t nObjectNumber;
    QTask* ptParameters;  // the slot's parameter object
    WeaponType* ptWeaponType;
    int32_t nShotsInSuccession;
    int32_t nRoundsUsed;
    int32_t nDelayTicks;
    float fKickDamping;
    float fCrosshairDamping;  // preset 1.0
    float fKickAlpha;
    float fKickGamma;
};

// The item of the current weapon, or none.
WeaponHandlerItem* Weapon_GetCurrentWeaponTypeItem(WeaponHandler* inventory);
void Weapon_Activate(WeaponHandler* inventory, const char* weaponID, int32_t isLocal);
WeaponType* Weapon_GetCurrentWeaponType(WeaponHandler* inventory);
void Weapon_InitHandlers();
// Whether a weapon of type's category is held with full ammunition.
int32_t Weapon_IsInInventoryAndFull(WeaponHandler* inventory, WeaponType* type, int32_t checkAmmo, int32_t slot);
// The slot-menu text of the category's first enabled weapon.
void Weapon_CategoryDescription(WeaponHandler* inventory, int32_t category, char* out, int32_t size);
// The next enabled weapon of a category after the given one (from the start for none).
WeaponType* Weapon_GetNextEnabledWeaponTypeFromCategory(WeaponHandler* inventory, int32_t category,
                                                        WeaponType* after);
// The inventory's entry for the type, or none.
WeaponHandlerItem* Weapon_GetWeaponTypeItemFromWeaponType(WeaponHandler* inventory, const WeaponType* type);

// Inventory answers and changes by weapon type or its id name.
int32_t Weapon_IsWeaponSelectable(WeaponHandler* inventory, const WeaponType* type);
void Weapon_EnableWeaponType(WeaponHandler* inventory, const char* weaponID, int32_t flag);
// flag 1 also empties the weapon.
void Weapon_DisableWeaponType(WeaponHandler* inventory, const char* weaponID, int32_t flag);
void Weapon_ClearAllWeapons(WeaponHandler* inventory);
void Weapon_ReleaseFire(WeaponHandler* inventory, int32_t slot);
QTask* Weapon_GetOverlayQTask(WeaponHandler* inventory);
// 0 none, 2 shown.
void Weapon_SetOverlayStatus(WeaponHandler* inventory, int32_t status);
// The human that operates the weapons, and their team.
void Weapon_SetHumanOperator(WeaponHandler* inventory, QTask* human);
void Weapon_SetTeam(WeaponHandler* inventory, int32_t team);
// Caps an ammunition pool; adds rounds to one, up to its cap.
void Weapon_LimitAmmoType(WeaponHandler* inventory, const char* ammoID, int32_t limit);
void Weapon_AddAmmoToAmmoType(WeaponHandler* inventory, const char* ammoID, int32_t count);
