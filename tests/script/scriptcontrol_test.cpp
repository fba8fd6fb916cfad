/*
 * Tests the script control layer, which turns a script into ScriptControlBlock trees one top-level
 * statement at a time, runs each tree and then deletes it. SetUp binds integer and real variables
 * by address and registers a counting function, so the tests can read the effect of a script
 * straight from the C++ globals. Error texts reach the tests through a callback that appends them
 * to g_errors. The fixture's Run helper repeats the runner's loop, so a test can check how many
 * statements ran and whether parsing stopped early. The tests cover if/else chains, while loops,
 * error messages, the nesting limit, the expression step budget and an unknown block kind.
 */
#include "script/scriptcontrol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script.h"
#include "script_source.h"

namespace {

// The callback appends every error text in the order it is reported. Tests read the first entry
// for the main message and the last entry for any note that follows it.
std::vector<std::string> g_errors;
void CollectError(const char* text, void*) { g_errors.emplace_back(text); }

int32_t g_x = 0, g_y = 0, g_i = 0, g_a = 0, g_b = 0;
double g_half = 0.5;
int32_t g_calls = 0;
// Each call adds one to g_calls and returns the new count as both integer and real, so a test can
// count how often a condition was evaluated. For example, the third call returns {3, 3.0, ""}.
ScriptValue Count(intptr_t, ScriptArgs*) {
    ++g_calls;
    return {g_calls, double(g_calls), ""};
}

class ScriptControlTest : public testing::Test {
protected:
    void SetUp() override {
        // The table must be open before anything is registered. The death test at the end of
        // symbol_test shows that registering first is fatal.
        Script_Open();
        g_errors.clear();
        Script_SetErrorCallback(CollectError, nullptr);
        g_x = g_y = g_i = g_a = g_b = 0;
        g_calls = 0;
        Script_RegisterInt("x", &g_x);
        Script_RegisterInt("y", &g_y);
        Script_RegisterInt("i", &g_i);
        Script_RegisterInt("a", &g_a);
        Script_RegisterInt("b", &g_b);
        Script_RegisterFloat("half", &g_half);
        Script_RegisterFunction("Count", Count, 0, 0);
        // Cleared so an error flag left over from an earlier test cannot stop the first statement.
        Script_isError = 0;
    }
    void TearDown() override {
        // Puts the step budget back to 0, so the budget set by StepBudgetEndsEndlessLoops does not
        // carry into later tests.
        Expression_SetStepBudget(0);
        Script_Close();
    }

    // Runs a text one top-level statement at a time, as the script runner
    // does: stops at the end, at a statement that does not parse or after
    // one that flags an error. Returns the number of statements run.
    int Run(const std::string& text) {
        vaq2test::ScriptSource source(text);
        ParseContext& context = source.context;
        // Reset for each run, so a flag from an earlier Run cannot end this one after its first
        // statement.
        Script_isError = 0;
        parsed_ = true;
        int ran = 0;
        while (source.Next()) {
            ScriptControlBlock* block = nullptr;
            // A false return means the statement did not parse, so nothing is executed. Some of
            // these failures report no error text at all, as SilentParseFailuresStopTheScript
            // shows.
            if (!ScriptControl_ParseStatementBlock(&context, &block)) {
                parsed_ = false;
                break;
            }
            ScriptControlBlock_Execute(block);
            // The caller owns each parsed block and frees it right after running it.
            ScriptControlBlock_Delete(block);
            ++ran;
            // The count is raised before this check, so the statement that flagged the error is
            // included in the result.
            if (Script_isError) break;
        }
        return ran;
    }

