// The hints screen: a heading and the tips a mission has, from the localised
// texts, stacked under one another; the queries of the live screen.
#include "ui/screens/hintsscreen.h"

#include <gtest/gtest.h>

#include "ui/screens/screen_fixture.h"

namespace {

using screentest::Contents;
using screentest::kFont;
using screentest::kFontHeight;

class HintsScreenTest : public screentest::ScreenFixture {};

TEST_F(HintsScreenTest, TipsOneAndThreeStandDirectlyUnderOneAnotherBelowTheUpperCasedHeading) {
    AddText("level7tips/heading", "Tips");
    AddText("level7tips/tip1", "Stay low");
    AddText("level7tips/tip3", "Check corners");
    // The screen is placed at x 32, y 360 and shows mission 7's tips. The texts are looked up
    // under "level7tips/".
    QTask* task = HintsScreen_New(nullptr, 32.0f, 360.0f, 7, kFont);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(HintsScreen_GetQTask(), task);
    const auto* h = reinterpret_cast<const HintsScreen*>(task);
    EXPECT_EQ(Contents(h->ptHeading), "TIPS");
    ASSERT_NE(h->aptTip[0], nullptr);
    // tip2 has no text, so its slot stays null, while tips 1 and 3 keep the slots of their
    // numbers.
    EXPECT_EQ(h->aptTip[1], nullptr);
    ASSERT_NE(h->aptTip[2], nullptr);
    EXPECT_EQ(Contents(h->aptTip[0]), "-?Stay?low");  // spaces are empty cells
    EXPECT_FLOAT_EQ(h->aptTip[0]->fY, 360.0f + 2.0f * kFontHeight);
    // Tip 3 sits one font height under tip 1, even though tip 2 is missing. Tip 1 is two heights
    // under the heading.
    EXPECT_FLOAT_EQ(h->aptTip[2]->fY, 360.0f + 3.0f * kFontHeight);
    EXPECT_FLOAT_EQ(h->aptTip[2]->fX, 32.0f);
    float width = 0.0f, height = 0.0f;
    // The query returns 1 while a hints screen exists.
    EXPECT_EQ(HintsScreen_GetSize(&width, &height), 1);
    EXPECT_FLOAT_EQ(width, static_cast<float>(Text_GetWidth(h->aptTip[2])));  // "- Check corners" is the widest
    // Four font heights: the heading, the gap under it, and the two tips.
    EXPECT_FLOAT_EQ(height, 4.0f * kFontHeight);
    // Moving keeps the stacking.
    HintsScreen_SetPos(100.0f, 50.0f);
    float x = 0.0f, y = 0.0f;
    EXPECT_EQ(HintsScreen_GetPos(&x, &y), 1);
    EXPECT_FLOAT_EQ(x, 100.0f);
    EXPECT_FLOAT_EQ(y, 50.0f);
    EXPECT_FLOAT_EQ(h->ptHeading->fY, 50.0f);
    EXPECT_FLOAT_EQ(h->aptTip[0]->fY, 50.0f + 2.0f * kFontHeight);
    EXPECT_FLOAT_EQ(h->aptTip[2]->fY, 50.0f + 3.0f * kFontHeight);
    EXPECT_FLOAT_EQ(h->aptTip[2]->fX, 100.0f);
    QTask_Delete(task);
    // Deleting the task clears the screen that the queries use.
    EXPECT_EQ(HintsScreen_GetQTask(), nullptr);
    // The font's reference went with the screen.
    EXPECT_EQ(FontManager_FindFontByName(kFont), nullptr);
}

TEST_F(HintsScreenTest, WithoutAHintsScreenTheQueriesAnswerZeroAndWriteNothing) {
    float a = -1.0f, b = -2.0f;
    // With no screen, both getters return 0 and leave their outputs as they were, and SetPos does
    // nothing.
    EXPECT_EQ(HintsScreen_GetSize(&a, &b), 0);
    EXPECT_EQ(HintsScreen_GetPos(&a, &b), 0);
    HintsScreen_SetPos(5.0f, 5.0f);
    EXPECT_FLOAT_EQ(a, -1.0f);
    EXPECT_FLOAT_EQ(b, -2.0f);
}

TEST_F(HintsScreenTest, AMissionWithoutAHeadingOrAFontThatCannotLoadGivesNone) {
    AddText("level8tips/tip1", "A tip without a heading");
    // Mission 8 has a tip but no heading, so no screen is created.
    EXPECT_EQ(HintsScreen_New(nullptr, 0.0f, 0.0f, 8, kFont), nullptr);
    EXPECT_EQ(FontManager_FindFontByName(kFont), nullptr) << "the font's reference is let go";
    AddText("level9tips/heading", "Tips");
    // A font that cannot load also gives no screen.
    EXPECT_EQ(HintsScreen_New(nullptr, 0.0f, 0.0f, 9, "LOCAL:test/nofont.fnt"), nullptr);
    EXPECT_EQ(FontManager_FindFontByName("LOCAL:test/nofont.fnt"), nullptr);
    EXPECT_EQ(HintsScreen_GetQTask(), nullptr);
}

}  // namespace
