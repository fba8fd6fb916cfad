// Strips: the 2D drawing request behind every sprite, box, line and text.
#pragma once
#include <cstdint>

#include "presentation/palette.h"
#include "presentation/primitive.h"
#include "presentation/texture.h"

// x and y in pixels, u and v as fractions of the texture's size, colours with
// 1.0 as full intensity.
struct QVertex {
    float fX, fY, fZ;
    float fU, fV;
    float fAlpha;
    float fRed, fGreen, fBlue;
};

// Render flag: the strip's alpha is its first vertex's (otherwise 1.0).
constexpr int32_t QVERTEX_FLAG_ALPHA = 0x80000;

// The request given to the "QVertex:RegisterStrip" slot.
struct QVertexStrip {
    int32_t isLineStrip;  // outlines drawn as connected lines
    int32_t nRenderFlags;
    int32_t nList;  // bucket of the active render context; negative: drawn at once
    int32_t nVertices;
    const QVertex* ptVertices;
};

// The strip as the software back end files it: one rectangle.
struct QVertexStripPrimitive {
    Primitive tHeader;
    Texture tTexture;
    Palette tPalette;
    int32_t nRenderFlags;
    int16_t hasPalette;
    int16_t hasTexture;
    float fU0, fV0;
    float fX0, fY0;
    float fAlpha;
    float fRed, fGreen, fBlue;
    float fU1, fV1;
    float fWidth, fHeight;
    int32_t anSpare[4];
};

// What the next strip request draws with; set by the caller right before it
// (null: untextured, no palette).
extern const Texture* QVertex_ptActiveTexture;
extern const Palette* QVertex_ptActivePalette;
// Set by viewports from their fog switch; the software back end does not read it.
extern int32_t QVertex_isFog;
// The strip primitive type; made and deleted by the back end's strip side.
extern int32_t QVertex_eStripPrimType;

void QVertex_Open();
void QVertex_Close();
// "QVertex:RegisterStrip" and the primitive type "QVertex:DrawStrip"; -1 while closed.
int32_t QVertex_GetRegisterStripMethod();
int32_t QVertex_GetStripPrimType();
