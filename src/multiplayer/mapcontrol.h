// Map control (round, time and score limits).
#pragma once
#include <cstdint>

void MapControl_Open();
void MapControl_Close();

void MapControl_ClearClientState();
void MapControl_ServerReset();
// The map status for server queries, zero-terminated within size.
void MapControl_PrintUnlocMapStat(char* buffer, int32_t size);
