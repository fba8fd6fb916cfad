// Sprite sets: ordered frames cut from the set's textures, loaded from images,
// "FONT" chunk containers and "VANE" sprite files; the same record is a font.
#pragma once
#include <cstddef>
#include <cstdint>

#include "presentation/palette.h"
#include "presentation/texture.h"

struct QTilemap;

struct QSpriteFrame {
    Texture* ptTexture;
    uint32_t nFlags;  // header entry: QSPRITE_FLAG_ONE_SIZE
    int16_t nXOffset;
    int16_t nYOffset;
    int16_t nWidth;
    int16_t nHeight;
    int16_t nAdvance;
    float fLeftU, fTopV, fRightU, fBottomV;
};

// Every frame takes one common-width cell.
constexpr uint32_t QSPRITE_FLAG_ONE_SIZE = 0x10000;

// One character of a font, sorted by code.
struct QSpriteChar {
    uint16_t nCode;
    uint16_t nFrame;  // frame number + 1
};

struct QSprite {
    Palette* ptPalette;       // null: none
    Texture* ptTextures;      // right after the frames, same block
    QSpriteFrame* ptFrames;   // frame count + 1; the last is the header entry
    QTilemap* ptTilemap;      // null: none
    QSpriteChar* ptCharacters;  // fonts only
    int32_t nTextures;
    uint16_t nFrames;
    uint8_t nFormat;
};

// Null when the resource does not exist; a broken file is fatal naming it.
QSprite* QSprite_Load(QSprite* sprite, const char* path);
void QSprite_DeAlloc(QSprite* sprite);
int32_t QSprite_GetWidth(const QSprite* sprite);
int32_t QSprite_GetHeight(const QSprite* sprite);
int32_t QSprite_GetSpace(const QSprite* sprite);
int32_t QSprite_isOneSize(const QSprite* sprite);
void QSprite_SetOneSize(QSprite* sprite, int32_t on);
QSpriteFrame* QSprite_GetHeader(const QSprite* sprite);

// Building steps.
void QSprite_Alloc(QSprite* sprite, int32_t frames, int32_t textures, int32_t width, int32_t height, int32_t space,
                   int32_t oneSize, uint8_t format);
void QSprite_InitFrame(QSprite* sprite, int32_t frame, int32_t texture, int32_t width, int32_t height, int32_t xOffset,
                       int32_t yOffset, int32_t advance, uint32_t flags, float leftU, float topV, float rightU,
                       float bottomV);
void QSprite_AllocTexture(QSprite* sprite, int32_t texture, int32_t bytesPerRow, int32_t width, int32_t height,
                          int32_t format, int32_t option, int32_t flags, const void* pixels);
int QSprite_FontQSortCallback(const void* a, const void* b);

// The kinds of outside data the check knows.
constexpr int32_t QSPRITE_FILE_VANE = 0;  // "VANE" type 7 or 9 sprite file
constexpr int32_t QSPRITE_FILE_FONT = 1;  // TVF image, container of type "FONT"

// Checks every header, entry, count, pixel range, palette block, tile-map
// block and character entry before the loader reads them. Null when the
// loader may read the data; else the fatal text naming `name`.
const char* QSprite_CheckFile(const void* data, size_t size, int32_t kind, const char* name);

// ---- Drawing: each builds one strip request for "QVertex:RegisterStrip" and
// answers the render method's result. Colours are on 0..255 with 128 full
// intensity; a member without alpha uses 1.0, without depth 1.0. Corners go
// top-left, top-right, bottom-left, bottom-right.

struct QSpriteCorners {
    float fX0, fY0, fX1, fY1, fX2, fY2, fX3, fY3;
};
struct QSpriteRGB {
    float fR, fG, fB;
};

void* QSprite_RegisterBlank(float x, float y, float width, float height, float r, float g, float b, uint32_t flags,
                            int32_t list);
void* QSprite_RegisterBlankZ(float x, float y, float width, float height, float r, float g, float b, uint32_t flags,
                             int32_t list, float z);
void* QSprite_RegisterBlankA(float x, float y, float width, float height, float r, float g, float b, float alpha,
                             uint32_t flags, int32_t list);
void* QSprite_RegisterBlankAZ(float x, float y, float width, float height, float r, float g, float b, float alpha,
                              float z, uint32_t flags, int32_t list);
void* QSprite_RegisterBlank4RGBAZ(float x, float y, float width, float height, const QSpriteRGB colours[4],
                                  const float alphas[4], float z, uint32_t flags, int32_t list);
void* QSprite_Register(const QSprite* sprite, float x, float y, float r, float g, float b, int32_t frame,
                       uint32_t flags, int32_t list);
void* QSprite_RegisterZ(const QSprite* sprite, float x, float y, float r, float g, float b, int32_t frame,
                        uint32_t flags, int32_t list, float z);
void* QSprite_RegisterAZ(const QSprite* sprite, float x, float y, float r, float g, float b, float alpha, float z,
                         int32_t frame, uint32_t flags, int32_t list);
void* QSprite_Register4(const QSprite* sprite, const QSpriteCorners& corners, float r, float g, float b, int32_t frame,
                        uint32_t flags, int32_t list);
void* QSprite_Register4AZ(const QSprite* sprite, const QSpriteCorners& corners, float r, float g, float b, float alpha,
                          float z, int32_t frame, uint32_t flags, int32_t list);
// uv: four (u, v) pairs.
void* QSprite_Register4AZUV(const QSprite* sprite, const QSpriteCorners& corners, const float uv[8], float r, float g,
                            float b, float alpha, float z, int32_t frame, uint32_t flags, int32_t list);
void* QSprite_Register4RGBAZ(const QSprite* sprite, const QSpriteCorners& corners, const QSpriteRGB colours[4],
                             const float alphas[4], float z, int32_t frame, uint32_t flags, int32_t list);
// Width 1: a line strip half a pixel up and left; else the quad of that
// width, lengthened by half the width at each end.
void* QSprite_RegisterLine(float x0, float y0, float z0, float x1, float y1, float z1, float r0, float g0, float b0,
                           float r1, float g1, float b1, float alpha, float width, uint32_t flags, int32_t list);
// points: n (x, y) pairs, each scaled, turned by angle (radians) and moved to
// (x, y); one line between neighbours. Returns n - 1 (0 below 2 points).
int32_t QSprite_RegisterLineMesh(const float* points, int32_t n, float x, float y, float z, float r, float g, float b,
                                 float alpha, float width, float angle, float scaleX, float scaleY, uint32_t flags,
                                 int32_t list);
// n (x, y) points of the arc from start to end (radians); nothing below 2.
void QSprite_CreateCircleSegment(float* points, float start, float end, float radius, int32_t n);
int32_t QSprite_CalcCircleSegmentVertices(float start, float end, float radius, float quality);
