#include "weapons/muzzleflash.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MuzzleFlash_Open() {}
void MuzzleFlash_Close() {}

// STAND-IN: the flash object replaces this; a dedicated server never asks for
// one, so none is made yet.
QTask* MuzzleFlash_New(WeaponHandler*, GameTextureItem*, GameTextureItem*, float, int32_t) { return nullptr; }
