/*
 * Tests the QVM bytecode machine: loading and checking files, stack limits, each operation,
 * assignments, branches, calls and symbol rebinding. Program is a small assembler whose File()
 * writes code and identifier and string tables through QVMFile_Write. QVMTest keeps every file
 * image alive in images_, since an instance points into its image, deletes the instances it made
 * and reads results off the value stack with TopOf. QVMCallTest adds script functions that log how
 * their argument blocks are read, since a block runs again each time it is read. QVMFusedTest runs
 * each program whole and again one instruction at a time through the opcode table, and requires
 * the same variables, errors and stacks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/file.h"
#include "foundation/heap_fixture.h"
#include "foundation/ldebug.h"
#include "foundation/resource.h"
#include "script/qvm.h"
#include "script/qvmopcode.h"
#include "script/script.h"
#include "script/script_file_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Hand assembler for test programs: code plus the identifier and string tables.
struct Program {
    // Identifier and string tables; IndexOf reuses the entry of a repeated text, so each distinct
    // text gets one index.
    std::vector<std::string> identifiers;
    std::vector<std::string> strings;
    Bytes code;
    // Header fields; 0 lets the instance fall back to its defaults.
    uint32_t dataStackSize = 0;
    uint32_t valueEntries = 0;
    // Null writes no trailing text.
    const char* trailingText = nullptr;

    // Offset of the next byte, used as a branch target and as an argument block's address.
    uint32_t Here() const { return uint32_t(code.size()); }
    Program& Op(uint8_t op) {
        code.push_back(op);
        return *this;
    }
    Program& Raw(const Bytes& bytes) {
        code.insert(code.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Written through QVM_WriteU32, the same helper the tests use to patch header words.
    Program& U32(uint32_t v) {
        uint8_t b[4];
        QVM_WriteU32(b, v);
        return Raw(Bytes(b, b + 4));
    }
    // The encoder picks the push form and returns its length, at most the five bytes of the
    // buffer.
    Program& Int(int32_t v) {
        uint8_t b[5];
        return Raw(Bytes(b, b + QVMOpCode_EncodePushInteger(v, b)));
    }
    Program& Real(float v) {
        uint8_t b[5];
        return Raw(Bytes(b, b + QVMOpCode_EncodePushReal(v, b)));
    }
    // A linear search; an unseen text is appended, so the first text gets index 0.
    static uint32_t IndexOf(std::vector<std::string>& table, const std::string& text) {
        for (size_t i = 0; i < table.size(); ++i) {
            if (table[i] == text) return uint32_t(i);
        }
        table.push_back(text);
        return uint32_t(table.size() - 1);
    }
    Program& Id(const std::string& name) {
        uint8_t b[5];
        return Raw(Bytes(b, b + QVMOpCode_EncodePushIdentifier(IndexOf(identifiers, name), b)));
    }
    Program& Str(const std::string& text) {
        uint8_t b[5];
        return Raw(Bytes(b, b + QVMOpCode_EncodePushString(IndexOf(strings, text), b)));
    }
    // Branch with its operand patched later by Land.
    uint32_t Branch(uint8_t op) {
        // The returned offset is that of the branch opcode; its four-byte operand follows at +1.
        uint32_t at = Here();
        Op(op).U32(0);
        return at;
    }
    void Land(uint32_t branch) { Land(branch, Here()); }
    // The operand is relative to the end of the five-byte branch: a branch at 10 landing at 20
    // stores 5, and a branch landing on itself stores -5, an endless loop.
    void Land(uint32_t branch, uint32_t target) { QVM_WriteU32(&code[branch + 1], target - (branch + 5)); }
    // name(args...) as the compiler lays it out: the argument blocks follow the
    // call, each ending in BRK, and a BRA jumps over them.
    Program& Call(const std::string& name, const std::vector<std::function<void(Program&)>>& args) {
        // Pushes the name, then CALL with the count and one four-byte slot per argument; the slots
        // get absolute block offsets, unlike branch operands, which are relative.
        Id(name);
        uint32_t call = Here();
        Op(QVM_OP_CALL).U32(uint32_t(args.size()));
        for (size_t i = 0; i < args.size(); ++i) U32(0);
        uint32_t over = Branch(QVM_OP_BRA);
        for (size_t i = 0; i < args.size(); ++i) {
            // Slot i lies past the opcode and the count, at call + 5 + 4i.
            QVM_WriteU32(&code[call + 5 + 4 * i], Here());
            args[i](*this);
            Op(QVM_OP_BRK);
        }
        Land(over);
        return *this;
    }
    // name = value; as a statement.
    Program& Set(const std::string& name, const std::function<void(Program&)>& value) {
        Id(name);
        value(*this);
        // The value ASSIGN leaves is popped, so a statement leaves nothing behind.
        return Op(QVM_OP_ASSIGN).Op(QVM_OP_POP);
    }

    Bytes File(bool stringsFirst = false) const {
        // The pointer arrays borrow the std::string texts; they need to last only until
        // QVMFile_Write has written them out.
        std::vector<const char*> ids, strs;
        for (const std::string& s : identifiers) ids.push_back(s.c_str());
        for (const std::string& s : strings) strs.push_back(s.c_str());
        QVMFileSource src{};
        src.tIdentifiers.nCount = int32_t(ids.size());
        src.tIdentifiers.azTexts = ids.data();
        src.tStrings.nCount = int32_t(strs.size());
        src.tStrings.azTexts = strs.data();
        src.pbCode = code.data();
        src.nCodeSize = uint32_t(code.size());
        src.nDataStackSize = dataStackSize;
        src.nValueEntries = valueEntries;
        src.zTrailingText = trailingText;
        src.isStringsFirst = stringsFirst;
        // The buffer is sized by QVMFile_GetSize for the same source, then filled.
        Bytes out(QVMFile_GetSize(src));
        QVMFile_Write(src, out.data(), out.size());
        return out;
    }
};

// One decoded stack value: for numbers the same 32-bit word fills both integer and real, and only
// the member matching the type means anything.
struct QVMTestTop {
    int32_t type;
    int32_t integer;
    float real;
    std::string text;
};

// Checks the value left on top against the expected type and member.
void ExpectValue(const QVMTestTop& t, int32_t type, int32_t integer, float real, const std::string& text,
                 const char* name) {
    EXPECT_EQ(t.type, type) << name;
    switch (type) {
    case QVM_TYPE_INTEGER: EXPECT_EQ(t.integer, integer) << name; break;
    case QVM_TYPE_REAL: EXPECT_EQ(t.real, real) << name; break;
    case QVM_TYPE_STRING: EXPECT_EQ(t.text, text) << name; break;
    default: break;
    }
}

class QVMTest : public ScriptFileTest {
protected:
    void SetUp() override {
        ScriptFileTest::SetUp();
        // Each test starts with the script error flag clear.
        Script_isError = 0;
    }
    void TearDown() override {
        // Instances are deleted before the base fixture tears down.
        for (QVM* vm : vms_) QVM_Delete(vm);
        ScriptFileTest::TearDown();
    }
    // The instance keeps pointing into the image: the fixture keeps both.
    QVM* Create(const Bytes& file, uint32_t dataStack = 0, uint32_t entries = 0) {
        // A std::list keeps each stored image where it is as more are added, so earlier instances
        // keep valid pointers.
        images_.push_back(file);
        // Stack sizes of 0 leave the choice to the header or the defaults.
        QVM* vm = QVM_CreateFromBuffer(images_.back().data(), images_.back().size(), dataStack, entries);
        vms_.push_back(vm);
        return vm;
    }
    QVM* Create(const Program& p) { return Create(p.File()); }
    uint32_t Run(const Program& p) {
        // The instance is kept in vm_ for the checks after the run.
        vm_ = Create(p);
        return QVM_Execute(vm_);
    }
    using Top = QVMTestTop;
    // The value left on top of the stack of the last run.
    Top TopOf(QVM* vm) {
        Top t{};
        uintptr_t v = 0;
        // An empty Top, with type 0, comes back when nothing can be popped.
        if (!QVM_Pop(vm, &v, &t.type)) return t;
        // Text and name values are pointers to their characters; other values carry an integer or
        // a float's bits in their low 32 bits.
        if (t.type == QVM_TYPE_STRING || t.type == QVM_TYPE_NAME) {
            t.text = reinterpret_cast<const char*>(v);
        } else {
            t.integer = int32_t(uint32_t(v));
            uint32_t w = uint32_t(v);
            std::memcpy(&t.real, &w, 4);
        }
        return t;
    }

    // Each case pushes its operands, applies the operation and looks at what
    // is left: the result, or on an error the operands where they were.
    template <typename Cases>
    void CheckOperations(const Cases& cases) {
        for (const auto& c : cases) {
            Program p;
            c.left(p);
            if (c.right) c.right(p);
            // The operation is the second-to-last byte, just before the BRK, which is why an error
            // is expected at nCodeSize - 2.
            p.Op(c.op).Op(QVM_OP_BRK);
            EXPECT_EQ(Run(p), c.error) << c.name;
            EXPECT_FALSE(Script_isError) << c.name;
            if (c.error) {
                // nTypeCapacity - nTSP is the number of values on the stack, which grows down from
                // its capacity: an error leaves both operands, or one for a unary operation.
                EXPECT_EQ(vm_->nTypeCapacity - vm_->nTSP, c.right ? 2 : 1) << c.name;
                EXPECT_EQ(uint32_t(vm_->nErrorPosition), vm_->nCodeSize - 2) << c.name;
                continue;
            }
            // A success leaves only the result.
            EXPECT_EQ(vm_->nTypeCapacity - vm_->nTSP, 1) << c.name;
            ExpectValue(TopOf(vm_), c.type, c.integer, c.real, c.text, c.name);
        }
    }

    std::list<Bytes> images_;
    std::vector<QVM*> vms_;
    QVM* vm_ = nullptr;
};

using Emit = std::function<void(Program&)>;
// Emitters let a case name the push that builds an operand before any Program exists.
Emit PushInt(int32_t v) {
    return [v](Program& p) { p.Int(v); };
}
Emit PushReal(float v) {
    return [v](Program& p) { p.Real(v); };
}
Emit PushStr(const std::string& s) {
    return [s](Program& p) { p.Str(s); };
}
Emit PushId(const std::string& s) {
    return [s](Program& p) { p.Id(s); };
}

TEST_F(QVMTest, HandBuiltFileSetsARealVariable) {
    // x = 0.5; with identifier "x" and the code PUSHIIB 0, PUSHF 0.5, ASSIGN, POP, BRK.
    const Bytes file = {
        'V', 'A', 'N', 'E', 8, 0, 0, 0, 7, 0, 0, 0,  // magic, kind, version
        64, 0, 0, 0, 68, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0,  // identifiers: table, texts, count, size
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // no strings
        70, 0, 0, 0, 10, 0, 0, 0,                          // code, code size
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                // default stacks, no trailing text
        0, 0, 0, 0, 'x', 0,                                // identifier table and text
        0x13, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x3F, 0x2A, 0x18, 0x00,
    };
    // Registered as a real, so the stored 0.5 can be compared exactly.
    double x = 0.0;
    Script_RegisterFloat("x", &x);
    ASSERT_TRUE(QVM_IsQVM(file.data(), file.size()));
    QVM* vm = Create(file);
    EXPECT_STREQ(QVM_GetLoadError(vm), "");
    EXPECT_EQ(QVM_Execute(vm), 0u);
    EXPECT_EQ(x, 0.5);
    EXPECT_EQ(vm->nPC, 9);  // on the BRK
    // The POP left the value stack empty, and a file with no trailing text gives "" rather than
    // null.
    EXPECT_EQ(vm->nTSP, vm->nTypeCapacity);
    EXPECT_STREQ(QVM_GetTrailingText(vm), "");
}

// Execution stops on the BRK without moving past it, so nPC stays 0 and isBreak is set.
TEST_F(QVMTest, BreakAloneReturnsAtOffsetZero) {
    Program p;
    p.Op(QVM_OP_BRK);
    EXPECT_EQ(Run(p), 0u);
    EXPECT_EQ(vm_->nPC, 0);
    EXPECT_EQ(vm_->isBreak, 1);
}

TEST_F(QVMTest, IsQVMLooksAtTheHeaderOnly) {
    Program empty;
    const Bytes good = empty.File();
    // Copies the good file with one header word replaced: the kind sits at offset 4 and the
    // version at offset 8.
    auto with = [&](size_t at, uint32_t value) {
        Bytes b = good;
        QVM_WriteU32(&b[at], value);
        return b;
    };
    Bytes badMagic = good;
    badMagic[3] = 'X';
    const struct {
        const char* name;
        Bytes bytes;
        size_t size;
        bool expected;
    } cases[] = {
        {"64-byte header", good, 64, true},
        {"63 bytes", good, 63, false},
        {"version 6", with(8, 6), 64, false},
        {"version 8", with(8, 8), 64, true},
        {"negative version", with(8, 0xFFFFFFFF), 64, false},
        {"kind 9", with(4, 9), 64, false},
        {"wrong magic", badMagic, 64, false},
    };
    // Only the first 64 bytes are looked at. Version 8 passes, 6 fails, and 0xFFFFFFFF fails as a
    // negative version; a wrong kind or magic fails too.
    for (const auto& c : cases) EXPECT_EQ(QVM_IsQVM(c.bytes.data(), c.size), c.expected) << c.name;
    // A null buffer is refused.
    EXPECT_FALSE(QVM_IsQVM(nullptr, 64));
}

// A header with empty tables loads without error, and string lookups fail at any index.
TEST_F(QVMTest, EmptyHeaderBuildsAnInstanceWithoutTables) {
    Program empty;
    QVM* vm = Create(empty.File());
    EXPECT_STREQ(QVM_GetLoadError(vm), "");
    EXPECT_EQ(vm->tIdentifiers.nCount, 0);
    EXPECT_EQ(vm->tStrings.nCount, 0);
    EXPECT_EQ(vm->nCodeSize, 0u);
    EXPECT_EQ(QVM_GetString(vm, 0), nullptr);
    // There is no BRK to stop at: running off the code is an illegal instruction.
    EXPECT_EQ(QVM_Execute(vm), uint32_t(QVM_ERROR_ILLEGAL_INSTRUCTION));
}

// Arguments win over the header, and the header over the defaults of 512 words and 256 entries.
// Data sizes are bytes rounded up to whole words: 10 bytes give 3 words, 40 give 10. Oversized
// header values are clamped to the maxima.
TEST_F(QVMTest, StackSizesComeFromArgumentsHeaderOrDefaults) {
    Program p;
    p.Op(QVM_OP_BRK);
    const struct {
        uint32_t headerData, headerEntries, argData, argEntries;
        int32_t words, entries;
    } cases[] = {
        {0, 0, 0, 0, 512, 256},
        {10, 3, 0, 0, 3, 3},
        {10, 3, 40, 7, 10, 7},
        {0xFFFFFFFF, 0xFFFFFFFF, 0, 0, int32_t(QVM_MAX_DATA_STACK_SIZE / 4), int32_t(QVM_MAX_VALUE_ENTRIES)},
    };
    for (const auto& c : cases) {
        p.dataStackSize = c.headerData;
        p.valueEntries = c.headerEntries;
        QVM* vm = Create(p.File(), c.argData, c.argEntries);
        EXPECT_EQ(vm->nDataCapacity, c.words) << c.headerData << " " << c.argData;
        EXPECT_EQ(vm->nTypeCapacity, c.entries) << c.headerEntries << " " << c.argEntries;
    }
}

TEST_F(QVMTest, TableLookupsFailAtTheirBounds) {
    Program p;
    p.Str("a").Str("bc").Op(QVM_OP_BRK);
    Bytes file = p.File();
    QVM* vm = Create(file);
    EXPECT_STREQ(QVM_GetString(vm, 1), "bc");
    // The string table has two entries, so index 2, equal to the count, is out of range.
    EXPECT_EQ(QVM_GetString(vm, 2), nullptr);  // index equal to the count
    // An entry whose offset equals the text size.
    QVMHeader h;
    QVMHeader_Read(file.data(), &h);
    // Entry 1 of the string offset table sits 4 bytes into it; setting it to the text size points
    // it just past the last text.
    QVM_WriteU32(&file[h.nStringOffsetTable + 4], h.nStringTextSize);
    QVM* damaged = Create(file);
    // The damaged entry is refused on lookup and again when the second string push runs.
    EXPECT_EQ(QVM_GetString(damaged, 1), nullptr);
    EXPECT_EQ(QVM_Execute(damaged), uint32_t(QVM_ERROR_INDEX));
    EXPECT_EQ(damaged->nErrorPosition, 2);  // the second PUSHSIB
    EXPECT_STREQ(damaged->zMessage, "Index out of range");
}

// The writer can put either table block first; both orders must give the same tables, trailing
// text and code bytes.
TEST_F(QVMTest, BothBlockOrdersLoadTheSameProgram) {
    Program p;
    p.Set("a", PushStr("one")).Set("b", PushStr("two")).Op(QVM_OP_BRK);
    p.trailingText = "Hello, world!";
    QVM* first = Create(p.File(false));
    QVM* second = Create(p.File(true));
    for (QVM* vm : {first, second}) {
        EXPECT_STREQ(QVM_GetLoadError(vm), "");
        // Identifier 1 is "b" and string 1 is "two", in the order the assembler first met them.
        EXPECT_STREQ(QVM_GetIdentifier(vm, 1), "b");
        EXPECT_STREQ(QVM_GetString(vm, 1), "two");
        EXPECT_STREQ(QVM_GetTrailingText(vm), "Hello, world!");
    }
    EXPECT_EQ(first->nCodeSize, second->nCodeSize);
    EXPECT_EQ(std::memcmp(first->pbCode, second->pbCode, first->nCodeSize), 0);
}

// Worked: a save puts the one-entry string table right after the 64-byte header at 64 and the
// identifier table 4 bytes on at 68; the 100 data-stack bytes given become 25 words when the saved
// file loads.
TEST_F(QVMTest, SaveWritesStringsFirstWithTheGivenFields) {
    Program p;
    p.Set("a", PushStr("one")).Op(QVM_OP_BRK);
    QVM* vm = Create(p.File());
    Bytes out(QVM_GetSaveSize(vm, "Yohoo!"));
    ASSERT_EQ(QVM_SaveToBuffer(vm, out.data(), out.size(), 100, 50, "Yohoo!"), out.size());
    QVMHeader h;
    QVMHeader_Read(out.data(), &h);
    EXPECT_EQ(h.nStringOffsetTable, 64u);
    EXPECT_EQ(h.nIdentifierOffsetTable, 68u);
    EXPECT_EQ(h.nDataStackSize, 100u);
    EXPECT_EQ(h.nValueEntries, 50u);
    QVM* back = Create(out);
    EXPECT_STREQ(QVM_GetLoadError(back), "");
    EXPECT_STREQ(QVM_GetTrailingText(back), "Yohoo!");
    EXPECT_EQ(back->nDataCapacity, 25);
    char a[16] = "";
    // The variable is registered only now; the program's names are looked up when it runs.
    Script_RegisterString("a", a, sizeof a);
    EXPECT_EQ(QVM_Execute(back), 0u);
    EXPECT_STREQ(a, "one");
}

// The "LOCAL:" path lands in the fixture's directory, and the saved bytes equal what
// QVM_SaveToBuffer writes with the same arguments. A path climbing out with "../" gives -1.
TEST_F(QVMTest, SaveGoesThroughTheFileLayer) {
    Program p;
    p.Op(QVM_OP_NOP).Op(QVM_OP_BRK);
    QVM* vm = Create(p.File());
    EXPECT_EQ(QVM_Save(vm, "LOCAL:out.qvm", 0, 0, nullptr), 0);
    const std::string saved = vaq2test::ReadFile(dir_.file("out.qvm"));
    Bytes expected(QVM_GetSaveSize(vm, nullptr));
    QVM_SaveToBuffer(vm, expected.data(), expected.size(), 0, 0, nullptr);
    EXPECT_EQ(Bytes(saved.begin(), saved.end()), expected);
    EXPECT_EQ(QVM_Save(vm, "LOCAL:../out.qvm", 0, 0, nullptr), -1);
}

// Loading goes through the resource registry: the file counts as loaded while the instance lives
// and is released by QVM_Delete; a missing file gives null.
TEST_F(QVMTest, LoadTakesTheFileFromTheResourceRegistry) {
    int32_t v = 0;
    Script_RegisterInt("v", &v);
    Program p;
    p.Set("v", PushInt(9)).Op(QVM_OP_BRK);
    const Bytes file = p.File();
    vaq2test::WriteFile(dir_.file("prog.qvm"), std::string(file.begin(), file.end()));
    QVM* vm = QVM_Load("LOCAL:prog.qvm", 0, 0);
    ASSERT_NE(vm, nullptr);
    EXPECT_TRUE(Resource_IsLoaded("LOCAL:prog.qvm"));
    EXPECT_EQ(QVM_Execute(vm), 0u);
    EXPECT_EQ(v, 9);
    QVM_Delete(vm);
    EXPECT_FALSE(Resource_IsLoaded("LOCAL:prog.qvm"));
    EXPECT_EQ(QVM_Load("LOCAL:missing.qvm", 0, 0), nullptr);
}

// A file without the bytecode header stops the program with exit code 1 and a message naming the
// file.
TEST_F(QVMTest, LoadOfAFileThatIsNoBytecodeStopsTheProgram) {
    vaq2test::WriteFile(dir_.file("bad.qvm"), "x = 1;");
    EXPECT_EXIT(QVM_Load("LOCAL:bad.qvm", 0, 0), testing::ExitedWithCode(1),
                "Invalid QVM format in file: \"bad\\.qvm\"");
}

// Damaged files load as instances that refuse to run.
TEST_F(QVMTest, MalformedFilesAreRefusedCleanly) {
    Program p;
    p.Set("x", PushStr("text")).Op(QVM_OP_BRK);
    const Bytes good = p.File();
    QVMHeader h;
    QVMHeader_Read(good.data(), &h);
    // Copies the good file with one header word replaced; offsets 12, 20, 32, 40, 44, 48 and 60
    // hold the identifier table, identifier count, string texts, string text size, code offset,
    // code size and trailing text fields.
    auto field = [&](size_t at, uint32_t value) {
        Bytes b = good;
        QVM_WriteU32(&b[at], value);
        return b;
    };
    // Wraps raw code in an otherwise valid file so that only the code scan can fail.
    auto codeOf = [&](const Bytes& code) {
        Program q;
        q.code = code;
        return q.File();
    };
    // One extra byte with no terminator after it, and the trailing text pointing at it.
    Bytes trailing = good;
    trailing.push_back('Z');
    QVM_WriteU32(&trailing[60], uint32_t(good.size()));
    Bytes unterminated = good;
    // The last byte of the string texts was their final terminator; overwriting it leaves the
    // block open.
    unterminated[h.nStringTexts + h.nStringTextSize - 1] = 'X';
    const uint32_t size = uint32_t(good.size());
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"truncated header", Bytes(good.begin(), good.begin() + 63), "not a bytecode file"},
        {"identifier table past the end", field(12, size - 2), "identifier table"},
        {"identifier count past the end", field(20, 0x40000000), "identifier table"},
        {"string texts past the end", field(32, size), "string table"},
        {"string text size past the end", field(40, 0xFFFFFFF0), "string table"},
        {"string block not terminated", unterminated, "string table"},
        {"code past the end", field(48, h.nCodeSize + 1), "code outside"},
        {"code offset past the end", field(44, 0xFFFFFFFF), "code outside"},
        {"trailing text past the end", field(60, size), "trailing text"},
        {"trailing text unterminated", trailing, "trailing text"},
        {"truncated instruction", codeOf({QVM_OP_PUSH, 1, 2}), "runs past the end"},
        {"branch before the code", codeOf({QVM_OP_BRA, 0xF0, 0xFF, 0xFF, 0xFF, QVM_OP_BRK}), "branch at 00000000"},
        {"branch past the code", codeOf({QVM_OP_BRK, QVM_OP_BT, 1, 0, 0, 0, QVM_OP_BRK}), "branch at 00000001"},
        {"branch to the end", codeOf({QVM_OP_BRA, 0, 0, 0, 0}), "branch at 00000000"},
        {"branch into an operand", codeOf({QVM_OP_BRA, 1, 0, 0, 0, QVM_OP_PUSHB, 0, QVM_OP_BRK}), "branch"},
        {"argument outside the code", codeOf({QVM_OP_CALL, 1, 0, 0, 0, 99, 0, 0, 0, QVM_OP_BRK}), "argument"},
        {"argument into an operand", codeOf({QVM_OP_CALL, 1, 0, 0, 0, 2, 0, 0, 0, QVM_OP_BRK}), "argument"},
    };
    for (const auto& c : cases) {
        // Each damaged file still yields an instance: its load error names the reason, it holds no
        // code or strings, and running it gives the undefined error.
        QVM* vm = Create(c.bytes);
        EXPECT_NE(std::strstr(QVM_GetLoadError(vm), c.reason), nullptr)
            << c.name << ": \"" << QVM_GetLoadError(vm) << "\"";
        EXPECT_EQ(QVM_Execute(vm), uint32_t(QVM_ERROR_UNDEFINED)) << c.name;
        EXPECT_EQ(std::strncmp(vm->zMessage, "Undefined error", 15), 0) << c.name;
        EXPECT_EQ(vm->nCodeSize, 0u) << c.name;
        EXPECT_EQ(vm->tStrings.nCount, 0) << c.name;
    }
    // An empty buffer behaves the same way.
    QVM* none = Create(Bytes{});
    EXPECT_EQ(QVM_Execute(none), uint32_t(QVM_ERROR_UNDEFINED));
}

// With 8 value entries the ninth push overflows; 16 data bytes are four words, so the fifth PUSH1
// overflows, and a text after three pushes finds no room. A 20-character name does not fit in 16
// bytes and overflows rather than being cut. Too few values underflow, and a CALL with nothing
// below it has no function.
TEST_F(QVMTest, StackBoundsAreRunTimeErrors) {
    const struct {
        const char* name;
        std::function<void(Program&)> build;
        uint32_t entries;
        uint32_t dataBytes;
        uint32_t error;
    } cases[] = {
        {"too many values", [](Program& p) { for (int i = 0; i < 9; ++i) p.Op(QVM_OP_PUSH1); }, 8, 0,
         QVM_ERROR_STACK_OVERFLOW},
        {"too many words", [](Program& p) { for (int i = 0; i < 5; ++i) p.Op(QVM_OP_PUSH1); }, 0, 16,
         QVM_ERROR_STACK_OVERFLOW},
        {"text without room", [](Program& p) { p.Op(QVM_OP_PUSH1).Op(QVM_OP_PUSH1).Op(QVM_OP_PUSH1).Str("a"); }, 0,
         16, QVM_ERROR_STACK_OVERFLOW},
        {"name too long", [](Program& p) { p.Op(QVM_OP_PUSHI).Raw(Bytes(20, 'n')).Op(0); }, 0, 16,
         QVM_ERROR_STACK_OVERFLOW},
        {"pop of nothing", [](Program& p) { p.Op(QVM_OP_POP); }, 0, 0, QVM_ERROR_STACK_UNDERFLOW},
        {"operation short of operands", [](Program& p) { p.Op(QVM_OP_PUSH1).Op(QVM_OP_ADD); }, 0, 0,
         QVM_ERROR_STACK_UNDERFLOW},
        {"branch on nothing", [](Program& p) { p.Land(p.Branch(QVM_OP_BF)); }, 0, 0, QVM_ERROR_STACK_UNDERFLOW},
        {"call of nothing", [](Program& p) { p.Op(QVM_OP_CALL).U32(0); }, 0, 0, QVM_ERROR_NO_FUNCTION},
    };
    for (const auto& c : cases) {
        Program p;
        c.build(p);
        p.Op(QVM_OP_BRK);
        // The data stack size is given in bytes and the value entries as a count.
        QVM* vm = Create(p.File(), c.dataBytes, c.entries);
        EXPECT_EQ(QVM_Execute(vm), c.error) << c.name;
        // Each run error leaves its standard text in zMessage.
        EXPECT_STREQ(vm->zMessage, QVM_GetErrorText(c.error)) << c.name;
    }
}

void CountWarning(const char* text, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(text);
}

// Worked: with a 2048-byte data stack one 5000-character constant keeps 2035 characters, pushed
// from the table or inline, while 512-character pieces joined by ADD keep 2027; a 16-byte stack
// keeps 3. Each such run gives one warning.
TEST_F(QVMTest, ATextPastTheStackIsCutToWhatFitsWithOneWarning) {
    std::vector<std::string> warnings;
    QVM_SetWarningCallback(CountWarning, &warnings);
    std::string whole;
    for (int32_t i = 0; i < 5000; ++i) whole += char('a' + i % 26);
    const struct {
        const char* name;
        std::function<void(Program&)> build;
        uint32_t dataBytes;
        size_t kept;
    } cases[] = {
        // The compiler's form of a long constant: pieces of 512 joined one by
        // one; a cut piece leaves room for the next one, cut to nothing.
        {"pieces", [&](Program& p) {
             for (size_t at = 0; at < whole.size(); at += 512) {
                 p.Str(whole.substr(at, 512));
                 if (at) p.Op(QVM_OP_ADD);
             }
         }, 2048, 2027},
        {"one constant", [&](Program& p) { p.Str(whole); }, 2048, 2035},
        {"inline constant", [&](Program& p) { p.Op(QVM_OP_PUSHS).Raw(Bytes(whole.begin(), whole.end())).Op(0); },
         2048, 2035},
        {"small stack", [&](Program& p) { p.Str(whole.substr(0, 20)); }, 16, 3},
    };
    for (const auto& c : cases) {
        Program p;
        c.build(p);
        p.Op(QVM_OP_BRK);
        vm_ = Create(p.File(), c.dataBytes);
        warnings.clear();
        ASSERT_EQ(QVM_Execute(vm_), 0u) << c.name << ": " << vm_->zMessage;
        EXPECT_EQ(TopOf(vm_).text, whole.substr(0, c.kept)) << c.name;
        EXPECT_EQ(warnings.size(), 1u) << c.name;
    }
    // One warning per execution, however many texts are cut.
    Program twice;
    // Two cut texts in one run still give one warning.
    twice.Str(whole).Op(QVM_OP_POP).Str(whole).Op(QVM_OP_BRK);
    vm_ = Create(twice.File());
    warnings.clear();
    ASSERT_EQ(QVM_Execute(vm_), 0u);
    ASSERT_EQ(warnings.size(), 1u);
    // The warning names the original length.
    EXPECT_NE(warnings[0].find("5000"), std::string::npos) << warnings[0];
    // A second execution warns again.
    ASSERT_EQ(QVM_Execute(vm_), 0u);
    EXPECT_EQ(warnings.size(), 2u);
    QVM_SetWarningCallback(nullptr, nullptr);
    // With no hook of the machine's own, the program's warnings hear of it.
    static std::vector<std::string> programWarnings;
    programWarnings.clear();
    LDebug_SetWarning([](const char* text) { programWarnings.push_back(text); });
    ASSERT_EQ(QVM_Execute(vm_), 0u);
    LDebug_SetWarning(nullptr);
    ASSERT_EQ(programWarnings.size(), 1u);
    EXPECT_NE(programWarnings[0].find("was cut to"), std::string::npos) << programWarnings[0];
}

TEST_F(QVMTest, IllegalInstructions) {
    // RET and JSR are refused at run time like the ILLEGAL code and the unknown values 49 and 255,
    // each at offset 1, just after the NOP.
    for (uint8_t op : {uint8_t(QVM_OP_RET), uint8_t(QVM_OP_JSR), uint8_t(QVM_OP_ILLEGAL), uint8_t(49), uint8_t(255)}) {
        Program p;
        p.Op(QVM_OP_NOP).Op(op).Op(QVM_OP_BRK);
        EXPECT_EQ(Run(p), uint32_t(QVM_ERROR_ILLEGAL_INSTRUCTION)) << int(op);
        EXPECT_EQ(vm_->nErrorPosition, 1) << int(op);
        EXPECT_STREQ(vm_->zMessage, "Illegal instruction");
    }
}

TEST_F(QVMTest, InstructionBudgetStopsALoop) {
    Program p;
    uint32_t loop = p.Branch(QVM_OP_BRA);
    // The branch lands on itself, a loop with no end; the budget of 1000 instructions ends it with
    // the undefined error and a message saying why.
    p.Land(loop, loop);
    QVM* vm = Create(p);
    QVM_SetInstructionBudget(vm, 1000);
    EXPECT_EQ(QVM_Execute(vm), uint32_t(QVM_ERROR_UNDEFINED));
    EXPECT_STREQ(vm->zMessage, "Undefined error (instruction budget used up)");
    // Each execution starts with the whole budget again.
    EXPECT_EQ(QVM_Execute(vm), uint32_t(QVM_ERROR_UNDEFINED));
}

// ---------------------------------------------------------------------------
// Operations: push the operands, apply, look at what is left on top.

struct OpCase {
    const char* name;
    Emit left;
    Emit right;  // null for unary operations
    uint8_t op;
    // Nonzero when the operation must fail and leave its operands.
    uint32_t error;
    int32_t type;
    int32_t integer;
    float real;
    const char* text;
};

// Worked: -7 DIV 2 truncates to -3; a real operand makes the result real, 7.0 / 2 = 3.5; INT32_MIN
// / -1 and INT32_MAX + 1 wrap; 1 SHL 33 gives 2, the count taken mod 32; LAND and LOR give 0 or 1
// and read 0.5 as true; bit operations and shifts refuse reals; texts join with ADD and compare as
// unsigned bytes, so "\xE9" is above "z"; other text operations fail.
TEST_F(QVMTest, Operations) {
    const OpCase cases[] = {
        {"7 DIV 2", PushInt(7), PushInt(2), QVM_OP_DIV, 0, QVM_TYPE_INTEGER, 3, 0, ""},
        {"-7 DIV 2", PushInt(-7), PushInt(2), QVM_OP_DIV, 0, QVM_TYPE_INTEGER, -3, 0, ""},
        {"7.0 DIV 2", PushReal(7.0f), PushInt(2), QVM_OP_DIV, 0, QVM_TYPE_REAL, 0, 3.5f, ""},
        {"min DIV -1", PushInt(INT32_MIN), PushInt(-1), QVM_OP_DIV, 0, QVM_TYPE_INTEGER, INT32_MIN, 0, ""},
        {"max ADD 1", PushInt(INT32_MAX), PushInt(1), QVM_OP_ADD, 0, QVM_TYPE_INTEGER, INT32_MIN, 0, ""},
        {"min SUB 1", PushInt(INT32_MIN), PushInt(1), QVM_OP_SUB, 0, QVM_TYPE_INTEGER, INT32_MAX, 0, ""},
        {"65536 MUL 65536", PushInt(65536), PushInt(65536), QVM_OP_MUL, 0, QVM_TYPE_INTEGER, 0, 0, ""},
        {"1 SHL 33", PushInt(1), PushInt(33), QVM_OP_SHL, 0, QVM_TYPE_INTEGER, 2, 0, ""},
        {"-1 SHL 31", PushInt(-1), PushInt(31), QVM_OP_SHL, 0, QVM_TYPE_INTEGER, INT32_MIN, 0, ""},
        {"-8 SHR 1", PushInt(-8), PushInt(1), QVM_OP_SHR, 0, QVM_TYPE_INTEGER, -4, 0, ""},
        {"6 AND 3", PushInt(6), PushInt(3), QVM_OP_AND, 0, QVM_TYPE_INTEGER, 2, 0, ""},
        {"6 OR 3", PushInt(6), PushInt(3), QVM_OP_OR, 0, QVM_TYPE_INTEGER, 7, 0, ""},
        {"6 XOR 3", PushInt(6), PushInt(3), QVM_OP_XOR, 0, QVM_TYPE_INTEGER, 5, 0, ""},
        {"2 LAND 0", PushInt(2), PushInt(0), QVM_OP_LAND, 0, QVM_TYPE_INTEGER, 0, 0, ""},
        {"0 LOR -5", PushInt(0), PushInt(-5), QVM_OP_LOR, 0, QVM_TYPE_INTEGER, 1, 0, ""},
        {"-1 LT 0", PushInt(-1), PushInt(0), QVM_OP_LT, 0, QVM_TYPE_INTEGER, 1, 0, ""},
        {"3 GE 3", PushInt(3), PushInt(3), QVM_OP_GE, 0, QVM_TYPE_INTEGER, 1, 0, ""},
        {"1.5 ADD 1", PushReal(1.5f), PushInt(1), QVM_OP_ADD, 0, QVM_TYPE_REAL, 0, 2.5f, ""},
        {"0.5 LAND 2", PushReal(0.5f), PushInt(2), QVM_OP_LAND, 0, QVM_TYPE_INTEGER, 1, 0, ""},
        {"0.5 GT 0.25", PushReal(0.5f), PushReal(0.25f), QVM_OP_GT, 0, QVM_TYPE_INTEGER, 1, 0, ""},
        {"1.5 AND 1", PushReal(1.5f), PushInt(1), QVM_OP_AND, QVM_ERROR_ILLEGAL_OPERANDS, 0, 0, 0, ""},
        {"1 SHL 1.5", PushInt(1), PushReal(1.5f), QVM_OP_SHL, QVM_ERROR_ILLEGAL_OPERANDS, 0, 0, 0, ""},
        {"ab ADD cd", PushStr("ab"), PushStr("cd"), QVM_OP_ADD, 0, QVM_TYPE_STRING, 0, 0, "abcd"},
        {"abc LT abd", PushStr("abc"), PushStr("abd"), QVM_OP_LT, 0, QVM_TYPE_INTEGER, 1, 0, ""},
        {"ab LT a", PushStr("ab"), PushStr("a"), QVM_OP_LT, 0, QVM_TYPE_INTEGER, 0, 0, ""},
        {"high byte GT", PushStr("\xE9"), PushStr("z"), QVM_OP_GT, 0, QVM_TYPE_INTEGER, 1, 0, ""},
        {"ab EQ ab", PushStr("ab"), PushStr("ab"), QVM_OP_EQ, 0, QVM_TYPE_INTEGER, 1, 0, ""},
        {"ab SUB a", PushStr("ab"), PushStr("a"), QVM_OP_SUB, QVM_ERROR_ILLEGAL_OPERANDS, 0, 0, 0, ""},
        {"ab ADD 1", PushStr("ab"), PushInt(1), QVM_OP_ADD, QVM_ERROR_ILLEGAL_OPERANDS, 0, 0, 0, ""},
        {"1 ADD ab", PushInt(1), PushStr("ab"), QVM_OP_ADD, QVM_ERROR_ILLEGAL_OPERANDS, 0, 0, 0, ""},
        {"MINUS 5", PushInt(5), nullptr, QVM_OP_MINUS, 0, QVM_TYPE_INTEGER, -5, 0, ""},
        {"MINUS min", PushInt(INT32_MIN), nullptr, QVM_OP_MINUS, 0, QVM_TYPE_INTEGER, INT32_MIN, 0, ""},
        {"INV 0", PushInt(0), nullptr, QVM_OP_INV, 0, QVM_TYPE_INTEGER, -1, 0, ""},
        {"NOT 0", PushInt(0), nullptr, QVM_OP_NOT, 0, QVM_TYPE_INTEGER, 1, 0, ""},
        {"NOT 7", PushInt(7), nullptr, QVM_OP_NOT, 0, QVM_TYPE_INTEGER, 0, 0, ""},
        {"PLUS 2.5", PushReal(2.5f), nullptr, QVM_OP_PLUS, 0, QVM_TYPE_REAL, 0, 2.5f, ""},
        {"MINUS 2.5", PushReal(2.5f), nullptr, QVM_OP_MINUS, 0, QVM_TYPE_REAL, 0, -2.5f, ""},
        {"NOT 2.0", PushReal(2.0f), nullptr, QVM_OP_NOT, QVM_ERROR_ILLEGAL_OPERANDS, 0, 0, 0, ""},
        {"INV 2.0", PushReal(2.0f), nullptr, QVM_OP_INV, QVM_ERROR_ILLEGAL_OPERANDS, 0, 0, 0, ""},
        {"MINUS ab", PushStr("ab"), nullptr, QVM_OP_MINUS, QVM_ERROR_ILLEGAL_OPERANDS, 0, 0, 0, ""},
    };
    CheckOperations(cases);
}

// An integer division by zero gives 0 and raises the script error flag; a real
// one gives the IEEE infinity or NaN and raises nothing.
TEST_F(QVMTest, DivisionByZero) {
    // Registered as a real so a 0.0 divisor arrives as a real; a literal 0.0 is pushed as the
    // integer 0.
    double zero = 0.0;
    Script_RegisterFloat("zero", &zero);
    const struct {
        const char* name;
        Emit left, right;
        bool isError;
        int32_t type;
        float real;  // NaN for 0 / 0
    } cases[] = {
        {"5 / 0", PushInt(5), PushInt(0), true, QVM_TYPE_INTEGER, 0},
        {"5 / 0.0", PushInt(5), PushReal(0.0f), true, QVM_TYPE_INTEGER, 0},  // 0.0 is pushed as the integer 0
        {"5.5 / 0", PushReal(5.5f), PushInt(0), false, QVM_TYPE_REAL, INFINITY},
        {"-5.5 / 0", PushReal(-5.5f), PushInt(0), false, QVM_TYPE_REAL, -INFINITY},
        {"3 / real variable 0.0", PushInt(3), PushId("zero"), false, QVM_TYPE_REAL, INFINITY},
        {"0.0 / 0.0", PushId("zero"), PushId("zero"), false, QVM_TYPE_REAL, NAN},
    };
    for (const auto& c : cases) {
        Script_isError = 0;
        Program p;
        c.left(p);
        c.right(p);
        p.Op(QVM_OP_DIV).Op(QVM_OP_BRK);
        EXPECT_EQ(Run(p), 0u) << c.name;
        EXPECT_EQ(bool(Script_isError), c.isError) << c.name;
        Top t = TopOf(vm_);
        EXPECT_EQ(t.type, c.type) << c.name;
        // Integer results are 0; a NaN is checked with isnan because it never compares equal.
        if (c.type == QVM_TYPE_INTEGER)
            EXPECT_EQ(t.integer, 0) << c.name;
        else if (std::isnan(c.real))
            EXPECT_TRUE(std::isnan(t.real)) << c.name;
        else
            EXPECT_EQ(t.real, c.real) << c.name;
    }
}

// Worked: i 7 plus the constant K 40 gives 47; d -2.75 times 2 gives -5.5; text variables compare
// and join like constants; a text with a number, or a function symbol as an operand, is refused.
TEST_F(QVMTest, VariablesAsOperands) {
    int32_t i = 7;
    double d = -2.75;
    char s[8] = "abc";
    char u[8] = "abd";
    Script_RegisterInt("i", &i);
    Script_RegisterFloat("d", &d);
    Script_RegisterString("s", s, sizeof s);
    Script_RegisterString("u", u, sizeof u);
    Script_RegisterConst("K", 40);
    const OpCase cases[] = {
        {"i ADD K", PushId("i"), PushId("K"), QVM_OP_ADD, 0, QVM_TYPE_INTEGER, 47, 0, ""},
        {"d MUL 2", PushId("d"), PushInt(2), QVM_OP_MUL, 0, QVM_TYPE_REAL, 0, -5.5f, ""},
        {"s LT u", PushId("s"), PushId("u"), QVM_OP_LT, 0, QVM_TYPE_INTEGER, 1, 0, ""},
        {"s EQ abc", PushId("s"), PushStr("abc"), QVM_OP_EQ, 0, QVM_TYPE_INTEGER, 1, 0, ""},
        {"s ADD u", PushId("s"), PushId("u"), QVM_OP_ADD, 0, QVM_TYPE_STRING, 0, 0, "abcabd"},
        {"s ADD i", PushId("s"), PushId("i"), QVM_OP_ADD, QVM_ERROR_ILLEGAL_OPERANDS, 0, 0, 0, ""},
        {"MINUS d", PushId("d"), nullptr, QVM_OP_MINUS, 0, QVM_TYPE_REAL, 0, 2.75f, ""},
        {"NOT s", PushId("s"), nullptr, QVM_OP_NOT, QVM_ERROR_ILLEGAL_OPERANDS, 0, 0, 0, ""},
        {"BreakScript ADD 1", PushId("BreakScript"), PushInt(1), QVM_OP_ADD, QVM_ERROR_ILLEGAL_OPERANDS, 0, 0, 0, ""},
    };
    CheckOperations(cases);
}

// The store narrows to the variable's type and the stored value is what is pushed: 300 into int8
// is 300 - 256 = 44, 200 becomes -56 (byte 0xC8), 70000 into int16 is 4464, -2.7 into an integer
// is -2, and 3 into a real is pushed as 3.0; the long text keeps 255 characters of the 256-byte s.
TEST_F(QVMTest, AssignmentStoresAndPushesByTheVariablesType) {
    int8_t i8 = 0;
    int16_t i16 = 0;
    int32_t i32 = 0;
    double d = 0;
    char s[256] = "";
    Script_RegisterInt8("i8", &i8);
    Script_RegisterInt16("i16", &i16);
    Script_RegisterInt("i32", &i32);
    Script_RegisterFloat("d", &d);
    Script_RegisterString("s", s, sizeof s);
    const std::string longText(5000, 'q');
    const struct {
        const char* name;
        const char* target;
        Emit value;
        int32_t type;
        int32_t integer;
        float real;
        std::function<void()> check;
    } cases[] = {
        {"300 to int8", "i8", PushInt(300), QVM_TYPE_INTEGER, 44, 0, [&] { EXPECT_EQ(i8, 44); }},
        {"200 to int8", "i8", PushInt(200), QVM_TYPE_INTEGER, -56, 0, [&] { EXPECT_EQ(uint8_t(i8), 0xC8); }},
        {"70000 to int16", "i16", PushInt(70000), QVM_TYPE_INTEGER, 4464, 0, [&] { EXPECT_EQ(i16, 4464); }},
        {"-2.7 to int32", "i32", PushReal(-2.7f), QVM_TYPE_INTEGER, -2, 0, [&] { EXPECT_EQ(i32, -2); }},
        {"3 to real", "d", PushInt(3), QVM_TYPE_REAL, 0, 3.0f, [&] { EXPECT_EQ(d, 3.0); }},
        {"0.25 to real", "d", PushReal(0.25f), QVM_TYPE_REAL, 0, 0.25f, [&] { EXPECT_EQ(d, 0.25); }},
        {"long text", "s", PushStr(longText), QVM_TYPE_STRING, 0, 0,
         [&] { EXPECT_EQ(std::string(s), longText.substr(0, 255)); }},
    };
    for (const auto& c : cases) {
        Program p;
        p.Id(c.target);
        c.value(p);
        p.Op(QVM_OP_ASSIGN).Op(QVM_OP_BRK);
        // A data stack of 8192 bytes, larger than the 5000-character text.
        QVM* vm = Create(p.File(), 8192, 0);
        ASSERT_EQ(QVM_Execute(vm), 0u) << c.name << ": " << vm->zMessage;
        c.check();
        ExpectValue(TopOf(vm), c.type, c.integer, c.real, longText.substr(0, 255), c.name);
    }
}

// Each failed ASSIGN leaves both values on the stack and its target unchanged: mixing text and
// numbers, or assigning to a number, is a syntax error, and a constant or function target is not a
// variable.
TEST_F(QVMTest, AssignmentErrors) {
    int32_t i = 5;
    char s[8] = "old";
    Script_RegisterInt("i", &i);
    Script_RegisterString("s", s, sizeof s);
    Script_RegisterConst("K", 1);
    const struct {
        const char* name;
        Emit target, value;
        uint32_t error;
    } cases[] = {
        {"text into an integer", PushId("i"), PushStr("x"), QVM_ERROR_SYNTAX},
        {"number into a text", PushId("s"), PushInt(1), QVM_ERROR_SYNTAX},
        {"into a constant", PushId("K"), PushInt(1), QVM_ERROR_NOT_A_VARIABLE},
        {"into a function", PushId("BreakScript"), PushInt(1), QVM_ERROR_NOT_A_VARIABLE},
        {"into a number", PushInt(3), PushInt(1), QVM_ERROR_SYNTAX},
        {"a function as value", PushId("i"), PushId("BreakScript"), QVM_ERROR_SYNTAX},
    };
    for (const auto& c : cases) {
        Program p;
        c.target(p);
        c.value(p);
        p.Op(QVM_OP_ASSIGN).Op(QVM_OP_BRK);
        EXPECT_EQ(Run(p), c.error) << c.name;
        EXPECT_EQ(vm_->nTypeCapacity - vm_->nTSP, 2) << c.name;
    }
    EXPECT_EQ(i, 5);
    EXPECT_STREQ(s, "old");
}

// b holds 4 bytes, so "source" arrives as "sou"; assigning a to itself leaves it whole.
TEST_F(QVMTest, StringVariableToStringVariableCopiesTheText) {
    char a[16] = "source";
    char b[4] = "xyz";
    Script_RegisterString("a", a, sizeof a);
    Script_RegisterString("b", b, sizeof b);
    Program p;
    p.Set("b", PushId("a")).Set("a", PushId("a")).Op(QVM_OP_BRK);
    EXPECT_EQ(Run(p), 0u);
    EXPECT_STREQ(b, "sou");
    EXPECT_STREQ(a, "source");
}

// Layout: value, branch, BRK, then the landing point that sets took and stops. A taken branch
// skips the first BRK, so took becomes 1. BF branches on zero, BT on nonzero, and a text is not
// numeric.
TEST_F(QVMTest, BranchesTestNumbersOnly) {
    const struct {
        const char* name;
        Emit value;
        uint8_t op;
        uint32_t error;
        bool taken;
    } cases[] = {
        {"BF on 0.0", PushReal(0.0f), QVM_OP_BF, 0, true},
        {"BF on 0.5", PushReal(0.5f), QVM_OP_BF, 0, false},
        {"BT on 2", PushInt(2), QVM_OP_BT, 0, true},
        {"BT on 0", PushInt(0), QVM_OP_BT, 0, false},
        {"BT on a string", PushStr("x"), QVM_OP_BT, QVM_ERROR_NOT_NUMERIC, false},
    };
    for (const auto& c : cases) {
        int32_t took = 0;
        Script_RegisterInt("took", &took);
        Program p;
        c.value(p);
        uint32_t branch = p.Branch(c.op);
        p.Op(QVM_OP_BRK);
        p.Land(branch);
        p.Set("took", PushInt(1)).Op(QVM_OP_BRK);
        EXPECT_EQ(Run(p), c.error) << c.name;
        EXPECT_EQ(took, c.taken ? 1 : 0) << c.name;
        if (c.error) {
            // The error carries the generic message and the position of the branch.
            EXPECT_STREQ(vm_->zMessage, "Undefined error");
            EXPECT_EQ(vm_->nErrorPosition, int32_t(branch));
        } else {
            // A branch consumes its value either way.
            EXPECT_EQ(vm_->nTypeCapacity - vm_->nTSP, 0) << c.name;
        }
        // Removed so the next case can register its own fresh local.
        Script_RemoveSymbol("took");
    }
}

// ---------------------------------------------------------------------------
// Identifiers and calls.

TEST_F(QVMTest, UnknownIdentifierRunsOnceTheSymbolExists) {
    // The name is looked up at run time: the first run fails at offset 0, the push of the name,
    // and after registration the same instance runs.
    Program p;
    p.Set("later", PushInt(42)).Op(QVM_OP_BRK);
    QVM* vm = Create(p);
    EXPECT_EQ(QVM_Execute(vm), uint32_t(QVM_ERROR_UNKNOWN_IDENTIFIER));
    EXPECT_STREQ(vm->zMessage, "Unknown identifier: later");
    EXPECT_EQ(vm->nErrorPosition, 0);
    int32_t later = 0;
    Script_RegisterInt("later", &later);
    EXPECT_EQ(QVM_Execute(vm), 0u);
    EXPECT_EQ(later, 42);
}

// A dynamic symbol is also found again by name after removal and a new registration.
TEST_F(QVMTest, DynamicSymbolsAreLookedUpAgainAfterRemoval) {
    int32_t first = 0, second = 0;
    Script_RegisterDynamicInt("Door1.isOpen", &first);
    Program p;
    p.Set("Door1.isOpen", PushInt(1)).Op(QVM_OP_BRK);
    QVM* vm = Create(p);
    EXPECT_EQ(QVM_Execute(vm), 0u);
    EXPECT_EQ(first, 1);
    Script_RemoveDynamicSymbol("Door1.isOpen");
    EXPECT_EQ(QVM_Execute(vm), uint32_t(QVM_ERROR_UNKNOWN_IDENTIFIER));
    Script_RegisterDynamicInt("Door1.isOpen", &second);
    EXPECT_EQ(QVM_Execute(vm), 0u);
    EXPECT_EQ(second, 1);
    Script_RemoveDynamicSymbol("Door1.isOpen");
}

// Script functions used by the call tests.
int32_t g_calls;
// Calls of Count in this file, that is, runs of the argument blocks that call it.
int32_t g_reads;
// Values the test functions read, in reading order.
std::vector<int32_t> g_ints;
std::vector<double> g_reals;
std::vector<std::string> g_texts;

// Reads argument 0 three times, running its block each time, and returns the number of arguments.
ScriptValue ReadThrice(ScriptContext, ScriptArgs* args) {
    ++g_calls;
    for (int i = 0; i < 3; ++i) g_ints.push_back(Script_EvalArgInt(args, 0));
    return ScriptValue_Int(Script_GetNumArguments(args));
}

// Reads no argument, so its block never runs.
ScriptValue ReadNothing(ScriptContext, ScriptArgs*) {
    ++g_calls;
    return ScriptValue_Real(1.75);
}

ScriptValue Count(ScriptContext, ScriptArgs*) { return ScriptValue_Int(++g_reads); }

// Each argument is read as integer, real and text. The buffer starts as "junk", so the expected
// empty texts show that a numeric argument clears it.
ScriptValue ReadEachWay(ScriptContext, ScriptArgs* args) {
    char buffer[8];
    for (int32_t i = 0; i < Script_GetNumArguments(args); ++i) {
        g_ints.push_back(QVM_EvalArgInt(args, i));
        g_reals.push_back(QVM_EvalArgFloat(args, i));
        std::strcpy(buffer, "junk");
        g_texts.push_back(QVM_EvalArgString(args, i, buffer, sizeof buffer));
    }
    // Beyond the count nothing is run or delivered.
    g_ints.push_back(QVM_EvalArgInt(args, Script_GetNumArguments(args)));
    return ScriptValue_Text("done");
}

ScriptValue Join(ScriptContext, ScriptArgs* args) {
    // Static, so the returned text outlives the call.
    static char out[64];
    char a[32], b[32];
    std::snprintf(out, sizeof out, "%s+%s", Script_EvalArgString(args, 0, a, sizeof a),
                  Script_EvalArgString(args, 1, b, sizeof b));
    return ScriptValue_Text(out);
}

class QVMCallTest : public QVMTest {
protected:
    void SetUp() override {
        QVMTest::SetUp();
        g_calls = g_reads = 0;
        g_ints.clear();
        g_reals.clear();
        g_texts.clear();
        // The registration call names the result type; the last argument is the argument count, -1
        // for any.
        Script_RegisterIntFunction("ReadThrice", ReadThrice, 0, 1);
        Script_RegisterRealFunction("ReadNothing", ReadNothing, 0, 1);
        Script_RegisterIntFunction("Count", Count, 0, 0);
        Script_RegisterStringFunction("ReadEachWay", ReadEachWay, 0, -1);
        Script_RegisterStringFunction("Join", Join, 0, 2);
    }
};

// Worked: each of ReadThrice's three reads runs the block again, so Count returns 1, 2 and 3 and
// the reads give 10, 20 and 30. ReadThrice returns its argument count, 1, and the stack is empty
// at the end.
TEST_F(QVMCallTest, AnArgumentRunsEachTimeItIsRead) {
    int32_t result = 0;
    Script_RegisterInt("result", &result);
    Program p;
    p.Set("result", [](Program& q) {
        q.Call("ReadThrice", {[](Program& r) { r.Call("Count", {}).Int(10).Op(QVM_OP_MUL); }});
    });
    p.Op(QVM_OP_BRK);
    EXPECT_EQ(Run(p), 0u) << vm_->zMessage;
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_reads, 3);
    EXPECT_EQ(g_ints, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(result, 1);  // the argument count
    EXPECT_EQ(vm_->nTSP, vm_->nTypeCapacity);
}

TEST_F(QVMCallTest, AnArgumentNeverReadNeverRuns) {
    double result = 0;
    Script_RegisterFloat("result", &result);
    Program p;
    p.Set("result", [](Program& q) { q.Call("ReadNothing", {[](Program& r) { r.Call("Count", {}); }}); });
    p.Op(QVM_OP_BRK);
    EXPECT_EQ(Run(p), 0u);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_reads, 0);
    EXPECT_EQ(result, 1.75);
}

// Worked: -2.7 reads as -2, the text as integer 0, and the read past the count as 0; as text the
// numbers give "", and "a long text" is cut to 7 characters for the 8-byte buffer.
TEST_F(QVMCallTest, ArgumentsReadAsEachType) {
    Program p;
    p.Call("ReadEachWay", {PushReal(-2.7f), PushInt(3), PushStr("a long text")});
    p.Op(QVM_OP_BRK);
    EXPECT_EQ(Run(p), 0u);
    EXPECT_EQ(g_ints, (std::vector<int32_t>{-2, 3, 0, 0}));
    EXPECT_EQ(g_reals, (std::vector<double>{double(-2.7f), 3.0, 0.0}));
    EXPECT_EQ(g_texts, (std::vector<std::string>{"", "", "a long "}));
    Top t = TopOf(vm_);
    EXPECT_EQ(t.type, QVM_TYPE_STRING);
    EXPECT_EQ(t.text, "done");
}

// The inner Join gives "b+c", which becomes the outer one's second argument.
TEST_F(QVMCallTest, StringResultsAndNestedCalls) {
    char out[32] = "";
    Script_RegisterString("out", out, sizeof out);
    Program p;
    p.Set("out", [](Program& q) {
        q.Call("Join", {PushStr("a"), [](Program& r) { r.Call("Join", {PushStr("b"), PushStr("c")}); }});
    });
    p.Op(QVM_OP_BRK);
    EXPECT_EQ(Run(p), 0u) << vm_->zMessage;
    EXPECT_STREQ(out, "a+b+c");
}

TEST_F(QVMCallTest, CallErrors) {
    int32_t v = 0;
    Script_RegisterInt("v", &v);
    const struct {
        const char* name;
        std::function<void(Program&)> build;
        uint32_t error;
        const char* message;
    } cases[] = {
        {"call of a variable", [](Program& p) { p.Call("v", {}); }, QVM_ERROR_NOT_A_FUNCTION,
         "Identifier not a function"},
        {"call of a number", [](Program& p) { p.Int(5).Op(QVM_OP_CALL).U32(0); }, QVM_ERROR_NO_FUNCTION,
         "No function on stack"},
        {"call of an unknown name", [](Program& p) { p.Call("Nowhere", {}); }, QVM_ERROR_UNKNOWN_IDENTIFIER,
         "Unknown identifier: Nowhere"},
        {"error inside an argument", [](Program& p) { p.Call("ReadThrice", {PushId("Missing")}); },
         QVM_ERROR_UNKNOWN_IDENTIFIER, "Unknown identifier: Missing"},
    };
    for (const auto& c : cases) {
        Program p;
        c.build(p);
        p.Op(QVM_OP_BRK);
        EXPECT_EQ(Run(p), c.error) << c.name;
        EXPECT_STREQ(vm_->zMessage, c.message) << c.name;
    }
    EXPECT_EQ(g_calls, 1);  // the argument failed at its first read
    // Each of ReadThrice's three reads delivered 0.
    EXPECT_EQ(g_ints, (std::vector<int32_t>{0, 0, 0}));
}

// The argument block runs above its own base: its ADD finds no operands, though the caller's 1 and
// "abc" lie below; these stay in place and are dumped top first.
TEST_F(QVMCallTest, AnArgumentCannotReachTheCallersValues) {
    Program p;
    p.Op(QVM_OP_PUSH1).Str("abc").Call("ReadThrice", {[](Program& q) { q.Op(QVM_OP_ADD); }}).Op(QVM_OP_BRK);
    EXPECT_EQ(Run(p), uint32_t(QVM_ERROR_STACK_UNDERFLOW));
    char text[64];
    QVM_DumpStack(vm_, text, sizeof text);
    EXPECT_STREQ(text, "\"abc\"\n1\n");
}

// With breaks enabled a BreakScript call ends the run once it returns: its result stays on the
// stack and the statement after it never runs.
TEST_F(QVMCallTest, ScriptBreakEndsTheRunAfterTheCall) {
    int32_t after = 0;
    Script_RegisterInt("after", &after);
    Program p;
    p.Call("BreakScript", {}).Op(QVM_OP_POP).Set("after", PushInt(1)).Op(QVM_OP_BRK);
    QVM* vm = Create(p);
    Script_EnableBreak(1);
    EXPECT_EQ(QVM_Execute(vm), 0u);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(vm->nTypeCapacity - vm->nTSP, 1);  // the call's result
    Script_isBreak = 0;
    Script_EnableBreak(0);
    Script_isBreak = 1;  // without the enable the flag does not stop a run
    EXPECT_EQ(QVM_Execute(vm), 0u);
    EXPECT_EQ(after, 1);
    Script_isBreak = 0;
}

// A function that removes its own symbol while it runs.
ScriptValue RemoveSelf(ScriptContext, ScriptArgs*) {
    Script_RemoveSymbol("RemoveSelf");
    return ScriptValue_Text("gone");
}

TEST_F(QVMCallTest, AFunctionMayRemoveItsOwnSymbol) {
    Script_RegisterStringFunction("RemoveSelf", RemoveSelf, 0, 0);
    Program p;
    p.Call("RemoveSelf", {}).Op(QVM_OP_BRK);
    EXPECT_EQ(Run(p), 0u);
    EXPECT_EQ(TopOf(vm_).text, "gone");
}

// A function whose argument block calls the same function again, forever.
ScriptValue Recurse(ScriptContext, ScriptArgs* args) {
    ++g_calls;
    return ScriptValue_Int(Script_EvalArgInt(args, 0));
}

TEST_F(QVMCallTest, EndlessNestingIsAStackOverflow) {
    Script_RegisterIntFunction("Recurse", Recurse, 0, 1);
    Program p;
    // Recurse(<the code at offset 0>): the argument block is the call itself.
    p.Id("Recurse").Op(QVM_OP_CALL).U32(1).U32(0).Op(QVM_OP_BRK);
    // The argument offset 0 points back at the push of Recurse, so each read starts the same call
    // again until the nested runs overflow.
    EXPECT_EQ(Run(p), uint32_t(QVM_ERROR_STACK_OVERFLOW));
    EXPECT_GT(g_calls, 10);
    // The depth limit stops it by QVM_MAX_RUN_DEPTH calls at the latest.
    EXPECT_LE(g_calls, QVM_MAX_RUN_DEPTH);
}

// The instance RunSelf runs again from inside its own call.
QVM* g_self;

ScriptValue RunSelf(ScriptContext, ScriptArgs*) {
    const int32_t me = ++g_calls;
    // Only the first call runs the instance again; the inner run's call is the second, returns 2
    // and goes no deeper.
    if (me == 1) QVM_Execute(g_self);
    return ScriptValue_Int(me);
}

TEST_F(QVMCallTest, RunningItselfFromACallKeepsTheLiveStack) {
    int32_t x = 0;
    Script_RegisterInt("x", &x);
    Script_RegisterIntFunction("RunSelf", RunSelf, 0, 0);
    Program p;
    // The inner run stores 100 + 2 = 102 first; the outer run, ending last, overwrites it.
    p.Set("x", [](Program& q) { q.Str("held").Op(QVM_OP_POP).Int(100).Call("RunSelf", {}).Op(QVM_OP_ADD); });
    p.Op(QVM_OP_BRK);
    g_self = Create(p);
    EXPECT_EQ(QVM_Execute(g_self), 0u);
    EXPECT_EQ(x, 101);  // the outer run ends last: 100 + its call's result 1
    EXPECT_EQ(g_calls, 2);
}

// ---------------------------------------------------------------------------
// The execute slots of the opcode table.

TEST_F(QVMTest, ExecuteSlotsRunOneInstruction) {
    Program p;
    // Two two-byte pushes, ADD, RET and BRK.
    p.Int(2).Int(3).Op(QVM_OP_ADD).Op(QVM_OP_RET).Op(QVM_OP_BRK);
    QVM* vm = Create(p);
    // QVM_Execute would set the program counter; stepping sets it by hand.
    vm->nPC = 0;
    QVM_TriggerOpCodeEvent(QVM_OP_PUSHB, QVM_SLOT_EXECUTE, vm, nullptr);
    QVM_TriggerOpCodeEvent(QVM_OP_PUSHB, QVM_SLOT_EXECUTE, vm, nullptr);
    // Each trigger runs the instruction at nPC and moves past it, so two two-byte pushes leave nPC
    // at 4.
    EXPECT_EQ(vm->nPC, 4);
    QVM_TriggerOpCodeEvent(QVM_OP_ADD, QVM_SLOT_EXECUTE, vm, nullptr);
    EXPECT_EQ(vm->nErrorCode, 0u);
    EXPECT_EQ(TopOf(vm).integer, 5);
    QVM_TriggerOpCodeEvent(QVM_OP_RET, QVM_SLOT_EXECUTE, vm, nullptr);
    EXPECT_EQ(vm->nErrorCode, uint32_t(QVM_ERROR_ILLEGAL_INSTRUCTION));
    // A group handler given an opcode outside its group.
    vm->nErrorCode = 0;
    // A group handler called directly with an opcode from another group reports an internal error
    // instead of running it.
    QVM_atOpCode[QVM_OP_ADD].apfHandler[QVM_SLOT_EXECUTE](vm, nullptr, QVM_OP_BRA, QVM_SLOT_EXECUTE);
    EXPECT_EQ(vm->nErrorCode, uint32_t(QVM_ERROR_INTERNAL));
    char name[QVM_MNEMONIC_SIZE];
    // The name slot writes the mnemonic into the given buffer.
    QVM_TriggerOpCodeEvent(QVM_OP_PUSHIIW, QVM_SLOT_NAME, name, nullptr);
    EXPECT_STREQ(name, "PUSHIIW");
}

TEST_F(QVMTest, DeathOfAHandlerReachedWithAnotherOpcode) {
    Program p;
    p.Op(QVM_OP_NOP).Op(QVM_OP_BRK);
    QVM* vm = Create(p);
    // The NOP handler called for another opcode stops the program with exit code 1.
    EXPECT_EXIT(QVM_atOpCode[QVM_OP_NOP].apfHandler[QVM_SLOT_EXECUTE](vm, nullptr, QVM_OP_POP, 0),
                testing::ExitedWithCode(1), "Unhandled opcode\\.");
    // Data type 4 is not one QVM_EvalArg handles, and that too is fatal.
    EXPECT_EXIT(QVM_EvalArg(nullptr, 0, nullptr, 0, 4), testing::ExitedWithCode(1), "Unknown data type\\.");
    // Opened alone, the machine leaves the assembler's slots unfilled.
    EXPECT_EXIT(
        {
            QVM_Open();
            QVM_TriggerOpCodeEvent(QVM_OP_NOP, QVM_SLOT_ASSEMBLE, nullptr, nullptr);
        },
        testing::ExitedWithCode(1), "Instruction not implemented\\.");
}

// Values are listed top first, one per line, reals with six decimals; the 6-byte buffer holds only
// the first line.
TEST_F(QVMTest, DumpStackListsValuesFromTheTop) {
    Program p;
    p.Int(-3).Real(0.5f).Str("hi").Op(QVM_OP_BRK);
    EXPECT_EQ(Run(p), 0u);
    char text[128];
    QVM_DumpStack(vm_, text, sizeof text);
    EXPECT_STREQ(text, "\"hi\"\n0.500000\n-3\n");
    char small[6];
    QVM_DumpStack(vm_, small, sizeof small);
    EXPECT_STREQ(small, "\"hi\"\n");
}

// ---------------------------------------------------------------------------
// The run loop works on a decoded form with fused sequences; stepping through
// the opcode table's execute slots runs the instructions one by one. Both must
// leave the same variables, errors and stacks.

struct Variables {
    // x is compared by its bytes, so -0.0, NaN and every other bit pattern must match exactly.
    int32_t i = 0, n = 0;
    int16_t h = 0;
    int8_t c = 0;
    double x = 0.0;
    char s[8] = "";
    bool operator==(const Variables& o) const {
        return i == o.i && n == o.n && h == o.h && c == o.c && std::memcmp(&x, &o.x, sizeof x) == 0 &&
               std::strcmp(s, o.s) == 0;
    }
};

// What a run leaves: the error and its position, the script flag, the variables and the stack
// dump.
struct Outcome {
    uint32_t error;
    int32_t position;
    int32_t isScriptError;
    Variables variables;
    std::string stack;
};

// Reads its argument twice: 1000 times the first reading plus the second.
ScriptValue ReadTwiceFn(ScriptContext, ScriptArgs* args) {
    const int32_t first = Script_EvalArgInt(args, 0);
    return ScriptValue_Int(first * 1000 + Script_EvalArgInt(args, 0));
}

class QVMFusedTest : public QVMTest {
protected:
    Variables v_;
    // start_ is copied into v_ before each run, so the whole run and the stepped run start from
    // the same values.
    Variables start_;
    void SetUp() override {
        QVMTest::SetUp();
        Script_RegisterInt("i", &v_.i);
        Script_RegisterInt("n", &v_.n);
        Script_RegisterInt16("h", &v_.h);
        Script_RegisterInt8("c", &v_.c);
        Script_RegisterFloat("x", &v_.x);
        Script_RegisterString("s", v_.s, sizeof v_.s);
        Script_RegisterConst("K", 40);
        Script_RegisterIntFunction("Twice", ReadTwiceFn, 0, 1);
    }
    Outcome Finish(QVM* vm, uint32_t error) {
        char stack[256];
        QVM_DumpStack(vm, stack, sizeof stack);
        // The flag is captured and then cleared, so the next run starts with it off.
        Outcome o{error, vm->nErrorPosition, Script_isError, v_, stack};
        Script_isError = 0;
        return o;
    }
    // A small budget: some cases loop for ever.
    static constexpr uint32_t kBudget = 5000;
    Outcome RunWhole(const Program& p) {
        v_ = start_;
        QVM* vm = Create(p);
        QVM_SetInstructionBudget(vm, kBudget);
        return Finish(vm, QVM_Execute(vm));
    }
    // One instruction at a time through the execute slots.
    Outcome RunStepped(const Program& p) {
        v_ = start_;
        QVM* vm = Create(p);
        // The state QVM_Execute would set up: program counter at 0, both stacks empty, the value
        // base at the top.
        vm->nPC = 0;
        vm->nDSP = vm->nDataCapacity;
        vm->nTSP = vm->nTypeCapacity;
        vm->nTypeBase = vm->nTypeCapacity;
        QVM_SetInstructionBudget(vm, kBudget);
        // The step cap is a guard on top of the budget; stepping stops at a BRK or an error.
        for (int32_t steps = 0; steps < 1000000 && !vm->isBreak && !vm->nErrorCode; ++steps) {
            // Running past the code counts as the ILLEGAL opcode, matching the illegal instruction
            // a whole run reports there.
            const uint8_t op = uint32_t(vm->nPC) < vm->nCodeSize ? vm->pbCode[vm->nPC] : uint8_t(QVM_OP_ILLEGAL);
            QVM_TriggerOpCodeEvent(op, QVM_SLOT_EXECUTE, vm, nullptr);
        }
        return Finish(vm, vm->nErrorCode);
    }
};

TEST_F(QVMFusedTest, FusedSequencesLeaveWhatTheirInstructionsLeave) {
    using P = Program;
    struct Case {
        const char* name;
        std::function<void(P&)> emit;
    };
    // Test at the top, BF out, body, BRA back to the top; the exit lands after the back branch.
    auto whileLoop = [](P& p, const std::function<void(P&)>& test, const std::function<void(P&)>& body) {
        const uint32_t top = p.Here();
        test(p);
        const uint32_t exit = p.Branch(QVM_OP_BF);
        body(p);
        p.Land(p.Branch(QVM_OP_BRA), top);
        p.Land(exit);
    };
    const Case cases[] = {
        {"integer statement", [](P& p) { p.Set("n", [](P& q) { q.Id("i").Int(3).Op(QVM_OP_MUL).Int(7).Op(QVM_OP_ADD); }); }},
        {"narrow variables wrap", [](P& p) {
             // Worked from i 7: h gets 7000 and c gets 350, wrapped to 94 in eight bits, so n is
             // 6906.
             p.Set("h", [](P& q) { q.Id("i").Int(1000).Op(QVM_OP_MUL); });
             p.Set("c", [](P& q) { q.Id("i").Int(50).Op(QVM_OP_MUL); });
             p.Set("n", [](P& q) { q.Id("h").Id("c").Op(QVM_OP_SUB); });
         }},
        {"negative division by powers of two", [](P& p) {
             // Worked from i 7: -7 / 2 is -3 and -7 / 4 is -1, so n is -4.
             p.Set("n", [](P& q) { q.Int(-7).Int(2).Op(QVM_OP_DIV).Id("i").Op(QVM_OP_MINUS).Int(4).Op(QVM_OP_DIV).Op(QVM_OP_ADD); });
         }},
        {"division by zero", [](P& p) { p.Set("n", [](P& q) { q.Id("i").Int(0).Op(QVM_OP_DIV); }); }},
        {"reals", [](P& p) {
             p.Set("x", [](P& q) { q.Id("x").Real(0.5f).Op(QVM_OP_MUL).Id("i").Real(4.0f).Op(QVM_OP_DIV).Op(QVM_OP_ADD); });
             p.Set("n", [](P& q) { q.Id("x").Int(3).Op(QVM_OP_MUL); });
         }},
        {"a real variable stored whole", [](P& p) { p.Set("n", PushId("x")).Set("i", [](P& q) { q.Id("x").Op(QVM_OP_PLUS); }); }},
        {"real comparisons and logic", [](P& p) {
             p.Set("n", [](P& q) { q.Id("x").Real(2.5f).Op(QVM_OP_GT).Id("x").Op(QVM_OP_LAND).Op(QVM_OP_NOT); });
         }},
        {"constant", [](P& p) { p.Set("n", [](P& q) { q.Id("K").Int(1).Op(QVM_OP_SUB); }); }},
        {"counting loop", [&](P& p) {
             whileLoop(p, [](P& q) { q.Id("i").Int(10).Op(QVM_OP_LT); },
                       [](P& q) { q.Set("i", [](P& r) { r.Id("i").Int(1).Op(QVM_OP_ADD); }); });
         }},
        {"loop on a real", [&](P& p) {
             whileLoop(p, [](P& q) { q.Id("x").Real(100.0f).Op(QVM_OP_LT); },
                       [](P& q) { q.Set("x", [](P& r) { r.Id("x").Real(1.5f).Op(QVM_OP_MUL).Real(1.0f).Op(QVM_OP_ADD); }); });
         }},
        {"branch on a variable", [](P& p) {
             p.Id("x");
             const uint32_t over = p.Branch(QVM_OP_BT);
             p.Set("n", PushInt(5));
             p.Land(over);
         }},
        // Each of these fails inside a sequence: the error, its position and the stack come from the instructions.
        {"store to a constant", [](P& p) { p.Set("K", [](P& q) { q.Id("i").Int(1).Op(QVM_OP_ADD); }); }},
        {"store to a text", [](P& p) { p.Set("s", [](P& q) { q.Id("i").Int(1).Op(QVM_OP_ADD); }); }},
        {"text operand", [](P& p) { p.Set("n", [](P& q) { q.Id("s").Int(1).Op(QVM_OP_ADD); }); }},
        {"unknown operand", [](P& p) { p.Set("n", [](P& q) { q.Id("i").Id("nowhere").Op(QVM_OP_MUL); }); }},
        {"unknown target", [](P& p) { p.Set("nowhere", [](P& q) { q.Id("i").Int(1).Op(QVM_OP_ADD); }); }},
        {"shift of a real", [](P& p) { p.Set("n", [](P& q) { q.Id("x").Int(1).Op(QVM_OP_SHL); }); }},
        {"test of a text", [](P& p) {
             p.Id("s").Int(0).Op(QVM_OP_ADD);
             p.Land(p.Branch(QVM_OP_BF));
         }},
        {"function as operand", [](P& p) { p.Set("n", [](P& q) { q.Id("BreakScript").Int(1).Op(QVM_OP_ADD); }); }},
        // A value left for a BRK, as an argument block leaves it.
        {"integer value", [](P& p) { p.Id("i").Int(3).Op(QVM_OP_MUL).Int(7).Op(QVM_OP_ADD); }},
        {"real value", [](P& p) { p.Id("x").Real(0.5f).Op(QVM_OP_MUL).Id("h").Op(QVM_OP_SUB); }},
        {"real variable as a value", [](P& p) { p.Id("x").Op(QVM_OP_PLUS); }},
        {"value of a text", [](P& p) { p.Id("s").Int(1).Op(QVM_OP_ADD); }},
        {"value of an unknown name", [](P& p) { p.Id("nowhere").Int(1).Op(QVM_OP_ADD); }},
        {"value with a division by zero", [](P& p) { p.Id("i").Int(0).Op(QVM_OP_DIV).Id("c").Op(QVM_OP_ADD); }},
        // Operations on variables outside a sequence (a text push breaks it).
        {"variables as operands", [](P& p) {
             p.Id("i").Str("a").Op(QVM_OP_POP).Id("x").Op(QVM_OP_ADD);
             p.Id("c").Str("a").Op(QVM_OP_POP).Id("K").Op(QVM_OP_GT);
         }},
        {"variable divided by zero", [](P& p) { p.Id("i").Str("a").Op(QVM_OP_POP).Int(0).Op(QVM_OP_DIV); }},
        {"variable real shifted", [](P& p) { p.Id("x").Str("a").Op(QVM_OP_POP).Int(1).Op(QVM_OP_SHL); }},
        {"text variable as operand", [](P& p) { p.Id("s").Str("a").Op(QVM_OP_POP).Int(1).Op(QVM_OP_ADD); }},
        // Calls: the function's symbol is not pushed when its push comes right before the call.
        {"call with a value argument", [](P& p) {
             p.Set("n", [](P& q) { q.Call("Twice", {[](P& r) { r.Id("i").Int(3).Op(QVM_OP_MUL); }}).Int(1).Op(QVM_OP_ADD); });
         }},
        {"call with an argument that fails", [](P& p) {
             p.Set("n", [](P& q) { q.Call("Twice", {[](P& r) { r.Id("s").Int(1).Op(QVM_OP_ADD); }}); });
         }},
        {"call of an unknown function", [](P& p) { p.Set("n", [](P& q) { q.Call("Nowhere", {PushInt(1)}); }); }},
        {"call of a variable", [](P& p) { p.Set("n", [](P& q) { q.Call("i", {PushInt(1)}); }); }},
        {"call in a loop", [&](P& p) {
             whileLoop(p, [](P& q) { q.Id("i").Int(10).Op(QVM_OP_LT); }, [](P& q) {
                 q.Set("n", [](P& r) { r.Id("n").Call("Twice", {[](P& t) { t.Id("i").Int(2).Op(QVM_OP_SUB); }}).Op(QVM_OP_ADD); });
                 q.Set("i", [](P& r) { r.Id("i").Int(1).Op(QVM_OP_ADD); });
             });
         }},
    };
    // Three starting states: all zero; small positives with a real just under 3 and a text;
    // negatives with a large negative real.
    const Variables starts[] = {
        Variables{},
        [] { Variables v; v.i = 7; v.x = 2.9999999999; std::strcpy(v.s, "ab"); return v; }(),
        [] { Variables v; v.i = -1234; v.x = -1e10; return v; }(),
    };
    for (const Case& c : cases) {
        for (const Variables& start : starts) {
            SCOPED_TRACE(std::string(c.name) + " from i " + std::to_string(start.i));
            start_ = start;
            P p;
            c.emit(p);
            p.Op(QVM_OP_BRK);
            const Outcome whole = RunWhole(p);
            const Outcome stepped = RunStepped(p);
            EXPECT_EQ(whole.error, stepped.error);
            if (whole.error) {
                // The position is compared only where an error gives it meaning.
                EXPECT_EQ(whole.position, stepped.position);
            }
            EXPECT_EQ(whole.isScriptError, stepped.isScriptError);
            EXPECT_TRUE(whole.variables == stepped.variables)
                << "n " << whole.variables.n << "/" << stepped.variables.n << " i " << whole.variables.i << "/"
                << stepped.variables.i << " x " << whole.variables.x << "/" << stepped.variables.x;
            EXPECT_EQ(whole.stack, stepped.stack);
        }
    }
}

TEST_F(QVMFusedTest, ExpectedValuesOfTheFusedForms) {
    start_.i = 7;
    start_.x = 2.9999999999;
    Program p;
    // Worked from i 7 and x just under 3: n = -3 + -1 = -4, and h = 70000 wrapped to 4464.
    p.Set("n", [](Program& q) { q.Int(-7).Int(2).Op(QVM_OP_DIV).Id("i").Op(QVM_OP_MINUS).Int(4).Op(QVM_OP_DIV).Op(QVM_OP_ADD); });
    p.Set("h", [](Program& q) { q.Id("i").Int(10000).Op(QVM_OP_MUL); });
    p.Set("c", PushId("x"));
    p.Op(QVM_OP_BRK);
    const Outcome o = RunWhole(p);
    EXPECT_EQ(o.error, 0u);
    EXPECT_EQ(o.variables.n, -3 + -1);
    EXPECT_EQ(o.variables.h, int16_t(70000 - 65536));
    // The integer view of a real variable truncates its 64-bit value.
    EXPECT_EQ(o.variables.c, 2);
}

// Stack depths are proved from the places runs start; a run asked for anywhere
// else (inside a fused sequence, say) gets the checks of every instruction.
TEST_F(QVMFusedTest, ARunFromInsideASequenceChecksItsStack) {
    Program p;
    p.Set("n", [](Program& q) { q.Id("i").Int(1).Op(QVM_OP_ADD); });  // offsets 0, 2, 4, 5, 6, 7
    p.Int(2).Op(QVM_OP_ADD).Op(QVM_OP_POP).Op(QVM_OP_BRK);           // 8: nothing below the 2
    QVM* vm = Create(p);
    struct Case {
        int32_t pc;
        uint32_t error;
    };
    // Worked: from 2 the pushes of i and 1 and the ADD run, then ASSIGN finds one value; from 5
    // the ADD has nothing, from 7 the POP has nothing, and from 8 the ADD has only the 2.
    for (const Case& c : {Case{2, QVM_ERROR_STACK_UNDERFLOW}, Case{5, QVM_ERROR_STACK_UNDERFLOW},
                          Case{7, QVM_ERROR_STACK_UNDERFLOW}, Case{8, QVM_ERROR_STACK_UNDERFLOW}}) {
        SCOPED_TRACE(c.pc);
        // Each case starts from empty stacks and no error.
        vm->nDSP = vm->nDataCapacity;
        vm->nTSP = vm->nTypeCapacity;
        vm->nTypeBase = vm->nTypeCapacity;
        vm->nErrorCode = 0;
        vm->nPC = c.pc;
        QVM_Run(vm);
        EXPECT_EQ(vm->nErrorCode, c.error);
    }
}

// Bindings and variable storage kept by a loaded program are renewed when the
// symbol table changes: a removed symbol is never read through them.
TEST_F(QVMTest, ASymbolRemovedAndRegisteredAgainBetweenRuns) {
    int32_t first = 0, second = 0, r = 0;
    Script_RegisterInt("v", &first);
    Script_RegisterInt("r", &r);
    Program p;
    p.Set("v", [](Program& q) { q.Id("v").Int(1).Op(QVM_OP_ADD); });  // a fused store
    // A plain push of v for the branch, outside the fused store.
    p.Id("v");
    const uint32_t skip = p.Branch(QVM_OP_BF);                           // a plain branch on it
    p.Set("r", [](Program& q) { q.Id("v").Int(10).Op(QVM_OP_MUL); });
    p.Land(skip);
    p.Op(QVM_OP_BRK);
    QVM* vm = Create(p);
    // First run: v goes from 0 to 1, and r = 1 * 10.
    ASSERT_EQ(QVM_Execute(vm), 0u);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(r, 10);
    Script_RemoveSymbol("v");
    Script_RegisterInt("v", &second);
    // After the symbol moved, the store goes to second, and first keeps its 1.
    ASSERT_EQ(QVM_Execute(vm), 0u);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    Script_RemoveSymbol("v");
    // With v gone the run fails at offset 0, the push of v, before touching second.
    EXPECT_EQ(QVM_Execute(vm), uint32_t(QVM_ERROR_UNKNOWN_IDENTIFIER));
    EXPECT_STREQ(vm->zMessage, "Unknown identifier: v");
    EXPECT_EQ(vm->nErrorPosition, 0);
    EXPECT_EQ(second, 1);
    // Registered again as a real: stored as one.
    double real = 0.5;
    Script_RegisterFloat("v", &real);
    ASSERT_EQ(QVM_Execute(vm), 0u);
    // As a real, 0.5 + 1 = 1.5, and r = 1.5 * 10 = 15.
    EXPECT_EQ(real, 1.5);
    EXPECT_EQ(r, 15);
    Script_RemoveSymbol("v");
    Script_RemoveSymbol("r");
}

// Storage that MoveV binds v to.
int32_t g_other = 0;

// Removes v while a program that reads it next is running.
ScriptValue DropV(ScriptContext, ScriptArgs*) {
    Script_RemoveSymbol("v");
    return ScriptValue_None();
}

// Moves v to g_other's storage in the middle of a run.
ScriptValue MoveV(ScriptContext, ScriptArgs*) {
    Script_RemoveSymbol("v");
    Script_RegisterInt("v", &g_other);
    return ScriptValue_None();
}

TEST_F(QVMTest, AFunctionRemovingTheVariableUsedNextIsAnErrorNotAStaleReadOrStore) {
    int32_t v = 5, r = 0;
    Script_RegisterInt("r", &r);
    Script_RegisterFunction("DropV", DropV, 0, 0);
    Script_RegisterFunction("MoveV", MoveV, 0, 0);
    for (const char* fn : {"DropV", "MoveV"}) {
        SCOPED_TRACE(fn);
        // v is registered again on each pass, as both functions remove it.
        Script_RegisterInt("v", &v);
        g_other = 100;
        r = 0;
        Program p;
        p.Set("r", [](Program& q) { q.Id("v").Int(1).Op(QVM_OP_ADD); });  // v read and bound before the call
        p.Call(fn, {}).Op(QVM_OP_POP);
        const uint32_t read = p.Here();
        p.Set("r", [](Program& q) { q.Id("v").Int(1).Op(QVM_OP_ADD); });
        p.Op(QVM_OP_BRK);
        QVM* vm = Create(p);
        const uint32_t error = QVM_Execute(vm);
        if (std::strcmp(fn, "DropV") == 0) {
            EXPECT_EQ(error, uint32_t(QVM_ERROR_UNKNOWN_IDENTIFIER));
            // Worked: the first statement stores r = 5 + 1 = 6; after DropV the second read of v
            // fails two bytes into its statement, past the push of r, and r keeps 6.
            EXPECT_EQ(vm->nErrorPosition, int32_t(read + 2));  // the push of v, after that of r
            EXPECT_EQ(r, 6);
        } else {
            EXPECT_EQ(error, 0u);
            // After MoveV the read finds g_other: r = 100 + 1.
            EXPECT_EQ(r, 101);
            Script_RemoveSymbol("v");
        }
        // The original variable is never written.
        EXPECT_EQ(v, 5);
        // v = fn() + 1 and v = fn(), v read before: the target is pushed and
        // bound, and its storage looked at, before the call.
        for (bool isSum : {true, false}) {
            Script_RegisterInt("v", &v);
            g_other = 100;
            Program s;
            s.Set("r", [](Program& q) { q.Id("v").Int(1).Op(QVM_OP_ADD); });
            s.Set("v", [&](Program& q) {
                q.Call(fn, {});
                if (isSum) q.Int(1).Op(QVM_OP_ADD);
            });
            s.Op(QVM_OP_BRK);
            const uint32_t storeError = QVM_Execute(Create(s));
            if (std::strcmp(fn, "DropV") == 0) {
                EXPECT_EQ(storeError, uint32_t(QVM_ERROR_UNKNOWN_IDENTIFIER)) << isSum;
            } else {
                EXPECT_EQ(storeError, 0u);
                // The store goes to the new storage: the call's empty result reads as 0, so the
                // sum stores 1 and the plain form 0.
                EXPECT_EQ(g_other, isSum ? 1 : 0);
                Script_RemoveSymbol("v");
            }
            EXPECT_EQ(v, 5) << isSum;
        }
    }
}

}  // namespace
