// The software render back end "OffscreenBuffer", the only render mode here: it
// draws into a 32-bit pixel buffer in memory. Nothing gives it a buffer on the
// server, so there it only keeps its palette slots.
#pragma once
#include <cstdint>

// Pixels are 0xAARRGGBB words, row after row.
struct OffscreenBuffer {
    int32_t nWidth;
    int32_t nHeight;
    uint32_t* pnPixels;
};

constexpr int32_t OFFSCREENBUFFER_PALETTES = 8;

// Creates the mode with its display, clip-window and blit slots (called by the
// display at open); Delete removes it and lets go of an attached buffer.
void OffscreenBuffer_New();
void OffscreenBuffer_Delete();
// -1 while it does not exist.
int32_t OffscreenBuffer_GetRenderMode();

// width x height pixels, all 0 (negative sizes count as 0).
void OffscreenBuffer_Alloc(OffscreenBuffer* buffer, int32_t width, int32_t height);
// Frees the pixels; an attached buffer is let go first.
void OffscreenBuffer_DeAlloc(OffscreenBuffer* buffer);
// Attaches the buffer: drawing goes into it, the clip rectangle covers it, the
// back end becomes the active render mode and the buffer's size the display's
// active mode, marked set, so frames clear it. Null lets go of it and leaves
// the display without a mode, as it is on the server.
void OffscreenBuffer_SetActiveOffscreenBuffer(const OffscreenBuffer* buffer);
// Stores 0x00RRGGBB when x and y lie strictly inside the clip rectangle.
void OffscreenBuffer_PutPixel(int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue);

// The back end's sides of the texture and strip modules: Texture_HardwareOpen
// fills the texture and palette slots and frees every palette slot;
// QVertex_HardwareOpen makes the strip primitive type and fills both strip slots.
void Texture_HardwareOpen();
void Texture_HardwareClose();
void QVertex_HardwareOpen();
void QVertex_HardwareClose();
