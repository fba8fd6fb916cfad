// Writers of sprite files ("VANE" types 7 and 9 with per-frame advances and
// offsets and an optional tile-map block) and font containers (a "FONT"
// chunk container), for tests, fuzz seeds and sample data.
#pragma once
#include <cstdint>
#include <string>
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
    int32_t nX = -1;  // place in the texture; -1: side by side in code order
    int32_t nY = 0;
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

// Text descriptions, the input of vaq2-pack's "sprite" and "font" entries.
// Empty on success, else the fault ("LINE: ...").
//
// A sprite: statements as in the texture descriptions (texwriter.h):
//   type 7|9             the file type (default 7)
//   format N             the frames' pixel format (default 3; 1 with a palette)
//   size W H             the common size (default the first frame's)
//   palette 0xRRGGBB...  (repeatable, appended) an embedded palette; the
//                        frames' pixels are its colour indices
//   frame [ADVANCE [X Y]]  begins a frame: its advance (default its width)
//                        and drawing offset
//   row V...             the frame's next pixel row, as long as its first
//   tilemap COLUMNS ROWS a tile-map block, every cell empty, then
//   tiles T...           (repeatable) its cells row by row: frame number + 1
std::string MkSprite_FromText(const std::string& text, std::vector<uint8_t>* image);
// A font: a glyph table. "#" begins a comment outside a glyph's rows.
//   height N             the glyphs' height, first
//   space N              the space width (default half the height, rounded up)
//   fixed                fixed pitch (default proportional)
//   texture W H FORMAT   one texture of that size and pixel format (2: 16
//                        bits, 3: 32 bits) with the glyphs in rows, left to
//                        right, a pixel apart (default: side by side, 32 bits)
//   char CODE            a glyph, then its N rows of '.' (clear) and '#'
//                        (set), all as wide; CODE is one character standing
//                        for itself or an integer of two or more digits
// Codes up to 255 are code-page-1252 bytes written in a byte table; a font
// with a larger code is written with a table of codes instead. Each glyph
// advances its width + 1; the glyphs sit side by side in one texture.
std::string MkFont_FromText(const std::string& text, std::vector<uint8_t>* image);
