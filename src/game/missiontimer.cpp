#include "game/missiontimer.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MissionTimer_Open() {}
void MissionTimer_Close() {}