    bool parsed_ = true;
};

TEST_F(ScriptControlTest, RunsAssignmentsIfAndWhile) {
    // The result is 4 because the if/else counts as one statement. x becomes 1+2*3 = 7, which
    // shows that * binds tighter than +.
    EXPECT_EQ(Run("x=1+2*3; if(x==7) y=1; else y=2; i=0; while(i<3) i=i+1;"), 4);
    EXPECT_EQ(g_x, 7);
    EXPECT_EQ(g_y, 1);
    EXPECT_EQ(g_i, 3);
    EXPECT_TRUE(parsed_);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(ScriptControlTest, IfElseIfChainsPickTheFirstTrueBranch) {
    struct Case {
        int32_t a, b, x;
    };
    // Each case lists {a, b, expected x}. The case {1, 1, 1} shows that the first true branch wins
    // even when a later condition is also true.
    const Case cases[] = {{1, 0, 1}, {1, 1, 1}, {0, 1, 2}, {0, 0, 3}};
    for (const Case& c : cases) {
        g_a = c.a;
        g_b = c.b;
        Run("if (a) x = 1; else if (b) x = 2; else x = 3;");
        EXPECT_EQ(g_x, c.x) << c.a << c.b;
    }
    g_a = 0;
    g_b = 0;
    // With a and b both 0, !b is the first true condition. Its braced block sets x=4 and y=5, and
    // the statement after the chain then makes y 6.
    Run("x = 0; if (a) x = 1; else if (b) x = 2; else if (!b) { x = 4; y = 5; } y = y + 1;");
    EXPECT_EQ(g_x, 4);
    EXPECT_EQ(g_y, 6);  // the statement after the chain still runs
}

TEST_F(ScriptControlTest, IfWithoutElseAtTheEndAndNestedIfs) {
    Run("if (1) x = 5;");
    EXPECT_EQ(g_x, 5);
    // The else belongs to the nearest if.
    Run("a = 1; b = 0; x = 0; if (a) if (b) x = 1; else x = 2;");
    EXPECT_EQ(g_x, 2);
    EXPECT_TRUE(g_errors.empty());
}

TEST_F(ScriptControlTest, BracedScriptIsOneTopLevelStatement) {
    EXPECT_EQ(Run("{ x = 1; y = 2; }"), 1);
    EXPECT_EQ(g_x, 1);
    EXPECT_EQ(g_y, 2);
    EXPECT_EQ(Run("{ { x = 3; } { } y = 4; }"), 1);
    EXPECT_EQ(g_x, 3);
    EXPECT_EQ(g_y, 4);
}

TEST_F(ScriptControlTest, ConditionsAreReadAsIntegers) {
    // half is 0.5 and is read as the integer 0. The loop body therefore never runs and the if
    // takes its else branch, giving x=0 and y=2 over three statements.
    EXPECT_EQ(Run("x = 0; while (half) x = x + 1; if (half) y = 1; else y = 2;"), 3);
    EXPECT_EQ(g_x, 0);
    EXPECT_EQ(g_y, 2);
}

TEST_F(ScriptControlTest, WhileEvaluatesItsConditionOncePerRound) {
    // Calls 1 to 4 return values below 5, so the body runs four times. The fifth call returns 5
    // and ends the loop, giving 5 calls and x=4.
    Run("while (Count < 5) x = x + 1;");
    EXPECT_EQ(g_calls, 5);
    EXPECT_EQ(g_x, 4);
}

TEST_F(ScriptControlTest, ParseErrorsWithOneBasedLines) {
    struct Case {
        const char* zSource;
        const char* zError;
    };
    const Case cases[] = {
        {"x = 1;\nelse x = 2;", "'else' without matching 'if' in line 2"},
        {"do x = 1;", "Syntax error in line 1"},
        {"\n\nfor x = 1;", "Syntax error in line 3"},
        {"x = 1;\n}", "Unexpected '}' in line 2"},
        {"{ x = 1 }", "Unexpected end of file."},
        {"{ x = 1;", "Unexpected end of file."},
        {"if (x) x = 1; else", "Unexpected end of file."},
        {"if (x) x = 1; else if (y) y = 1; else", "Unexpected end of file."},
        {"if", "Unexpected end of file."},
        {"if (x)", "Unexpected end of file."},
        {"x = 1 +;", "Syntax error in line 0, 'x = 1 +;'. Syntax error in expression."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zSource);
        g_errors.clear();
        Run(c.zSource);
        // ASSERT ends this case if no error was reported, so g_errors[0] is never read from an
        // empty vector.
        ASSERT_FALSE(g_errors.empty());
        EXPECT_EQ(g_errors[0], c.zError);
    }
    // A failed expression statement adds the abort note.
    EXPECT_EQ(g_errors.back(), "Script error: Aborting.\n");
}

TEST_F(ScriptControlTest, SilentParseFailuresStopTheScript) {
    struct Case {
        const char* zSource;
        int nRan;
    };
    // In each source one good statement runs before a statement that fails to parse without
    // reporting anything. Run returns 1 and leaves x=1, y=0.
    const Case cases[] = {
        {"x = 1;; y = 2;", 1},  // a lone semicolon is an empty statement
        {"x = 1; if x y = 2;", 1},
        {"x = 1; while x y = 2;", 1},
        {"x = 1; if () y = 2;", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zSource);
        g_x = g_y = 0;
        g_errors.clear();
        EXPECT_EQ(Run(c.zSource), c.nRan);
        EXPECT_FALSE(parsed_);
        EXPECT_EQ(g_x, 1);
        EXPECT_EQ(g_y, 0);
        EXPECT_TRUE(g_errors.empty());
    }
}

TEST_F(ScriptControlTest, ElseAtTheEndKeepsTheIfButFlagsTheError) {
    // The if still runs and is counted (x=1), but the trailing else sets the error flag.
    EXPECT_EQ(Run("if (1) x = 1; else"), 1);
    EXPECT_EQ(g_x, 1);
    EXPECT_TRUE(Script_isError);
}

TEST_F(ScriptControlTest, RunStopsAfterTheStatementWithAnError) {
    // The third statement names the unknown identifier zz. Run counts that statement and stops, so
    // y=3 never runs and y stays 2.
    EXPECT_EQ(Run("x = 1;\ny = 2;\nzz;\ny = 3;"), 3);
    EXPECT_EQ(g_y, 2);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "Unknown identifier 'zz' in expression, line 3");
}

TEST_F(ScriptControlTest, LoopBodyErrorsDoNotStopTheLoop) {
    // Each of the three rounds reports one error, and the loop still finishes with i=3. Run then
    // stops after the while statement, so x=1 never runs.
    EXPECT_EQ(Run("while (i < 3) { i = i + 1; zz; } x = 1;"), 1);
    EXPECT_EQ(g_i, 3);
    EXPECT_EQ(g_errors.size(), 3u);
    EXPECT_EQ(g_x, 0);
}

TEST_F(ScriptControlTest, KeywordsInQuotesAreTexts) {
    // The lookup goes by token type as well as text: the same "if" counts as a keyword as a
    // TOKEN_WORD but not as a TOKEN_TEXT.
    Token token{};
    char text[8] = "if";
    token.zText = text;
    token.nType = TOKEN_WORD;
    EXPECT_EQ(ScriptControl_GetKeywordId(&token), SCRIPTKEYWORD_IF);
    token.nType = TOKEN_TEXT;
    EXPECT_EQ(ScriptControl_GetKeywordId(&token), SCRIPTKEYWORD_NONE);
}

TEST_F(ScriptControlTest, NestingIsBounded) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // A depth one below SCRIPTCONTROL_MAX_DEPTH still parses and runs. Nesting 100 times deeper
    // fails before any statement runs, and rfind with position 0 checks that the message starts
    // with the expected prefix.
    const int ok = SCRIPTCONTROL_MAX_DEPTH - 1;
    EXPECT_EQ(Run(repeat("{\n", ok) + "x = 1;" + repeat("}\n", ok)), 1);
    EXPECT_EQ(g_x, 1);
    EXPECT_EQ(Run(repeat("if (1)\n", ok) + "y = 1;"), 1);
    EXPECT_EQ(g_y, 1);
    EXPECT_TRUE(g_errors.empty());

