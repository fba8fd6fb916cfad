// Camera filters: the band filter's bursts and camera numbers, the camcorder's
// time code and blinking battery, what each Draw queues and what the device
// draws prepare.
#include "presentation/filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/resource.h"
#include "game/game.h"
#include "presentation/rendercontext.h"
#include "presentation/screen.h"
#include "presentation/strip_recorder.h"

namespace {

using striptest::gStrips;

int32_t gClock = 0;
int32_t Clock() { return gClock; }

class FilterTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        gClock = 0;
        Filter_SetClockFn(Clock);
        ChainFixture::SetUp();
        // The packs a game loads: the filters' font and battery come from them.
        fonts_ = Resource_Load(GAME_FONTS_LO, nullptr);
        sprites_ = Resource_Load(GAME_SPRITES_RESOURCE, nullptr);
        // The viewport's context, active while its children draw.
        RenderContext_Alloc(&viewport_, 4);
        const RenderRect clip{0, 0, 64, 48};
        RenderContext_SetClippingRect(&viewport_, &clip);
        RenderContext_SetActiveRenderContext(&viewport_, 0);
    }
    void TearDown() override {
        for (QTask* t : tasks_) QTask_Delete(t);
        RenderContext_DeAlloc(&viewport_);
        if (fonts_) Resource_Flush(fonts_);
        if (sprites_) Resource_Flush(sprites_);
        ChainFixture::TearDown();
        Filter_SetClockFn(nullptr);
        BandFilter_nCameraNumber = 1;
    }
    QTask* Keep(QTask* task) {
        tasks_.push_back(task);
        return task;
    }
    BandFilter* NewBand(float noise) {
        return reinterpret_cast<BandFilter*>(Keep(BandFilter_New(nullptr, 614.4f, 1, 0.5f, 0, 60, 90, noise)));
    }
    HandiCamFilter* NewHandiCam() {
        return reinterpret_cast<HandiCamFilter*>(Keep(HandiCamFilter_New(nullptr, 1, 0, 0, 614.4f)));
    }
    static void Run(QTask* task, int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
    }
    static void Draw(QTask* task) { QTask_TriggerQTaskEventNoContext(task, Screen_GetDrawQTaskEvent()); }

    RenderContext viewport_{};
    std::vector<QTask*> tasks_;
    void* fonts_ = nullptr;
    void* sprites_ = nullptr;
};

TEST_F(FilterTest, CameraNumbersCycleFromOneToNine) {
    const int32_t cases[][2] = {{9, 1}, {8, 9}, {1, 2}, {12, 1}};
    for (const auto& c : cases) {
        BandFilter_nCameraNumber = c[0];
        BandFilter_UpdateCameraNr();
        EXPECT_EQ(BandFilter_nCameraNumber, c[1]) << "from " << c[0];
    }
    // A new band filter takes the current number.
    EXPECT_EQ(NewBand(0.5f)->nCameraNumber, 1);
}

TEST_F(FilterTest, ABurstFadesByFourPeriodthsATickAndANewFilterBurstsAtOnce) {
    BandFilter* f = NewBand(0.0f);
    f->fBurst = 0.25f;
    f->nBurstCounter = 0;
    Run(&f->tQTask, 3);
    EXPECT_NEAR(f->fBurst, 0.05f, 1e-6f);
    Run(&f->tQTask);
    EXPECT_EQ(f->fBurst, 0.0f);
    EXPECT_EQ(f->nPhase, 4);

    // The burst counter starts at the burst period: the first tick restarts it
    // below 0.7 of the period with a burst of at most the noise amount.
    BandFilter* g = NewBand(0.5f);
    EXPECT_EQ(g->nBurstCounter, 90);
    Run(&g->tQTask);
    EXPECT_LE(g->nBurstCounter, 63);
    EXPECT_GE(g->fBurst, 0.0f);
    EXPECT_LT(g->fBurst, 0.5f);
    // The phase wraps after the period.
    g->nPhase = 60;
    Run(&g->tQTask);
    EXPECT_EQ(g->nPhase, 0);
}

TEST_F(FilterTest, BandColoursAreClampedToZeroToOne) {
    BandFilter* f = NewBand(0.0f);
    BandFilter_SetColor(&f->tQTask, 1.5f, -1.0f, 0.5f);
    EXPECT_EQ(f->fRed, 1.0f);
    EXPECT_EQ(f->fGreen, 0.0f);
    EXPECT_EQ(f->fBlue, 0.5f);
}

