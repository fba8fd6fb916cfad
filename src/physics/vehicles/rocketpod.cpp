#include "physics/vehicles/rocketpod.h"

// STAND-IN: the module's registrations replace these empty bodies.
void RocketPod_Open() {}
void RocketPod_Close() {}
