// Instruction set of the script bytecode machine: opcode numbers, operand
// layouts, the four-slot handler table, a bounds-checked decoder and the
// encoders of the PUSH family and branches.
//
// An instruction is one opcode byte followed by its operands, packed without
// alignment, multi-byte operands little-endian. Branch offsets are relative to
// the end of the branch instruction (its offset + 5); the entries of a CALL's
// argument table are offsets from the start of the code.
//
// The assembler and the disassembler take mnemonics, operand layouts and sizes
// from here (QVM_atOpInfo, QVM_DecodeInstruction, QVMOpCode_Encode*), and link
// their handlers into slots 2 and 3 of QVM_atOpCode when they open.
#pragma once
#include <cstddef>
#include <cstdint>

enum QVMOpCodeId : uint8_t {
    QVM_OP_BRK = 0,
    QVM_OP_NOP = 1,
    QVM_OP_RET = 2,
    QVM_OP_BRA = 3,
    QVM_OP_BF = 4,
    QVM_OP_BT = 5,
    QVM_OP_JSR = 6,
    QVM_OP_CALL = 7,
    QVM_OP_PUSH = 8,
    QVM_OP_PUSHB = 9,
    QVM_OP_PUSHW = 10,
    QVM_OP_PUSHF = 11,
    QVM_OP_PUSHA = 12,
    QVM_OP_PUSHS = 13,
    QVM_OP_PUSHSI = 14,
    QVM_OP_PUSHSIB = 15,
    QVM_OP_PUSHSIW = 16,
    QVM_OP_PUSHI = 17,
    QVM_OP_PUSHII = 18,
    QVM_OP_PUSHIIB = 19,
    QVM_OP_PUSHIIW = 20,
    QVM_OP_PUSH0 = 21,
    QVM_OP_PUSH1 = 22,
    QVM_OP_PUSHM = 23,
    QVM_OP_POP = 24,
    QVM_OP_ADD = 25,
    QVM_OP_SUB = 26,
    QVM_OP_MUL = 27,
    QVM_OP_DIV = 28,
    QVM_OP_SHL = 29,
    QVM_OP_SHR = 30,
    QVM_OP_AND = 31,
    QVM_OP_OR = 32,
    QVM_OP_XOR = 33,
    QVM_OP_LAND = 34,
    QVM_OP_LOR = 35,
    QVM_OP_EQ = 36,
    QVM_OP_NE = 37,
    QVM_OP_LT = 38,
    QVM_OP_LE = 39,
    QVM_OP_GT = 40,
    QVM_OP_GE = 41,
    QVM_OP_ASSIGN = 42,
    QVM_OP_PLUS = 43,
    QVM_OP_MINUS = 44,
    QVM_OP_INV = 45,
    QVM_OP_NOT = 46,
    QVM_OP_BLK = 47,
    QVM_OP_ILLEGAL = 48,
};

constexpr int32_t QVM_NUM_OPCODES = 49;
constexpr int32_t QVM_FIRST_BINARY_OPCODE = QVM_OP_ADD;
constexpr int32_t QVM_LAST_BINARY_OPCODE = QVM_OP_GE;
constexpr int32_t QVM_FIRST_UNARY_OPCODE = QVM_OP_PLUS;
constexpr int32_t QVM_LAST_UNARY_OPCODE = QVM_OP_NOT;
// Mnemonics are at most 7 characters; a name buffer needs 8 bytes.
constexpr int32_t QVM_MNEMONIC_SIZE = 8;

// Handler slots of an opcode.
enum QVMOpCodeSlot : int32_t {
    QVM_SLOT_EXECUTE = 0,      // (QVM*, nothing, opcode, 0)
    QVM_SLOT_NAME = 1,         // (char[QVM_MNEMONIC_SIZE], nothing, opcode, 1)
    QVM_SLOT_ASSEMBLE = 2,     // (size out, assembler state, opcode, 2)
    QVM_SLOT_DISASSEMBLE = 3,  // (disassembler state, QVM*, opcode, 3)
};
constexpr int32_t QVM_NUM_SLOTS = 4;

using QVMOpCodeHandler = void (*)(void* context, void* data, int32_t opcode, int32_t slot);

struct QVMOpCode {
    QVMOpCodeHandler apfHandler[QVM_NUM_SLOTS];
};

// The handler table, filled by QVM_Open.
extern QVMOpCode QVM_atOpCode[QVM_NUM_OPCODES];

