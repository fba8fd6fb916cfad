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
