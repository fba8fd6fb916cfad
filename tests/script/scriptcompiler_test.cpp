#include "script/scriptcompiler.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "script/script_fixture.h"

namespace {

class ScriptCompilerTest : public ScriptLoadTest {
protected:
    // Compiles the text into "t.qas"; the error count.
    int32_t Compile(const std::string& source) {
        // Value-initialized, so every field not set here is zero. zName is the name used in
        // messages; pcSource points into the caller's string, which lives until the call returns.
        Script script{};
        std::snprintf(script.zName, sizeof script.zName, "t.qsc");
        script.pcSource = const_cast<char*>(source.c_str());
        script.nSourceSize = uint32_t(source.size());
        // The result is the number of errors, 0 on success.
        return ScriptCompiler_CompileScript("t.qas", &script);
    }
    // The assembly text with each label's node identity replaced by its order
    // of first appearance (EL1, IF2, ...).
    std::string Assembly() const {
        // Text that begins with a prefix but has no "0x" right after it is copied unchanged.
        static const char* const prefixes[] = {"EL", "IF", "WL", "WE", "CBF", "CON", "Arg", "AC"};
        const std::string text = Read("t.qas");
        std::map<std::string, int> ids;
        std::string out;
        for (size_t i = 0; i < text.size();) {
            size_t end = std::string::npos;
            for (const char* prefix : prefixes) {
                const size_t n = std::strlen(prefix);
                if (text.compare(i, n, prefix) != 0 || text.compare(i + n, 2, "0x") != 0) continue;
                end = i + n + 2;
                while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
                const std::string identity = text.substr(i + n, end - i - n);
                // The map is keyed by identity alone and shared by all prefixes: the first new
                // identity gets 1, the next 2, and a repeated identity keeps its number. An if
                // node's EL and IF labels carry one identity, so both become EL1 and IF1 when that
                // node is met first.
                const int id = ids.emplace(identity, int(ids.size()) + 1).first->second;
                out += prefix + std::to_string(id);
                break;
            }
            // Characters outside labels are copied one at a time.
            if (end == std::string::npos) out += text[i++];
            else i = end;
        }
        return out;
    }
};

// One instruction line: the 19-character opcode field, then the operand.
std::string I(const std::string& mnemonic, const std::string& operand = "") {
    // Eleven spaces, then the mnemonic padded to 19 characters, then the operand. I("BRK") is "
    // BRK     " plus a newline, twenty characters in all.
    std::string field = std::string(11, ' ') + mnemonic;
    field.resize(19, ' ');
    return field + operand + "\n";
}
// A label definition line.
std::string L(const std::string& label) { return label + ":\n"; }

// An empty source, and one holding only a comment and blank lines, both compile to the single
// closing break.
TEST_F(ScriptCompilerTest, EmptySourceIsOneBreakLine) {
    EXPECT_EQ(Compile(""), 0);
    EXPECT_EQ(Read("t.qas"), "           BRK     \n");
    EXPECT_EQ(Compile("// only a note\n\n"), 0);
    EXPECT_EQ(Read("t.qas"), I("BRK"));
}

TEST_F(ScriptCompilerTest, StatementsTranslateAsSpecified) {
    struct Case {
        const char* source;
        std::string assembly;
    };
    // In "f(1, g(x))" numbers follow first appearance. The two argument nodes get 1 and 2 from the
    // CALL line and the outer call gets 3 from its BRA. The call g(x) is itself the second
    // argument, so it shares identity 2 and its labels read Arg2 and AC2.
    const Case cases[] = {
        {"x = 2;", I("PUSHI", "x") + I("PUSH", "2") + I("ASSIGN") + I("POP") + I("BRK")},
        {"a.b = 1 + 2 * -c;", I("PUSHI", "a.b") + I("PUSH", "1") + I("PUSH", "2") + I("PUSHI", "c") + I("MINUS") +
                                  I("MUL") + I("ADD") + I("ASSIGN") + I("POP") + I("BRK")},
        {"x = (1 << 2) >> 3 & 4 | 5 ^ ~6;",
         I("PUSHI", "x") + I("PUSH", "1") + I("PUSH", "2") + I("SHL") + I("PUSH", "3") + I("SHR") + I("PUSH", "4") +
             I("AND") + I("PUSH", "5") + I("PUSH", "6") + I("INV") + I("XOR") + I("OR") + I("ASSIGN") + I("POP") +
             I("BRK")},
        {"a == 1 != (b < 2) <= (c > 3) >= (d && !e || +f) / 4 - 5;",
         I("PUSHI", "a") + I("PUSH", "1") + I("EQ") + I("PUSHI", "b") + I("PUSH", "2") + I("LT") + I("PUSHI", "c") +
             I("PUSH", "3") + I("GT") + I("LE") + I("PUSHI", "d") + I("PUSHI", "e") + I("NOT") + I("LAND") +
             I("PUSHI", "f") + I("PLUS") + I("LOR") + I("PUSH", "4") + I("DIV") + I("PUSH", "5") + I("SUB") +
             I("GE") + I("NE") + I("POP") + I("BRK")},
        // The comma drops its left value; no opcode of its own.
        {"a = 1, b;", I("PUSHI", "a") + I("PUSH", "1") + I("ASSIGN") + I("POP") + I("PUSHI", "b") + I("POP") +
                          I("BRK")},
        // Reals keep six decimals; smaller fractions are lost.
        {"r = 2.5 + 0.0000001;", I("PUSHI", "r") + I("PUSHF", "2.500000") + I("PUSHF", "0.000000") + I("ADD") +
                                     I("ASSIGN") + I("POP") + I("BRK")},
        // Formatted to the nearest six decimals whatever the process rounding.
        {"r = 0.3 - 2.9999999;", I("PUSHI", "r") + I("PUSHF", "0.300000") + I("PUSHF", "3.000000") + I("SUB") +
                                     I("ASSIGN") + I("POP") + I("BRK")},
        // Texts: escapes written so that the assembler reads back the same bytes.
        {"s = \"a\\tb\\n\\r\\\"q\\\"\\\\\" \"z\";",
         I("PUSHI", "s") + I("PUSHS", "\"a\\tb\\n\\r\\\"q\\\"\\\\z\"") + I("ASSIGN") + I("POP") + I("BRK")},
        {"{ x = 1; y = 2; }", I("PUSHI", "x") + I("PUSH", "1") + I("ASSIGN") + I("POP") + I("PUSHI", "y") +
                                  I("PUSH", "2") + I("ASSIGN") + I("POP") + I("BRK")},
        {"while (i < 3) i = i + 1;",
         L("WL1") + I("PUSHI", "i") + I("PUSH", "3") + I("LT") + I("BF", "WE1") + I("PUSHI", "i") +
             I("PUSHI", "i") + I("PUSH", "1") + I("ADD") + I("ASSIGN") + I("POP") + I("BRA", "WL1") + L("WE1") +
             I("BRK")},
        {"if (a) x = 1;", I("PUSHI", "a") + I("BF", "EL1") + I("PUSHI", "x") + I("PUSH", "1") + I("ASSIGN") +
                              I("POP") + I("BRA", "IF1") + L("EL1") + L("IF1") + I("BRK")},
        // Labels are numbered by node: EL1 and IF1 belong to the same if node.
        {"if (a) x = 1; else if (b) x = 2; else x = 3;",
         I("PUSHI", "a") + I("BF", "EL1") + I("PUSHI", "x") + I("PUSH", "1") + I("ASSIGN") + I("POP") +
             I("BRA", "IF1") + L("EL1") + I("PUSHI", "b") + I("BF", "EL2") + I("PUSHI", "x") + I("PUSH", "2") +
             I("ASSIGN") + I("POP") + I("BRA", "IF1") + L("EL2") + I("PUSHI", "x") + I("PUSH", "3") +
             I("ASSIGN") + I("POP") + L("IF1") + I("BRK")},
        {"x = c ? 1 : 2;", I("PUSHI", "x") + I("PUSHI", "c") + I("BF", "CBF1") + I("PUSH", "1") + I("BRA", "CON2") +
                               L("CBF1") + I("PUSH", "2") + L("CON2") + I("ASSIGN") + I("POP") + I("BRK")},
        {"f();", I("PUSHI", "f") + I("CALL", "()") + I("BRA", "AC1") + L("AC1") + I("POP") + I("BRK")},
        {"f(1, g(x));", I("PUSHI", "f") + I("CALL", "(Arg1, Arg2)") + I("BRA", "AC3") + L("Arg1") + I("PUSH", "1") +
                            I("BRK") + L("Arg2") + I("PUSHI", "g") + I("CALL", "(Arg4)") + I("BRA", "AC2") +
                            L("Arg4") + I("PUSHI", "x") + I("BRK") + L("AC2") + I("BRK") + L("AC3") + I("POP") +
                            I("BRK")},
    };
    for (const Case& c : cases) {
        // Cleared for each case so a failure message shows only that case's errors.
        errors.clear();
        EXPECT_EQ(Compile(c.source), 0) << c.source << "\n" << AllErrors();
        std::string got = Assembly();
        EXPECT_EQ(got, c.assembly) << c.source;
    }
}

// Sixteen labels in all. Three conditionals give CBF and CON each; the two outer ifs give EL and
// IF each; the while gives WL and WE. The else-if adds EL alone, since it branches to its parent's
// IF label as in the chained case above. The call adds two Arg labels and one AC.
TEST_F(ScriptCompilerTest, LabelsAreUniqueAndEachDefinedOnce) {
    ASSERT_EQ(Compile("x = a ? (b ? 1 : 2) : c ? 3 : 4; if (x) { while (y) y = y - 1; } else if (z) f(1, 2); "
                      "if (x) x = 0;"),
              0);
    const std::string text = Read("t.qas");
    std::istringstream lines(text);
    std::map<std::string, int> defined;
    // getline strips the newline, so a definition line ends in ':'; the map counts how often each
    // name is defined.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.back() == ':') ++defined[line];
    EXPECT_EQ(defined.size(), 16u);
    for (const auto& [name, count] : defined) EXPECT_EQ(count, 1) << name;
}

TEST_F(ScriptCompilerTest, SevenArgumentsBreakTheCallLineAfterFive) {
    ASSERT_EQ(Compile("f(1, 2, 3, 4, 5, 6, 7);"), 0);
    const std::string text = Assembly();
    const std::string call = I("CALL", "(Arg1, Arg2, Arg3, Arg4, Arg5,");
    const size_t at = text.find(call);
    ASSERT_NE(at, std::string::npos) << text;
    // After five names the call line breaks, and the rest follows a 20-space lead-in. Those 20
    // spaces plus "Arg6, Arg7)\n", which is 12 characters, make up the 32 read here.
    EXPECT_EQ(text.substr(at + call.size(), 32), std::string(20, ' ') + "Arg6, Arg7)\n");
}

TEST_F(ScriptCompilerTest, LongTextsArePushedInPiecesThatFitALine) {
    std::string text(1300, 'x');
    // Written as an escaped pair in the source, this quote must come back as one byte.
    text[600] = '"';  // escaped in the file
    ASSERT_EQ(Compile("s = \"" + [&] {
                  std::string escaped;
                  for (char c : text) escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
                  return escaped;
              }() + "\";"),
              0);
    const std::string assembly = Read("t.qas");
    std::istringstream lines(assembly);
    std::string joined;
    int pieces = 0, adds = 0;
    for (std::string line; std::getline(lines, line);) {
        // getline removed the newline, so each stored line must stay under 1100 characters.
        EXPECT_LT(line.size(), 1100u);
        // A starts-with test: rfind from position 0 can only match at the start.
        if (line.rfind(I("PUSHS").substr(0, 19), 0) == 0) {
            ++pieces;
            // Drops the 19-character field, the opening quote at 19 and the closing quote at the
            // end. The loop then removes each backslash and keeps the byte after it.
            std::string operand = line.substr(20, line.size() - 21);
            for (size_t i = 0; i < operand.size(); ++i) joined += operand[i] == '\\' ? operand[++i] : operand[i];
        }
        if (line == I("ADD").substr(0, 19)) ++adds;
    }
    // 1300 bytes with one escape come out as three PUSHS pieces joined by two ADDs, and the pieces
    // joined and unescaped give the text back exactly.
    EXPECT_EQ(pieces, 3);
    EXPECT_EQ(adds, 2);
    EXPECT_EQ(joined, text);
}

TEST_F(ScriptCompilerTest, TextsBeyondAsciiGetTheUtf8Signature) {
    // The source starts with the UTF-8 signature and holds a two-byte character; the output file
    // must start with the signature too.
    ASSERT_EQ(Compile("\xEF\xBB\xBFs = \"caf\xC3\xA9\";"), 0);
    const std::string utf8 = Read("t.qas");
    EXPECT_EQ(utf8.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(utf8.find("\"caf\xC3\xA9\""), std::string::npos);
    // A Latin-1 source is converted first: the same bytes reach the file.
    ASSERT_EQ(Compile("s = \"caf\xE9\";"), 0);
    EXPECT_EQ(Read("t.qas"), utf8);
    ASSERT_EQ(Compile("s = \"cafe\";"), 0);
    // A text of ASCII only gets no signature: the file starts with the spaces of the first opcode
    // field.
    EXPECT_EQ(Read("t.qas").substr(0, 3), "   ");
}

// Each fault makes the compile report one error, and the file is still closed with a break line.
TEST_F(ScriptCompilerTest, FaultsAreCountedAndStopTheCompilation) {
    struct Case {
        const char* source;
        const char* message;  // part of an error the hook received
    };
    const Case cases[] = {
        {"x = 1;\ny = ;\nz = 3;", "Syntax error in line 1"},
        {"x = 1;;", nullptr},  // an empty statement fails without a message
        {"} x = 1;", "Unexpected '}' in line 1"},
        {"do x = 1;", "Syntax error in line 1"},
        {"f(1, *, 2);", "Binary operator requires lvalue."},
        // Names the assembler cannot read back.
        {"_x = 1;", "Name '_x' cannot be compiled, line 1"},
    };
    for (const Case& c : cases) {
        errors.clear();
        EXPECT_EQ(Compile(c.source), 1) << c.source;
        if (c.message) {
            EXPECT_NE(AllErrors().find(c.message), std::string::npos) << c.source << "\n" << AllErrors();
        }
        // The file holds what was written before the fault and ends as usual.
        const std::string text = Read("t.qas");
        // Twenty characters is the length of one I("BRK") line.
        EXPECT_EQ(text.substr(text.size() - 20), I("BRK")) << c.source;
    }
    // A name of 128 characters fails, while one of 127 compiles.
    const std::string longName(128, 'n');
    EXPECT_EQ(Compile(longName + " = 1;"), 1);
    EXPECT_EQ(Compile(longName.substr(1) + " = 1;"), 0);
}

TEST_F(ScriptCompilerTest, AnUnwritableFileIsAnErrorOrFatalWithoutHook) {
    // A directory named t.qas makes opening the output for writing fail.
    ASSERT_EQ(mkdir(dir_.file("t.qas").c_str(), 0700), 0);
    EXPECT_EQ(Compile("x = 1;"), 1);
    EXPECT_NE(AllErrors().find("Failed to open file 't.qas' for writing."), std::string::npos);
    // Without a hook, the failure ends the process with exit code 1 and writes its message to
    // standard error, which EXPECT_EXIT matches.
    ScriptCompiler_SetErrorCallback(nullptr, nullptr);
    EXPECT_EXIT(Compile("x = 1;"), testing::ExitedWithCode(1), "Failed to open file 't.qas' for writing.");
}

TEST_F(ScriptCompilerTest, OpCodeFieldsComeFromTheOpCodeTable) {
    ASSERT_EQ(Compile(""), 0);
    EXPECT_STREQ(ScriptCompiler_azOpCode[0], "           BRK     ");
    EXPECT_STREQ(ScriptCompiler_azOpCode[16], "           PUSHSIW ");
    EXPECT_STREQ(ScriptCompiler_azOpCode[48], "           ILLEGAL ");
    EXPECT_EQ(std::string(ScriptCompiler_zLeadIn), std::string(20, ' '));
}

}  // namespace

namespace {

// The same programs run by the interpreter and by compiler, assembler and
// machine must leave the same values behind.
class BothWaysTest : public ScriptLoadTest {
protected:
    // Compared field by field, with f compared exactly, so both forms must give the same double
    // and not merely a close one.
    struct Values {
        int32_t a = 0, b = 0, r = 0;
        int32_t calls = 0, last = 0;  // calls of the functions below, and their last result
        double f = 0.0;
        char s[64] = "";
        bool operator==(const Values& o) const {
            return a == o.a && b == o.b && r == o.r && calls == o.calls && last == o.last && f == o.f && std::strcmp(s, o.s) == 0;
        }
    };
    Values v;

