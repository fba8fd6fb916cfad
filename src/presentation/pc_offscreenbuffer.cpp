/*
 * Implements a software render mode named "OffscreenBuffer" that draws into a caller-owned array
 * of 32-bit pixels, red in bits 16-23, green 8-15, blue 0-7. OffscreenBuffer_New creates the mode
 * and fills its display slots. Texture_HardwareOpen and QVertex_HardwareOpen add texture, palette
 * and strip slots under the mode id stored by New, so New must run before them.
 * OffscreenBuffer_SetActiveOffscreenBuffer copies a buffer record into the single active record,
 * resets the clip rectangle to the whole buffer and activates the mode; Detach clears all of this
 * again. Strips are either drawn at once or queued as primitives, and every write goes through
 * ClipSpan.
 */
#include "presentation/pc_offscreenbuffer.h"

#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "presentation/display.h"
#include "presentation/palette.h"
#include "presentation/primitive.h"
#include "presentation/qvertex.h"
#include "presentation/rendermode.h"
#include "presentation/texture.h"

namespace {

// The alpha byte written by Clear and by every strip path.
constexpr uint32_t OPAQUE = 0xFF000000u;
constexpr int32_t PALETTE_COLOURS = 256;

// Kept inside the active buffer by SetClippingWindow, and reset to the whole buffer on each
// activation.
struct ClipRect {
    float fX, fY, fWidth, fHeight;
};

// Pixel bounds a write must fall in: x0 <= x < x1, y0 <= y < y1, all inside
// the active buffer.
struct Bounds {
    int32_t x0, y0, x1, y1;
};

// -1 before OffscreenBuffer_New and after OffscreenBuffer_Delete. SetActiveOffscreenBuffer then
// stops before touching the display.
int32_t OffscreenBuffer_eRenderMode = -1;
bool OffscreenBuffer_isInitialised = false;
// A copy of the caller's record: the pixels stay the caller's. OffscreenBuffer_DeAlloc detaches
// first when it frees the active ones.
OffscreenBuffer OffscreenBuffer_tActiveOffscreenBuffer{};
ClipRect OffscreenBuffer_tActiveClippingRect{};
// The display's mode is the attached buffer's.
bool OffscreenBuffer_isAttached = false;

// Per palette slot: whether it is taken, the 4-byte colours as given, and the 5-6-5 words whose
// address becomes the palette's pData.
bool OffscreenBufferTexture_aisPaletteAllocated[OFFSCREENBUFFER_PALETTES];
uint8_t OffscreenBufferTexture_aanPaletteSourceData[OFFSCREENBUFFER_PALETTES][PALETTE_COLOURS * 4];
uint16_t OffscreenBufferTexture_aanPalette[OFFSCREENBUFFER_PALETTES][PALETTE_COLOURS];

// Requests the rasteriser cannot draw are dropped with one warning each per open.
bool OffscreenBufferQVertex_isStripWarned = false;
bool OffscreenBufferQVertex_isFormatWarned = false;

// Truncation toward zero that stays defined for any float: NaN gives 0, values
// beyond a billion stop there.
int32_t Trunc(float f) {
    constexpr float kLimit = 1.0e9f;
    if (f >= kLimit) return 1000000000;
    // Range-checked before the cast, because converting an out-of-range float to int32_t is
    // undefined. For example, 3.7 gives 3 and -3.7 gives -3.
    if (f >= -kLimit) return static_cast<int32_t>(f);
    // Only values below -1e9, and NaN, reach here. NaN fails every comparison above and gives 0.
    return f < 0.0f ? -1000000000 : 0;
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }

// How many whole j >= 0 satisfy j < size.
int32_t CountBelow(float size) {
    if (!(size > 0.0f)) return 0;
    const int32_t whole = Trunc(size);
    // Rounds up: 2.5 gives 3 (j = 0, 1, 2), 3.0 gives 3, and 0, negatives or NaN give 0.
    return static_cast<float>(whole) < size ? whole + 1 : whole;
}

// The clip rectangle as write bounds, kept inside the buffer.
Bounds ActiveBounds() {
    const OffscreenBuffer& b = OffscreenBuffer_tActiveOffscreenBuffer;
    const ClipRect& c = OffscreenBuffer_tActiveClippingRect;
    const int32_t x0 = Clamp(Trunc(c.fX), 0, b.nWidth);
    const int32_t y0 = Clamp(Trunc(c.fY), 0, b.nHeight);
    const int32_t w = Clamp(Trunc(c.fWidth), 0, b.nWidth);
    const int32_t h = Clamp(Trunc(c.fHeight), 0, b.nHeight);
    // Right and bottom edges are capped at the buffer size. Clip x 100 with width 80 on a 160-wide
    // buffer gives x1 = 160.
    return Bounds{x0, y0, x0 + w < b.nWidth ? x0 + w : b.nWidth, y0 + h < b.nHeight ? y0 + h : b.nHeight};
}

// A channel scaled by a strip colour, saturated to 0..255: the texel's field
// times the factor, moved up to eight bits.
uint32_t ScaledChannel(int32_t field, float factor, int32_t shift) {
    // With shift 3, a 5-bit field of 31 at factor 1 gives 248. At factor 2 it gives 62 << 3 = 496,
    // which the next line caps to 255.
    const int32_t v = Clamp(Trunc(static_cast<float>(field) * factor), 0, 255) << shift;
    return static_cast<uint32_t>(v > 255 ? 255 : v);
}

void Warn(bool* warned, const char* text) {
    if (*warned) return;
    *warned = true;
    // Later calls return at once, so a stream of the same refused request logs a single line.
    LDebug_Warning("%s", text);
}

// The span of a rectangle at (x, y) of cols x rows, in destination pixels and
// source cells, after clipping to the bounds and to the source's own size.
struct Span {
    int32_t dx, dy;    // first destination pixel
    int32_t sx, sy;    // first source cell
    int32_t cols, rows;
};

bool ClipSpan(const Bounds& bounds, int64_t x, int64_t y, int64_t sx, int64_t sy, int64_t cols, int64_t rows,
              int64_t sourceCols, int64_t sourceRows, Span* span) {
    // Intersects the destination rectangle with the bounds. The int64_t arguments keep x + cols
    // from overflowing.
    int64_t left = x > bounds.x0 ? x : bounds.x0;
    int64_t top = y > bounds.y0 ? y : bounds.y0;
    int64_t right = x + cols < bounds.x1 ? x + cols : bounds.x1;
    int64_t bottom = y + rows < bounds.y1 ? y + rows : bounds.y1;
    // The source must cover every cell read.
    if (sx + (left - x) < 0) left = x - sx;
    if (sy + (top - y) < 0) top = y - sy;
    // Example: x = 10, sx = 5, a source 20 wide, cols 30, bounds 0..100. Right shrinks from 40 to
    // 25, so 15 cells are read, 5 to 19.
    if (sx + (right - x) > sourceCols) right = x + sourceCols - sx;
    if (sy + (bottom - y) > sourceRows) bottom = y + sourceRows - sy;
    // An empty or inverted result draws nothing and leaves *span untouched.
    if (left >= right || top >= bottom) return false;
    *span = Span{static_cast<int32_t>(left),        static_cast<int32_t>(top),
                 static_cast<int32_t>(sx + left - x), static_cast<int32_t>(sy + top - y),
                 static_cast<int32_t>(right - left),  static_cast<int32_t>(bottom - top)};
    return true;
}

void Detach() {
    // The active record and clip are cleared even when no buffer is attached, so later drawing
    // calls see null pixels and return.
    OffscreenBuffer_tActiveOffscreenBuffer = OffscreenBuffer{};
    OffscreenBuffer_tActiveClippingRect = ClipRect{};
    if (!OffscreenBuffer_isAttached) return;
    OffscreenBuffer_isAttached = false;
    Display_SetBufferMode(nullptr);
    // The active mode is invalidated only when it is this one, so another back end's active mode
    // is kept.
    if (RenderMode_GetActiveRenderMode() == OffscreenBuffer_eRenderMode) RenderMode_InvalidateActiveRenderMode();
}

// Display slots.

void* OffscreenBuffer_Open(void* /*argument*/) {
    // Each display open first drops any previously attached buffer.
    Detach();
    return reinterpret_cast<void*>(intptr_t{1});
}

void* OffscreenBuffer_Close(void* /*argument*/) { return nullptr; }
void* OffscreenBuffer_SwapBuffers(void* /*argument*/) { return nullptr; }

void* OffscreenBuffer_Clear(void* /*argument*/) {
    const OffscreenBuffer& b = OffscreenBuffer_tActiveOffscreenBuffer;
    if (!b.pnPixels) return nullptr;
    const size_t n = static_cast<size_t>(b.nWidth) * static_cast<size_t>(b.nHeight);
    // Every pixel becomes opaque black.
    for (size_t i = 0; i < n; ++i) b.pnPixels[i] = OPAQUE;
    return nullptr;
}

// The rectangle is kept inside the buffer, whatever the primitive says.
void* OffscreenBuffer_SetClippingWindow(void* argument) {
    const auto* p = static_cast<const ClipWindowPrimitive*>(argument);
    if (!p) return nullptr;
    const auto width = static_cast<float>(OffscreenBuffer_tActiveOffscreenBuffer.nWidth);
    const auto height = static_cast<float>(OffscreenBuffer_tActiveOffscreenBuffer.nHeight);
    ClipRect& c = OffscreenBuffer_tActiveClippingRect;
    c.fX = p->fX > 0.0f ? (p->fX < width ? p->fX : width) : 0.0f;
    c.fY = p->fY > 0.0f ? (p->fY < height ? p->fY : height) : 0.0f;
    // Width is capped by the space right of the clipped x: x 150 on a 160-wide buffer leaves at
    // most 10.
    c.fWidth = p->fWidth > 0.0f ? (p->fWidth < width - c.fX ? p->fWidth : width - c.fX) : 0.0f;
    c.fHeight = p->fHeight > 0.0f ? (p->fHeight < height - c.fY ? p->fHeight : height - c.fY) : 0.0f;
    return nullptr;
}

// A blit reaching left of or above the buffer is cut there.
void* OffscreenBuffer_Blit(void* argument) {
    const auto* p = static_cast<const BlitPrimitive*>(argument);
    const OffscreenBuffer& b = OffscreenBuffer_tActiveOffscreenBuffer;
    // Negative row byte counts are refused before they can become a stride.
    if (!p || !b.pnPixels || !p->pnSource || p->nSourceBytesPerRow < 0) return nullptr;
    const Bounds whole{0, 0, b.nWidth, b.nHeight};
    // Negative sizes become 0, which ClipSpan rejects.
    const int64_t cols = p->nWidth > 0 ? p->nWidth : 0;
    const int64_t rows = p->nHeight > 0 ? p->nHeight : 0;
    Span s;
    // The source origin is 0,0 and its size equals the blit, so only the buffer edges cut the
    // copy.
    if (!ClipSpan(whole, p->nX, p->nY, 0, 0, cols, rows, cols, rows, &s)) return nullptr;
    // Row stride in pixels, with the byte count rounded down to whole pixels: 30 bytes gives 7.
    const size_t stride = static_cast<size_t>(p->nSourceBytesPerRow & ~3) / 4;
    for (int32_t i = 0; i < s.rows; ++i) {
        const uint32_t* from = p->pnSource + static_cast<size_t>(s.sy + i) * stride + s.sx;
        // Rows are copied whole, source alpha byte included.
        std::memcpy(b.pnPixels + static_cast<size_t>(s.dy + i) * b.nWidth + s.dx, from,
                    static_cast<size_t>(s.cols) * sizeof(uint32_t));
    }
    return nullptr;
}

// Texture and palette slots.

void* OffscreenBufferTexture_Alloc(void* argument) {
    const auto* request = static_cast<const TextureRequest*>(argument);
    if (!request || !request->ptTexture) return nullptr;
    Texture& t = *request->ptTexture;
    t.nWidth = static_cast<uint16_t>(request->nWidth > 0 ? request->nWidth : 0);
    t.nHeight = static_cast<uint16_t>(request->nHeight > 0 ? request->nHeight : 0);
    t.nBytesPerRow = static_cast<uint16_t>(request->nBytesPerRow > 0 ? request->nBytesPerRow : 0);
    t.nFormat = static_cast<uint16_t>(request->nFormat);
    t.nAllocated = 0;
    t.nFlags = request->nFlags;
    // The copy holds what the record's own fields describe, never more than
    // the request gave.
    const size_t bytes = size_t{t.nBytesPerRow} * t.nHeight;
    t.pPixels = nullptr;
    // A zero-size texture keeps null pixels, which the download and draw paths check for.
    if (bytes == 0) return nullptr;
    t.pPixels = Mem_AllocFn(bytes, MEM_DEFAULT_ALIGNMENT);
    // Without source pixels, the copy starts zeroed.
    if (request->pPixels)
        std::memcpy(t.pPixels, request->pPixels, bytes);
    else
        std::memset(t.pPixels, 0, bytes);
    return nullptr;
}

void* OffscreenBufferTexture_DeAlloc(void* argument) {
    auto* texture = static_cast<Texture*>(argument);
    if (!texture) return nullptr;
    if (texture->pPixels) Mem_DeAlloc(texture->pPixels);
    // Setting the pointer to null makes a repeated release free nothing.
    texture->pPixels = nullptr;
    return nullptr;
}

// New pixels for the copy made at allocation, as far as both reach.
void* OffscreenBufferTexture_Download(void* argument) {
    const auto* request = static_cast<const TextureRequest*>(argument);
    if (!request || !request->ptTexture || !request->pPixels || !request->ptTexture->pPixels) return nullptr;
    const Texture& t = *request->ptTexture;
    // Skips when the request carries the texture's own copy, since memcpy from a buffer onto
    // itself is not allowed.
    if (request->pPixels == t.pPixels || request->nBytesPerRow <= 0 || request->nHeight <= 0) return nullptr;
    const size_t given = static_cast<size_t>(request->nBytesPerRow) * static_cast<size_t>(request->nHeight);
    const size_t held = size_t{t.nBytesPerRow} * t.nHeight;
    // Copies the smaller byte count: 100-byte rows × 10 given into a 64 × 10 copy writes 640
    // bytes.
    std::memcpy(t.pPixels, request->pPixels, given < held ? given : held);
    return nullptr;
}

// Slot numbers start at 1; the colours become 5-6-5 words.
void* OffscreenBufferTexture_AllocPalette(void* argument) {
    const auto* request = static_cast<const PaletteRequest*>(argument);
    if (!request || !request->ptPalette) return nullptr;
    int32_t slot = 0;
    while (slot < OFFSCREENBUFFER_PALETTES && OffscreenBufferTexture_aisPaletteAllocated[slot]) ++slot;
    if (slot == OFFSCREENBUFFER_PALETTES) LDebug_Fatal("Out of palette memory.");
    OffscreenBufferTexture_aisPaletteAllocated[slot] = true;
    // Stored 1-based so that 0, which Palette_DeAlloc leaves behind, means no slot.
    request->ptPalette->nSlot = slot + 1;
    request->ptPalette->pData = OffscreenBufferTexture_aanPalette[slot];
    uint8_t* source = OffscreenBufferTexture_aanPaletteSourceData[slot];
    if (request->pColours)
        std::memcpy(source, request->pColours, PALETTE_COLOURS * 4);
    else
        std::memset(source, 0, PALETTE_COLOURS * 4);
    for (int32_t i = 0; i < PALETTE_COLOURS; ++i) {
        const uint8_t* c = source + 4 * i;
        // Byte 0 is blue, 1 green, 2 red. Red keeps its top 5 bits at bits 11-15, green its top 6
        // at 5-10, blue its top 5 at 0-4. Blue 255, green 128, red 0 gives 0x041F.
        OffscreenBufferTexture_aanPalette[slot][i] =
            static_cast<uint16_t>((c[2] >> 3) << 11 | (c[1] >> 2) << 5 | (c[0] >> 3));
    }
    return nullptr;
}

void* OffscreenBufferTexture_DeAllocPalette(void* argument) {
    const auto* palette = static_cast<const Palette*>(argument);
    // Out-of-range slots, including the 0 of a released palette, are ignored.
    if (palette && palette->nSlot >= 1 && palette->nSlot <= OFFSCREENBUFFER_PALETTES)
        OffscreenBufferTexture_aisPaletteAllocated[palette->nSlot - 1] = false;
    return nullptr;
}

// Does nothing in this mode; palette colours change only through a new allocation.
void* OffscreenBufferTexture_DownloadPalette(void* /*argument*/) { return nullptr; }

void OffscreenBufferTexture_Open() {
    const int32_t mode = OffscreenBuffer_eRenderMode;
    RenderMode_SetMethod(mode, Texture_GetAllocTextureMethod(), OffscreenBufferTexture_Alloc);
    RenderMode_SetMethod(mode, Texture_GetDeAllocTextureMethod(), OffscreenBufferTexture_DeAlloc);
    RenderMode_SetMethod(mode, Texture_GetDownloadTextureMethod(), OffscreenBufferTexture_Download);
    RenderMode_SetMethod(mode, Palette_GetAllocPaletteMethod(), OffscreenBufferTexture_AllocPalette);
    RenderMode_SetMethod(mode, Palette_GetDeAllocPaletteMethod(), OffscreenBufferTexture_DeAllocPalette);
    RenderMode_SetMethod(mode, Palette_GetDownloadPaletteMethod(), OffscreenBufferTexture_DownloadPalette);
    // Every open starts with all palette slots free.
    for (bool& used : OffscreenBufferTexture_aisPaletteAllocated) used = false;
}

void OffscreenBufferTexture_Close() {}

// Strips.

// Colour fill: each channel keeps (1 - alpha) of itself and gains colour x
// alpha; a sum outside 0..255 saturates to 255. Per channel, a table of what
// each old value becomes.
void OffscreenBufferQVertex_RenderNoTexture(const QVertexStripPrimitive& p) {
    const OffscreenBuffer& b = OffscreenBuffer_tActiveOffscreenBuffer;
    const int64_t cols = CountBelow(p.fWidth);
    const int64_t rows = CountBelow(p.fHeight);
    Span s;
    // The origin is truncated toward zero while sizes round up, so a width of 2.5 covers 3 pixels.
    if (!ClipSpan(ActiveBounds(), Trunc(p.fX0), Trunc(p.fY0), 0, 0, cols, rows, cols, rows, &s)) return;
    const float a = p.fAlpha;
    const float keep = 1.0f - a;
    // Scaled colours are indexed blue, green, red to match the pixel's byte order.
    const int32_t add[3] = {Trunc(p.fBlue * a * 255.0f), Trunc(p.fGreen * a * 255.0f), Trunc(p.fRed * a * 255.0f)};
    uint32_t channel[3][256];
    for (int32_t c = 0; c < 256; ++c) {
        // Example: alpha 0.25, red 1.0, old red 200. Kept is 150, add is Trunc(63.75) = 63, and
        // the new red is 213.
        const int32_t kept = Trunc(static_cast<float>(c) * keep);
        for (int32_t k = 0; k < 3; ++k) {
            const auto v = static_cast<uint32_t>(kept + add[k]);
            channel[k][c] = (v > 255 ? 255u : v) << (8 * k);
        }
    }
    for (int32_t i = 0; i < s.rows; ++i) {
        uint32_t* row = b.pnPixels + static_cast<size_t>(s.dy + i) * b.nWidth + s.dx;
        for (int32_t j = 0; j < s.cols; ++j) {
            const uint32_t old = row[j];
            // Each pixel costs three lookups, one per old channel byte, into its own channel's
            // table.
            row[j] = OPAQUE | channel[2][(old >> 16) & 0xFF] | channel[1][(old >> 8) & 0xFF] | channel[0][old & 0xFF];
        }
    }
}

// What a strip colour makes of a texel field of `bits` bits, per field value,
// moved to its place in the pixel.
template <int32_t N>
void ScaledFields(uint32_t (&out)[N], float factor, int32_t widen, int32_t place) {
    // widen lifts a field to 8 bits: 3 for 5-bit fields, 2 for 6-bit ones.
    for (int32_t f = 0; f < N; ++f) out[f] = ScaledChannel(f, factor, widen) << place;
}

// 16-bit 1-5-5-5 texels; a clear top bit leaves the pixel.
void Copy1555(const uint8_t* source, size_t stride, uint32_t* target, int32_t pitch, const Span& s, bool plain,
              const QVertexStripPrimitive& p) {
    uint32_t red[32], green[32], blue[32];
    if (!plain) {
        ScaledFields(red, p.fRed, 3, 16);
        ScaledFields(green, p.fGreen, 3, 8);
        ScaledFields(blue, p.fBlue, 3, 0);
    }
    // source is already the first clipped row. Each step advances one texture row and one buffer
    // row.
    for (int32_t i = 0; i < s.rows; ++i, source += stride, target += pitch) {
        const uint8_t* from = source + 2 * static_cast<size_t>(s.sx);
        for (int32_t j = 0; j < s.cols; ++j) {
            const uint32_t e = from[2 * j] | uint32_t{from[2 * j + 1]} << 8;
            if (!(e & 0x8000)) continue;
            // The plain copy moves red bits 10-14 to 19-23, green bits 5-9 to 11-15, and blue bits
            // 0-4 to 3-7. Each field is scaled by 8, with the low three bits zero.
            target[j] = plain ? OPAQUE | (e & 31) << 3 | (e & 0x7C00) << 9 | (e & 0x3E0) << 6
                              : OPAQUE | red[(e >> 10) & 31] | green[(e >> 5) & 31] | blue[e & 31];
        }
    }
}

// 32-bit texels: each channel c becomes (texel c x alpha x factor + old c x
// (255 - alpha)) / 255, saturated; texels of alpha 0 leave the pixel. An
// opaque texel gives texel c x factor.
void Copy8888(const uint8_t* source, size_t stride, uint32_t* target, int32_t pitch, const Span& s, bool plain,
              const QVertexStripPrimitive& p) {
    const float factor[3] = {p.fBlue, p.fGreen, p.fRed};
    uint32_t opaque[3][256];
    // The scaled tables are built only when the colour is not exactly white.
    if (!plain)
        for (int32_t k = 0; k < 3; ++k)
            for (int32_t c = 0; c < 256; ++c)
                opaque[k][c] = static_cast<uint32_t>(Clamp(Trunc(static_cast<float>(c) * factor[k]), 0, 255)) << (8 * k);
    for (int32_t i = 0; i < s.rows; ++i, source += stride, target += pitch) {
        const uint8_t* from = source + 4 * static_cast<size_t>(s.sx);
        for (int32_t j = 0; j < s.cols; ++j) {
            const uint8_t* texel = from + 4 * j;
            const uint32_t alpha = texel[3];
            if (alpha == 0) continue;
            if (alpha == 255) {
                target[j] = plain ? OPAQUE | uint32_t{texel[2]} << 16 | uint32_t{texel[1]} << 8 | texel[0]
                                  : OPAQUE | opaque[2][texel[2]] | opaque[1][texel[1]] | opaque[0][texel[0]];
                continue;
            }
            const uint32_t old = target[j];
            uint32_t pixel = OPAQUE;
            for (int32_t c = 0; c < 3; ++c) {
                const uint32_t before = (old >> (8 * c)) & 0xFF;
                uint32_t v;
                if (plain) {
                    // Example: texel 200, alpha 128, old 100. (25600 + 12700) / 255 gives 150.
                    v = (texel[c] * alpha + before * (255 - alpha)) / 255;
                } else {
                    const float f = (static_cast<float>(texel[c] * alpha) * factor[c] +
                                     static_cast<float>(before * (255 - alpha))) /
                                    255.0f;
                    v = static_cast<uint32_t>(Clamp(Trunc(f), 0, 255));
                }
                pixel |= v << (8 * c);
            }
            target[j] = pixel;
        }
    }
}

// 8-bit indices into a 5-6-5 palette.
void CopyIndexed(const uint8_t* source, size_t stride, uint32_t* target, int32_t pitch, const Span& s, bool plain,
                 const QVertexStripPrimitive& p, const uint16_t* palette) {
    uint32_t red[32], green[64], blue[32];
    // The plain tables widen each field in place: red's 5 bits to 19-23, green's 6 bits to 10-15,
    // blue's 5 bits to 3-7.
    if (plain) {
        for (int32_t f = 0; f < 32; ++f) {
            red[f] = static_cast<uint32_t>(f) << 19;
            blue[f] = static_cast<uint32_t>(f) << 3;
        }
        for (int32_t f = 0; f < 64; ++f) green[f] = static_cast<uint32_t>(f) << 10;
    } else {
        ScaledFields(red, p.fRed, 3, 16);
        ScaledFields(green, p.fGreen, 2, 8);
        ScaledFields(blue, p.fBlue, 3, 0);
    }
    uint32_t colour[PALETTE_COLOURS];
    // The 256 entries are converted once, so each texel costs a single lookup.
    for (int32_t i = 0; i < PALETTE_COLOURS; ++i) {
        const uint32_t e = palette[i];
        colour[i] = OPAQUE | red[e >> 11] | green[(e >> 5) & 63] | blue[e & 31];
    }
    for (int32_t i = 0; i < s.rows; ++i, source += stride, target += pitch) {
        const uint8_t* from = source + s.sx;
        // Every texel is written; no index leaves the pixel as it was.
        for (int32_t j = 0; j < s.cols; ++j) target[j] = colour[from[j]];
    }
}

// One texel per pixel, no scaling. Reads stay inside the texture: cells beyond
// its size (or beyond what a row holds) are not drawn.
void OffscreenBufferQVertex_RenderTextured(const QVertexStripPrimitive& p) {
    const OffscreenBuffer& b = OffscreenBuffer_tActiveOffscreenBuffer;
    const Texture& t = p.tTexture;
    // A palette makes the texture one byte per texel, whatever its format says.
    const auto* palette = p.hasPalette ? static_cast<const uint16_t*>(p.tPalette.pData) : nullptr;
    int32_t texelBytes = 1;
    if (!palette) {
        if (t.nFormat == TEXTURE_FORMAT_ARGB1555) {
            texelBytes = 2;
        } else if (t.nFormat == TEXTURE_FORMAT_ARGB8888) {
            texelBytes = 4;
        } else {
            Warn(&OffscreenBufferQVertex_isFormatWarned,
                 "OffscreenBufferSprite_RenderSprite() : Texture type not supported.");
            return;
        }
    }
    if (!t.pPixels) return;
    const float width = static_cast<float>(t.nWidth);
    const float height = static_cast<float>(t.nHeight);
    // UV ranges become texel columns and rows. Width 64 with u from 0.25 to 0.75 gives columns 16
    // to 48, so 32 columns.
    const int32_t firstCol = Trunc(width * p.fU0);
    const int32_t firstRow = Trunc(height * p.fV0);
    const int64_t cols = int64_t{Trunc(width * p.fU1)} - firstCol;
    const int64_t rows = int64_t{Trunc(height * p.fV1)} - firstRow;
    // Rounded down to a whole texel: 2-byte texels with 65 bytes per row give 64.
    const size_t stride = t.nBytesPerRow & ~(texelBytes - 1);
    const int64_t usableCols = t.nWidth < stride / texelBytes ? t.nWidth : stride / texelBytes;
    Span s;
    if (!ClipSpan(ActiveBounds(), Trunc(p.fX0), Trunc(p.fY0), firstCol, firstRow, cols, rows, usableCols, t.nHeight,
                  &s))
        return;
    // Exact white skips the scaling tables and copies texels as they are.
    const bool plain = p.fRed == 1.0f && p.fGreen == 1.0f && p.fBlue == 1.0f;
    // Starts at the first clipped row; the copy helpers add the first column themselves.
    const auto* source = static_cast<const uint8_t*>(t.pPixels) + static_cast<size_t>(s.sy) * stride;
    uint32_t* target = b.pnPixels + static_cast<size_t>(s.dy) * b.nWidth + s.dx;
    if (palette)
        CopyIndexed(source, stride, target, b.nWidth, s, plain, p, palette);
    else if (texelBytes == 2)
        Copy1555(source, stride, target, b.nWidth, s, plain, p);
    else
        Copy8888(source, stride, target, b.nWidth, s, plain, p);
}

void* OffscreenBufferQVertex_DrawStrip(void* argument) {
    const auto* p = static_cast<const QVertexStripPrimitive*>(argument);
    // Nothing is drawn while no buffer is active.
    if (!p || !OffscreenBuffer_tActiveOffscreenBuffer.pnPixels) return nullptr;
    if (p->hasTexture)
        OffscreenBufferQVertex_RenderTextured(*p);
    else
        OffscreenBufferQVertex_RenderNoTexture(*p);
    return nullptr;
}

// Top-left, top-right, bottom-left, bottom-right with shared edges.
bool IsAxisAlignedQuad(const QVertex* v) {
    return v[0].fY == v[1].fY && v[2].fY == v[3].fY && v[0].fX == v[2].fX && v[1].fX == v[3].fX;
}

// Two vertices are the rectangle's corners; a filled axis-aligned quad is
// drawn as the rectangle of its first and last corner. Any other shape is
// dropped.
void* OffscreenBufferQVertex_RegisterStrip(void* argument) {
    const auto* strip = static_cast<const QVertexStrip*>(argument);
    if (!strip || !strip->ptVertices) return nullptr;
    const QVertex* v = strip->ptVertices;
    const QVertex* last = nullptr;
    // Two vertices are always taken as opposite corners. Four are accepted only when they form a
    // filled axis-aligned quad.
    if (strip->nVertices == 2)
        last = &v[1];
    else if (strip->nVertices == 4 && !strip->isLineStrip && IsAxisAlignedQuad(v))
        last = &v[3];
    if (!last) {
        Warn(&OffscreenBufferQVertex_isStripWarned, "Strip length not supported.");
        return nullptr;
    }
    QVertexStripPrimitive local;
    QVertexStripPrimitive* p = &local;
    // A list number below zero means drawing now from a stack copy. Otherwise the primitive takes
    // queue storage and is appended to that list.
    if (strip->nList >= 0) {
        p = static_cast<QVertexStripPrimitive*>(Primitive_GetNextFreePrimitive(sizeof(QVertexStripPrimitive)));
        if (!p) return nullptr;
    }
    p->tHeader = Primitive{nullptr, QVertex_eStripPrimType, 0};
    p->hasTexture = QVertex_ptActiveTexture != nullptr;
    // The texture and palette records are copied by value, so later changes to the active ones do
    // not reach a queued strip. The pixel and palette data they point to stay shared.
    p->tTexture = QVertex_ptActiveTexture ? *QVertex_ptActiveTexture : Texture{};
    p->hasPalette = QVertex_ptActivePalette != nullptr;
    p->tPalette = QVertex_ptActivePalette ? *QVertex_ptActivePalette : Palette{};
    p->nRenderFlags = strip->nRenderFlags;
    p->fU0 = v[0].fU;
    p->fV0 = v[0].fV;
    p->fX0 = v[0].fX;
    p->fY0 = v[0].fY;
    // Without the alpha flag, a fill replaces the pixels completely. Colour and alpha come from
    // the first vertex only.
    p->fAlpha = (strip->nRenderFlags & QVERTEX_FLAG_ALPHA) ? v[0].fAlpha : 1.0f;
    p->fRed = v[0].fRed;
    p->fGreen = v[0].fGreen;
    p->fBlue = v[0].fBlue;
    p->fU1 = last->fU;
    p->fV1 = last->fV;
    // The size runs from the first vertex to the last one. It is negative when the last vertex
    // lies left of or above the first, and then nothing is drawn.
    p->fWidth = last->fX - v[0].fX;
    p->fHeight = last->fY - v[0].fY;
    if (strip->nList < 0)
        OffscreenBufferQVertex_DrawStrip(p);
    else
        Primitive_AddToList(strip->nList, &p->tHeader);
    return nullptr;
}

void OffscreenBufferQVertex_Open() {
    // The warning flags are reset, so each open may warn once again.
    OffscreenBufferQVertex_isStripWarned = false;
    OffscreenBufferQVertex_isFormatWarned = false;
    RenderMode_SetMethod(OffscreenBuffer_eRenderMode, QVertex_GetRegisterStripMethod(),
                         OffscreenBufferQVertex_RegisterStrip);
    // The strip primitive type doubles as a method id, which makes DrawStrip this mode's handler
    // for queued strips.
    RenderMode_SetMethod(OffscreenBuffer_eRenderMode, QVertex_eStripPrimType, OffscreenBufferQVertex_DrawStrip);
}

void OffscreenBufferQVertex_Close() {}

}  // namespace