    const int deep = SCRIPTCONTROL_MAX_DEPTH * 100;
    for (const std::string& source : {repeat("{\n", deep) + "x = 1;" + repeat("}\n", deep),
                                      repeat("while (0)\n", deep) + "x = 1;"}) {
        g_errors.clear();
        EXPECT_EQ(Run(source), 0);
        ASSERT_FALSE(g_errors.empty());
        EXPECT_EQ(g_errors[0].rfind("Statements nested too deeply in line", 0), 0u);
    }
}

TEST_F(ScriptControlTest, StepBudgetEndsEndlessLoops) {
    // With a budget of 10000 the endless loop still ends and counts as one statement. Run then
    // goes no further, so x=1 never runs.
    Expression_SetStepBudget(10000);
    EXPECT_EQ(Run("while (1) { } x = 1;"), 1);
    EXPECT_TRUE(Expression_IsStepBudgetSpent());
    EXPECT_EQ(g_x, 0);
}

TEST(ScriptControlDeathTest, UnknownBlockKindIsFatal) {
    // This test has no fixture, and the block is built by hand with kind 5, which no branch of
    // Execute handles. Execute exits the process with code 1.
    ScriptControlBlock block{};
    block.nType = 5;
    EXPECT_EXIT(ScriptControlBlock_Execute(&block), testing::ExitedWithCode(1), "Unknown block type\\.");
}

}  // namespace
