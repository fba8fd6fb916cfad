#include "game/levelobjects/bsptreeedit.h"

// STAND-IN: the module's registrations replace these empty bodies.
void BspTreeEdit_Open() {}
void BspTreeEdit_Close() {}
