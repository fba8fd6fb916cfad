#include "objects/elevator.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Elevator_Open() {}
void Elevator_Close() {}
