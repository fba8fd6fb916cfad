/*
 * Exercises the debug console module: named consoles, each a list of text rows capped by a line
 * limit, and a stack whose top is the console that every print, cursor and clear call acts on.
 * Text comes in through DebugConsole_PrintCString or the formatted DebugConsole_printf. Both
 * interpret carriage return, backspace and newline, and drop the oldest rows once the limit is
 * reached. With no active console, an unknown id or an unread log console, nothing is stored.
 * Misuse of allocation or of the stack ends the process with status 1.
 */
#include "foundation/debugconsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// A console of the given limit, active for the lifetime of the object.
class ScopedConsole {
public:
    // Allocating and pushing here, then popping before freeing in the destructor, follows the rule
    // checked in FreeingAConsoleOnTheStackIsFatal: a console still on the stack cannot be
    // deallocated.
    ScopedConsole(int32_t limit, const char* name = "Test") : id_(DebugConsole_Alloc(name, limit)) {
        DebugConsole_PushActiveConsole(id_);
    }
    ~ScopedConsole() {
        DebugConsole_PopActiveConsole();
        DebugConsole_DeAlloc(id_);
    }
    int32_t id() const { return id_; }

private:
    int32_t id_;
};

TEST_F(ConsoleTest, PrintingFollowsTheControlCharacters) {
    struct Case {
        int32_t limit;
        std::vector<const char*> prints;
        Lines lines;
        int32_t x, y;
    };
    // Each row gives the limit, the strings printed in turn, the rows expected and the final
    // cursor. With limit 2, "1\n2\n3" makes three rows; only the last two, "2" and "3", are kept,
    // and the cursor ends on row 1. A negative limit keeps every row. Carriage return moves to
    // column 0 and the next character cuts the rest of the line. Backspace steps left but never
    // before column 0. Tab and other control bytes are stored as one column each.
    const Case cases[] = {
        {100, {"abc", "def"}, {"abcdef"}, 6, 0},
        {100, {"abc", "\r", "X"}, {"X"}, 1, 0},
        {100, {"abc\rX"}, {"X"}, 1, 0},
        {100, {"abc\r", ""}, {"abc"}, 0, 0},  // an empty run cuts nothing
        {100, {"a", "b", "\b", "c"}, {"ac"}, 2, 0},
        {100, {"\b"}, {""}, 0, 0},
        {100, {"ab\b\bx"}, {"x"}, 1, 0},
        {100, {"ab\n", "c"}, {"ab", "c"}, 1, 1},
        {100, {"a\tb\x01"}, {"a\tb\x01"}, 4, 0},
        {100, {"\n\n"}, {"", "", ""}, 0, 2},
        {2, {"1\n2\n3"}, {"2", "3"}, 1, 1},
        {2, {"1\n2\n3\n4\n5\n"}, {"5", ""}, 0, 1},
        {1, {"a\nb"}, {"b"}, 1, 0},
        {-1, {"1\n2\n3"}, {"1", "2", "3"}, 1, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.lines));
        // A fresh console for each case keeps rows and cursor from leaking into the next case.
        ScopedConsole console(k.limit);
        for (const char* text : k.prints) DebugConsole_PrintCString(text);
        EXPECT_EQ(ConsoleLines(), k.lines);
        EXPECT_EQ(DebugConsole_GetCursorX(), k.x);
        EXPECT_EQ(DebugConsole_GetCursorY(), k.y);
    }
}

TEST_F(ConsoleTest, AFullConsoleKeepsItsLastLines) {
    ScopedConsole console(2);
    // With a limit of 2, only the last full line and the row under the cursor remain, however many
    // lines went before.
    for (int32_t i = 0; i < 1000; ++i) DebugConsole_printf("line %d\n", i);
    DebugConsole_PrintCString("tail");
    EXPECT_EQ(ConsoleLines(), (Lines{"line 999", "tail"}));
    EXPECT_EQ(DebugConsole_GetCursorY(), 1);
}

TEST_F(ConsoleTest, WritingPastTheLineEndPadsWithBlanks) {
    ScopedConsole console(3);
    // Row 1 of an empty console: row 0 is created empty, and row 1 is padded with three blanks
    // before the x lands at column 3.
    DebugConsole_SetCursor(3, 1);
    DebugConsole_PrintCString("x");
    EXPECT_EQ(ConsoleLines(), (Lines{"", "   x"}));
    DebugConsole_SetCursor(1, 1);
    DebugConsole_PrintCString("y");  // replaces the rest of the line
    EXPECT_EQ(ConsoleLines(), (Lines{"", " y"}));
}

