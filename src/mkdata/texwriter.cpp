/*
 * Turns texture, palette, texture-set and TVF-container descriptions into byte vectors through
 * MkBytes, and parses line-based text into them. MkText_Statements splits the text into
 * keyword-plus-integer statements and hands each one to a callback. Each FromText function fills a
 * struct in that callback and then calls the matching writer. Pixels is shared by plain textures,
 * sets and chunk bodies, so all three lay out rows the same way. FlaggedHeader is shared by
 * type-11 textures and the chunk header, which differ only in the second row factor.
 */
#include "mkdata/texwriter.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "foundation/tvf.h"
#include "mkdata/mkbytes.h"

namespace {

// "VANE" and the type (8 bytes), 10 zero bytes, the 2-byte option, then eight 4-byte words: 8 + 10
// + 2 + 32 = 52, after which the entries start.
constexpr size_t SET_HEADER = 52;
// The size of the block MkPalette_Write makes: 16 header bytes ("VANE", type, a zero word, count)
// and 256 four-byte colours.
constexpr size_t PALETTE_SIZE = 16 + 256 * 4;

void Vane(MkBytes* out, int32_t type) {
    out->Bytes("VANE", 4);
    out->I32(type);
}

void Pixels(MkBytes* out, const MkTexture& t) {
    const int32_t size = MkTexture_PixelBytes(t.nFormat);
    const int32_t row = MkTexture_BytesPerRow(t);
    for (int32_t i = 0; i < t.nHeight; ++i) {
        const size_t start = out->Size();
        // The loop stops before a pixel would pass the row size, so a bytes-per-row below width x
        // pixel size cuts each row short. The while below pads a larger one. Example: width 3,
        // format 2, bytes per row 8 gives 6 pixel bytes and 2 zero bytes.
        for (int32_t j = 0; j < t.nWidth && static_cast<int64_t>(out->Size() - start) + size <= row; ++j) {
            const size_t k = static_cast<size_t>(i) * static_cast<size_t>(t.nWidth) + static_cast<size_t>(j);
            // Pixels are indexed row by row, and any index past the vector's end is written as 0.
            const uint32_t v = k < t.anPixels.size() ? t.anPixels[k] : 0;
            // Low byte first, and only `size` bytes of v, so the higher bits are dropped for the
            // 8- and 16-bit formats.
            for (int32_t b = 0; b < size; ++b) out->U8(static_cast<uint8_t>(v >> (8 * b)));
        }
        while (static_cast<int64_t>(out->Size() - start) < row) out->U8(0);
    }
}

// Format, flags, a spare word, option, size and the two row factors: the
// type-11 header after its type word, and the texture chunk header. The
// first factor is the bytes per row; the reader multiplies by the second.
void FlaggedHeader(MkBytes* out, const MkTexture& t, uint16_t second) {
    // 24 bytes in all; option, width, height and bytes per row are cut to 16 bits.
    out->I32(t.nFormat);
    out->U32(t.nFlags);
    out->U32(0);
    out->U16(static_cast<uint16_t>(t.nOption));
    out->U16(static_cast<uint16_t>(t.nWidth));
    out->U16(static_cast<uint16_t>(t.nHeight));
    out->U16(static_cast<uint16_t>(MkTexture_BytesPerRow(t)));
    out->U16(0);
    out->U16(second);
}

}  // namespace

bool MkText_Integer(const std::string& word, int64_t* value) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    // "0x" needs at least one digit after it. Hex is parsed unsigned, so 0xFFFFFFFF fits, and
    // larger values wrap when cast to int64_t.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    *value = hex ? static_cast<int64_t>(std::strtoull(word.c_str(), &end, 16))
                 : static_cast<int64_t>(std::strtoll(word.c_str(), &end, 10));
    // Fails on range overflow (errno) or on any leftover character, as in "12a".
    return errno == 0 && end && *end == '\0';
}

std::string MkText_Statements(const std::string& text, const MkStatementFn& fn) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        const size_t hash = line.find('#');
        // Everything from the first '#' is dropped before splitting, so a '#' inside a word also
        // ends the line.
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string keyword;
        // Blank and comment-only lines are skipped but still counted, so fault numbers match the
        // text's lines.
        if (!(words >> keyword)) continue;
        std::vector<int64_t> values;
        for (std::string w; words >> w;) {
            int64_t v;
            // The first non-integer word stops the whole walk, and fn never sees that statement.
            if (!MkText_Integer(w, &v)) return std::to_string(number) + ": \"" + w + "\" is not an integer";
            values.push_back(v);
        }
        const std::string fault = fn(keyword, values);
        if (!fault.empty()) return std::to_string(number) + ": " + fault;
    }
    return {};
}

std::string MkText_Expect(const std::vector<int64_t>& values, size_t n, const std::string& keyword) {
    return values.size() == n ? std::string{} : "\"" + keyword + "\" takes " + std::to_string(n) + " value(s)";
}

