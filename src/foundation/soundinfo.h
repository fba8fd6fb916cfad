// Consoles of the sound code: a general log and the per-frame statistics.
#pragma once
#include <cstdint>

void SoundInfo_Open();
void SoundInfo_Close();
int32_t SoundInfo_GetLogConsoleID();
int32_t SoundInfo_GetFrameInfoConsoleID();
// Empties the frame-statistics lines, keeping them.
void SoundInfo_ClearFrameInfoConsole();
