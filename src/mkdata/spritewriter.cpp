#include "mkdata/spritewriter.h"

#include <cstring>

#include "mkdata/mkbytes.h"

namespace {

constexpr size_t SPRITE_HEADER = 52;

void Put32(std::vector<uint8_t>* image, size_t at, int32_t value) {
    for (size_t i = 0; i < 4; ++i) (*image)[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}
void Put16(std::vector<uint8_t>* image, size_t at, int32_t value) {
    for (size_t i = 0; i < 2; ++i) (*image)[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

}  // namespace

// The texture-set writer lays out header, entries, palette and pixels; the
// sprite fields it leaves zero are filled in after.
std::vector<uint8_t> MkSprite_Write(const MkSprite& sprite) {
    MkTextureSet set;
    set.nType = sprite.nType;
    set.nFormat = sprite.nFormat;
    set.hasPalette = sprite.hasPalette;
    set.tPalette = sprite.tPalette;
    for (const MkSpriteFrame& f : sprite.atFrames) set.atTextures.push_back(f.tTexture);
    std::vector<uint8_t> image = MkTextureSet_Write(set);
    if (sprite.nWidth >= 0) Put32(&image, 40, sprite.nWidth);
    if (sprite.nHeight >= 0) Put32(&image, 44, sprite.nHeight);
    const bool wide = sprite.nType == 7;
    for (size_t i = 0; i < sprite.atFrames.size(); ++i) {
        const MkSpriteFrame& f = sprite.atFrames[i];
        const size_t e = SPRITE_HEADER + i * (wide ? 40 : 32);
        if (wide) {
            Put32(&image, e + 16, f.nAdvance);
            Put32(&image, e + 32, f.nXOffset);
            Put32(&image, e + 36, f.nYOffset);
        } else {
            Put16(&image, e + 14, f.nAdvance);
            Put16(&image, e + 22, f.nXOffset);
            Put16(&image, e + 24, f.nYOffset);
        }
    }
    if (sprite.nColumns > 0) {
        Put32(&image, 28, static_cast<int32_t>(image.size()));
        MkBytes block;
        for (int32_t i = 0; i < 4; ++i) block.U32(0);
        block.I32(sprite.nColumns);
        block.I32(sprite.nRows);
        for (int32_t i = 0; i < sprite.nColumns * sprite.nRows; ++i) {
            for (int32_t k = 0; k < 16; ++k)
                block.U8(k == 12 && static_cast<size_t>(i) < sprite.anTiles.size() ? sprite.anTiles[i] : 0);
        }
        image.insert(image.end(), block.atData.begin(), block.atData.end());
    }
    return image;
}

std::vector<uint8_t> MkFont_Write(const MkFont& font) {
    const auto n = static_cast<int32_t>(font.atGlyphs.size());
    MkBytes header;
    header.I32(font.nProportional);
    header.I32(n);
    header.I32(0);
    header.I32(font.nSpace);
    header.I32(font.nWidth);
    header.I32(font.nHeight);
    MkBytes codes;
    if (font.isTran) {
        std::vector<int16_t> table(256, 0);
        for (int32_t i = 0; i < n; ++i) table[font.atGlyphs[i].nCode & 0xFF] = static_cast<int16_t>(i + 1);
        for (int16_t v : table) codes.I16(v);
    } else {
        for (const MkGlyph& g : font.atGlyphs) codes.U16(g.nCode);
    }
    MkBytes frames;
    int32_t x = 0;
    for (const MkGlyph& g : font.atGlyphs) {
        const float textureWidth = font.atTextures.empty() || font.atTextures[0].nWidth == 0
                                       ? 1.0f
                                       : static_cast<float>(font.atTextures[0].nWidth);
        frames.U32(0);
        frames.F32(static_cast<float>(x) / textureWidth);
        frames.F32(0.0f);
        frames.F32(static_cast<float>(x + g.nWidth) / textureWidth);
        frames.F32(1.0f);
        frames.I16(static_cast<int16_t>(g.nTexture));
        frames.I16(static_cast<int16_t>(g.nWidth));
        frames.I16(static_cast<int16_t>(font.nHeight));
        frames.I16(static_cast<int16_t>(g.nAdvance));
        for (int32_t k = 0; k < 6; ++k) frames.U8(0);
        frames.I16(0);
        frames.I16(0);
        frames.I16(0);
        x += g.nWidth;
    }
    std::vector<MkChunk> chunks = {{"FNTH", header.atData},
                                   {font.isTran ? "TRAN" : "TRN2", codes.atData},
                                   {"ANMF", frames.atData}};
    for (const MkTexture& t : font.atTextures) {
        chunks.push_back({"TEXH", MkTexture_ChunkHeader(t)});
        chunks.push_back({"BODY", MkTexture_ChunkBody(t)});
    }
    return MkChunks_Write(chunks, "FONT");
}
