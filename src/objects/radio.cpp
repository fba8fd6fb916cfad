#include "objects/radio.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Radio_Open() {}
void Radio_Close() {}
