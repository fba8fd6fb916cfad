#include "objects/lift.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Lift_Open() {}
void Lift_Close() {}
