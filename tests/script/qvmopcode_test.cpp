/*
 * Tests the opcode table and its helpers: the shortest push form for integers, reals and table
 * indices, branch encoding relative to the instruction's end, operand decoding with its bounds
 * checks, name lookups, and the per-opcode handler slots triggered by number. Encoded runs an
 * encoder on a five-byte buffer and keeps as many bytes as it reports; the three adapters give the
 * string and identifier encoders the integer one's signature, so a single case table covers all
 * three. The handler tests change global slots and record calls in g_recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "script/qvmopcode.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Encoded(int32_t (*encode)(int32_t, uint8_t*), int32_t value) {
    // Five bytes is the longest form: an opcode and a 32-bit operand.
    uint8_t out[5] = {};
    return Bytes(out, out + encode(value, out));
}

int32_t EncodeInteger(int32_t v, uint8_t* out) { return QVMOpCode_EncodePushInteger(v, out); }
int32_t EncodeString(int32_t v, uint8_t* out) { return QVMOpCode_EncodePushString(uint32_t(v), out); }
int32_t EncodeIdentifier(int32_t v, uint8_t* out) { return QVMOpCode_EncodePushIdentifier(uint32_t(v), out); }

struct EncodeCase {
    const char* name;
    int32_t (*encode)(int32_t, uint8_t*);
    int32_t value;
    Bytes bytes;
};

TEST(QVMOpCode, PushEncodingsAreTheShortestForm) {
    // Integers 0, 1 and -1 have one-byte opcodes, -128..127 take a signed byte, -32768..32767 a
    // signed 16-bit word, the rest 32 bits; indices are unsigned, so 255 fits a byte, 65535 a word
    // and 300 encodes as 2C 01.
    const EncodeCase cases[] = {
        {"int 0", EncodeInteger, 0, {0x15}},
        {"int 1", EncodeInteger, 1, {0x16}},
        {"int -1", EncodeInteger, -1, {0x17}},
        {"int 5", EncodeInteger, 5, {0x09, 0x05}},
        {"int 127", EncodeInteger, 127, {0x09, 0x7F}},
        {"int -128", EncodeInteger, -128, {0x09, 0x80}},
        {"int 128", EncodeInteger, 128, {0x0A, 0x80, 0x00}},
        {"int -129", EncodeInteger, -129, {0x0A, 0x7F, 0xFF}},
        {"int -32768", EncodeInteger, -32768, {0x0A, 0x00, 0x80}},
        {"int 32768", EncodeInteger, 32768, {0x08, 0x00, 0x80, 0x00, 0x00}},
        {"int 40000", EncodeInteger, 40000, {0x08, 0x40, 0x9C, 0x00, 0x00}},
        {"int min", EncodeInteger, INT32_MIN, {0x08, 0x00, 0x00, 0x00, 0x80}},
        {"string 0", EncodeString, 0, {0x0F, 0x00}},
        {"string 255", EncodeString, 255, {0x0F, 0xFF}},
        {"string 256", EncodeString, 256, {0x10, 0x00, 0x01}},
        {"string 65535", EncodeString, 65535, {0x10, 0xFF, 0xFF}},
        {"string 65536", EncodeString, 65536, {0x0E, 0x00, 0x00, 0x01, 0x00}},
        {"identifier 0", EncodeIdentifier, 0, {0x13, 0x00}},
        {"identifier 300", EncodeIdentifier, 300, {0x14, 0x2C, 0x01}},
        {"identifier 70000", EncodeIdentifier, 70000, {0x12, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const EncodeCase& c : cases) EXPECT_EQ(Encoded(c.encode, c.value), c.bytes) << c.name;
}

// Only 0, 1 and -1 become integer pushes; -0.0 equals 0 and gives 0x15, while 2.0 keeps the
// four-byte real form (0x40000000 stored little-endian).
TEST(QVMOpCode, RealsEqualToSmallIntegersBecomeIntegerPushes) {
    const struct {
        float value;
        Bytes bytes;
    } cases[] = {
        {0.0f, {0x15}},
        {-0.0f, {0x15}},
        {1.0f, {0x16}},
        {-1.0f, {0x17}},
        {0.5f, {0x0B, 0x00, 0x00, 0x00, 0x3F}},
        {2.0f, {0x0B, 0x00, 0x00, 0x00, 0x40}},
    };
    for (const auto& c : cases) {
        uint8_t out[5] = {};
        EXPECT_EQ(Bytes(out, out + QVMOpCode_EncodePushReal(c.value, out)), c.bytes) << c.value;
    }
}

// BF at 0x20 is 5 bytes long, so it ends at 0x25 and an offset of -21 (EB FF FF FF) targets 0x25 -
// 21 = 0x10.
TEST(QVMOpCode, BranchEncodingIsRelativeToItsEnd) {
    uint8_t out[5];
    ASSERT_EQ(QVMOpCode_EncodeBranch(QVM_OP_BF, -21, out), 5);
    EXPECT_EQ(Bytes(out, out + 5), (Bytes{0x04, 0xEB, 0xFF, 0xFF, 0xFF}));
    QVMInstruction ins;
    Bytes code(0x20 + 5, QVM_OP_NOP);
    std::copy(out, out + 5, code.begin() + 0x20);
    ASSERT_TRUE(QVM_DecodeInstruction(code.data(), uint32_t(code.size()), 0x20, &ins));
    EXPECT_EQ(QVMInstruction_BranchTarget(ins), 0x10);
}

// Int forms are sign-extended and Index forms zero-extended; BLK's size counts its 4-byte count
// plus that many bytes (1 + 4 + 2 = 7), inline text counts its terminator, and unknown opcode 200
// decodes as a one-byte instruction instead of failing.
TEST(QVMOpCode, DecodesOperandsWithTheirSignedness) {
    const struct {
        Bytes code;
        uint32_t size;
        QVMOperand operand;
        int32_t value;
    } cases[] = {
        {{QVM_OP_PUSHB, 0xFF}, 2, QVMOperand::Int8, -1},
        {{QVM_OP_PUSHW, 0x00, 0x80}, 3, QVMOperand::Int16, -32768},
        {{QVM_OP_PUSHSIB, 0xFF}, 2, QVMOperand::Index8, 255},
        {{QVM_OP_PUSHIIW, 0xFF, 0xFF}, 3, QVMOperand::Index16, 65535},
        {{QVM_OP_PUSH, 0xFE, 0xFF, 0xFF, 0xFF}, 5, QVMOperand::Int32, -2},
        {{QVM_OP_PUSHA, 1, 2, 3, 4}, 5, QVMOperand::Address, 0x04030201},
        {{QVM_OP_BLK, 2, 0, 0, 0, 9, 9}, 7, QVMOperand::Block, 2},
        {{QVM_OP_CALL, 0, 0, 0, 0}, 5, QVMOperand::Call, 0},
        {{QVM_OP_PUSHS, 'a', 'b', 0}, 4, QVMOperand::Text, 0},
        {{QVM_OP_PUSHI, 0}, 2, QVMOperand::Text, 0},
        {{QVM_OP_RET}, 1, QVMOperand::None, 0},
        {{200}, 1, QVMOperand::None, 0},
    };
    for (const auto& c : cases) {
        QVMInstruction ins;
        ASSERT_TRUE(QVM_DecodeInstruction(c.code.data(), uint32_t(c.code.size()), 0, &ins)) << int(c.code[0]);
        EXPECT_EQ(ins.nSize, c.size) << int(c.code[0]);
        EXPECT_EQ(ins.eOperand, c.operand) << int(c.code[0]);
        EXPECT_EQ(ins.nValue, c.value) << int(c.code[0]);
    }
}

TEST(QVMOpCode, DecodesCallArgumentTable) {
    const Bytes code = {QVM_OP_CALL, 2, 0, 0, 0, 0x10, 0, 0, 0, 0x20, 0x01, 0, 0};
    QVMInstruction ins;
    ASSERT_TRUE(QVM_DecodeInstruction(code.data(), uint32_t(code.size()), 0, &ins));
    // 1 opcode byte, a 4-byte count and two 4-byte arguments make 13.
    EXPECT_EQ(ins.nSize, 13u);
    EXPECT_EQ(QVMInstruction_CallArgument(ins, 0), 0x10u);
    EXPECT_EQ(QVMInstruction_CallArgument(ins, 1), 0x120u);
}

TEST(QVMOpCode, RefusesInstructionsRunningPastTheCode) {
    // Each operand is cut short or its text lacks a terminator; counts of 0xFFFFFFFF and
    // 0x3FFFFFFF would need a table past any 32-bit size and are refused too.
    const Bytes cases[] = {
        {QVM_OP_PUSHB},
        {QVM_OP_PUSHW, 1},
        {QVM_OP_PUSH, 1, 2, 3},
        {QVM_OP_PUSHF, 0, 0},
        {QVM_OP_BRA, 0, 0, 0},
        {QVM_OP_PUSHS, 'a', 'b'},
        {QVM_OP_PUSHI},
        {QVM_OP_CALL, 1, 0, 0, 0, 0, 0, 0},
        {QVM_OP_CALL, 0xFF, 0xFF, 0xFF, 0xFF},
        {QVM_OP_CALL, 0xFF, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0},
        {QVM_OP_BLK, 3, 0, 0, 0, 1, 2},
        {QVM_OP_BLK, 0xFF, 0xFF, 0xFF, 0xFF},
    };
    for (const Bytes& code : cases) {
        QVMInstruction ins;
        EXPECT_FALSE(QVM_DecodeInstruction(code.data(), uint32_t(code.size()), 0, &ins))
            << "opcode " << int(code[0]) << ", " << code.size() << " bytes";
    }
    QVMInstruction ins;
    const Bytes one = {QVM_OP_NOP};
    // An offset equal to the code size has no instruction to decode.
    EXPECT_FALSE(QVM_DecodeInstruction(one.data(), 1, 1, &ins));
}

TEST(QVMOpCode, NamesAndLookups) {
    EXPECT_STREQ(QVMOpCode_GetName(QVM_OP_PUSHSIB), "PUSHSIB");
    EXPECT_STREQ(QVMOpCode_GetName(QVM_OP_BLK), "BLK");
    EXPECT_STREQ(QVMOpCode_GetName(QVM_OP_ILLEGAL), "ILLEGAL");
    EXPECT_STREQ(QVMOpCode_GetName(200), "ILLEGAL");
    // Lookup ignores case and returns -1 for an unknown mnemonic.
    EXPECT_EQ(QVMOpCode_Find("push"), QVM_OP_PUSH);
    EXPECT_EQ(QVMOpCode_Find("Assign"), QVM_OP_ASSIGN);
    EXPECT_EQ(QVMOpCode_Find("FOO"), -1);
    // Every name leaves room for its terminator in QVM_MNEMONIC_SIZE and finds its own opcode
    // again.
    for (int32_t op = 0; op < QVM_NUM_OPCODES; ++op) {
        EXPECT_LT(std::strlen(QVM_atOpInfo[op].zName), size_t(QVM_MNEMONIC_SIZE)) << op;
        EXPECT_EQ(QVMOpCode_Find(QVM_atOpInfo[op].zName), op);
    }
    char name[QVM_MNEMONIC_SIZE];
    QVMOpCode_Name(name, nullptr, QVM_OP_GE, QVM_SLOT_NAME);
    EXPECT_STREQ(name, "GE");
}

// Keeps the arguments of the latest call and a running count across calls.
struct Recorded {
    void* context;
    void* data;
    int32_t opcode;
    int32_t slot;
    int32_t calls;
};
Recorded g_recorded;

void Record(void* context, void* data, int32_t opcode, int32_t slot) {
    g_recorded = {context, data, opcode, slot, g_recorded.calls + 1};
}

TEST(QVMOpCode, TriggerCallsOnlyFilledSlotsInRange) {
    // The handler table is global, so the recorder starts from zero and PUSH's assemble slot is
    // cleared by linking nullptr.
    g_recorded = {};
    int a = 0, b = 0;
    QVM_LinkOpCodeEventHandler(QVM_OP_PUSH, QVM_SLOT_DISASSEMBLE, &Record);
    QVM_LinkOpCodeEventHandler(QVM_OP_PUSH, QVM_SLOT_ASSEMBLE, nullptr);
    QVM_TriggerOpCodeEvent(QVM_OP_PUSH, QVM_SLOT_DISASSEMBLE, &a, &b);
    EXPECT_EQ(g_recorded.calls, 1);
    EXPECT_EQ(g_recorded.context, &a);
    EXPECT_EQ(g_recorded.data, &b);
    EXPECT_EQ(g_recorded.opcode, QVM_OP_PUSH);
    EXPECT_EQ(g_recorded.slot, QVM_SLOT_DISASSEMBLE);

    // Out-of-range opcodes or slots leave the table unchanged.
    QVM_LinkOpCodeEventHandler(QVM_NUM_OPCODES, 0, &Record);  // ignored
    QVM_LinkOpCodeEventHandler(0, QVM_NUM_SLOTS, &Record);    // ignored
    // None of these triggers reaches Record, so the count stays at the single earlier call.
    QVM_TriggerOpCodeEvent(QVM_NUM_OPCODES, QVM_SLOT_DISASSEMBLE, &a, &b);
    QVM_TriggerOpCodeEvent(-1, QVM_SLOT_DISASSEMBLE, &a, &b);
    QVM_TriggerOpCodeEvent(QVM_OP_PUSH, 4, &a, &b);
    QVM_TriggerOpCodeEvent(QVM_OP_PUSH, QVM_SLOT_ASSEMBLE, &a, &b);  // empty
    EXPECT_EQ(g_recorded.calls, 1);
}

TEST(QVMOpCodeDeathTest, UnimplementedSlotStopsTheProgram) {
    // The linked handler ends the process with exit code 1 and prints the message matched below.
    QVM_LinkOpCodeEventHandler(QVM_OP_PUSHS, QVM_SLOT_DISASSEMBLE, &QVMOpCode_NotImplemented);
    EXPECT_EXIT(QVM_TriggerOpCodeEvent(QVM_OP_PUSHS, QVM_SLOT_DISASSEMBLE, nullptr, nullptr),
                testing::ExitedWithCode(1), "Instruction not implemented\\.");
}

}  // namespace
