#include "multiplayer/teammanager.h"

#include "foundation/standin.h"

// STAND-IN: the module's registrations replace these empty bodies.
void TeamManager_Open() {}
void TeamManager_Close() {}

// STAND-IN: the team manager replaces these; clearing the score only reports
// the call to the stand-in observer.
void TeamManager_ClearScore() { StandIn_Call("TeamManager_ClearScore"); }
int32_t TeamManager_GetScore(int32_t /*team*/) { return -1; }
