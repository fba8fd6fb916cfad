/*
 * Writes a text listing of a VM's bytecode, one line per instruction with its hex offset, padded
 * mnemonic and decoded operand. QVMDisAsm_Open fills the mnemonic table from each opcode's name
 * event and links one handler per opcode into QVMDISASM_HANDLER_SLOT. QVMDisAsm_Disassemble then
 * walks the code, printing offset and mnemonic and firing that slot; the handler prints the
 * operand and advances the shared state's nPC. A handler whose operand runs past the code ends the
 * line and sets isEnd, which stops the walk. Operands are written as the assembler reads them:
 * branch and call targets as "@hex", strings quoted and escaped.
 */
#include "script/qvmdisasm.h"

#include <cstring>
#include <initializer_list>

#include "foundation/file.h"
#include "script/qvm.h"
#include "script/qvmopcode.h"

namespace {

// Mnemonics padded with blanks to 9 characters; a line shows the first 8.
constexpr int32_t QVMDISASM_MNEMONIC_WIDTH = 9;
// Filled by QVMDisAsm_Open and read by QVMDisAsm_Disassemble, so Open must run first; each row
// holds the name, blanks up to index 8, and a NUL at index 9.
char QVMDisAsm_azMnemonic[QVM_NUM_OPCODES][QVMDISASM_MNEMONIC_WIDTH + 1];

void Write(QVMDisAsmContext* state, const char* text, size_t length) {
    // A zero length writes nothing; the length is narrowed to int32_t for File_Write.
    if (length) File_Write(state->ptFile, text, int32_t(length));
}

void Write(QVMDisAsmContext* state, const char* text) { Write(state, text, std::strlen(text)); }

// The operand bytes of the instruction at nPC, or null (and the listing ends
// after this line) when they run past the code.
const uint8_t* Operand(QVMDisAsmContext* state, const QVM* vm, uint32_t bytes) {
    // Computed in 64 bits so a large nPC cannot wrap. Example: nPC 10 with a 4-byte operand and
    // code size 14 gives 15 > 14, so the operand is cut off.
    if (uint64_t(state->nPC) + 1 + bytes > vm->nCodeSize) {
        Write(state, "\r\n");
        state->isEnd = 1;
        return nullptr;
    }
    return vm->pbCode + state->nPC + 1;
}

// A string constant in double quotes, escaped so that the assembler reads it
// back as the same characters.
void WriteQuoted(QVMDisAsmContext* state, const char* text) {
    char buffer[256];
    size_t n = 0;
    Write(state, "\"");
    for (const char* p = text; *p; ++p) {
        // Flushes while fewer than two bytes are free, so an escaped pair always fits: at n = 255
        // the test gives 257 > 256.
        if (n + 2 > sizeof buffer) {
            Write(state, buffer, n);
            n = 0;
        }
        char escaped = 0;
        switch (*p) {
        case '\t': escaped = 't'; break;
        case '\n': escaped = 'n'; break;
        case '\r': escaped = 'r'; break;
        case '"': escaped = '"'; break;
        case '\\': escaped = '\\'; break;
        default: break;
        }
        if (escaped) {
            buffer[n++] = '\\';
            buffer[n++] = escaped;
        } else {
            buffer[n++] = *p;
        }
    }
    Write(state, buffer, n);
    Write(state, "\"");
}

// ---- Disassemble handlers: context = the listing state, data = the instance ----

void DisBare(void* context, void*, int32_t, int32_t) {
    // Used for opcodes without an operand: it ends the line and steps over the single opcode byte.
    auto* state = static_cast<QVMDisAsmContext*>(context);
    Write(state, "\r\n");
    state->nPC += 1;
}

void DisInteger(void* context, void* data, int32_t opcode, int32_t) {
    auto* state = static_cast<QVMDisAsmContext*>(context);
    const auto* vm = static_cast<const QVM*>(data);
    // PUSHB carries 1 byte, PUSHW 2, and PUSH, the other opcode linked here, 4.
    const uint32_t bytes = opcode == QVM_OP_PUSHB ? 1 : opcode == QVM_OP_PUSHW ? 2 : 4;
    const uint8_t* p = Operand(state, vm, bytes);
    if (!p) return;
    // Sign-extended: the byte 0xFF lists as -1 and the 16-bit 0xFFFE as -2.
    const int32_t value = bytes == 1 ? int32_t(int8_t(p[0])) : bytes == 2 ? int32_t(int16_t(QVM_ReadU16(p)))
                                                                          : int32_t(QVM_ReadU32(p));
    File_printf(state->ptFile, "%d\r\n", value);
    state->nPC += 1 + bytes;
}

void DisReal(void* context, void* data, int32_t, int32_t) {
    auto* state = static_cast<QVMDisAsmContext*>(context);
    const uint8_t* p = Operand(state, static_cast<const QVM*>(data), 4);
    if (!p) return;
    const uint32_t bits = QVM_ReadU32(p);
    float value;
    // Copies the raw bits into a float; 0x3F800000 lists as 1.000000.
    std::memcpy(&value, &bits, 4);
    File_printf(state->ptFile, "%f\r\n", double(value));
    state->nPC += 5;
}

// B forms carry a 1-byte index, W forms 2, and plain PUSHSI and PUSHII 4.
uint32_t IndexBytes(int32_t opcode) {
    switch (opcode) {
    case QVM_OP_PUSHSIB:
    case QVM_OP_PUSHIIB: return 1;
    case QVM_OP_PUSHSIW:
    case QVM_OP_PUSHIIW: return 2;
    default: return 4;
    }
}

void DisIndex(void* context, void* data, int32_t opcode, int32_t) {
    auto* state = static_cast<QVMDisAsmContext*>(context);
    const auto* vm = static_cast<const QVM*>(data);
    const uint32_t bytes = IndexBytes(opcode);
    const uint8_t* p = Operand(state, vm, bytes);
    if (!p) return;
    const uint32_t index = bytes == 1 ? p[0] : bytes == 2 ? QVM_ReadU16(p) : QVM_ReadU32(p);
    // Relies on the string forms PUSHSI through PUSHSIW being numbered consecutively.
    const bool isString = opcode >= QVM_OP_PUSHSI && opcode <= QVM_OP_PUSHSIW;
    // An index the tables cannot resolve lists no operand.
    if (const char* text = isString ? QVM_GetString(vm, index) : QVM_GetIdentifier(vm, index)) {
        if (isString) WriteQuoted(state, text);
        else Write(state, text);
    }
    Write(state, "\r\n");
    state->nPC += 1 + bytes;
}

// PUSHS and PUSHI carry their text inline.
void DisInlineText(void* context, void* data, int32_t opcode, int32_t) {
    auto* state = static_cast<QVMDisAsmContext*>(context);
    const auto* vm = static_cast<const QVM*>(data);
    const uint8_t* p = Operand(state, vm, 1);
    if (!p) return;
    // Operand already checked that at least one byte follows the opcode, so the NUL search stays
    // inside the code.
    const uint32_t left = vm->nCodeSize - state->nPC - 1;
    const void* nul = std::memchr(p, 0, left);
    if (!nul) {
        Write(state, "\r\n");
        state->isEnd = 1;
        return;
    }
    const char* text = reinterpret_cast<const char*>(p);
    if (opcode == QVM_OP_PUSHS) WriteQuoted(state, text);
    else Write(state, text);
    Write(state, "\r\n");
    // Steps over opcode, text and NUL: text "ab" at nPC 10 puts the NUL at p+2, so nPC becomes 14.
    state->nPC += 2 + uint32_t(static_cast<const uint8_t*>(nul) - p);
}

void DisBranch(void* context, void* data, int32_t, int32_t) {
    auto* state = static_cast<QVMDisAsmContext*>(context);
    const uint8_t* p = Operand(state, static_cast<const QVM*>(data), 4);
    if (!p) return;
    // The stored operand is relative to the next instruction; the listing shows the absolute
    // target. BRA at 0x10 with operand 0x20 lists @00000035, and operand 0xFFFFFFFB wraps to
    // @00000010.
    File_printf(state->ptFile, "@%08X\r\n", state->nPC + 5 + QVM_ReadU32(p));
    state->nPC += 5;
}

void DisCall(void* context, void* data, int32_t, int32_t) {
    auto* state = static_cast<QVMDisAsmContext*>(context);
    const auto* vm = static_cast<const QVM*>(data);
    const uint8_t* p = Operand(state, vm, 4);
    if (!p) return;
    const uint32_t count = QVM_ReadU32(p);
    // Checked in 64 bits so a huge count cannot wrap past the size test.
    if (uint64_t(state->nPC) + 5 + uint64_t(count) * 4 > vm->nCodeSize) {
        Write(state, "\r\n");
        state->isEnd = 1;
        return;
    }
    Write(state, "(");
    for (uint32_t i = 0; i < count; ++i) {
        // Call targets are stored absolute and listed as they are, unlike branch operands.
        File_printf(state->ptFile, "@%08X", QVM_ReadU32(p + 4 + 4 * i));
        if (i + 1 == count) break;
        Write(state, ", ");
        // After every fifth address the list continues on a new line indented by nIndent blanks.
        if (i % 5 == 4) File_printf(state->ptFile, "\r\n%*s", state->nIndent, "");
    }
    Write(state, ")\r\n");
    state->nPC += 5 + 4 * count;
}

}  // namespace

