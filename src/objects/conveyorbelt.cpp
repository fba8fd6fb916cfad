#include "objects/conveyorbelt.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ConveyorBelt_Open() {}
void ConveyorBelt_Close() {}
