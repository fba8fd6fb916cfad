// Compiler from script source to assembly text: parses with the interpreter's
// own parser and writes one instruction line per step of the stack machine,
// which the assembler turns into bytecode.
//
// Layout of the text: an instruction line is a 19-character opcode field (11
// blanks, the mnemonic, blanks), the operand and a line feed; a label
// definition is the label and a colon in the first column. Labels are a prefix
// and the identity of the parse node they belong to, so every parse tree of a
// compilation is kept until it ends.
#pragma once
#include <cstdint>

#include "script/symbol.h"

struct Script;
struct ScriptControlBlock;

constexpr int32_t SCRIPTCOMPILER_NUM_OPCODES = 49;
constexpr int32_t SCRIPTCOMPILER_OPCODE_FIELD = 19;
constexpr int32_t SCRIPTCOMPILER_OPCODE_INDENT = 11;
constexpr int32_t SCRIPTCOMPILER_LEADIN = 20;
// Call argument labels written on one line before it is continued.
constexpr int32_t SCRIPTCOMPILER_LABELS_PER_LINE = 5;
// Longest identifier the assembler keeps.
constexpr int32_t SCRIPTCOMPILER_MAX_NAME = 127;
// Text constants longer than this are pushed in pieces joined with ADD, so that
// no line of the assembly text outgrows the assembler's line reader.
constexpr int32_t SCRIPTCOMPILER_TEXT_PIECE = 512;
// Label buffer: prefix, "0x" and a pointer in hexadecimal.
constexpr int32_t SCRIPTCOMPILER_LABEL_SIZE = 32;

using ScriptCompiler_MessageFn = Script_MessageFn;

// Opcode fields (19 characters and a terminator each) and the continuation
// indent, rebuilt from the opcode table at the start of every compilation.
extern char ScriptCompiler_azOpCode[SCRIPTCOMPILER_NUM_OPCODES][SCRIPTCOMPILER_OPCODE_FIELD + 1];
extern char ScriptCompiler_zLeadIn[SCRIPTCOMPILER_LEADIN + 1];
// Errors counted by the current (or last) compilation.
extern int32_t ScriptCompiler_nErrors;

void ScriptCompiler_Open();
void ScriptCompiler_Close();
void ScriptCompiler_SetErrorCallback(ScriptCompiler_MessageFn fn, void* context);
// The installed error hook (null: errors are fatal), so a caller can restore it.
void ScriptCompiler_GetErrorCallback(ScriptCompiler_MessageFn* fn, void** context);
void ScriptCompiler_SetWarningCallback(ScriptCompiler_MessageFn fn, void* context);
void ScriptCompiler_SetMessageCallback(ScriptCompiler_MessageFn fn, void* context);

// Compiles the source held by an interpreted script into the assembly file at
// assemblyPath; returns the number of errors (0 = the file is complete).
int32_t ScriptCompiler_CompileScript(const char* assemblyPath, Script* script);

// Counts the error and hands it to the error hook; without a hook it is fatal.
void ScriptCompiler_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ScriptCompiler_Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ScriptCompiler_Message(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Steps of a compilation, writing to the assembly file being compiled.
void ScriptCompiler_ConvertControlBlockRecursive(ScriptControlBlock* block);
struct Expression;
void ScriptCompiler_ConvertExpressionRecursive(Expression* expression);
void ScriptCompiler_EmitOpCode(int32_t opcode);
void ScriptCompiler_EmitString(const char* text);
void ScriptCompiler_EmitInteger(int32_t value);
void ScriptCompiler_EmitReal(double value);
void ScriptCompiler_EmitWord(const char* word);
void ScriptCompiler_EmitEOL();
void ScriptCompiler_EmitLeadIn();
// Writes prefix and the node's identity into label (SCRIPTCOMPILER_LABEL_SIZE bytes).
char* ScriptCompiler_CreateLabel(char* label, const char* prefix, const void* node);
