#include "weapons/gunshot.h"

// STAND-IN: the module's registrations replace these empty bodies.
void GunShot_Open() {}
void GunShot_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void GunShot_EnableGunShotEffects(int32_t /*flag*/) {}
