/*
 * Loads sprite sources either as pictures shown through their own tile map or as positioned
 * sprites. Picture_Load wraps a loaded set's tile map in a Picture whose colour starts at 128 per
 * channel and whose depth and alpha start at 1. Q3DPicture_RegisterSize stretches that tile map
 * over a rectangle, one quad per non-empty cell. The QSpriteEx setters fill four vertices and the
 * mode fields, and QSpriteEx_Register hands them to the active render mode as a strip of two or
 * four vertices.
 */
#include "presentation/picture.h"

#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "presentation/qtilemap.h"
#include "presentation/rendermode.h"

namespace {

// 128 is full intensity on the callers' colour scale; PICTURE_COLOUR_SCALE maps it to 1.0 for
// vertices, so 64 becomes 0.5.
constexpr float PICTURE_FULL = 128.0f;
constexpr float PICTURE_COLOUR_SCALE = 1.0f / 128.0f;

}  // namespace

// A source without a tile map (a font, a sprite file without its block)
// cannot be shown: it is refused like a missing one.
Picture* Picture_Load(const char* name) {
    // The set is zeroed before loading, so that QSprite_DeAlloc on a failed load meets zeroed
    // fields rather than leftovers.
    auto* sprite = static_cast<QSprite*>(Mem_AllocFn(sizeof(QSprite), alignof(QSprite)));
    *sprite = QSprite{};
    if (!QSprite_Load(sprite, name) || !sprite->ptTilemap) {
        QSprite_DeAlloc(sprite);
        Mem_DeAlloc(sprite);
        return nullptr;
    }
    auto* picture = static_cast<Picture*>(Mem_AllocFn(sizeof(Picture), alignof(Picture)));
    *picture = Picture{};
    // The picture borrows the set's tile map and keeps no other pointer to the set; Picture_Delete
    // reaches it back through ptTilemap->ptSprite.
    picture->ptTilemap = sprite->ptTilemap;
    picture->fZ = 1.0f;
    picture->fA = 1.0f;
    picture->fR = picture->fG = picture->fB = PICTURE_FULL;
    QTilemap_UpdateGraphicWidth(picture->ptTilemap, 0);
    return picture;
}

void Picture_Delete(Picture* picture) {
    if (!picture) return;
    // Picture_Load returns only pictures that have a tile map, so ptTilemap is dereferenced here
    // without a check.
    QSprite* sprite = picture->ptTilemap->ptSprite;
    QSprite_DeAlloc(sprite);  // the tile map goes with the set
    Mem_DeAlloc(sprite);
    Mem_DeAlloc(picture);
}

// A Picture is a StaticTilemap, so registering and measuring go straight to the static tile map
// functions.
int32_t Picture_Register(const Picture* picture) { return StaticTilemap_Register(picture); }
int32_t Picture_GetWidth(const Picture* picture) { return StaticTilemap_GetWidth(picture); }
int32_t Picture_GetHeight(const Picture* picture) { return StaticTilemap_GetHeight(picture); }

void Q3DPicture_RegisterSize(const Picture* picture, float x, float y, float width, float height, int32_t list) {
    if (!picture || !picture->ptTilemap) return;
    const QTilemap* map = picture->ptTilemap;
    // A map without columns or rows has nothing to draw, and this check also keeps the divisions
    // below from dividing by zero.
    if (map->nColumns < 1 || map->nRows < 1) return;
    // Each cell gets an equal share of the rectangle: a width of 320 over 10 columns gives 32-unit
    // cells, and column 3 starts at x + 96.
    const float cellWidth = width / static_cast<float>(map->nColumns);
    const float cellHeight = height / static_cast<float>(map->nRows);
    float cy = y;
    for (int32_t row = 0; row < map->nRows; ++row, cy += cellHeight) {
        float cx = x;
        for (int32_t column = 0; column < map->nColumns; ++column, cx += cellWidth) {
            const int32_t v = QTilemap_GetTile(map, column, row);
            // Tile 0 is an empty cell; other values are 1-based, so v - 1 is the frame passed to
            // the sprite set.
            if (!v) continue;
            // The corners run top-left, top-right, bottom-left, bottom-right.
            const QSpriteCorners corners{cx,         cy, cx + cellWidth, cy, cx, cy + cellHeight, cx + cellWidth,
                                         cy + cellHeight};
            QSprite_Register4AZ(map->ptSprite, corners, picture->fR, picture->fG, picture->fB, picture->fA,
                                picture->fZ, v - 1, picture->nFlags, list);
        }
    }
}

QSpriteEx* QSpriteEx_Load(const char* name) {
    auto* sprite = static_cast<QSpriteEx*>(Mem_AllocFn(sizeof(QSpriteEx), alignof(QSpriteEx)));
    std::memset(static_cast<void*>(sprite), 0, sizeof(QSpriteEx));
    if (!QSprite_Load(&sprite->tSprite, name)) {
        Mem_DeAlloc(sprite);
        return nullptr;
    }
    // The default colour is white: 128 scales to 1.0 on vertex 0 and selects colour mode 1.
    QSpriteEx_SetRGB(sprite, PICTURE_FULL, PICTURE_FULL, PICTURE_FULL);
    return sprite;
}

