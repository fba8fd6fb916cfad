// The software back end drawing into an attached pixel buffer: colour fills,
// texel copies of every format, palettes, blits, clip windows and whole frames,
// compared pixel for pixel.
#include "presentation/pc_offscreenbuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ldebug.h"
#include "presentation/display.h"
#include "presentation/palette.h"
#include "presentation/qvertex.h"
#include "presentation/renderlayer_fixture.h"
#include "presentation/texture.h"

namespace {

// Pixels are compared as whole 0xAARRGGBB words, and these three colours are fully opaque.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGrey = 0xFF404040u;

// Collects every warning raised during a test, in order. SetUp clears it, so each test sees only
// its own warnings.
std::vector<std::string> gWarnings;
// The warning hook gets the text after a "Warning:" heading.
void RecordWarning(const char* text) {
    // The heading is stripped only when it is a prefix, which is what rfind at position 0 tests.
    // Any other text is kept with "unexpected: " in front, so an exact comparison of warning lists
    // fails visibly.
    const std::string heading = "Warning:\n\n";
    const std::string t = text;
    gWarnings.push_back(t.rfind(heading, 0) == 0 ? t.substr(heading.size()) : "unexpected: " + t);
}

// Builds a vertex at depth 0. QVertex stores alpha before red, green and blue, so the arguments
// are reordered here. The defaults give an opaque white vertex at texture coordinate (0, 0), which
// is what the second corner of every two-vertex box uses.
QVertex V(float x, float y, float u = 0.0f, float v = 0.0f, float red = 1.0f, float green = 1.0f, float blue = 1.0f,
          float alpha = 1.0f) {
    return QVertex{x, y, 0.0f, u, v, alpha, red, green, blue};
}

// Gives each test a 16 x 12 buffer attached as the drawing target. The palette, texture and strip
// modules are opened around it and closed in reverse order.
class SoftRender : public rendertest::RenderLayer {
protected:
    static constexpr int32_t kWidth = 16;
    static constexpr int32_t kHeight = 12;

    // The modules are opened before the buffer is attached. The warning list is cleared before the
    // hook is installed, so nothing left over from setup is counted.
    void SetUp() override {
        RenderLayer::SetUp();
        Palette_Open();
        Texture_Open();
        QVertex_Open();
        gWarnings.clear();
        LDebug_SetWarning(RecordWarning);
        OffscreenBuffer_Alloc(&buffer_, kWidth, kHeight);
        OffscreenBuffer_SetActiveOffscreenBuffer(&buffer_);
    }
    void TearDown() override {
        // Tests point the active texture and palette at locals that die with the test, so both
        // pointers are reset before anything else is closed.
        QVertex_ptActiveTexture = nullptr;
        QVertex_ptActivePalette = nullptr;
        OffscreenBuffer_DeAlloc(&buffer_);
        QVertex_Close();
        Texture_Close();
        Palette_Close();
        LDebug_SetWarning(nullptr);
        RenderLayer::TearDown();
    }

