#include "multiplayer/mapcontrol.h"

#include <cstdio>

// STAND-IN: the module's registrations replace these empty bodies.
void MapControl_Open() {}
void MapControl_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers.
void MapControl_ClearClientState() {}
void MapControl_ServerReset() {}
void MapControl_PrintUnlocMapStat(char* buffer, int32_t size) {
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "NO DATA");
}
