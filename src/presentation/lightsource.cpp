#include "presentation/lightsource.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Lightsource_Open() {}
void Lightsource_Close() {}
