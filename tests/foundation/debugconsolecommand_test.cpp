/*
 * Tests the command layer, which splits a typed line into words and runs the handler registered
 * under the first word. A command is either tied to the console active when it was registered or
 * global, and the two are looked up in that order. Each handler receives the words and the context
 * given at registration. DebugConsoleCommand_Parse echoes the line unless echo is off and reports
 * unknown names. It answers "?" with the list of commands, or with one command's usage and help
 * text.
 */
#include "foundation/debugconsolecommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console_fixture.h"
#include "foundation/memory.h"

namespace {

using Words = std::vector<std::string>;

// Gives each test its own console on top of the default one, so command output and console-bound
// registrations stay there; TearDown undoes the steps in reverse order.
class CommandTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        DebugConsoleCommand_Open();
        nConsole_ = DebugConsole_Alloc("Commands", 100);
        DebugConsole_PushActiveConsole(nConsole_);
    }
    void TearDown() override {
        DebugConsole_PopActiveConsole();
        DebugConsole_DeAlloc(nConsole_);
        DebugConsoleCommand_Close();
        ConsoleTest::TearDown();
    }
    int32_t nConsole_ = 0;
};

Words Split(const char* line) {
    char** argv = nullptr;
    const int32_t argc = DebugConsoleCommand_SplitCommandLine(line, &argv);
    Words words;
    for (int32_t i = 0; i < argc; ++i) words.emplace_back(argv[i]);
    // argv ends with a null entry after the last word, and an empty line yields no array at all.
    if (argc) EXPECT_EQ(argv[argc], nullptr);
    else EXPECT_EQ(argv, nullptr);
    Mem_DeAllocFn(argv);
    return words;
}

TEST_F(CommandTest, TheSplitterCutsAtSeparatorsOutsideQuotes) {
    struct Case {
        const char* line;
        Words words;
    };
    // Separators are space, tab, carriage return and newline, and a run of them cuts only once.
    // Quotes are removed only from a word that is wholly quoted, so x="a b" and a"b c"d keep
    // theirs. A lone or unclosed quote stays in the word.
    const Case cases[] = {
        {"", {}},
        {"ls", {"ls"}},
        {"ls \"my var\"", {"ls", "my var"}},
        {"set x=\"a b\"", {"set", "x=\"a b\""}},
        {"a  \t b\r\nc", {"a", "b", "c"}},
        {"a\"b c\"d e", {"a\"b c\"d", "e"}},
        {"\"\" x", {"", "x"}},
        {"\"", {"\""}},
        {" ls", {"", "ls"}},  // a leading separator gives an empty first word
        {"ls   ", {"ls"}},
        {"\"unclosed quote", {"\"unclosed quote"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        EXPECT_EQ(Split(k.line), k.words);
    }
}

struct Call {
    Words words;
    intptr_t context;
};
std::vector<Call> gCalls;

// Logs the words and context of each call, and prints a line so the tests can see where handler
// output falls next to the echo.
int32_t Record(int32_t argc, char** argv, intptr_t context) {
    gCalls.push_back({Words(argv, argv + argc), context});
    DebugConsole_PrintCString("ran\n");
    return 0;
}

TEST_F(CommandTest, AHandlerGetsTheWordsAndItsContextAfterTheEcho) {
    gCalls.clear();
    DebugConsoleCommand_Register("go", "[x]", "Go somewhere.", Record, 7);
    DebugConsoleCommand_Parse("go \"far away\" now");
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].words, (Words{"go", "far away", "now"}));
    EXPECT_EQ(gCalls[0].context, 7);
    // Rows: the echoed line, the handler's output, then the empty row the cursor ends on.
    EXPECT_EQ(ConsoleText(), "go \"far away\" now\nran\n\n");

    DebugConsole_Clear(1);
    DebugConsoleCommand_Echo(0);
    DebugConsoleCommand_Parse("go");
    EXPECT_EQ(ConsoleText(), "ran\n\n");
    DebugConsoleCommand_Remove("go");
}

TEST_F(CommandTest, AnEmptyLinePrintsNothing) {
    DebugConsoleCommand_Parse("");
    EXPECT_EQ(DebugConsole_GetLines(), 0);
}

TEST_F(CommandTest, AnUnknownCommandIsReported) {
    DebugConsoleCommand_Parse("nosuch 1 2");
    EXPECT_EQ(ConsoleText(), "nosuch 1 2\nUnknown command: 'nosuch'\n\n");
}

TEST_F(CommandTest, HelpListsTheConsoleCommandsThenTheGlobalOnes) {
    DebugConsoleCommand_RegisterGlobal("cls", "", "Clear window.", Record, 0);
    DebugConsoleCommand_Register("ls", "[pattern]", "List.", Record, 0);
    DebugConsoleCommand_RegisterGlobal("kill", nullptr, nullptr, Record, 0);
    DebugConsoleCommand_Register("eval", "[expression]", "Evaluate expression.", Record, 0);
    DebugConsoleCommand_Echo(0);
    // Console commands come first in registration order, then the global ones in theirs; an
    // unknown name after ? falls back to this list.
    const std::string list =
        "\nAvailable commands:\nls\neval\ncls\nkill\n\nEnter ? <commandname> for info on a particular command.\n";
    struct Case {
        const char* line;
        std::string out;
    };
    const Case cases[] = {
        {"?", list},
        {"? nosuch", list},
        {"? eval", "\nUsage:\n\neval [expression]\n\nEvaluate expression.\n"},
        {"? cls", "\nUsage:\n\ncls \n\nClear window.\n"},
        {"? kill", "\nUsage:\n\nkill \n"},  // no help text: no help lines
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        DebugConsole_Clear(1);
        DebugConsoleCommand_Parse(k.line);
        std::string text = ConsoleText();
        text.pop_back();  // the empty line under the cursor
        EXPECT_EQ(text, k.out);
    }
    DebugConsoleCommand_Remove("ls");
    DebugConsoleCommand_Remove("eval");
    DebugConsoleCommand_RemoveGlobal("cls");
    DebugConsoleCommand_RemoveGlobal("kill");
}

