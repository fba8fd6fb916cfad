/*
 * Implements the pixel operations declared in textureutility.h over buffers the caller owns. The
 * fits and conversions go through ForEachPixel, which maps each destination pixel to a source
 * index, or to PADDING, from the optional rectangle. Fit then writes either the converted pixel or
 * 0. The planar variants use FitInterleavedARGB8888, which copies byte streams with separate
 * steps. The 2x2 halvings share ForEachQuad. The only shared state is the gamma table, which
 * FilterARGB8888 refreshes through UpdateGammaLookup before every use, so no call order is needed.
 */
#include "presentation/textureutility.h"

#include <cmath>
#include <cstddef>

#include "presentation/texture.h"

float TextureUtility_avGammaLookup[256];
// The clamped gamma (at least 0.0001) that the table was last built for; UpdateGammaLookup
// compares the context's gamma with it to skip rebuilding.
float TextureUtility_vGamma = -1.0f;

namespace {

// Marks a destination pixel that has no source pixel; every caller writes 0 there instead of
// reading the source.
constexpr size_t PADDING = static_cast<size_t>(-1);

// The shared rectangle rule: fn(destination index, source index) for every
// destination pixel, the source index PADDING where the usable source ends.
template <typename Fn>
int32_t ForEachPixel(int32_t dstWidth, int32_t dstHeight, int32_t srcWidth, int32_t srcHeight, const int32_t* rect,
                     Fn fn) {
    // An empty destination writes nothing, yet a positive height is still returned: width 0 and
    // height 4 give 4.
    if (dstWidth <= 0 || dstHeight <= 0) return dstHeight > 0 ? dstHeight : 0;
    // Negative source sizes count as 0, which leaves no usable area, so every destination pixel
    // becomes padding.
    const int64_t sw = srcWidth > 0 ? srcWidth : 0;
    const int64_t sh = srcHeight > 0 ? srcHeight : 0;
    int64_t x = 0, y = 0, usableWidth = sw, usableHeight = sh;
    if (rect) {
        x = rect[0];
        y = rect[1];
        // A start outside the source gives padding only, so no source read can begin past its end.
        if (x < 0 || y < 0 || x >= sw || y >= sh) {
            usableWidth = usableHeight = 0;
        } else {
            // The usable size is the smaller of what is left of the source and the rectangle's
            // size; a negative rectangle size makes it negative, which again means padding only.
            usableWidth = sw - x < rect[2] ? sw - x : rect[2];
            usableHeight = sh - y < rect[3] ? sh - y : rect[3];
        }
    }
    for (int64_t i = 0; i < dstHeight; ++i) {
        const size_t row = static_cast<size_t>(i) * static_cast<size_t>(dstWidth);
        for (int64_t j = 0; j < dstWidth; ++j) {
            const bool inside = j < usableWidth && i < usableHeight;
            // Destination rows are dstWidth apart and source rows are sw apart, computed in 64
            // bits. Example: destination 4x2, source 3x3, rect {1,1,5,5} gives a usable 2x2 area;
            // row 0 reads indices 4 and 5, row 1 reads 7 and 8, and columns 2 and 3 are padding.
            fn(row + static_cast<size_t>(j), inside ? static_cast<size_t>((y + i) * sw + x + j) : PADDING);
        }
    }
    return dstHeight;
}

template <typename Dst, typename Src, typename Convert>
int32_t Fit(Dst* dst, int32_t dstWidth, int32_t dstHeight, const Src* src, int32_t srcWidth, int32_t srcHeight,
            const int32_t* rect, Convert convert) {
    return ForEachPixel(dstWidth, dstHeight, srcWidth, srcHeight, rect, [&](size_t d, size_t s) {
        dst[d] = s == PADDING ? Dst{0} : static_cast<Dst>(convert(src[s]));
    });
}

uint32_t Top(uint32_t pixel, int32_t shift, int32_t bits) { return ((pixel >> shift) & 0xFF) >> (8 - bits); }

uint32_t Channel(uint32_t pixel, int32_t shift) { return (pixel >> shift) & 0xFF; }

uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

}  // namespace

int32_t TextureUtility_ConvertARGB1555ToARGB8888(uint32_t* dst, int32_t dstWidth, int32_t dstHeight,
                                                 const uint16_t* src, int32_t srcWidth, int32_t srcHeight,
                                                 const int32_t* rect) {
    return Fit(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, rect, [](uint32_t p) {
        // Alpha becomes 0xFF or 0 from the top bit; each 5-bit channel is shifted up 3 without
        // filling the low bits, so 31 becomes 248.
        return Pack(p & 0x8000 ? 0xFF : 0, ((p >> 10) & 31) << 3, ((p >> 5) & 31) << 3, (p & 31) << 3);
    });
}

