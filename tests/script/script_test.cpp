// Loading, compiling and running script files.
#include "script/script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <set>
#include <string>

#include "script/expression.h"
#include "script/qvm.h"
#include "script/script_fixture.h"

namespace {

// Reads the four bytes starting at offset at as an unsigned little-endian number, lowest byte
// first: bytes 01 02 00 00 give 0x0201, that is 513. The caller must keep at + 4 within the
// string.
uint32_t U32(const std::string& bytes, size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Registers answer, a, b, d and greeting under those names, so a script assigning to them writes
// straight into these fields and each test reads its result from them.
class ScriptTest : public ScriptLoadTest {
protected:
    void SetUp() override {
        ScriptLoadTest::SetUp();
        Script_RegisterInt("answer", &answer);
        Script_RegisterInt("a", &a);
        Script_RegisterInt("b", &b);
        Script_RegisterInt("d", &d);
        Script_RegisterString("greeting", greeting, sizeof greeting);
    }
    // Sets a file's modification time relative to now.
    // Moves the file's time the seconds past its own: the wall clock and the
    // file system's clock may disagree by a second on a loaded machine.
    void Age(const std::string& name, int seconds) {
        struct stat st {};
        ASSERT_EQ(stat(dir_.file(name).c_str(), &st), 0);
        // Negative seconds make the file older. With an mtime of 1000 and seconds 5, both access
        // and modification time become 1005.
        const time_t t = st.st_mtime + seconds;
        struct utimbuf times {t, t};
        // An ASSERT that fails inside this void helper returns from the helper only; the calling
        // test goes on.
        ASSERT_EQ(utime(dir_.file(name).c_str(), &times), 0);
    }
    // Gives name the modification time of as, for access and modification alike, so a freshness
    // comparison sees equal times whatever order the two were written in.
    void SameTime(const std::string& name, const std::string& as) {
        struct stat st {};
        ASSERT_EQ(stat(dir_.file(as).c_str(), &st), 0);
        struct utimbuf times {st.st_mtime, st.st_mtime};
        ASSERT_EQ(utime(dir_.file(name).c_str(), &times), 0);
    }
    // Runs a script opened from path and deletes it; false when it did not open.
    bool Run(const char* path) {
        // Deleting right after the run leaves nothing of the script on the fixture's tracked heap.
        Script* script = Script_New(path);
        if (!script) return false;
        Script_Execute(script);
        Script_Delete(script);
        return true;
    }

    int32_t answer = 0, a = 0, b = 0, d = 0;
    char greeting[32] = "";
    // Running this program leaves answer at 42 and greeting at "Hello"; most tests check those two
    // values.
    static constexpr const char* HELLO = "answer = 6 * 7;\ngreeting = \"Hello\";\n";
};

// The header is checked only through relations it must keep: the word at 60 equals the sum of the
// words at 44 and 48, and marks where the default trailing text "Hello, world!" and its terminator
// start. No assembly or temporary file may stay behind.
TEST_F(ScriptTest, CompileWritesBytecodeBesideTheSource) {
    Write("hello.qsc", HELLO);
    ASSERT_EQ(Script_Compile("hello.qsc"), 1) << AllErrors();
    const std::string file = Read("hello.qvm");
    // At least 64 bytes, so U32 can read every offset up to 60.
    ASSERT_GE(file.size(), 64u);
    EXPECT_EQ(file.substr(0, 4), "VANE");
    EXPECT_EQ(U32(file, 4), 8u);
    EXPECT_EQ(U32(file, 8), 7u);
    const uint32_t trailing = U32(file, 60);
    EXPECT_EQ(trailing, U32(file, 44) + U32(file, 48));
    EXPECT_EQ(file.substr(trailing), std::string("Hello, world!") + '\0');
    EXPECT_FALSE(Exists("hello.qas"));
    EXPECT_FALSE(Exists("hello.qvm.tmp"));
    EXPECT_FALSE(Exists("qvmbin.tmp"));
    EXPECT_TRUE(errors.empty()) << AllErrors();
}

TEST_F(ScriptTest, BytecodeOnlyRunsBytecodeNoOlderThanItsSource) {
    Write("hello.qsc", HELLO);
    ASSERT_EQ(Script_Compile("hello.qsc"), 1);
    // Equal times pass; only a source strictly newer than its bytecode, as after Age below, makes
    // the bytecode outdated.
    SameTime("hello.qvm", "hello.qsc");
    AppContext_SetUseQVMOnly(1);
    Script* script = Script_New("hello.qsc");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->isByteCode, 1);
    EXPECT_STREQ(script->zName, "hello.qvm");
    // GetFileInfo returns the trailing text that Script_Compile wrote.
    EXPECT_STREQ(Script_GetFileInfo(script), "Hello, world!");
    Script_Execute(script);
    EXPECT_EQ(answer, 42);
    EXPECT_STREQ(greeting, "Hello");
    // Run again: a bytecode script is loaded once and run as often as asked.
    answer = 0;
    Script_Execute(script);
    EXPECT_EQ(answer, 42);
    Script_Delete(script);

    // A source one second newer is refused, and nothing is compiled.
    Age("hello.qsc", 1);
    EXPECT_EQ(Script_New("hello.qsc"), nullptr);
    // Neither is a source without bytecode, nor a file that is neither.
    Write("other.qsc", HELLO);
    EXPECT_EQ(Script_New("other.qsc"), nullptr);
    EXPECT_FALSE(Exists("other.qvm"));
    EXPECT_EQ(Script_New("missing.qsc"), nullptr);
    EXPECT_TRUE(errors.empty()) << AllErrors();

    // The listed name of a script without its source is its bytecode file.
    ASSERT_EQ(std::remove(dir_.file("hello.qsc").c_str()), 0);
    answer = 0;
    // With the source gone, both the source name and the bytecode name open hello.qvm, and each
    // run sets answer to 42.
    EXPECT_TRUE(Run("hello.qsc"));
    EXPECT_TRUE(Run("hello.qvm"));
    EXPECT_EQ(answer, 42);
}

// The old bytecode sets answer to 1. Aging the new source by five seconds makes that bytecode
// outdated, so an answer of 42 proves Script_New recompiled instead of running the old file.
TEST_F(ScriptTest, OutdatedOrMissingBytecodeIsRebuiltWhenSourcesAreAllowed) {
    Write("hello.qsc", "answer = 1;");
    ASSERT_EQ(Script_Compile("hello.qsc"), 1);
    Write("hello.qsc", HELLO);
    Age("hello.qsc", 5);
    Script* script = Script_New("hello.qsc");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->isByteCode, 1);
    // Compiled on open, without trailing text.
    EXPECT_STREQ(Script_GetFileInfo(script), "");
    Script_Execute(script);
    EXPECT_EQ(answer, 42);
    Script_Delete(script);
    // Compiling on open leaves no assembly file behind either.
    EXPECT_FALSE(Exists("hello.qas"));