void QVMDisAsm_Open() {
    for (int32_t op = 0; op < QVM_NUM_OPCODES; ++op) {
        char name[QVM_MNEMONIC_SIZE] = "";
        // An opcode whose name event leaves the buffer empty gets a mnemonic of blanks.
        QVM_TriggerOpCodeEvent(op, QVM_SLOT_NAME, name, nullptr);
        std::memset(QVMDisAsm_azMnemonic[op], ' ', QVMDISASM_MNEMONIC_WIDTH);
        std::memcpy(QVMDisAsm_azMnemonic[op], name, std::strlen(name));
        QVMDisAsm_azMnemonic[op][QVMDISASM_MNEMONIC_WIDTH] = 0;
    }
    QVMOpCode_LinkDisAsmHandlers();
}

void QVMDisAsm_Close() {}

void QVMOpCode_LinkDisAsmHandlers() {
    // Every opcode first gets DisBare; the calls below then replace it for the opcodes that carry
    // operands, so this loop must come first.
    for (int32_t op = 0; op < QVM_NUM_OPCODES; ++op) QVM_LinkOpCodeEventHandler(op, QVMDISASM_HANDLER_SLOT, DisBare);
    for (int32_t op : {QVM_OP_PUSH, QVM_OP_PUSHB, QVM_OP_PUSHW})
        QVM_LinkOpCodeEventHandler(op, QVMDISASM_HANDLER_SLOT, DisInteger);
    QVM_LinkOpCodeEventHandler(QVM_OP_PUSHF, QVMDISASM_HANDLER_SLOT, DisReal);
    for (int32_t op : {QVM_OP_PUSHSI, QVM_OP_PUSHSIB, QVM_OP_PUSHSIW, QVM_OP_PUSHII, QVM_OP_PUSHIIB, QVM_OP_PUSHIIW})
        QVM_LinkOpCodeEventHandler(op, QVMDISASM_HANDLER_SLOT, DisIndex);
    for (int32_t op : {QVM_OP_PUSHS, QVM_OP_PUSHI}) QVM_LinkOpCodeEventHandler(op, QVMDISASM_HANDLER_SLOT, DisInlineText);
    // Relies on BRA, BF and BT being numbered consecutively.
    for (int32_t op = QVM_OP_BRA; op <= QVM_OP_BT; ++op)
        QVM_LinkOpCodeEventHandler(op, QVMDISASM_HANDLER_SLOT, DisBranch);
    QVM_LinkOpCodeEventHandler(QVM_OP_CALL, QVMDISASM_HANDLER_SLOT, DisCall);
}

