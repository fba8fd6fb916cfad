#include "weapons/muzzleflash.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MuzzleFlash_Open() {}
void MuzzleFlash_Close() {}
