#include "physics/vehicles/vehicle.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Vehicle_Open() {}
void Vehicle_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void Vehicle_SetQTaskList(QTaskList* /*list*/) {}
