// The debug text's built-in font: a read-only resource of the set layout,
// drawn pixel for pixel as its glyph table gives it; the outputs do nothing.
#include "presentation/debugtext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/tvf.h"
#include "presentation/fontmanager.h"
#include "presentation/pc_offscreenbuffer.h"
#include "presentation/renderlayer_fixture.h"

namespace {

// Renders into a 32×16 offscreen buffer made active in SetUp; the debug text module is opened on
// the file render layer and closed before it.
class DebugFont : public rendertest::FileRenderLayer {
protected:
    void SetUp() override {
        FileRenderLayer::SetUp();
        DebugText_Open();
        OffscreenBuffer_Alloc(&buffer_, 32, 16);
        OffscreenBuffer_SetActiveOffscreenBuffer(&buffer_);
    }
    void TearDown() override {
        OffscreenBuffer_DeAlloc(&buffer_);
        DebugText_Close();
        FileRenderLayer::TearDown();
    }
    OffscreenBuffer buffer_{};
};

// The glyph table's rows of each character given.
std::vector<std::vector<std::string>> GlyphRows(const std::string& characters) {
    // Reads the glyph source file from the source tree. A line "char X" starts a glyph, and up to
    // seven following lines are its rows, kept only when X is a single character among those asked
    // for and stored at that character's index.
    std::ifstream in(std::string(VAQ2_SOURCE_DIR) + "/src/presentation/debugfont.glyphs");
    std::vector<std::vector<std::string>> out(characters.size());
    std::string line;
    int32_t reading = -1;
    while (std::getline(in, line)) {
        // rfind from position 0 can match only at the start of the line, so it acts as a prefix
        // test.
        if (line.rfind("char ", 0) == 0) {
            const std::string code = line.substr(5);
            // Codes longer than one character never match; setting reading to -1 skips their rows.
            const size_t at = code.size() == 1 ? characters.find(code[0]) : std::string::npos;
            reading = at == std::string::npos ? -1 : static_cast<int32_t>(at);
        } else if (reading >= 0 && out[reading].size() < 7) {
            out[reading].push_back(line);
        }
    }
    return out;
}

TEST_F(DebugFont, TheResourceHasTheFontLayout) {
    int32_t size = 0;
    const void* image = Resource_Load(DEBUGTEXT_FONT_NAME, &size);
    ASSERT_NE(image, nullptr);
    // The chunks must come in this order with these sizes, and nothing may follow BODY.
    EXPECT_EQ(size, 20604);
    struct Chunk {
        const char* id;
        uint32_t size;
    };
    const Chunk expected[] = {{"FNTH", 24}, {"ANMF", 3560}, {"TRAN", 512}, {"TEXH", 24}, {"BODY", 16384}};
    const void* chunk = TVF_GetFirstChunk(image);
    for (const Chunk& c : expected) {
        ASSERT_NE(chunk, nullptr) << c.id;
        // The id is built from a five-element array whose last entry is the terminator.
        EXPECT_EQ(TVF_GetChunkId(chunk), TVF_MakeId({c.id[0], c.id[1], c.id[2], c.id[3], '\0'})) << c.id;
        uint32_t chunkSize = 0;
        TVF_GetChunkAttributes(&chunkSize, nullptr, chunk);
        EXPECT_EQ(chunkSize, c.size) << c.id;
        chunk = TVF_GetNextChunk(chunk);
    }
    EXPECT_EQ(chunk, nullptr);
    // Loaded as a font, the resource gives 89 frames with ARGB1555 textures.
    QSprite* font = Font_ForceLoad(DEBUGTEXT_FONT_NAME);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->nFrames, 89);
    EXPECT_EQ(font->ptTextures[0].nFormat, TEXTURE_FORMAT_ARGB1555);
    Font_ForceDelete(font);
    // Outputs read nothing and do nothing.
    DebugText_printf("%s %d", "ignored", 1);
    EXPECT_EQ(DebugText_IsEnabled(), 0);
    EXPECT_EQ(DebugText_New(), nullptr);
}

TEST_F(DebugFont, TextDrawnWithItMatchesTheGlyphTable) {
    QSprite* font = Font_ForceLoad(DEBUGTEXT_FONT_NAME);
    ASSERT_NE(font, nullptr);
    // "AB" at (1, 2) in the built-in font, registered so that it is drawn into the active buffer.
    Text* text = Text_New(font, 1, 2, "AB");
    StaticTilemap_SetPri(text, -1);
    Text_Register(text);
    const std::vector<std::vector<std::string>> glyphs = GlyphRows("AB");
    // Both glyphs need all seven rows, or the pixel check would index past the rows.
    ASSERT_EQ(glyphs[0].size(), 7u);
    ASSERT_EQ(glyphs[1].size(), 7u);
    for (int32_t y = 0; y < buffer_.nHeight; ++y)
        for (int32_t x = 0; x < buffer_.nWidth; ++x) {
            // A at (1, 2), B one advance (6) further.
            const int32_t gx = x - 1, gy = y - 2;
            // Glyphs are 5 pixels wide with an advance of 6: columns 0–4 are A, column 5 is the
            // gap, and columns 6–10 are B. For x = 8 and y = 4, gx = 7 and gy = 2, which is B's
            // row 2, column 1.
            const int32_t which = gx >= 0 && gx < 5 ? 0 : gx >= 6 && gx < 11 ? 1 : -1;
            const bool isSet =
                which >= 0 && gy >= 0 && gy < 7 && glyphs[which][gy][static_cast<size_t>(gx - 6 * which)] == '#';
            // A pixel must be nonzero exactly where the glyph row has '#', and zero everywhere
            // else in the buffer.
            EXPECT_EQ(buffer_.pnPixels[y * buffer_.nWidth + x] != 0, isSet) << x << "," << y;
        }
    Text_Delete(text);
    Font_ForceDelete(font);
}

}  // namespace
