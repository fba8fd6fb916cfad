// Script symbols: the one namespace between the program and its scripts, the
// calling convention of script functions (ScriptValue, ScriptArgs), script
// error reporting, the warning-level stack and symbol references.
#pragma once
#include <cstdint>

#include "foundation/node.h"

struct Expression;
struct QVM;

// What every script callable returns; producers fill all three members.
struct ScriptValue {
    int32_t nInteger;
    double fReal;
    const char* zText;
};

// Argument block handed to a called function; arguments are evaluated when read.
struct ScriptArgs {
    int32_t nArgs;
    int32_t isByteCode;
    Expression** aptArgs;  // interpreter form: nArgs trees then a null entry
    const int32_t* anCodeOffsets;  // bytecode form: the arguments' code offsets
    QVM* ptVM;  // bytecode form: the machine that runs them
};

// Context word of a symbol: an integer or an address.
using ScriptContext = intptr_t;
using ScriptFn = ScriptValue (*)(ScriptContext context, ScriptArgs* args);
using Script_MessageFn = void (*)(const char* text, void* context);

enum SymbolKind : int32_t { SYMBOL_VARIABLE = 0, SYMBOL_FUNCTION = 1, SYMBOL_CONSTANT = 2 };
enum SymbolValueType : int32_t {
    SYMBOL_TYPE_NONE = 0,
    SYMBOL_TYPE_INTEGER = 1,
    SYMBOL_TYPE_REAL = 2,
    SYMBOL_TYPE_TEXT = 3
};

struct Symbol {
    int32_t eKind;
    int32_t eValueType;
    int32_t isDynamic;
    int32_t nSize;  // variable: bytes bound; function: argument count (-1 any); constant: 4
    ScriptFn pfCallable;
    const char* zName;  // the inline name after the record
    ScriptContext nContext;
};

struct SymbolReference {
    Node tNode;
    Symbol* ptSymbol;  // null once the symbol was removed
};

constexpr uint32_t SYMBOL_MAX_SYMBOLS = 4999;
constexpr uint32_t SYMBOL_REFERENCES_PER_BLOCK = 1024;
constexpr int32_t SCRIPT_ERROR_BUFFER_SIZE = 1024;
constexpr int32_t SCRIPT_WARNING_STACK_SIZE = 256;

// Flags and limits read by the script runners, the tokenizer and the parser.
extern int32_t Script_isError;
extern int32_t Script_isBreak;
extern int32_t Script_isBreakEnabled;
extern int32_t Script_nWarningLevel;
extern int32_t Script_nInputBufferSize;
extern int32_t Script_nMaxFunctionArguments;
extern int32_t Symbol_nReferencesUsed;
// Changes with every registration, removal and context change of a symbol:
// whoever keeps a symbol, or its storage, past a call that may change the
// table compares it with the value it noted.
extern uint32_t Symbol_nGeneration;
extern int32_t Symbol_nMaxReferencesUsed;

// Values. A real becomes an integer by truncation toward zero; a real the
// integer cannot hold (or NaN) gives INT32_MIN, as the processor's conversion does.
int32_t Script_RealToInt(double value);
ScriptValue ScriptValue_Int(int32_t value);
ScriptValue ScriptValue_Real(double value);
ScriptValue ScriptValue_Text(const char* text);
ScriptValue ScriptValue_None();

// Registration; each returns the symbol's index in registration order.
uint32_t Symbol_Register(const char* name, ScriptFn callable, ScriptContext context, int32_t size, int32_t kind,
                         int32_t valueType, int32_t isDynamic);