    // Indexes by the buffer's own nWidth, so it works for a buffer of any size. It does no bounds
    // check, so callers must keep x and y inside the buffer.
    uint32_t& At(int32_t x, int32_t y) { return buffer_.pnPixels[y * buffer_.nWidth + x]; }
    void FillAll(uint32_t colour) {
        for (int32_t i = 0; i < buffer_.nWidth * buffer_.nHeight; ++i) buffer_.pnPixels[i] = colour;
    }
    // Pixels differing from `background`, as "x,y".
    std::vector<std::string> Changed(uint32_t background) {
        std::vector<std::string> out;
        for (int32_t y = 0; y < buffer_.nHeight; ++y)
            for (int32_t x = 0; x < buffer_.nWidth; ++x)
                if (At(x, y) != background) out.push_back(std::to_string(x) + "," + std::to_string(y));
        return out;
    }
    // Wraps the vertices in a strip and hands it to whichever back end is active. The strip only
    // points at the vector's data, so the vector must outlive the call. With list -1 the strip
    // draws at once instead of being filed into a bucket, and a nonzero lines value marks an
    // outline or a line strip.
    static void Register(const std::vector<QVertex>& v, int32_t flags = 0, int32_t list = -1, int32_t lines = 0) {
        QVertexStrip strip{lines, flags, list, static_cast<int32_t>(v.size()), v.data()};
        RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);
    }
    // A rectangle given as two corners. Only the first vertex carries the colour and alpha, and
    // QVERTEX_FLAG_ALPHA makes that alpha blend.
    static void Box(float x, float y, float w, float h, float red, float green, float blue, float alpha = 1.0f,
                    int32_t list = -1) {
        Register({V(x, y, 0, 0, red, green, blue, alpha), V(x + w, y + h)}, QVERTEX_FLAG_ALPHA, list);
    }
    // The whole texture at (x, y) with the strip colour given.
    static void Sprite(const Texture& t, float x, float y, float red = 1.0f, float green = 1.0f, float blue = 1.0f) {
        // Coordinates (0, 0) to (1, 1) select the whole texture. The pointer is cleared right
        // afterwards so that a later box is drawn as a plain colour fill.
        QVertex_ptActiveTexture = &t;
        Register({V(x, y, 0, 0, red, green, blue), V(x + t.nWidth, y + t.nHeight, 1, 1)});
        QVertex_ptActiveTexture = nullptr;
    }
    // The texture points at the caller's pixels, which must stay alive while it is drawn. Every
    // size field is narrowed to 16 bits.
    static Texture MakeTexture(int32_t format, int32_t width, int32_t height, int32_t bytesPerRow, void* pixels) {
        Texture t{};
        t.nWidth = static_cast<uint16_t>(width);
        t.nHeight = static_cast<uint16_t>(height);
        t.nBytesPerRow = static_cast<uint16_t>(bytesPerRow);
        t.nFormat = static_cast<uint16_t>(format);
        t.pPixels = pixels;
        return t;
    }
    // Requests 256 colours from the active back end. The tests store four bytes per colour, so the
    // byte vector they pass holds 1024 entries.
    static void AllocPalette(Palette* palette, const std::vector<uint8_t>& colours) {
        PaletteRequest request{palette, 256, colours.data()};
        RenderMode_CallActive(Palette_GetAllocPaletteMethod(), &request);
    }

    // Value-initialised, so its pixel pointer starts out null until Alloc runs.
    OffscreenBuffer buffer_{};
};

}  // namespace

TEST_F(SoftRender, ColourFillsBlendTruncateAndSaturate) {
    // Each case draws a 4 x 2 box at (2, 3). For half red over blue, 255 x 0.5 truncates to 0x7F
    // in both red and blue. For the grey case, colour 0.5 becomes 127, and 127 x 0.25 + 64 x 0.75
    // = 79.75 truncates to 0x4F. Even with alpha 0 the top byte is written as 0xFF.
    struct Case {
        const char* what;
        float red, green, blue, alpha;
        uint32_t before, after;
    } cases[] = {
        {"opaque red over anything", 1, 0, 0, 1, 0x00123456u, 0xFFFF0000u},
        {"half red over blue", 1, 0, 0, 0.5f, kBlue, 0xFF7F007Fu},
        {"colour 2.0 saturates", 2, 0, 0.5f, 1, kBlack, 0xFFFF007Fu},
        {"a negative sum saturates as well", -1, 0, 0, 1, kBlack, 0xFFFF0000u},
        {"alpha 0 keeps the pixel", 1, 1, 1, 0, 0x00102030u, 0xFF102030u},
        {"a quarter of grey over grey", 0.5f, 0.5f, 0.5f, 0.25f, kGrey, 0xFF4F4F4Fu},
    };
    // (6, 3) and (2, 5) lie one past the box's right and bottom edges, so x + w and y + h are
    // exclusive.
    for (const Case& c : cases) {
        FillAll(c.before);
        Box(2, 3, 4, 2, c.red, c.green, c.blue, c.alpha);
        EXPECT_EQ(At(2, 3), c.after) << c.what;
        EXPECT_EQ(At(5, 4), c.after) << c.what;
        EXPECT_EQ(At(6, 3), c.before) << c.what;
        EXPECT_EQ(At(2, 5), c.before) << c.what;
    }
    // Without the alpha flag the first vertex's alpha is not used: 1.0.
    FillAll(kBlue);
    // A 0.5 alpha would have given 0xFF7F007F over blue, as in the second case. Solid red shows
    // that the pixel was replaced outright.
    Register({V(0, 0, 0, 0, 1, 0, 0, 0.5f), V(1, 1)});
    EXPECT_EQ(At(0, 0), 0xFFFF0000u);
}

