#include "game/levelobjects/origo.h"

Int32x3 Origo_tDelta = {0, 0, 0};
const void* nOrigoAddress = nullptr;

// STAND-IN: the module's registrations replace these empty bodies.
void Origo_Open() {}
void Origo_Close() {}
