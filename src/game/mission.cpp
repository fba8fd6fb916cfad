#include "game/mission.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Mission_Open() {}
void Mission_Close() {}