    // The three counting functions get &v as context, so Result updates the record the run fills;
    // Half gets 0 and counts nothing.
    void SetUp() override {
        ScriptLoadTest::SetUp();
        Script_RegisterInt("a", &v.a);
        Script_RegisterInt("b", &v.b);
        Script_RegisterInt("r", &v.r);
        Script_RegisterFloat("f", &v.f);
        Script_RegisterString("s", v.s, sizeof v.s);
        // Pick(i, x, y): reads i, then only the argument it picks.
        Script_RegisterIntFunction("Pick", Pick, reinterpret_cast<ScriptContext>(&v), 3);
        // Twice(x): reads its argument twice and adds the readings.
        Script_RegisterIntFunction("Twice", Twice, reinterpret_cast<ScriptContext>(&v), 1);
        // Len(t): the length of its text argument.
        Script_RegisterIntFunction("Len", Len, reinterpret_cast<ScriptContext>(&v), 1);
        Script_RegisterRealFunction("Half", Half, 0, 1);
    }
    // Counts the call and keeps its result, so both forms must call each function equally often
    // and in an order that leaves the same last result.
    static ScriptValue Result(ScriptContext context, int32_t value) {
        auto* values = reinterpret_cast<Values*>(context);
        ++values->calls;
        values->last = value;
        return ScriptValue_Int(value);
    }
    // Argument 0 decides which single other argument is read. Pick(1, (a = a + 1, 7), (b = b + 1,
    // 8)) raises only a and returns 7.
    static ScriptValue Pick(ScriptContext context, ScriptArgs* args) {
        return Result(context, Script_EvalArgInt(args, Script_EvalArgInt(args, 0) ? 1 : 2));
    }
    // Starting from a = 0, Twice((a = a + 1, a)) reads 1 and then 2, returns 3 and leaves a at 2.
    static ScriptValue Twice(ScriptContext context, ScriptArgs* args) {
        const int32_t first = Script_EvalArgInt(args, 0);
        return Result(context, first + Script_EvalArgInt(args, 0));
    }
    static ScriptValue Len(ScriptContext context, ScriptArgs* args) {
        // Texts are read into 64 bytes, the size of s.
        char text[64];
        return Result(context, int32_t(std::strlen(Script_EvalArgString(args, 0, text, sizeof text))));
    }
    static ScriptValue Half(ScriptContext, ScriptArgs* args) { return ScriptValue_Real(Script_EvalArgFloat(args, 0) / 2); }

