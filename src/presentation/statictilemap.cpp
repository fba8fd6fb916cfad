/*
 * Lays out and queues grids of sprite frames, where each cell holds a frame number + 1.
 * QTilemap_Register walks the rows, moves a pen across each row and registers one frame for each
 * filled cell. A StaticTilemap adds the position, colour, alpha, depth, flags and list, which
 * StaticTilemap_Register passes in one call; the setters only store these values, so they take
 * effect at the next Register. A Text is the same record with one row of TEXT_CELLS cells. It is
 * filled by decoding a UTF-8 string through the font and is registered with TEXT_FLAG added.
 */
#include "presentation/statictilemap.h"

#include <cstring>

#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "presentation/fontmanager.h"
#include "presentation/qsprite.h"

namespace {

constexpr float STATICTILEMAP_FULL = 128.0f;

// Every record is allocated at Text size, so Text_New can treat what this returns as a Text; all
// fields start at zero except the colour, which starts at the full 128.
StaticTilemap* NewRecord(QSprite* sprite, int32_t columns, int32_t rows) {
    auto* map = static_cast<Text*>(Mem_AllocFn(sizeof(Text), alignof(Text)));
    *map = Text{};
    map->ptTilemap = QTilemap_New(columns, rows, sprite);
    map->fR = map->fG = map->fB = STATICTILEMAP_FULL;
    return map;
}

}  // namespace

void QTilemap_SetTranslatedString(QTilemap* map, const char* string, int32_t column, int32_t row) {
    // A start outside the grid writes nothing and leaves the widths as they were.
    if (!map || column < 0 || row < 0 || column >= map->nColumns || row >= map->nRows) return;
    uint32_t codes[FONT_MAX_CHARACTERS];
    const int32_t n = Font_DecodeUTF8(string, codes, FONT_MAX_CHARACTERS);
    const int32_t last = int32_t{map->nColumns} * map->nRows;
    int32_t cell = column + row * map->nColumns;
    // Cells are written in row-major order, so text runs on into the next rows. With 10 columns,
    // starting at column 8 of row 0, four characters fill cells 8, 9, 10 and 11, the last two
    // being columns 0 and 1 of row 1. Writing stops at the last cell and the rest is dropped.
    for (int32_t i = 0; i < n && cell < last; ++i) map->pnCells[cell++] = Font_FindCharacter(map->ptSprite, codes[i]);
    QTilemap_UpdateGraphicWidth(map, row);
}

int32_t QTilemap_Register(const QTilemap* map, float x, float y, float r, float g, float b, float alpha, float z,
                          uint32_t flags, int32_t list) {
    if (!map) return 0;
    const QSprite* sprite = map->ptSprite;
    const float height = static_cast<float>(QSprite_GetHeight(sprite));
    // Row r is drawn at y + r times the font height.
    for (int32_t row = 0; row < map->nRows; ++row, y += height) {
        const int32_t width = map->pnRowWidth[row];
        float pen = x;
        // Centring shifts the pen by half the row width in whole units, so a width of 7 moves it
        // back 3.
        if (flags & STATICTILEMAP_FLAG_CENTRE)
            pen = x - static_cast<float>(width / 2);
        else if (flags & STATICTILEMAP_FLAG_RIGHT)
            pen = x - static_cast<float>(width);
        const int32_t* cells = map->pnCells + static_cast<ptrdiff_t>(row) * map->nColumns;
        for (int32_t i = 0; i < map->nColumns; ++i) {
            const int32_t v = cells[i];
            // Only values 1..nFrames are frames; 0 and out-of-range values draw nothing but still
            // move the pen.
            const bool isFrame = sprite && v >= 1 && v <= sprite->nFrames;
            if (isFrame) QSprite_RegisterAZ(sprite, pen, y, r, g, b, alpha, z, v - 1, flags, list);
            // Fixed mode advances by the sprite width for every cell; otherwise the pen moves by
            // the frame's own advance, or by the space width for a cell with no frame.
            if (map->eMode == QTILEMAP_FIXED)
                pen += static_cast<float>(QSprite_GetWidth(sprite));
            else
                pen += static_cast<float>(isFrame ? sprite->ptFrames[v - 1].nAdvance : QSprite_GetSpace(sprite));
        }
    }
    return map->nRows;
}

StaticTilemap* StaticTilemap_New(QSprite* sprite, int32_t columns, int32_t rows) {
    return NewRecord(sprite, columns, rows);
}

void StaticTilemap_Delete(StaticTilemap* map) {
    if (!map) return;
    QTilemap_Delete(map->ptTilemap);
    Mem_DeAlloc(map);
}

int32_t StaticTilemap_Register(const StaticTilemap* map) {
    return map ? QTilemap_Register(map->ptTilemap, map->fX, map->fY, map->fR, map->fG, map->fB, map->fA, map->fZ,
                                   map->nFlags, map->nPri)
               : 0;
}

