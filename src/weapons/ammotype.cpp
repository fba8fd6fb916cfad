#include "weapons/ammotype.h"

// STAND-IN: the module's registrations replace these empty bodies.
void AmmoType_Open() {}
void AmmoType_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void AmmoType_LoadConfig() {}
