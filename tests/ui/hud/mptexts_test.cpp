// The multiplayer status texts: the countdown and mission line, the radar's
// range line and marks, the radio flash, the word filling of the briefing and
// the objectives, the spawn-selection texts, the locator and the fades.
#include <cmath>
#include <cstring>
#include <string>

#include "levelobjects/levelflow.h"
#include "presentation/display.h"
#include "presentation/fontmanager.h"
#include "presentation/statictilemap.h"
#include "ui/hud/hud_fixture.h"
#include "ui/hud/statusscreen.h"

namespace {

class MpTextsTest : public hudtest::HudTest {
protected:
    // The font must exist before any screen is made so ptFont is set. The 1024 by 768 mode fixes
    // every position checked below.
    void SetUp() override {
        HudTest::SetUp();
        InstallHudFont();
        mode_.nWidth = 1024;
        mode_.nHeight = 768;
        Display_SetActiveModeForTest(&mode_);
    }
    void TearDown() override {
        // The global level flow is put back before the base teardown, since TimerOn may point it
        // at flow_.
        LevelFlow_ptLevelFlow = oldFlow_;
        Display_SetActiveModeForTest(nullptr);
        HudTest::TearDown();
    }
    StatusScreen* New(int32_t gameMode) {
        GameState_SetGameMode(gameMode);
        auto* s = reinterpret_cast<StatusScreen*>(StatusScreen_New(holder_));
        EXPECT_NE(s->ptFont, nullptr);
        return s;
    }
    // A level flow with the interface timer on and that many seconds to play.
    void TimerOn(float seconds) {
        // Points the global level flow at the fixture's own flow, with the timer on and its tick
        // at 0.
        flow_.isInterfaceTimerEnabled = 1;
        flow_.fMaxLevelPlayTime = seconds;
        flow_.nTick = 0;
        LevelFlow_ptLevelFlow = &flow_;
    }
    int32_t WidthOf(const StatusScreen* s, const char* string) const {
        Text* t = Text_New(s->ptFont, 0.0f, 0.0f, string);
        const int32_t w = Text_GetWidth(t);
        Text_Delete(t);
        return w;
    }