int32_t TextureUtility_ConvertRGB565ToARGB8888(uint32_t* dst, int32_t dstWidth, int32_t dstHeight, const uint16_t* src,
                                               int32_t srcWidth, int32_t srcHeight, const int32_t* rect) {
    return Fit(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, rect, [](uint32_t p) {
        // Alpha is always 0xFF; green has 6 bits and shifts up 2, so 63 becomes 252.
        return Pack(0xFF, ((p >> 11) & 31) << 3, ((p >> 5) & 63) << 2, (p & 31) << 3);
    });
}

int32_t TextureUtility_ConvertARGB8888ToARGB1555(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t /*unused*/,
                                                 const uint32_t* src, int32_t srcWidth, int32_t srcHeight,
                                                 const int32_t* rect) {
    return Fit(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, rect, [](uint32_t p) {
        // Any nonzero alpha sets the opaque bit, so alpha 1 is opaque; each colour keeps its top 5
        // bits.
        return (p >> 24 ? 0x8000u : 0u) | Top(p, 16, 5) << 10 | Top(p, 8, 5) << 5 | Top(p, 0, 5);
    });
}

int32_t TextureUtility_ConvertARGB8888ToRGB565(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t /*unused*/,
                                               const uint32_t* src, int32_t srcWidth, int32_t srcHeight,
                                               const int32_t* rect) {
    // Green keeps its top 5 bits in bits 6 to 10, so bit 5 of the result is always 0.
    return Fit(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, rect,
               [](uint32_t p) { return Top(p, 16, 5) << 11 | Top(p, 8, 5) << 6 | Top(p, 0, 5); });
}

int32_t TextureUtility_ConvertARGB8888ToARGB4444(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t /*unused*/,
                                                 const uint32_t* src, int32_t srcWidth, int32_t srcHeight,
                                                 const int32_t* rect) {
    return Fit(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, rect, [](uint32_t p) {
        // Adding 15 before keeping the top 4 bits rounds alpha up, so only alpha 0 maps to 0:
        // alpha 1 gives 1, and 241 is clamped from 256 to 255, giving 15.
        const uint32_t a = Channel(p, 24) + 15;
        return (a > 255 ? 255u : a) >> 4 << 12 | Top(p, 16, 4) << 8 | Top(p, 8, 4) << 4 | Top(p, 0, 4);
    });
}

int32_t TextureUtility_Fit32bitTexture(uint32_t* dst, int32_t dstWidth, int32_t dstHeight, const uint32_t* src,
                                       int32_t srcWidth, int32_t srcHeight, const int32_t* rect) {
    return Fit(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, rect, [](uint32_t p) { return p; });
}

int32_t TextureUtility_Fit16bitTexture(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, const uint16_t* src,
                                       int32_t srcWidth, int32_t srcHeight, const int32_t* rect) {
    return Fit(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, rect, [](uint16_t p) { return p; });
}

int32_t TextureUtility_Fit8bitTexture(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, const uint8_t* src,
                                      int32_t srcWidth, int32_t srcHeight, const int32_t* rect) {
    return Fit(dst, dstWidth, dstHeight, src, srcWidth, srcHeight, rect, [](uint8_t p) { return p; });
}

int32_t TextureUtility_ConvertARGB88ToARGB8888(uint32_t* dst, int32_t dstWidth, int32_t dstHeight,
                                               const uint8_t* indices, const uint8_t* alpha, const uint8_t* palette,
                                               int32_t srcWidth, int32_t srcHeight, const int32_t* rect) {
    return ForEachPixel(dstWidth, dstHeight, srcWidth, srcHeight, rect, [&](size_t d, size_t s) {
        if (s == PADDING) {
            dst[d] = 0;
            return;
        }
        // Each palette entry is 4 bytes, so index 3 reads bytes 12 to 14 as blue, green, red.
        const uint8_t* c = palette + 4 * size_t{indices[s]};
        const uint32_t a = alpha ? alpha[s] : (indices[s] ? 0xFFu : 0u);
        dst[d] = Pack(a, c[2], c[1], c[0]);
    });
}

int32_t TextureUtility_FitInterleavedARGB8888(uint8_t* const dst[4], const int32_t dstStep[4], int32_t dstWidth,
                                              int32_t dstHeight, const uint8_t* const src[4], const int32_t srcStep[4],
                                              int32_t srcWidth, int32_t srcHeight, const int32_t* rect) {
    return ForEachPixel(dstWidth, dstHeight, srcWidth, srcHeight, rect, [&](size_t d, size_t s) {
        for (int32_t k = 0; k < 4; ++k)
            dst[k][d * static_cast<size_t>(dstStep[k])] = s == PADDING ? 0 : src[k][s * static_cast<size_t>(srcStep[k])];
    });
}

