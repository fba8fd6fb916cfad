#include "presentation/skydome.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SkyDome_Open() {}
void SkyDome_Close() {}