void QSpriteEx_Delete(QSpriteEx* sprite) {
    if (!sprite) return;
    QSprite_DeAlloc(&sprite->tSprite);
    Mem_DeAlloc(sprite);
}

void QSpriteEx_SetPos(QSpriteEx* sprite, float x, float y) {
    if (sprite->nFlags & QSPRITEEX_FLAGS_TRANSFORM) LDebug_Fatal("Rotation and scaling for QSpriteEx not implemented.");
    QVertex* v = sprite->atVertices;
    // In the two-vertex form v[0] is the top-left corner and v[1] the opposite corner, one sprite
    // size away. With position (100, 50), hotspot (16, 16) and a 32x32 sprite, v[0] is (84, 34)
    // and v[1] is (116, 66). Clearing QUAD makes Register send only these two vertices.
    v[0].fX = x - sprite->fHotspotX;
    v[0].fY = y - sprite->fHotspotY;
    v[1].fX = v[0].fX + static_cast<float>(QSprite_GetWidth(&sprite->tSprite));
    v[1].fY = v[0].fY + static_cast<float>(QSprite_GetHeight(&sprite->tSprite));
    sprite->nFlags &= ~QSPRITEEX_FLAG_QUAD;
}

void QSpriteEx_SetHotspot(QSpriteEx* sprite, float x, float y, uint32_t flags) {
    const auto width = static_cast<float>(QSprite_GetWidth(&sprite->tSprite));
    const auto height = static_cast<float>(QSprite_GetHeight(&sprite->tSprite));
    // CENTRE takes precedence over RIGHT, and the offset is added to the base: a 40-wide sprite
    // with CENTRE and x = 2 gets a hotspot x of 22.
    const float baseX = flags & STATICTILEMAP_FLAG_CENTRE ? width / 2.0f
                        : flags & STATICTILEMAP_FLAG_RIGHT ? width
                                                           : 0.0f;
    const float baseY = flags & QSPRITEEX_FLAG_VCENTRE ? height / 2.0f : flags & QSPRITEEX_FLAG_BOTTOM ? height : 0.0f;
    sprite->fHotspotX = baseX + x;
    sprite->fHotspotY = baseY + y;
}

void QSpriteEx_SetVertices(QSpriteEx* sprite, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                           float y3) {
    const float xy[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
    for (int32_t i = 0; i < 4; ++i) {
        sprite->atVertices[i].fX = xy[2 * i];
        sprite->atVertices[i].fY = xy[2 * i + 1];
    }
    // With QUAD set, Register sends all four vertices; a later SetPos clears the flag again.
    sprite->nFlags |= QSPRITEEX_FLAG_QUAD;
}

void QSpriteEx_SetRGB(QSpriteEx* sprite, float r, float g, float b) {
    // Only vertex 0 is coloured, and nColourMode 1 marks that this single colour is the one in
    // use.
    QVertex& v = sprite->atVertices[0];
    v.fRed = r * PICTURE_COLOUR_SCALE;
    v.fGreen = g * PICTURE_COLOUR_SCALE;
    v.fBlue = b * PICTURE_COLOUR_SCALE;
    sprite->nColourMode = 1;
}

void QSpriteEx_SetVertexColours(QSpriteEx* sprite, const QSpriteRGB colours[4]) {
    for (int32_t i = 0; i < 4; ++i) {
        sprite->atVertices[i].fRed = colours[i].fR * PICTURE_COLOUR_SCALE;
        sprite->atVertices[i].fGreen = colours[i].fG * PICTURE_COLOUR_SCALE;
        sprite->atVertices[i].fBlue = colours[i].fB * PICTURE_COLOUR_SCALE;
    }
    sprite->nColourMode = 4;
}

void QSpriteEx_SetUV(QSpriteEx* sprite, const float uv[8]) {
    for (int32_t i = 0; i < 4; ++i) {
        sprite->atVertices[i].fU = uv[2 * i];
        sprite->atVertices[i].fV = uv[2 * i + 1];
    }
    sprite->nUVMode = 4;
}

void QSpriteEx_SetZ(QSpriteEx* sprite, float z) {
    sprite->nFlags |= STATICTILEMAP_FLAG_DEPTH;
    // Depth is clamped to at least 1, so 0.5 becomes 1, and the same value goes to all four
    // vertices.
    for (QVertex& v : sprite->atVertices) v.fZ = z < 1.0f ? 1.0f : z;
}

// Flags are ORed in and accumulate across calls; within this file only SetPos clears one of them,
// QUAD.
void QSpriteEx_SetFlags(QSpriteEx* sprite, uint32_t flags) { sprite->nFlags |= flags; }
void QSpriteEx_SetPri(QSpriteEx* sprite, int32_t list) { sprite->nPri = list; }

// The request carries whatever texture and palette the previous sprite
// request left active.
void* QSpriteEx_Register(const QSpriteEx* sprite) {
    // The vertex count follows QUAD: four for a free quad, two for the corner pair that SetPos
    // writes.
    const int32_t n = sprite->nFlags & QSPRITEEX_FLAG_QUAD ? 4 : 2;
    QVertexStrip strip{0, static_cast<int32_t>(sprite->nFlags), sprite->nPri, n, sprite->atVertices};
    return RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);
}