// x from 1.7 to 3.2 yields only pixels 1 and 2, which is consistent with both edges truncating and
// the end being exclusive. (-5, -5) with size 6 x 7 ends at (1, 2), so after clipping only column
// 0, rows 0 and 1, remain.
TEST_F(SoftRender, FillsCoverWholeAndPartPixelsAndStayInsideTheClipWindow) {
    struct Case {
        const char* what;
        float x, y, w, h;
        std::vector<std::string> changed;
    } cases[] = {
        {"fractions cover the pixel they reach", 1.7f, 0, 1.5f, 1, {"1,0", "2,0"}},
        {"empty sizes draw nothing", 3, 3, 0, 5, {}},
        {"negative sizes draw nothing", 3, 3, -2, 2, {}},
        {"reaching over the top-left corner", -5, -5, 6, 7, {"0,0", "0,1"}},
        {"reaching over the bottom-right corner", 15, 11, 9, 9, {"15,11"}},
        {"entirely outside", 40, 2, 3, 3, {}},
    };
    for (const Case& c : cases) {
        FillAll(kBlack);
        Box(c.x, c.y, c.w, c.h, 1, 1, 1);
        EXPECT_EQ(Changed(kBlack), c.changed) << c.what;
    }

    // The clip window comes from a primitive and is kept inside the buffer.
    struct Clip {
        float x, y, w, h;
        std::vector<std::string> changed;  // of a fill over the whole buffer
    } clips[] = {
        {2, 1, 2, 1, {"2,1", "3,1"}},
        {-4, -4, 5, 1, {"0,0", "1,0", "2,0", "3,0", "4,0"}},
        {14, 11, 100, 100, {"14,11", "15,11"}},
        {20, 1, 5, 5, {}},
    };
    for (const Clip& c : clips) {
        FillAll(kBlack);
        // The header carries the primitive type so the display can route it. A window starting
        // left of or above the buffer is moved to 0 with its size kept, so (-4, -4, 5, 1) covers x
        // 0 to 4 of row 0. A window running past the right or bottom is cut at the edge, and one
        // starting at x 20 leaves nothing.
        ClipWindowPrimitive clip{{nullptr, Display_GetSetClippingWindowPrimitiveType(), 0}, c.x, c.y, c.w, c.h, 0, 0};
        Display_SetClippingWindow(&clip.tHeader);
        // The box is far larger than the buffer, so the changed pixels trace exactly the clip
        // window.
        Box(-100, -100, 300, 300, 1, 1, 1);
        EXPECT_EQ(Changed(kBlack), c.changed) << c.x << "," << c.y;
    }
    // Attaching again resets the clip window to the whole buffer.
    OffscreenBuffer_SetActiveOffscreenBuffer(&buffer_);
    FillAll(kBlack);
    Box(-1, -1, 100, 100, 1, 1, 1);
    // All 192 pixels change, so the last window, which allowed none, no longer applies.
    EXPECT_EQ(Changed(kBlack).size(), static_cast<size_t>(kWidth * kHeight));
}

TEST_F(SoftRender, SixteenBitTexelsSkipTransparentOnesAndScaleByTheStripColour) {
    // Row 0: 0x7FFF (transparent), 0xFFFF (white), 0xFC00 (red), 0x83E0 (green).
    std::vector<uint16_t> texels = {0x7FFF, 0xFFFF, 0xFC00, 0x83E0};
    Texture t = MakeTexture(TEXTURE_FORMAT_ARGB1555, 4, 1, 8, texels.data());
    FillAll(kBlue);
    // 0x7FFF has its top bit clear and is skipped, so blue shows through at (1, 1). Each 5-bit
    // channel is widened by shifting left 3, so 31 becomes 0xF8, not 0xFF.
    Sprite(t, 1, 1);
    EXPECT_EQ(At(1, 1), kBlue);
    EXPECT_EQ(At(2, 1), 0xFFF8F8F8u);
    EXPECT_EQ(At(3, 1), 0xFFF80000u);
    EXPECT_EQ(At(4, 1), 0xFF00F800u);
    // Scaled: trunc(31 x 0.5) = 15 -> 120; a factor of 2 saturates.
    FillAll(kBlue);
    Sprite(t, 1, 1, 0.5f, 2.0f, 0.0f);
    EXPECT_EQ(At(1, 1), kBlue);
    // Green works out to 31 x 2 = 62. It clamps to 0xFF, not 0xF8, so the saturation happens at
    // the 8-bit scale.
    EXPECT_EQ(At(2, 1), 0xFF78FF00u);
    EXPECT_EQ(At(3, 1), 0xFF780000u);
    EXPECT_EQ(At(4, 1), 0xFF00FF00u);
}