void OffscreenBuffer_New() {
    const int32_t mode = RenderMode_New("OffscreenBuffer");
    OffscreenBuffer_eRenderMode = mode;
    RenderMode_SetMethod(mode, Display_GetOpenMethod(), OffscreenBuffer_Open);
    RenderMode_SetMethod(mode, Display_GetCloseMethod(), OffscreenBuffer_Close);
    RenderMode_SetMethod(mode, Display_GetClearMethod(), OffscreenBuffer_Clear);
    RenderMode_SetMethod(mode, Display_GetSwapBuffersMethod(), OffscreenBuffer_SwapBuffers);
    RenderMode_SetMethod(mode, Display_GetBlitPrimitiveType(), OffscreenBuffer_Blit);
    RenderMode_SetMethod(mode, Display_GetSetClippingWindowPrimitiveType(), OffscreenBuffer_SetClippingWindow);
    OffscreenBuffer_isInitialised = true;
}

void OffscreenBuffer_Delete() {
    // Detach runs before the mode is deleted, so the display and the active mode no longer refer
    // to it.
    Detach();
    RenderMode_Delete(OffscreenBuffer_eRenderMode);
    OffscreenBuffer_eRenderMode = -1;
    OffscreenBuffer_isInitialised = false;
}

int32_t OffscreenBuffer_GetRenderMode() { return OffscreenBuffer_eRenderMode; }

