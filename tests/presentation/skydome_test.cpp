// The sky dome: colours, the geometry built only while drawing, and the sun.
#include "presentation/skydome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "foundation/pc_appcontext.h"
#include "presentation/sky.h"

namespace {


// Drawing switched on for one test.
struct DrawOn {
    // Saves the draw flag on construction and restores it on destruction, so one test's setting
    // does not carry into the next.
    int32_t was = AppContext_IsDraw();
    DrawOn() { AppContext_SetDraw(1); }
    ~DrawOn() { AppContext_SetDraw(was); }
};

}  // namespace

// With drawing off, New still creates and activates the dome and stores colours, but it builds no
// vertex or index buffers, even after SetColour.
TEST(SkyDome, WithoutDrawingOnlyTheColoursAreKept) {
    const int32_t was = AppContext_IsDraw();
    AppContext_SetDraw(0);
    SkyDome* d = SkyDome_New();
    EXPECT_EQ(SkyDome_GetActive(), d);
    EXPECT_EQ(d->ptVertices, nullptr);
    EXPECT_EQ(d->ptIndices, nullptr);
    EXPECT_FLOAT_EQ(d->fHalfAngle, REAL32_PI / 8);
    const Real32x3 a{0.1f, 0.2f, 0.3f}, b{1, 0, 0}, c{0, 1, 0}, e{0, 0, 1}, f{1, 1, 0};
    SkyDome_SetColour(d, &a, &b, &c, &e, &f);
    EXPECT_FLOAT_EQ(d->atColour[1].z, 0.3f);
    // SetColour's five arguments land in atColour[1] to atColour[5]; a goes to [1] and f to [5].
    EXPECT_FLOAT_EQ(d->atColour[5].y, 1.0f);
    EXPECT_EQ(d->ptVertices, nullptr);
    SkyDome_Delete(d);
    EXPECT_EQ(SkyDome_GetActive(), nullptr);
    AppContext_SetDraw(was);
}

TEST(SkyDome, DefaultColoursRunFromBlueThroughWhiteToRed) {
    DrawOn on;
    SkyDome* d = SkyDome_New();
    ASSERT_NE(d->ptVertices, nullptr);
    // 5136 bytes is 321 vertices of 16 bytes each. That is the top vertex plus 16 rings of 20,
    // where the last ring is the skirt.
    EXPECT_EQ(d->nVertexBufferBytes, 5136u);
    const SkyDomeVertex* v = d->ptVertices;
    // The top vertex is pure blue (0x000000FF) at height 8000.
    EXPECT_EQ(v[0].nColour, 0x000000FFu);
    EXPECT_FLOAT_EQ(v[0].z, 8000.0f);
    uint32_t lastRed = 0;
    for (int32_t ring = 1; ring <= SKYDOME_RINGS; ++ring) {
        // Ring elevations step down by pi/30 from the pole, so ring 15 lies on the horizon. The
        // last ring, the skirt, is treated as elevation 0.
        const float el = ring == SKYDOME_RINGS ? 0.0f : REAL32_PI / 2 - ring * REAL32_PI / 30;
        for (int32_t k = 0; k < SKYDOME_RING_VERTICES; ++k) {
            const SkyDomeVertex& x = v[1 + (ring - 1) * SKYDOME_RING_VERTICES + k];
            // Below pi/16 vertices must be pure red. From pi/8 upward, blue stays full while red
            // and green rise together as elevation falls. Vertices between the two bands are not
            // checked.
            if (el < REAL32_PI / 16) {
                EXPECT_EQ(x.nColour, 0x00FF0000u) << ring << " " << k;
            } else if (el >= REAL32_PI / 8) {
                const uint32_t red = x.nColour >> 16 & 0xFF;
                EXPECT_EQ(x.nColour & 0xFF, 0xFFu) << ring;
                EXPECT_EQ(red, x.nColour >> 8 & 0xFF) << ring;  // white blends evenly
                EXPECT_GE(red, lastRed) << ring;
                // lastRed updates only at a ring's last vertex, so every vertex is compared
                // against the ring above it.
                if (k == SKYDOME_RING_VERTICES - 1) lastRed = red;
            }
        }
    }
    EXPECT_GT(lastRed, 200u);
    // The skirt hangs below ring 15 with its colours.
    const SkyDomeVertex& skirt = v[SKYDOME_VERTICES - 1];
    const SkyDomeVertex& above = v[SKYDOME_VERTICES - 1 - SKYDOME_RING_VERTICES];
    // The skirt vertex hangs at z = -4000 straight below the matching horizon vertex, which is at
    // z = 0.
    EXPECT_FLOAT_EQ(skirt.z, -4000.0f);
    EXPECT_FLOAT_EQ(skirt.x, above.x);
    EXPECT_NEAR(above.z, 0.0f, 1e-3f);
    SkyDome_Delete(d);
}

