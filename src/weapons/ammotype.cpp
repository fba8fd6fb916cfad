#include "weapons/ammotype.h"

#include <vector>

// STAND-IN: the module's registrations replace these empty bodies.
void AmmoType_Open() {}
void AmmoType_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void AmmoType_LoadConfig() {}

namespace {
std::vector<AmmoType*> AmmoType_tStandIn;
}

// STAND-IN: the loaded definitions replace this list.
void AmmoType_StandInAdd(AmmoType* type) {
    if (!type) {
        AmmoType_tStandIn.clear();
        return;
    }
    AmmoType_tStandIn.push_back(type);
}

// STAND-IN: the definition container replaces this walk of the test list.
void AmmoType_EnumerateAmmoTypes(AmmoType_EnumFn fn, void* user) {
    for (AmmoType* t : AmmoType_tStandIn) fn(t, user);
}
