#include "weapons/weapontype.h"

// STAND-IN: the module's registrations replace these empty bodies.
void WeaponType_Open() {}
void WeaponType_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void WeaponType_LoadConfig() {}
void WeaponType_MakeWeaponTypeAnimTables() {}
