// The pixel-format library: one pixel of every conversion, the rectangle rule
// with its padding, the halvings, the gamma table and the colour filter.
#include "presentation/textureutility.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "presentation/texture.h"

namespace {

// One pixel through each operation.
uint32_t From1555(uint32_t p) {
    // A 1 × 1 conversion, so only the colour rule is tested.
    const uint16_t s = static_cast<uint16_t>(p);
    uint32_t d = 0;
    TextureUtility_ConvertARGB1555ToARGB8888(&d, 1, 1, &s, 1, 1, nullptr);
    return d;
}
uint32_t From565(uint32_t p) {
    const uint16_t s = static_cast<uint16_t>(p);
    uint32_t d = 0;
    TextureUtility_ConvertRGB565ToARGB8888(&d, 1, 1, &s, 1, 1, nullptr);
    return d;
}
// The converter to test is a template argument, so a single helper covers all three 16-bit target
// formats.
template <int32_t (*Convert)(uint16_t*, int32_t, int32_t, int32_t, const uint32_t*, int32_t, int32_t, const int32_t*)>
uint32_t To16(uint32_t p) {
    uint16_t d = 0;
    Convert(&d, 1, 1, 0, &p, 1, 1, nullptr);
    return d;
}
// A 2 x 2 block of the value and three ones.
uint32_t Half8(uint32_t p) {
    // Worked value: the expected results fit a rounded average, (1 + 1 + 1 + 2 + 2) / 4 = 1.
    const uint8_t s[4] = {1, 1, 1, static_cast<uint8_t>(p)};
    uint8_t d = 0;
    TextureUtility_ShrinkToHalf8(&d, s, 2, 2);
    return d;
}
// The pixel and three zeros.
uint32_t Half32(uint32_t p) {
    // Per channel (p + 2) / 4 gives 0xFF → 0x40, 0x0A → 3, 0x02 → 1 and 0x01 → 0, which matches
    // the expected 0x40030100.
    const uint32_t s[4] = {p, 0, 0, 0};
    uint32_t d = 0;
    TextureUtility_ShrinkToHalf32(&d, s, 2, 2);
    return d;
}
uint32_t Indexed(uint32_t p) {
    // Entries are 4 bytes each, and their bytes land in the result in reverse order: entry 1
    // {0x30, 0x20, 0x10} becomes 0x102030. Index 0 comes out with alpha 0; index 1 comes out with
    // alpha 0xFF.
    const uint8_t palette[8] = {1, 2, 3, 0, 0x30, 0x20, 0x10, 0};
    const uint8_t s = static_cast<uint8_t>(p);
    uint32_t d = 0;
    TextureUtility_ConvertARGB88ToARGB8888(&d, 1, 1, &s, nullptr, palette, 1, 1, nullptr);
    return d;
}

}  // namespace

TEST(TextureUtility, ConvertsOnePixelOfEveryKind) {
    struct Case {
        const char* what;
        uint32_t (*convert)(uint32_t);
        uint32_t in, out;
    } cases[] = {
        {"1-5-5-5 white", From1555, 0xFFFF, 0xFFF8F8F8u},
        {"1-5-5-5 clear red", From1555, 0x7C00, 0x00F80000u},
        {"5-6-5 white", From565, 0xFFFF, 0xFFF8FCF8u},
        {"white to 5-6-5 keeps five green bits", To16<TextureUtility_ConvertARGB8888ToRGB565>, 0xFFFFFFFFu, 0xFFDF},
        {"to 1-5-5-5, any alpha is opaque", To16<TextureUtility_ConvertARGB8888ToARGB1555>, 0x01F80808u, 0xFC21},
        {"alpha 241 to 4-4-4-4", To16<TextureUtility_ConvertARGB8888ToARGB4444>, 0xF1FF8010u, 0xFF81},
        {"alpha 1 rounds up", To16<TextureUtility_ConvertARGB8888ToARGB4444>, 0x01000000u, 0x1000},
        {"halving 1, 1, 1, 2", Half8, 2, 1},
        {"halving 32-bit channels", Half32, 0xFF0A0201u, 0x40030100u},
        {"index through the palette", Indexed, 1, 0xFF102030u},
        {"index 0 is clear", Indexed, 0, 0x00030201u},
    };
    for (const Case& c : cases) EXPECT_EQ(c.convert(c.in), c.out) << c.what;
}

