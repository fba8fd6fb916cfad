#include "game/mission.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Mission_Open() {}
void Mission_Close() {}

// STAND-IN: the mission catalogue replaces this neutral answer.
Mission* Mission_GetMissionFromID(int32_t /*id*/) { return nullptr; }