    // Without bytecode use the source is interpreted under its own name.
    AppContext_SetUseQVMState(0);
    ASSERT_EQ(std::remove(dir_.file("hello.qvm").c_str()), 0);
    script = Script_New("hello.qsc");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->isByteCode, 0);
    EXPECT_STREQ(script->zName, "hello.qsc");
    EXPECT_STREQ(Script_GetFileInfo(script), "");
    answer = 0;
    Script_Execute(script);
    EXPECT_EQ(answer, 42);
    Script_Delete(script);
    // Interpreting a source writes no bytecode.
    EXPECT_FALSE(Exists("hello.qvm"));
}

TEST_F(ScriptTest, ASourceThatDoesNotCompileOpensNothing) {
    Write("bad.qsc", "a = 1;\nb = ;\n");
    // With sources allowed, Script_New compiles; a failed compile returns null, gives the hook the
    // file name, and runs none of the program, so a stays 0.
    EXPECT_EQ(Script_New("bad.qsc"), nullptr);
    EXPECT_NE(AllErrors().find("An error occured when compiling file: bad.qsc"), std::string::npos) << AllErrors();
    EXPECT_FALSE(Exists("bad.qvm"));
    EXPECT_EQ(a, 0);
}

TEST_F(ScriptTest, DamagedBytecodeIsNeverRun) {
    Write("hello.qsc", HELLO);
    // The file starts with the right four letters but holds no complete header. SameTime keeps it
    // fresh, so only its format can make it fail.
    Write("hello.qvm", "VANE but not a header");
    SameTime("hello.qvm", "hello.qsc");
    AppContext_SetUseQVMOnly(1);
    EXPECT_EQ(Script_New("hello.qsc"), nullptr);
    EXPECT_NE(AllErrors().find("Invalid QVM format in file: \"hello.qvm\""), std::string::npos) << AllErrors();
    // With sources allowed it is rebuilt.
    AppContext_SetUseQVMOnly(0);
    EXPECT_TRUE(Run("hello.qsc"));
    EXPECT_EQ(answer, 42);
    // Opening with sources allowed rebuilt the damaged file in place.
    EXPECT_EQ(Read("hello.qvm").substr(0, 4), "VANE");
}