TEST(SkyDome, ColoursBlendByAzimuthAndTheIndicesCloseTheDome) {
    DrawOn on;
    SkyDome* d = SkyDome_New();
    const Real32x3 black{0, 0, 0}, white{1, 1, 1}, red{1, 0, 0}, green{0, 1, 0};
    SkyDome_SetColour(d, &black, &black, &black, &red, &green);
    // Horizon band: the first colour at azimuth pi (k = 10), the second at 0.
    const SkyDomeVertex* ring15 = d->ptVertices + 1 + 14 * SKYDOME_RING_VERTICES;
    EXPECT_EQ(ring15[0].nColour, 0x0000FF00u);
    EXPECT_EQ(ring15[10].nColour, 0x00FF0000u);
    // Halfway round, at k = 5, the two colours blend evenly, giving 0x7F in both red and green.
    EXPECT_EQ(ring15[5].nColour, 0x007F7F00u);
    EXPECT_EQ(SkyDome_InterpolateVertexColour(&white, &white, &white, &white, 0.3f, 0.6f), 0x00FFFFFFu);
    const Real32x3 over{2, -1, 0.5f};
    // Components are clamped to [0, 1] before scaling: 2 becomes 0xFF red, -1 becomes 0 green, and
    // 0.5 becomes 0x7F blue.
    EXPECT_EQ(SkyDome_InterpolateVertexColour(&over, &over, &over, &over, 0, 0), 0x00FF007Fu);

    std::vector<int32_t> uses(SKYDOME_VERTICES, 0);
    // Every index must be in range, and every vertex must be used at least once.
    for (int32_t i = 0; i < 3 * SKYDOME_TRIANGLES; ++i) {
        ASSERT_LT(d->ptIndices[i], SKYDOME_VERTICES);
        ++uses[d->ptIndices[i]];
    }
    for (int32_t i = 0; i < SKYDOME_VERTICES; ++i) EXPECT_GT(uses[i], 0) << i;
    EXPECT_EQ(d->ptIndices[0], 0);
    // The first triangle joins the top vertex 0 to ring-1 vertices 20 and 1.
    EXPECT_EQ(d->ptIndices[1], 20);
    EXPECT_EQ(d->ptIndices[2], 1);
    const uint16_t* last = d->ptIndices + 3 * (SKYDOME_TRIANGLES - 1);
    EXPECT_EQ(last[0], 299);  // the skirt's last quad: ring 15 step 18 to ring 16 step 19
    EXPECT_EQ(last[1], 319);
    EXPECT_EQ(last[2], 320);
    SkyDome_Delete(d);
}

// Open leaves no sun. With no sun, Draw keeps a heading cosine of 1. A sun along +x turns the
// heading to cosine -1 and sine 0.
TEST(SkyDome, TheSunMayBeMissingAndTurnsTheDome) {
    SkyDome_Open();
    EXPECT_EQ(SkyDome_GetDirlight(), nullptr);
    SkyDome* d = SkyDome_New();
    SkyDome_Draw(d);
    EXPECT_FLOAT_EQ(d->fHeadingCos, 1.0f);
    const SkyDomeLight sun{{1, 0, 0}, {1, 1, 1}};
    SkyDome_SetDirlight(&sun);
    EXPECT_EQ(SkyDome_GetDirlight(), &sun);
    SkyDome_Draw(d);
    EXPECT_NEAR(d->fHeadingCos, -1.0f, 1e-6f);
    EXPECT_NEAR(d->fHeadingSin, 0.0f, 1e-6f);
    SkyDome_SetDirlight(nullptr);
    EXPECT_EQ(SkyDome_GetDirlight(), nullptr);
    SkyDome_Delete(d);
    SkyDome_Close();

    const Real32x3 colour{0.5f, 0.25f, 1};
    // Sky_SetColor stores the colour in the global Sky_tColor.
    Sky_SetColor(&colour);
    EXPECT_FLOAT_EQ(Sky_tColor.y, 0.25f);
}
