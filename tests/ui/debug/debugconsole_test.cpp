// The debug console: its history, keys, command lines and window commands, the
// split layout and the area each window writes, its rows on a drawing display,
// the title lifetime, and the task file it saves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/debugconsole.h"
#include "foundation/debugconsolecommand.h"
#include "foundation/keyboardbuffer.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "foundation/timer.h"
#include "mkdata/spritewriter.h"
#include "presentation/debugtext.h"
#include "presentation/display.h"
#include "presentation/uilink.h"
#include "presentation/strip_recorder.h"
#include "ui/debug/debugconsoletask.h"
#include "ui/debug/debugconsolewindow.h"

namespace {

std::vector<std::string> gProbe;
// Registered as the global "probe" command, it joins its arguments with single spaces, so tests
// can check exactly what ran after the console split the line.
int32_t ProbeCommand(int32_t argc, char** argv, intptr_t) {
    std::string line;
    for (int32_t i = 0; i < argc; ++i) line += (i ? " " : "") + std::string(argv[i]);
    gProbe.push_back(line);
    return 0;
}

// Rows of a console area, blank-filled and terminated like the console's own.
struct Rows {
    // Each row starts as columns spaces, and pointers holds each string's buffer, giving the
    // char** layout that the draw request and PrintWindow write into. text is never resized after
    // this, so those pointers stay valid.
    Rows(int32_t columns, int32_t rows) : text(static_cast<size_t>(rows), std::string(static_cast<size_t>(columns), ' ')) {
        for (std::string& r : text) pointers.push_back(r.data());
    }
    std::vector<std::string> text;
    std::vector<char*> pointers;
};

class DebugConsoleTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        holderType_ = QTask_NewQTaskType("ConsoleHolder", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        holder_ = QTask_NewFn(nullptr, holderType_, nullptr);
        channel_ = DebugConsole_Alloc("Default", 100);
        gProbe.clear();
        // Registered with empty help strings and 0 as its data; gProbe is cleared first so each
        // test starts with no recorded runs.
        DebugConsoleCommand_RegisterGlobal("probe", "", "", ProbeCommand, 0);
    }
    void TearDown() override {
        DebugConsoleCommand_RemoveGlobal("probe");
        // Passing null turns the window commands off again, because the test for cls relies on
        // them being absent by default.
        DebugConsoleWindow_EnableDebugCommands(nullptr);
        // The console is unloaded before its parent holder is deleted; with isAutoSave set, this
        // is also the point where the file is written.
        DebugConsoleTask_Unload();
        QTask_Delete(holder_);
        QTask_DeleteQTaskType(holderType_);
        DebugConsole_DeAlloc(channel_);
        // Drawing is switched off and the test display mode dropped, undoing the drawing test's
        // setup.
        AppContext_SetDraw(0);
        Display_SetActiveModeForTest(nullptr);
        ChainFixture::TearDown();
    }

