/*
 * Tests the script debugger's console commands (ls, inspect, set, eval, watch, unwatch and help)
 * by passing command lines to the command parser and reading back the text of the active console.
 * SetUp opens the debug console, then the command layer, then the script layer, registers one
 * symbol of each kind, opens the debugger, makes its console active and turns echo off. TearDown
 * closes everything in reverse order and checks that the count of tracked allocations is back
 * where it started. Run clears the console, parses one line and returns the console text without
 * its last row. With echo off, every expected output therefore begins with an empty first line.
 */
#include "script/scriptdebugger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/debugconsole.h"
#include "foundation/debugconsolecommand.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "script/script.h"

namespace {

// SetUp resets these each test: g_int=1, g_real=0.5 and g_text="abc". The 16-byte size of g_text
// is passed to the string registration.
int32_t g_int = 0;
double g_real = 0.0;
char g_text[16] = {};
int32_t g_calls = 0;

// Tests check that g_calls stays 0 to show that inspect and set name functions without calling
// them.
ScriptValue Count(intptr_t, ScriptArgs*) {
    ++g_calls;
    return {g_calls, double(g_calls), ""};
}

// Reads every console row into a 4096-byte buffer and adds a newline after each one. The result
// therefore ends with the newline of the last row, the one under the cursor.
std::string Output() {
    std::string text;
    char buffer[4096];
    for (int32_t row = 0; row < DebugConsole_GetLines(); ++row) {
        // Uses the length that GetLineCString returns rather than scanning the buffer for its end.
        text.append(buffer, size_t(DebugConsole_GetLineCString(buffer, sizeof buffer, row)));
        text += "\n";
    }
    return text;
}

// The consoles, the commands and the script language with a few symbols of
// each kind; the debugger's console is active and does not echo.
class ScriptDebuggerTest : public testing::Test {
protected:
    void SetUp() override {
        // Taken before anything is opened, so TearDown can compare against it once everything is
        // closed again.
        nBase_ = Mem_GetCurrentAllocations();
        DebugConsole_Open();
        DebugConsoleCommand_Open();
        Script_Open();
        g_int = 1;
        g_real = 0.5;
        std::strcpy(g_text, "abc");
        g_calls = 0;
        Script_RegisterInt("dbgInt", &g_int);
        Script_RegisterFloat("dbgReal", &g_real);
        Script_RegisterString("dbgText", g_text, sizeof g_text);
        Script_RegisterConst("DBG_CONST", 7);
        Script_RegisterFunction("dbgCount", Count, 0, 0);
        ScriptDebugger_Open();
        DebugConsole_PushActiveConsole(ScriptDebugger_GetConsoleID());
        DebugConsoleCommand_Echo(0);
    }
    void TearDown() override {
        DebugConsole_PopActiveConsole();
        ScriptDebugger_Close();
        Script_Close();
        DebugConsoleCommand_Close();
        DebugConsole_Close();
        // Every block that the opened layers allocated must be freed by their Close calls.
        EXPECT_EQ(Mem_GetCurrentAllocations(), nBase_) << "tracked blocks leaked";
    }
    // Output of one command line, starting from an empty console.
    std::string Run(const std::string& line) {
        DebugConsole_Clear(1);
        DebugConsoleCommand_Parse(line.c_str());
        std::string text = Output();
        if (!text.empty()) text.pop_back();  // the line under the cursor
        return text;
    }

private:
    int32_t nBase_ = 0;
};

TEST_F(ScriptDebuggerTest, EvalJoinsTheWordsAndPrintsAReal) {
    DebugConsoleCommand_Echo(1);
    // With echo on, the command line comes first, then an empty line, then the result printed as a
    // real with six decimals.
    EXPECT_EQ(Run("eval 1 + 2"), "eval 1 + 2\n\n3.000000\n");
    DebugConsoleCommand_Echo(0);
    struct Case {
        const char* line;
        std::string out;
    };
    // Cases run in order against the same symbols. dbgInt*4 + dbgReal gives 1*4+0.5 = 4.5, 7/2
    // gives 3.5 rather than an integer quotient, and the assignment leaves dbgInt at 9, which is
    // checked after the loop.
    const Case cases[] = {
        {"eval", "\n"},
        {"eval \"\"", "\n"},
        {"eval dbgInt*4 +dbgReal", "\n4.500000\n"},
        {"eval 7 / 2", "\n3.500000\n"},
        {"eval 0.1 + 0.2", "\n0.300000\n"},  // to the nearest, not toward zero
        {"eval dbgCount()", "\n1.000000\n"},
        {"eval dbgInt = 9", "\n9.000000\n"},
        {"eval )", "\nERROR: Can't evaluate expression.\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        EXPECT_EQ(Run(k.line), k.out);
    }
    EXPECT_EQ(g_int, 9);
}

TEST_F(ScriptDebuggerTest, EvaluateExpressionLeavesTheResultWhenTheTextDoesNotParse) {
    double result = -1.0;
    // Returns 1 and writes the result when the text parses. Returns 0 for "(" or "" and leaves the
    // result at -1.0.
    EXPECT_EQ(ScriptDebugger_EvaluateExpression("2 * 21", &result), 1);
    EXPECT_EQ(result, 42.0);
    result = -1.0;
    EXPECT_EQ(ScriptDebugger_EvaluateExpression("(", &result), 0);
    EXPECT_EQ(ScriptDebugger_EvaluateExpression("", &result), 0);
    EXPECT_EQ(result, -1.0);
}

TEST_F(ScriptDebuggerTest, LsListsMatchingNames) {
    QTask_Open();
    // "*" matches any run of characters and "?" exactly one. Matching names are printed one per
    // line.
    EXPECT_EQ(Run("ls QTASK*"), "\nQTASK_TYPE_UNDEFINED\n");
    QTask_Close();
    // The order follows SetUp's registration order. DBG_CONST is left out because matching is
    // case-sensitive.
    EXPECT_EQ(Run("ls dbg*"), "\ndbgInt\ndbgReal\ndbgText\ndbgCount\n");
    EXPECT_EQ(Run("ls dbg?nt"), "\ndbgInt\n");
    EXPECT_EQ(Run("ls dbgint"), "\n");  // names match with their case
    EXPECT_EQ(Run("ls nothing*"), "\n");
    const std::string all = Run("ls");
    for (const char* name : {"\ndbgInt\n", "\nDBG_CONST\n", "\ndbgCount\n", "\ndbgText\n"})
        EXPECT_NE(all.find(name), std::string::npos) << name;
}

TEST_F(ScriptDebuggerTest, OneCommandHasOneMatcherBudgetForAllSymbols) {
    // Names on which a pattern of many "*" tries a great many splits.
    std::vector<std::string> names{"aaaaaaaaaab"};
    // 300 names of 60 'a's plus a number force the pattern to try a great many splits, and none of
    // them can match the final b. The match "aaaaaaaaaab", registered first, is printed before the
    // shared budget runs out and the stop error appears.
    for (int32_t i = 0; i < 300; ++i) names.push_back(std::string(60, 'a') + std::to_string(i));
    for (const std::string& name : names) Script_RegisterConst(name.c_str(), 1);
    const std::string stopped = "\nERROR: Pattern too complex, listing stopped.\n";
    // Names that matched before the budget was spent are listed.
    EXPECT_EQ(Run("ls *a*a*a*a*a*a*a*a*a*a*b"), "\naaaaaaaaaab" + stopped);
    // inspect uses the same budget rule, printing the value of the one match found before the
    // error.
    EXPECT_EQ(Run("inspect *a*a*a*a*a*a*a*a*a*a*b"), "\naaaaaaaaaab = 1" + stopped);
    // The next command has a budget of its own.
    EXPECT_EQ(Run("ls dbgI*"), "\ndbgInt\n");
    // Removes the 301 added constants so the table holds only SetUp's symbols again before
    // TearDown.
    for (const std::string& name : names) Script_RemoveSymbol(name.c_str());
}

TEST_F(ScriptDebuggerTest, InspectShowsValuesAndFunctionNames) {
    // Integers print plainly, reals with six decimals and texts in quotes. A function prints as
    // its name alone.
    EXPECT_EQ(Run("inspect dbg*"), "\ndbgInt = 1\ndbgReal = 0.500000\ndbgText = \"abc\"\ndbgCount\n");
    EXPECT_EQ(Run("inspect DBG_*"), "\nDBG_CONST = 7\n");
    EXPECT_EQ(g_calls, 0);  // functions are named, never called
}

TEST_F(ScriptDebuggerTest, SetAssignsTheValueWordThenShowsTheValues) {
    struct Case {
        const char* line;
        std::string out;
    };
    // Cases run in order, and each starts from the value the case before it left. "set dbgInt ="
    // and "set dbgInt" assign nothing and show 6. 3.9 stored into an integer becomes 3. A constant
    // or a function gives an error and then shows its current value.
    const Case cases[] = {
        {"set dbgInt 5", "\ndbgInt = 5\n"},
        {"set dbgInt = 6", "\ndbgInt = 6\n"},
        {"set dbgInt =", "\ndbgInt = 6\n"},
        {"set dbgInt", "\ndbgInt = 6\n"},
        {"set dbgInt =7", "\ndbgInt = 6\n"},  // "=7" is taken for the equals word
        {"set dbgInt 3.9", "\ndbgInt = 3\n"},
        {"set dbgReal 0.3", "\ndbgReal = 0.300000\n"},
        {"set dbgReal 2.25", "\ndbgReal = 2.250000\n"},
        {"set dbgText = \"two words\"", "\ndbgText = \"two words\"\n"},
        {"set DBG_CONST 3", "\nERROR: Can't assign to function or constant.\nDBG_CONST = 7\n"},
        {"set dbgCount 3", "\nERROR: Can't assign to function or constant.\ndbgCount\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        EXPECT_EQ(Run(k.line), k.out);
    }
    EXPECT_EQ(g_int, 3);
    EXPECT_EQ(g_real, 2.25);
    EXPECT_STREQ(g_text, "two words");
}

TEST_F(ScriptDebuggerTest, ATextValueIsStoredAsTypedAndRunsNothing) {
    // The value cannot close the text literal and call a function.
    Run("set dbgText x\"+dbgCount()+\"");
    EXPECT_EQ(g_calls, 0);
    EXPECT_STREQ(g_text, "x\"+dbgCount()+\"");
    // The backslash is stored as typed, as an ordinary character rather than an escape.
    Run("set dbgText a\\b");
    EXPECT_STREQ(g_text, "a\\b");
    // A value too long for the assignment line assigns nothing.
    Run("set dbgText " + std::string(3000, 'v'));
    // g_text keeps "a\b" from the set before.
    EXPECT_STREQ(g_text, "a\\b");
}

TEST_F(ScriptDebuggerTest, TheWatchListFeedsTheWatchConsole) {
    // A second watch of the same name adds nothing, and "nothing*" matches no symbol. The watch
    // issued on the watch console adds dbgReal.
    Run("watch dbgInt");
    Run("watch dbgInt");  // already watched
    Run("watch nothing*");
    DebugConsole_PushActiveConsole(ScriptDebugger_GetWatchConsoleID());
    DebugConsoleCommand_Parse("watch dbgRe*");
    DebugConsole_PopActiveConsole();
    // The watch console shows one "name = value" row per watched symbol, and Output adds an empty
    // cursor row after them.
    ScriptDebugger_UpdateWatchConsole();
    DebugConsole_PushActiveConsole(ScriptDebugger_GetWatchConsoleID());
    EXPECT_EQ(Output(), "dbgInt = 1\ndbgReal = 0.500000\n\n");

    g_int = 2;
    // Removing a name that is not watched changes nothing. The change to g_int appears only after
    // the next update.
    DebugConsoleCommand_Parse("unwatch nothing");  // not in the list
    DebugConsoleCommand_Parse("unwatch dbgRe*");
    ScriptDebugger_UpdateWatchConsole();
    EXPECT_EQ(Output(), "dbgInt = 2\n\n");

    // unwatch with no argument empties the list, so after the update the watch console has no
    // rows. watch with no argument prints nothing.
    DebugConsoleCommand_Parse("unwatch");
    ScriptDebugger_UpdateWatchConsole();
    EXPECT_EQ(DebugConsole_GetLines(), 0);
    DebugConsole_PopActiveConsole();
    EXPECT_EQ(Run("watch"), "");
}

TEST_F(ScriptDebuggerTest, HelpListsTheDebuggerCommandsThenTheGlobalOnes) {
    // A global command is listed after the debugger's own commands. It is removed at the end so
    // other tests do not see it.
    DebugConsoleCommand_RegisterGlobal("cls", "", "Clear window.", nullptr, 0);
    EXPECT_EQ(Run("?"),
              "\nAvailable commands:\nls\ninspect\nset\neval\nwatch\nunwatch\ncls\n\n"
              "Enter ? <commandname> for info on a particular command.\n");
    EXPECT_EQ(Run("? set"),
              "\nUsage:\n\nset [pattern] = [value]\n\nSet script symbols matching [pattern]. Use * as wildcard.\n");
    // On the watch console, help lists only watch, unwatch and the global cls.
    DebugConsole_PushActiveConsole(ScriptDebugger_GetWatchConsoleID());
    DebugConsoleCommand_Echo(0);
    EXPECT_EQ(
        Run("?"),
        "\nAvailable commands:\nwatch\nunwatch\ncls\n\nEnter ? <commandname> for info on a particular command.\n");
    DebugConsole_PopActiveConsole();
    DebugConsoleCommand_RemoveGlobal("cls");
}

}  // namespace
