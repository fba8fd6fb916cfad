#include "game/missionscoresettings.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MissionScoreSettings_Open() {}
void MissionScoreSettings_Close() {}

// STAND-IN: the mission ranks replace this; no result is stored yet.
void MissionScoreSettings_UpdateMissionStats(MissionStats* /*stats*/) {}
