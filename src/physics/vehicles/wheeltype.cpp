#include "physics/vehicles/wheeltype.h"

// STAND-IN: the module's registrations replace these empty bodies.
void WheelType_Open() {}
void WheelType_Close() {}
