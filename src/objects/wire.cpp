#include "objects/wire.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Wire_Open() {}
void Wire_Close() {}