TEST_F(ConsoleTest, SetCursorKeepsTheRowInsideTheLimit) {
    ScopedConsole console(4);
    // The row is clamped to limit - 1 = 3, while the column of 2 is kept; negative values go to 0.
    DebugConsole_SetCursor(2, 50);
    EXPECT_EQ(DebugConsole_GetCursorX(), 2);
    EXPECT_EQ(DebugConsole_GetCursorY(), 3);
    DebugConsole_SetCursor(-5, -5);
    EXPECT_EQ(DebugConsole_GetCursorX(), 0);
    EXPECT_EQ(DebugConsole_GetCursorY(), 0);
}

void Collect(const char* text, intptr_t context) { reinterpret_cast<std::string*>(context)->append(text); }

TEST_F(ConsoleTest, ALimitOfZeroStoresNothingButFeedsTheCallback) {
    ScopedConsole console(0);
    std::string seen;
    // The context is passed back unchanged, so it can carry the address of the string to append
    // to.
    DebugConsole_RegisterPrintCallback(Collect, reinterpret_cast<intptr_t>(&seen));
    DebugConsole_PrintCString("a\n");
    DebugConsole_printf("%d", 42);
    EXPECT_EQ(seen, "a\n42");
    // Limit 0 stores no row, even though the callback saw the text.
    EXPECT_EQ(DebugConsole_GetLines(), 0);
    DebugConsole_RemovePrintCallback();
    DebugConsole_PrintCString("b");
    EXPECT_EQ(seen, "a\n42");
}

TEST_F(ConsoleTest, ClearKeepsOrDeletesTheLines) {
    ScopedConsole console(3);
    DebugConsole_PrintCString("1\n2\n3\n4");
    // Limit 3 holds "2", "3" and "4" here. Clear(0) empties the three rows but keeps them and
    // homes the cursor; Clear(1) below deletes the rows.
    DebugConsole_Clear(0);
    EXPECT_EQ(ConsoleLines(), (Lines{"", "", ""}));
    EXPECT_EQ(DebugConsole_GetCursorX(), 0);
    EXPECT_EQ(DebugConsole_GetCursorY(), 0);
    DebugConsole_PrintCString("a\nb");
    EXPECT_EQ(ConsoleLines(), (Lines{"a", "b", ""}));
    DebugConsole_Clear(1);
    EXPECT_EQ(DebugConsole_GetLines(), 0);
    DebugConsole_PrintCString("c");
    EXPECT_EQ(ConsoleLines(), (Lines{"c"}));
}

TEST_F(ConsoleTest, ClearLineAndClearFromCursor) {
    ScopedConsole console(3);
    DebugConsole_PrintCString("abcdef");
    DebugConsole_SetCursor(2, 0);
    // Cuts the row from column 2, leaving "ab" of "abcdef".
    DebugConsole_ClearLineFromCursor();
    EXPECT_EQ(ConsoleLines(), (Lines{"ab"}));
    DebugConsole_ClearLine();
    EXPECT_EQ(ConsoleLines(), (Lines{""}));
    DebugConsole_SetCursor(0, 2);
    DebugConsole_ClearLine();  // creates the rows up to the cursor
    EXPECT_EQ(DebugConsole_GetLines(), 3);
}

TEST_F(ConsoleTest, GetLineCopiesAtMostSizeCharacters) {
    ScopedConsole console(3);
    DebugConsole_PrintCString("abcdef");
    char buffer[8] = "zzzzzzz";
    // Only the first three characters are copied, and the count is returned; a row beyond the
    // console or a negative row yields 0.
    EXPECT_EQ(DebugConsole_GetLineCString(buffer, 3, 0), 3);
    EXPECT_EQ(std::string(buffer, 7), "abczzzz");  // no terminator written
    EXPECT_EQ(DebugConsole_GetLineCString(buffer, 8, 0), 6);
    EXPECT_EQ(DebugConsole_GetLineCString(buffer, 8, 1), 0);
    EXPECT_EQ(DebugConsole_GetLineCString(buffer, 8, -1), 0);
    EXPECT_EQ(DebugConsole_GetLines(), 1);  // reading creates no rows
}

