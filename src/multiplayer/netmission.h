// Network mission and objectives (objective rounds).
#pragma once
#include <cstdint>

void NetMission_Open();
void NetMission_Close();

// The round's state for server queries, zero-terminated within size.
void NetMission_SetUnlocDesc(char* buffer, int32_t size);
