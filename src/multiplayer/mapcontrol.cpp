#include "multiplayer/mapcontrol.h"

#include <cstdio>

#include "foundation/standin.h"

// STAND-IN: the module's registrations replace these empty bodies.
void MapControl_Open() {}
void MapControl_Close() {}

// STAND-IN: the map control replaces these; the state changes only report
// the call to the stand-in observer.
void MapControl_ClearClientState() { StandIn_Call("MapControl_ClearClientState"); }
void MapControl_ServerReset() { StandIn_Call("MapControl_ServerReset"); }
void MapControl_PrintUnlocMapStat(char* buffer, int32_t size) {
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "NO DATA");
}
