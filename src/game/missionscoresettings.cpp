#include "game/missionscoresettings.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MissionScoreSettings_Open() {}
void MissionScoreSettings_Close() {}
