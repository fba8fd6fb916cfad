#include "weapons/thermosight.h"

// STAND-IN: the module's registrations replace these empty bodies.
void ThermoSight_Open() {}
void ThermoSight_Close() {}
