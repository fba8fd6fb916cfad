// The text scroller: lines break at blanks, expire after their lifetime and
// fade; overlong texts, the briefing mode and unknown colours.
#include "ui/hud/textscroller.h"

#include <string>

#include "presentation/statictilemap.h"
#include "ui/hud/hud_fixture.h"

namespace {

using hudtest::gTicks;
using hudtest::gWarnings;

class TextScrollerTest : public hudtest::HudTest {
protected:
    // The scroller is placed at 10, 20 with the given lifetime and shown-line count; the last
    // setting is left null.
    TextScroller* New(int32_t life = 410, int32_t shown = 5) {
        const TextScrollerSettings settings{10.0f, 20.0f, life, shown, nullptr};
        return reinterpret_cast<TextScroller*>(TextScroller_New(holder_, &settings));
    }
    // This counts the visible flags across the whole ring, not just the shown lines.
    static int32_t Visible(const TextScroller* s) {
        int32_t n = 0;
        for (const TextScrollerLine& line : s->atLine) n += line.isVisible;
        return n;
    }
};

// The expiry is the add tick plus the lifetime: 100 + 410 = 510. The run at 510 keeps the line and
// the run at 511 hides it, so a line goes only once the tick is past its expiry.
TEST_F(TextScrollerTest, ALineAddedAtTickTIsHiddenByTheRunAtTPlus411) {
    TextScroller* s = New();
    // gTicks is the scroller's clock, set directly here instead of by running.
    gTicks = 100;
    TextScroller_Add(&s->tQTask, "Player joined", 2);
    ASSERT_EQ(Visible(s), 1);
    EXPECT_EQ(s->atLine[0].nExpiryTick, 510);
    gTicks = 510;
    QTask_TriggerQTaskEventNoContext(&s->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(Visible(s), 1);
    gTicks = 511;
    QTask_TriggerQTaskEventNoContext(&s->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(Visible(s), 0);
}

TEST_F(TextScrollerTest, TextsBreakIntoLinesAtBlanks) {
    struct Case {
        std::string text;
        int32_t lines;
    };
    std::string words;
    for (int32_t i = 0; i < 75; ++i) words += "a ";
    const Case cases[] = {
        {words, 3},                       // 35, 35 and 5 words
        {"   ", 0},                       // blanks only
        {"one  two   three", 1},          // runs of blanks are one separator
        {std::string(300, 'x'), 1},       // one word, cut to the longest line
        {std::string(1024, 'y'), 1},      // exactly the longest text
    };
    for (const Case& c : cases) {
        // A fresh scroller per case makes nNextLine count only the lines that case added, starting
        // from slot 0.
        TextScroller* s = New();
        TextScroller_Add(&s->tQTask, c.text.c_str(), 1);
        EXPECT_EQ(Visible(s), c.lines) << c.text.substr(0, 20);
        EXPECT_EQ(s->nNextLine, c.lines);
    }
}

TEST_F(TextScrollerTest, AnOverlongTextAddsNothingAndIsLogged) {
    TextScroller* s = New();
    // 1025 characters is one more than the longest text accepted, so nothing is added.
    TextScroller_Add(&s->tQTask, std::string(1025, 'z').c_str(), 1);
    EXPECT_EQ(Visible(s), 0);
    EXPECT_EQ(Logged("TextScroller_Add: Skipping very long text"), 1);
}

// In multiplayer with net mode 10, lines are dropped without a log. Back at net mode 0, the same
// scroller takes lines again.
TEST_F(TextScrollerTest, TheBriefingOfANetworkGameAddsNothingAndLogsNothing) {
    TextScroller* s = New();
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    NetManager_SetMode(10);
    TextScroller_Add(&s->tQTask, "briefing line", 1);
    EXPECT_EQ(Visible(s), 0);
    EXPECT_EQ(Logged("TextScroller"), 0);
    NetManager_SetMode(0);
    TextScroller_Add(&s->tQTask, "later line", 1);
    EXPECT_EQ(Visible(s), 1);
}

TEST_F(TextScrollerTest, AnEleventhLineOverwritesTheOldest) {
    TextScroller* s = New();
    // The ring has ten slots. The eleventh add, at tick 10, lands in slot 0 with expiry 10 + 410,
    // and nNextLine moves on to 1.
    for (int32_t i = 0; i < 11; ++i) {
        gTicks = i;
        TextScroller_AddLine(&s->tQTask, "line", 0);
    }
    EXPECT_EQ(s->nNextLine, 1);
    EXPECT_EQ(s->atLine[0].nExpiryTick, 10 + 410);
}

// An unknown code shows white rather than stopping the game.
TEST_F(TextScrollerTest, AnUnknownColourShowsWhiteWithOneWarning) {
    // Code 9 falls back to 128, 128, 128 and warns once. Known code 2 gives 0 red and 128 green
    // and adds no warning.
    TextScroller* s = New();
    TextScroller_AddLine(&s->tQTask, "odd colour", 9);
    const Text* text = s->atLine[0].ptText;
    EXPECT_FLOAT_EQ(text->fR, 128.0f);
    EXPECT_FLOAT_EQ(text->fG, 128.0f);
    EXPECT_FLOAT_EQ(text->fB, 128.0f);
    EXPECT_FLOAT_EQ(text->fA, 0.1f);
    EXPECT_EQ(gWarnings.size(), 1u);
    TextScroller_AddLine(&s->tQTask, "green", 2);
    EXPECT_FLOAT_EQ(s->atLine[1].ptText->fR, 0.0f);
    EXPECT_FLOAT_EQ(s->atLine[1].ptText->fG, 128.0f);
    EXPECT_EQ(gWarnings.size(), 1u);
}

TEST_F(TextScrollerTest, ALineFadesInOverFivePercentAndOutOverTheLastFifth) {
    // With lifetime 400 the fade-in spans 5 %, 20 ticks, so tick 10 gives 0.5. The fade-out spans
    // the last fifth, 80 ticks from 320, so 360 gives 0.5 and 400 gives 0. Later ticks stay at 0,
    // and each call leaves the alpha flag set.
    TextScroller* s = New(400);
    TextScroller_AddLine(&s->tQTask, "fading", 0);
    const struct {
        int32_t now;
        float alpha;
    } cases[] = {{0, 0.0f}, {10, 0.5f}, {20, 1.0f}, {320, 1.0f}, {360, 0.5f}, {400, 0.0f}, {401, 0.0f}};
    for (const auto& c : cases) {
        TextScroller_SetFade(&s->tQTask, 0, c.now);
        EXPECT_NEAR(s->atLine[0].ptText->fA, c.alpha, 1e-5f) << c.now;
        EXPECT_TRUE(s->atLine[0].ptText->nFlags & STATICTILEMAP_FLAG_ALPHA);
    }
}

}  // namespace