int32_t TextureUtility_ConvertARGB8888ToRGB888WithAlpha8(uint8_t* dstAlpha, uint8_t* dstColour, int32_t dstWidth,
                                                         int32_t dstHeight, const uint32_t* src, int32_t srcWidth,
                                                         int32_t srcHeight, const int32_t* rect) {
    // Memory order of a 32-bit pixel: blue, green, red, alpha.
    const auto* bytes = reinterpret_cast<const uint8_t*>(src);
    // The colour plane gets red, green, blue in that order, 3 bytes a pixel, while alpha gets 1
    // byte.
    uint8_t* const to[4] = {dstAlpha, dstColour, dstColour + 1, dstColour + 2};
    const int32_t toStep[4] = {1, 3, 3, 3};
    const uint8_t* const from[4] = {bytes + 3, bytes + 2, bytes + 1, bytes};
    const int32_t fromStep[4] = {4, 4, 4, 4};
    return TextureUtility_FitInterleavedARGB8888(to, toStep, dstWidth, dstHeight, from, fromStep, srcWidth, srcHeight,
                                                 rect);
}

int32_t TextureUtility_FitRGB888WithAlpha8(uint8_t* dstAlpha, uint8_t* dstColour, int32_t dstWidth, int32_t dstHeight,
                                           const uint8_t* srcAlpha, const uint8_t* srcColour, int32_t srcWidth,
                                           int32_t srcHeight, const int32_t* rect) {
    uint8_t* const to[4] = {dstAlpha, dstColour, dstColour + 1, dstColour + 2};
    const uint8_t* const from[4] = {srcAlpha, srcColour, srcColour + 1, srcColour + 2};
    // Source and destination use the same layout, so one step table serves both.
    const int32_t step[4] = {1, 3, 3, 3};
    return TextureUtility_FitInterleavedARGB8888(to, step, dstWidth, dstHeight, from, step, srcWidth, srcHeight, rect);
}

namespace {

// fn(destination index, the four source indices: top-left, top-right,
// bottom-left, bottom-right) over the halved size.
template <typename Fn>
void ForEachQuad(int32_t width, int32_t height, Fn fn) {
    // Halved sizes round down, which drops an odd last row and column; source rows stay `width`
    // apart and destination rows are w apart.
    const int32_t w = width > 0 ? width / 2 : 0;
    const int32_t h = height > 0 ? height / 2 : 0;
    const size_t stride = static_cast<size_t>(width);
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j) {
            const size_t s = 2 * static_cast<size_t>(i) * stride + 2 * static_cast<size_t>(j);
            fn(static_cast<size_t>(i) * static_cast<size_t>(w) + static_cast<size_t>(j), s, s + 1, s + stride,
               s + stride + 1);
        }
}

}  // namespace

void TextureUtility_ShrinkToHalf8(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height) {
    ForEachQuad(width, height, [&](size_t d, size_t a, size_t b, size_t c, size_t e) {
        // The +2 rounds the average of four to the nearest: 1, 2, 2, 2 sum to 7, and (7 + 2) >> 2
        // gives 2.
        dst[d] = static_cast<uint8_t>((src[a] + src[b] + src[c] + src[e] + 2) >> 2);
    });
}

void TextureUtility_ShrinkToHalf32(uint32_t* dst, const uint32_t* src, int32_t width, int32_t height) {
    ForEachQuad(width, height, [&](size_t d, size_t a, size_t b, size_t c, size_t e) {
        uint32_t out = 0;
        // All four bytes, alpha included, are averaged separately; the largest sum, 1020 + 2,
        // cannot carry into the next byte.
        for (int32_t shift = 0; shift < 32; shift += 8) {
            const uint32_t sum =
                Channel(src[a], shift) + Channel(src[b], shift) + Channel(src[c], shift) + Channel(src[e], shift);
            out |= ((sum + 2) >> 2) << shift;
        }
        dst[d] = out;
    });
}

void TextureUtility_ShrinkToHalf32HighQuality(uint32_t* dst, const uint32_t* src, int32_t width, int32_t height) {
    ForEachQuad(width, height, [&](size_t d, size_t a, size_t b, size_t c, size_t e) {
        const uint32_t p[4] = {src[a], src[b], src[c], src[e]};
        float weight[4];
        float total = 0.0f;
        for (int32_t k = 0; k < 4; ++k) total += weight[k] = static_cast<float>(Channel(p[k], 24)) / 255.0f;
        // The new alpha is the rounded mean of the four alphas, because 63.75 is 255 / 4. Example:
        // alphas 255, 0, 0, 0 give total 1 and alpha 64, and the colour is that one pixel's
        // colour.
        uint32_t out = static_cast<uint32_t>(total * 63.75f + 0.5f) << 24;
        // When all four alphas are 0, the colour bytes stay 0 and no division by zero happens.
        if (total > 0.0f)
            for (int32_t shift = 0; shift < 24; shift += 8) {
                float sum = 0.0f;
                for (int32_t k = 0; k < 4; ++k) sum += weight[k] * static_cast<float>(Channel(p[k], shift));
                const auto v = static_cast<uint32_t>(sum / total + 0.5f);
                // Clamped because float rounding of the weighted mean could exceed 255.
                out |= (v > 255 ? 255u : v) << shift;
            }
        dst[d] = out;
    });
}

