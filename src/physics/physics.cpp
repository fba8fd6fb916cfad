#include "physics/physics.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Physics_Open() {}
void Physics_Close() {}
