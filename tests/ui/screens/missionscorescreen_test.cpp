// The mission score table: the values a player achieved against the targets
// of the next rank, as the running game rates them, and its layout.
#include "ui/screens/missionscorescreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/missionscoresettings.h"
#include "level/missionstats.h"
#include "ui/screens/screen_fixture.h"

namespace {

using screentest::Contents;
using screentest::kFont;

// These flags keep the table inside the rectangle that Make passes (100, 50, 400, 300), with no
// render context, box or title row of its own, so the tests can check positions against that
// rectangle. The game's own layout is tested with MISSIONSCORESCREEN_FLAG_NO_BOX alone.
constexpr int32_t kGiven = MISSIONSCORESCREEN_FLAG_NO_CONTEXT | MISSIONSCORESCREEN_FLAG_NO_BOX |
                           MISSIONSCORESCREEN_FLAG_USE_RECT | MISSIONSCORESCREEN_FLAG_NO_TITLE;

class MissionScoreScreenTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        // Rank 0, 1, 2: time in seconds, times spotted, loads, health %, accuracy %.
        const float requirements[3][5] = {{4000, 10, 0, 20, 10}, {3000, 5, 0, 50, 30}, {2000, 0, 0, 80, 60}};
        // afRequirement holds five items per rank, one rank after another, so rank r's item i sits
        // at r * 5 + i. Rank 1's health target of 50, for example, lands at index 8.
        for (int32_t r = 0; r < 3; ++r)
            for (int32_t i = 0; i < 5; ++i) settings_.afRequirement[r * 5 + i] = requirements[r][i];
    }
    void TearDown() override {
        if (screen_) QTask_Delete(screen_);
        ScreenFixture::TearDown();
    }
    const MissionScoreScreen* Make(const MissionStats& stats, int32_t flags = kGiven) {
        // Only one screen exists at a time: a second Make in a test deletes the first, so a
        // pointer from an earlier Make is read before the next call.
        if (screen_) QTask_Delete(screen_);
        screen_ = MissionScoreScreen_New(nullptr, &stats, &settings_, flags, 100, 50, 400, 300, kFont, kFont);
        return reinterpret_cast<const MissionScoreScreen*>(screen_);
    }
    // Column 0 holds the labels, column 1 the achieved values and column 2 the targets; row 0 is
    // the header and row 5 the rank.
    static std::string Cell(const MissionScoreScreen* s, int32_t column, int32_t row) {
        return Contents(s->aaptTable[column][row]);
    }
    // A missed item is drawn in (128, 0, 0); any other colour counts as not red.
    static bool IsRed(const Text* t) { return t->fR == 128.0f && t->fG == 0.0f && t->fB == 0.0f; }

    MissionScoreSettings settings_{};
    QTask* screen_ = nullptr;
};

// nTime is in ticks. The expected strings show 90000 ticks as 0:50:00, which is 3000 seconds or
// thirty ticks a second, and rank 0's 4000 seconds as 1:06:40.
MissionStats Stats(int32_t ticks, int32_t spotted, int32_t health, int32_t shots, int32_t hits) {
    MissionStats s{};
    s.nTime = ticks;
    s.nSpotted = spotted;
    s.nHealth = health;
    s.nShots = shots;
    s.nHits = hits;
    return s;
}