TEST_F(CommandTest, ForbiddenGlobalsAreUnknownButStillHaveHelp) {
    gCalls.clear();
    DebugConsoleCommand_RegisterGlobal("cls", "", "Clear window.", Record, 0);
    DebugConsoleCommand_Echo(0);
    // Forbidding globals makes Parse skip them as if unregistered, while ? still finds their help.
    DebugConsoleCommand_ForbidGlobalCommands(1);
    DebugConsoleCommand_Parse("cls");
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(ConsoleText(), "Unknown command: 'cls'\n\n");
    DebugConsole_Clear(1);
    DebugConsoleCommand_Parse("? cls");
    EXPECT_EQ(ConsoleText(), "\nUsage:\n\ncls \n\nClear window.\n\n");
    DebugConsoleCommand_ForbidGlobalCommands(0);
    DebugConsoleCommand_Parse("cls");
    EXPECT_EQ(gCalls.size(), 1u);
    DebugConsoleCommand_RemoveGlobal("cls");
}

TEST_F(CommandTest, ConsoleCommandsBelongToTheirConsoleAndTheFirstWins) {
    gCalls.clear();
    DebugConsoleCommand_Register("x", "", "", Record, 1);
    DebugConsoleCommand_Register("x", "", "", Record, 2);
    DebugConsoleCommand_RegisterGlobal("x", "", "", Record, 3);
    // On the Commands console, the first of the two console registrations runs, with context 1.
    DebugConsoleCommand_Parse("x");
    const int32_t other = DebugConsole_Alloc("Other", 10);
    DebugConsole_PushActiveConsole(other);
    // The Other console has no console commands, so the global with context 3 runs.
    DebugConsoleCommand_Parse("x");
    DebugConsoleCommand_Remove("x");  // not registered here: ignored
    DebugConsole_PopActiveConsole();
    DebugConsole_DeAlloc(other);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[0].context, 1);
    EXPECT_EQ(gCalls[1].context, 3);

    // Removing takes away the earliest registration, so the second one, with context 2, now
    // answers.
    DebugConsoleCommand_Remove("x");
    DebugConsoleCommand_Parse("x");
    EXPECT_EQ(gCalls.back().context, 2);
    DebugConsoleCommand_Remove("x");
    DebugConsoleCommand_RemoveGlobal("x");
    DebugConsoleCommand_RemoveGlobal("x");  // no longer registered: ignored
}

TEST_F(CommandTest, OverLongLinesAreCutNotOverflowed) {
    gCalls.clear();
    const std::string word(5000, 'w');
    DebugConsoleCommand_Parse((word + " arg").c_str());
    const std::vector<std::string> lines = ConsoleLines();
    // The echo, the cut error message, and the empty row under the cursor.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], word.substr(0, DEBUGCONSOLE_MAX_LINE_LENGTH));  // echo cut at the line length
    const std::string unknown = "Unknown command: '" + word;
    // The error text is held in a buffer of DEBUGCONSOLECOMMAND_UNKNOWN_SIZE, so the long name and
    // the closing quote are cut.
    EXPECT_EQ(lines[1], unknown.substr(0, DEBUGCONSOLECOMMAND_UNKNOWN_SIZE - 1));

    // Registered names and texts are cut at their fields, and the handler still
    // receives the whole words of a long line.
    const std::string name(100, 'c');
    const std::string usage(400, 'u');
    DebugConsoleCommand_Register(name.c_str(), usage.c_str(), "", Record, 0);
    // The name was cut to 63 characters on registration, so the line must use the cut name to
    // reach the command.
    DebugConsoleCommand_Parse((name.substr(0, 63) + " " + word).c_str());
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].words[1], word);
    DebugConsole_Clear(1);
    DebugConsoleCommand_Echo(0);
    DebugConsoleCommand_Parse(("? " + name.substr(0, 63)).c_str());
    // The help rows are "", "Usage:", "" and then the name, followed by the usage cut to 255
    // characters.
    EXPECT_EQ(ConsoleLines()[3], name.substr(0, 63) + " " + usage.substr(0, 255));
    DebugConsoleCommand_Remove(name.substr(0, 63).c_str());
}

TEST_F(CommandTest, NothingHappensWithoutAnActiveConsole) {
    gCalls.clear();
    DebugConsoleCommand_RegisterGlobal("g", "", "", Record, 0);
    // Pops both the test's console and the default one, leaving no active console.
    DebugConsole_PopActiveConsole();
    DebugConsole_PopActiveConsole();
    // With no active console this registration has no console to belong to, which is why c is
    // unknown later.
    DebugConsoleCommand_Register("c", "", "", Record, 0);
    DebugConsoleCommand_Parse("g");
    EXPECT_TRUE(gCalls.empty());
    DebugConsole_PushActiveConsole(DebugConsole_GetDefaultConsoleID());
    // Restores the stack that the fixture's TearDown expects to pop.
    DebugConsole_PushActiveConsole(nConsole_);
    DebugConsoleCommand_Echo(0);
    DebugConsoleCommand_Parse("c");
    EXPECT_EQ(ConsoleText(), "Unknown command: 'c'\n\n");
    DebugConsoleCommand_RemoveGlobal("g");
}

}  // namespace