    // A fresh console whose root window shows the test's channel.
    DebugConsoleTask* Load() {
        // The console task is created under the holder, and its root window is pointed at
        // channel_, so command answers and the "Default" title come from that channel.
        QTask* task = DebugConsoleTask_LoadQTask(holder_);
        EXPECT_NE(task, nullptr);
        DebugConsoleWindow_SetID(DebugConsoleTask_GetRootWindow(), channel_);
        return DebugConsoleTask_Get();
    }
    static void Tick() { QTask_TriggerQTaskEventNoContext(&DebugConsoleTask_Get()->tQTask, QTASK_EVENT_RUN); }
    // Keys through the key buffer, read by the active console on its tick.
    static void Type(const std::string& text) {
        // Each character only waits in the global key buffer until the tick reads it, so a whole
        // line ending in '\r' is typed and run by a single Type.
        for (char c : text) KeyboardBuffer_PutChar(KeyboardBuffer_GetGlobalHandle(), static_cast<unsigned char>(c));
        Tick();
    }
    static void Activate() {
        // The console must be visible and active before its tick will take the key buffer.
        DebugConsoleTask_SetVisible(1);
        DebugConsoleTask_SetActive(1);
        Tick();  // takes the key buffer
    }
    static std::vector<std::string> Lines(int32_t channel) {
        std::vector<std::string> out;
        DebugConsole_PushActiveConsole(channel);
        for (int32_t i = 0; i < DebugConsole_GetLines(); ++i) {
            char line[256];
            const int32_t n = DebugConsole_GetLineCString(line, sizeof line, i);
            // Unlike the break point fixture, empty lines are kept, so the positions match the
            // console's own line indices.
            out.emplace_back(line, static_cast<size_t>(n));
        }
        DebugConsole_PopActiveConsole();
        return out;
    }
    static std::vector<std::string> History() {
        std::vector<std::string> out;
        for (int32_t i = 0; i < DebugConsoleTask_GetNumberOfHistoryItems(); ++i)
            out.emplace_back(DebugConsoleTask_GetHistoryItem(i));
        return out;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    QTaskType holderType_ = QTASK_TYPE_UNDEFINED;
    QTask* holder_ = nullptr;
    int32_t channel_ = 0;
};

// ---- History ----

TEST_F(DebugConsoleTest, AnEqualTextMovesToTheNewestPlaceAndBlanksChangeNothing) {
    Load();
    for (const char* t : {"a", "b", "c"}) DebugConsoleTask_AddHistoryItem(t);
    // Adding "b" again removes its earlier copy, so each text appears only once, with the newest
    // last.
    DebugConsoleTask_AddHistoryItem("b");
    EXPECT_EQ(History(), (std::vector<std::string>{"a", "c", "b"}));
    // Text that is blank or only spaces is never added.
    DebugConsoleTask_AddHistoryItem("   ");
    DebugConsoleTask_AddHistoryItem("");
    EXPECT_EQ(History(), (std::vector<std::string>{"a", "c", "b"}));
    // Indices outside the history on either side return an empty string instead of failing.
    EXPECT_STREQ(DebugConsoleTask_GetHistoryItem(3), "");
    EXPECT_STREQ(DebugConsoleTask_GetHistoryItem(-1), "");
}

TEST_F(DebugConsoleTest, AFullHistoryDropsItsOldestEntry) {
    Load();
    // After DEBUGCONSOLETASK_MAX_HISTORY additions the count is 31. One more addition keeps it at
    // 31 by shifting out "cmd 0", which leaves "cmd 1" at index 0 and "new" at 30.
    for (int32_t i = 0; i < DEBUGCONSOLETASK_MAX_HISTORY; ++i)
        DebugConsoleTask_AddHistoryItem(("cmd " + std::to_string(i)).c_str());
    ASSERT_EQ(DebugConsoleTask_GetNumberOfHistoryItems(), 31);
    DebugConsoleTask_AddHistoryItem("new");
    EXPECT_EQ(DebugConsoleTask_GetNumberOfHistoryItems(), 31);
    EXPECT_STREQ(DebugConsoleTask_GetHistoryItem(0), "cmd 1");
    EXPECT_STREQ(DebugConsoleTask_GetHistoryItem(30), "new");
}

TEST_F(DebugConsoleTest, APasswordRunsAsTypedButIsKeptMaskedInMemoryAndInTheFile) {
    DebugConsoleTask* c = Load();
    // With isAutoSave set, Unload writes debugconsole.qsc into the test directory dir_.
    c->isAutoSave = 1;
    Activate();
    // The text after "rcon" reaches the command exactly as typed, but every history entry stores
    // ***** in its place. In rconpass("...") the quotes are replaced along with it. Only the probe
    // line shows up in gProbe, since probe is the only command registered here.
    Type("probe rcon TRELVU\r");
    Type("sv rcon TRELVU\r");
    Type("lo rconpass(\"TRELVU\")\r");
    EXPECT_EQ(gProbe, (std::vector<std::string>{"probe rcon TRELVU"}));
    EXPECT_EQ(History(), (std::vector<std::string>{"probe rcon *****", "sv rcon *****", "lo rconpass(*****)"}));
    DebugConsoleTask_Unload();  // saves on the way
    const std::string file = Read(dir_.file("debugconsole.qsc"));
    // The saved file must hold the masked text and never the typed one.
    EXPECT_NE(file.find("\"sv rcon *****\""), std::string::npos) << file;
    EXPECT_EQ(file.find("TRELVU"), std::string::npos) << file;
}

TEST_F(DebugConsoleTest, ASavedConsoleLoadsBackWithItsHistoryCutToACommandLine) {
    DebugConsoleTask* c = Load();
    DebugConsoleTask_AddHistoryItem("first");
    c->isAutoSave = 1;
    DebugConsoleTask_Unload();
    // Someone edits the file: a long history text and a count past the slots.
    std::string file = Read(dir_.file("debugconsole.qsc"));
    const std::string longText(300, 'x');
    // The saved form is the count followed by the items, ", 1, \"first\"", which is 12 characters:
    // the 5 of ", 1, " plus the 7 of the quoted word.
    const size_t at = file.find(", 1, \"first\"");
    ASSERT_NE(at, std::string::npos) << file;
    file.replace(at, 12, ", 99, \"" + longText + "\"");
    std::ofstream(dir_.file("debugconsole.qsc")) << file;

    // Read as source, as a console that keeps its file does.
    const int32_t isQVM = AppContext_IsQVMUsed(), isQVMOnly = AppContext_IsQVMOnly();
    AppContext_SetUseQVMState(0);
    AppContext_SetUseQVMOnly(0);
    QTask* loaded = DebugConsoleTask_LoadQTask(holder_);
    AppContext_SetUseQVMState(isQVM);
    AppContext_SetUseQVMOnly(isQVMOnly);
    ASSERT_NE(loaded, nullptr);
    // The count of 99 is clamped to the 31 slots, and the 300-character text is cut to 127, the
    // command line's capacity. Slot 1 is empty because the file gave only one text, and isAutoSave
    // is read back from the file as 1.
    EXPECT_EQ(DebugConsoleTask_GetNumberOfHistoryItems(), 31);
    EXPECT_EQ(std::string(DebugConsoleTask_GetHistoryItem(0)), longText.substr(0, 127));
    EXPECT_STREQ(DebugConsoleTask_GetHistoryItem(1), "");
    EXPECT_NE(DebugConsoleTask_GetRootWindow(), nullptr);
    EXPECT_EQ(DebugConsoleTask_Get()->isAutoSave, 1);
}

// ---- Keys ----

TEST_F(DebugConsoleTest, TheCommandLineHoldsAtMost127CharactersAndTakesOnlyPlainCharacters) {
    Load();
    Activate();
    QTask* root = DebugConsoleTask_GetRootWindow();
    int32_t key = 0x1234;  // a key code without a character
    QTask_TriggerQTaskEvent(root, DebugConsoleTask_GetHandleConsoleKeystrokeQTaskEvent(), &key);
    // A negative key is ignored as well; neither key changes acLine.
    key = -5;
    QTask_TriggerQTaskEvent(root, DebugConsoleTask_GetHandleConsoleKeystrokeQTaskEvent(), &key);
    // '\b' deletes the character before the cursor: typing "ab", a backspace, then "c" leaves
    // "ac".
    Type("ab\bc");
    EXPECT_EQ(std::string(DebugConsoleWindow_Get(root)->acLine), "ac");
    // The 200 'z' characters stop at the 127-character limit, giving 2 + 125; length and cursor
    // both end at 127 and the extra characters are dropped.
    Type(std::string(200, 'z'));
    const DebugConsoleWindow* w = DebugConsoleWindow_Get(root);
    EXPECT_EQ(w->nLength, 127);
    EXPECT_EQ(w->nCursor, 127);
    EXPECT_EQ(std::string(w->acLine), "ac" + std::string(125, 'z'));
}

TEST_F(DebugConsoleTest, TheExitKeyClosesTheConsoleAndGivesTheKeyBufferBack) {
    Load();
    DebugConsoleTask_SetExitKey(84);
    Activate();
    ASSERT_EQ(KeyboardBuffer_IsAcquired(), 1);
    // The key is queued as 84 << 8, which is the form the console matches against exit key 84.
    KeyboardBuffer_PutChar(0, 84 << 8);
    // The exit key clears active and visible at once, but the key buffer is given back only on the
    // following tick.
    Tick();
    EXPECT_EQ(DebugConsoleTask_IsActive(), 0);
    EXPECT_EQ(DebugConsoleTask_IsVisible(), 0);
    Tick();
    EXPECT_EQ(KeyboardBuffer_IsAcquired(), 0);
}

// ---- Window commands ----

TEST_F(DebugConsoleTest, WindowCommandsReportTheirErrorsInTheWindowsChannel) {
    Load();
    // Any non-null pointer turns the window commands on.
    DebugConsoleWindow_EnableDebugCommands(reinterpret_cast<void*>(1));
    Activate();
    struct Case {
        const char* zLine;
        const char* zAnswer;
    };
    // Each answer is checked on the second-to-last line of the channel. An id too large for int32,
    // a missing argument and id 0 are all rejected, and the root window can be neither killed nor
    // resized.
    for (const Case& c : {Case{"setid 99999999999", "Invalid console ID"}, Case{"setid", "Syntax error"},
                          Case{"setid 0", "Invalid console ID"}, Case{"kill", "Can't kill root window."},
                          Case{"grow 2", "Can't resize root window."}}) {
        Type(std::string(c.zLine) + "\r");
        const std::vector<std::string> lines = Lines(channel_);
        ASSERT_GE(lines.size(), 2u) << c.zLine;
        EXPECT_EQ(lines[lines.size() - 2], c.zAnswer) << c.zLine;
    }
    // None of the failed setid lines changed the console that is shown.
    EXPECT_EQ(DebugConsoleWindow_Get(DebugConsoleTask_GetRootWindow())->nShownConsole, channel_);
    // A valid id is taken for both the shown and the saved id.
    const int32_t other = DebugConsole_Alloc("Other", 10);
    Type("setid " + std::to_string(other) + "\r");
    const DebugConsoleWindow* w = DebugConsoleWindow_Get(DebugConsoleTask_GetRootWindow());
    EXPECT_EQ(w->nShownConsole, other);
    EXPECT_EQ(w->nConsoleID, other);
    // The root is pointed back at channel_ before "Other" is freed, so it never shows a freed
    // channel.
    DebugConsoleWindow_SetID(DebugConsoleTask_GetRootWindow(), channel_);
    DebugConsole_DeAlloc(other);
}

TEST_F(DebugConsoleTest, GrowInTheSecondChildMovesTheSplitBackAndKillMakesTheParentALeaf) {
    Load();
    DebugConsoleWindow_EnableDebugCommands(reinterpret_cast<void*>(1));
    QTask* root = DebugConsoleTask_GetRootWindow();
    ASSERT_EQ(DebugConsoleWindow_Split(root, 1), 1);
    QTask* first = nullptr;
    QTask* second = nullptr;
    ASSERT_EQ(DebugConsoleWindow_GetChildWindows(root, &first, &second), 2);
    DebugConsoleTask_SetActiveWindow(second);
    Activate();
    EXPECT_EQ(DebugConsoleTask_GetActiveWindow(), second);
    // In the second child, grow 3 moves the split toward the first child, to -3; shrink with no
    // argument moves it back by 1, giving -2.
    Type("grow 3\r");
    EXPECT_EQ(DebugConsoleWindow_Get(root)->nSplitPosition, -3);
    Type("shrink\r");
    EXPECT_EQ(DebugConsoleWindow_Get(root)->nSplitPosition, -2);
    // -2 - 2147483647 does not fit in int32_t, and the second grow pushes further still, yet the
    // split position stops at INT32_MIN instead of wrapping around.
    Type("grow 2147483647\r");
    Type("grow 2147483647\r");
    EXPECT_EQ(DebugConsoleWindow_Get(root)->nSplitPosition, INT32_MIN);
    // Killing a child removes both children on the next tick. The root becomes a leaf again with
    // split 0, and the active window returns to the root.
    Type("kill\r");
    Tick();  // the children go on their own tick
    EXPECT_EQ(DebugConsoleWindow_GetChildWindows(root, nullptr, nullptr), 0);
    EXPECT_EQ(DebugConsoleWindow_Get(root)->nSplitPosition, 0);
    EXPECT_EQ(DebugConsoleTask_GetActiveWindow(), root);
}

TEST_F(DebugConsoleTest, SplitsNestOnlyAsDeepAsAllowed) {
    Load();
    DebugConsoleWindow_EnableDebugCommands(reinterpret_cast<void*>(1));
    Activate();
    // Each split divides the active window and moves into a child. After 40 of them the active
    // window sits DEBUGCONSOLEWINDOW_MAX_DEPTH - 1 levels below the root, and the refused split
    // prints its message.
    for (int32_t i = 0; i < 40; ++i) Type("split\r");
    int32_t depth = 0;
    for (QTask* w = DebugConsoleTask_GetActiveWindow(); w != DebugConsoleTask_GetRootWindow(); w = w->ptParent) ++depth;
    EXPECT_EQ(depth, DEBUGCONSOLEWINDOW_MAX_DEPTH - 1);
    const std::vector<std::string> lines = Lines(channel_);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Can't split window further.");
    Tick();  // the deepest tree still runs
}

TEST_F(DebugConsoleTest, OnlyClsIsThereUntilTheWindowCommandsAreAsked) {
    Load();
    Activate();
    // Running probe and printing a line first makes sure the channel has lines for cls to remove.
    Type("probe\r");
    DebugConsole_PushActiveConsole(channel_);
    DebugConsole_printf("line\n");
    DebugConsole_PopActiveConsole();
    // Without EnableDebugCommands, kill is an unknown command, while cls still works and empties
    // the channel.
    Type("kill\r");
    std::vector<std::string> lines = Lines(channel_);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Unknown command: 'kill'");
    Type("cls\r");
    EXPECT_EQ(Lines(channel_).size(), 0u);
}

// ---- Layout and drawing ----

TEST_F(DebugConsoleTest, AVerticalSplitOf80ColumnsFollowsTheSplitPosition) {
    Load();
    QTask* root = DebugConsoleTask_GetRootWindow();
    DebugConsoleWindow_Split(root, 1);
    QTask* first = nullptr;
    QTask* second = nullptr;
    DebugConsoleWindow_GetChildWindows(root, &first, &second);
    const int32_t left = DebugConsole_Alloc("L", 10);
    const int32_t right = DebugConsole_Alloc("R", 10);
    DebugConsoleWindow_SetID(first, left);
    DebugConsoleWindow_SetID(second, right);
    struct Case {
        int32_t nPosition;
        int32_t nLeft;
    };
    // Position 0 halves the 80 columns into 40 and 40. Positions -50 and 50 lie past the edges,
    // and the left child gets 0 or all 80 columns respectively.
    for (const Case& c : {Case{0, 40}, Case{-50, 0}, Case{50, 80}}) {
        DebugConsoleWindow_Get(root)->nSplitPosition = c.nPosition;
        Rows rows(80, 4);
        DebugConsoleFocus focus{};
        // The request covers the whole 80 × 4 area at the origin and names no window as the active
        // one, so neither title carries [Active].
        DebugConsoleDrawRequest request{rows.pointers.data(), 0, 0, 80, 4, 1, 0, 0, nullptr, &focus};
        QTask_TriggerQTaskEvent(root, DebugConsoleTask_GetDrawConsoleQTaskEvent(), &request);
        // Each child's title is "- name -" padded with dashes to its own width. For position 0
        // that is "- L -" plus 35 dashes, then "- R -" plus 35 dashes; a zero-width side draws
        // nothing.
        const std::string expected = (c.nLeft ? ("- L -" + std::string(static_cast<size_t>(c.nLeft) - 5, '-')) : "") +
                                     (c.nLeft < 80 ? "- R -" + std::string(static_cast<size_t>(75 - c.nLeft), '-') : "");
        EXPECT_EQ(rows.text[0], expected) << c.nPosition;
    }
    DebugConsole_DeAlloc(left);
    DebugConsole_DeAlloc(right);
}

TEST_F(DebugConsoleTest, AFocusedZoomedTitleIsPaddedWithDashesAndCutAtTheWidth) {
    Load();
    QTask* root = DebugConsoleTask_GetRootWindow();
    Rows rows(60, 2);
    // The call returns 0 and pads the title with dashes out to the width of 60.
    EXPECT_EQ(DebugConsoleWindow_PrintWindow(root, 1, 1, 1, 0, 0, 60, 2, rows.pointers.data()), 0);
    const std::string title = "- Default [Active] [Maximised] -";
    EXPECT_EQ(rows.text[0], title + std::string(60 - title.size(), '-'));
    Rows narrow(20, 1);
    // With a width of 10, the title is cut to its first 10 characters and the rest of the
    // 20-column row stays blank: nothing is written past the width.
    DebugConsoleWindow_PrintWindow(root, 1, 1, 1, 0, 0, 10, 1, narrow.pointers.data());
    EXPECT_EQ(narrow.text[0], "- Default " + std::string(10, ' '));
}

TEST_F(DebugConsoleTest, FiveLinesInTenRowsPutTheCommandLineOnTheFifthLinesRow) {
    Load();
    QTask* root = DebugConsoleTask_GetRootWindow();
    DebugConsole_PushActiveConsole(channel_);
    DebugConsole_printf("line 1\nline 2\nline 3\nline 4\nline 5");
    DebugConsole_PopActiveConsole();
    ASSERT_EQ(Lines(channel_).size(), 5u);
    DebugConsoleWindow* w = DebugConsoleWindow_Get(root);
    std::strcpy(w->acLine, "cmd");
    w->nLength = w->nCursor = 3;
    Rows rows(30, 12);
    DebugConsoleFocus focus{};
    // The area starts at row 1 and is 10 rows high, so it covers rows 1 to 10 of the 12-row
    // buffer. Root is named as the active window, which is why its title shows [Active].
    DebugConsoleDrawRequest request{rows.pointers.data(), 0, 1, 30, 10, 1, 1, 0, root, &focus};
    QTask_TriggerQTaskEvent(root, DebugConsoleTask_GetDrawConsoleQTaskEvent(), &request);
    EXPECT_EQ(rows.text[1].substr(0, 19), "- Default [Active] ");
    for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(rows.text[static_cast<size_t>(1 + i)].substr(0, 6), "line " + std::to_string(i));
    EXPECT_EQ(rows.text[6].substr(0, 7), "cmde 5 ");
    for (int32_t r = 7; r <= 10; ++r) EXPECT_EQ(rows.text[static_cast<size_t>(r)], std::string(30, ' ')) << r;
    EXPECT_EQ(rows.text[11], std::string(30, ' '));  // outside the area
    // Focus reports the area's top and height, and puts the cursor at column 3, just after "cmd",
    // on row 6.
    EXPECT_EQ(focus.nY, 1);
    EXPECT_EQ(focus.nHeight, 10);
    EXPECT_EQ(focus.nCursorX, 3);
    EXPECT_EQ(focus.nCursorY, 6);
    EXPECT_EQ(w->isFocus, 1);
}

TEST_F(DebugConsoleTest, AOneRowAreaHoldsTheTitleAndNoCommandLine) {
    Load();
    QTask* root = DebugConsoleTask_GetRootWindow();
    DebugConsoleWindow* w = DebugConsoleWindow_Get(root);
    std::strcpy(w->acLine, "cmd");
    w->nLength = 3;
    Rows rows(20, 1);
    DebugConsoleFocus focus{};
    DebugConsoleDrawRequest request{rows.pointers.data(), 0, 0, 20, 1, 1, 1, 0, root, &focus};
    QTask_TriggerQTaskEvent(root, DebugConsoleTask_GetDrawConsoleQTaskEvent(), &request);
    // The single row holds only the title, padded to exactly 20 characters; the command line is
    // not drawn at all.
    EXPECT_EQ(rows.text[0], "- Default [Active] -");
}

TEST_F(DebugConsoleTest, TheTitlesShowForTheLifetimeAfterTheConsoleWasLastActive) {
    DebugConsoleTask* c = Load();
    // While the console is hidden, each end-of-frame moves nLastActiveTime to the current clock.
    DebugConsoleTask_EndFrameCallback();  // hidden: the time follows the clock
    const int32_t shown = c->nLastActiveTime;
    EXPECT_GE(shown, 0);
    DebugConsoleTask_SetVisible(1);
    c->nLastActiveTime = shown;
    DebugConsoleTask_EndFrameCallback();  // shown but not active: kept
    EXPECT_EQ(c->nLastActiveTime, shown);
    // The title stays shown for 2999 units after the last active time and is gone at 3000.
    EXPECT_EQ(DebugConsoleTask_IsTitleShown(c, shown + 2999), 1);
    EXPECT_EQ(DebugConsoleTask_IsTitleShown(c, shown + 3000), 0);
    DebugConsoleTask_HideTitle(1);
    // HideTitle(1) hides the title even at the moment of the last activity.
    EXPECT_EQ(DebugConsoleTask_IsTitleShown(c, shown), 0);
    DebugConsoleTask_HideTitle(0);
    c->fTitleLifetime = 1e30f;  // as a file may give it
    // A huge lifetime keeps the title shown 1000000 units later.
    EXPECT_EQ(DebugConsoleTask_IsTitleShown(c, shown + 1000000), 1);
}

// A font whose blank is 8 x 16 (the space width: it has no glyph of its
// own), standing in for the built-in one.
std::vector<uint8_t> BlockFont() {
    // One 16-row glyph of 8 '#' columns per row; the font text is compiled into image by
    // MkFont_FromText, and the test expects it to return "".
    std::string glyphs = "height 16\nspace 8\nchar A\n";
    for (int32_t i = 0; i < 16; ++i) glyphs += "########\n";
    std::vector<uint8_t> image;
    EXPECT_EQ(MkFont_FromText(glyphs, &image), "");
    return image;
}

TEST_F(DebugConsoleTest, ADrawingDisplayOf640By480WithAn8By16FontGives80ColumnsAnd30Rows) {
    static const std::vector<uint8_t> font = BlockFont();  // read by the resource until the chain closes
    // Any existing font resource is deleted first, so the new one replaces it.
    Resource_DeleteROMResource(DEBUGTEXT_FONT_NAME);
    Resource_NewROMResource(DEBUGTEXT_FONT_NAME, static_cast<int32_t>(font.size()), font.data());
    DisplayMode mode{};
    mode.nWidth = 640;
    mode.nHeight = 480;
    Display_SetActiveModeForTest(&mode);
    AppContext_SetDraw(1);
    DebugConsoleTask* c = Load();
    ASSERT_NE(DebugConsoleTask_GetFont(), nullptr);
    EXPECT_EQ(c->isResourcesAllocated, 1);
    // 640 / 8 gives 80 columns and 480 / 16 gives 30 rows.
    EXPECT_EQ(c->nColumns, 80);
    EXPECT_EQ(c->nRows, 30);
    // Drawn while active: the title in row 0, the area shaded, the cursor.
    striptest::StripRecorder recorder;
    Activate();
    DebugConsoleTask_EndFrameCallback();
    // Row buffer 0 holds the title, and the last row, 29, is filled out to the full 80 characters.
    EXPECT_EQ(std::string(c->apzRowBuffer[0], 19), "- Default [Active] ");
    EXPECT_EQ(std::strlen(c->apzRowBuffer[29]), 80u);
    bool isShaded = false;
    // The recorder captures the strips drawn during the frame; the test looks for one whose flags
    // equal 0x80000.
    for (const striptest::Strip& s : striptest::gStrips) isShaded |= s.nFlags == 0x80000;
    EXPECT_TRUE(isShaded);
    DebugConsoleTask_Unload();
    // Unloading the console releases its font.
    EXPECT_EQ(DebugConsoleTask_GetFont(), nullptr);
}

TEST_F(DebugConsoleTest, WithoutDrawingTheConsoleHasNoRowsButStillTakesKeys) {
    DebugConsoleTask* c = Load();
    // Without drawing, no resources are allocated and there are no rows, yet keys and commands
    // still work and the end-of-frame callback runs with no rows.
    EXPECT_EQ(c->isResourcesAllocated, 0);
    EXPECT_EQ(c->nRows, 0);
    Activate();
    Type("probe 1\r");
    EXPECT_EQ(gProbe, (std::vector<std::string>{"probe 1"}));
    DebugConsoleTask_EndFrameCallback();
}

// ---- Windows ----

TEST_F(DebugConsoleTest, WindowsAreFoundPastOtherChildrenAndInTheSecondHalf) {
    Load();
    QTask* root = DebugConsoleTask_GetRootWindow();
    // A child that is not a window comes first, and FindWindow must look past it.
    QTask_NewFn(root, holderType_, nullptr);  // not a window
    DebugConsoleWindow_Split(root, 0);
    QTask* first = nullptr;
    QTask* second = nullptr;
    ASSERT_EQ(DebugConsoleWindow_GetChildWindows(root, &first, &second), 2);
    DebugConsoleWindow_Split(second, 1);
    QTask* inner = nullptr;
    DebugConsoleWindow_GetChildWindows(second, nullptr, &inner);
    const int32_t other = DebugConsole_Alloc("Other", 10);
    DebugConsoleWindow_SetID(inner, other);
    // FindWindow searches the whole tree, including the second half. After the split, the first
    // child keeps the root's channel_, and an id shown nowhere gives nullptr.
    EXPECT_EQ(DebugConsoleTask_FindWindow(other), inner);
    EXPECT_EQ(DebugConsoleTask_FindWindow(channel_), first);
    EXPECT_EQ(DebugConsoleTask_FindWindow(12345), nullptr);
    // The leaves in order are first, the first child of second, and inner. With 1, FindFirstWindow
    // from the root lands on inner, the last of them.
    EXPECT_EQ(DebugConsoleTask_FindFirstWindow(root, 1), inner);
    // The next window after first is the first leaf of second's subtree, and asking for the next
    // after the last leaf, inner, returns inner itself.
    EXPECT_EQ(DebugConsoleTask_FindNextWindow(first, 0), DebugConsoleTask_FindFirstWindow(second, 0));
    EXPECT_EQ(DebugConsoleTask_FindNextWindow(inner, 0), inner);
    DebugConsole_DeAlloc(other);
}

TEST_F(DebugConsoleTest, SplittingThroughTheConsoleShowsTheConsoleInTheNewActiveWindow) {
    Load();
    const int32_t other = DebugConsole_Alloc("Other", 10);
    // The active window, here the root, is split; the new active window is a child of the root
    // that shows "Other".
    DebugConsoleTask_SplitWindow(1, other);
    QTask* active = DebugConsoleTask_GetActiveWindow();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->ptParent, DebugConsoleTask_GetRootWindow());
    EXPECT_EQ(DebugConsoleWindow_Get(active)->nShownConsole, other);
    EXPECT_EQ(DebugConsoleTask_FindWindow(other), active);
    DebugConsole_DeAlloc(other);
}

