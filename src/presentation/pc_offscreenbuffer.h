// The software render back end "OffscreenBuffer", the only render mode here.
#pragma once
#include <cstdint>

// Creates the mode (called by the display at open); Delete removes it.
void OffscreenBuffer_New();
void OffscreenBuffer_Delete();
// -1 while it does not exist.
int32_t OffscreenBuffer_GetRenderMode();
