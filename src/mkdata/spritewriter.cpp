/*
 * Turns sprite and font descriptions into images. MkSprite_FromText parses statements into an
 * MkSprite and fills in defaults such as format and advances. MkSprite_Write then has the
 * texture-set writer lay out the image, patches the sprite-only fields over it, and appends an
 * optional tile map block. MkFont_FromText reads lines where each "char" statement is followed by
 * '.'/'#' bitmap rows. It places the glyphs in one texture, either as a strip or wrapped on a
 * sheet, draws them, and MkFont_Write emits FNTH, ANMF, code-table and texture chunks in a FONT
 * form.
 */
#include "mkdata/spritewriter.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "mkdata/mkbytes.h"

namespace {

constexpr size_t SPRITE_HEADER = 52;

// Overwrites bytes little-endian at a given offset; the image must already reach at + 4 (at + 2
// for Put16).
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
    // A negative width or height leaves the field at offset 40 or 44 as the texture-set writer
    // wrote it.
    if (sprite.nWidth >= 0) Put32(&image, 40, sprite.nWidth);
    if (sprite.nHeight >= 0) Put32(&image, 44, sprite.nHeight);
    // Type 7 uses 40-byte entries with 32-bit advance and offsets; other types use 32-byte entries
    // with 16-bit fields. Entry i starts at 52 + i times the entry size: frame 2 of a type 9
    // sprite is at 52 + 64 = 116.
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
    // The current image length is stored at offset 28 before the block is appended, so the word
    // points at the block's start.
    if (sprite.nColumns > 0) {
        Put32(&image, 28, static_cast<int32_t>(image.size()));
        MkBytes block;
        // The block is four zero words, then the column and row counts, then 16 bytes per cell
        // with the tile at byte 12. Cells past the given tiles get 0.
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
    // The TRAN table is indexed by each code's low byte and holds glyph index + 1. A later glyph
    // with the same low byte overwrites an earlier one, and entries no glyph maps stay 0. TRN2
    // simply lists the codes in glyph order.
    if (font.isTran) {
        std::vector<int16_t> table(256, 0);
        for (int32_t i = 0; i < n; ++i) table[font.atGlyphs[i].nCode & 0xFF] = static_cast<int16_t>(i + 1);
        for (int16_t v : table) codes.I16(v);
    } else {
        for (const MkGlyph& g : font.atGlyphs) codes.U16(g.nCode);
    }
    MkBytes frames;
    int32_t x = 0;
    // Without a first texture of positive size, the divisors are 1, so the frame coordinates come
    // out in pixels.
    const bool hasTexture = !font.atTextures.empty() && font.atTextures[0].nWidth > 0 && font.atTextures[0].nHeight > 0;
    const float textureWidth = hasTexture ? static_cast<float>(font.atTextures[0].nWidth) : 1.0f;
    const float textureHeight = hasTexture ? static_cast<float>(font.atTextures[0].nHeight) : 1.0f;
    for (const MkGlyph& g : font.atGlyphs) {
        // A glyph with a negative nX sits at the running x and spans v from 0 to 1. For example,
        // unplaced widths 3 and 5 on an 8-wide texture get u from 0 to 0.375 and from 0.375 to 1.
        // x grows for every glyph, placed or not.
        const bool isPlaced = g.nX >= 0;
        const auto left = static_cast<float>(isPlaced ? g.nX : x);
        const auto top = static_cast<float>(isPlaced ? g.nY : 0);
        frames.U32(0);
        frames.F32(left / textureWidth);
        frames.F32(isPlaced ? top / textureHeight : 0.0f);
        frames.F32((left + static_cast<float>(g.nWidth)) / textureWidth);
        frames.F32(isPlaced ? (top + static_cast<float>(font.nHeight)) / textureHeight : 1.0f);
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
    // The chunks are written header first, then frames, then the code table, then one TEXH/BODY
    // pair per texture.
    std::vector<MkChunk> chunks = {{"FNTH", header.atData},
                                   {"ANMF", frames.atData},
                                   {font.isTran ? "TRAN" : "TRN2", codes.atData}};
    for (const MkTexture& t : font.atTextures) {
        chunks.push_back({"TEXH", MkTexture_ChunkHeader(t)});
        chunks.push_back({"BODY", MkTexture_ChunkBody(t)});
    }
    return MkChunks_Write(chunks, "FONT");
}

namespace {

constexpr int64_t SPRITE_MAX_SIDE = 65535;

std::string FinishFrame(const MkSpriteFrame* frame) {
    return frame && frame->tTexture.nHeight == 0 ? "a frame without rows" : std::string{};
}

}  // namespace

std::string MkSprite_FromText(const std::string& text, std::vector<uint8_t>* image) {
    MkSprite s;
    int64_t format = -1;
    // givenAdvance runs in step with atFrames and records whether "frame" gave an advance; those
    // that did not are set after parsing.
    std::vector<bool> givenAdvance;
    const std::string fault = MkText_Statements(text, [&](const std::string& k, const std::vector<int64_t>& v) {
        // Rows always go to the frame most recently begun.
        MkSpriteFrame* current = s.atFrames.empty() ? nullptr : &s.atFrames.back();
        if (k == "type" || k == "format") {
            if (std::string e = MkText_Expect(v, 1, k); !e.empty()) return e;
            if (k == "type") {
                if (v[0] != 7 && v[0] != 9) return std::string("the type is 7 or 9");
                s.nType = static_cast<int32_t>(v[0]);
            } else {
                format = v[0];
            }
        } else if (k == "size") {
            if (std::string e = MkText_Expect(v, 2, k); !e.empty()) return e;
            if (v[0] < 0 || v[1] < 0 || v[0] > SPRITE_MAX_SIDE || v[1] > SPRITE_MAX_SIDE)
                return std::string("size out of range");
            s.nWidth = static_cast<int32_t>(v[0]);
            s.nHeight = static_cast<int32_t>(v[1]);
        } else if (k == "palette") {
            s.hasPalette = true;
            for (int64_t c : v) s.tPalette.anColours.push_back(static_cast<uint32_t>(c));
            if (s.tPalette.anColours.size() > 256) return std::string("more than 256 colours");
        } else if (k == "frame") {
            // Starting a new frame first checks that the previous frame received at least one row.
            if (std::string e = FinishFrame(current); !e.empty()) return e;
            if (v.size() != 0 && v.size() != 1 && v.size() != 3) return std::string("\"frame\" takes 0, 1 or 3 values");
            MkSpriteFrame f;
            f.nAdvance = v.empty() ? 0 : static_cast<int32_t>(v[0]);
            if (v.size() == 3) {
                f.nXOffset = static_cast<int32_t>(v[1]);
                f.nYOffset = static_cast<int32_t>(v[2]);
            }
            s.atFrames.push_back(f);
            givenAdvance.push_back(!v.empty());
        } else if (k == "row") {
            if (!current) return std::string("a row before the first frame");
            MkTexture& t = current->tTexture;
            if (v.empty()) return std::string("an empty row");
            // The first row sets the frame's width, and every later row must match it.
            if (t.nHeight > 0 && static_cast<int64_t>(t.nWidth) != static_cast<int64_t>(v.size()))
                return "a ragged row: " + std::to_string(v.size()) + " pixels, the frame's first row has " +
                       std::to_string(t.nWidth);
            // This caps both the row length and the row count at 65535.
            if (static_cast<int64_t>(v.size()) > SPRITE_MAX_SIDE || t.nHeight >= SPRITE_MAX_SIDE)
                return std::string("frame too large");
            t.nWidth = static_cast<int32_t>(v.size());
            ++t.nHeight;
            for (int64_t x : v) t.anPixels.push_back(static_cast<uint32_t>(x));
        } else if (k == "tilemap") {
            if (std::string e = MkText_Expect(v, 2, k); !e.empty()) return e;
            // The product is capped too, so 300 x 300 is refused even though each side is in
            // range.
            if (v[0] < 1 || v[1] < 1 || v[0] * v[1] > SPRITE_MAX_SIDE) return std::string("tile map size out of range");
            s.nColumns = static_cast<int32_t>(v[0]);
            s.nRows = static_cast<int32_t>(v[1]);
        } else if (k == "tiles") {
            if (s.nColumns == 0) return std::string("tiles before the tile map");
            for (int64_t x : v) {
                if (x < 0 || x > 255) return "tile " + std::to_string(x) + " out of range";
                s.anTiles.push_back(static_cast<uint8_t>(x));
            }
            // Tiles may be spread over several statements; this check runs on the running total
            // against columns x rows.
            if (static_cast<int64_t>(s.anTiles.size()) > int64_t{s.nColumns} * s.nRows)
                return std::string("more tiles than cells");
        } else {
            return "unknown statement \"" + k + "\"";
        }
        return std::string{};
    });
    if (!fault.empty()) return fault;
    if (s.atFrames.empty()) return "no frames";
    if (std::string e = FinishFrame(&s.atFrames.back()); !e.empty()) return e;
    if (s.atFrames.size() > 65535) return "more than 65535 frames";
    for (uint8_t tile : s.anTiles)
        if (tile > s.atFrames.size()) return "tile " + std::to_string(tile) + " names no frame";
    // With no "format" statement, a sprite with a palette gets format 1 and one without gets
    // format 3.
    if (format < 0) format = s.hasPalette ? 1 : 3;
    // The palette block's count word is the pixel format the loader takes.
    s.tPalette.nCount = static_cast<int32_t>(format);
    s.nFormat = static_cast<int32_t>(format);
    for (size_t i = 0; i < s.atFrames.size(); ++i) {
        MkSpriteFrame& f = s.atFrames[i];
        f.tTexture.nFormat = static_cast<int32_t>(format);
        // A frame with no advance given advances by its width: a bare "frame" with 5-pixel rows
        // advances 5.
        if (!givenAdvance[i]) f.nAdvance = f.tTexture.nWidth;
    }
    *image = MkSprite_Write(s);
    return {};
}

namespace {

bool IsGlyphRow(const std::string& line) {
    return !line.empty() && line.find_first_not_of(".#") == std::string::npos;
}

// "A" gives 65, "0x41" and "65" too; "7" is the digit.
bool GlyphCode(const std::string& word, int64_t* code) {
    if (word.size() == 1) {
        *code = static_cast<uint8_t>(word[0]);
        return true;
    }
    return MkText_Integer(word, code) && *code >= 0 && *code <= 0xFFFF;
}

}  // namespace

std::string MkFont_FromText(const std::string& text, std::vector<uint8_t>* image) {
    MkFont font;
    // -1 means no "space" statement; the default is worked out at the end.
    int64_t space = -1;
    struct Sheet {
        int32_t nWidth, nHeight, nFormat;
    } sheet{0, 0, 3};
    std::vector<std::vector<std::string>> rows;  // each glyph's
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto where = [&number] { return std::to_string(number) + ": "; };
    while (std::getline(lines, line)) {
        ++number;
        // Dropping a trailing carriage return lets CRLF files parse like LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        const size_t last = line.find_last_not_of(" \t");
        const std::string trimmed = line.substr(first, last - first + 1);
        // While the latest glyph has fewer rows than the height, every non-blank line is one of
        // its rows, even a line starting with '#'. Comments are therefore recognised only between
        // glyphs, and blank lines inside a glyph are skipped.
        if (!rows.empty() && static_cast<int32_t>(rows.back().size()) < font.nHeight) {
            if (!IsGlyphRow(trimmed)) return where() + "a glyph row holds only '.' and '#'";
            if (!rows.back().empty() && trimmed.size() != rows.back()[0].size())
                return where() + "a ragged row: " + std::to_string(trimmed.size()) +
                       " pixels, the glyph's first row has " + std::to_string(rows.back()[0].size());
            rows.back().push_back(trimmed);
            continue;
        }
        if (trimmed[0] == '#') continue;
        std::istringstream words(trimmed);
        std::string keyword, value, extra;
        // Only three words are read; a non-empty third word means more than one value was given.
        words >> keyword >> value >> extra;
        // "texture" is re-read on its own because it takes exactly three integers.
        if (keyword == "texture") {
            std::istringstream all(trimmed);
            std::string word;
            int64_t v[3] = {};
            all >> word;
            for (int64_t& x : v)
                if (!(all >> word) || !MkText_Integer(word, &x)) return where() + "\"texture\" takes W H FORMAT";
            if (all >> word) return where() + "\"texture\" takes W H FORMAT";
            if (v[0] < 1 || v[1] < 1 || v[0] > 4096 || v[1] > 4096 || (v[2] != 2 && v[2] != 3))
                return where() + "the texture is 1 to 4096 pixels a side, format 2 or 3";
            sheet = {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2])};
            continue;
        }
        int64_t n = 0;
        if (!extra.empty()) return where() + "\"" + keyword + "\" takes one value";
        if (keyword == "fixed") {
            if (!value.empty()) return where() + "\"fixed\" takes no value";
            font.nProportional = 0;
        } else if (keyword == "height" || keyword == "space") {
            if (!MkText_Integer(value, &n) || n < 1 || n > 255) return where() + "\"" + keyword + "\" takes 1 to 255";
            if (keyword == "height") {
                if (font.nHeight) return where() + "the height is given once";
                font.nHeight = static_cast<int32_t>(n);
            } else {
                space = n;
            }
        } else if (keyword == "char") {
            // The height must come first because it sets how many rows follow each "char".
            if (!font.nHeight) return where() + "a glyph before the height";
            if (!GlyphCode(value, &n)) return where() + "\"" + value + "\" is no character code";
            for (const MkGlyph& g : font.atGlyphs)
                if (g.nCode == n) return where() + "character " + std::to_string(n) + " is given twice";
            font.atGlyphs.push_back({static_cast<uint16_t>(n), 0, 0, 0});
            rows.emplace_back();
        } else {
            return where() + "unknown statement \"" + keyword + "\"";
        }
    }
    if (font.atGlyphs.empty()) return "no glyphs";
    // The final glyph gets no later statement to check it, so its row count is checked here.
    if (static_cast<int32_t>(rows.back().size()) < font.nHeight)
        return std::to_string(number) + ": the last glyph has " + std::to_string(rows.back().size()) + " of " +
               std::to_string(font.nHeight) + " rows";
    MkTexture texture;
    texture.nFormat = sheet.nFormat;
    texture.nHeight = sheet.nWidth ? sheet.nHeight : font.nHeight;
    int32_t x = 0;
    int32_t y = 0;
    for (size_t i = 0; i < font.atGlyphs.size(); ++i) {
        MkGlyph& g = font.atGlyphs[i];
        const auto width = static_cast<int32_t>(rows[i][0].size());
        g.nWidth = width;
        g.nAdvance = width + 1;
        font.nWidth = std::max(font.nWidth, width);
        // Any code above 255 clears isTran, which switches the font to TRN2 codes.
        font.isTran = font.isTran && g.nCode <= 0xFF;
        // In strip mode glyphs touch with no gap: widths 3 and 4 get x 0 and 3, and the texture is
        // 7 wide.
        if (!sheet.nWidth) {
            g.nX = texture.nWidth;
            texture.nWidth += width;
            continue;
        }
        // On a sheet, a one-pixel gap follows each glyph and each row. With a sheet width of 10
        // and three glyphs of width 4, x runs 0, 5, then 10 + 4 > 10 wraps the third glyph to x 0
        // and y = height + 1.
        if (x + width > sheet.nWidth) {
            x = 0;
            y += font.nHeight + 1;
        }
        // This is checked after any wrap, so a glyph wider than the sheet or a row below its
        // bottom is refused.
        if (width > sheet.nWidth || y + font.nHeight > sheet.nHeight) return "the glyphs do not fit in the texture";
        g.nX = x;
        g.nY = y;
        x += width + 1;
    }
    if (sheet.nWidth) texture.nWidth = sheet.nWidth;
    // The row's byte length must fit in 16 bits.
    if (texture.nWidth * MkTexture_PixelBytes(texture.nFormat) > 65535)
        return "the glyphs are too wide for one texture";
    texture.anPixels.assign(static_cast<size_t>(texture.nWidth) * static_cast<size_t>(texture.nHeight), 0);
    // '#' pixels get all bits set for the format (16 bits for format 2, 32 otherwise); '.' pixels
    // stay 0.
    const uint32_t set = texture.nFormat == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    const auto stride = static_cast<size_t>(texture.nWidth);
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string>& glyph = rows[i];
        const auto left = static_cast<size_t>(font.atGlyphs[i].nX);
        const auto top = static_cast<size_t>(font.atGlyphs[i].nY);
        for (size_t r = 0; r < glyph.size(); ++r)
            for (size_t c = 0; c < glyph[r].size(); ++c)
                if (glyph[r][c] == '#') texture.anPixels[(top + r) * stride + left + c] = set;
    }
    // The default space is half the height, rounded up: height 7 gives 4.
    font.nSpace = space > 0 ? static_cast<int32_t>(space) : (font.nHeight + 1) / 2;
    font.atTextures = {texture};
    *image = MkFont_Write(font);
    return {};
}