TEST_F(DebugConsoleTest, ThePlayersDoorOpensTheConsoleMaximisedOnTheChannelInItsOwnWindow) {
    Load();
    EXPECT_EQ(DebugConsoleLink_IsActive(), 0);
    const int32_t net = DebugConsole_Alloc("Net", 10);
    // Opening on a channel makes the console visible and maximised, sets exit key 84, and gives a
    // window other than the root that shows the channel.
    DebugConsoleLink_OpenOnConsole(net, 84);
    EXPECT_EQ(DebugConsoleLink_IsActive(), 1);
    EXPECT_EQ(DebugConsoleTask_IsVisible(), 1);
    EXPECT_EQ(DebugConsoleTask_IsZoom(), 1);
    EXPECT_EQ(DebugConsoleTask_Get()->nExitKey, 84);
    QTask* window = DebugConsoleTask_GetActiveWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(DebugConsoleWindow_Get(window)->nShownConsole, net);
    EXPECT_NE(window, DebugConsoleTask_GetRootWindow());
    // Closed by its key and opened again: the same window.
    Tick();
    // The tick before this takes the key buffer, so this exit key closes the link; opening it
    // again reuses the same window instead of making a new one.
    KeyboardBuffer_PutChar(0, 84 << 8);
    Tick();
    EXPECT_EQ(DebugConsoleLink_IsActive(), 0);
    DebugConsoleLink_OpenOnConsole(net, 84);
    EXPECT_EQ(DebugConsoleTask_GetActiveWindow(), window);
    DebugConsoleTask_Unload();
    DebugConsole_DeAlloc(net);
}

}  // namespace