    DisplayMode mode_{};
    LevelFlow flow_{};
    // Captured when the fixture is built, before SetUp, so TearDown restores whatever flow was
    // there before.
    LevelFlow* oldFlow_ = LevelFlow_ptLevelFlow;
};

// Thirty ticks make a second and the seconds are truncated: 59 ticks give 1 second and 61 * 30
// give 1 minute 1 second. Only a count of 1 takes the singular word, and negative ticks show as
// zero.
TEST_F(MpTextsTest, TheCountdownNamesMinutesAndSecondsWithTheirPlurals) {
    struct Case {
        int32_t nTicks;
        const char* zText;
    } const cases[] = {
        {61 * 30, "Until map change: 1 minute, 1 second"},
        {120 * 30, "Until map change: 2 minutes, 0 seconds"},
        {59, "Until map change: 0 minutes, 1 second"},
        {-40, "Until map change: 0 minutes, 0 seconds"},
    };
    for (const Case& c : cases) {
        char text[80];
        StatusScreen_FormatCountdown(text, sizeof text, c.nTicks);
        EXPECT_STREQ(text, c.zText) << c.nTicks;
    }
}

// Both screens put the timer at x 512, half of 1024, and the single-player one at y int(0.91 *
// 768) = 698. Only a network screen sets the centre flag, on its first draw.
TEST_F(MpTextsTest, TheTimerLineIsCentredInANetworkGameFromTheFirstDrawOnly) {
    TimerOn(61.0f);
    StatusScreen* single = New(0);
    StatusScreen_DrawTimerLine(&single->tQTask);
    EXPECT_EQ(single->ptTimerText->nFlags & STATICTILEMAP_FLAG_CENTRE, 0u);
    EXPECT_EQ(single->ptTimerText->fX, 512.0f);
    EXPECT_EQ(single->ptTimerText->fY, float(int32_t(0.91f * 768.0f)));
    QTask_Delete(&single->tQTask);

    StatusScreen* network = New(GAME_GAMEMODE_MULTIPLAYER);
    StatusScreen_DrawTimerLine(&network->tQTask);
    EXPECT_NE(network->ptTimerText->nFlags & STATICTILEMAP_FLAG_CENTRE, 0u);
    EXPECT_EQ(network->ptTimerText->fX, 512.0f);
}

TEST_F(MpTextsTest, TheRangeLineReadsTheStepOfFiveAndWholeMetres) {
    // The line ends with the step number out of 5 and the range in metres without a fraction.
    const float ranges[] = {STATUSSCREEN_RANGE_MIN, STATUSSCREEN_RANGE_MIN + STATUSSCREEN_RANGE_STEP,
                            STATUSSCREEN_RANGE_MAX};
    const char* const ends[] = {" 1/5: 50m", " 2/5: 162m", " 5/5: 500m"};
    for (int32_t i = 0; i < 3; ++i) {
        char text[80];
        StatusScreen_FormatRange(text, sizeof text, ranges[i]);
        const std::string t = text;
        ASSERT_GE(t.size(), std::strlen(ends[i]));
        EXPECT_EQ(t.substr(t.size() - std::strlen(ends[i])), ends[i]) << t;
    }
}

TEST_F(MpTextsTest, AFarTeamMateIsMarkedOnTheRimInHisDirection) {
    StatusScreen* s = New(GAME_GAMEMODE_MULTIPLAYER);
    // The radar centre is (0.91 W, 0.115 H) = (931.84, 88.32), and its rim 59 pixels times H /
    // 768. Distances here are 4096 units a metre. A target 25 m away, half the 50 m range, lands
    // 29.5 pixels north, and any target past the range lands on the rim. Turning the heading by pi
    // / 2 moves a north target to the right side.
    const float scale = 768.0f / 768.0f, cx = 0.91f * 1024.0f, cy = 0.115f * 768.0f;
    const Real64x3 from{1000.0, 2000.0, 0.0};
    struct Case {
        double dx, dy;
        float heading, x, y;
    } const cases[] = {
        {0.0, 1000.0 * 4096.0, 0.0f, cx, cy - 59.0f * scale},         // north, far: the rim above
        {1000.0 * 4096.0, 0.0, 0.0f, cx + 59.0f * scale, cy},         // east, far: the rim right
        {0.0, 25.0 * 4096.0, 0.0f, cx, cy - 29.5f * scale},           // half the 50 m range
        {0.0, 1000.0 * 4096.0, 3.14159265f / 2.0f, cx + 59.0f * scale, cy},  // facing west
    };
    for (const Case& c : cases) {
        const Real64x3 target{from.x + c.dx, from.y + c.dy, 0.0};
        const StatusScreenRadarPoint p = StatusScreen_GetRadarMarkPos(&s->tQTask, &target, &from, c.heading);
        EXPECT_NEAR(p.x, c.x, 0.01f) << c.dx << " " << c.dy << " " << c.heading;
        EXPECT_NEAR(p.y, c.y, 0.01f) << c.dx << " " << c.dy << " " << c.heading;
        EXPECT_LE(std::hypot(p.x - cx, p.y - cy), 59.0f * scale + 0.01f);
    }
}

TEST_F(MpTextsTest, TheRadioTimerFlashesAMarkEightTimes) {
    const int32_t start = 100;
    int32_t peaks = 0;
    for (int32_t t = start - 1; t > 1; --t) {
        const float here = StatusScreen_GetRadioFlash(t, start);
        // Strict > against the later tick and >= against the earlier one counts a flat top of two
        // equal values once.
        if (here > StatusScreen_GetRadioFlash(t + 1, start) && here >= StatusScreen_GetRadioFlash(t - 1, start))
            ++peaks;
    }
    EXPECT_EQ(peaks, 8);
    // At tick 0 the flash value is 128.
    EXPECT_FLOAT_EQ(StatusScreen_GetRadioFlash(0, start), 128.0f);
}

TEST_F(MpTextsTest, AWordWiderThanTheLineStopsTheFilling) {
    StatusScreen* s = New(GAME_GAMEMODE_MULTIPLAYER);
    const std::string huge(240, 'A');  // 3 pixels a letter: 720 pixels
    const std::string text = "go " + huge + " on and on";
    StatusScreen_FillLines(s->ptFont, text.c_str(), 549.0f, s->aptBriefingText + 1, 8);
    EXPECT_EQ(Text_GetWidth(s->aptBriefingText[1]), WidthOf(s, "go "));
    for (int32_t i = 2; i < 9; ++i) EXPECT_EQ(Text_GetWidth(s->aptBriefingText[i]), 0) << i;
}

TEST_F(MpTextsTest, AnObjectiveLongerThanTwoLinesLosesTheRest) {
    StatusScreen* s = New(GAME_GAMEMODE_MULTIPLAYER);
    std::string text = "1.";
    for (int32_t i = 0; i < 60; ++i) text += " word";
    Text* lines[2] = {s->aptObjectiveLeftText[1], s->aptObjectiveLeftText[2]};
    StatusScreen_FillLines(s->ptFont, text.c_str(), 269.0f, lines, 2);
    // The second line holds as many words as fit 269 pixels by the rule;
    // the words after it are dropped.
    std::string line;
    int32_t words = 0;
    // Adds words while the line so far plus one more "word" fits 269 pixels, the same count a
    // filled line should hold. The assertion makes sure the sixty words overflow both lines.
    while (Font_GetStringWidth(s->ptFont, line.c_str()) + Font_GetStringWidth(s->ptFont, "word") <= 269) {
        line += "word ";
        ++words;
    }
    ASSERT_LT(2 * words, 60);
    EXPECT_EQ(Text_GetWidth(lines[1]), WidthOf(s, line.c_str()));
    EXPECT_GT(Text_GetWidth(lines[0]), 0);
}

// While the scoreboard flag is set, the draw leaves the spawn texts where they were made, at y
// int(0.3 * 768) = 230. Once it is cleared, the first text moves to 345 (0.45 H), turns red 128
// and green 96, and the third moves to 445 (0.58 H).
TEST_F(MpTextsTest, SpawnSelectionTextsWaitWhileTheScoreboardWasShown) {
    StatusScreen* s = New(GAME_GAMEMODE_MULTIPLAYER);
    NetManager_SetMode(NETMANAGER_MODE_SPAWN);
    s->isScoreboardShown = 1;
    StatusScreen_DrawMultiplayerTexts(&s->tQTask);
    EXPECT_EQ(s->aptModeText[0]->fY, float(int32_t(0.3f * 768.0f)));  // where it was made
    s->isScoreboardShown = 0;
    StatusScreen_DrawMultiplayerTexts(&s->tQTask);
    EXPECT_EQ(s->aptModeText[0]->fY, float(int32_t(0.45f * 768.0f)));
    EXPECT_EQ(s->aptModeText[0]->fR, 128.0f);
    EXPECT_EQ(s->aptModeText[0]->fG, 96.0f);
    EXPECT_EQ(s->aptModeText[2]->fY, float(int32_t(0.58f * 768.0f)));
}

TEST_F(MpTextsTest, TheLocatorStandsOnItsPointWithColourAlphaAndFlags) {
    StatusScreen* s = New(GAME_GAMEMODE_MULTIPLAYER);
    // The text is centred at x 0.5 * 1024 = 512, with its bottom at the point: y = int(0.4 * 768 -
    // height). It takes alpha 0.25 and z 0.
    StatusScreen_DrawLocator(&s->tQTask, 0.5f, 0.4f, 7.0f, 0.25f, 0, 96, 0, "Bot2");
    const Text* t = s->ptLocatorText;
    EXPECT_EQ(t->fX, 512.0f);
    EXPECT_EQ(t->fY, float(int32_t(0.4f * 768.0f - float(Text_GetHeight(t)))));
    EXPECT_FLOAT_EQ(t->fA, 0.25f);
    EXPECT_FLOAT_EQ(t->fZ, 0.0f);
    EXPECT_EQ(t->fG, 96.0f);
    EXPECT_EQ(t->nFlags & 0xC0080u, 0xC0080u);  // depth, alpha, centred
    // In a single-player game there is no locator text: nothing happens.
    QTask_Delete(&s->tQTask);
    StatusScreen* single = New(0);
    // A single-player screen has no locator text, so drawing one changes nothing.
    StatusScreen_DrawLocator(&single->tQTask, 0.5f, 0.4f, 7.0f, 1.0f, 0, 96, 0, "Bot2");
    EXPECT_EQ(single->ptLocatorText, nullptr);
}

// The fade is 1 - 3d, where d is the distance from (0.5, 0.5), and it is 0 from a third away. A d
// of 0.1 gives 0.7, 0.3 gives 0.1, and 0.4 gives 0.
TEST_F(MpTextsTest, TheCentreFadeFallsToNothingAThirdAway) {
    struct Case {
        float x, y, fade;
    } const cases[] = {{0.5f, 0.5f, 1.0f}, {0.6f, 0.5f, 0.7f}, {0.5f, 0.2f, 0.1f}, {0.9f, 0.5f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) EXPECT_NEAR(StatusScreen_GetCenterFade(c.x, c.y), c.fade, 1e-5f) << c.x << " " << c.y;
}

}  // namespace
