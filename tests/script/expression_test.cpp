/*
 * Tests the script expression module: text is parsed with Expression_Build into a tree, and the
 * same tree is then evaluated in integer, real and text modes. The fixture opens the script system
 * and registers variables of several widths, a constant and small functions whose counters show
 * how often each argument is read. It also gathers every reported error text through the error
 * callback. Parse keeps each tree so TearDown can delete it before the script system closes. The
 * cases cover precedence, integer wrap-around, short-circuiting, narrowing assignments, error
 * messages with their line numbers, and the limits on nesting, argument count, joined text and
 * evaluation steps.
 */
#include "script/expression.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "script/script.h"
#include "script_source.h"

namespace {

// Every error text the script system reports, in order; cases clear it before they parse.
std::vector<std::string> g_errors;
void CollectError(const char* text, void*) { g_errors.emplace_back(text); }

int32_t g_a = 0;
int32_t g_b = 0;
int8_t g_i8 = 0;
int16_t g_i16 = 0;
double g_r = 0.0;
// Six bytes hold at most five characters, so "hello world" is stored as "hello".
char g_s[6] = {};
int32_t g_calls = 0;   // calls of "Count"
int32_t g_reads = 0;   // argument reads Twice makes

// Both numeric members get the value, so a result reads the same in integer and real mode; the
// text is empty.
ScriptValue IntValue(int32_t v) { return {v, double(v), ""}; }

// Counts its calls and returns the count.
ScriptValue Count(intptr_t, ScriptArgs*) { return IntValue(++g_calls); }
// Reads its first argument as many times as its context says; returns the last value.
ScriptValue ReadArg(intptr_t times, ScriptArgs* args) {
    int32_t v = 0;
    // The comma operator counts each read in g_reads while keeping its value; with times 0 the
    // argument never runs and 0 is returned.
    for (intptr_t i = 0; i < times; ++i) v = Script_EvalArgInt(args, 0), ++g_reads;
    return IntValue(v);
}
// Number of arguments, or -1 without an argument block.
ScriptValue ArgCount(intptr_t, ScriptArgs* args) { return IntValue(args ? args->nArgs : -1); }
// Only the text member is set: it gives 0 as a number and "hi" as text.
ScriptValue Greeting(intptr_t, ScriptArgs*) { return {0, 0.0, "hi"}; }

class ExpressionTest : public testing::Test {
protected:
    // The script system is opened first, so the registrations below go into a fresh table. The
    // third argument of Script_RegisterFunction reaches the function as its context, which makes
    // ReadArg read once, twice or never. The fourth is the argument count; Args takes any number
    // with -1.
    void SetUp() override {
        Script_Open();
        g_errors.clear();
        Script_SetErrorCallback(CollectError, nullptr);
        g_a = g_b = 0;
        g_i8 = 0;
        g_i16 = 0;
        g_r = 0.0;
        std::memset(g_s, 0, sizeof(g_s));
        g_calls = g_reads = 0;
        Script_RegisterInt("a", &g_a);
        Script_RegisterInt("b", &g_b);
        Script_RegisterInt8("i8", &g_i8);
        Script_RegisterInt16("i16", &g_i16);
        Script_RegisterFloat("r", &g_r);
        Script_RegisterString("s", g_s, sizeof(g_s));
        Script_RegisterConst("SEVEN", 7);
        Script_RegisterFunction("Count", Count, 0, 0);
        Script_RegisterFunction("Once", ReadArg, 1, 1);
        Script_RegisterFunction("Twice", ReadArg, 2, 1);
        Script_RegisterFunction("Never", ReadArg, 0, 1);
        Script_RegisterFunction("Args", ArgCount, 0, -1);
        Script_RegisterFunction("Greeting", Greeting, 0, 0);
        // Cleared so a test can see whether its own evaluation set the flag.
        Script_isError = 0;
    }
    void TearDown() override {
        // Trees are deleted while the script system is still open.
        for (Expression* e : trees_) Expression_Delete(e);
        Script_Close();
    }

    // Parses one expression; null when it does not parse.
    Expression* Parse(const std::string& text) {
        vaq2test::ScriptSource source(text);
        Expression* tree = nullptr;
        // The tree stays null when the text does not parse or holds no expression.
        Expression_Build(&source.context, &tree);
        if (tree) trees_.push_back(tree);
        return tree;
    }

