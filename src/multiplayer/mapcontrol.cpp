#include "multiplayer/mapcontrol.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MapControl_Open() {}
void MapControl_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void MapControl_ClearClientState() {}
void MapControl_ServerReset() {}