uint32_t Script_RegisterInt(const char* name, int32_t* variable);
uint32_t Script_RegisterBool(const char* name, int32_t* variable);
uint32_t Script_RegisterInt32(const char* name, int32_t* variable);
uint32_t Script_RegisterInt16(const char* name, int16_t* variable);
uint32_t Script_RegisterInt8(const char* name, int8_t* variable);
uint32_t Script_RegisterFloat(const char* name, double* variable);
uint32_t Script_RegisterString(const char* name, char* buffer, int32_t bufferSize);
uint32_t Script_RegisterConst(const char* name, int32_t value);
uint32_t Script_RegisterFunction(const char* name, ScriptFn fn, ScriptContext context, int32_t nArgs);
uint32_t Script_RegisterIntFunction(const char* name, ScriptFn fn, ScriptContext context, int32_t nArgs);
uint32_t Script_RegisterRealFunction(const char* name, ScriptFn fn, ScriptContext context, int32_t nArgs);
uint32_t Script_RegisterStringFunction(const char* name, ScriptFn fn, ScriptContext context, int32_t nArgs);
// One function a module exports to scripts, as modules list them in tables:
// the name scripts call, the function, its argument count (-1: any) and the
// type of value it answers with.
enum ScriptExportReturn : uint8_t { SCRIPT_EXPORT_PLAIN = 0, SCRIPT_EXPORT_INT = 1, SCRIPT_EXPORT_REAL = 2 };
struct ScriptExport {
    const char* zName;
    ScriptFn pf;
    int32_t nArgs;
    ScriptExportReturn eReturn = SCRIPT_EXPORT_PLAIN;
};
// Registers e with a null context by the register call its return type needs.
uint32_t Script_RegisterExport(const ScriptExport* e);
uint32_t Script_RegisterDynamicBool(const char* name, int32_t* variable);
uint32_t Script_RegisterDynamicInt(const char* name, int32_t* variable);
uint32_t Script_RegisterDynamicInt8(const char* name, int8_t* variable);
uint32_t Script_RegisterDynamicInt16(const char* name, int16_t* variable);
uint32_t Script_RegisterDynamicInt32(const char* name, int32_t* variable);
uint32_t Script_RegisterDynamicFloat(const char* name, double* variable);
uint32_t Script_RegisterDynamicString(const char* name, char* buffer, int32_t bufferSize);

// Accessors bound to variables and constants.
ScriptValue Script_Int(ScriptContext context, ScriptArgs* args);
ScriptValue Script_Bool(ScriptContext context, ScriptArgs* args);
ScriptValue Script_Int32(ScriptContext context, ScriptArgs* args);
ScriptValue Script_Int16(ScriptContext context, ScriptArgs* args);
ScriptValue Script_Int8(ScriptContext context, ScriptArgs* args);
ScriptValue Script_Float(ScriptContext context, ScriptArgs* args);
ScriptValue Script_String(ScriptContext context, ScriptArgs* args);
ScriptValue Script_ConstInt(ScriptContext context, ScriptArgs* args);

void Script_RemoveSymbol(const char* name);
void Script_RemoveDynamicSymbol(const char* name);
void Symbol_Remove(const char* name);
// The symbol's name when registered, else null; the symbol (or null) through outSymbol.
const char* Symbol_Find(const char* name, Symbol** outSymbol);
void Script_SetSymbolContext(const char* name, ScriptContext context);
using Script_EnumerateFn = void (*)(const char* name, Symbol* symbol, void* user);
int32_t Script_EnumerateSymbols(Script_EnumerateFn fn, void* user);
const char* Symbol_FindFunction(ScriptFn callable);
const char* Symbol_FindName(ScriptContext context);
uint32_t Symbol_GetCount();

SymbolReference* Symbol_NewReference(const char* name);
void Symbol_DeleteReference(SymbolReference* reference);
// Reference blocks allocated so far.
uint32_t Symbol_GetReferenceBlockCount();

// Arguments. Reading one that the call did not pass is a script error and
// yields 0, 0.0 or an empty text.
int32_t Script_GetNumArguments(const ScriptArgs* args);
int32_t Script_IsArgumentValid(const ScriptArgs* args, int32_t index);
int32_t Script_EvalArgInt(ScriptArgs* args, int32_t index);
double Script_EvalArgFloat(ScriptArgs* args, int32_t index);
char* Script_EvalArgString(ScriptArgs* args, int32_t index, char* buffer, int32_t size);
int32_t Script_GetArgLinenumber(const ScriptArgs* args, int32_t index);

void Script_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Script_Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Script_Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Script_SetErrorCallback(Script_MessageFn fn, void* context);
void Script_SetWarningCallback(Script_MessageFn fn, void* context);
void Script_SetMessageCallback(Script_MessageFn fn, void* context);
void Script_ClearCallbacks();

void Script_SetWarningLevel(int32_t level);
void Script_PushWarningLevel(int32_t level);
int32_t Script_PopWarningLevel();
void Script_ResetWarningLevelStack();

void Script_EnableBreak(int32_t isEnabled);
void Script_SetInputBufferSize(int32_t bytes);
void Script_SetMaxFunctionArguments(int32_t n);

void Symbol_Open();
void Symbol_Close();
// The built-in constants and functions of the language.
void Script_RegisterBuiltIns();