TEST_F(ConsoleTest, LongTextIsCutAtTheLineLength) {
    ScopedConsole console(3);
    const std::string big(3 * DEBUGCONSOLE_MAX_LINE_LENGTH, 'x');
    DebugConsole_PrintCString(big.c_str());
    // The second long print adds nothing: a row stops at DEBUGCONSOLE_MAX_LINE_LENGTH without
    // wrapping to a new row.
    DebugConsole_PrintCString(big.c_str());
    ASSERT_EQ(DebugConsole_GetLines(), 1);
    EXPECT_EQ(ConsoleLines()[0].size(), size_t(DEBUGCONSOLE_MAX_LINE_LENGTH));
    DebugConsole_PrintCString("\rok");
    EXPECT_EQ(ConsoleLines(), (Lines{"ok"}));

    DebugConsole_Clear(1);
    // The "|" lies beyond the DEBUGCONSOLE_PRINTF_SIZE formatting buffer, so it never reaches the
    // row.
    DebugConsole_printf("%s|", big.c_str());  // formatted output stops at 1023 characters
    EXPECT_EQ(ConsoleLines()[0], big.substr(0, DEBUGCONSOLE_PRINTF_SIZE - 1));
}

TEST_F(ConsoleTest, TheActiveStackRestoresThePreviousConsole) {
    const int32_t def = DebugConsole_GetDefaultConsoleID();
    EXPECT_EQ(DebugConsole_GetActiveConsole(), def);
    const int32_t a = DebugConsole_Alloc("A", 10);
    const int32_t b = DebugConsole_Alloc("B", 10);
    DebugConsole_PushActiveConsole(a);
    DebugConsole_PushActiveConsole(b);
    DebugConsole_PrintCString("to b");
    EXPECT_STREQ(DebugConsole_GetName(), "B");
    DebugConsole_PopActiveConsole();
    EXPECT_EQ(DebugConsole_GetActiveConsole(), a);
    // Console a saw none of the print that went to b while b was on top.
    EXPECT_EQ(DebugConsole_GetLines(), 0);
    DebugConsole_PopActiveConsole();
    EXPECT_EQ(DebugConsole_GetActiveConsole(), def);

    // An id no console has keeps the stack balanced and prints nowhere.
    DebugConsole_PushActiveConsole(999);
    DebugConsole_PrintCString("lost");
    DebugConsole_printf("%s", "lost");
    EXPECT_EQ(DebugConsole_GetLines(), 0);
    DebugConsole_PopActiveConsole();
    EXPECT_EQ(DebugConsole_GetActiveConsole(), def);

    DebugConsole_PushActiveConsole(b);
    EXPECT_EQ(ConsoleLines(), (Lines{"to b"}));
    DebugConsole_PopActiveConsole();
    DebugConsole_DeAlloc(a);
    DebugConsole_DeAlloc(b);
}

TEST_F(ConsoleTest, AnEmptyStackMakesEveryOperationANoOp) {
    // Pops the default console that the fixture's DebugConsole_Open left on the stack, so nothing
    // is active.
    DebugConsole_PopActiveConsole();
    EXPECT_EQ(DebugConsole_GetActiveConsole(), 0);
    DebugConsole_PopActiveConsole();  // popping an empty stack is harmless
    DebugConsole_PrintCString("x");
    DebugConsole_printf("x");
    DebugConsole_Clear(1);
    DebugConsole_SetCursor(1, 1);
    EXPECT_EQ(DebugConsole_GetLines(), 0);
    EXPECT_STREQ(DebugConsole_GetName(), "");
    DebugConsole_PushActiveConsole(DebugConsole_GetDefaultConsoleID());  // for the close
}

TEST_F(ConsoleTest, ConsolesAreListedInCreationOrderAndIdsAreNotReused) {
    const int32_t def = DebugConsole_GetDefaultConsoleID();
    const int32_t a = DebugConsole_Alloc("A", 1);
    const int32_t b = DebugConsole_Alloc("B", 1);
    // Consoles are walked in creation order, starting with the default console; FindNext answers
    // -1 after the last one.
    EXPECT_EQ(DebugConsole_FindFirst(), def);
    EXPECT_EQ(DebugConsole_FindNext(def), a);
    EXPECT_EQ(DebugConsole_FindNext(a), b);
    EXPECT_EQ(DebugConsole_FindNext(b), -1);
    DebugConsole_DeAlloc(a);
    EXPECT_FALSE(DebugConsole_IsConsoleIDValid(a));
    EXPECT_EQ(DebugConsole_FindNext(def), b);
    // A freed id is no longer a starting point for the walk.
    EXPECT_EQ(DebugConsole_FindNext(a), -1);
    const int32_t c = DebugConsole_Alloc("C", 1);
    // The freed id of a is not handed out again: c gets a number above b.
    EXPECT_GT(c, b);
    EXPECT_TRUE(DebugConsole_IsConsoleIDValid(c));
    DebugConsole_DeAlloc(b);
    DebugConsole_DeAlloc(c);
}

