#include "weapons/firemode.h"

// STAND-IN: the module's registrations replace these empty bodies.
void FireMode_Open() {}
void FireMode_Close() {}
