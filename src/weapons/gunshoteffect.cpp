#include "weapons/gunshoteffect.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GunShotEffect_Open() {}
void GunShotEffect_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void GunShotEffect_DeleteEffectsContainer() {}