TEST(DebugConsole, FindFirstWithoutConsolesIsMinusOne) {
    // Before DebugConsole_Open there are no consoles; popping and freeing the default console
    // brings the walk back to -1.
    EXPECT_EQ(DebugConsole_FindFirst(), -1);
    DebugConsole_Open();
    DebugConsole_PopActiveConsole();
    DebugConsole_DeAlloc(DebugConsole_GetDefaultConsoleID());
    EXPECT_EQ(DebugConsole_FindFirst(), -1);
}

TEST_F(ConsoleTest, NamesAreCutAt63Characters) {
    const std::string longName(100, 'n');
    ScopedConsole console(1, longName.c_str());
    // A 100-character name keeps only its first 63 characters.
    EXPECT_EQ(std::string(DebugConsole_GetName()), longName.substr(0, 63));
    DebugConsole_SetName("renamed");
    EXPECT_STREQ(DebugConsole_GetName(), "renamed");
}

TEST_F(ConsoleTest, AnUnreadLogConsoleFormatsNothing) {
    const int32_t id = DebugConsole_AllocLogConsole("Log");
    DebugConsole_PushActiveConsole(id);
    EXPECT_FALSE(DebugConsole_IsActiveConsoleRead());
    int32_t written = -1;
    // %n would store the count of characters written, so an unchanged -1 proves the text was never
    // formatted while nobody reads the console.
    DebugConsole_printf("abc%n", &written);
    EXPECT_EQ(written, -1);  // never formatted
    EXPECT_EQ(DebugConsole_GetLines(), 0);

    DebugConsole_AddReader(id);
    EXPECT_TRUE(DebugConsole_IsActiveConsoleRead());
    DebugConsole_printf("abc%n", &written);
    // With a reader added, the same call formats "abc" and stores 3.
    EXPECT_EQ(written, 3);
    EXPECT_EQ(ConsoleLines(), (Lines{"abc"}));

    DebugConsole_RemoveReader(id);
    DebugConsole_PrintCString("def");
    // Once the last reader is gone, prints are dropped again.
    EXPECT_EQ(ConsoleLines(), (Lines{"abc"}));

    // A callback is a reader too.
    std::string seen;
    DebugConsole_RegisterPrintCallback(Collect, reinterpret_cast<intptr_t>(&seen));
    DebugConsole_printf("%d", 7);
    EXPECT_EQ(seen, "7");
    // The callback gets the formatted text, but the log console still stores no new row.
    EXPECT_EQ(ConsoleLines(), (Lines{"abc"}));
    DebugConsole_PopActiveConsole();
    DebugConsole_DeAlloc(id);
}

using ConsoleDeathTest = ConsoleTest;

// Runs in a child process; id 77 is never allocated, so deallocation exits with status 1.
TEST_F(ConsoleDeathTest, FreeingAnUnknownConsoleIsFatal) {
    EXPECT_EXIT(DebugConsole_DeAlloc(77), testing::ExitedWithCode(1),
                "DebugConsole_DeAlloc\\(\\) : Cannot find console ID: 77");
}

TEST_F(ConsoleDeathTest, FreeingAConsoleOnTheStackIsFatal) {
    const int32_t id = DebugConsole_Alloc("A", 1);
    DebugConsole_PushActiveConsole(id);
    // Pushing the default console on top shows that any position on the stack, not only the top,
    // blocks deallocation.
    DebugConsole_PushActiveConsole(DebugConsole_GetDefaultConsoleID());
    EXPECT_EXIT(DebugConsole_DeAlloc(id), testing::ExitedWithCode(1),
                "DebugConsole_DeAlloc\\(\\) : Cannot deallocate active console.");
    // The death test ran in a child, so this process still has both pushes to undo before freeing.
    DebugConsole_PopActiveConsole();
    DebugConsole_PopActiveConsole();
    DebugConsole_DeAlloc(id);
}

TEST_F(ConsoleDeathTest, TooManyPushesAreFatal) {
    // The fixture already put one console on the stack, so DEBUGCONSOLE_STACK_SIZE further pushes
    // go past its capacity.
    EXPECT_EXIT(
        {
            for (int32_t i = 0; i < DEBUGCONSOLE_STACK_SIZE; ++i)
                DebugConsole_PushActiveConsole(DebugConsole_GetDefaultConsoleID());
        },
        testing::ExitedWithCode(1), "Too many active consoles");
}

}  // namespace
