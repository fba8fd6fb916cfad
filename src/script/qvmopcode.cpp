/*
 * Holds the mnemonic and operand-layout tables and the per-opcode handler table, and implements
 * handler linking, name lookup, decoding and the PUSH and branch encoders. QVM_DecodeInstruction
 * reads QVM_atOpInfo to learn each opcode's operand layout and checks every operand against the
 * bytes left before reading it. The encoders choose the shortest opcode form for a value, and
 * their output decodes back through the same table. Handlers are stored by
 * QVM_LinkOpCodeEventHandler and looked up by QVM_TriggerOpCodeEvent.
 */
#include "script/qvmopcode.h"

#include <cstring>
#include <strings.h>

#include "foundation/ldebug.h"

// As a global it starts zeroed, so every slot is null until linked, and a null slot makes a
// trigger do nothing.
QVMOpCode QVM_atOpCode[QVM_NUM_OPCODES];

// Indexed by opcode number, so entries must stay in QVMOpCodeId order; the decoder takes operand
// sizes from here.
const QVMOpInfo QVM_atOpInfo[QVM_NUM_OPCODES] = {
    {"BRK", QVMOperand::None},       {"NOP", QVMOperand::None},      {"RET", QVMOperand::None},
    {"BRA", QVMOperand::Branch},     {"BF", QVMOperand::Branch},     {"BT", QVMOperand::Branch},
    {"JSR", QVMOperand::None},       {"CALL", QVMOperand::Call},     {"PUSH", QVMOperand::Int32},
    {"PUSHB", QVMOperand::Int8},     {"PUSHW", QVMOperand::Int16},   {"PUSHF", QVMOperand::Float32},
    {"PUSHA", QVMOperand::Address},  {"PUSHS", QVMOperand::Text},    {"PUSHSI", QVMOperand::Index32},
    {"PUSHSIB", QVMOperand::Index8}, {"PUSHSIW", QVMOperand::Index16}, {"PUSHI", QVMOperand::Text},
    {"PUSHII", QVMOperand::Index32}, {"PUSHIIB", QVMOperand::Index8}, {"PUSHIIW", QVMOperand::Index16},
    {"PUSH0", QVMOperand::None},     {"PUSH1", QVMOperand::None},    {"PUSHM", QVMOperand::None},
    {"POP", QVMOperand::None},       {"ADD", QVMOperand::None},      {"SUB", QVMOperand::None},
    {"MUL", QVMOperand::None},       {"DIV", QVMOperand::None},      {"SHL", QVMOperand::None},
    {"SHR", QVMOperand::None},       {"AND", QVMOperand::None},      {"OR", QVMOperand::None},
    {"XOR", QVMOperand::None},       {"LAND", QVMOperand::None},     {"LOR", QVMOperand::None},
    {"EQ", QVMOperand::None},        {"NE", QVMOperand::None},       {"LT", QVMOperand::None},
    {"LE", QVMOperand::None},        {"GT", QVMOperand::None},       {"GE", QVMOperand::None},
    {"ASSIGN", QVMOperand::None},    {"PLUS", QVMOperand::None},     {"MINUS", QVMOperand::None},
    {"INV", QVMOperand::None},       {"NOT", QVMOperand::None},      {"BLK", QVMOperand::Block},
    {"ILLEGAL", QVMOperand::None},
};

void QVM_LinkOpCodeEventHandler(int32_t opcode, int32_t slot, QVMOpCodeHandler handler) {
    if (opcode < 0 || opcode >= QVM_NUM_OPCODES || slot < 0 || slot >= QVM_NUM_SLOTS) return;
    QVM_atOpCode[opcode].apfHandler[slot] = handler;
}

void QVM_TriggerOpCodeEvent(int32_t opcode, int32_t slot, void* context, void* data) {
    if (opcode < 0 || opcode >= QVM_NUM_OPCODES || slot < 0 || slot >= QVM_NUM_SLOTS) return;
    QVMOpCodeHandler fn = QVM_atOpCode[opcode].apfHandler[slot];
    if (fn) fn(context, data, opcode, slot);
}