TEST_F(SoftRender, ThirtyTwoBitTexelsBlendByTheirAlpha) {
    std::vector<uint32_t> texels = {0x00FFFFFFu, 0xFF123456u, 0x80FF0000u, 0xFF808080u};
    Texture t = MakeTexture(TEXTURE_FORMAT_ARGB8888, 4, 1, 16, texels.data());
    // The alpha-0 texel leaves the background word whole, including its zero top byte. The blended
    // and opaque texels, by contrast, produce 0xFF in the top byte.
    FillAll(0x00000040u);
    Sprite(t, 0, 0);
    EXPECT_EQ(At(0, 0), 0x00000040u);  // alpha 0: left alone, even its top byte
    EXPECT_EQ(At(1, 0), 0xFF123456u);
    // (255 x 128 + 0 x 127) / 255 = 128; blue (0 + 64 x 127) / 255 = 31.
    EXPECT_EQ(At(2, 0), 0xFF80001Fu);
    FillAll(kBlack);
    // Unlike the colour fill, a negative factor here clamps to 0 instead of saturating.
    Sprite(t, 0, 0, 2.0f, 0.5f, -1.0f);
    EXPECT_EQ(At(1, 0), 0xFF241A00u);  // 0x12 x 2, trunc(0x34 / 2), negative -> 0
    EXPECT_EQ(At(3, 0), 0xFFFF4000u);  // 0x80 x 2 saturates
}

TEST_F(SoftRender, TextureCoordinatesPickTheTexelsAndReadsStayInsideTheTexture) {
    // 4 x 3 texels, each naming its own cell; rows padded to 20 bytes.
    std::vector<uint32_t> texels(5 * 3, 0xFFFFFFFFu);
    // Each row has a stride of 5 words (20 bytes). The padding word is white, so any read past the
    // 4 texels would show up as a white pixel.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) texels[y * 5 + x] = 0xFF000000u | static_cast<uint32_t>(y << 8 | x);
    // The drawn size follows the number of texels selected, not the strip's second corner at (9,
    // 9). For the first case, u 0.5 x 4 = 2 to 4 and v 0.34 x 3 = 1.02 to 3 select a 2 x 2 block
    // that starts at texel (2, 1).
    Texture t = MakeTexture(TEXTURE_FORMAT_ARGB8888, 4, 3, 20, texels.data());
    QVertex_ptActiveTexture = &t;
    struct Case {
        const char* what;
        float u0, v0, u1, v1;
        std::vector<std::string> changed;
        uint32_t first;  // at (2, 2)
    } cases[] = {
        {"the lower right quarter", 0.5f, 0.34f, 1, 1, {"2,2", "3,2", "2,3", "3,3"}, 0xFF000102u},
        {"one texel", 0.25f, 0, 0.5f, 0.34f, {"2,2"}, 0xFF000001u},
        {"coordinates beyond the texture are cut", 0.75f, 0, 2, 5, {"2,2", "2,3", "2,4"}, 0xFF000003u},
        {"negative coordinates are cut", -1, -1, 0.25f, 0.34f, {"6,5"}, kBlue},
    };
    for (const Case& c : cases) {
        FillAll(kBlue);
        Register({V(2, 2, c.u0, c.v0), V(9, 9, c.u1, c.v1)});
        EXPECT_EQ(Changed(kBlue), c.changed) << c.what;
        EXPECT_EQ(At(2, 2), c.first) << c.what;
    }
    // In the last case, u -1 starts 4 texels to the left of the texture. Those columns are dropped
    // and the first pixel moves 4 to the right, to x 6. v -1 drops 3 rows, moving it to y 5, and
    // v1 0.34 x 3 keeps just one row.
    EXPECT_EQ(At(6, 5), 0xFF000000u);  // texel (0, 0)
}