// Stores a handler; an opcode or slot out of range is ignored.
void QVM_LinkOpCodeEventHandler(int32_t opcode, int32_t slot, QVMOpCodeHandler handler);
// Calls the handler with (context, data, opcode, slot) when the opcode is 0 to
// 48, the slot 0 to 3 and the slot filled; otherwise does nothing.
void QVM_TriggerOpCodeEvent(int32_t opcode, int32_t slot, void* context, void* data);

// Operand layout of an opcode.
enum class QVMOperand : uint8_t {
    None,        // opcode byte alone
    Int8,        // PUSHB: signed byte
    Int16,       // PUSHW: signed 16-bit
    Int32,       // PUSH: signed 32-bit
    Float32,     // PUSHF: IEEE single
    Address,     // PUSHA: u32
    Text,        // PUSHS, PUSHI: NUL-terminated text
    Index8,      // PUSHSIB, PUSHIIB: u8 table index
    Index16,     // PUSHSIW, PUSHIIW: u16 table index
    Index32,     // PUSHSI, PUSHII: u32 table index
    Branch,      // BRA, BF, BT: i32 offset from the end of the instruction
    Call,        // CALL: u32 count n, then n u32 code offsets
    Block,       // BLK: u32 length, then that many bytes
};

struct QVMOpInfo {
    char zName[QVM_MNEMONIC_SIZE];
    QVMOperand eOperand;
};

// One entry per opcode, in opcode order.
extern const QVMOpInfo QVM_atOpInfo[QVM_NUM_OPCODES];

// Mnemonic of an opcode; any opcode above 47 is "ILLEGAL".
const char* QVMOpCode_GetName(int32_t opcode);
// Opcode of a mnemonic compared without letter case, or -1.
int32_t QVMOpCode_Find(const char* mnemonic);

// One decoded instruction. Which value fields are meaningful follows eOperand.
struct QVMInstruction {
    uint32_t nOffset;       // offset of the opcode byte
    uint32_t nSize;         // bytes including the opcode
    uint8_t nOpCode;        // raw byte; above 48 decodes as a one-byte ILLEGAL
    QVMOperand eOperand;
    int32_t nValue;         // integer, index (as stored), branch offset, call count, block length
    float fValue;           // PUSHF
    const char* zText;      // PUSHS, PUSHI: text inside the code
    const uint8_t* pbArgs;  // CALL: the argument table inside the code
};

// Decodes the instruction at offset. False when offset is not inside the code
// or the instruction's operands run past its end; nothing is read outside.
bool QVM_DecodeInstruction(const uint8_t* code, uint32_t codeSize, uint32_t offset, QVMInstruction* out);
// Branch target of a decoded BRA/BF/BT as a code offset (may be out of range).
inline int64_t QVMInstruction_BranchTarget(const QVMInstruction& i) {
    return int64_t(i.nOffset) + i.nSize + i.nValue;
}
// Entry n of a decoded CALL's argument table.
uint32_t QVMInstruction_CallArgument(const QVMInstruction& i, uint32_t n);

// Encoders write into out (room for 5 bytes) and return the size written.
// The shortest form for an integer: PUSH0, PUSH1, PUSHM, PUSHB, PUSHW or PUSH.
int32_t QVMOpCode_EncodePushInteger(int32_t value, uint8_t* out);
// A real equal to 0, 1 or -1 becomes PUSH0, PUSH1 or PUSHM; else PUSHF.
int32_t QVMOpCode_EncodePushReal(float value, uint8_t* out);
// String constant i: PUSHSIB, PUSHSIW or PUSHSI.
int32_t QVMOpCode_EncodePushString(uint32_t index, uint8_t* out);
// Identifier i: PUSHIIB, PUSHIIW or PUSHII.
int32_t QVMOpCode_EncodePushIdentifier(uint32_t index, uint8_t* out);
// BRA, BF or BT with an offset from the end of the instruction; always 5.
int32_t QVMOpCode_EncodeBranch(int32_t opcode, int32_t offset, uint8_t* out);

// Little-endian helpers shared by the bytecode modules.
inline uint32_t QVM_ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t QVM_ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void QVM_WriteU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void QVM_WriteU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Default handler of every slot: stops the program with "Instruction not implemented.".
void QVMOpCode_NotImplemented(void* context, void* data, int32_t opcode, int32_t slot);
// Name slot handler: writes the mnemonic (at most 7 characters and a NUL) to context.
void QVMOpCode_Name(void* context, void* data, int32_t opcode, int32_t slot);
