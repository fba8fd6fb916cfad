#include "weapons/weapontype.h"

#include <cstring>
#include <vector>

// STAND-IN: the module's registrations replace these empty bodies.
void WeaponType_Open() {}
void WeaponType_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void WeaponType_LoadConfig() {}
void WeaponType_MakeWeaponTypeAnimTables() {}

namespace {
std::vector<WeaponType*> WeaponType_tStandIn;
}

// STAND-IN: the loaded definitions replace this list.
void WeaponType_StandInAdd(WeaponType* type) {
    if (!type) {
        WeaponType_tStandIn.clear();
        return;
    }
    WeaponType_tStandIn.push_back(type);
}

// STAND-IN: the definition container replaces this walk of the test list.
void WeaponType_EnumerateWeaponTypes(WeaponType_EnumFn fn, void* user) {
    for (WeaponType* t : WeaponType_tStandIn) fn(t, user);
}

// STAND-IN: the definition container replaces this search of the test list.
WeaponType* WeaponType_GetWeaponTypeFromID(int32_t id) {
    for (WeaponType* t : WeaponType_tStandIn)
        if (t->iWeaponID == id) return t;
    return nullptr;
}

// STAND-IN: the fire types' ammunition replaces this neutral answer.
AmmoType* WeaponType_GetAmmoTypeForWeaponFire(WeaponType*, int32_t) { return nullptr; }
// STAND-IN: the definition container replaces this search of the test list.
int32_t WeaponType_GetIDFromScriptID(const char* name) {
    if (!name) return -1;
    for (WeaponType* t : WeaponType_tStandIn)
        if (std::strncmp(t->zWeaponID, name, sizeof t->zWeaponID) == 0) return t->iWeaponID;
    return -1;
}
