#include "game/levelobjects/origo.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Origo_Open() {}
void Origo_Close() {}