TEST_F(ScriptTest, CompilingInPlaceReplacesTheFileOnlyOnSuccess) {
    // A save game is compiled over its own source.
    Write("slot1.vaq2save", HELLO);
    // Source and destination are the same file; the third argument becomes the trailing text, read
    // back through the word at 60 and through GetFileInfo.
    ASSERT_EQ(Script_CompileEx("slot1.vaq2save", "slot1.vaq2save", "Yohoo!"), 1) << AllErrors();
    const std::string compiled = Read("slot1.vaq2save");
    EXPECT_EQ(compiled.substr(0, 4), "VANE");
    EXPECT_EQ(compiled.substr(U32(compiled, 60)), std::string("Yohoo!") + '\0');
    // Compiling what is already bytecode changes nothing.
    EXPECT_EQ(Script_CompileEx("slot1.vaq2save", "slot1.vaq2save", "Yohoo!"), 1);
    // Compiling content that is already compiled leaves every byte as it was.
    EXPECT_EQ(Read("slot1.vaq2save"), compiled);
    // Bytecode under its own name opens as a bytecode script, even in bytecode-only mode.
    AppContext_SetUseQVMOnly(1);
    Script* script = Script_New("slot1.vaq2save");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->isByteCode, 1);
    EXPECT_STREQ(Script_GetFileInfo(script), "Yohoo!");
    Script_Execute(script);
    Script_Delete(script);
    EXPECT_EQ(answer, 42);

    // A source that does not compile keeps the only copy intact, and says so.
    const std::string broken = "a = 1;\nb = (2;\n";
    Write("slot2.vaq2save", broken);
    EXPECT_EQ(Script_CompileEx("slot2.vaq2save", "slot2.vaq2save", "Yohoo!"), 0);
    EXPECT_EQ(Read("slot2.vaq2save"), broken);
    EXPECT_FALSE(Exists("slot2.vaq2save.tmp"));
    EXPECT_NE(AllErrors().find("An error occured when compiling file: slot2.vaq2save"), std::string::npos);
    // So does an old bytecode file beside a source that no longer compiles.
    Write("hello.qsc", HELLO);
    ASSERT_EQ(Script_Compile("hello.qsc"), 1);
    const std::string old = Read("hello.qvm");
    Write("hello.qsc", broken);
    // A failed compile of the source leaves the earlier bytecode byte for byte.
    EXPECT_EQ(Script_Compile("hello.qsc"), 0);
    EXPECT_EQ(Read("hello.qvm"), old);
    // So does a source with a line the reader cannot cut: the program would
    // silently end before it.
    Write("long.qsc", "a = 1;\nb=\"" + std::string(3000, 'x') + "\";\nd = 3;\n");
    EXPECT_EQ(Script_Compile("long.qsc"), 0);
    EXPECT_FALSE(Exists("long.qvm"));
    EXPECT_NE(AllErrors().find("Token too big"), std::string::npos);
    // A missing source is a failure too.
    EXPECT_EQ(Script_Compile("missing.qsc"), 0);
    EXPECT_FALSE(Exists("missing.qvm"));
}