// 3000 seconds is within 4000 and 3 sightings within 10, but 10% health falls short of 20%. So no
// rank is reached and the target column shows rank 0's values. With no shot fired, accuracy reads
// Not Available and is not drawn as a miss. The loads item has no row, and '?' marks the empty
// cell between words.
TEST_F(MissionScoreScreenTest, AnUnrankedPlayerSeesTheTargetsOfRankZeroAndItsMissedItemsInRed) {
    // 50 minutes, too little health for rank 0, no shot fired.
    const MissionScoreScreen* s = Make(Stats(90000, 3, 10, 0, 0));
    ASSERT_NE(s, nullptr);
    const char* expected[3][6] = {
        {"Category", "Time?To?Complete?Mission:", "Times?Spotted:", "Health:", "Accuracy:", "Rank:"},
        {"Achieved", "0:50:00", "3", "10%", "Not?Available", "Unranked"},
        {"Target", "1:06:40", "10", "20%", "10%", ""},
    };
    for (int32_t c = 0; c < 3; ++c)
        for (int32_t r = 0; r < 6; ++r) EXPECT_EQ(Cell(s, c, r), expected[c][r]) << c << "," << r;
    EXPECT_TRUE(IsRed(s->aaptTable[1][3])) << "health misses rank 0";
    EXPECT_FALSE(IsRed(s->aaptTable[1][1]));
    EXPECT_FALSE(IsRed(s->aaptTable[1][4]));
    EXPECT_FALSE(IsRed(s->aaptTable[0][3]));
}

// 30000 ticks is 1000 seconds, inside rank 2's 2000. No sighting, 90% health and 7 hits from 10
// shots (70%) meet all of rank 2, shown as Rank3. With nothing left to aim for, column 2 is empty
// and the width is the widest label, a 30-pixel gap and the widest achieved value.
TEST_F(MissionScoreScreenTest, TheBestRankHasNoTargetColumnAndIsNarrowerByIt) {
    const MissionScoreScreen* best = Make(Stats(30000, 0, 90, 10, 7));
    ASSERT_NE(best, nullptr);
    for (int32_t r = 0; r < 6; ++r) EXPECT_EQ(Cell(best, 2, r), "") << r;
    EXPECT_EQ(Cell(best, 1, 4), "70%");
    EXPECT_EQ(Cell(best, 1, 5), "Rank3");
    float widths[2] = {};
    for (int32_t c = 0; c < 2; ++c)
        for (const Text* t : best->aaptTable[c]) widths[c] = std::max(widths[c], static_cast<float>(Text_GetWidth(t)));
    EXPECT_FLOAT_EQ(best->fExtentWidth, widths[0] + 30.0f + widths[1]);
    const float bestWidth = best->fExtentWidth;
    // Rank 1 targets rank 2: the column comes back, 30 pixels apart.
    const MissionScoreScreen* second = Make(Stats(30000, 0, 60, 10, 7));
    EXPECT_EQ(Cell(second, 1, 5), "Rank2");
    EXPECT_EQ(Cell(second, 2, 3), "80%");
    // The target column adds its own width plus a second 30-pixel gap, so the table grows by more
    // than 30.
    EXPECT_GT(second->fExtentWidth, bestWidth + 30.0f);
    float widest = 0.0f;
    for (const Text* t : second->aaptTable[1]) widest = std::max(widest, static_cast<float>(Text_GetWidth(t)));
    EXPECT_FLOAT_EQ(second->aaptTable[2][0]->fX, second->aaptTable[1][0]->fX + widest + 30.0f);
}

// Nine hits from four shots would be 225%; the shown accuracy is capped at 100%.
TEST_F(MissionScoreScreenTest, MoreHitsThanShotsReadAHundredPercent) {
    const MissionScoreScreen* s = Make(Stats(30000, 0, 90, 4, 9));
    EXPECT_EQ(Cell(s, 1, 4), "100%");
}

// A rank 0 spotted requirement of -1 empties row 2 in all three columns, while the health row
// keeps the y it had when the row was shown.
TEST_F(MissionScoreScreenTest, ANegativeRankZeroRequirementHidesItsRowButKeepsItsSpace) {
    const MissionScoreScreen* shown = Make(Stats(90000, 3, 10, 0, 0));
    const float healthY = shown->aaptTable[0][3]->fY;
    settings_.afRequirement[MISSIONSCORESETTINGS_ITEM_SPOTTED] = -1.0f;
    const MissionScoreScreen* hidden = Make(Stats(90000, 3, 10, 0, 0));
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(Cell(hidden, c, 2), "") << c;
    EXPECT_EQ(Cell(hidden, 0, 3), "Health:");
    EXPECT_FLOAT_EQ(hidden->aaptTable[0][3]->fY, healthY);
}