void QVMOpCode_NotImplemented(void*, void*, int32_t, int32_t) {
    LDebug_Fatal("Instruction not implemented.");
}

void QVMOpCode_Name(void* context, void*, int32_t opcode, int32_t) {
    std::strcpy(static_cast<char*>(context), QVMOpCode_GetName(opcode));
}

const char* QVMOpCode_GetName(int32_t opcode) {
    // The upper bound is BLK, so 48 itself and any larger or negative value all give "ILLEGAL".
    if (opcode < 0 || opcode > QVM_OP_BLK) return QVM_atOpInfo[QVM_OP_ILLEGAL].zName;
    return QVM_atOpInfo[opcode].zName;
}

int32_t QVMOpCode_Find(const char* mnemonic) {
    for (int32_t i = 0; i < QVM_NUM_OPCODES; ++i) {
        // The first match wins, so "illegal" finds 48 like any other mnemonic.
        if (strcasecmp(mnemonic, QVM_atOpInfo[i].zName) == 0) return i;
    }
    return -1;
}

bool QVM_DecodeInstruction(const uint8_t* code, uint32_t codeSize, uint32_t offset, QVMInstruction* out) {
    if (offset >= codeSize) return false;
    const uint8_t* p = code + offset;
    // Cannot underflow because offset < codeSize was checked; for codeSize 10 and offset 9, left
    // is 0 and only operand-free opcodes decode.
    const uint32_t left = codeSize - offset - 1;  // operand bytes available
    QVMInstruction ins{};
    ins.nOffset = offset;
    ins.nOpCode = p[0];
    // A byte of 49 or more has no table entry and decodes as a one-byte instruction with no
    // operand.
    ins.eOperand = ins.nOpCode < QVM_NUM_OPCODES ? QVM_atOpInfo[ins.nOpCode].eOperand : QVMOperand::None;
    uint32_t operand = 0;
    switch (ins.eOperand) {
    case QVMOperand::None:
        break;
    case QVMOperand::Int8:
    case QVMOperand::Index8:
        operand = 1;
        if (left < operand) return false;
        // Int8 sign-extends and Index8 zero-extends, so the byte 0xFF gives -1 for PUSHB and 255
        // for PUSHSIB.
        ins.nValue = ins.eOperand == QVMOperand::Int8 ? int32_t(int8_t(p[1])) : int32_t(p[1]);
        break;
    case QVMOperand::Int16:
    case QVMOperand::Index16:
        operand = 2;
        if (left < operand) return false;
        ins.nValue = ins.eOperand == QVMOperand::Int16 ? int32_t(int16_t(QVM_ReadU16(p + 1)))
                                                       : int32_t(QVM_ReadU16(p + 1));
        break;
    case QVMOperand::Int32:
    case QVMOperand::Address:
    case QVMOperand::Index32:
    case QVMOperand::Branch:
        operand = 4;
        if (left < operand) return false;
        ins.nValue = int32_t(QVM_ReadU32(p + 1));
        break;
    case QVMOperand::Float32: {
        operand = 4;
        if (left < operand) return false;
        uint32_t bits = QVM_ReadU32(p + 1);
        std::memcpy(&ins.fValue, &bits, 4);
        break;
    }
    case QVMOperand::Text: {
        // The search stops at the last code byte, so a text without its NUL inside the code fails
        // instead of reading past it.
        const void* nul = std::memchr(p + 1, 0, left);
        if (!nul) return false;
        ins.zText = reinterpret_cast<const char*>(p + 1);
        // The NUL is counted: "AB" plus NUL gives operand 3 and nSize 4.
        operand = uint32_t(static_cast<const uint8_t*>(nul) - (p + 1)) + 1;
        break;
    }
    case QVMOperand::Call: {
        if (left < 4) return false;
        uint32_t n = QVM_ReadU32(p + 1);
        // Dividing instead of multiplying keeps a huge n from overflowing 4 * n; with left 12 and
        // n 2, (12 - 4) / 4 = 2 passes.
        if ((left - 4) / 4 < n) return false;
        ins.nValue = int32_t(n);
        ins.pbArgs = p + 5;
        operand = 4 + 4 * n;
        break;
    }
    case QVMOperand::Block: {
        if (left < 4) return false;
        uint32_t n = QVM_ReadU32(p + 1);
        // left - 4 cannot underflow because left >= 4 was checked just above.
        if (left - 4 < n) return false;
        ins.nValue = int32_t(n);
        operand = 4 + n;
        break;
    }
    }
    ins.nSize = 1 + operand;
    *out = ins;
    return true;
}