    std::vector<Expression*> trees_;
};

// Each expression read in the three modes; a null text means the text mode
// fails (reported) and leaves a blank.
struct EvalCase {
    const char* zSource;
    int32_t nInt;
    double fReal;
    // Expected result of the text mode; an empty string means the mode succeeds with no
    // characters, as for a constant or a numeric variable name.
    const char* zText;
};

// Worked: "2 << 1 + 1" shifts by 2 because + binds tighter, giving 8; "-7 / 2" truncates to -3 as
// an integer but is -3.5 as a real; "0.5 ? 1 : 2" picks 2 because the condition is read as the
// integer 0; "2147483647 + 1" wraps to INT_MIN in integer mode yet is exact in real mode; "$10 *
// 0x10" is 16 times 16.
const EvalCase kEvalCases[] = {
    {"1 + 2 * 3", 7, 7.0, nullptr},
    {"(1 + 2) * 3", 9, 9.0, nullptr},
    {"10 - 4 - 3", 3, 3.0, nullptr},
    {"2 << 1 + 1", 8, 8.0, nullptr},
    {"-7 / 2", -3, -3.5, nullptr},
    {"1 >> 33", 0, 0.0, nullptr},
    {"-8 >> 1", -4, -4.0, nullptr},
    {"1 << 32", 1, 1.0, nullptr},
    {"1, 2.5", 2, 2.5, nullptr},
    {"7 & 3 | 8", 11, 11.0, nullptr},
    {"6 ^ 3", 5, 5.0, nullptr},
    {"1 | 2 ^ 3 & 1", 3, 3.0, nullptr},
    {"~0", -1, -1.0, nullptr},
    {"!0 + !5", 1, 1.0, nullptr},
    {"- -3", 3, 3.0, nullptr},
    {"-(2 + 3) * 2", -10, -10.0, nullptr},
    {"+4", 4, 4.0, nullptr},
    {"3 > 2 == 1", 1, 1.0, nullptr},
    {"2 <= 2 != 0", 1, 1.0, nullptr},
    {"1 < 2 && 2 < 3", 1, 1.0, nullptr},
    {"0 || 0", 0, 0.0, nullptr},
    {"0 && 1 || 1", 1, 1.0, nullptr},
    {"1 ? 2 : 3", 2, 2.0, nullptr},
    {"0 ? 2 : 3 + 4", 7, 7.0, nullptr},
    {"1 ? 2 : 3 + 4", 2, 2.0, nullptr},
    {"0 ? 1 : 0 ? 2 : 3", 3, 3.0, nullptr},
    {"1 ? 0 ? 5 : 6 : 7", 6, 6.0, nullptr},
    {"1.9", 1, 1.9, nullptr},
    {"-2.7", -2, -2.7, nullptr},
    {"0.5 ? 1 : 2", 2, 2.0, nullptr},
    {"2147483647 + 1", INT_MIN, 2147483648.0, nullptr},
    {"65536 * 65536", 0, 4294967296.0, nullptr},
    {"(-2147483647 - 1) / -1", INT_MIN, 2147483648.0, nullptr},
    {"$10 * 0x10", 256, 256.0, nullptr},
    {"SEVEN", 7, 7.0, ""},
    {"\"ab\" \"cd\"", 0, 0.0, "abcd"},
    {"\"ab\" + \"cd\" + Greeting", 0, 0.0, "abcdhi"},
    {"(\"x\")", 0, 0.0, "x"},
    {"\"x\", \"y\"", 0, 0.0, "y"},
    {"a", 0, 0.0, ""},
    {"1 - 2", -1, -1.0, nullptr},
    {"5", 5, 5.0, nullptr},
};

TEST_F(ExpressionTest, EvaluatesInEachMode) {
    for (const EvalCase& c : kEvalCases) {
        SCOPED_TRACE(c.zSource);
        g_errors.clear();
        Expression* tree = Parse(c.zSource);
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(Expression_EvalInt(tree), c.nInt);
        EXPECT_DOUBLE_EQ(Expression_EvalFloat(tree), c.fReal);
        EXPECT_TRUE(g_errors.empty());
        char buffer[64];
        // In text mode the buffer comes back on success; on failure the call returns null, leaves
        // " " in the buffer and reports an error.
        char* text = Expression_EvalString(tree, buffer, sizeof(buffer));
        if (c.zText) {
            ASSERT_EQ(text, buffer);
            EXPECT_STREQ(buffer, c.zText);
            EXPECT_TRUE(g_errors.empty());
        } else {
            EXPECT_EQ(text, nullptr);
            EXPECT_STREQ(buffer, " ");
            EXPECT_FALSE(g_errors.empty());
        }
    }
}

TEST_F(ExpressionTest, TextModeErrorsNameTheirLine) {
    struct Case {
        const char* zSource;
        const char* zError;
    };
    const Case cases[] = {
        {"\n\n1 - 2", "Syntax error in string expression, line 3"},
        {"5", "Numeric member in string expression. Line 1."},
        {"\"a\" + 2.5", "Numeric member in string expression. Line 1."},
        {"r ? \"a\" : \"b\"", "Syntax error in string expression, line 1"},
        {"zz", "Unknown identifier 'zz' in expression, line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zSource);
        g_errors.clear();
        char buffer[16];
        EXPECT_EQ(Expression_EvalString(Parse(c.zSource), buffer, sizeof(buffer)), nullptr);
        EXPECT_STREQ(buffer, " ");
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0], c.zError);
    }
}

