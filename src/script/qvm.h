// The script bytecode machine: a stack machine whose values carry their type
// at run time, built over a loaded bytecode file (see qvmfile.h) and running
// the instruction set of qvmopcode.h.
//
// The value stack is two parallel stacks growing downward: 32-bit data words
// and one type byte per value. Variables are read and assigned and C functions
// called through the script symbol table; a function's arguments are code
// blocks it runs when, and as often as, it reads them.
//
// A loaded file is outside input: it is checked when the instance is built
// (header, tables inside the file, every instruction inside the code, every
// branch target and argument block at an instruction start), and every push,
// pop, nested run and instruction count is bounded while it runs. A damaged
// file loads as an instance whose runs fail with QVM_ERROR_UNDEFINED.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/qvmfile.h"

struct Symbol;
struct SymbolReference;
struct ScriptArgs;
struct QVMProgram;
struct QVMVariable;

// Value types on the stack.
enum QVMValueType : uint8_t {
    QVM_TYPE_INTEGER = 1,
    QVM_TYPE_REAL = 2,
    QVM_TYPE_STRING = 3,
    QVM_TYPE_NAME = 4,      // an identifier's name, resolved by name when used
    QVM_TYPE_ADDRESS = 5,
    QVM_TYPE_SYMBOL = 6,    // word: identifier index of the instance
    QVM_TYPE_DATABLOCK = 7,
};

// Run-time error codes (QVM_Execute's result; 0 = no error).
enum QVMError : uint32_t {
    QVM_ERROR_NONE = 0,
    QVM_ERROR_STACK_UNDERFLOW = 1,     // pop from an empty stack
    QVM_ERROR_STACK_OVERFLOW = 2,      // push past a stack's capacity, runs nested too deep
    QVM_ERROR_INTERNAL = 3,
    QVM_ERROR_UNDEFINED = 4,           // damaged file, instruction budget used up
    QVM_ERROR_ILLEGAL_INSTRUCTION = 5, // also: running off the end of the code
    QVM_ERROR_ILLEGAL_OPERANDS = 6,
    QVM_ERROR_UNKNOWN_IDENTIFIER = 7,
    QVM_ERROR_NOT_A_VARIABLE = 8,
    QVM_ERROR_NOT_A_FUNCTION = 9,
    QVM_ERROR_NO_FUNCTION = 10,
    QVM_ERROR_SYNTAX = 11,
    QVM_ERROR_NOT_NUMERIC = 12,
    QVM_ERROR_ARGUMENT_OVERFLOW = 13,
    QVM_ERROR_NO_DATABLOCK = 14,
    QVM_ERROR_INDEX = 15,
};

constexpr int32_t QVM_TEXT_SIZE = 512;
// Largest stacks an instance gets, whatever the file or the caller asks.
constexpr uint32_t QVM_MAX_DATA_STACK_SIZE = 1u << 20;
constexpr uint32_t QVM_MAX_VALUE_ENTRIES = 1u << 18;
// Deepest nesting of runs (argument blocks run from inside calls).
constexpr int32_t QVM_MAX_RUN_DEPTH = 256;
// Backward branches and calls one QVM_Execute may take, nested runs included,
// before it fails: every loop passes one of them, so a looping script cannot
// hang the server.
constexpr uint32_t QVM_DEFAULT_INSTRUCTION_BUDGET = 100000000;

struct QVMStringTable {
    int32_t nCount;
    int32_t nTextSize;
    const uint8_t* pbOffsetTable;  // nCount little-endian u32 entries
    const char* pcTextBlock;       // ends in a NUL (checked at load)
};

struct QVM {
    const uint8_t* pbCode;
    uint32_t nCodeSize;
    int32_t nDataCapacity;     // data stack words
    int32_t nTypeCapacity;     // type entries
    int32_t nErrorPosition;    // offset of the instruction that raised the error
    int32_t nPC;               // offset of the next instruction
    int32_t nDSP;              // word index of the top of the data stack
    int32_t nTSP;              // entry index of the top value's type
    uint32_t nErrorCode;
    uint32_t* pnDataStack;
    uint8_t* pnTypeStack;
    int32_t isBreak;
    QVMStringTable tStrings;
    QVMStringTable tIdentifiers;
    Symbol** aptSymbol;               // per identifier: bound static symbol, or null
    SymbolReference** aptReference;   // per identifier: reference to a bound dynamic symbol
    char zUnknownName[QVM_TEXT_SIZE];
    char zMessage[QVM_TEXT_SIZE];
    const void* pImage;        // file image, released through the resource registry
    const char* zTrailingText; // null when none
    // Beyond the file's own state:
    const uint8_t* pbImageEnd;
    char* pcScratch;           // concatenation buffer, as large as the data stack
    uint32_t nScratchSize;
    int32_t nTypeBase;         // type pointer of an empty stack for the current run
    int32_t nRunDepth;         // runs of this instance in progress
    uint32_t nBudget;          // instructions one execution may run; 0 = no limit
    uint32_t nBudgetLeft;
    int32_t isTextCut;         // a text was cut to fit the stack in this execution (warned once)
    int32_t nCutTSP;           // the last text cut, while on the stack: its type and data pointers
    int32_t nCutDSP;
    char zLoadError[QVM_TEXT_SIZE];  // why the file was refused; empty when sound
    // The code decoded once at load for the run loop (null for a refused file),
    // and per identifier the storage of a variable with a standard accessor.
    QVMProgram* ptProgram;
    QVMVariable* atVariable;
    // Symbol-table generation the bindings and the storage were taken in;
    // any other value of Symbol_nGeneration makes them be looked up again.
    uint32_t nGeneration;
};

