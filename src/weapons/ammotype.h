// Ammunition definitions: one AmmoType task per kind of ammunition, loaded at
// start-up into one container under the Flow task and named by numeric id.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct ParameterEnumList;

// Ids index a table of this many entries.
constexpr int32_t AMMOTYPE_MAX_TYPES = 255;
constexpr int32_t AMMO_ID_UNDEFINED = -1;

struct AmmoType {
    QTask tQTask;
    char zAmmoID[32];  // "Ammo ID"
    char zScriptConstant[32];  // the name a constant was registered under
    int32_t iAmmoID;  // numeric id, from the creation counter
    int32_t isConstantRegistered;
    char zCasingModel[32];
    char zPickupModel[32];
    uint8_t isTracerEnabled;
    uint8_t isUsedForAccuracy;
    int32_t nShopPrice;
    int32_t nShopAmount;
    int32_t anTracerStart[3];  // red, green, blue, 0..255
    int32_t anTracerEnd[3];
    char zShopNameResource[32];
};

void AmmoType_Open();
void AmmoType_Close();

// Creates the container under the Flow task and loads "LOCAL:weapons/ammo.qsc"
// into it; the loader's first task, or null.
QTask* AmmoType_LoadConfig();

AmmoType* AmmoType_GetAmmoTypeFromID(int32_t id);
// The value of the text as a script integer expression (normally an id
// constant); -1 when it does not parse or names an unknown constant.
int32_t AmmoType_GetIDFromScriptID(const char* text);
AmmoType* AmmoType_GetAmmoTypeFromScriptID(const char* text);

using AmmoType_EnumFn = void (*)(AmmoType* type, void* user);
void AmmoType_EnumerateAmmoTypes(AmmoType_EnumFn fn, void* user);
ParameterEnumList* AmmoType_GetAmmoEnumList();
QTaskType AmmoType_GetQTaskType();
