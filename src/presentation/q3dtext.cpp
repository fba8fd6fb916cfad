/*
 * Keeps a text's glyph quads in a per-cell vertex buffer and hands them to the active render mode
 * as four-vertex strips. Setters that change the layout mark the text dirty, and Q3DText_Update
 * rebuilds the buffer only then. Q3DText_Register runs that update, then adds the text's position,
 * colour and alpha to each glyph's corners and queues it. Colour, alpha and priority are read from
 * the Text at registration, so changing them needs no rebuild.
 */
#include "presentation/q3dtext.h"

#include <cstring>

#include "foundation/memory.h"
#include "foundation/real.h"
#include "presentation/display.h"
#include "presentation/qtilemap.h"
#include "presentation/qvertex.h"
#include "presentation/rendermode.h"

namespace {

// Colour channels are multiplied by this at registration, so a channel of 128 becomes 1.0 and 64
// becomes 0.5.
constexpr float Q3DTEXT_COLOUR_SCALE = 1.0f / 128.0f;
// Vertical alignment bits read from the Text flags in Q3DText_Update: VCENTRE lifts the pen by
// half the scaled font height and BOTTOM by all of it; VCENTRE wins when both are set.
constexpr uint32_t Q3DTEXT_FLAG_VCENTRE = 0x400;
constexpr uint32_t Q3DTEXT_FLAG_BOTTOM = 0x800;

// Each cell owns twelve floats, four corners of x, y and z, so cell 2 starts at float 24.
float* Corners(Q3DText* text, int32_t cell) { return text->pfVertices + static_cast<ptrdiff_t>(cell) * 12; }

}  // namespace

// Zero-fills both the struct and the vertex buffer and marks the text dirty, so the first Update
// or Register lays the glyphs out; scale and angles start at 0.
Q3DText* Q3DText_New(QSprite* font, float x, float y, const char* string) {
    auto* text = static_cast<Q3DText*>(Mem_AllocFn(sizeof(Q3DText), alignof(Q3DText)));
    *text = Q3DText{};
    text->ptText = Text_New(font, x, y, string);
    text->pfVertices = static_cast<float*>(Mem_AllocFn(sizeof(float) * Q3DTEXT_VERTEX_FLOATS, alignof(float)));
    std::memset(text->pfVertices, 0, sizeof(float) * Q3DTEXT_VERTEX_FLOATS);
    text->isDirty = 1;
    return text;
}

// A null text is ignored; the Text is deleted before the vertex buffer and the struct that hold
// it.
void Q3DText_Delete(Q3DText* text) {
    if (!text) return;
    Text_Delete(text->ptText);
    Mem_DeAlloc(text->pfVertices);
    Mem_DeAlloc(text);
}

void Q3DText_SetString(Q3DText* text, const char* string) {
    Text_SetString(text->ptText, string);
    text->isDirty = 1;
}

void Q3DText_SetPos(Q3DText* text, float x, float y) {
    // The position is truncated toward zero to whole units, e.g. 10.7 gives 10 and -2.5 gives -2.
    StaticTilemap_SetPos(text->ptText, static_cast<float>(static_cast<int32_t>(x)),
                         static_cast<float>(static_cast<int32_t>(y)));
    text->isDirty = 1;
}

void Q3DText_SetOrientation(Q3DText* text, float alpha, float beta, float gamma) {
    text->fAlpha = alpha;
    text->fBeta = beta;
    text->fGamma = gamma;
    text->isDirty = 1;
}

void Q3DText_SetScale(Q3DText* text, float scale) {
    text->fScale = scale > 0.0f ? scale : 0.0f;
    text->isDirty = 1;
}

void Q3DText_SetZ(Q3DText* text, float z) {
    StaticTilemap_SetZ(text->ptText, z);
    text->isDirty = 1;
}

uint32_t Q3DText_SetFlags(Q3DText* text, uint32_t flags, uint32_t mask) {
    return StaticTilemap_SetFlags(text->ptText, flags, mask);
}
void Q3DText_SetRGB(Q3DText* text, float r, float g, float b) { StaticTilemap_SetRGB(text->ptText, r, g, b); }
void Q3DText_SetPri(Q3DText* text, int32_t list) { StaticTilemap_SetPri(text->ptText, list); }
void Q3DText_SetA(Q3DText* text, float alpha) { StaticTilemap_SetA(text->ptText, alpha); }
int32_t Q3DText_GetWidth(const Q3DText* text) { return Text_GetWidth(text->ptText); }
int32_t Q3DText_GetHeight(const Q3DText* text) { return Text_GetHeight(text->ptText); }

