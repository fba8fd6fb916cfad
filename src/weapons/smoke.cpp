#include "weapons/smoke.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Smoke_Open() {}
void Smoke_Close() {}