TEST_F(FilterTest, TheTimeCodeShowsMinutesSecondsAndFramesWithTheHourAlwaysZero) {
    const struct {
        float fFrames;
        const char* zText;
    } cases[] = {
        {48, "00 : 00 : 02 : 00"},
        {86400, "00 : 00 : 00 : 00"},
        {1440 + 24 + 1, "00 : 01 : 01 : 01"},
        {23.9f, "00 : 00 : 00 : 23"},
    };
    char text[FILTER_TEXT_SIZE];
    for (const auto& c : cases) {
        HandiCamFilter_FormatTimeCode(text, sizeof text, c.fFrames);
        EXPECT_STREQ(text, c.zText) << c.fFrames;
    }
}

TEST_F(FilterTest, TheCamcorderCountsFramesAndHidesTheBatteryTheFirstHalfOfEachBlink) {
    HandiCamFilter* f = NewHandiCam();
    HandiCamFilter_vCounterFrames = 0.0f;
    const struct {
        int32_t nClock;
        float fAlpha;
    } steps[] = {{500, 0.0f}, {740, 0.0f}, {760, 1.0f}, {1400, 1.0f}, {1600, 0.0f}, {2400, 1.0f}};
    for (const auto& s : steps) {
        gClock = s.nClock;
        Run(&f->tQTask);
        EXPECT_EQ(HandiCamFilter_GetBatteryAlpha(f), s.fAlpha) << "at " << s.nClock << " ms";
    }
    EXPECT_NEAR(HandiCamFilter_vCounterFrames, 2.4f * 24.0f, 1e-3f);
}

TEST_F(FilterTest, DrawsQueueTheTintTheCaptionAndTheBattery) {
    striptest::StripRecorder recorder;
    // No noise: one tint over the clip rectangle, colour x 128.
    BandFilter* tint = NewBand(0.0f);
    Draw(&tint->tQTask);
    ASSERT_EQ(gStrips.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(gStrips[0].nFlags), BANDFILTER_BLANK_FLAGS);
    EXPECT_EQ(gStrips[0].nList, 0);
    EXPECT_EQ(gStrips[0].atVertex[0].fRed, 1.0f);
    EXPECT_EQ(gStrips[0].atVertex[0].fGreen, 0.5f);
    EXPECT_EQ(gStrips[0].atVertex[0].fZ, 614.4f);
    EXPECT_EQ(gStrips[0].atVertex[1].fX, 64.0f);
    EXPECT_EQ(gStrips[0].atVertex[1].fY, 48.0f);

    // With noise: the caption in the game's font, a strip per glyph.
    gStrips.clear();
    BandFilter* band = NewBand(0.5f);
    Draw(&band->tQTask);
    EXPECT_STREQ(band->zCaption, "CAMERA 1");
    ASSERT_NE(band->ptFont, nullptr) << "the sample font did not load";
    EXPECT_FALSE(gStrips.empty());
    for (const striptest::Strip& s : gStrips) EXPECT_EQ(s.nFlags & FILTER_TEXT_FLAGS, FILTER_TEXT_FLAGS);

    // The camcorder: the time code, then the battery quad last.
    gStrips.clear();
    HandiCamFilter* cam = NewHandiCam();
    ASSERT_NE(cam->isBattery, 0) << "the sample battery did not load";
    Draw(&cam->tQTask);
    ASSERT_FALSE(gStrips.empty());
    const striptest::Strip& battery = gStrips.back();
    EXPECT_EQ(static_cast<uint32_t>(battery.nFlags), HANDICAMFILTER_BATTERY_FLAGS);
    ASSERT_EQ(battery.atVertex.size(), 4u);
    EXPECT_FLOAT_EQ(battery.atVertex[2].fX, 64 * 0.1f + 4);  // x + the battery offset
    EXPECT_FLOAT_EQ(battery.atVertex[2].fY, 48 * 0.2f + 2);
    EXPECT_FLOAT_EQ(battery.atVertex[1].fX - battery.atVertex[0].fX, 64 * 0.07f);
    EXPECT_EQ(battery.atVertex[0].fAlpha, 0.0f);
}