// The joined text has ten characters. A five-byte buffer keeps four of them and the terminator,
// and a one-byte buffer keeps only the terminator, yet both calls succeed and return the buffer.
TEST_F(ExpressionTest, TextResultIsCutToCapacity) {
    Expression* tree = Parse("\"abcdef\" + \"ghij\"");
    char small[5];
    EXPECT_EQ(Expression_EvalString(tree, small, sizeof(small)), small);
    EXPECT_STREQ(small, "abcd");
    char one[1];
    EXPECT_EQ(Expression_EvalString(tree, one, sizeof(one)), one);
    EXPECT_STREQ(one, "");
}

// Count stands as the dividend: g_calls staying 0 shows it never runs once the divisor is zero,
// and g_errors staying empty shows the flag is set with no message. A divisor of 0.0 is refused in
// integer and real mode alike.
TEST_F(ExpressionTest, DivisionByZeroSetsTheFlagQuietlyAndSkipsTheDividend) {
    for (const char* source : {"Count / 0", "Count / (1 - 1)", "Count / 0.0"}) {
        SCOPED_TRACE(source);
        Expression* tree = Parse(source);
        // Cleared before each mode, so the flag is checked for each mode on its own.
        Script_isError = 0;
        EXPECT_EQ(Expression_EvalInt(tree), 0);
        EXPECT_TRUE(Script_isError);
        Script_isError = 0;
        EXPECT_EQ(Expression_EvalFloat(tree), 0.0);
        EXPECT_TRUE(Script_isError);
        EXPECT_EQ(g_calls, 0);
        EXPECT_TRUE(g_errors.empty());
    }
}

