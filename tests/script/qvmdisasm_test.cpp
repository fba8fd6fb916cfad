/*
 * Tests the disassembler by building QVM instances over images written in memory, listing them to
 * a file and comparing the text byte for byte. Load packs code and tables through QVMFile_Write
 * into a buffer kept in images_ and creates an instance over it. TearDown detaches and deletes
 * every instance Load made. List disassembles into out.lst in the fixture's directory and reads it
 * back. Cases cover each operand form, clamping of the offset range, damaged code listed from
 * hand-filled instances, outputs that cannot be opened, and a round trip through the assembler.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/qvm.h"
#include "script/qvmasm.h"
#include "script/qvmdisasm.h"
#include "script/qvmfile.h"
#include "script/script_file_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vaq2test::FileExists;
using vaq2test::ReadFile;
using vaq2test::WriteFile;

class QVMDisAsmTest : public ScriptFileTest {
protected:
    // Each pImage points into a buffer owned by images_, so it is cleared before QVM_Delete; the
    // base TearDown runs only after every instance is gone.
    void TearDown() override {
        for (QVM* vm : vms_) {
            vm->pImage = nullptr;  // the images are the test's
            QVM_Delete(vm);
        }
        ScriptFileTest::TearDown();
    }
    // An instance over a file with the code and tables.
    QVM* Load(const Bytes& code, std::vector<const char*> identifiers = {}, std::vector<const char*> strings = {}) {
        QVMFileSource src{};
        src.tIdentifiers.nCount = int32_t(identifiers.size());
        src.tIdentifiers.azTexts = identifiers.data();
        src.tStrings.nCount = int32_t(strings.size());
        src.tStrings.azTexts = strings.data();
        src.pbCode = code.data();
        src.nCodeSize = uint32_t(code.size());
        // Growing images_ moves the inner vectors, and a moved vector keeps its heap buffer, so
        // images handed to earlier instances stay at the same address.
        images_.emplace_back(QVMFile_GetSize(src));
        QVMFile_Write(src, images_.back().data(), images_.back().size());
        QVM* vm = QVM_CreateFromBuffer(images_.back().data(), images_.back().size(), 0, 0);
        EXPECT_STREQ(QVM_GetLoadError(vm), "");
        vms_.push_back(vm);
        return vm;
    }
    // The default range runs from 0 to the largest int32_t, which the disassembler clamps to the
    // code, so the whole code is listed.
    std::string List(QVM* vm, int32_t first = 0, int32_t last = 0x7FFFFFFF) {
        EXPECT_EQ(QVMDisAsm_Disassemble("out.lst", vm, first, last), 0);
        return ReadFile(dir_.file("out.lst"));
    }

    std::vector<Bytes> images_{};
    std::vector<QVM*> vms_;
};

TEST_F(QVMDisAsmTest, ListsEveryOperandForm) {
    const Bytes code = {
        0x16,                                   // 00 PUSH1
        0x09, 0xFF,                             // 01 PUSHB -1
        0x0A, 0x00, 0x80,                       // 03 PUSHW -32768
        0x08, 0x40, 0x9C, 0x00, 0x00,           // 06 PUSH 40000
        0x0B, 0x00, 0x00, 0x00, 0x3F,           // 0B PUSHF 0.5
        0x0F, 0x00,                             // 10 PUSHSIB 0
        0x14, 0x01, 0x00,                       // 12 PUSHIIW 1
        0x0F, 0x05,                             // 15 PUSHSIB 5: no such string
        0x05, 0xE4, 0xFF, 0xFF, 0xFF,           // 17 BT -28 -> 0
        0x07, 0x07, 0x00, 0x00, 0x00,           // 1C CALL with seven arguments
        0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
        0x0B, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00,
        0x0C, 0x01, 0x01, 0x01, 0x01,           // 3D PUSHA: its operand lists as NOPs
        0x2B,                                   // 42 PLUS
        0x00,                                   // 43 BRK
    };
    // Identifier 1 resolves to "Door1.isOpen"; the single string holds a tab, quote, backslash, CR
    // and LF so every escape is checked.
    QVM* vm = Load(code, {"x", "Door1.isOpen"}, {"a\tb\"c\\d\r\n"});
    const std::string expected =
        "00000000:  PUSH1   \r\n"
        "00000001:  PUSHB   -1\r\n"
        "00000003:  PUSHW   -32768\r\n"
        "00000006:  PUSH    40000\r\n"
        "0000000B:  PUSHF   0.500000\r\n"
        "00000010:  PUSHSIB \"a\\tb\\\"c\\\\d\\r\\n\"\r\n"
        "00000012:  PUSHIIW Door1.isOpen\r\n"
        "00000015:  PUSHSIB \r\n"
        "00000017:  BT      @00000000\r\n"
        "0000001C:  CALL    (@00000000, @00000001, @00000003, @00000006, @0000000B, \r\n"
        "                    @00000010, @00000012)\r\n"
        "0000003D:  PUSHA   \r\n"
        "0000003E:  NOP     \r\n"
        "0000003F:  NOP     \r\n"
        "00000040:  NOP     \r\n"
        "00000041:  NOP     \r\n"
        "00000042:  PLUS    \r\n"
        "00000043:  BRK     \r\n";
    // BT sits at 0x17 and is 5 bytes long, so its target is 0x1C - 28 = 0; CALL at 0x1C holds 5 +
    // 7 * 4 = 33 bytes and ends at 0x3D, and its arguments wrap after the fifth. PUSHSIB 5 lists
    // no operand because only one string exists.
    EXPECT_EQ(List(vm), expected);
}

TEST_F(QVMDisAsmTest, OffsetsAreHeldToTheCode) {
    QVM* vm = Load({0x16, 0x00});  // PUSH1, BRK
    const std::string both = "00000000:  PUSH1   \r\n00000001:  BRK     \r\n";
    struct Case {
        int32_t first, last;
        std::string listing;
    };
    // -5..1000 is clamped to both ends; 1..0 still lists the instruction at offset 1; a start past
    // the code lists nothing.
    const Case cases[] = {
        {0, 2, both},
        {-5, 1000, both},
        {0, 1, "00000000:  PUSH1   \r\n"},
        {1, 0, "00000001:  BRK     \r\n"},  // at least one instruction
        {7, 9, ""},                       // nothing at the code's end
    };
    for (const Case& c : cases) EXPECT_EQ(List(vm, c.first, c.last), c.listing) << c.first << ".." << c.last;
}

TEST_F(QVMDisAsmTest, DamagedCodeEndsTheListingWithoutReadingPastIt) {
    // Code the loader would refuse, listed from an instance filled by hand.
    struct Case {
        const char* name;
        Bytes code;
        std::string listing;
    };
    // CALL declares two 4-byte arguments, needing 13 bytes where only 9 exist; PUSHS at 0 spans
    // its opcode, "hi" and the terminator, so the next instruction starts at 4.
    const Case cases[] = {
        {"byte above 48", {0x01, 0x31, 0x01}, "00000000:  NOP     \r\n00000001:  ILLEGAL\r\n"},
        {"cut operand", {0x08, 0x01, 0x02}, "00000000:  PUSH    \r\n"},
        {"call table past the end", {0x07, 0x02, 0, 0, 0, 0, 0, 0, 0}, "00000000:  CALL    \r\n"},
        {"inline string", {0x0D, 'h', 'i', 0, 0x11, 'x', '.', 'y', 0},
         "00000000:  PUSHS   \"hi\"\r\n00000004:  PUSHI   x.y\r\n"},
        {"inline text without its end", {0x0D, 'h', 'i'}, "00000000:  PUSHS   \r\n"},
    };
    for (const Case& c : cases) {
        // Value-initialized with only code and size set; it never enters vms_, so TearDown does
        // not delete it.
        QVM vm{};
        vm.pbCode = c.code.data();
        vm.nCodeSize = uint32_t(c.code.size());
        EXPECT_EQ(List(&vm), c.listing) << c.name;
    }
}

TEST_F(QVMDisAsmTest, NothingIsWrittenWhenTheOutputCannotBeOpened) {
    QVM* vm = Load({0x00});
    // Writing taken/x makes "taken" a directory, so the listing cannot be opened under that name.
    WriteFile(dir_.file("taken/x"), "");
    // The return value is 0 here as well, so the test can only check that no file appears outside
    // the directory.
    EXPECT_EQ(QVMDisAsm_Disassemble("taken", vm, 0, 1), 0);
    EXPECT_EQ(QVMDisAsm_Disassemble("LOCAL:../outside.lst", vm, 0, 1), 0);
    EXPECT_FALSE(FileExists(dir_.file("../outside.lst")));
}

// Appends each assembler error to the vector passed as context.
void Collect(const char* text, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(text); }

TEST_F(QVMDisAsmTest, ListingAssemblesBackToTheSameCode) {
    std::vector<std::string> errors;
    QVMAsm_SetErrorCallback(Collect, &errors);
    // Exercises labels, escaped text, integers needing different widths, a real, an identifier, a
    // seven-argument call and branches both forward and back.
    WriteFile(dir_.file("in.qas"),
              "top: PUSH x PUSH \"tab\\there \\\"quoted\\\" back\\\\slash\" PUSH 300 PUSH -70000 PUSHF 2.500000\n"
              "PUSH Door1.isOpen CALL (a, b, c, d, e, f, g) BRA end\n"
              "a: b: c: d: e: f: g: PUSH 1 BF top BRK\n"
              "end: ASSIGN POP BRK\n");
    ASSERT_EQ(QVMAsm_Assemble("first.qvm", "in.qas", nullptr), 0) << errors[0];
    QVM* first = QVM_Load("first.qvm", 0, 0);
    ASSERT_NE(first, nullptr);
    // The listing of the whole code must assemble to a file identical to the first, byte for byte.
    ASSERT_EQ(QVMDisAsm_Disassemble("first.lst", first, 0, int32_t(first->nCodeSize)), 0);
    ASSERT_EQ(QVMAsm_Assemble("second.qvm", "first.lst", nullptr), 0) << errors[0];
    EXPECT_EQ(ReadFile(dir_.file("second.qvm")), ReadFile(dir_.file("first.qvm")));
    QVM_Delete(first);
}

}  // namespace
