// The message boxes: opening, typing and holding, the 24 slots, and the
// layout of texts into nine lines at most.
#include "ui/hud/statusmessagescreen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/resource.h"
#include "presentation/fontmanager.h"
#include "ui/hud/hud_fixture.h"
#include "ui/hud/statusmessage.h"

namespace {

// A game of the test's own that can be paused.
int32_t gPaused = 0;
// Only its address matters: pfGetGame hands it out, so the table reports a game whose pause flag
// is whatever gPaused holds.
QTask gGame{};
// The entries it leaves null answer as no game does.
constexpr GameStateTable kPausableGame = {
    .pfGetGame = [] { return &gGame; },
    .pfIsPaused = [] { return gPaused; },
    .pfSetPaused = [](int32_t flag) { gPaused = flag; },
};

// Each test gets a fresh message screen under holder_ and a task type sized for StatusMessage, so
// Message can make real message tasks for the screen to read.
class StatusMessageScreenTest : public hudtest::HudTest {
protected:
    // The base setup runs first, since holder_ is the parent of the screen and of every message
    // made here.
    void SetUp() override {
        HudTest::SetUp();
        type_ = QTask_NewQTaskType("HudTestMessage", sizeof(StatusMessage), QTask_GetBaseQTaskType(), 0);
        screen_ = StatusMessageScreen_New(holder_);
    }
    void TearDown() override {
        // Deleting holder_ takes the screen and every message made under it along. A new empty
        // holder takes its place so holder_ is not left dangling for HudTest::TearDown.
        QTask_Delete(holder_);
        holder_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        // The type is deleted only after every task of that type went with the old holder.
        QTask_DeleteQTaskType(type_);
        // Removing the pausable table and clearing the flag keeps the pause test from reaching the
        // next test.
        GameState_InstallTable(nullptr);
        gPaused = 0;
        HudTest::TearDown();
    }
    // The text pointer is stored as given, not copied, so it must outlive the message. The icon
    // name is copied with snprintf, which cuts it to zSprite and always ends it with a terminator.
    StatusMessage* Message(const char* text, const char* sprite = "", int32_t isCutscene = 0) {
        auto* m = reinterpret_cast<StatusMessage*>(QTask_NewFn(holder_, type_, nullptr));
        m->pzText = text;
        std::snprintf(m->zSprite, sizeof m->zSprite, "%s", sprite);
        m->isCutscene = isCutscene;
        return m;
    }
    // The slot is not checked here. It must be one RegisterMessage returned, or lie below
    // STATUSMESSAGESCREEN_BOXES.
    MessageBox& Box(int32_t slot) { return reinterpret_cast<StatusMessageScreen*>(screen_)->atMessageBox[slot]; }