void Q3DText_Update(Q3DText* text) {
    // The dirty mark is cleared before the font check, so a text without font frames keeps its old
    // vertices until another setter marks it dirty again.
    if (!text->isDirty) return;
    text->isDirty = 0;
    const QTilemap* map = text->ptText->ptTilemap;
    const QSprite* font = map->ptSprite;
    if (!font || !font->ptFrames) return;
    const float aspect = Display_GetAspectRatio();
    // The rotation matrix is built only when some angle is nonzero; otherwise the corners pass
    // through unturned.
    const bool isTurned = text->fAlpha != 0.0f || text->fBeta != 0.0f || text->fGamma != 0.0f;
    Real32x9 turn{};
    if (isTurned) Real32x9_Create(&turn, text->fAlpha, text->fBeta, text->fGamma);
    const float scale = text->fScale;
    const auto rowWidth = static_cast<float>(map->pnRowWidth[0]);
    const auto height = static_cast<float>(QSprite_GetHeight(font));
    const uint32_t flags = text->ptText->nFlags;
    // The start is taken from the first row's width: centred text starts half the scaled width to
    // the left, right-aligned text the full width, e.g. width 100 at scale 2 centred gives -100.
    float penX = flags & STATICTILEMAP_FLAG_CENTRE  ? -(rowWidth * scale) / 2.0f
                 : flags & STATICTILEMAP_FLAG_RIGHT ? -(rowWidth * scale)
                                                    : 0.0f;
    const float penY = flags & Q3DTEXT_FLAG_VCENTRE  ? -(height * scale) / 2.0f
                       : flags & Q3DTEXT_FLAG_BOTTOM ? -(height * scale)
                                                     : 0.0f;
    // The perspective distance is the larger of the scaled row width and the unscaled font height.
    // With width 100, scale 2 and height 16 it is 200, so a corner at z 200 is halved and one at z
    // 0 is left as it is.
    const float distance = scale * rowWidth > height ? scale * rowWidth : height;
    for (int32_t i = 0; i < map->nColumns; ++i) {
        const int32_t v = map->pnCells[i];
        // Cell values 1..nFrames pick frame v-1; any other value, such as 0, leaves the cell's
        // vertices as they were but still moves the pen.
        const bool isFrame = v >= 1 && v <= font->nFrames;
        if (isFrame) {
            const QSpriteFrame& f = font->ptFrames[v - 1];
            const float x = penX + f.nXOffset * scale;
            const float y = penY + f.nYOffset * scale;
            const float w = f.nWidth * scale;
            const float h = f.nHeight * scale;
            // Corner order is (x,y), (x+w,y), (x,y+h), (x+w,y+h); Register pairs it with texture
            // coordinates in the same order.
            const Real32x3 corners[4] = {{x, y, 0.0f}, {x + w, y, 0.0f}, {x, y + h, 0.0f}, {x + w, y + h, 0.0f}};
            float* out = Corners(text, i);
            for (int32_t k = 0; k < 4; ++k) {
                Real32x3 p = corners[k];
                if (isTurned) Real32x9_MulReal32x3(&p, &turn, &corners[k]);
                // A zero divisor gives factor 0, which collapses the corner to the origin instead
                // of dividing by zero; y is also scaled by the display aspect ratio, while z is
                // stored unprojected.
                const float perspective = distance + p.z != 0.0f ? distance / (distance + p.z) : 0.0f;
                out[3 * k] = p.x * perspective;
                out[3 * k + 1] = p.y * aspect * perspective;
                out[3 * k + 2] = p.z;
            }
        }
        // Fixed-width maps advance by the font width for every cell; otherwise a frame advances by
        // its own nAdvance and any other value by the font's space width.
        if (map->eMode == QTILEMAP_FIXED)
            penX += scale * static_cast<float>(QSprite_GetWidth(font));
        else
            penX += scale * static_cast<float>(isFrame ? font->ptFrames[v - 1].nAdvance : QSprite_GetSpace(font));
    }
}

int32_t Q3DText_Register(Q3DText* text) {
    // Rebuilds first when dirty, so registering alone keeps the quads current.
    Q3DText_Update(text);
    const Text* t = text->ptText;
    const QTilemap* map = t->ptTilemap;
    const QSprite* font = map->ptSprite;
    // Without a font nothing is queued, but the column count is still returned.
    if (!font) return map->nColumns;
    const float uv[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    for (int32_t i = 0; i < map->nColumns; ++i) {
        const int32_t v = map->pnCells[i];
        if (v < 1 || v > font->nFrames) continue;
        const float* c = Corners(text, i);
        QVertex quad[4];
        for (int32_t k = 0; k < 4; ++k)
            quad[k] = QVertex{c[3 * k] + t->fX,  c[3 * k + 1] + t->fY,           c[3 * k + 2] + t->fZ,
                              uv[2 * k],          uv[2 * k + 1],                  t->fA,
                              t->fR * Q3DTEXT_COLOUR_SCALE, t->fG * Q3DTEXT_COLOUR_SCALE, t->fB * Q3DTEXT_COLOUR_SCALE};
        // The active texture and palette are globals read by the strip method, so they are set
        // before every glyph's call.
        QVertex_ptActiveTexture = font->ptFrames[v - 1].ptTexture;
        QVertex_ptActivePalette = font->ptPalette;
        QVertexStrip strip{0, static_cast<int32_t>(t->nFlags), t->nPri, 4, quad};
        RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);
    }
    return map->nColumns;
}
