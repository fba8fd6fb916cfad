#include "multiplayer/teammanager.h"

// STAND-IN: the module's registrations replace these empty bodies.
void TeamManager_Open() {}
void TeamManager_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void TeamManager_ClearScore() {}
int32_t TeamManager_GetScore(int32_t /*team*/) { return -1; }
