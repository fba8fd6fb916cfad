// Static tile maps: a tile map with a screen position, colour, alpha, depth,
// render flags and a primitive list, queued in one call; texts are static
// tile maps of one 256-cell row on a font, filled from UTF-8 strings.
#pragma once
#include <cstdint>

#include "presentation/qtilemap.h"

struct QSprite;

struct StaticTilemap {
    QTilemap* ptTilemap;  // owned
    float fX, fY;         // top-left of row 0
    float fZ;
    float fA;
    float fR, fG, fB;  // 0..255, 128 full intensity
    int32_t nPri;      // primitive list; negative: drawn at once
    uint32_t nFlags;
};

// A text has the static tile map's layout.
struct Text : StaticTilemap {};

constexpr int32_t TEXT_CELLS = 256;
// The UTF-8 form of a code-page string, with its terminator.
constexpr int32_t TEXT_ISO_BUFFER = 1032;

// Render flags read or set by the 2D code.
constexpr uint32_t STATICTILEMAP_FLAG_CENTRE = 0x80;
constexpr uint32_t STATICTILEMAP_FLAG_RIGHT = 0x100;
constexpr uint32_t STATICTILEMAP_FLAG_DEPTH = 0x40000;
constexpr uint32_t STATICTILEMAP_FLAG_ALPHA = 0x80000;
constexpr uint32_t TEXT_FLAG = 0x40000000;

// Each character's frame number + 1 (0: the font lacks it) from that cell on,
// at most up to the last cell; then the row's width.
void QTilemap_SetTranslatedString(QTilemap* map, const char* string, int32_t column, int32_t row);
// Queues every non-empty cell; returns the number of rows.
int32_t QTilemap_Register(const QTilemap* map, float x, float y, float r, float g, float b, float alpha, float z,
                          uint32_t flags, int32_t list);

StaticTilemap* StaticTilemap_New(QSprite* sprite, int32_t columns, int32_t rows);
void StaticTilemap_Delete(StaticTilemap* map);
int32_t StaticTilemap_Register(const StaticTilemap* map);
void StaticTilemap_SetPos(StaticTilemap* map, float x, float y);
void StaticTilemap_SetRGB(StaticTilemap* map, float r, float g, float b);
void StaticTilemap_SetPri(StaticTilemap* map, int32_t list);
void StaticTilemap_SetTile(StaticTilemap* map, int32_t column, int32_t row, int32_t value);
// flags | (old & ~mask); returns the new flags.
uint32_t StaticTilemap_SetFlags(StaticTilemap* map, uint32_t flags, uint32_t mask);
void StaticTilemap_SetZ(StaticTilemap* map, float z);
void StaticTilemap_SetA(StaticTilemap* map, float alpha);
int32_t StaticTilemap_GetWidth(const StaticTilemap* map);
int32_t StaticTilemap_GetHeight(const StaticTilemap* map);

struct TextRect {
    float fX, fY, fWidth, fHeight;
};

// A null font gives an empty text of width 0.
Text* Text_New(QSprite* font, float x, float y, const char* string);
void Text_Delete(Text* text);
void Text_SetString(Text* text, const char* string);
// Code page 1252 text, converted to UTF-8 and cut at a whole character.
void Text_SetStringISO8559_1(Text* text, const char* string);
// r, g, b on 0..1.
void Text_SetARGB(Text* text, float alpha, float r, float g, float b);
int32_t Text_Register(const Text* text);
int32_t Text_GetWidth(const Text* text);
int32_t Text_GetHeight(const Text* text);
void Text_GetClippingRect(const Text* text, TextRect* rect);