    // Script_Remove clears the previous source and bytecode, so the bytecode run compiles this
    // source instead of opening a leftover p.qvm.
    Values Run(const std::string& source, int32_t isQVMUsed) {
        v = Values{};
        AppContext_SetUseQVMState(isQVMUsed);
        Script_Remove("p.qsc");
        Write("p.qsc", source);
        Script* script = Script_New("p.qsc");
        EXPECT_NE(script, nullptr) << source << "\n" << AllErrors();
        // On a failed open the reset record comes back; the EXPECT above has already marked the
        // failure.
        if (!script) return v;
        EXPECT_EQ(script->isByteCode, isQVMUsed) << source;
        Script_Execute(script);
        Script_Delete(script);
        return v;
    }
};

// Traces: 7 / 2 + -7 / 2 * 10 - 3 is 3 - 30 - 3 = -30, with integer division truncating toward
// zero. 5 / 0 gives 0, and f = -2.5 stored into r gives -2. 46341 squared wraps as an unsigned
// 32-bit product.
TEST_F(BothWaysTest, ProgramsGiveTheSameResults) {
    struct Case {
        const char* source;
        int32_t r;  // expected r, checked both ways
    };
    // Calls stand in expression statements and assignments are not read as
    // values: the interpreter evaluates an assignment's value a second time,
    // the machine pushes what it stored.
    const Case cases[] = {
        {"r = 7 / 2 + -7 / 2 * 10 - 3;", -30},
        {"r = 2147483647 + 1 == $80000000;", 1},
        {"a = 46341; r = a * a;", int32_t(uint32_t(46341) * uint32_t(46341))},
        {"r = 5 / 0;", 0},
        {"r = $80000000 / -1;", INT32_MIN},
        {"r = (1 << 33) + (-8 >> 1) + (6 & 3) + (6 | 3) + (6 ^ 3) + ~0;", 2 - 4 + 2 + 7 + 5 - 1},
        {"r = -(-3) + !0 + !5 + +4;", 8},
        {"r = (3 < 4) + (4 <= 4) * 2 + (5 > 6) * 4 + (6 >= 6) * 8 + (1 == 1) * 16 + (1 != 1) * 32;", 27},
        {"r = (2 && 3) + (0 || 0) * 2 + (0 || 7) * 4;", 5},
        {"f = 2.5 * 4 - 7.0 / 2; r = f;", 6},
        {"f = 3.0 / 4 + 0.5; r = 7.9;", 7},
        {"f = -2.5; r = f;", -2},
        {"s = \"ab\" + \"cd\" \"ef\"; Len(s);", 0},
        {"s = \"tab\\there \\\"q\\\" back\\\\slash\"; Len(s);", 0},
        {"s = \"\"; Len(\"x\" + s + \"yz\");", 0},
        // Loops and statements over registered integer, real and text variables.
        {"a = -7; r = a / 2 + a / 4 * 10;", -13},
        {"f = 2.75; f = f * 2 + 0.25; r = f;", 5},
        {"a = 0; f = 0.0; while (a < 8) { f = f * 0.5 + a / 4.0; a = a + 1; } r = f * 100;", 300},
        {"s = \"x\"; a = 3; while (a > 0) { s = s + \"y\"; a = a - 1; } Len(s);", 0},
        {"b = 5; a = b * b - (b << 2) + ~b; r = -a;", 1},
        // Escapes of bytes above 127 give those bytes both ways.
        {"s = \"\\x92\"; Len(s);", 0},
        {"s = \"a\\xc1b\"; Len(s);", 0},
        {"s = \"caf\\xe9\" + \"\\xE9t\\xC9\"; Len(s);", 0},
        {"s = \"\xe9\\xe9\\x41\"; Len(s);", 0},
        {"a = 2; if (a == 1) r = 10; else if (a == 2) r = 20; else r = 30;", 20},
        {"a = 3; if (a == 1) r = 10; else if (a == 2) r = 20; else r = 30;", 30},
        {"a = 1; if (a == 1) r = 10; else if (a == 2) r = 20; else r = 30;", 10},
        {"if (0) r = 1; if (1) { r = r + 2; } else { r = 99; }", 2},
        {"while (a < 5) { a = a + 1; r = r + a; }", 15},
        {"while (0) r = 9;", 0},
        {"a = 0; while (a < 3) { b = 0; while (b < 4) { b = b + 1; r = r + 1; } a = a + 1; }", 12},
        {"r = a > 1 ? 100 : 200;", 200},
        {"a = 2; r = a > 1 ? a > 5 ? 1 : 2 : 3;", 2},
        {"r = (a = 3, a + 1);", 4},
        {"a = b = 3; r = a + b;", 6},
        // Arguments are read lazily, as often as the function asks.
        {"Pick(1, (a = a + 1, 7), (b = b + 1, 8));", 0},
        {"Pick(0, (a = a + 1, 7), (b = b + 1, 8));", 0},
        {"Twice((a = a + 1, a));", 0},
        {"Twice(Pick(1, 2, 3));", 0},
        {"Pick(0, Twice(1), Len(\"abc\"));", 0},
        {"Pick(Twice(1) - 2, 5, Pick(1, 6, 7));", 0},
        {"Pick(1, Pick(0, 1, 2) + Pick(1, 3, 4) + Twice(Len(\"abc\")), 0);", 0},
        {"if (Pick(1, 1, 0)) f = Half(3) * 2;", 0},
    };
    // Each case runs interpreted, then compiled. Only r is checked against a number; every other
    // field must match between the two forms.
    for (const Case& c : cases) {
        const Values interpreted = Run(c.source, 0);
        const Values compiled = Run(c.source, 1);
        EXPECT_EQ(interpreted.r, c.r) << "interpreted: " << c.source;
        EXPECT_EQ(compiled.r, c.r) << "compiled: " << c.source;
        EXPECT_TRUE(interpreted == compiled)
            << c.source << "\n a " << interpreted.a << "/" << compiled.a << " b " << interpreted.b << "/"
            << compiled.b << " calls " << interpreted.calls << "/" << compiled.calls << " last " << interpreted.last
            << "/" << compiled.last << " f " << interpreted.f
            << "/" << compiled.f << " s '" << interpreted.s << "'/'" << compiled.s << "'";
    }
}

// A \x escape gives exactly one byte in both forms, even above 127, while a raw Latin-1 byte of
// the source becomes two UTF-8 bytes.
TEST_F(BothWaysTest, ByteEscapesHoldTheirBytesBothWays) {
    struct Case {
        const char* source;
        const char* bytes;
    };
    const Case cases[] = {
        {"s = \"\\x92\";", "\x92"},
        {"s = \"\\xc1\";", "\xc1"},
        {"s = \"\\xe9\";", "\xe9"},
        {"s = \"a\\x92b\\xC1\\x7f\";", "a\x92" "b\xc1\x7f"},
        // A Latin-1 source byte reads as UTF-8 both ways; the escape stays one byte.
        {"s = \"\xe9\\xe9\";", "\xc3\xa9\xe9"},
    };
    for (const Case& c : cases) {
        for (int32_t isQVMUsed : {0, 1}) {
            EXPECT_EQ(std::string(Run(c.source, isQVMUsed).s), std::string(c.bytes))
                << c.source << (isQVMUsed ? " compiled" : " interpreted");
        }
    }
}

TEST_F(BothWaysTest, SevenArgumentsReachTheFunction) {
    // An argument count of -1 lets Sum take any number of arguments. Each argument becomes a
    // decimal digit, so 1 to 7 give 1234567, and no argument gives 0, making 5 + Sum() equal 5.
    Script_RegisterIntFunction(
        "Sum", [](ScriptContext, ScriptArgs* args) {
            int32_t sum = 0;
            for (int32_t i = 0; i < Script_GetNumArguments(args); ++i) sum = sum * 10 + Script_EvalArgInt(args, i);
            return ScriptValue_Int(sum);
        },
        0, -1);
    for (int32_t isQVMUsed : {0, 1}) {
        EXPECT_EQ(Run("r = Sum(1, 2, 3, 4, 5, 6, 7);", isQVMUsed).r, 1234567);
        EXPECT_EQ(Run("r = 5 + Sum();", isQVMUsed).r, 5);
    }
}

// Both operands of && and || are computed in compiled code; the interpreter
// skips the right one when the left decides.
TEST_F(BothWaysTest, CompiledLogicalOperatorsComputeBothOperands) {
    // calls counts Twice: the interpreter skips it after a 0 on the left, while compiled code
    // calls it once.
    EXPECT_EQ(Run("0 && Twice(1);", 0).calls, 0);
    EXPECT_EQ(Run("0 && Twice(1);", 1).calls, 1);
}

}  // namespace