TEST_F(SoftRender, PaletteSlotsConvertColoursAndAreReusedFromTheFirstFree) {
    // Colours are stored as blue, green, red, then a fourth byte that these tests leave at 0.
    std::vector<uint8_t> colours(1024, 0);
    colours[4] = 0xFF;  // colour 1: blue 0xFF, green 0x80, red 0
    colours[5] = 0x80;
    colours[6] = 0x00;
    colours[8] = 0x10;  // colour 2: blue 0x10, green 0x20, red 0xF8
    colours[9] = 0x20;
    colours[10] = 0xF8;
    Palette a{-1, 0, nullptr}, b{-1, 0, nullptr}, c{-1, 0, nullptr};
    AllocPalette(&a, colours);
    ASSERT_EQ(a.nSlot, 1);
    const auto* converted = static_cast<const uint16_t*>(a.pData);
    ASSERT_NE(converted, nullptr);
    // Green 0x80 >> 2 = 32 lands at bit 5 as 0x400, and blue 0xFF >> 3 = 31 fills the low bits,
    // giving 0x041F.
    EXPECT_EQ(converted[1], 0x041F);
    EXPECT_EQ(converted[2], (0xF8 >> 3) << 11 | (0x20 >> 2) << 5 | (0x10 >> 3));
    RenderMode_CallActive(Palette_GetDeAllocPaletteMethod(), &a);
    AllocPalette(&a, colours);
    // Freeing a returns slot 1, and the next allocation takes the lowest free slot again.
    EXPECT_EQ(a.nSlot, 1);
    AllocPalette(&b, colours);
    EXPECT_EQ(b.nSlot, 2);
    RenderMode_CallActive(Palette_GetDeAllocPaletteMethod(), &a);
    AllocPalette(&c, colours);
    // After a is freed a second time, c reuses slot 1 while b keeps slot 2, and each slot has its
    // own converted data.
    EXPECT_EQ(c.nSlot, 1);
    EXPECT_NE(b.pData, c.pData);
    // Opening the texture module again frees every slot.
    Texture_Close();
    Texture_Open();
    AllocPalette(&a, colours);
    EXPECT_EQ(a.nSlot, 1);
}

TEST_F(SoftRender, ANinthPaletteHeldAtOnceIsFatal) {
    std::vector<uint8_t> colours(1024, 0);
    // Eight palettes fill slots 1 to 8. A ninth request while all eight are still held ends the
    // process with the message the death test matches.
    Palette palettes[9]{};
    for (int32_t i = 0; i < 8; ++i) AllocPalette(&palettes[i], colours);
    EXPECT_EQ(palettes[7].nSlot, 8);
    EXPECT_DEATH(AllocPalette(&palettes[8], colours), "Out of palette memory\\.");
}

TEST_F(SoftRender, PalettedTexturesLookUpEveryTexelByTheStripCoordinates) {
    std::vector<uint8_t> colours(1024, 0);
    colours[4] = 0xFF;
    colours[5] = 0x80;  // colour 1 -> 0x041F
    colours[8 + 2] = 0xFF;  // colour 2: red only -> 0xF800
    Palette palette{-1, 0, nullptr};
    AllocPalette(&palette, colours);
    // 3 x 2 indices, rows of 4 bytes.
    std::vector<uint8_t> indices = {1, 2, 0, 9, 2, 1, 1, 9};
    Texture t = MakeTexture(TEXTURE_FORMAT_INDEXED8, 3, 2, 4, indices.data());
    QVertex_ptActivePalette = &palette;
    FillAll(kBlue);
    Sprite(t, 0, 0);
    EXPECT_EQ(At(0, 0), 0xFF0080F8u);  // red 0, green 32 << 10, blue 31 << 3
    EXPECT_EQ(At(1, 0), 0xFFF80000u);
    // Index 0 maps to colour 0, which is all zero, and is drawn as opaque black rather than
    // skipped.
    EXPECT_EQ(At(2, 0), kBlack);
    // Column 3 lies past the texture's width of 3.
    EXPECT_EQ(At(3, 0), kBlue);
    EXPECT_EQ(At(0, 1), 0xFFF80000u);
    // The lower right texels only, halved.
    FillAll(kBlue);
    QVertex_ptActiveTexture = &t;
    // u 0.34 x 3 = 1.02 starts at column 1, and v 0.5 x 2 = 1 starts at row 1. That selects
    // indices 1 and 1 from the second row, which are drawn at half strength.
    Register({V(5, 5, 0.34f, 0.5f, 0.5f, 0.5f, 0.5f), V(7, 6, 1, 1)});
    EXPECT_EQ(At(5, 5), 0xFF004078u);  // colour 1: green trunc(32 x 0.5) << 10, blue trunc(31 x 0.5) << 3
    EXPECT_EQ(At(6, 5), 0xFF004078u);
    EXPECT_EQ(Changed(kBlue).size(), 2u);
}