void TextureUtility_ShrinkToHalfHeight32(uint32_t* dst, const uint32_t* src, int32_t width, int32_t height) {
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    const int32_t h = height > 0 ? height / 2 : 0;
    for (int32_t i = 0; i < h; ++i)
        for (size_t j = 0; j < w; ++j) {
            // Pairs of rows are averaged with rounding up on .5; the width is kept, and an odd
            // last row is dropped.
            const uint32_t up = src[2 * static_cast<size_t>(i) * w + j];
            const uint32_t down = src[(2 * static_cast<size_t>(i) + 1) * w + j];
            uint32_t out = 0;
            for (int32_t shift = 0; shift < 32; shift += 8)
                out |= ((Channel(up, shift) + Channel(down, shift) + 1) >> 1) << shift;
            dst[static_cast<size_t>(i) * w + j] = out;
        }
}

void TextureUtility_ShrinkToHalfWidth32(uint32_t* dst, const uint32_t* src, int32_t width, int32_t height) {
    const size_t w = width > 0 ? static_cast<size_t>(width) : 0;
    const size_t half = w / 2;
    const int32_t h = height > 0 ? height : 0;
    for (int32_t i = 0; i < h; ++i)
        for (size_t j = 0; j < half; ++j) {
            // Pairs of columns are averaged; source rows are w apart and destination rows half
            // apart, and an odd last column is dropped.
            const uint32_t left = src[static_cast<size_t>(i) * w + 2 * j];
            const uint32_t right = src[static_cast<size_t>(i) * w + 2 * j + 1];
            uint32_t out = 0;
            for (int32_t shift = 0; shift < 32; shift += 8)
                out |= ((Channel(left, shift) + Channel(right, shift) + 1) >> 1) << shift;
            dst[static_cast<size_t>(i) * half + j] = out;
        }
}

void TextureUtility_UpdateGammaLookup(const TextureFilterContext* context) {
    // Returns early when there is no context or the gamma equals the one already built.
    if (!context || context->fGamma == TextureUtility_vGamma) return;
    float gamma = context->fGamma;
    // Gammas that are zero, negative or NaN are raised to 0.0001, which keeps 1 / gamma finite.
    if (!(gamma > 0.0001f)) gamma = 0.0001f;
    TextureUtility_vGamma = gamma;
    // Entries are (i / 256)^(1 / gamma) * 256, in the range 0 to below 256; gamma 2 maps 64 to
    // 128.
    const double exponent = 1.0 / static_cast<double>(gamma);
    // pow under the process's rounding mode can miss exact results; gamma 1
    // must stay the identity.
    for (int32_t i = 0; i < 256; ++i)
        TextureUtility_avGammaLookup[i] =
            exponent == 1.0 ? static_cast<float>(i)
                            : static_cast<float>(std::pow(static_cast<double>(i) / 256.0, exponent) * 256.0);
}

void TextureUtility_FilterARGB8888(uint32_t* dst, const uint32_t* src, int32_t width, int32_t height,
                                   const TextureFilterContext* context) {
    // Without a context or with an empty size, dst is left untouched.
    if (!context || width <= 0 || height <= 0) return;
    TextureUtility_UpdateGammaLookup(context);
    // Index k is the channel at bits 8k: 0 is blue, 1 green, 2 red.
    const float scale[3] = {context->fBlueScale, context->fGreenScale, context->fRedScale};
    const float offset[3] = {context->fBlueOffset, context->fGreenOffset, context->fRedOffset};
    // Per channel, what each value becomes.
    uint32_t table[3][256];
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t c = 0; c < 256; ++c) {
            float v = TextureUtility_avGammaLookup[c] / 255.0f * scale[k] + offset[k];
            v = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
            // Entries are stored already shifted, so the pixel loop only ORs them together.
            // Example: gamma 1, scale 0.5, offset 0.25, value 255 gives 0.75, which becomes 191.
            table[k][c] = static_cast<uint32_t>(v * 255.0f) << (8 * k);
        }
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = src[i];
        // Each pixel is read before its own slot is written, so dst may be src; alpha passes
        // unchanged.
        dst[i] = (p & 0xFF000000u) | table[2][Channel(p, 16)] | table[1][Channel(p, 8)] | table[0][Channel(p, 0)];
    }
}

// Empty: it has nothing to check.
void TextureUtility_ValidateMacros() {}
