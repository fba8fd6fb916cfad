// A writer of Targa images of every kind the reader takes, so that tests and
// fuzz seeds make their images instead of keeping binaries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct MkTgaImage {
    int32_t nType = 2;  // 1, 2, 3 plain; 9, 10, 11 run-length encoded
    int32_t nPixelBits = 32;  // 8, 15, 16, 24 or 32
    int32_t nDescriptor = 0;  // bit 5: rows top to bottom; no interleave
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    // Top row first: 0xAARRGGBB colours, or colour-map indices for types 1 and 9.
    std::vector<uint32_t> anPixels;
    // Written when not empty: entries from nMapFirst on, as 0xAARRGGBB.
    std::vector<uint32_t> anMap;
    int32_t nMapFirst = 0;
    int32_t nMapBits = 24;
    std::string zId;
};

// The image's bytes. Colours are cut to the pixel size: 8 bits keep the blue
// channel, 15 and 16 bits five bits of each colour.
std::vector<uint8_t> MkTga_Write(const MkTgaImage& image);