TEST_F(SoftRender, ShapesAndFormatsTheRasteriserCannotDrawAreDroppedWithOneWarning) {
    FillAll(kBlack);
    // An axis-aligned quad: top-left, top-right, bottom-left, bottom-right.
    Register({V(1, 1, 0, 0, 1, 0, 0), V(3, 1), V(1, 2), V(3, 2)});
    // An axis-aligned quad draws as the rectangle between its first and last vertices. Here that
    // is x 1 to 3 and y 1 to 2, with both ends exclusive.
    EXPECT_EQ(Changed(kBlack), (std::vector<std::string>{"1,1", "2,1"}));
    EXPECT_TRUE(gWarnings.empty());
    // Rotated quads, an outline and a line strip of four are not drawn.
    Register({V(5, 5), V(8, 6), V(4, 8), V(7, 9)});
    Register({V(5, 5), V(8, 5), V(5, 8), V(8, 8)}, 0, -1, 1);
    Register({V(5, 5), V(8, 5), V(8, 8), V(5, 8), V(5, 5)}, 0, -1, 1);
    Register({V(5, 5)});
    EXPECT_EQ(Changed(kBlack).size(), 2u);
    // Four unsupported strips are dropped, but the warning appears only once.
    EXPECT_EQ(gWarnings, std::vector<std::string>{"Strip length not supported."});

    std::vector<uint8_t> bytes(16, 0xFF);
    Texture odd = MakeTexture(TEXTURE_FORMAT_INDEXED8, 4, 4, 4, bytes.data());
    Sprite(odd, 0, 0);
    odd.nFormat = 7;
    Sprite(odd, 0, 0);
    // With no active palette, the indexed texture draws nothing and raises no warning. Format 7
    // adds a second, distinct warning.
    EXPECT_EQ(Changed(kBlack).size(), 2u);
    EXPECT_EQ(gWarnings, (std::vector<std::string>{"Strip length not supported.",
                                                   "OffscreenBufferSprite_RenderSprite() : Texture type not supported."}));
    // Each warns again after the strip module opens again.
    QVertex_Close();
    QVertex_Open();
    OffscreenBuffer_SetActiveOffscreenBuffer(&buffer_);
    Register({V(5, 5), V(8, 6), V(4, 8), V(7, 9)});
    // After the reopen, the rotated quad that was refused silently before now warns a third time.
    EXPECT_EQ(gWarnings.size(), 3u);
}

TEST_F(SoftRender, BlitsCopyRowsAndAreCutAtEveryEdge) {
    // A 6 x 4 source with rows of 7 pixels (28 bytes), each pixel naming itself.
    std::vector<uint32_t> source(7 * 4, 0xDEADDEADu);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x) source[y * 7 + x] = 0xFF000000u | static_cast<uint32_t>(y << 8 | x);
    auto blit = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        FillAll(kBlue);
        // After the header come the source stride in bytes, the destination x, y, width and
        // height, and the source pixels.
        BlitPrimitive p{{nullptr, Display_GetBlitPrimitiveType(), 0}, 28, x, y, w, h, source.data(), 0};
        Display_Blit(&p.tHeader);
    };
    blit(3, 2, 6, 4);
    EXPECT_EQ(At(3, 2), 0xFF000000u);
    // (8, 5) is source pixel (5, 3), the last one. A full 6 x 4 copy changes 24 pixels.
    EXPECT_EQ(At(8, 5), 0xFF000305u);
    EXPECT_EQ(Changed(kBlue).size(), 24u);
    blit(-5, -3, 6, 4);  // only the last column of the last row lands, at (0, 0)
    EXPECT_EQ(Changed(kBlue), std::vector<std::string>{"0,0"});
    EXPECT_EQ(At(0, 0), 0xFF000305u);
    blit(14, 10, 6, 4);
    EXPECT_EQ(Changed(kBlue), (std::vector<std::string>{"14,10", "15,10", "14,11", "15,11"}));
    // Only the top-left 2 x 2 of the source fits at (14, 10), so (15, 11) receives source pixel
    // (1, 1).
    EXPECT_EQ(At(15, 11), 0xFF000101u);
    blit(0, 0, -3, 4);
    EXPECT_TRUE(Changed(kBlue).empty());
    blit(16, 0, 6, 4);
    EXPECT_TRUE(Changed(kBlue).empty());
}