int32_t QVMDisAsm_Disassemble(const char* output, QVM* vm, int32_t first, int32_t last) {
    if (!vm) return 0;
    File* file = File_New(output, "w");
    if (!file) return 0;
    const int64_t size = vm->pbCode ? int64_t(vm->nCodeSize) : 0;
    // Keeps offsets within 0 and the code size: first -5 starts at 0, and a VM without code lists
    // nothing.
    auto clamp = [size](int32_t offset) { return offset < 0 ? 0 : offset > size ? size : int64_t(offset); };
    QVMDisAsmContext state{file, QVMDISASM_INDENT, uint32_t(clamp(first)), 0};
    const int64_t end = clamp(last);
    // At least one instruction, as long as there is one to read.
    while (!state.isEnd && state.nPC < size) {
        // "%08X:" padded with blanks to 11 characters.
        File_printf(file, "%08X:  ", state.nPC);
        const uint8_t op = vm->pbCode[state.nPC];
        // An opcode's length is unknown outside the table, so the listing stops here.
        if (op >= QVM_NUM_OPCODES) {
            Write(&state, "ILLEGAL\r\n");
            break;
        }
        File_printf(file, "%.8s", QVMDisAsm_azMnemonic[op]);
        QVM_TriggerOpCodeEvent(op, QVMDISASM_HANDLER_SLOT, &state, vm);
        // Stops once nPC reaches last. With first 0, last 6 and 5-byte instructions, the
        // instructions at 0 and 5 are listed.
        if (state.nPC >= end) break;
    }
    File_Delete(file);
    // Returns 0 in every case, including when the output could not be opened.
    return 0;
}
