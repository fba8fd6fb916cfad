// Consoles of the render code: a general log and the per-frame statistics.
#pragma once
#include <cstdint>

void RenderInfo_Open();
void RenderInfo_Close();
int32_t RenderInfo_GetLogConsoleID();
int32_t RenderInfo_GetFrameInfoConsoleID();
// Empties the frame-statistics lines, keeping them.
void RenderInfo_ClearFrameInfoConsole();
