// Disassembler: a readable listing of a loaded bytecode program, one line per
// instruction with its offset, mnemonic and operand. Its address labels and
// "@" addresses are the forms the assembler skips and reads, so a listing
// assembles back to the same code.
#pragma once
#include <cstdint>

struct File;
struct QVM;

constexpr int32_t QVMDISASM_INDENT = 20;  // continued lines of long calls
constexpr int32_t QVMDISASM_HANDLER_SLOT = 3;

struct QVMDisAsmContext {
    File* ptFile;
    int32_t nIndent;
    uint32_t nPC;     // offset of the instruction being listed, then of the next
    int32_t isEnd;    // set when the code cannot be read further
};

void QVMDisAsm_Open();
void QVMDisAsm_Close();
// Links the disassemble slot of every opcode.
void QVMOpCode_LinkDisAsmHandlers();

// Lists the instructions from `first` while the offset is below `last` (both
// held to 0 .. code size), at least one when there is code. Always 0; nothing
// is written when the output cannot be opened.
int32_t QVMDisAsm_Disassemble(const char* output, QVM* vm, int32_t first, int32_t last);
