// Ammunition definitions.
#pragma once
#include <cstdint>

void AmmoType_Open();
void AmmoType_Close();

void AmmoType_LoadConfig();

// STAND-IN: the ammunition record replaces this, the fields the shop reads.
struct AmmoType {
    char zAmmoID[32];
    int32_t iAmmoID;
    int32_t nShopPrice;
    int32_t nShopAmount;
    char zShopNameResource[32];
};

using AmmoType_EnumFn = void (*)(AmmoType* type, void* user);
void AmmoType_EnumerateAmmoTypes(AmmoType_EnumFn fn, void* user);
// STAND-IN: the loaded definitions replace this list that tests fill
// (nullptr empties it); the list does not own the records.
void AmmoType_StandInAdd(AmmoType* type);