void OffscreenBuffer_Alloc(OffscreenBuffer* buffer, int32_t width, int32_t height) {
    if (!buffer) return;
    buffer->nWidth = width > 0 ? width : 0;
    buffer->nHeight = height > 0 ? height : 0;
    const size_t n = static_cast<size_t>(buffer->nWidth) * static_cast<size_t>(buffer->nHeight);
    buffer->pnPixels = nullptr;
    // A zero or negative size leaves the pixels null.
    if (n == 0) return;
    buffer->pnPixels = static_cast<uint32_t*>(Mem_AllocFn(n * sizeof(uint32_t), alignof(uint32_t)));
    // Pixels start at 0, including the alpha byte, until the first Clear.
    std::memset(buffer->pnPixels, 0, n * sizeof(uint32_t));
}

void OffscreenBuffer_DeAlloc(OffscreenBuffer* buffer) {
    if (!buffer) return;
    // Freeing the active pixels detaches first, so the active record stops pointing at them.
    if (buffer->pnPixels && buffer->pnPixels == OffscreenBuffer_tActiveOffscreenBuffer.pnPixels) Detach();
    if (buffer->pnPixels) Mem_DeAlloc(buffer->pnPixels);
    buffer->pnPixels = nullptr;
}

void OffscreenBuffer_SetActiveOffscreenBuffer(const OffscreenBuffer* buffer) {
    if (!buffer) {
        Detach();
        return;
    }
    OffscreenBuffer_tActiveOffscreenBuffer = *buffer;
    // A record without pixels counts as 0 × 0, so the clip bounds and the display size are empty.
    if (!buffer->pnPixels) OffscreenBuffer_tActiveOffscreenBuffer.nWidth = OffscreenBuffer_tActiveOffscreenBuffer.nHeight = 0;
    const OffscreenBuffer& b = OffscreenBuffer_tActiveOffscreenBuffer;
    OffscreenBuffer_tActiveClippingRect =
        ClipRect{0.0f, 0.0f, static_cast<float>(b.nWidth), static_cast<float>(b.nHeight)};
    // Before OffscreenBuffer_New, only the active record and clip are set.
    if (OffscreenBuffer_eRenderMode < 0) return;
    DisplayMode mode{};
    mode.nWidth = b.nWidth;
    mode.nHeight = b.nHeight;
    mode.nBitsPerPixel = 32;
    mode.nRenderMode = OffscreenBuffer_eRenderMode;
    Display_SetBufferMode(&mode);
    OffscreenBuffer_isAttached = true;
    // A fresh copy of the slots: modules may have filled some since the mode
    // was last activated.
    RenderMode_InvalidateActiveRenderMode();
    RenderMode_SetActiveRenderMode(OffscreenBuffer_eRenderMode);
}

