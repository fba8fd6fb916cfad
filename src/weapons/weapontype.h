// Weapon definitions.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct AmmoType;

constexpr int32_t WEAPONCATEGORY_SIDEARM = 2;
constexpr int32_t WEAPONCATEGORY_PRIMARY = 3;
constexpr int32_t WEAPONCATEGORY_GRENADE = 4;
constexpr int32_t WEAPONCATEGORY_PROXIMITYMINE = 5;
constexpr int32_t WEAPONCATEGORY_FLASHBANG = 6;
constexpr int32_t WEAPONCATEGORY_SMOKEGRENADE = 7;
constexpr int32_t WEAPONCATEGORY_MEDIPACK = 8;

// "Weapon Type".
constexpr int32_t WEAPONTYPE_GUN = 0;
constexpr int32_t WEAPONTYPE_PISTOL = 1;
constexpr int32_t WEAPONTYPE_SHOTGUN = 2;
constexpr int32_t WEAPONTYPE_GRENADE = 4;
constexpr int32_t WEAPONTYPE_PROXIMITYMINE = 7;

// STAND-IN: the weapon type record replaces this, its first fields up to the
// numeric id, which the game's carry-over reads, then the shop's fields and
// what the weapon-fire relay reads.
struct WeaponType {
    QTask tQTask;
    char zTracerTexture[16];
    float fTracerVelocity;  // metres per second
    int32_t isTracerTextureRegistered;
    int32_t nTracerTexture;
    char zWeaponID[32];  // the weapon id name, "WEAPON_ID_..."
    char zScriptConstant[32];
    int32_t iWeaponID;  // numeric id
    char zName[32];  // display name
    int32_t eWeaponCategory;
    int32_t nNetshopPrice;
    uint8_t isGoodGuysCanBuy;
    uint8_t isBadGuysCanBuy;
    int32_t nNetshopCategory;
    int32_t nNetshopSlotPosition;
    int32_t eWeaponType;  // "Weapon Type"
    // Read by the server's weapon-fire relay.
    int32_t nFiremodeRoundsInSuccession;  // "Firemode Rounds In Succession"
    float afEffectiveRange[2];  // per fire slot, its gun's "Effective Range (Meters)"; 0 without a gun
};

void WeaponType_Open();
void WeaponType_Close();

void WeaponType_LoadConfig();
void WeaponType_MakeWeaponTypeAnimTables();

using WeaponType_EnumFn = void (*)(WeaponType* type, void* user);
void WeaponType_EnumerateWeaponTypes(WeaponType_EnumFn fn, void* user);
WeaponType* WeaponType_GetWeaponTypeFromID(int32_t id);
// The ammunition of fire slot 0 or 1, or none.
AmmoType* WeaponType_GetAmmoTypeForWeaponFire(WeaponType* type, int32_t slot);

// STAND-IN: the loaded definitions replace this list that tests fill
// (nullptr empties it); the list does not own the records.
void WeaponType_StandInAdd(WeaponType* type);
// The numeric id of a weapon id name such as "WEAPON_ID_C4BOMB"; -1 unknown.
int32_t WeaponType_GetIDFromScriptID(const char* name);