// The third statement names an unregistered variable: a and b are set, d stays 0, and the hook
// gets the file's name. Script_isError is back at 0 once the run has ended.
TEST_F(ScriptTest, InterpretedScriptStopsAfterTheFailingStatement) {
    AppContext_SetUseQVMState(0);
    Write("t.qsc", "a = 1;\nb = 2;\nanswer = unknown + 1;\nd = 4;\n");
    EXPECT_TRUE(Run("t.qsc"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(d, 0);
    EXPECT_NE(AllErrors().find("An error occured in script file: t.qsc"), std::string::npos) << AllErrors();
    EXPECT_EQ(Script_isError, 0);
    // Warning level 0 stops it the same way, silently.
    errors.clear();
    a = b = 0;
    // Warning level 0 keeps the hook silent but still ends the run at the same statement: b is 2
    // and d is still 0.
    Script_SetWarningLevel(0);
    EXPECT_TRUE(Run("t.qsc"));
    EXPECT_EQ(b, 2);
    EXPECT_EQ(d, 0);
    EXPECT_TRUE(errors.empty()) << AllErrors();
}

// In bytecode form the fault is reported under the bytecode file's name, with the reason after a
// CR LF. The statements before the fault ran; those after it did not.
TEST_F(ScriptTest, ARunErrorOfBytecodeIsReported) {
    Write("t.qsc", "a = 1;\nb = unknown;\nd = 4;\n");
    EXPECT_TRUE(Run("t.qsc"));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(d, 0);
    EXPECT_NE(AllErrors().find("Error in QVM program: t.qvm\r\nUnknown identifier: unknown"), std::string::npos)
        << AllErrors();
    EXPECT_EQ(Script_isError, 0);
}

// Each pass checks one form, interpreted and then bytecode. BreakScript() does nothing until
// Script_EnableBreak(1); after that the run ends after a = 1, leaving b at 0, and Script_isBreak
// is clear once the run is over.
TEST_F(ScriptTest, BreakEndsARunOnlyWhenEnabled) {
    for (int32_t isQVMUsed : {0, 1}) {
        AppContext_SetUseQVMState(isQVMUsed);
        Write("t.qsc", "a = 1;\nBreakScript();\nb = 2;\n");
        a = b = 0;
        Script* script = Script_New("t.qsc");
        ASSERT_NE(script, nullptr);
        // The second pass expects break disabled again, so the enable from the first pass must not
        // outlast it.
        EXPECT_EQ(Script_isBreakEnabled, 0);
        Script_Execute(script);
        EXPECT_EQ(b, 2) << isQVMUsed;
        b = 0;
        Script_EnableBreak(1);
        Script_Execute(script);
        EXPECT_EQ(a, 1);
        EXPECT_EQ(b, 0) << isQVMUsed;
        EXPECT_EQ(Script_isBreak, 0);
        Script_Delete(script);
        // Removing the script and its companion files makes the next pass start from the source
        // alone.
        Script_Remove("t.qsc");
    }
}

// Deleting one of two scripts opened from the same file leaves the other able to run and give 42,
// in both forms.
TEST_F(ScriptTest, TwoScriptsOfOneFileLiveApart) {
    for (int32_t isQVMUsed : {0, 1}) {
        AppContext_SetUseQVMState(isQVMUsed);
        Write("hello.qsc", HELLO);
        Script* first = Script_New("hello.qsc");
        Script* second = Script_New("hello.qsc");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        Script_Delete(first);
        answer = 0;
        Script_Execute(second);
        EXPECT_EQ(answer, 42);
        Script_Delete(second);
    }
}

// a.qsc with its a.qvm is listed once; b.qvm, which has no source, is listed; readme.txt is not;
// the directory sub is. In bytecode-only mode, a is listed under its bytecode name.
TEST_F(ScriptTest, DirListShowsEachScriptOnce) {
    Write("a.qsc", HELLO);
    Write("a.qvm", "x");
    Write("b.qvm", "x");
    Write("readme.txt", "x");
    ASSERT_EQ(mkdir(dir_.file("sub").c_str(), 0700), 0);
    auto list = [] {
        std::set<std::string> names;
        Script_DirList(
            "LOCAL:",
            [](FileDirEntry* entry, void* user) {
                std::string name = entry->zName;
                // Strips any device prefix or directory. When the name holds neither ':' nor '/',
                // find_last_of gives npos, npos + 1 wraps to 0, and the whole name is kept.
                static_cast<std::set<std::string>*>(user)->insert(name.substr(name.find_last_of(":/") + 1));
            },
            &names);
        return names;
    };
    EXPECT_EQ(list(), (std::set<std::string>{"a.qsc", "b.qvm", "sub"}));
    AppContext_SetUseQVMOnly(1);
    EXPECT_EQ(list(), (std::set<std::string>{"a.qvm", "b.qvm", "sub"}));
}

// A script exists as a source, or as bytecode alone only while bytecode use is on. Script_Remove
// deletes the source, the bytecode and the assembly file together.
TEST_F(ScriptTest, ExistsAndRemove) {
    Write("s.qsc", HELLO);
    EXPECT_EQ(Script_Exists("s.qsc"), 1);
    EXPECT_EQ(Script_Exists("none.qsc"), 0);
    ASSERT_EQ(Script_Compile("s.qsc"), 1);
    Write("s.qas", "x");
    ASSERT_EQ(std::remove(dir_.file("s.qsc").c_str()), 0);
    EXPECT_EQ(Script_Exists("s.qsc"), 1);
    AppContext_SetUseQVMState(0);
    EXPECT_EQ(Script_Exists("s.qsc"), 0);
    Write("s.qsc", HELLO);
    Script_Remove("s.qsc");
    EXPECT_FALSE(Exists("s.qsc"));
    EXPECT_FALSE(Exists("s.qvm"));
    EXPECT_FALSE(Exists("s.qas"));
}

// Only the extension of the last path part is replaced. "dir.d" is a directory, so ".qvm" is
// appended to "config"; "a.b.qsc" loses just ".qsc".
TEST_F(ScriptTest, CompanionPathsReplaceTheFileNamesExtension) {
    struct Case {
        const char* path;
        const char* bytecode;
    };
    const Case cases[] = {
        {"LOCAL:missions/m1/task.qsc", "LOCAL:missions/m1/task.qvm"},
        {"save.vaq2save", "save.qvm"},
        {"LOCAL:dir.d/config", "LOCAL:dir.d/config.qvm"},
        {"LOCAL:name", "LOCAL:name.qvm"},
        {"a.b.qsc", "a.b.qvm"},
    };
    char out[FILE_MAX_PATH];
    for (const Case& c : cases) {
        ASSERT_TRUE(Script_MakeCompanionPath(out, c.path, ".qvm"));
        EXPECT_STREQ(out, c.bytecode);
    }
    // FILE_MAX_PATH - 3 characters, plus the four of ".qvm" and the terminator, need FILE_MAX_PATH
    // + 2 bytes, so the call fails and leaves out empty.
    const std::string longPath(FILE_MAX_PATH - 3, 'x');
    EXPECT_FALSE(Script_MakeCompanionPath(out, longPath.c_str(), ".qvm"));
    EXPECT_STREQ(out, "");
}

// "2 + 3 * 4" gives 14 because multiplication binds first. An assignment stores and returns its
// value, and a comma gives its right value. Empty or broken lines give 0 without leaving
// Script_isError set.
TEST_F(ScriptTest, ParseLineReadsOneExpression) {
    EXPECT_EQ(Script_ParseLineInt32("2 + 3 * 4"), 14);
    EXPECT_EQ(Script_ParseLineInt32(""), 0);
    EXPECT_EQ(Script_ParseLineInt32("answer = 5"), 5);
    EXPECT_EQ(answer, 5);
    EXPECT_EQ(Script_ParseLineInt32("2 +"), 0);
    EXPECT_EQ(Script_isError, 0);
    EXPECT_EQ(Script_ParseLineFloat("7 / 2.0"), 3.5);
    EXPECT_EQ(Script_ParseLineFloat("1, 2.5"), 2.5);
    char buffer[8] = "keep";
    // The three texts join into "abcdefgh", eight characters, so the 8-byte buffer keeps the first
    // seven plus the terminator.
    EXPECT_STREQ(Script_ParseLineString(buffer, sizeof buffer, "\"ab\" \"cd\" + \"efgh\""), "abcdefg");
    std::strcpy(buffer, "keep");
    // A line that does not parse leaves the buffer untouched.
    EXPECT_STREQ(Script_ParseLineString(buffer, sizeof buffer, "("), "keep");
    EXPECT_EQ(Script_isError, 0);
    // Evaluating the returned tree performs the assignment; the caller deletes the tree.
    Expression* tree = Script_ParseLine("a = 3");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(Expression_EvalInt(tree), 3);
    EXPECT_EQ(a, 3);
    Expression_Delete(tree);
    EXPECT_EQ(Script_ParseLine("*"), nullptr);
    EXPECT_EQ(Script_isError, 0);
}

}  // namespace
