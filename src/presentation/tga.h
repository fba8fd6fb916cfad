// Targa images: decoded into 32-bit pixels for the texture layer, and written
// back out as 32-bit images (the project's image writer).
#pragma once
#include <cstddef>
#include <cstdint>

// Decoded images hold at most this many pixels.
constexpr int64_t TGA_MAX_PIXELS = 16777216;
constexpr int32_t TGA_COLOR_MAP_SIZE = 16384;

void TGA_Open();
void TGA_Close();

// Loads the resource, decodes it and flushes it: *pixels is a new block of
// width x height 0xAARRGGBB words, row 0 at the top, from the tracked
// allocator and owned by the caller. Returns 1. Every failure is fatal.
int32_t TGA_Read(uint32_t** pixels, int32_t* width, int32_t* height, const char* name);
// Writes a 32-bit, bottom-up image. Returns 0; a file that cannot be opened or
// written, or a size the header cannot hold, is fatal.
int32_t TGA_Write(const char* name, const uint32_t* pixels, int32_t width, int32_t height);

// The checks TGA_Read makes before it decodes, on an image in memory: null when
// it can be decoded, else why not (the text the fatal error shows; `name` is
// the file named in it). Sets the size on success. Reads only the size bytes.
const char* TGA_Check(const uint8_t* data, size_t size, const char* name, int32_t* width, int32_t* height);
// Decodes an image that passed TGA_Check into width x height words.
void TGA_Decode(const uint8_t* data, size_t size, uint32_t* pixels);
