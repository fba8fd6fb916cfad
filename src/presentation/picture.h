// Pictures: a whole sprite source shown through its own tile map, and
// positioned sprites carrying their own ready-made strip request.
#pragma once
#include <cstdint>

#include "presentation/qsprite.h"
#include "presentation/qvertex.h"
#include "presentation/statictilemap.h"

// The tile map is the sprite set's own; the set is reached through it.
struct Picture : StaticTilemap {};

// Render flags of positioned sprites.
constexpr uint32_t QSPRITEEX_FLAG_QUAD = 0x1000;
constexpr uint32_t QSPRITEEX_FLAGS_TRANSFORM = 0x2000 | 0x4000 | 0x8000;  // not supported
constexpr uint32_t QSPRITEEX_FLAG_VCENTRE = 0x400;
constexpr uint32_t QSPRITEEX_FLAG_BOTTOM = 0x800;

struct QSpriteEx {
    QSprite tSprite;
    QVertex atVertices[4];
    uint32_t nFlags;
    uint8_t nColourMode;  // 1: vertex 0's colour; 4: one per vertex
    uint8_t nUVMode;      // 4: texture coordinates per vertex
    int32_t nPri;
    float fHotspotX, fHotspotY;
};

// Null when the resource is missing or has no tile map to show.
Picture* Picture_Load(const char* name);
void Picture_Delete(Picture* picture);
int32_t Picture_Register(const Picture* picture);
int32_t Picture_GetWidth(const Picture* picture);
int32_t Picture_GetHeight(const Picture* picture);
// The picture stretched over the rectangle, cell by cell.
void Q3DPicture_RegisterSize(const Picture* picture, float x, float y, float width, float height, int32_t list);

QSpriteEx* QSpriteEx_Load(const char* name);
void QSpriteEx_Delete(QSpriteEx* sprite);
void QSpriteEx_SetPos(QSpriteEx* sprite, float x, float y);
void QSpriteEx_SetHotspot(QSpriteEx* sprite, float x, float y, uint32_t flags);
void QSpriteEx_SetVertices(QSpriteEx* sprite, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                           float y3);
void QSpriteEx_SetRGB(QSpriteEx* sprite, float r, float g, float b);
void QSpriteEx_SetVertexColours(QSpriteEx* sprite, const QSpriteRGB colours[4]);
// uv: four (u, v) pairs.
void QSpriteEx_SetUV(QSpriteEx* sprite, const float uv[8]);
void QSpriteEx_SetZ(QSpriteEx* sprite, float z);
void QSpriteEx_SetFlags(QSpriteEx* sprite, uint32_t flags);
void QSpriteEx_SetPri(QSpriteEx* sprite, int32_t list);
void* QSpriteEx_Register(const QSpriteEx* sprite);