uint32_t QVMInstruction_CallArgument(const QVMInstruction& i, uint32_t n) {
    // Reads without bounds checks; n must be below the instruction's nValue, which the decoder
    // already checked against the code size.
    return QVM_ReadU32(i.pbArgs + 4 * n);
}

int32_t QVMOpCode_EncodePushInteger(int32_t value, uint8_t* out) {
    // The comma operator stores the opcode byte, then returns size 1.
    if (value == 0) return out[0] = QVM_OP_PUSH0, 1;
    if (value == 1) return out[0] = QVM_OP_PUSH1, 1;
    if (value == -1) return out[0] = QVM_OP_PUSHM, 1;
    // For example 100 gives PUSHB in 2 bytes, 200 or -200 gives PUSHW in 3 bytes, and 40000 gives
    // PUSH in 5 bytes.
    if (value >= -128 && value <= 127) {
        out[0] = QVM_OP_PUSHB;
        out[1] = uint8_t(value);
        return 2;
    }
    if (value >= -32768 && value <= 32767) {
        out[0] = QVM_OP_PUSHW;
        QVM_WriteU16(out + 1, uint16_t(value));
        return 3;
    }
    out[0] = QVM_OP_PUSH;
    QVM_WriteU32(out + 1, uint32_t(value));
    return 5;
}

int32_t QVMOpCode_EncodePushReal(float value, uint8_t* out) {
    // The comparison is by value, so -0.0f also becomes PUSH0, while a NaN matches none of the
    // three and becomes PUSHF.
    if (value == 0.0f) return QVMOpCode_EncodePushInteger(0, out);
    if (value == 1.0f) return QVMOpCode_EncodePushInteger(1, out);
    if (value == -1.0f) return QVMOpCode_EncodePushInteger(-1, out);
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    out[0] = QVM_OP_PUSHF;
    QVM_WriteU32(out + 1, bits);
    return 5;
}

namespace {

// Index 255 takes the 8-bit form in 2 bytes, index 300 the 16-bit form in 3 bytes, and anything
// above 0xFFFF the 32-bit form in 5 bytes.
int32_t EncodeIndex(uint32_t index, uint8_t op8, uint8_t op16, uint8_t op32, uint8_t* out) {
    if (index <= 0xFF) {
        out[0] = op8;
        out[1] = uint8_t(index);
        return 2;
    }
    if (index <= 0xFFFF) {
        out[0] = op16;
        QVM_WriteU16(out + 1, uint16_t(index));
        return 3;
    }
    out[0] = op32;
    QVM_WriteU32(out + 1, index);
    return 5;
}

}  // namespace

int32_t QVMOpCode_EncodePushString(uint32_t index, uint8_t* out) {
    return EncodeIndex(index, QVM_OP_PUSHSIB, QVM_OP_PUSHSIW, QVM_OP_PUSHSI, out);
}

int32_t QVMOpCode_EncodePushIdentifier(uint32_t index, uint8_t* out) {
    return EncodeIndex(index, QVM_OP_PUSHIIB, QVM_OP_PUSHIIW, QVM_OP_PUSHII, out);
}

// The offset always takes four bytes, so a branch's size never depends on how far it jumps; the
// opcode byte is written as given.
int32_t QVMOpCode_EncodeBranch(int32_t opcode, int32_t offset, uint8_t* out) {
    out[0] = uint8_t(opcode);
    QVM_WriteU32(out + 1, uint32_t(offset));
    return 5;
}
