#include "presentation/hazinglayers.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Hazinglayers_Open() {}
void Hazinglayers_Close() {}
