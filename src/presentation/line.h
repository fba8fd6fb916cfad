// Single lines, in screen space or between two world positions, drawn as
// line-strip requests; colours are r, g, b on 0..1.
#pragma once
#include "foundation/real.h"

// Depth (world units) in front of the camera below which a 3D line is cut.
constexpr float LINE_NEAR_DEPTH = 409.6f;
constexpr int32_t LINE_FLAGS_OPAQUE = 0x40060000;
constexpr int32_t LINE_FLAGS_BLENDED = 0xC0000;

// Queued into list 0 of the active render context.
void Line_RegisterLine3D(const Real64x3* start, const Real64x3* end, const Real32x3* startColour, float startAlpha,
                         const Real32x3* endColour, float endAlpha);
// Drawn at once.
void Line_DrawLine3D(const Real64x3* start, const Real64x3* end, const Real32x3* startColour, float startAlpha,
                     const Real32x3* endColour, float endAlpha);
// Screen points {x, y, depth}.
void Line_RegisterLine2D(const Real32x3* start, const Real32x3* end, const Real32x3* colour, float alpha);
void Line_DrawLine2D(const Real32x3* start, const Real32x3* end, const Real32x3* colour, float alpha);
