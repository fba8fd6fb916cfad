#include "multiplayer/netmission.h"

#include <cstdio>

// STAND-IN: the module's registrations replace these empty bodies.
void NetMission_Open() {}
void NetMission_Close() {}

// STAND-IN: the mission's round state replaces this neutral answer.
void NetMission_SetUnlocDesc(char* buffer, int32_t size) {
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "NO DATA");
}