TEST_F(SoftRender, PutPixelWritesStrictlyInsideTheClipWindowWithoutAlpha) {
    FillAll(kBlack);
    // Only (3, 4) and (15, 11) are written. x 0, x 16 and (-1, -1) are all refused, and the
    // written words carry an alpha byte of 0.
    OffscreenBuffer_PutPixel(3, 4, 0x12, 0x34, 0x56);
    OffscreenBuffer_PutPixel(0, 4, 1, 1, 1);
    OffscreenBuffer_PutPixel(15, 11, 1, 1, 1);
    OffscreenBuffer_PutPixel(16, 4, 1, 1, 1);
    OffscreenBuffer_PutPixel(-1, -1, 1, 1, 1);
    EXPECT_EQ(At(3, 4), 0x00123456u);
    EXPECT_EQ(At(15, 11), 0x00010101u);
    EXPECT_EQ(Changed(kBlack), (std::vector<std::string>{"3,4", "15,11"}));
}

TEST_F(SoftRender, AttachingSetsTheDisplayModeAndLettingGoRestoresTheServersEmptyOne) {
    EXPECT_TRUE(Display_IsModeSet());
    EXPECT_EQ(Display_GetActiveMode()->nWidth, kWidth);
    EXPECT_EQ(Display_GetActiveMode()->nHeight, kHeight);
    EXPECT_EQ(Display_GetActiveMode()->nRenderMode, OffscreenBuffer_GetRenderMode());
    EXPECT_EQ(RenderMode_GetActiveRenderMode(), OffscreenBuffer_GetRenderMode());
    // A frame's start clears the buffer.
    FillAll(kBlue);
    Display_StartFrame();
    EXPECT_TRUE(Changed(kBlack).empty());

    // Detaching with null restores an empty mode, and the active render mode becomes -1.
    OffscreenBuffer_SetActiveOffscreenBuffer(nullptr);
    EXPECT_FALSE(Display_IsModeSet());
    EXPECT_EQ(Display_GetActiveMode()->nWidth, 0);
    EXPECT_EQ(RenderMode_GetActiveRenderMode(), -1);
    FillAll(kBlue);
    Display_StartFrame();
    Display_Clear();
    // Neither calling the back end's clear directly nor making the back end active and drawing
    // changes any pixel while no buffer is attached.
    RenderMode_RenderModeCall(OffscreenBuffer_GetRenderMode(), Display_GetClearMethod(), nullptr);
    RenderMode_SetActiveRenderMode(OffscreenBuffer_GetRenderMode());
    Box(0, 0, 5, 5, 1, 1, 1);
    EXPECT_TRUE(Changed(kBlue).empty());

    // Freeing the attached buffer lets go of it as well.
    OffscreenBuffer other{};
    OffscreenBuffer_Alloc(&other, 4, 4);
    OffscreenBuffer_SetActiveOffscreenBuffer(&other);
    EXPECT_EQ(Display_GetActiveMode()->nWidth, 4);
    OffscreenBuffer_DeAlloc(&other);
    EXPECT_EQ(other.pnPixels, nullptr);
    EXPECT_FALSE(Display_IsModeSet());
    // This Box draws with no buffer attached. Nothing is left to compare, so the call itself is
    // the check.
    Box(0, 0, 5, 5, 1, 1, 1);
}

TEST_F(SoftRender, TheTextureSlotKeepsItsOwnCopyOfThePixels) {
    // Two rows of three ARGB1555 texels, each row padded to 8 bytes with a zero entry. Index 5 is
    // row 1, column 1.
    std::vector<uint16_t> pixels = {0x8001, 0x8002, 0x8003, 0, 0x8004, 0x8005, 0x8006, 0};
    Texture t{};
    TextureRequest request{};
    request.ptTexture = &t;
    request.nBytesPerRow = 8;
    request.nWidth = 3;
    request.nHeight = 2;
    request.nFormat = TEXTURE_FORMAT_ARGB1555;
    request.pPixels = pixels.data();
    RenderMode_CallActive(Texture_GetAllocTextureMethod(), &request);
    ASSERT_NE(t.pPixels, nullptr);
    EXPECT_NE(t.pPixels, static_cast<void*>(pixels.data()));
    EXPECT_EQ(t.nWidth, 3);
    EXPECT_EQ(t.nHeight, 2);
    EXPECT_EQ(t.nBytesPerRow, 8);
    EXPECT_EQ(t.nFormat, TEXTURE_FORMAT_ARGB1555);
    pixels.assign(pixels.size(), 0);
    // The source was zeroed just before this read, so 0x8005 can only come from the slot's own
    // copy.
    EXPECT_EQ(static_cast<const uint16_t*>(t.pPixels)[5], 0x8005);
    RenderMode_CallActive(Texture_GetDeAllocTextureMethod(), &t);
    EXPECT_EQ(t.pPixels, nullptr);
}

