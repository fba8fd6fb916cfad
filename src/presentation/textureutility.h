// Pixel operations for back ends that must bring texture data into the
// formats a device takes: halvings, 32-bit and 16-bit conversions, fitting a
// source rectangle into a destination of another size, splitting colour and
// alpha planes, palette expansion and the colour filter. Plain functions over
// caller-owned buffers; only the gamma table is kept.
#pragma once
#include <cstdint>

struct TextureFilterContext;

// Fits and conversions: every destination pixel (j, i) of dstWidth x dstHeight
// is the converted source pixel (x + j, y + i) while j and i lie below the
// usable source size, else 0. Without a rectangle {x, y, w, h} the whole
// source is used; with one the usable size is min(source - start, w or h). A
// start outside the source gives padding only. Rows are the widths apart.
// Each returns the rows written (dstHeight).
int32_t TextureUtility_ConvertARGB1555ToARGB8888(uint32_t* dst, int32_t dstWidth, int32_t dstHeight,
                                                 const uint16_t* src, int32_t srcWidth, int32_t srcHeight,
                                                 const int32_t* rect);
int32_t TextureUtility_ConvertRGB565ToARGB8888(uint32_t* dst, int32_t dstWidth, int32_t dstHeight, const uint16_t* src,
                                               int32_t srcWidth, int32_t srcHeight, const int32_t* rect);
int32_t TextureUtility_ConvertARGB8888ToARGB1555(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t unused,
                                                 const uint32_t* src, int32_t srcWidth, int32_t srcHeight,
                                                 const int32_t* rect);
int32_t TextureUtility_ConvertARGB8888ToRGB565(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t unused,
                                               const uint32_t* src, int32_t srcWidth, int32_t srcHeight,
                                               const int32_t* rect);
int32_t TextureUtility_ConvertARGB8888ToARGB4444(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t unused,
                                                 const uint32_t* src, int32_t srcWidth, int32_t srcHeight,
                                                 const int32_t* rect);
int32_t TextureUtility_Fit32bitTexture(uint32_t* dst, int32_t dstWidth, int32_t dstHeight, const uint32_t* src,
                                       int32_t srcWidth, int32_t srcHeight, const int32_t* rect);
int32_t TextureUtility_Fit16bitTexture(uint16_t* dst, int32_t dstWidth, int32_t dstHeight, const uint16_t* src,
                                       int32_t srcWidth, int32_t srcHeight, const int32_t* rect);
int32_t TextureUtility_Fit8bitTexture(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, const uint8_t* src,
                                      int32_t srcWidth, int32_t srcHeight, const int32_t* rect);
// Indices through a palette of 4-byte entries {blue, green, red, unused};
// alpha from the alpha plane, or without one 0xFF for every index but 0.
int32_t TextureUtility_ConvertARGB88ToARGB8888(uint32_t* dst, int32_t dstWidth, int32_t dstHeight,
                                               const uint8_t* indices, const uint8_t* alpha, const uint8_t* palette,
                                               int32_t srcWidth, int32_t srcHeight, const int32_t* rect);
// Byte k of each pixel from source stream k to destination stream k, each
// stream with its own byte step.
int32_t TextureUtility_FitInterleavedARGB8888(uint8_t* const dst[4], const int32_t dstStep[4], int32_t dstWidth,
                                              int32_t dstHeight, const uint8_t* const src[4], const int32_t srcStep[4],
                                              int32_t srcWidth, int32_t srcHeight, const int32_t* rect);
// An alpha plane of one byte a pixel and a colour plane of red, green, blue.
int32_t TextureUtility_ConvertARGB8888ToRGB888WithAlpha8(uint8_t* dstAlpha, uint8_t* dstColour, int32_t dstWidth,
                                                         int32_t dstHeight, const uint32_t* src, int32_t srcWidth,
                                                         int32_t srcHeight, const int32_t* rect);
int32_t TextureUtility_FitRGB888WithAlpha8(uint8_t* dstAlpha, uint8_t* dstColour, int32_t dstWidth, int32_t dstHeight,
                                           const uint8_t* srcAlpha, const uint8_t* srcColour, int32_t srcWidth,
                                           int32_t srcHeight, const int32_t* rect);

// Halvings (odd last rows and columns dropped), rounded as noted.
void TextureUtility_ShrinkToHalf8(uint8_t* dst, const uint8_t* src, int32_t width, int32_t height);
void TextureUtility_ShrinkToHalf32(uint32_t* dst, const uint32_t* src, int32_t width, int32_t height);
// Colours weighted by alpha.
void TextureUtility_ShrinkToHalf32HighQuality(uint32_t* dst, const uint32_t* src, int32_t width, int32_t height);
void TextureUtility_ShrinkToHalfHeight32(uint32_t* dst, const uint32_t* src, int32_t width, int32_t height);
void TextureUtility_ShrinkToHalfWidth32(uint32_t* dst, const uint32_t* src, int32_t width, int32_t height);

// The gamma curve: 256 entries and the gamma they were built for (-1: none yet).
extern float TextureUtility_avGammaLookup[256];
extern float TextureUtility_vGamma;
void TextureUtility_UpdateGammaLookup(const TextureFilterContext* context);
// Colours through the gamma table, scales and offsets, clamped; alpha kept.
void TextureUtility_FilterARGB8888(uint32_t* dst, const uint32_t* src, int32_t width, int32_t height,
                                   const TextureFilterContext* context);
void TextureUtility_ValidateMacros();
