// Writers of sprite files ("VANE" types 7 and 9 with per-frame advances and
// offsets and an optional tile-map block) and font containers (a "FONT"
// chunk container), for tests, fuzz seeds and sample data.
#pragma once
#include <cstdint>
#include <vector>

#include "mkdata/texwriter.h"

struct MkSpriteFrame {
    MkTexture tTexture;  // size, format (type 9), flags (type 9), pixels
    int32_t nAdvance = 0;
    int32_t nXOffset = 0;
    int32_t nYOffset = 0;
};

struct MkSprite {
    int32_t nType = 7;
    int32_t nFormat = 2;  // the header's own format word
    int32_t nWidth = -1;  // common size; -1: the first frame's
    int32_t nHeight = -1;
    bool hasPalette = false;
    MkPalette tPalette;
    std::vector<MkSpriteFrame> atFrames;
    // A tile-map block when columns > 0: tiles row by row (frame number + 1).
    int32_t nColumns = 0;
    int32_t nRows = 0;
    std::vector<uint8_t> anTiles;
};

struct MkGlyph {
    uint16_t nCode;  // code-page-1252 byte with TRAN, else the character code
    int32_t nWidth = 0;
    int32_t nAdvance = 0;
    int32_t nTexture = 0;
};

struct MkFont {
    int32_t nProportional = 1;  // 0: fixed pitch
    int32_t nSpace = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    bool isTran = true;  // "TRAN" by byte, else "TRN2" by code
    std::vector<MkGlyph> atGlyphs;
    std::vector<MkTexture> atTextures;  // each a "TEXH" and "BODY" pair
};

std::vector<uint8_t> MkSprite_Write(const MkSprite& sprite);
std::vector<uint8_t> MkFont_Write(const MkFont& font);