// Each case must overwrite the whole 0xEE-filled 4 × 3 destination, zero-filling whatever the
// source or rectangle does not cover. Every case returns 3.
TEST(TextureUtility, ALargerDestinationAndARectangleArePadded) {
    const uint32_t src[6] = {1, 2, 3, 4, 5, 6};  // 3 x 2
    struct Case {
        const char* what;
        std::vector<int32_t> rect;
        std::vector<uint32_t> out;  // 4 x 3
    } cases[] = {
        {"whole source", {}, {1, 2, 3, 0, 4, 5, 6, 0, 0, 0, 0, 0}},
        {"from (1, 1), as wide as it goes", {1, 1, 9, 9}, {5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a narrow rectangle", {1, 0, 1, 2}, {2, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}},
        {"a start outside the source", {3, 0, 1, 1}, std::vector<uint32_t>(12, 0)},
        {"a start before the source", {-1, 0, 2, 2}, std::vector<uint32_t>(12, 0)},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> dst(12, 0xEEu);
        EXPECT_EQ(TextureUtility_Fit32bitTexture(dst.data(), 4, 3, src, 3, 2, c.rect.empty() ? nullptr : c.rect.data()),
                  3)
            << c.what;
        EXPECT_EQ(dst, c.out) << c.what;
    }
}

TEST(TextureUtility, PlanesSplitAndJoin) {
    const uint32_t src[2] = {0x80112233u, 0x00445566u};
    uint8_t alpha[3] = {9, 9, 9};
    uint8_t colour[9] = {};
    // Alpha and colour go to separate planes, 3 bytes per colour pixel. The third destination
    // column is padded with zeros, which overwrites the 9s.
    TextureUtility_ConvertARGB8888ToRGB888WithAlpha8(alpha, colour, 3, 1, src, 2, 1, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(alpha, alpha + 3), (std::vector<uint8_t>{0x80, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(colour, colour + 9),
              (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0, 0}));
    uint8_t alpha2[1] = {};
    uint8_t colour2[3] = {};
    const int32_t rect[4] = {1, 0, 1, 1};
    // The rectangle starts at column 1, so the source pixel taken is the second one: colour 0x44,
    // alpha 0.
    TextureUtility_FitRGB888WithAlpha8(alpha2, colour2, 1, 1, alpha, colour, 3, 1, rect);
    EXPECT_EQ(colour2[0], 0x44);
    EXPECT_EQ(alpha2[0], 0);
}

TEST(TextureUtility, WeightedAndOneWayHalvings) {
    const uint32_t quad[4] = {0xFF00FF00u, 0x00FF0000u, 0x00FF0000u, 0x00FF0000u};
    uint32_t d = 0;
    TextureUtility_ShrinkToHalf32HighQuality(&d, quad, 2, 2);
    // Only the opaque pixel contributes colour, while alpha averages to 0xFF/4, rounded to 0x40.
    EXPECT_EQ(d, 0x4000FF00u) << "clear pixels give no colour";
    const uint32_t clear[4] = {0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu, 0x00FFFFFFu};
    TextureUtility_ShrinkToHalf32HighQuality(&d, clear, 2, 2);
    EXPECT_EQ(d, 0u);
    const uint32_t column[2] = {0x01010101u, 0x02020202u};
    TextureUtility_ShrinkToHalfHeight32(&d, column, 1, 2);
    // Averaging 1 and 2 gives 2, so the halving rounds up.
    EXPECT_EQ(d, 0x02020202u);
    TextureUtility_ShrinkToHalfWidth32(&d, column, 2, 1);
    EXPECT_EQ(d, 0x02020202u);
}

TEST(TextureUtility, GammaOneIsTheIdentityAndTheFilterClamps) {
    TextureFilterContext f;
    Texture_InitTextureFilterContext(&f);
    TextureUtility_UpdateGammaLookup(&f);
    for (int32_t i = 0; i < 256; ++i) EXPECT_EQ(TextureUtility_avGammaLookup[i], static_cast<float>(i)) << i;
    // Channel values whose results do not depend on the rounding mode.
    const uint32_t src[2] = {0x12FF00FFu, 0x3400FFFFu};
    uint32_t dst[2] = {};
    TextureUtility_FilterARGB8888(dst, src, 2, 1, &f);
    // At identity the filter returns both pixels unchanged.
    EXPECT_EQ(dst[0], 0x12FF00FFu);
    EXPECT_EQ(dst[1], 0x3400FFFFu);
    f.fRedScale = 2.0f;
    f.fBlueOffset = 1.0f;
    f.fGreenOffset = -1.0f;
    f.fBlueScale = 0.5f;
    TextureUtility_FilterARGB8888(dst, src, 2, 1, &f);
    // Each channel is clamped: red 0xFF·2, green 0 − 1 and blue 0xFF·0.5 + 1 give 0xFF, 0 and
    // 0xFF.
    EXPECT_EQ(dst[0], 0x12FF00FFu) << "clamped to 0..1, alpha kept";
    EXPECT_EQ(dst[1], 0x340000FFu);
    f.fBlueOffset = 0.0f;
    TextureUtility_FilterARGB8888(dst, src, 2, 1, &f);
    // With the blue offset removed, half of 0xFF comes out as 0x7F.
    EXPECT_EQ(dst[1], 0x3400007Fu);
    f.fGamma = 0.0f;  // raised to the smallest gamma, no division by zero
    TextureUtility_UpdateGammaLookup(&f);
    EXPECT_EQ(TextureUtility_vGamma, 0.0001f);
    EXPECT_LT(TextureUtility_avGammaLookup[255], 1.0e-6f);
}