// Worked: "i8 = 300" stores 300 - 256 = 44, yet the statement's value is 300, the right side; "i16
// = 70000" stores 70000 - 65536 = 4464; "r = 1 / 2" gives 0 in integer mode but r gets 0.5; s, six
// bytes, keeps "hello"; the last case overwrites the 3 from the first, so a ends at 2.
TEST_F(ExpressionTest, AssignmentStoresByVariableType) {
    struct Case {
        const char* zSource;
        int32_t nResult;
    };
    const Case cases[] = {
        {"a = b = 3", 3}, {"i8 = 300", 300}, {"i16 = 70000", 70000}, {"r = 1 / 2", 0}, {"s = \"hello world\"", 0},
        {"a = 0 ? 1 : 2", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Expression_EvalInt(Parse(c.zSource)), c.nResult) << c.zSource;
    EXPECT_EQ(g_a, 2);
    EXPECT_EQ(g_b, 3);
    EXPECT_EQ(g_i8, 44);
    EXPECT_EQ(g_i16, 4464);
    EXPECT_DOUBLE_EQ(g_r, 0.5);  // the right side is read as the variable's type
    EXPECT_STREQ(g_s, "hello");
    EXPECT_TRUE(g_errors.empty());

    char buffer[16];
    // A text assignment read in text mode gives the stored text.
    EXPECT_STREQ(Expression_EvalString(Parse("s = \"ab\""), buffer, sizeof(buffer)), "ab");
    EXPECT_STREQ(g_s, "ab");
    // Real mode returns 2.75, the right side, while the integer variable a holds 2.
    EXPECT_DOUBLE_EQ(Expression_EvalFloat(Parse("a = 2.75")), 2.75);
    EXPECT_EQ(g_a, 2);
}

// Each target is refused before its right side runs: the result is 0, the flag is set and exactly
// one message names the line, counted from 1.
TEST_F(ExpressionTest, AssignmentErrorsLeaveTargetsAlone) {
    struct Case {
        const char* zSource;
        const char* zError;
    };
    const Case cases[] = {
        {"SEVEN = Count", "Expression: Cannot assign to constant, line 1"},
        {"Count = Count", "Syntax error in assignment, line 1"},
        {"\n1 = Count", "Syntax error in assignment, line 2"},
        {"zz = Count", "Unknown identifier 'zz' in expression, line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zSource);
        g_errors.clear();
        Script_isError = 0;
        EXPECT_EQ(Expression_EvalInt(Parse(c.zSource)), 0);
        EXPECT_TRUE(Script_isError);
        ASSERT_EQ(g_errors.size(), 1u);
        EXPECT_EQ(g_errors[0], c.zError);
    }
    EXPECT_EQ(g_calls, 0);  // the right side is not evaluated
    // The constant kept its value through the refused assignment.
    EXPECT_EQ(Expression_EvalInt(Parse("SEVEN")), 7);
}

// Worked: "a = Count" calls Count once to store and once more for the statement's value. In "a = b
// = Count" the outer assignment does the same, and each evaluation of "b = Count" calls Count
// twice, giving 4. "Twice(Twice(Count))" reads 2 times 2. The last three stop before Count by
// short-circuit or by the condition.
TEST_F(ExpressionTest, FunctionsAreCalledAsOftenAsTheirValuesAreRead) {
    struct Case {
        const char* zSource;
        int32_t nCalls;  // of Count
    };
    const Case cases[] = {
        {"Count", 1},
        {"a = Count", 2},  // stored, then the statement's value
        {"a = b = Count", 4},
        {"Never(Count)", 0},
        {"Once(Count)", 1},
        {"Twice(Count)", 2},
        {"Twice(Twice(Count))", 4},
        {"0 && Count", 0},
        {"1 || Count", 0},
        {"0 ? Count : 1", 0},
    };
    for (const Case& c : cases) {
        g_calls = 0;
        Expression_EvalInt(Parse(c.zSource));
        EXPECT_EQ(g_calls, c.nCalls) << c.zSource;
    }
    g_calls = 0;
    Expression_EvalInt(Parse("a = Count"));
    // The stored value is the first call's result, 1; the second call only gives the statement's
    // value.
    EXPECT_EQ(g_a, 1);
}

// "Args" without parentheses has no argument block and gives -1. A trailing comma and an empty
// place between commas add no argument, a parenthesised comma expression is one argument, and
// nested calls count only their own arguments.
TEST_F(ExpressionTest, ArgumentLists) {
    struct Case {
        const char* zSource;
        int32_t nArgs;
    };
    const Case cases[] = {
        {"Args", -1},         {"Args()", 0},         {"Args(1)", 1},           {"Args(1,)", 1},
        {"Args(1, 2, 3)", 3}, {"Args((1, 2), 3)", 2}, {"Args(1 ? 2 : 3, 4)", 1}, {"Args(1,,2)", 2},
        {"Args(Args(1, 2), Args())", 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Expression_EvalInt(Parse(c.zSource)), c.nArgs) << c.zSource;
    EXPECT_TRUE(g_errors.empty());

    // The argument trees are null-terminated and point back at the call.
    Expression* call = Parse("Args(1, 2)");
    // The argument array ends with null at index nArgs, here 2, and each argument tree's parent is
    // the call node.
    ASSERT_NE(call->ptArgs, nullptr);
    EXPECT_EQ(call->ptArgs->aptArgs[2], nullptr);
    EXPECT_EQ(call->ptArgs->aptArgs[0]->ptParent, call);
}

// The tree keeps the name and looks it up at each evaluation: after removal it gives 0 with one
// error, and after registering again it reads the new storage.
TEST_F(ExpressionTest, ReferenceFollowsARemovedAndReregisteredSymbol) {
    int32_t first = 1, second = 2;
    Script_RegisterInt("A.x", &first);
    Expression* tree = Parse("A.x");
    EXPECT_EQ(Expression_EvalInt(tree), 1);
    Script_RemoveSymbol("A.x");
    EXPECT_EQ(Expression_EvalInt(tree), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "Unknown identifier 'A.x' in expression, line 1");
    Script_RegisterInt("A.x", &second);
    EXPECT_EQ(Expression_EvalInt(tree), 2);
}

// The unknown name counts as 0, so the sum is 1; this message counts lines from 1, unlike parse
// errors.
TEST_F(ExpressionTest, UnknownIdentifierCountsAsZeroAndFlagsTheError) {
    EXPECT_EQ(Expression_EvalInt(Parse("\n\nzz + 1")), 1);
    EXPECT_TRUE(Script_isError);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "Unknown identifier 'zz' in expression, line 3");
}

// Parse messages count lines from 0 and quote the line's text; each kind of failure has its own
// wording, as the cases show.
TEST_F(ExpressionTest, ParseErrorsAreReportedWithTheZeroBasedLine) {
    struct Case {
        const char* zSource;
        const char* zError;
    };
    const Case cases[] = {
        {"1 2", "Syntax error in line 0: '1 2'."},
        {"a \"t\"", "Syntax error in line 0: 'a \"t\"'."},
        {"(1)(2)", "Syntax error in line 0: '(1)(2)'."},
        {"a ! b", "Syntax error in line 0: 'a ! b'."},
        {"* 2", "Syntax error in line 0, '* 2'. Binary operator requires lvalue."},
        {"a = = 2", "Syntax error in line 0, 'a = = 2'. Binary operator requires lvalue."},
        {"\n1 +", "Syntax error in line 1, '1 +'. Syntax error in expression."},
        {"()", "Syntax error in line 0, '()'. Syntax error in expression."},
        {"? 1", "Syntax error in line 0: '? 1'. Expected operand."},
        {"1 ? : 2", "Syntax error in line 0: '1 ? : 2'. Expected operand."},
        {"1 : 2", "Syntax error in line 0: '1 : 2'"},
        {"Args(1 2)", "Syntax error in line 0: 'Args(1 2)'."},
        {"Args(1;", "Syntax error in line 0: 'Args(1;'"},
        {"1 ? 2 ;", "Expected ':' in line 0: '1 ? 2 ;'"},
        {"(1 ;", "Expected ')' in line 0: '(1 ;'"},
        {"(", "Unexpected end of file in line 0: '('"},
        {"(1", "Unexpected end of file in line 0: '(1'"},
        {"1 ? 2", "Unexpected end of file in line 0: '1 ? 2'"},
        {"Args(1", "Parse error (missing \" ?) in line 0: 'Args(1'"},
        {"Args(\"abc", "Parse error (missing \" ?) in line 0: 'Args(\"abc'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zSource);
        g_errors.clear();
        EXPECT_EQ(Parse(c.zSource), nullptr);
        // Only the first message is compared; more may follow it.
        ASSERT_FALSE(g_errors.empty());
        EXPECT_EQ(g_errors[0], c.zError);
    }
}

// A blank text, a lone semicolon, a stray ")" or a comment alone gives no tree and reports
// nothing.
TEST_F(ExpressionTest, EmptyExpressionGivesNoTreeAndNoMessage) {
    for (const char* source : {"", ";", ")", "// only a comment"}) {
        EXPECT_EQ(Parse(source), nullptr) << source;
    }
    EXPECT_TRUE(g_errors.empty());
    EXPECT_FALSE(Script_isError);
}

// After an error the parse skips to the next semicolon, where the next
// expression starts.
TEST_F(ExpressionTest, ParseErrorSkipsToTheNextSemicolon) {
    // Two statements in one source share one parse context.
    vaq2test::ScriptSource source("1 2 3 + ; 4 + 5");
    ParseContext& context = source.context;
    Expression* tree = nullptr;
    // The failed build leaves the context's token on the semicolon, where the next build starts.
    EXPECT_FALSE(Expression_Build(&context, &tree));
    EXPECT_EQ(context.tToken.nOperator, OP_SEMICOLON);
    // The second build reads "4 + 5".
    ASSERT_TRUE(Expression_Build(&context, &tree));
    EXPECT_EQ(Expression_EvalInt(tree), 9);
    // This tree was not made through Parse, so it is deleted here.
    Expression_Delete(tree);
}

TEST_F(ExpressionTest, TreeShapeFollowsPrecedence) {
    Expression* tree = Parse("a = 1 + 2 * 3 ? 4 : 5");
    // Level 14 is assignment, the loosest operator in the text, so it sits at the root with the
    // conditional as its right side.
    ASSERT_EQ(tree->nType, EXPRESSION_OPERATOR);
    EXPECT_EQ(tree->nOperator, OP_ASSIGN);
    EXPECT_EQ(tree->nLevel, 14);
    EXPECT_EQ(tree->ptLeft->nType, EXPRESSION_NAME);
    EXPECT_STREQ(tree->ptLeft->zName, "a");
    Expression* conditional = tree->ptRight;
    ASSERT_EQ(conditional->nType, EXPRESSION_CONDITIONAL);
    EXPECT_EQ(conditional->ptParent, tree);
    EXPECT_EQ(conditional->ptCondition->nOperator, OP_ADD);
    EXPECT_EQ(conditional->ptCondition->ptRight->nOperator, OP_MUL);
    EXPECT_EQ(conditional->ptLeft->nValue, 4);
    EXPECT_EQ(conditional->ptRight->nValue, 5);
    // The longest path has five nodes: assignment, conditional, addition, multiplication and a
    // literal.
    EXPECT_EQ(tree->nDepth, 5);
}

TEST_F(ExpressionTest, TooManyArguments) {
    // One "0," per argument, with a newline after every hundredth so the error's line can be
    // checked.
    auto call = [](int count) {
        std::string text = "Args(";
        for (int i = 0; i < count; ++i) text += (i % 100 == 99) ? "0,\n" : "0,";
        return text + ")";
    };
    EXPECT_EQ(Expression_EvalInt(Parse(call(8191))), 8191);
    EXPECT_TRUE(g_errors.empty());
    EXPECT_EQ(Parse(call(8192)), nullptr);
    ASSERT_FALSE(g_errors.empty());
    EXPECT_EQ(g_errors[0].rfind("Too many arguments to function in line 81: ", 0), 0u);
}

// Deep trees are refused at parse time, so evaluating, compiling and deleting
// never recurse without bound.
TEST_F(ExpressionTest, DepthIsBounded) {
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // Half the limit nests without error in every form; forty times the limit is refused.
    const int ok = EXPRESSION_MAX_DEPTH / 2;
    const int deep = EXPRESSION_MAX_DEPTH * 40;
    EXPECT_EQ(Expression_EvalInt(Parse(repeat("(", ok) + "1" + repeat(")", ok))), 1);
    EXPECT_EQ(Expression_EvalInt(Parse("0" + repeat("+1", ok))), ok);
    EXPECT_EQ(Expression_EvalInt(Parse(repeat("Once(", ok / 2) + "3" + repeat(")", ok / 2))), 3);
    EXPECT_TRUE(g_errors.empty());

    // One source per way of nesting: parentheses, a chain of additions, unary minus, assignments,
    // calls and conditionals.
    const std::string cases[] = {
        repeat("(\n", deep) + "1" + repeat(")\n", deep),
        "0" + repeat("+1\n", deep),
        repeat("- ", deep) + "1",
        repeat("a= ", deep) + "1",
        repeat("Once(\n", deep) + "1" + repeat(")\n", deep),
        repeat("1?\n", deep) + "1" + repeat(":1\n", deep),
    };
    for (const std::string& source : cases) {
        g_errors.clear();
        EXPECT_EQ(Parse(source), nullptr) << source.substr(0, 20);
        ASSERT_FALSE(g_errors.empty());
        EXPECT_EQ(g_errors[0].rfind("Expression too deeply nested in line", 0), 0u) << g_errors[0];
    }
}

TEST_F(ExpressionTest, JoinedTextIsBounded) {
    // Seventy adjacent constants of 1000 characters each would join into 70000 characters, which
    // the parse refuses.
    std::string piece = "\"" + std::string(1000, 'x') + "\"\n";
    std::string text;
    for (int i = 0; i < 70; ++i) text += piece;
    EXPECT_EQ(Parse(text), nullptr);
    ASSERT_FALSE(g_errors.empty());
    EXPECT_EQ(g_errors[0].rfind("Text constant too long in line", 0), 0u);
}

TEST_F(ExpressionTest, StepBudgetStopsRunawayEvaluation) {
    // Each nested assignment evaluates its right side twice: 2^40 steps
    // without a budget.
    std::string text;
    for (int i = 0; i < 40; ++i) text += "a = ";
    Expression* tree = Parse(text + "Count");
    // The budget caps the steps of the evaluations that follow.
    Expression_SetStepBudget(1000);
    Expression_EvalInt(tree);
    EXPECT_TRUE(Expression_IsStepBudgetSpent());
    EXPECT_TRUE(Script_isError);
    // Fewer than 1000 calls shows the run stopped long before its 2^40 steps.
    EXPECT_LT(g_calls, 1000);
    // A budget of 0 clears the spent flag, and evaluations run to the end again.
    Expression_SetStepBudget(0);
    EXPECT_FALSE(Expression_IsStepBudgetSpent());
    EXPECT_EQ(Expression_EvalInt(Parse("1 + 1")), 2);
}

// A null tree gives 0, 0.0 and a null text, and deleting it does nothing.
TEST_F(ExpressionTest, NullTreeGivesNeutralValues) {
    char buffer[4] = "abc";
    EXPECT_EQ(Expression_EvalInt(nullptr), 0);
    EXPECT_EQ(Expression_EvalFloat(nullptr), 0.0);
    EXPECT_EQ(Expression_EvalString(nullptr, buffer, sizeof(buffer)), nullptr);
    Expression_Delete(nullptr);
}

// Levels run from 1, the call, to 15, the comma. The unary operators share level 2, and they, ?:
// and = are the only ones that group right to left.
TEST(OperatorTest, LevelsAndAssociativity) {
    struct Case {
        int32_t nOperator;
        int32_t nLevel;
        int32_t isLeftToRight;
    };
    const Case cases[] = {
        {OP_CALL, 1, 1},  {OP_PLUS, 2, 0},   {OP_MINUS, 2, 0},  {OP_BITNOT, 2, 0}, {OP_NOT, 2, 0},
        {OP_MUL, 3, 1},   {OP_DIV, 3, 1},    {OP_ADD, 4, 1},    {OP_SUB, 4, 1},    {OP_SHL, 5, 1},
        {OP_SHR, 5, 1},   {OP_LT, 6, 1},     {OP_GT, 6, 1},     {OP_LE, 6, 1},     {OP_GE, 6, 1},
        {OP_EQ, 7, 1},    {OP_NE, 7, 1},     {OP_BITAND, 8, 1}, {OP_BITXOR, 9, 1}, {OP_BITOR, 10, 1},
        {OP_AND, 11, 1},  {OP_OR, 12, 1},    {OP_QUESTION, 13, 0}, {OP_ASSIGN, 14, 0}, {OP_COMMA, 15, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Operator_GetLevel(c.nOperator), c.nLevel) << c.nOperator;
        EXPECT_EQ(Operator_IsLeftToRightAssociative(c.nOperator), c.isLeftToRight) << c.nOperator;
        // Unary means exactly level 2.
        EXPECT_EQ(Operator_IsUnary(c.nOperator), c.nLevel == 2) << c.nOperator;
    }
}

TEST(OperatorDeathTest, UnknownCodeIsFatal) {
    // An operator with no level stops the program with exit code 1 and a message giving its
    // numeric code.
    EXPECT_EXIT(Operator_GetLevel(OP_SEMICOLON), testing::ExitedWithCode(1), "Unknown opcode: 17\\.");
}

}  // namespace
