// Menu background effects drawn into the recording render mode: the figures'
// places and scales at time 0, the circles' segment counts, the trail pass.
#include "ui/screens/backgroundfx.h"

#include <cmath>

#include "common/chain_fixture.h"
#include "presentation/screen.h"
#include "presentation/strip_recorder.h"

namespace {

using striptest::gStrips;

// Strips of one pass: the grid's 42 lines, figure 1's five lines and two
// circles, figure 2's five lines and one circle.
constexpr size_t kPass = 42 + 5 + 2 + 5 + 1;
constexpr size_t kFigure1 = 42;
constexpr size_t kFigure2 = kFigure1 + 7;

class BackgroundFXTest : public vaq2test::ChainFixture {
protected:
    void TearDown() override {
        BackgroundFX_Delete(fx_);
        ChainFixture::TearDown();
    }
    void Draw() { QTask_TriggerQTaskEventNoContext(fx_, Screen_GetDrawQTaskEvent()); }
    static void ExpectPoint(const QVertex& v, float x, float y) {
        EXPECT_NEAR(v.fX, x, 1e-3f);
        EXPECT_NEAR(v.fY, y, 1e-3f);
    }
    QTask* fx_ = nullptr;
};

TEST_F(BackgroundFXTest, AtTimeZeroTheFiguresStandAtTheirScales) {
    const float scales[3] = {1.5f, 1.3f, 2.0f};
    for (int32_t f = 0; f < 3; ++f) {
        const BackgroundFXTransform t = BackgroundFX_GetTransform(f, 0.0f);
        EXPECT_FLOAT_EQ(t.vScale, scales[f]) << f;
        EXPECT_FLOAT_EQ(t.vAngle, 0.0f) << f;
    }
    striptest::StripRecorder recorder;
    fx_ = BackgroundFX_New(nullptr);
    Draw();
    ASSERT_EQ(gStrips.size(), 2 * kPass);
    for (const auto& s : gStrips) {
        EXPECT_EQ(s.nFlags, 0x80000);
        EXPECT_FLOAT_EQ(s.atVertex[0].fAlpha, 0.075f);
        EXPECT_FLOAT_EQ(s.atVertex[0].fRed, 0.4f);
        EXPECT_FLOAT_EQ(s.atVertex[0].fBlue, 1.0f);
        EXPECT_FLOAT_EQ(s.atVertex[0].fZ, 0.0f);
    }
    // Grid: 450 square around (200, 300); its first line runs along the top.
    ASSERT_EQ(gStrips[0].atVertex.size(), 2u);
    ExpectPoint(gStrips[0].atVertex[0], -25.0f, 75.0f);
    ExpectPoint(gStrips[0].atVertex[1], 425.0f, 75.0f);
    ExpectPoint(gStrips[20].atVertex[0], -25.0f, 525.0f);   // the 21st line across, at the far edge
    ExpectPoint(gStrips[21].atVertex[1], -25.0f, 525.0f);   // the first line down
    // Figure 1 line (0, 70)-(0, 300) at 1.3 around (400, 250).
    ExpectPoint(gStrips[kFigure1].atVertex[0], 400.0f, 341.0f);
    ExpectPoint(gStrips[kFigure1].atVertex[1], 400.0f, 640.0f);
    // Figure 2 line (-300, -100)-(300, -100) at 2 around (150, 250).
    ExpectPoint(gStrips[kFigure2].atVertex[0], -450.0f, 50.0f);
    ExpectPoint(gStrips[kFigure2].atVertex[1], 750.0f, 50.0f);
}

TEST_F(BackgroundFXTest, CirclesAreCappedAtFortySegmentsAndClosed) {
    striptest::StripRecorder recorder;
    fx_ = BackgroundFX_New(nullptr);
    Draw();
    const auto& big = gStrips[kFigure1 + 5];
    const auto& small = gStrips[kFigure1 + 6];
    EXPECT_EQ(big.atVertex.size(), 41u);    // radius 100 x 1.3: 40.8 segments, 40 drawn
    EXPECT_EQ(small.atVertex.size(), 25u);  // radius 60 x 1.3: 24
    EXPECT_EQ(gStrips[kFigure2 + 5].atVertex.size(), 41u);
    ExpectPoint(big.atVertex[0], 400.0f + 130.0f, 250.0f);
    ExpectPoint(big.atVertex[40], 400.0f + 130.0f, 250.0f);
    ExpectPoint(big.atVertex[10], 400.0f, 250.0f + 130.0f);
    // (28, -28) scaled and moved to (436.4, 213.6), radius 78.
    ExpectPoint(small.atVertex[0], 436.4f + 78.0f, 213.6f);

    EXPECT_EQ(BackgroundFX_GetCircleSegments(100.0f, 1.3f), 40);
    EXPECT_EQ(BackgroundFX_GetCircleSegments(60.0f, 1.3f), 24);
    // A circle too small for three segments is still a triangle.
    EXPECT_EQ(BackgroundFX_GetCircleSegments(0.0f, 1.0f), 3);
    EXPECT_EQ(BackgroundFX_GetCircleSegments(1.0f, 1.0f), 3);
    EXPECT_EQ(BackgroundFX_GetCircleSegments(-5.0f, 1.0f), 3);
}

TEST_F(BackgroundFXTest, TheSecondPassIsOneTickLaterAndRunsAdvanceTime) {
    striptest::StripRecorder recorder;
    fx_ = BackgroundFX_New(nullptr);
    for (int32_t i = 0; i < 3; ++i) QTask_TriggerQTaskEventNoContext(fx_, QTASK_EVENT_RUN);
    EXPECT_FLOAT_EQ(reinterpret_cast<BackgroundFX*>(fx_)->vTime, 3.0f);
    Draw();
    ASSERT_EQ(gStrips.size(), 2 * kPass);
    for (int32_t pass = 0; pass < 2; ++pass) {
        const float t = 3.0f + static_cast<float>(pass);
        const BackgroundFXTransform f2 = BackgroundFX_GetTransform(2, t);
        EXPECT_FLOAT_EQ(f2.vScale, std::sin(t / 300.0f) + 2.0f);
        // Figure 2's vertical line (0, -400)-(0, 150): its top end turned by t / 900.
        const float s = f2.vScale, a = t / 900.0f;
        const auto& v = gStrips[pass * kPass + kFigure2 + 4].atVertex[0];
        EXPECT_NEAR(v.fX, -400.0f * -s * std::sin(a) + 150.0f, 1e-3f);
        EXPECT_NEAR(v.fY, -400.0f * s * std::cos(a) + 250.0f, 1e-3f);
    }
}

}  // namespace
