/*
 * Tests the bytecode assembler: text read from "in.qas" becomes a binary file, and each test
 * checks the bytes, the header and tables, the errors and progress messages, and the file left on
 * disk. Every assembly goes through Assemble, which rewrites the source and clears the error list.
 * Code then pulls the instruction stream out of the written file using the offsets in its header.
 * Errors and messages reach the two vectors through the callbacks set in SetUp, so a test can
 * compare the exact texts. Other tests load the output into the machine and run it, drive the
 * token reader alone, or use a device whose writes fail.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/pc_devstd.h"
#include "script/qvm.h"
#include "script/qvmasm.h"
#include "script/qvmfile.h"
#include "script/qvmopcode.h"
#include "script/script_file_fixture.h"
#include "script/token.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vaq2test::FileExists;
using vaq2test::ReadFile;
using vaq2test::WriteFile;

// The context is always one of the fixture's string vectors; each reported text becomes one
// element, so a test can compare the whole sequence in order.
void Collect(const char* text, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(text); }

// The assembler's errors and messages collected.
class QVMAsmTest : public ScriptFileTest {
protected:
    // Not cleared by SetUp, only by Assemble and by tests that call QVMAsm_Assemble themselves, so
    // it holds the errors of the latest assembly only.
    std::vector<std::string> errors_;
    std::vector<std::string> messages_;

    void SetUp() override {
        ScriptFileTest::SetUp();
        QVMAsm_SetErrorCallback(Collect, &errors_);
        QVMAsm_SetMessageCallback(Collect, &messages_);
    }
    // Assembles text from "in.qas" into output.
    int32_t Assemble(const std::string& text, const char* output = "out.qvm", const char* trailing = nullptr) {
        WriteFile(dir_.file("in.qas"), text);
        errors_.clear();
        return QVMAsm_Assemble(output, "in.qas", trailing);
    }
    // The instruction stream of the file at path.
    Bytes Code(const std::string& path = "out.qvm") {
        const std::string file = ReadFile(dir_.file(path));
        if (file.size() < QVM_HEADER_SIZE) return {};
        QVMHeader h;
        QVMHeader_Read(reinterpret_cast<const uint8_t*>(file.data()), &h);
        // The sum is taken in 64 bits so that a corrupt offset and size cannot wrap past the
        // file's size; a header that points outside the file gives an empty stream instead of
        // reading out of bounds.
        if (uint64_t(h.nCode) + h.nCodeSize > file.size()) return {};
        return Bytes(file.begin() + h.nCode, file.begin() + h.nCode + h.nCodeSize);
    }
};

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

Bytes Concat(Bytes a, const Bytes& b) {
    // Element by element: g++ 12 warns falsely on a range insert here.
    a.reserve(a.size() + b.size());
    for (uint8_t byte : b) a.push_back(byte);
    return a;
}

// Integers take the smallest form that holds them: one opcode alone for 0, 1 and -1, one byte for
// -128 to 127, two bytes for the 16-bit range, four bytes otherwise, all little-endian. Branch
// offsets count from the end of the 5-byte instruction: BRA @10 at address 0 gives 0x10 - 5 =
// 0x0B, and at 0x20 gives 0x10 - 0x25 = -21, which is 0xEB.
TEST_F(QVMAsmTest, PushesTakeTheShortestEncoding) {
    struct Case {
        const char* name;
        std::string text;
        Bytes code;
    };
    const Case cases[] = {
        {"lower-case push", "push 5", {0x09, 0x05}},
        {"zero", "PUSH 0", {0x15}},
        {"one", "PUSHB 1", {0x16}},
        {"minus one", "PUSH -1", {0x17}},
        {"byte range ends", "PUSH -128 PUSH 127", {0x09, 0x80, 0x09, 0x7F}},
        {"word", "PUSH 128", {0x0A, 0x80, 0x00}},
        {"word range end", "PUSHW -32768", {0x0A, 0x00, 0x80}},
        {"long", "PUSH 40000", {0x08, 0x40, 0x9C, 0x00, 0x00}},
        {"held to 32 bits", "PUSH 99999999999", {0x08, 0xFF, 0xFF, 0xFF, 0x7F}},
        {"real one runs as integer", "PUSHF 1.000000", {0x16}},
        {"real minus one", "PUSHF -1.0", {0x17}},
        {"real", "PUSHF 0.500000", {0x0B, 0x00, 0x00, 0x00, 0x3F}},
        {"real read to nearest", "PUSHF 0.100000", {0x0B, 0xCD, 0xCC, 0xCC, 0x3D}},
        {"string", "PUSHSI \"a\"", {0x0F, 0x00}},
        {"identifier", "PUSHII x", {0x13, 0x00}},
        {"call without arguments", "CALL ()", {0x07, 0x00, 0x00, 0x00, 0x00}},
        {"bare opcodes", "nop BRK add Assign pusha blk illegal", {0x01, 0x00, 0x19, 0x2A, 0x0C, 0x2F, 0x30}},
        {"branch to an address", "BRA @00000010", {0x03, 0x0B, 0x00, 0x00, 0x00}},
        {"branch back from 0x20", Repeat("NOP ", 32) + "BRA @00000010",
         Concat(Bytes(32, 0x01), {0x03, 0xEB, 0xFF, 0xFF, 0xFF})},
        {"hex digits of either case", "BT @1a BF @1A", {0x05, 0x15, 0, 0, 0, 0x04, 0x10, 0, 0, 0}},
    };
    // Each case reuses "out.qvm", so Code always reads the file from this case's assembly.
    for (const Case& c : cases) {
        EXPECT_EQ(Assemble(c.text), 0) << c.name;
        EXPECT_EQ(Code(), c.code) << c.name;
    }
}

TEST_F(QVMAsmTest, FileCarriesTablesInFirstUseOrderAndTheTrailingText) {
    const std::string longText(600, 'q');
    const std::string longName = "n" + std::string(300, 'x');
    ASSERT_EQ(Assemble("PUSH b PUSH \"s\" PUSH a PUSH \"a\\tb\" PUSH b PUSH \"s\" PUSH \"\\\"\\\\\\q\"\n"
                       "PUSH \"" + longText + "\" PUSH " + longName + " BRK",
                       "out.qvm", "Hello, world!"),
              0);
    const std::string file = ReadFile(dir_.file("out.qvm"));
    ASSERT_GE(file.size(), QVM_HEADER_SIZE);
    QVMHeader h;
    QVMHeader_Read(reinterpret_cast<const uint8_t*>(file.data()), &h);
    EXPECT_EQ(std::string(h.acMagic, 4), "VANE");
    EXPECT_EQ(h.nKind, 8u);
    EXPECT_EQ(h.nVersion, 7);
    EXPECT_EQ(h.nDataStackSize, 0u);
    EXPECT_EQ(h.nValueEntries, 0u);
    // Identifiers first, right after the header; then strings, code, text.
    EXPECT_EQ(h.nIdentifierOffsetTable, 64u);
    EXPECT_LT(h.nIdentifierTexts, h.nStringOffsetTable);
    EXPECT_LT(h.nStringTexts, h.nCode);
    // The trailing text is appended after the code and ends with a terminator, which the STREQ on
    // c_str relies on.
    EXPECT_EQ(h.nTrailingText, h.nCode + h.nCodeSize);
    EXPECT_STREQ(file.c_str() + h.nTrailingText, "Hello, world!");
    EXPECT_EQ(Code(), (Bytes{0x13, 0x00, 0x0F, 0x00, 0x13, 0x01, 0x0F, 0x01, 0x13, 0x00, 0x0F, 0x00, 0x0F, 0x02,
                             0x0F, 0x03, 0x13, 0x02, 0x00}));

    // The buffer belongs to the std::string, so pImage is cleared before QVM_Delete to keep it
    // from being freed.
    QVM* vm = QVM_CreateFromBuffer(file.data(), file.size(), 0, 0);
    EXPECT_STREQ(QVM_GetLoadError(vm), "");
    ASSERT_EQ(vm->tIdentifiers.nCount, 3);
    ASSERT_EQ(vm->tStrings.nCount, 4);
    EXPECT_STREQ(QVM_GetIdentifier(vm, 0), "b");
    EXPECT_STREQ(QVM_GetIdentifier(vm, 1), "a");
    EXPECT_EQ(QVM_GetIdentifier(vm, 2), longName);
    EXPECT_STREQ(QVM_GetString(vm, 0), "s");
    EXPECT_STREQ(QVM_GetString(vm, 1), "a\tb");
    EXPECT_STREQ(QVM_GetString(vm, 2), "\"\\q");
    EXPECT_EQ(QVM_GetString(vm, 3), longText);
    vm->pImage = nullptr;  // the image is the test's
    QVM_Delete(vm);
}

// A label is resolved only after the whole text is read, so the forward label down works too. CALL
// writes a 4-byte argument count and then one 4-byte address per argument, so the CALL at 6 fills
// 17 bytes and BRA starts at 23.
TEST_F(QVMAsmTest, LabelsArePatchedAfterThePass) {
    // BF forward, BRA backward, and a call whose arguments are labels and an address.
    ASSERT_EQ(Assemble("top: PUSH1 BF down\n"
                       "CALL (top, down, @00000003)\n"
                       "BRA top\n"
                       "down: BRK\n"),
              0);
    // BF at 1 ends at 6, and 6 + 22 = 28, where down is. BRA at 23 ends at 28, and 28 - 28 = 0,
    // where top is.
    const Bytes expected = {0x16,                          // 0: PUSH1
                            0x04, 0x16, 0, 0, 0,           // 1: BF +22 -> 28
                            0x07, 3, 0, 0, 0,              // 6: CALL, count patched to 3
                            0, 0, 0, 0, 28, 0, 0, 0, 3, 0, 0, 0,
                            0x03, 0xE4, 0xFF, 0xFF, 0xFF,  // 23: BRA -28 -> 0
                            0x00};                         // 28: BRK
    EXPECT_EQ(Code(), expected);
}

TEST_F(QVMAsmTest, EachAssemblyStartsWithEmptyTables) {
    ASSERT_EQ(Assemble("a: PUSHI x PUSHI y PUSHS \"s\" BRA a"), 0);
    // Labels, identifiers and strings of the file before are gone.
    EXPECT_EQ(Assemble("PUSHI y PUSHS \"t\" BRA a"), 1);
    // The reported PC is the operand's address: BRA sits at 4 after two 2-byte pushes, so its
    // operand is at 5.
    EXPECT_EQ(errors_, std::vector<std::string>{"Unknown label 'a' at PC:00000005\n"});
    ASSERT_EQ(Assemble("PUSHI y PUSHS \"t\" a: BRA a"), 0);
    // The label now sits at 4, where BRA is, so the offset is 4 - 9 = -5.
    EXPECT_EQ(Code(), (Bytes{0x13, 0x00, 0x0F, 0x00, 0x03, 0xFB, 0xFF, 0xFF, 0xFF}));
    // Many assemblies, enough for the removed labels to fill the table's
    // slots several times over, still resolve every label.
    std::string text;
    // Each line is a 5-byte BRA, so the code is 2500 bytes. The first branch, at 0, goes to L499
    // at 2495 and is stored as 2495 - 5.
    for (int i = 0; i < 500; ++i) text += "L" + std::to_string(i) + ": BRA L" + std::to_string(499 - i) + "\n";
    for (int round = 0; round < 100; ++round) {
        ASSERT_EQ(Assemble(text), 0) << round;
        const Bytes code = Code();
        ASSERT_EQ(code.size(), 2500u);
        int32_t offset;
        std::memcpy(&offset, &code[1], 4);
        EXPECT_EQ(offset, 499 * 5 - 5) << round;
    }
}

// One label per bucket: the assembler refuses the label named in the error. The following small
// assembly shows that a failed assembly still leaves the table usable.
TEST_F(QVMAsmTest, MoreLabelsThanTheTableHoldsAreAnError) {
    std::string text;
    // Nine characters per label cover "L", the digits and ": ".
    text.reserve(size_t(QVMASM_LABEL_BUCKETS) * 9);
    for (uint32_t i = 0; i < QVMASM_LABEL_BUCKETS; ++i) text += "L" + std::to_string(i) + ": ";
    EXPECT_EQ(Assemble(text + "BRK"), 1);
    EXPECT_EQ(errors_, std::vector<std::string>{"Too many labels: 'L77002'"});
    ASSERT_EQ(Assemble("a: BRA a"), 0);
}

TEST_F(QVMAsmTest, ListingsAndStrayTokensAreSkipped) {
    // Address labels of a listing, stray numbers, strings, punctuation and
    // comments are no instructions.
    ASSERT_EQ(Assemble("00000000:  PUSHB   5 // five\r\n"
                       "00000002:  BRK\n"
                       "7 \"x\" , ( ) 1.5 @10 0x1F NOP\n"),
              0);
    // Of the whole text only PUSHB 5, BRK and the final NOP become code.
    EXPECT_EQ(Code(), (Bytes{0x09, 0x05, 0x00, 0x01}));
}

TEST_F(QVMAsmTest, ReportsProgressThroughTheMessageHook) {
    ASSERT_EQ(Assemble("BRK"), 0);
    EXPECT_EQ(messages_, (std::vector<std::string>{"Initialising parser.\n", "Assembling\n", "Patching code\n",
                                                   "Cleaning up\n"}));
}

// Repeat(text, n): the text n times.
ScriptValue RepeatText(ScriptContext, ScriptArgs* args) {
    // Static, so the returned text stays valid after the function returns; each call overwrites
    // it.
    static char out[64];
    char text[16];
    Script_EvalArgString(args, 0, text, sizeof text);
    out[0] = 0;
    // The loop adds a copy only while one more copy and the terminator still fit in out, so a
    // large count is cut short, not overrun.
    for (int32_t n = Script_EvalArgInt(args, 1); n > 0 && std::strlen(out) + std::strlen(text) < sizeof out; --n)
        std::strcat(out, text);
    return ScriptValue_Text(out);
}

// CALL's arguments are addresses of small blocks that each end in BRK; BRA over skips the blocks
// in the straight run. The expected values follow from the text: 2 + 3 * 40000 = 120002, and
// "a\tb" is repeated 1 + 2 = 3 times.
TEST_F(QVMAsmTest, AssembledFileRunsOnTheMachine) {
    int32_t x = 0, i = -5;
    double f = 0.0;
    char s[32] = "";
    Script_RegisterInt("x", &x);
    Script_RegisterInt("i", &i);
    Script_RegisterFloat("f", &f);
    Script_RegisterString("s", s, sizeof s);
    Script_RegisterStringFunction("Repeat", RepeatText, 0, 2);
    // x = 2 + 3 * 40000; f = 0.5; s = Repeat("a\tb", 1 + 2); a loop counting i from 0 up to 7.
    const char* text =
        "  PUSH x PUSH 2 PUSH 3 PUSH 40000 MUL ADD ASSIGN POP\n"
        "  PUSH f PUSHF 0.500000 ASSIGN POP\n"
        "  PUSH s PUSH Repeat CALL (arg0, arg1) BRA over\n"
        "arg0: PUSH \"a\\tb\" BRK\n"
        "arg1: PUSH 1 PUSH 2 ADD BRK\n"
        "over: ASSIGN POP\n"
        "  PUSH i PUSH 0 ASSIGN POP\n"
        "loop: PUSH i PUSH 7 LT BF done\n"
        "  PUSH i PUSH i PUSH 1 ADD ASSIGN POP BRA loop\n"
        "done: BRK\n";
    ASSERT_EQ(Assemble(text), 0) << (errors_.empty() ? "" : errors_[0]);
    QVM* vm = QVM_Load("out.qvm", 0, 0);
    ASSERT_NE(vm, nullptr);
    EXPECT_STREQ(QVM_GetLoadError(vm), "");
    // A nonzero result means the run stopped, and zMessage then says why; it is streamed only if
    // the check fails.
    EXPECT_EQ(QVM_Execute(vm), 0u) << vm->zMessage;
    EXPECT_EQ(x, 120002);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(f, 0.5);
    EXPECT_STREQ(s, "a\tba\tba\tb");
    QVM_Delete(vm);
}

// The return value is the number of errors. In "BRA x CALL (x, y)" the reported PCs are the
// operand addresses: 1 for BRA, and 0x0a and 0x0e for the CALL arguments after its count at 6 to
// 9.
TEST_F(QVMAsmTest, ErrorsAreCountedAndWriteNothing) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"unknown mnemonic", "PUSH0 FOO BRK", {"Unknown opcode: FOO\n"}},
        {"unknown long name", "NOP Door1.isOpen", {"Unknown opcode: Door1.isOpen\n"}},
        {"duplicate label", "a: NOP a: NOP", {"Duplicate label: 'a'"}},
        {"label never defined", "BRA x CALL (x, y)",
         {"Unknown label 'x' at PC:00000001\n", "Unknown label 'x' at PC:0000000a\n",
          "Unknown label 'y' at PC:0000000e\n"}},
        {"hex operand", "PUSH 0x10", {"Wrong operand for PUSH: '0x10'\n"}},
        {"operand missing at the end", "NOP PUSH", {"Missing operand for PUSH at the end of the input.\n"}},
        {"branch to a number", "BRA 16", {"Wrong operand for BRA: '16'\n"}},
        {"address with a non-hex digit", "BRA @00G0", {"Wrong operand for BRA: '@00G0'\n"}},
        {"call without parenthesis", "CALL a", {"Wrong operand for CALL: 'a'\n"}},
        {"call argument missing", "CALL (a,)", {"Wrong operand for CALL: ')'\n"}},
        {"call not closed", "CALL (a b)", {"Wrong operand for CALL: 'b'\n"}},
        {"call cut off", "CALL (a,", {"Missing operand for CALL at the end of the input.\n"}},
        {"character no token takes", "NOP\nNOP % NOP", {"Syntax error in line 2.\n"}},
        {"unclosed string", "PUSH \"abc", {"Syntax error in line 1.\n"}},
        {"line without a blank to cut", "NOP " + std::string(3000, 'a'), {"Syntax error in line 1.\n"}},
    };
    for (const Case& c : cases) {
        // Writing "previous" first lets the check below show that a failed assembly leaves the old
        // output untouched.
        WriteFile(dir_.file("out.qvm"), "previous");
        EXPECT_EQ(Assemble(c.text), int32_t(c.errors.size())) << c.name;
        EXPECT_EQ(errors_, c.errors) << c.name;
        EXPECT_EQ(ReadFile(dir_.file("out.qvm")), "previous") << c.name;
        // qvmbin.tmp is the temporary file that the assembler writes before it replaces the
        // output.
        EXPECT_FALSE(FileExists(dir_.file("qvmbin.tmp"))) << c.name;
    }
}

TEST_F(QVMAsmTest, SuccessReplacesThePreviousOutputBesideIt) {
    WriteFile(dir_.file("sub/dir/out.qvm"), "previous");
    // The "LOCAL:" prefix names a file device; the output and its temporary file both resolve
    // under the test directory.
    ASSERT_EQ(Assemble("PUSH1 BRK", "LOCAL:sub/dir/out.qvm"), 0);
    EXPECT_EQ(Code("sub/dir/out.qvm"), (Bytes{0x16, 0x00}));
    EXPECT_FALSE(FileExists(dir_.file("sub/dir/qvmbin.tmp")));
    EXPECT_FALSE(FileExists(dir_.file("qvmbin.tmp")));
    // The temporary file is made in the output's directory: where it cannot
    // be made, nothing is assembled and the output stays.
    WriteFile(dir_.file("sub/dir/qvmbin.tmp/blocker"), "");
    EXPECT_EQ(Assemble("BRK", "LOCAL:sub/dir/out.qvm"), 1);
    EXPECT_EQ(errors_, (std::vector<std::string>{"Failed to create temporary file 'LOCAL:sub/dir/qvmbin.tmp'."}));
    EXPECT_EQ(Code("sub/dir/out.qvm"), (Bytes{0x16, 0x00}));
}

TEST_F(QVMAsmTest, MissingSourceAndUnwritableOutput) {
    errors_.clear();
    EXPECT_EQ(QVMAsm_Assemble("out.qvm", "none.qas", nullptr), 1);
    EXPECT_EQ(errors_, (std::vector<std::string>{"Failed to load assembler source file: 'none.qas'"}));
    EXPECT_FALSE(FileExists(dir_.file("out.qvm")));
    // The output's name is taken by a directory: the finished file cannot replace it.
    WriteFile(dir_.file("taken.qvm/x"), "");
    EXPECT_EQ(Assemble("BRK", "taken.qvm"), 1);
    EXPECT_EQ(errors_, (std::vector<std::string>{"Failed to open file 'taken.qvm' for writing."}));
    EXPECT_FALSE(FileExists(dir_.file("qvmbin.tmp")));
}

// Reports that no bytes were written, whatever the request was.
int32_t FailWrite(int32_t, File*, const void*, int32_t) { return 0; }

// A standard device whose writes all go through FailWrite, so each write comes up short.
int32_t NewFullDevice(const char* name) {
    const int32_t id = devSTD_NewDevice(name);
    File_SetDeviceWriteCallback(id, FailWrite);
    return id;
}

TEST_F(QVMAsmTest, ShortTemporaryFileIsAnErrorNotAStop) {
    // A device whose writes fail, as on a full disk.
    ASSERT_NE(File_NewDevice("FULL:", NewFullDevice), 0);
    WriteFile(dir_.file("out.qvm"), "previous");
    // The size check after writing catches the short file: the run is counted as one error, the
    // old output stays, and the temporary file is removed.
    EXPECT_EQ(Assemble("PUSH 5 BRK", "FULL:out.qvm"), 1);
    EXPECT_EQ(errors_, (std::vector<std::string>{
                           "INTERNAL ERROR: QVMAsm bin file size does not match computed program size!!!"}));
    EXPECT_EQ(ReadFile(dir_.file("out.qvm")), "previous");
    EXPECT_FALSE(FileExists(dir_.file("qvmbin.tmp")));
}

// With no error hook, the first error ends the process with exit code 1. EXPECT_EXIT runs the call
// in a child process and matches the message on stderr.
TEST_F(QVMAsmTest, ErrorWithoutAHookStopsTheProgram) {
    QVMAsm_SetErrorCallback(nullptr, nullptr);
    WriteFile(dir_.file("in.qas"), "FOO");
    EXPECT_EXIT(QVMAsm_Assemble("out.qvm", "in.qas", nullptr), testing::ExitedWithCode(1), "Unknown opcode: FOO");
}

// Patterns are tried in the order added. A match from a pattern whose last argument is 1 ends the
// search; otherwise a later pattern that matches as long or longer takes the place of the earlier
// match. So "aa" gives kind 4, not 3, and at "bb" pattern "b" stops the search before "[a-z]+" is
// tried.
TEST_F(QVMAsmTest, TokenReaderTakesTheLongestMatchUntilAFinalPattern) {
    QVMParserPatternList* list = QVMParserPatternList_Alloc();
    QVMParserPatternList_AddToken(list, "[a-", 1, 1);  // does not compile: dropped
    QVMParserPatternList_AddToken(list, " +", 2, 1);
    QVMParserPatternList_AddToken(list, "a+", 3, 0);
    QVMParserPatternList_AddToken(list, "b", 5, 1);       // chosen: the search stops
    QVMParserPatternList_AddToken(list, "[a-z]+", 4, 0);  // as long or longer: wins
    // Only four remain because the pattern that fails to compile is not added.
    EXPECT_EQ(List_Length(&list->tPatterns), 4);
    const char text[] = "aa ab\nbb";
    InputStream stream;
    InputStream_AllocLine(&stream, text, sizeof text - 1);
    QVMParser reader;
    QVMParser_Alloc(&reader, list, &stream);
    QVMParserToken token;
    QVMParserToken_Init(&token);
    std::vector<std::pair<int32_t, std::string>> read;
    while (QVMParser_GetToken(&token, &reader)) {
        read.emplace_back(token.nKind, token.zText);
        // PutToken pushes the first token back, so the next GetToken returns "aa" again; that is
        // why it appears twice.
        if (read.size() == 1) QVMParser_PutToken(&reader, &token);  // read again next
    }
    EXPECT_EQ(read, (std::vector<std::pair<int32_t, std::string>>{
                        {4, "aa"}, {4, "aa"}, {2, " "}, {4, "ab"}, {5, "b"}, {5, "b"}}));
    EXPECT_FALSE(reader.isBadInput);
    QVMParserToken_DeAlloc(&token);
    QVMParser_DeAlloc(&reader);
    InputStream_DeAlloc(&stream);
    QVMParserPatternList_DeAlloc(list);
}

}  // namespace