void OffscreenBuffer_PutPixel(int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue) {
    const OffscreenBuffer& b = OffscreenBuffer_tActiveOffscreenBuffer;
    if (!b.pnPixels) return;
    const Bounds bounds = ActiveBounds();
    if (!(x > bounds.x0 && x < bounds.x1 && y > bounds.y0 && y < bounds.y1)) return;
    // Written with the alpha byte left at 0, unlike pixels from Clear and from strips.
    b.pnPixels[static_cast<size_t>(y) * b.nWidth + x] =
        static_cast<uint32_t>(red & 0xFF) << 16 | static_cast<uint32_t>(green & 0xFF) << 8 |
        static_cast<uint32_t>(blue & 0xFF);
}

void Texture_HardwareOpen() { OffscreenBufferTexture_Open(); }
void Texture_HardwareClose() { OffscreenBufferTexture_Close(); }

void QVertex_HardwareOpen() {
    // The primitive type is made before the slots are set, because OffscreenBufferQVertex_Open
    // uses it as a method id.
    QVertex_eStripPrimType = Primitive_NewPrimType("QVertex:DrawStrip");
    OffscreenBufferQVertex_Open();
}

void QVertex_HardwareClose() {
    OffscreenBufferQVertex_Close();
    // Closed in reverse order; -1 marks the type as unregistered.
    Primitive_DeletePrimType(QVertex_eStripPrimType);
    QVertex_eStripPrimType = -1;
}