TEST_F(FilterTest, AFilterWhoseFontOrBatteryIsMissingDrawsNeitherCaptionNorBattery) {
    striptest::StripRecorder recorder;
    BandFilter_SetCameraFont("LOCAL:common/fonts/nosuch.fnt", 0.9f, 0.2f, -50.0f, 0.0f);
    HandiCamFilter_SetCounterFont("LOCAL:common/fonts/nosuch.fnt", 117, 20);
    HandiCamFilter_SetBatterySprite("LOCAL:common/sprites/nosuch.spr", 4, 2);
    BandFilter* band = NewBand(0.5f);
    HandiCamFilter* cam = NewHandiCam();
    EXPECT_EQ(band->ptFont, nullptr);
    EXPECT_EQ(cam->ptFont, nullptr);
    EXPECT_EQ(cam->isBattery, 0);
    Draw(&band->tQTask);
    Draw(&cam->tQTask);
    EXPECT_TRUE(gStrips.empty());
    EXPECT_STREQ(band->zCaption, "CAMERA 1");
}

TEST_F(FilterTest, TheDeviceDrawsPrepareScanLinesBandsAndBrackets) {
    const FilterDevicePrepared* p = Filter_GetDevicePrepared();
    // 12 scan lines of two rows down 48 pixels, fading in from the left.
    QTask* line = Keep(LineFilter_New(nullptr, 1, 0, 0, 614.4f, 1));
    LineFilter_D3DDraw(line);
    ASSERT_EQ(p->nVertices, 48);
    EXPECT_EQ(p->nBatches, 1);
    EXPECT_FLOAT_EQ(p->fDepthFactor, 1.0f / 614.4f);
    EXPECT_EQ(p->atVertex[0].nColour, 0x19FF0000u);
    EXPECT_EQ(p->atVertex[1].nColour, 0x7FFF0000u);
    EXPECT_EQ(p->atVertex[1].fX, 64.0f);
    EXPECT_EQ(p->atVertex[2].fY, 1.0f);
    EXPECT_EQ(p->atVertex[4].fY, 4.0f);
    // Noise 0.05: one streak on every second scan line, within the rectangle.
    LineFilter_SetNoise(line, 0.05f);
    LineFilter_D3DDraw(line);
    ASSERT_EQ(p->nVertices, 48 + 12);
    for (int32_t i = 48; i < p->nVertices; i += 2) {
        EXPECT_LE(p->atVertex[i].fX, p->atVertex[i + 1].fX);
        EXPECT_LE(p->atVertex[i + 1].fX, 64.0f);
        EXPECT_LE(p->atVertex[i + 1].fX - p->atVertex[i].fX, 50.0f);
        EXPECT_EQ(p->atVertex[i].nColour >> 24, 12u);
    }

    // Bands every 2.4 pixels, half a band lower late in the phase; the texture
    // is rows of the dim and the full colour.
    BandFilter* band = NewBand(0.5f);
    band->fBurst = 0.0f;
    BandFilter_D3DDraw(band);
    ASSERT_EQ(p->nBandRows, 20);
    EXPECT_FLOAT_EQ(p->afBandRowY[1], 2.4f);
    EXPECT_EQ(BandFilter_anBandTexture[0], 0x00804000u);
    EXPECT_EQ(BandFilter_anBandTexture[31], 0x00804000u);
    EXPECT_EQ(BandFilter_anBandTexture[32], 0x00FF7F00u);
    EXPECT_EQ(BandFilter_anBandTexture[255], 0x00FF7F00u);
    band->nPhase = 46;
    BandFilter_D3DDraw(band);
    EXPECT_FLOAT_EQ(p->afBandRowY[0], 1.2f);

    // The camcorder: its scan lines, then four brackets drawn twice.
    HandiCamFilter* cam = NewHandiCam();
    HandiCamFilter_D3DDraw(cam);
    ASSERT_EQ(p->nVertices, 48 + 32);
    EXPECT_EQ(p->atVertex[0].nColour, 0x4CFF0000u);
    const FilterLineVertex& arm = p->atVertex[48];
    EXPECT_EQ(arm.nColour, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(arm.fX, 6.4f);
    EXPECT_FLOAT_EQ(arm.fY, 9.6f);
    EXPECT_FLOAT_EQ(p->atVertex[49].fX, 56.4f);  // pointing into the picture
}

}  // namespace