// With the font 4 pixels high, the header sits at y 50, row 1 at 57 after a 3-pixel gap, and the
// rank row at 76, a further 3 pixels down. The rule under the header is at 56 and the height is
// 30. The first column starts 5 pixels inside the rectangle's x of 100.
TEST_F(MissionScoreScreenTest, TheGivenRectangleAndTheCentredLayoutPlaceRowsAndRules) {
    const MissionScoreScreen* s = Make(Stats(90000, 3, 10, 0, 0));
    const float row = static_cast<float>(screentest::kFontHeight);
    EXPECT_FLOAT_EQ(s->aaptTable[0][0]->fX, 105.0f);
    EXPECT_FLOAT_EQ(s->aaptTable[0][0]->fY, 50.0f);  // no title
    EXPECT_FLOAT_EQ(s->aaptTable[0][1]->fY, 50.0f + row + 3.0f);
    EXPECT_FLOAT_EQ(s->aaptTable[0][5]->fY, 50.0f + 5.0f * row + 6.0f);
    EXPECT_EQ(s->anLineY[0], 50 + static_cast<int32_t>(row) + 2);
    EXPECT_FLOAT_EQ(s->fTop, 50.0f);
    EXPECT_FLOAT_EQ(s->fExtentHeight, 6.0f * row + 6.0f);
    float x = 0, y = 0, w = 0, h = 0;
    MissionScoreScreen_GetPos(screen_, &x, &y);
    MissionScoreScreen_GetSize(screen_, &w, &h);
    EXPECT_FLOAT_EQ(x, 105.0f);
    EXPECT_FLOAT_EQ(y, 50.0f);
    EXPECT_FLOAT_EQ(w, s->fExtentWidth);
    EXPECT_FLOAT_EQ(h, s->fExtentHeight);
    // The game's table: centred on the display at 45 % of its height, titled.
    const MissionScoreScreen* game = Make(Stats(90000, 3, 10, 0, 0), MISSIONSCORESCREEN_FLAG_NO_BOX);
    EXPECT_EQ(Contents(game->ptTitle), "MISSION?STATS");
    // Without MISSIONSCORESCREEN_FLAG_NO_CONTEXT the screen sets isOwnRenderContext, and NO_BOX
    // clears isDrawBox.
    EXPECT_EQ(game->isOwnRenderContext, 1);
    EXPECT_EQ(game->isDrawBox, 0);
    // This is a title row, three rows, a row, then 16 and 7 pixels: 4 + 12 + 4 + 16 + 7 = 43. At
    // 45% of 480 (216), the top is round(216 - 21.5) = 195 and the first table row is round(194.5
    // + 4 + 16) = 215.
    const float centring = row + 3.0f * row + row + 16.0f + 7.0f;
    const float centreY = 480.0f * 0.45f;
    EXPECT_FLOAT_EQ(game->fTop, std::round(centreY - centring / 2.0f));
    EXPECT_FLOAT_EQ(game->aaptTable[0][0]->fX, std::round(320.0f - game->fExtentWidth / 2.0f));
    EXPECT_FLOAT_EQ(game->aaptTable[0][0]->fY, std::round(centreY - centring / 2.0f + row + 16.0f));
}

// A null statistics or settings pointer makes the constructor return null instead of a screen.
TEST_F(MissionScoreScreenTest, MissingStatisticsOrSettingsMakeNoTable) {
    const MissionStats stats = Stats(1, 0, 100, 0, 0);
    EXPECT_EQ(MissionScoreScreen_New(nullptr, nullptr, nullptr, kGiven, 0, 0, 10, 10, kFont, kFont), nullptr);
    EXPECT_EQ(MissionScoreScreen_New(nullptr, &stats, nullptr, kGiven, 0, 0, 10, 10, kFont, kFont), nullptr);
    EXPECT_EQ(MissionScoreScreen_New(nullptr, nullptr, &settings_, kGiven, 0, 0, 10, 10, kFont, kFont), nullptr);
}

}  // namespace