void StaticTilemap_SetPos(StaticTilemap* map, float x, float y) {
    map->fX = x;
    map->fY = y;
}

void StaticTilemap_SetRGB(StaticTilemap* map, float r, float g, float b) {
    map->fR = r;
    map->fG = g;
    map->fB = b;
}

void StaticTilemap_SetPri(StaticTilemap* map, int32_t list) { map->nPri = list; }

void StaticTilemap_SetTile(StaticTilemap* map, int32_t column, int32_t row, int32_t value) {
    QTilemap_SetTile(map->ptTilemap, column, row, value);
}

// Bits inside mask are replaced by those of flags and the rest are kept: old 0x40100 with flags
// 0x80 and mask 0x180 gives 0x40080.
uint32_t StaticTilemap_SetFlags(StaticTilemap* map, uint32_t flags, uint32_t mask) {
    map->nFlags = flags | (map->nFlags & ~mask);
    return map->nFlags;
}

void StaticTilemap_SetZ(StaticTilemap* map, float z) {
    map->fZ = z;
    // Setting a depth also sets the depth flag, which a later SetFlags with that bit in its mask
    // can clear again.
    map->nFlags |= STATICTILEMAP_FLAG_DEPTH;
}

void StaticTilemap_SetA(StaticTilemap* map, float alpha) {
    map->fA = alpha;
    map->nFlags |= STATICTILEMAP_FLAG_ALPHA;
}

int32_t StaticTilemap_GetWidth(const StaticTilemap* map) { return map ? QTilemap_GetWidth(map->ptTilemap) : 0; }
int32_t StaticTilemap_GetHeight(const StaticTilemap* map) { return map ? QTilemap_GetHeight(map->ptTilemap) : 0; }

Text* Text_New(QSprite* font, float x, float y, const char* string) {
    // The single row has TEXT_CELLS columns, so longer strings are cut to that many characters.
    auto* text = static_cast<Text*>(NewRecord(font, TEXT_CELLS, 1));
    // Whole pixels, truncated toward zero.
    text->fX = static_cast<float>(static_cast<int32_t>(x));
    text->fY = static_cast<float>(static_cast<int32_t>(y));
    // A text starts fully opaque, unlike a StaticTilemap_New record, whose alpha starts at 0.
    text->fA = 1.0f;
    Text_SetString(text, string);
    return text;
}

void Text_Delete(Text* text) { StaticTilemap_Delete(text); }

void Text_SetString(Text* text, const char* string) {
    if (!text) return;
    // Clearing first removes the leftover cells of a longer previous string.
    QTilemap_Clear(text->ptTilemap);
    QTilemap_SetTranslatedString(text->ptTilemap, string, 0, 0);
}

// Each input byte takes at most three UTF-8 bytes: the input is cut at the
// last whole character that fits.
void Text_SetStringISO8559_1(Text* text, const char* string) {
    if (!text) return;
    char utf8[TEXT_ISO_BUFFER];
    int32_t n = 0;
    for (const char* c = string ? string : ""; *c; ++c) {
        // A first call with no destination gives the character's UTF-8 length, so the loop can
        // stop before a character that would not fit.
        const int32_t size = Unicode_ISO8859_1toUTF8(nullptr, c, 1);
        // The >= keeps one byte for the terminator: with n at 1030 a two-byte character stops the
        // loop, while at 1029 it is written and the terminator goes at 1031.
        if (n + size >= TEXT_ISO_BUFFER) break;
        n += Unicode_ISO8859_1toUTF8(utf8 + n, c, 1);
    }
    utf8[n] = '\0';
    Text_SetString(text, utf8);
}

void Text_SetARGB(Text* text, float alpha, float r, float g, float b) {
    text->fA = alpha;
    // Colours on 0..1 map onto the 0..128 scale, so 0.5 gives 64; alpha is stored as given.
    text->fR = r * STATICTILEMAP_FULL;
    text->fG = g * STATICTILEMAP_FULL;
    text->fB = b * STATICTILEMAP_FULL;
}

int32_t Text_Register(const Text* text) {
    // TEXT_FLAG is added at each Register and is never stored in nFlags.
    return text ? QTilemap_Register(text->ptTilemap, text->fX, text->fY, text->fR, text->fG, text->fB, text->fA,
                                    text->fZ, text->nFlags | TEXT_FLAG, text->nPri)
                : 0;
}

int32_t Text_GetWidth(const Text* text) { return StaticTilemap_GetWidth(text); }
int32_t Text_GetHeight(const Text* text) { return StaticTilemap_GetHeight(text); }

void Text_GetClippingRect(const Text* text, TextRect* rect) {
    *rect = TextRect{static_cast<float>(static_cast<int32_t>(text->fX)),
                     static_cast<float>(static_cast<int32_t>(text->fY)), static_cast<float>(Text_GetWidth(text)),
                     static_cast<float>(Text_GetHeight(text))};
}
