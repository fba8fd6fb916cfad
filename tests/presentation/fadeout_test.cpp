// Screen fades: what the end task draws for the colour and darkening the tasks
// between start and end registered.
#include "presentation/fadeout.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/chain_fixture.h"
#include "presentation/rendercontext.h"
#include "presentation/screen.h"
#include "presentation/strip_recorder.h"

namespace {

using striptest::gStrips;

// Captures the strips the fade tasks queue, inside a viewport context whose clip rectangle has
// fractional edges.
class FadeOutTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        recorder_ = new striptest::StripRecorder;
        // The viewport's context, active while its children draw.
        RenderContext_Alloc(&viewport_, 4);
        // Each value is cut to whole pixels before the extent is added: 10.7 + 300.9 gives 10 +
        // 300 = 310, not 311.
        const RenderRect clip{10.7f, 20.2f, 300.9f, 200.5f};
        RenderContext_SetClippingRect(&viewport_, &clip);
        RenderContext_SetActiveRenderContext(&viewport_, 0);
        start_ = FadeOutStart_New(nullptr);
        end_ = FadeOutEnd_New(nullptr);
    }
    // The fade tasks go before the context they drew into is freed.
    void TearDown() override {
        QTask_Delete(start_);
        QTask_Delete(end_);
        RenderContext_DeAlloc(&viewport_);
        delete recorder_;
        ChainFixture::TearDown();
    }
    static void Draw(QTask* task) { QTask_TriggerQTaskEventNoContext(task, Screen_GetDrawQTaskEvent()); }

    striptest::StripRecorder* recorder_ = nullptr;
    RenderContext viewport_{};
    QTask* start_ = nullptr;
    QTask* end_ = nullptr;
};

// One factor-128 registration gives 64, and a second gives 96 rather than 128. Red 300 clamps to
// 255. Colours add across registrations whatever their factor, and the darkening strip (flags 16)
// comes before the colour strip (flags 8).
TEST_F(FadeOutTest, TheEndTaskDrawsTheDarkeningAndTheAddedColour) {
    struct Registration {
        int32_t nRed, nGreen, nBlue, nFactor;
    };
    struct Drawn {
        float fRed, fGreen, fBlue;  // 0..255, 128 full intensity
        int32_t nFlags;
    };
    struct Case {
        const char* zName;
        std::vector<Registration> registrations;
        std::vector<Drawn> drawn;
    };
    const Case cases[] = {
        {"nothing registered", {}, {}},
        {"factor 128", {{0, 0, 0, 128}}, {{64, 64, 64, 16}}},
        {"factor 128 twice", {{0, 0, 0, 128}, {0, 0, 0, 128}}, {{96, 96, 96, 16}}},
        {"red 300 at factor 256", {{300, 0, 0, 256}}, {{255, 0, 0, 8}}},
        {"both", {{10, 20, 30, 128}, {10, 0, 0, 256}}, {{64, 64, 64, 16}, {20, 20, 30, 8}}},
    };
    // Each case opens a fade with the start task, registers, then lets the end task draw.
    for (const Case& c : cases) {
        gStrips.clear();
        Draw(start_);
        for (const Registration& r : c.registrations) FadeOut_Register(r.nRed, r.nGreen, r.nBlue, r.nFactor);
        Draw(end_);
        ASSERT_EQ(gStrips.size(), c.drawn.size()) << c.zName;
        for (size_t i = 0; i < c.drawn.size(); ++i) {
            const striptest::Strip& s = gStrips[i];
            EXPECT_EQ(s.nFlags, c.drawn[i].nFlags) << c.zName;
            EXPECT_EQ(s.nList, 0) << c.zName;
            ASSERT_EQ(s.atVertex.size(), 2u);
            // Vertex colours are stored divided by 128, so scaling back by 128 compares on the 0
            // to 255 scale.
            EXPECT_FLOAT_EQ(s.atVertex[0].fRed * 128.0f, c.drawn[i].fRed) << c.zName;
            EXPECT_FLOAT_EQ(s.atVertex[0].fGreen * 128.0f, c.drawn[i].fGreen) << c.zName;
            EXPECT_FLOAT_EQ(s.atVertex[0].fBlue * 128.0f, c.drawn[i].fBlue) << c.zName;
            // The viewport's clip rectangle in whole pixels.
            EXPECT_EQ(s.atVertex[0].fX, 10.0f);
            EXPECT_EQ(s.atVertex[0].fY, 20.0f);
            EXPECT_EQ(s.atVertex[1].fX, 310.0f);
            EXPECT_EQ(s.atVertex[1].fY, 220.0f);
        }
    }
}

// Without a start task, a registration leaves the end task nothing to draw. A second start
// discards the registration made after the first.
TEST_F(FadeOutTest, RegisteringOutsideAFadeChangesNothing) {
    FadeOut_Register(100, 100, 100, 0);
    Draw(end_);
    EXPECT_TRUE(gStrips.empty());
    // The start task resets what an earlier fade left.
    Draw(start_);
    FadeOut_Register(100, 0, 0, 0);
    Draw(start_);
    Draw(end_);
    EXPECT_TRUE(gStrips.empty());
    // The start task's memory holds the fade state, read here through its FadeOutQTask layout.
    auto* fade = reinterpret_cast<FadeOutQTask*>(start_);
    EXPECT_EQ(fade->nDarkening, FADEOUT_NO_DARKENING);
    EXPECT_EQ(fade->nRed, 0);
}

}  // namespace