void QVM_Open();
void QVM_Close();

// True when the buffer is present, at least 64 bytes long, begins with the
// magic, has kind 8 and a version (signed) greater than 6. Nothing else is checked.
bool QVM_IsQVM(const void* buffer, size_t size);
// A new instance over the buffer, which is not copied and must outlive it. A
// stack argument of 0 takes the header's field, a header field of 0 the
// default; the data stack is rounded up to whole words. Never null: a buffer
// that fails the load checks gives an instance that cannot run.
QVM* QVM_CreateFromBuffer(const void* buffer, size_t size, uint32_t dataStackBytes, uint32_t valueEntries);
// Loads the named resource and builds an instance; null when it cannot be
// loaded. A resource that is not a bytecode file stops the program.
QVM* QVM_Load(const char* name, uint32_t dataStackBytes, uint32_t valueEntries);
// Releases the instance's symbol references, its file image and itself.
void QVM_Delete(QVM* vm);
// Writes the instance's program as a bytecode file (strings first); 0, or -1
// when the file cannot be written.
int32_t QVM_Save(QVM* vm, const char* path, uint32_t dataStackBytes, uint32_t valueEntries,
                 const char* trailingText);
// Size and image of the file QVM_Save writes, for callers writing elsewhere.
size_t QVM_GetSaveSize(const QVM* vm, const char* trailingText);
size_t QVM_SaveToBuffer(const QVM* vm, uint8_t* out, size_t capacity, uint32_t dataStackBytes,
                        uint32_t valueEntries, const char* trailingText);

// The file's trailing text, or "" when none.
const char* QVM_GetTrailingText(const QVM* vm);
// Why the file was refused at load, or "" for a sound file.
const char* QVM_GetLoadError(const QVM* vm);
// Instruction budget of each later execution, charged on backward branches
// and calls; 0 = no limit.
void QVM_SetInstructionBudget(QVM* vm, uint32_t instructions);

// Text of table entry i, or null when i is not below the count or its offset
// not below the text size.
const char* QVM_GetString(const QVM* vm, uint32_t index);
const char* QVM_GetIdentifier(const QVM* vm, uint32_t index);

// Runs the program from its start; 0, or the error code with its message in
// zMessage. Run from inside one of its own calls, it keeps the live stack.
uint32_t QVM_Execute(QVM* vm);
// Runs from the program counter until a BRK, an error or a script break.
void QVM_Run(QVM* vm);
// The fixed message of an error code (code 7 without its name).
const char* QVM_GetErrorText(uint32_t code);

// Argument access for C functions called from bytecode (the bytecode form of
// ScriptArgs). Each read runs the argument's code block again. An index not
// below the argument count delivers nothing.
bool QVM_EvalArg(void* destination, int32_t destinationSize, ScriptArgs* args, int32_t index, int32_t type);
int32_t QVM_EvalArgInt(ScriptArgs* args, int32_t index);
double QVM_EvalArgFloat(ScriptArgs* args, int32_t index);
char* QVM_EvalArgString(ScriptArgs* args, int32_t index, char* buffer, int32_t bufferSize);
int32_t QVM_GetArgLinenumber(const ScriptArgs* args, int32_t index);

// Stack operations. Each push fails with QVM_ERROR_STACK_OVERFLOW when the
// value does not fit; each pop fails on an empty stack with
// QVM_ERROR_STACK_UNDERFLOW. All return whether they succeeded.
bool QVM_PushInteger(QVM* vm, int32_t value);
bool QVM_PushFloat(QVM* vm, float value);
bool QVM_PushAddress(QVM* vm, uint32_t value);
// Binds identifier i and pushes it as a symbol value (errors 15 and 7).
bool QVM_PushIdentifierContext(QVM* vm, uint32_t identifier);
// A text of type QVM_TYPE_STRING or QVM_TYPE_NAME.
bool QVM_PushString(QVM* vm, const char* text, int32_t type);
// Pops the top value of any type: its word (types 1, 2, 5, 6) into value, or
// for counted types the address of its text (valid until the next push).
bool QVM_Pop(QVM* vm, uintptr_t* value, int32_t* type);
// 0 not numeric (the value stays), 1 integer, 2 real; both views filled.
int32_t QVM_PopNumeric(QVM* vm, int32_t* integer, float* real);
// Text of a string value or of a string variable; fails (the value stays) otherwise.
bool QVM_PopString(QVM* vm, const char** text, int32_t* length, int32_t type);
// A symbol value or a name resolved by name (error 7 when unknown).
bool QVM_PopIdentifier(QVM* vm, Symbol** symbol);
bool QVM_PopAddress(QVM* vm, uint32_t* address);
void QVM_SaveSP(QVM* vm);
void QVM_RestoreSP(QVM* vm);

// Formats the values from the top down, one per line, into buffer (cut to size).
void QVM_DumpStack(QVM* vm, char* buffer, size_t size);

using QVM_MessageHookFn = void (*)(const char* text, void* context);
void QVM_SetErrorCallback(QVM_MessageHookFn fn, void* context);
void QVM_SetWarningCallback(QVM_MessageHookFn fn, void* context);
void QVM_SetMessageCallback(QVM_MessageHookFn fn, void* context);
// Without an error hook QVM_Error stops the program with the message.
void QVM_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void QVM_Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void QVM_Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