// Format 2 takes 2 bytes, 3 takes 4, and any other format takes 1.
int32_t MkTexture_PixelBytes(int32_t format) { return format == 2 ? 2 : format == 3 ? 4 : 1; }

int32_t MkTexture_BytesPerRow(const MkTexture& t) {
    // An explicit nBytesPerRow of 0 or more wins, even 0. At -1 the size is derived, e.g. width 10
    // in format 3 gives 40.
    return t.nBytesPerRow >= 0 ? t.nBytesPerRow : t.nWidth * MkTexture_PixelBytes(t.nFormat);
}

std::vector<uint8_t> MkTexture_Write(const MkTexture& t) {
    MkBytes out;
    Vane(&out, t.nType);
    const int32_t row = MkTexture_BytesPerRow(t);
    // Type 11 takes the flagged header with second factor 1. Any other type takes the short header
    // of 16-bit fields: option, 6 zero bytes, row, width, height, format.
    if (t.nType == 11) {
        FlaggedHeader(&out, t, 1);
    } else {
        out.U16(static_cast<uint16_t>(t.nOption));
        for (int32_t i = 0; i < 6; ++i) out.U8(0);
        out.U16(static_cast<uint16_t>(row));
        out.U16(static_cast<uint16_t>(t.nWidth));
        out.U16(static_cast<uint16_t>(t.nHeight));
        out.U16(static_cast<uint16_t>(t.nFormat));
    }
    Pixels(&out, t);
    return out.atData;
}

std::vector<uint8_t> MkPalette_Write(const MkPalette& p) {
    MkBytes out;
    Vane(&out, p.nType);
    out.U32(0);
    out.I32(p.nCount);
    // Always 256 entries whatever nCount says. Each 0xRRGGBB colour is stored as blue, green, red,
    // then a zero byte.
    for (size_t i = 0; i < 256; ++i) {
        const uint32_t c = i < p.anColours.size() ? p.anColours[i] : 0;
        out.U8(static_cast<uint8_t>(c));
        out.U8(static_cast<uint8_t>(c >> 8));
        out.U8(static_cast<uint8_t>(c >> 16));
        out.U8(0);
    }
    return out.atData;
}

// Header, entries, the palette block, then each texture's pixels.
std::vector<uint8_t> MkTextureSet_Write(const MkTextureSet& set) {
    // Type 7 uses 40-byte entries (offset, row, width, height, six zero words). Any other type
    // uses 32-byte entries (offset, format, 16-bit row/width/height, seven zero halves, flags).
    const bool wide = set.nType == 7;
    const size_t entry = wide ? 40 : 32;
    const size_t n = set.atTextures.size();
    // Offsets are worked out before writing. Example: type 7, two textures, with a palette gives
    // the palette at 52 + 80 = 132 and the pixels at 132 + 1040 = 1172.
    const size_t paletteAt = SET_HEADER + n * entry;
    size_t pixelsAt = paletteAt + (set.hasPalette ? PALETTE_SIZE : 0);
    MkBytes out;
    Vane(&out, set.nType);
    for (int32_t i = 0; i < 10; ++i) out.U8(0);
    out.I16(static_cast<int16_t>(set.nOption));
    out.U32(0);
    out.U32(set.hasPalette ? static_cast<uint32_t>(paletteAt) : 0);
    out.U32(0);
    out.U32(static_cast<uint32_t>(n));
    out.U32(0);
    // The header's size is the first texture's, or 0 with no textures.
    out.U32(n ? static_cast<uint32_t>(set.atTextures[0].nWidth) : 0);
    out.U32(n ? static_cast<uint32_t>(set.atTextures[0].nHeight) : 0);
    out.I32(set.nFormat);
    for (const MkTexture& t : set.atTextures) {
        const int32_t row = MkTexture_BytesPerRow(t);
        out.U32(static_cast<uint32_t>(pixelsAt));
        if (wide) {
            out.I32(row);
            out.I32(t.nWidth);
            out.I32(t.nHeight);
            for (int32_t i = 0; i < 6; ++i) out.U32(0);
        } else {
            out.I32(t.nFormat);
            out.U16(static_cast<uint16_t>(row));
            out.U16(static_cast<uint16_t>(t.nWidth));
            out.U16(static_cast<uint16_t>(t.nHeight));
            for (int32_t i = 0; i < 7; ++i) out.U16(0);
            out.U32(t.nFlags);
        }
        // Advances by row x height with negatives clamped to 0, which is what Pixels writes for
        // that texture. This lands the next entry's offset on the next texture's pixels.
        pixelsAt += static_cast<size_t>(row > 0 ? row : 0) * static_cast<size_t>(t.nHeight > 0 ? t.nHeight : 0);
    }
    if (set.hasPalette) {
        const std::vector<uint8_t> block = MkPalette_Write(set.tPalette);
        out.Bytes(block.data(), block.size());
    }
    for (const MkTexture& t : set.atTextures) Pixels(&out, t);
    return out.atData;
}

