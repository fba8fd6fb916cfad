#include "objects/elevatorfloorindicator.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ElevatorFloorIndicator_Open() {}
void ElevatorFloorIndicator_Close() {}
