#include "weapons/explosion0.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Explosion0_Open() {}
void Explosion0_Close() {}
