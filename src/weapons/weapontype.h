// Weapon definitions.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

// STAND-IN: the weapon type record replaces this, its first fields up to the
// numeric id, which the game's carry-over reads.
struct WeaponType {
    QTask tQTask;
    char zTracerTexture[16];
    float fTracerVelocity;  // metres per second
    int32_t isTracerTextureRegistered;
    int32_t nTracerTexture;
    char zWeaponID[32];  // the weapon id name, "WEAPON_ID_..."
    char zScriptConstant[32];
    int32_t iWeaponID;  // numeric id
};

void WeaponType_Open();
void WeaponType_Close();

void WeaponType_LoadConfig();
void WeaponType_MakeWeaponTypeAnimTables();
