// 3D texts: a text's glyphs laid out as quads with a scale, an orientation
// and a simple perspective.
#pragma once
#include <cstdint>

#include "presentation/qsprite.h"
#include "presentation/statictilemap.h"

constexpr int32_t Q3DTEXT_VERTEX_FLOATS = TEXT_CELLS * 4 * 3;

struct Q3DText {
    Text* ptText;
    int32_t isDirty;
    float fScale;
    float fAlpha, fBeta, fGamma;
    float* pfVertices;  // per cell four corners of (x, y, z)
};

Q3DText* Q3DText_New(QSprite* font, float x, float y, const char* string);
void Q3DText_Delete(Q3DText* text);
void Q3DText_SetString(Q3DText* text, const char* string);
void Q3DText_SetPos(Q3DText* text, float x, float y);
void Q3DText_SetOrientation(Q3DText* text, float alpha, float beta, float gamma);
// A scale not above 0 is stored as 0.
void Q3DText_SetScale(Q3DText* text, float scale);
void Q3DText_SetZ(Q3DText* text, float z);
uint32_t Q3DText_SetFlags(Q3DText* text, uint32_t flags, uint32_t mask);
void Q3DText_SetRGB(Q3DText* text, float r, float g, float b);
void Q3DText_SetPri(Q3DText* text, int32_t list);
void Q3DText_SetA(Q3DText* text, float alpha);
int32_t Q3DText_GetWidth(const Q3DText* text);
int32_t Q3DText_GetHeight(const Q3DText* text);
void Q3DText_Update(Q3DText* text);
// Queues every glyph quad; returns the number of columns.
int32_t Q3DText_Register(Q3DText* text);
