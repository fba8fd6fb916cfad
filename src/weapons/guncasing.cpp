#include "weapons/guncasing.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GunCasing_Open() {}
void GunCasing_Close() {}

// STAND-IN: the casing object replaces this; a dedicated server never asks
// for one, so none is made yet.
QTask* GunCasing_New(QTask*, const Real64x3*, const Real32x3*, const Real32x9*, const char*, int32_t) {
    return nullptr;
}
