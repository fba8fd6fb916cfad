// Writers of the texture layer's files (".tex" textures, palettes, texture
// sets), so that tests, fuzz seeds and sample data make them instead of
// keeping binaries, and the text descriptions vaq2-pack turns into them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A ".tex" file. Pixels are written top row first, each with the format's
// size (format 2: 16 bits, 3: 32 bits, any other: 8 bits), rows padded with
// zeros to the bytes per row; missing pixels are 0.
struct MkTexture {
    int32_t nType = 2;  // 2 or 11
    int32_t nFormat = 3;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nBytesPerRow = -1;  // -1: width x pixel size
    int32_t nOption = 0;
    uint32_t nFlags = 0;  // type 11 only
    std::vector<uint32_t> anPixels;
};

// A palette file; colours are 0xRRGGBB, missing ones 0.
struct MkPalette {
    int32_t nType = 3;
    int32_t nCount = 256;
    std::vector<uint32_t> anColours;
};

// A texture-set file ("VANE" type 7 or 9) with an optional embedded palette.
struct MkTextureSet {
    int32_t nType = 7;
    int32_t nOption = 0;
    int32_t nFormat = 2;  // the header's own format word
    bool hasPalette = false;
    MkPalette tPalette;
    // Each texture's format is written in type-9 entries only.
    std::vector<MkTexture> atTextures;
};

int32_t MkTexture_PixelBytes(int32_t format);
int32_t MkTexture_BytesPerRow(const MkTexture& texture);
std::vector<uint8_t> MkTexture_Write(const MkTexture& texture);
std::vector<uint8_t> MkPalette_Write(const MkPalette& palette);
std::vector<uint8_t> MkTextureSet_Write(const MkTextureSet& set);

// A texture as a "TEXH" chunk's data and a "BODY" chunk's data.
std::vector<uint8_t> MkTexture_ChunkHeader(const MkTexture& texture);
std::vector<uint8_t> MkTexture_ChunkBody(const MkTexture& texture);
// A TVF image: a "TVFF" container of the type (four characters) holding the
// chunks in order.
struct MkChunk {
    std::string zId;  // four characters
    std::vector<uint8_t> atData;
};
std::vector<uint8_t> MkChunks_Write(const std::vector<MkChunk>& chunks, const char* type = "TEXS");

// Statement descriptions: one statement a line, a keyword and integers
// (decimal or 0x-hexadecimal); "#" comments out the rest of the line. Calls fn
// for each statement; the first fault stops the walk and comes back as
// "LINE: fault".
using MkStatementFn = std::function<std::string(const std::string& keyword, const std::vector<int64_t>& values)>;
std::string MkText_Statements(const std::string& text, const MkStatementFn& fn);
// Empty when exactly n values were given, else the fault.
std::string MkText_Expect(const std::vector<int64_t>& values, size_t n, const std::string& keyword);
bool MkText_Integer(const std::string& word, int64_t* value);

// Text descriptions: one statement a line, "#" comments, integers decimal or
// 0x-hexadecimal.
//   texture: type 2|11, format N, size W H, bytesperrow N, option N,
//            flags N, pixels V... (repeatable, appended)
//   palette: type N, count N, colours 0xRRGGBB... (repeatable, appended)
// Empty on success, else the fault ("LINE: ...").
std::string MkTexture_FromText(const std::string& text, std::vector<uint8_t>* image);
std::string MkPalette_FromText(const std::string& text, std::vector<uint8_t>* image);