    QTaskType type_ = QTASK_TYPE_UNDEFINED;
    QTask* screen_ = nullptr;
};

// The vertical morph is done after two runs and the horizontal one after nine. The first character
// shows at age 9 and one more every two runs, so the fifth shows at 9 + 4 × 2 = 17. Printing
// counts as finished 31 runs later, at age 48.
TEST_F(StatusMessageScreenTest, FiveCharactersCompleteAtAge17AndFinish31TicksLater) {
    StatusMessage* m = Message("Hello");
    const int32_t slot = StatusMessageScreen_RegisterMessage(screen_, &m->tQTask);
    // On an empty screen the first registration takes slot 0.
    ASSERT_EQ(slot, 0);
    MessageBox& box = Box(slot);
    // An empty icon name gives a box with no icon.
    EXPECT_EQ(box.ptIcon, nullptr);
    Run(screen_, 2);
    EXPECT_FLOAT_EQ(box.vMorphY, 1.0f);
    Run(screen_, 7);
    EXPECT_NEAR(box.vMorphX, 1.0f, 1e-5f);
    EXPECT_EQ(box.nCursor, 0);
    Run(screen_);  // age 9
    EXPECT_EQ(box.nCursor, 1);
    Run(screen_, 7);  // ages 10 to 16
    EXPECT_EQ(box.nCursor, 4);
    Run(screen_);  // age 17
    EXPECT_EQ(box.nCursor, 5);
    Run(screen_, 30);
    EXPECT_EQ(m->isFinishedPrinting, 0);
    Run(screen_);
    EXPECT_EQ(m->isFinishedPrinting, 1);
}

// While paused, three runs leave nAge at 0. Once unpaused, three runs give exactly 3, so the
// paused runs are not made up later.
TEST_F(StatusMessageScreenTest, ThePauseStopsTheBoxes) {
    StatusMessage* m = Message("Hi");
    const int32_t slot = StatusMessageScreen_RegisterMessage(screen_, &m->tQTask);
    GameState_InstallTable(&kPausableGame);
    gPaused = 1;
    Run(screen_, 3);
    EXPECT_EQ(Box(slot).nAge, 0);
    gPaused = 0;
    Run(screen_, 3);
    EXPECT_EQ(Box(slot).nAge, 3);
}

TEST_F(StatusMessageScreenTest, ATwentyFifthMessageGetsNoSlot) {
    // Slots are handed out lowest free first: 0 up to STATUSMESSAGESCREEN_BOXES − 1 in order, then
    // −1 once all are taken, and a freed slot 7 is the next one given.
    for (int32_t i = 0; i < STATUSMESSAGESCREEN_BOXES; ++i)
        EXPECT_EQ(StatusMessageScreen_RegisterMessage(screen_, &Message("m")->tQTask), i);
    EXPECT_EQ(StatusMessageScreen_RegisterMessage(screen_, &Message("late")->tQTask), -1);
    StatusMessageScreen_RemoveMessage(screen_, 7);
    EXPECT_EQ(StatusMessageScreen_RegisterMessage(screen_, &Message("again")->tQTask), 7);
    // A task of another type has no boxes: nothing is removed from it.
    StatusMessageScreen_RemoveAllMessages(holder_);
    // The holder is not a message screen, so registering on it returns −1.
    EXPECT_EQ(StatusMessageScreen_RegisterMessage(holder_, &Message("elsewhere")->tQTask), -1);
    // Slot 3 still in use shows that the call on the holder left the real screen alone.
    EXPECT_TRUE(Box(3).isUsed);
    StatusMessageScreen_RemoveAllMessages(screen_);
    for (int32_t i = 0; i < STATUSMESSAGESCREEN_BOXES; ++i) EXPECT_FALSE(Box(i).isUsed);
}

// A cut-scene message starts with nCursor at its full length, so nothing is typed. It still needs
// 31 runs to count as finished, the same hold as after the last typed character.
TEST_F(StatusMessageScreenTest, ACutSceneMessageIsShownWholeAndADeletedMessageStops) {
    StatusMessage* m = Message("Subtitle line", "", 1);
    const int32_t slot = StatusMessageScreen_RegisterMessage(screen_, &m->tQTask);
    EXPECT_EQ(Box(slot).nCursor, int32_t(std::strlen("Subtitle line")));
    Run(screen_, 31);
    EXPECT_EQ(m->isFinishedPrinting, 1);
    QTask_Delete(&m->tQTask);
    // The age is read after the delete, so the check shows that the box stops ageing, not that it
    // was reset.
    const int32_t age = Box(slot).nAge;
    Run(screen_, 3);
    EXPECT_EQ(Box(slot).nAge, age);
    EXPECT_EQ(StatusMessageScreen_GetStatusMessage(screen_, slot), nullptr);
}

// A name in the icon pack's form that names no sprite gives a null icon. Registration itself still
// succeeds.
TEST_F(StatusMessageScreenTest, AnUnknownIconNameLeavesTheBoxWithoutIcon) {
    StatusMessage* m = Message("text", "STATUSSCREEN:nothing.spr");
    const int32_t slot = StatusMessageScreen_RegisterMessage(screen_, &m->tQTask);
    EXPECT_EQ(Box(slot).ptIcon, nullptr);
}

// Layout with the game's 5-pixel font: words break at blanks, an unbreakable
// word at the character the width is reached, and no more than nine lines.
class MessageLayoutTest : public hudtest::HudTest {
protected:
    // The font pack is loaded before Font_Load so font1 can be found in it. char_, the width of
    // one 'A', must be positive for the widths built from it below.
    void SetUp() override {
        HudTest::SetUp();
        Resource_Load("LOCAL:common/fonts/fonts_lo.res", nullptr);
        font_ = Font_Load("LOCAL:common/fonts/font1.fnt");
        ASSERT_NE(font_, nullptr);
        char_ = float(Font_GetStringWidth(font_, "A"));
        ASSERT_GT(char_, 0.0f);
    }
    void TearDown() override {
        Font_Delete(font_);
        HudTest::TearDown();
    }
    // This turns the start and end index pairs back into text; end is exclusive. The arrays hold
    // the most lines LayoutText lays out.
    std::vector<std::string> Lines(const std::string& text, float width) {
        int32_t start[STATUSMESSAGESCREEN_MAX_LINES], end[STATUSMESSAGESCREEN_MAX_LINES];
        const int32_t n = StatusMessageScreen_LayoutText(font_, text.c_str(), int32_t(text.size()), width, start, end);
        std::vector<std::string> lines;
        for (int32_t i = 0; i < n; ++i) lines.push_back(text.substr(size_t(start[i]), size_t(end[i] - start[i])));
        return lines;
    }

    QSprite* font_ = nullptr;
    float char_ = 0.0f;
};

// The width is measured from eight 'A's. With it, "ONE TWO" fits on one line but adding "THREE"
// does not, so the break falls at the last blank. A newline also ends a line, and neither the
// blank nor the newline is kept in a line.
TEST_F(MessageLayoutTest, WordsBreakAtTheLastBlank) {
    const float width = float(Font_GetStringWidth(font_, "AAAAAAAA"));
    EXPECT_EQ(Lines("ONE TWO THREE FOUR", width), (std::vector<std::string>{"ONE TWO", "THREE", "FOUR"}));
    EXPECT_EQ(Lines("AB\nCD", width), (std::vector<std::string>{"AB", "CD"}));
}

// Four 'W's fit per line, so twelve make exactly three full lines. 400 would need 100 lines, but
// only STATUSMESSAGESCREEN_MAX_LINES come back. At zero width each line still takes one character,
// so the layout ends even when no character fits.
TEST_F(MessageLayoutTest, AnUnbreakableWordBreaksAtTheWidthWithinNineLines) {
    const float width = float(Font_GetStringWidth(font_, "AAAA"));
    const std::vector<std::string> lines = Lines(std::string(12, 'W'), width);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "WWWW");
    EXPECT_EQ(lines[2], "WWWW");
    // Too long for nine lines: the rest is not laid out.
    EXPECT_EQ(Lines(std::string(400, 'W'), width).size(), size_t(STATUSMESSAGESCREEN_MAX_LINES));
    // No width at all still makes progress, a character a line.
    EXPECT_EQ(Lines("ABC", 0.0f), (std::vector<std::string>{"A", "B", "C"}));
}

}  // namespace
