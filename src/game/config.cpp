#include "game/config.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Config_Open() {}
void Config_Close() {}
