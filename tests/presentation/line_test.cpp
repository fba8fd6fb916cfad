// Lines: the 3D line's alpha rule, near cut and flags, and the 2D line.
#include "presentation/line.h"

#include <gtest/gtest.h>

#include <vector>

#include "presentation/qvertex.h"
#include "presentation/renderlayer_fixture.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"

namespace {

// Each registered strip's fields are copied here, vertices included, so they can be checked after
// the call has returned.
struct Strip {
    int32_t isLineStrip;
    int32_t nFlags;
    int32_t nList;
    std::vector<QVertex> atVertices;
};
std::vector<Strip> g_lines;

// Installed in SetUp as the active render mode's strip method, so every line registered or drawn
// ends up in g_lines.
void* RecordLine(void* argument) {
    const auto* s = static_cast<const QVertexStrip*>(argument);
    g_lines.push_back(Strip{s->isLineStrip, s->nRenderFlags, s->nList,
                            std::vector<QVertex>(s->ptVertices, s->ptVertices + s->nVertices)});
    return nullptr;
}

// World units per metre; depths in the cases are given in metres.
constexpr double kMetre = 4096.0;

// A camera at the origin looking along +z: screen x = 100 x / z + 320.
class Lines : public rendertest::FileRenderLayer {
protected:
    void SetUp() override {
        FileRenderLayer::SetUp();
        saved_ = TransContext_tActiveTransContext;
        TransContext& c = TransContext_tActiveTransContext;
        // An identity matrix with its operation count of 0, so camera space is world space.
        c.mCamera = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        c.vCamera = Real64x3{0, 0, 0};
        c.fScaleX = c.fScaleY = 100.0f;
        c.fCentreX = 320.0f;
        c.fCentreY = 240.0f;
        g_lines.clear();
        RenderMode_tActiveRenderMode[QVertex_GetRegisterStripMethod()] = RecordLine;
    }
    void TearDown() override {
        RenderMode_tActiveRenderMode[QVertex_GetRegisterStripMethod()] = nullptr;
        TransContext_tActiveTransContext = saved_;
        FileRenderLayer::TearDown();
    }
    TransContext saved_{};
    Real32x3 white_{1, 1, 1};
    Real32x3 red_{1, 0, 0};
};

TEST_F(Lines, ThreeDLinesAreCutAtTheNearPlaneAndFlaggedByAlpha) {
    struct Case {
        const char* what;
        double startDepth, endDepth;
        float startAlpha, endAlpha;
        bool isDrawn;
        int32_t flags;
    };
    // Both ends at 0.05 m lie in front of the 0.1 m near plane, so nothing is drawn. Two zero
    // alphas also draw nothing. An alpha below 1 at either end turns the line from opaque to
    // blended.
    const Case cases[] = {
        {"both 0.05 m ahead", 0.05, 0.05, 1.0f, 1.0f, false, 0},
        {"both alphas 0", 2.0, 3.0, 0.0f, 0.0f, false, 0},
        {"opaque", 2.0, 3.0, 1.0f, 1.0f, true, LINE_FLAGS_OPAQUE},
        {"half an end", 2.0, 3.0, 1.0f, 0.5f, true, LINE_FLAGS_BLENDED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_lines.clear();
        // The start lies 1 m to the right at the case's depth; at 2 m its screen x is 320 + 100 ×
        // 4096 / 8192 = 370.
        const Real64x3 a{kMetre, 0, c.startDepth * kMetre};
        const Real64x3 b{-kMetre, 0, c.endDepth * kMetre};
        Line_RegisterLine3D(&a, &b, &white_, c.startAlpha, &red_, c.endAlpha);
        ASSERT_EQ(g_lines.size(), c.isDrawn ? 1u : 0u);
        if (!c.isDrawn) continue;
        const Strip& s = g_lines[0];
        EXPECT_EQ(s.isLineStrip, 1);
        EXPECT_EQ(s.nFlags, c.flags);
        // Lines that are registered carry list 0; lines drawn at once carry -1, as the cut-line
        // check below shows.
        EXPECT_EQ(s.nList, 0);
        ASSERT_EQ(s.atVertices.size(), 2u);
        EXPECT_FLOAT_EQ(s.atVertices[0].fX, static_cast<float>(320.0 + 100.0 / c.startDepth));
        EXPECT_FLOAT_EQ(s.atVertices[1].fRed, 1.0f);
        EXPECT_FLOAT_EQ(s.atVertices[1].fGreen, 0.0f);
        EXPECT_FLOAT_EQ(s.atVertices[1].fAlpha, c.endAlpha);
    }
    // From 0.05 m to 1 m ahead, either way round: the near end moves to the
    // 0.1 m plane along the line; drawn at once.
    const Real64x3 near{0, 0, 0.05 * kMetre};
    const Real64x3 far{0, kMetre, 1.0 * kMetre};
    g_lines.clear();
    Line_DrawLine3D(&near, &far, &white_, 1.0f, &white_, 1.0f);
    Line_DrawLine3D(&far, &near, &white_, 1.0f, &white_, 1.0f);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0].nList, -1);
    // The near end moves along the line to z = 409.6: t = (409.6 − 204.8) / (4096 − 204.8) = 1/19.
    // So y = 4096/19 ≈ 215.6, which projects to 240 + 100 × 215.6 / 409.6 ≈ 292.6.
    const float t = (409.6f - 204.8f) / (4096.0f - 204.8f);
    EXPECT_FLOAT_EQ(g_lines[0].atVertices[0].fZ, 409.6f);
    EXPECT_NEAR(g_lines[0].atVertices[0].fY, 240.0f + 100.0f * t * 4096.0f / 409.6f, 1e-3f);
    EXPECT_FLOAT_EQ(g_lines[0].atVertices[1].fZ, 4096.0f);
    // In the reversed call the cut end is the second vertex.
    EXPECT_FLOAT_EQ(g_lines[1].atVertices[1].fZ, 409.6f);
}

TEST_F(Lines, TwoDLinesTakeTheirPointsAsGiven) {
    const Real32x3 a{1, 2, 3};
    const Real32x3 b{4, 5, 6};
    // A 2D line takes its points as given. Alpha 1 gives an opaque line on list 0; the drawn call
    // with 0.25 gives a blended line on list -1.
    Line_RegisterLine2D(&a, &b, &red_, 1.0f);
    Line_DrawLine2D(&a, &b, &red_, 0.25f);
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[0].nFlags, LINE_FLAGS_OPAQUE);
    EXPECT_EQ(g_lines[0].nList, 0);
    EXPECT_EQ(g_lines[1].nFlags, LINE_FLAGS_BLENDED);
    EXPECT_EQ(g_lines[1].nList, -1);
    EXPECT_FLOAT_EQ(g_lines[1].atVertices[1].fX, 4.0f);
    EXPECT_FLOAT_EQ(g_lines[1].atVertices[1].fZ, 6.0f);
    EXPECT_FLOAT_EQ(g_lines[1].atVertices[0].fAlpha, 0.25f);
    EXPECT_EQ(g_lines[1].isLineStrip, 1);
}

}  // namespace