// A frame as a client draws it: a context with a clip window and buckets,
// strips filed into them, drawn at the frame's end.
TEST_F(SoftRender, AWholeFrameDrawsItsBucketsInsideItsClipWindow) {
    // Row 0 is white then transparent, and row 1 is all white.
    std::vector<uint32_t> glyph = {0xFFFFFFFFu, 0x00000000u, 0xFFFFFFFFu, 0xFFFFFFFFu};  // 2 x 2, one hole
    Texture font = MakeTexture(TEXTURE_FORMAT_ARGB8888, 2, 2, 8, glyph.data());
    RenderContext context{};
    // The context has two buckets, numbered 0 and 1, so list 7 below names none.
    RenderContext_Alloc(&context, 2);
    RenderRect clip = Rect(1, 1, 12, 8);
    RenderContext_SetClippingRect(&context, &clip);
    FillAll(kBlue);
    Display_StartFrame();
    RenderContext_SetActiveRenderContext(&context, 1);
    // Bucket 1 draws before bucket 0: the box goes behind the text.
    Box(0, 0, 8, 4, 0, 1, 0, 1.0f, 1);
    for (int32_t i = 0; i < 3; ++i) {
        QVertex_ptActiveTexture = &font;
        const float x = 2.0f + 3.0f * static_cast<float>(i);
        // The glyphs are 3 pixels apart and tinted by red 1, green 0, blue 0. White texels land as
        // 0xFFFF0000, and the transparent one leaves whatever lies behind it.
        Register({V(x, 2, 0, 0, 1, 0, 0), V(x + 2, 4, 1, 1)}, 0, 0);
    }
    QVertex_ptActiveTexture = nullptr;
    Box(0, 0, 4, 4, 1, 1, 1, 1.0f, 7);  // no such bucket: dropped
    EXPECT_TRUE(Changed(kBlack).empty());  // nothing drawn before the end
    // The box and glyphs reach the buffer only here, drawn over the black that StartFrame cleared.
    Display_EndFrame();

    const uint32_t green = 0xFF00FF00u;
    const uint32_t red = 0xFFFF0000u;
    // The clip window keeps row 0 and column 0 black; the glyphs' holes show
    // what lies behind them.
    const std::vector<std::string> expected = {
        "KKKKKKKKKKKKKK", "KgggggggKKKKKK", "KgrggrggrKKKKK", "KgrrgrrgrrKKKK", "KKKKKKKKKKKKKK",
    };
    std::vector<std::string> seen;
    for (int32_t y = 0; y < 5; ++y) {
        std::string row;
        for (int32_t x = 0; x < 14; ++x) {
            const uint32_t p = At(x, y);
            // '?' marks any other colour, so a blended or stray pixel makes the comparison fail.
            row += p == green ? 'g' : p == red ? 'r' : p == kBlack ? 'K' : '?';
        }
        seen.push_back(row);
    }
    // In row 2, the third glyph's hole at x 9 falls past the box's right edge at x 8. It therefore
    // shows the cleared black rather than green.
    EXPECT_EQ(seen, expected);
    RenderContext_DeAlloc(&context);
}

TEST_F(SoftRender, WithoutABufferNothingIsDrawn) {
    // The buffer is detached but stays allocated, so FillAll and Changed still work. Each drawing
    // path then runs with the back end forced active.
    OffscreenBuffer_SetActiveOffscreenBuffer(nullptr);
    RenderMode_SetActiveRenderMode(OffscreenBuffer_GetRenderMode());
    FillAll(kBlue);
    std::vector<uint32_t> texels(4, 0xFFFFFFFFu);
    Texture t = MakeTexture(TEXTURE_FORMAT_ARGB8888, 2, 2, 8, texels.data());
    Box(0, 0, 4, 4, 1, 1, 1);
    Sprite(t, 0, 0);
    OffscreenBuffer_PutPixel(2, 2, 1, 1, 1);
    BlitPrimitive p{{nullptr, Display_GetBlitPrimitiveType(), 0}, 8, 0, 0, 2, 2, texels.data(), 0};
    Display_Blit(&p.tHeader);
    RenderMode_CallActive(Display_GetClearMethod(), nullptr);
    EXPECT_TRUE(Changed(kBlue).empty());
}
