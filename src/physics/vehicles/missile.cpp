#include "physics/vehicles/missile.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Missile_Open() {}
void Missile_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void Missile_DeleteAllSmoke() {}
