#include "objects/radardish.h"

// STAND-IN: the module's registrations replace these empty bodies.
void RadarDish_Open() {}
void RadarDish_Close() {}