std::vector<uint8_t> MkTexture_ChunkHeader(const MkTexture& t) {
    MkBytes out;
    FlaggedHeader(&out, t, 8);  // bytes per row = first x 8 / 8
    return out.atData;
}

std::vector<uint8_t> MkTexture_ChunkBody(const MkTexture& t) {
    MkBytes out;
    Pixels(&out, t);
    return out.atData;
}

namespace {
uint32_t FourCharacters(const std::string& text) {
    char id[5] = {' ', ' ', ' ', ' ', '\0'};
    // Shorter ids are padded with spaces, and longer ones are cut to four characters.
    for (size_t i = 0; i < 4 && i < text.size(); ++i) id[i] = text[i];
    return TVF_MakeId(id);
}
}  // namespace

std::vector<uint8_t> MkChunks_Write(const std::vector<MkChunk>& chunks, const char* type) {
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, FourCharacters(type));
    for (const MkChunk& c : chunks) {
        TVFChunkNode* node = TVF_NewChunkNode(FourCharacters(c.zId));
        TVF_SetChunkData(node, c.atData.empty() ? nullptr : c.atData.data(), static_cast<uint32_t>(c.atData.size()),
                         0);
        TVF_AddChunk(root, node);
    }
    // The buffer is sized by the library. An empty vector means the write failed, and the tree is
    // deleted in either case.
    std::vector<uint8_t> image(static_cast<size_t>(TVF_GetImageSize(root)));
    if (!TVF_WriteToBuffer(root, image.data(), image.size())) image.clear();
    TVF_DeleteContainerNode(root);
    return image;
}

std::string MkTexture_FromText(const std::string& text, std::vector<uint8_t>* image) {
    MkTexture t;
    // The callback returns an empty string to go on, and any text stops the walk with that line's
    // number.
    const std::string fault = MkText_Statements(text, [&](const std::string& k, const std::vector<int64_t>& v) {
        std::string e;
        if (k == "pixels") {
            for (int64_t x : v) t.anPixels.push_back(static_cast<uint32_t>(x));
        } else if (k == "size") {
            if ((e = MkText_Expect(v, 2, k)).empty()) {
                t.nWidth = static_cast<int32_t>(v[0]);
                t.nHeight = static_cast<int32_t>(v[1]);
                // Limited to 0..65535 because the headers store these as 16 bits.
                if (t.nWidth < 0 || t.nHeight < 0 || t.nWidth > 65535 || t.nHeight > 65535) e = "size out of range";
            }
        } else if (k == "type" || k == "format" || k == "bytesperrow" || k == "option" || k == "flags") {
            if ((e = MkText_Expect(v, 1, k)).empty()) {
                const auto x = static_cast<int32_t>(v[0]);
                if (k == "type") {
                    t.nType = x;
                    if (x != 2 && x != 11) e = "the type is 2 or 11";
                } else if (k == "format") {
                    t.nFormat = x;
                } else if (k == "bytesperrow") {
                    t.nBytesPerRow = x;
                    if (x < 0 || x > 65535) e = "bytes per row out of range";
                } else if (k == "option") {
                    t.nOption = x;
                } else {
                    t.nFlags = static_cast<uint32_t>(v[0]);
                }
            }
        } else {
            e = "unknown statement \"" + k + "\"";
        }
        return e;
    });
    if (!fault.empty()) return fault;
    // Checked after all statements, since size and format may come in either order. Example: size
    // 20000 1 with format 3 gives 80000.
    if (MkTexture_BytesPerRow(t) > 65535) return "bytes per row out of range";
    *image = MkTexture_Write(t);
    return {};
}

std::string MkPalette_FromText(const std::string& text, std::vector<uint8_t>* image) {
    MkPalette p;
    const std::string fault = MkText_Statements(text, [&](const std::string& k, const std::vector<int64_t>& v) {
        std::string e;
        if (k == "colours") {
            for (int64_t x : v) p.anColours.push_back(static_cast<uint32_t>(x));
            // Checked after appending, so the fault names the line that passes 256.
            if (p.anColours.size() > 256) e = "more than 256 colours";
        } else if (k == "type" || k == "count") {
            // Each takes exactly one value, assigned through a conditional reference.
            if ((e = MkText_Expect(v, 1, k)).empty()) (k == "type" ? p.nType : p.nCount) = static_cast<int32_t>(v[0]);
        } else {
            e = "unknown statement \"" + k + "\"";
        }
        return e;
    });
    if (!fault.empty()) return fault;
    *image = MkPalette_Write(p);
    return {};
}
