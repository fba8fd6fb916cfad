/*
 * Keeps the table of script symbols: each registration copies the name into the symbol's own
 * allocation and files the symbol both in a hash table for lookup by name and in a vector that
 * keeps registration order for enumeration and reverse searches. Symbol references come from a
 * free list refilled a block at a time and are tracked in a used list, so removing a symbol can
 * clear every reference to it. Argument readers dispatch per call to the byte-code machine or the
 * expression tree, and reports go through settable error, warning and message hooks gated by a
 * warning level saved on a stack. Registration is fatal until Symbol_Open has run.
 */
#include "script/symbol.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/hashtable.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "foundation/vector.h"
#include "script/expression.h"
#include "script/qvm.h"
#include "script/qvmasm.h"
#include "script/scriptcompiler.h"

// Set by every Script_Error, even when the report itself is silenced.
int32_t Script_isError = 0;
int32_t Script_isBreak = 0;
int32_t Script_isBreakEnabled = 0;
int32_t Script_nWarningLevel = 1;
int32_t Script_nInputBufferSize = 2048;
int32_t Script_nMaxFunctionArguments = 8192;
// Live references and their high-water mark; Symbol_Open resets both.
int32_t Symbol_nReferencesUsed = 0;
// Bumped on each registration, removal and context change, so any change to the table shows as a
// new value.
uint32_t Symbol_nGeneration = 1;
int32_t Symbol_nMaxReferencesUsed = 0;

namespace {

// One allocation: this header, then SYMBOL_REFERENCES_PER_BLOCK nodes.
struct SymbolReferenceBlock {
    // tNode comes first, so the node kept in tBlocks has the block's own address and Symbol_Close
    // frees the block through it.
    Node tNode;
    // Points just past this header, at the first of the block's references.
    SymbolReference* ptFirst;
};

// A report callback with the context it is given back; an empty hook drops reports.
struct ScriptHook {
    Script_MessageFn pf;
    void* ptContext;
};

struct SymbolState {
    QHashTable* ptSymbolHashTable = nullptr;
    QVector* ptSymbolVector = nullptr;
    // Every reference block allocated since Open; blocks are freed only by Symbol_Close.
    List tBlocks;
    List tFreeReferences;
    // References handed out and not yet deleted; Symbol_Remove scans this list.
    List tUsedReferences;
    uint32_t nBlocks = 0;
};

struct ScriptState {
    ScriptHook tError{};
    ScriptHook tWarning{};
    ScriptHook tMessage{};
    // The stack grows downward: nSP equals the size when empty and each push decrements it, so it
    // holds at most SCRIPT_WARNING_STACK_SIZE saved levels.
    int32_t anWarningLevelStack[SCRIPT_WARNING_STACK_SIZE]{};
    int32_t nSP = SCRIPT_WARNING_STACK_SIZE;
};

SymbolState Symbol_t;
ScriptState Script_t;
// One buffer shared by all reports, so a text handed to a hook is overwritten by the next report.
char Script_zBuffer[SCRIPT_ERROR_BUFFER_SIZE];
// Every value without text points here, so a text field is never null.
const char Script_zEmpty[] = "";

void RequireOpen(const char* name) {
    if (!Symbol_t.ptSymbolHashTable)
        LDebug_Fatal("Script: the symbol table is not open (registering '%s').", name ? name : "");
}

// Formats into the shared buffer; a text longer than the buffer is cut.
const char* Format(const char* format, va_list args) {
    // vsnprintf always terminates within the buffer and truncates longer text.
    std::vsnprintf(Script_zBuffer, sizeof Script_zBuffer, format, args);
    return Script_zBuffer;
}

// Reports a missing argument by its 1-based number: index 2 with nArgs 2 reports "argument 3 was
// not given".
bool ArgumentPresent(const ScriptArgs* args, int32_t index) {
    if (args && index >= 0 && index < args->nArgs) return true;
    Script_Error("Script: function argument %d was not given.", index + 1);
    return false;
}

ScriptValue SetWarningLevelFunction(ScriptContext, ScriptArgs* args) {
    // Without an argument the level stays as it is.
    if (Script_IsArgumentValid(args, 0)) Script_SetWarningLevel(Script_EvalArgInt(args, 0));
    return ScriptValue_None();
}

ScriptValue BreakScriptFunction(ScriptContext, ScriptArgs*) {
    Script_isBreak = 1;
    return ScriptValue_None();
}

}  // namespace

// ---- Values ----

int32_t Script_RealToInt(double value) {
    // The range test also rejects NaN, since every comparison with NaN is false: 3e9 and NaN give
    // INT32_MIN, while -2147483648.9 passes and truncates to -2147483648.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Each value carries its number as both integer and real, so a reader can take either form.
ScriptValue ScriptValue_Int(int32_t value) { return ScriptValue{value, static_cast<double>(value), Script_zEmpty}; }

// The integer form follows Script_RealToInt, so 2.7 keeps 2.7 as its real and 2 as its integer.
ScriptValue ScriptValue_Real(double value) { return ScriptValue{Script_RealToInt(value), value, Script_zEmpty}; }

ScriptValue ScriptValue_Text(const char* text) { return ScriptValue{0, 0.0, text ? text : Script_zEmpty}; }

ScriptValue ScriptValue_None() { return ScriptValue{0, 0.0, Script_zEmpty}; }

ScriptValue Script_Int(ScriptContext context, ScriptArgs*) {
    int32_t v;
    // The context holds the variable's address; memcpy reads the value without assuming that
    // address is aligned.
    std::memcpy(&v, reinterpret_cast<const void*>(context), sizeof v);
    return ScriptValue_Int(v);
}
ScriptValue Script_Bool(ScriptContext context, ScriptArgs* args) { return Script_Int(context, args); }
ScriptValue Script_Int32(ScriptContext context, ScriptArgs* args) { return Script_Int(context, args); }
ScriptValue Script_Int16(ScriptContext context, ScriptArgs*) {
    int16_t v;
    std::memcpy(&v, reinterpret_cast<const void*>(context), sizeof v);
    return ScriptValue_Int(v);
}
ScriptValue Script_Int8(ScriptContext context, ScriptArgs*) {
    return ScriptValue_Int(*reinterpret_cast<const int8_t*>(context));
}
ScriptValue Script_Float(ScriptContext context, ScriptArgs*) {
    double v;
    std::memcpy(&v, reinterpret_cast<const void*>(context), sizeof v);
    return ScriptValue_Real(v);
}
ScriptValue Script_String(ScriptContext context, ScriptArgs*) {
    return ScriptValue_Text(reinterpret_cast<const char*>(context));
}
ScriptValue Script_ConstInt(ScriptContext context, ScriptArgs*) {
    // For constants the context is the value itself, not an address.
    return ScriptValue_Int(static_cast<int32_t>(context));
}

// ---- Registration ----

uint32_t Symbol_Register(const char* name, ScriptFn callable, ScriptContext context, int32_t size, int32_t kind,
                         int32_t valueType, int32_t isDynamic) {
    // Fatal when the table is not open, when the name is null, or when the table already holds
    // SYMBOL_MAX_SYMBOLS symbols.
    RequireOpen(name);
    if (!name) LDebug_Fatal("Script: a symbol needs a name.");
    if (QVector_GetSize(Symbol_t.ptSymbolVector) >= SYMBOL_MAX_SYMBOLS)
        LDebug_Fatal("Script: too many symbols: cannot register '%s' (the table holds %u).", name,
                     SYMBOL_MAX_SYMBOLS);
    size_t length = std::strlen(name);
    Mem_PushAllocationState(0);
    // Symbol and name share one allocation with the name copy right after the struct, so the name
    // lives exactly as long as the symbol and Symbol_Remove frees both at once.
    auto* symbol = static_cast<Symbol*>(Mem_AllocFn(sizeof(Symbol) + length + 1, alignof(Symbol)));
    Mem_PopAllocationState();
    char* inlineName = reinterpret_cast<char*>(symbol + 1);
    std::memcpy(inlineName, name, length + 1);
    symbol->eKind = kind;
    symbol->eValueType = valueType;
    symbol->isDynamic = isDynamic;
    symbol->nSize = size;
    symbol->pfCallable = callable;
    symbol->zName = inlineName;
    symbol->nContext = context;
    // The hash key is the inline copy, not the caller's string, so the caller's name need not
    // outlive the call.
    QHashTable_AddElement(Symbol_t.ptSymbolHashTable, inlineName, symbol);
    ++Symbol_nGeneration;
    return QVector_AddElement(Symbol_t.ptSymbolVector, symbol);
}

namespace {
inline ScriptContext Address(const void* p) { return reinterpret_cast<ScriptContext>(p); }
uint32_t RegisterVariable(const char* name, ScriptFn fn, const void* at, int32_t size, int32_t type, int32_t dyn) {
    return Symbol_Register(name, fn, Address(at), size, SYMBOL_VARIABLE, type, dyn);
}
}  // namespace

uint32_t Script_RegisterInt(const char* name, int32_t* v) { return RegisterVariable(name, Script_Int, v, 4, 1, 0); }
uint32_t Script_RegisterBool(const char* name, int32_t* v) { return RegisterVariable(name, Script_Bool, v, 4, 1, 0); }
uint32_t Script_RegisterInt32(const char* name, int32_t* v) { return RegisterVariable(name, Script_Int32, v, 4, 1, 0); }
uint32_t Script_RegisterInt16(const char* name, int16_t* v) { return RegisterVariable(name, Script_Int16, v, 2, 1, 0); }
uint32_t Script_RegisterInt8(const char* name, int8_t* v) { return RegisterVariable(name, Script_Int8, v, 1, 1, 0); }
uint32_t Script_RegisterFloat(const char* name, double* v) { return RegisterVariable(name, Script_Float, v, 8, 2, 0); }
uint32_t Script_RegisterString(const char* name, char* buffer, int32_t size) {
    return RegisterVariable(name, Script_String, buffer, size, 3, 0);
}
uint32_t Script_RegisterConst(const char* name, int32_t value) {
    return Symbol_Register(name, Script_ConstInt, value, 4, SYMBOL_CONSTANT, SYMBOL_TYPE_INTEGER, 0);
}
uint32_t Script_RegisterFunction(const char* name, ScriptFn fn, ScriptContext context, int32_t nArgs) {
    return Symbol_Register(name, fn, context, nArgs, SYMBOL_FUNCTION, SYMBOL_TYPE_NONE, 0);
}
uint32_t Script_RegisterIntFunction(const char* name, ScriptFn fn, ScriptContext context, int32_t nArgs) {
    return Symbol_Register(name, fn, context, nArgs, SYMBOL_FUNCTION, SYMBOL_TYPE_INTEGER, 0);
}
uint32_t Script_RegisterRealFunction(const char* name, ScriptFn fn, ScriptContext context, int32_t nArgs) {
    return Symbol_Register(name, fn, context, nArgs, SYMBOL_FUNCTION, SYMBOL_TYPE_REAL, 0);
}
uint32_t Script_RegisterStringFunction(const char* name, ScriptFn fn, ScriptContext context, int32_t nArgs) {
    return Symbol_Register(name, fn, context, nArgs, SYMBOL_FUNCTION, SYMBOL_TYPE_TEXT, 0);
}
uint32_t Script_RegisterExport(const ScriptExport* e) {
    switch (e->eReturn) {
    // Exports get context 0; SCRIPT_EXPORT_PLAIN and any other return kind register as a function
    // with no value type.
    case SCRIPT_EXPORT_INT: return Script_RegisterIntFunction(e->zName, e->pf, 0, e->nArgs);
    case SCRIPT_EXPORT_REAL: return Script_RegisterRealFunction(e->zName, e->pf, 0, e->nArgs);
    case SCRIPT_EXPORT_PLAIN: break;
    }
    return Script_RegisterFunction(e->zName, e->pf, 0, e->nArgs);
}
uint32_t Script_RegisterDynamicBool(const char* name, int32_t* v) {
    // The dynamic variants differ from the plain ones only in the isDynamic flag passed to
    // Symbol_Register.
    return RegisterVariable(name, Script_Bool, v, 4, 1, 1);
}
uint32_t Script_RegisterDynamicInt(const char* name, int32_t* v) { return RegisterVariable(name, Script_Int, v, 4, 1, 1); }
uint32_t Script_RegisterDynamicInt8(const char* name, int8_t* v) {
    return RegisterVariable(name, Script_Int8, v, 1, 1, 1);
}
uint32_t Script_RegisterDynamicInt16(const char* name, int16_t* v) {
    return RegisterVariable(name, Script_Int16, v, 2, 1, 1);
}
uint32_t Script_RegisterDynamicInt32(const char* name, int32_t* v) {
    return RegisterVariable(name, Script_Int, v, 4, 1, 1);
}
uint32_t Script_RegisterDynamicFloat(const char* name, double* v) {
    return RegisterVariable(name, Script_Float, v, 8, 2, 1);
}
uint32_t Script_RegisterDynamicString(const char* name, char* buffer, int32_t size) {
    return RegisterVariable(name, Script_String, buffer, size, 3, 1);
}

// ---- Lookup and removal ----

const char* Symbol_Find(const char* name, Symbol** outSymbol) {
    // A null name or a closed table counts as a miss, and on a miss *outSymbol is set to null.
    Symbol* symbol = nullptr;
    if (name && Symbol_t.ptSymbolHashTable)
        symbol = static_cast<Symbol*>(QHashTable_GetElement(Symbol_t.ptSymbolHashTable, name));
    if (outSymbol) *outSymbol = symbol;
    // Returns the stored name, which stays valid until the symbol is removed.
    return symbol ? symbol->zName : nullptr;
}

void Symbol_Remove(const char* name) {
    Symbol* symbol;
    // Removing an unknown name is fatal.
    if (!Symbol_Find(name, &symbol)) LDebug_Fatal("Undefined symbol: '%s'", name ? name : "");
    QHashTable_RemoveElement(Symbol_t.ptSymbolHashTable, symbol->zName);
    QVector_RemoveElementByPointer(Symbol_t.ptSymbolVector, symbol);
    // Walks the used list up to the node with no successor, clearing every reference to this
    // symbol so it holds null rather than the freed symbol; the references themselves stay handed
    // out.
    for (Node* n = Symbol_t.tUsedReferences.ptHead; n->ptNext; n = n->ptNext) {
        auto* ref = reinterpret_cast<SymbolReference*>(n);
        if (ref->ptSymbol == symbol) ref->ptSymbol = nullptr;
    }
    ++Symbol_nGeneration;
    Mem_DeAllocFn(symbol);
}

void Script_RemoveSymbol(const char* name) { Symbol_Remove(name); }
void Script_RemoveDynamicSymbol(const char* name) { Symbol_Remove(name); }

void Script_SetSymbolContext(const char* name, ScriptContext context) {
    Symbol* symbol;
    if (!Symbol_Find(name, &symbol))
        LDebug_Fatal("Script_SetSymbolContext(): Symbol not found: %s", name ? name : "");
    // The context is what the symbol's callable reads, e.g. the variable's address for a
    // registered variable.
    symbol->nContext = context;
    ++Symbol_nGeneration;
}

// Visits in vector order, which is registration order since removals keep the order of the rest;
// returns the count visited, 0 when the table is closed.
int32_t Script_EnumerateSymbols(Script_EnumerateFn fn, void* user) {
    if (!Symbol_t.ptSymbolVector) return 0;
    int32_t visited = 0;
    for (uint32_t i = 0; i < QVector_GetSize(Symbol_t.ptSymbolVector); ++i, ++visited) {
        auto* symbol = static_cast<Symbol*>(QVector_GetElement(Symbol_t.ptSymbolVector, i));
        fn(symbol->zName, symbol, user);
    }
    return visited;
}

// Linear scan where the first match in registration order wins; Script_Int, for example, is shared
// by every variable registered through Script_RegisterInt, Script_RegisterDynamicInt or
// Script_RegisterDynamicInt32.
const char* Symbol_FindFunction(ScriptFn callable) {
    if (!Symbol_t.ptSymbolVector) return nullptr;
    for (uint32_t i = 0; i < QVector_GetSize(Symbol_t.ptSymbolVector); ++i) {
        auto* symbol = static_cast<Symbol*>(QVector_GetElement(Symbol_t.ptSymbolVector, i));
        if (symbol->pfCallable == callable) return symbol->zName;
    }
    return nullptr;
}

// Linear scan comparing contexts; the first match in registration order wins.
const char* Symbol_FindName(ScriptContext context) {
    if (!Symbol_t.ptSymbolVector) return nullptr;
    for (uint32_t i = 0; i < QVector_GetSize(Symbol_t.ptSymbolVector); ++i) {
        auto* symbol = static_cast<Symbol*>(QVector_GetElement(Symbol_t.ptSymbolVector, i));
        if (symbol->nContext == context) return symbol->zName;
    }
    return nullptr;
}

uint32_t Symbol_GetCount() { return Symbol_t.ptSymbolVector ? QVector_GetSize(Symbol_t.ptSymbolVector) : 0; }

// ---- References ----

SymbolReference* Symbol_NewReference(const char* name) {
    Symbol* symbol;
    // Unknown names give null without reporting an error.
    if (!Symbol_Find(name, &symbol)) return nullptr;
    if (List_IsEmpty(&Symbol_t.tFreeReferences)) {
        // When the pool is empty, one allocation adds SYMBOL_REFERENCES_PER_BLOCK references to
        // the free list; blocks are not returned before Symbol_Close.
        size_t bytes = sizeof(SymbolReferenceBlock) + sizeof(SymbolReference) * SYMBOL_REFERENCES_PER_BLOCK;
        auto* block = static_cast<SymbolReferenceBlock*>(Mem_AllocFn(bytes, alignof(SymbolReferenceBlock)));
        block->ptFirst = reinterpret_cast<SymbolReference*>(block + 1);
        List_AddTail(&Symbol_t.tBlocks, &block->tNode);
        for (uint32_t i = 0; i < SYMBOL_REFERENCES_PER_BLOCK; ++i)
            List_AddTail(&Symbol_t.tFreeReferences, &block->ptFirst[i].tNode);
        ++Symbol_t.nBlocks;
    }
    auto* ref = reinterpret_cast<SymbolReference*>(List_RemHead(&Symbol_t.tFreeReferences));
    ref->ptSymbol = symbol;
    // The reference stays on the used list until Symbol_DeleteReference, so Symbol_Remove can
    // reach it.
    List_AddHead(&Symbol_t.tUsedReferences, &ref->tNode);
    if (++Symbol_nReferencesUsed > Symbol_nMaxReferencesUsed) Symbol_nMaxReferencesUsed = Symbol_nReferencesUsed;
    return ref;
}

void Symbol_DeleteReference(SymbolReference* reference) {
    if (!reference) return;
    // Unlinks the reference from the used list and clears its symbol before returning the node to
    // the pool.
    Node_Remove(&reference->tNode);
    reference->ptSymbol = nullptr;
    List_AddHead(&Symbol_t.tFreeReferences, &reference->tNode);
    --Symbol_nReferencesUsed;
}

uint32_t Symbol_GetReferenceBlockCount() { return Symbol_t.nBlocks; }

// ---- Arguments ----

int32_t Script_GetNumArguments(const ScriptArgs* args) { return args ? args->nArgs : 0; }

int32_t Script_IsArgumentValid(const ScriptArgs* args, int32_t index) {
    return args && index >= 0 && index < args->nArgs ? 1 : 0;
}

int32_t Script_EvalArgInt(ScriptArgs* args, int32_t index) {
    // A missing argument is reported and reads as 0; otherwise byte-code arguments go to the
    // machine and the others to their parsed expression.
    if (!ArgumentPresent(args, index)) return 0;
    if (args->isByteCode) return QVM_EvalArgInt(args, index);
    return Expression_EvalInt(args->aptArgs[index]);
}

double Script_EvalArgFloat(ScriptArgs* args, int32_t index) {
    if (!ArgumentPresent(args, index)) return 0.0;
    if (args->isByteCode) return QVM_EvalArgFloat(args, index);
    return Expression_EvalFloat(args->aptArgs[index]);
}

char* Script_EvalArgString(ScriptArgs* args, int32_t index, char* buffer, int32_t size) {
    // A missing buffer or a non-positive size gives null with no report; a missing argument gives
    // an empty string after the report.
    if (!buffer || size <= 0) return nullptr;
    if (!ArgumentPresent(args, index)) {
        buffer[0] = 0;
        return buffer;
    }
    if (args->isByteCode) return QVM_EvalArgString(args, index, buffer, size);
    return Expression_EvalString(args->aptArgs[index], buffer, size);
}

int32_t Script_GetArgLinenumber(const ScriptArgs* args, int32_t index) {
    if (!Script_IsArgumentValid(args, index)) return 0;
    if (args->isByteCode) return QVM_GetArgLinenumber(args, index);
    return Expression_GetLine(args->aptArgs[index]);
}

// ---- Reporting ----

void Script_Error(const char* format, ...) {
    Script_isError = 1;
    // Level 0 silences error reports, but the flag above is still set.
    if (!Script_nWarningLevel || !Script_t.tError.pf) return;
    va_list args;
    va_start(args, format);
    const char* text = Format(format, args);
    va_end(args);
    Script_t.tError.pf(text, Script_t.tError.ptContext);
}

void Script_Warning(const char* format, ...) {
    // Warnings and messages ignore the warning level; only a missing hook stops them.
    if (!Script_t.tWarning.pf) return;
    va_list args;
    va_start(args, format);
    const char* text = Format(format, args);
    va_end(args);
    Script_t.tWarning.pf(text, Script_t.tWarning.ptContext);
}

void Script_Message(const char* format, ...) {
    if (!Script_t.tMessage.pf) return;
    va_list args;
    va_start(args, format);
    const char* text = Format(format, args);
    va_end(args);
    Script_t.tMessage.pf(text, Script_t.tMessage.ptContext);
}

void Script_SetErrorCallback(Script_MessageFn fn, void* context) {
    Script_t.tError = {fn, context};
    // The same hook is passed to the compiler and the assembler, so all three report through it.
    ScriptCompiler_SetErrorCallback(fn, context);
    QVMAsm_SetErrorCallback(fn, context);
}

void Script_SetWarningCallback(Script_MessageFn fn, void* context) {
    Script_t.tWarning = {fn, context};
    ScriptCompiler_SetWarningCallback(fn, context);
    QVMAsm_SetWarningCallback(fn, context);
}

void Script_SetMessageCallback(Script_MessageFn fn, void* context) {
    Script_t.tMessage = {fn, context};
    ScriptCompiler_SetMessageCallback(fn, context);
    QVMAsm_SetMessageCallback(fn, context);
}

void Script_ClearCallbacks() {
    // Clears only this module's hooks; the compiler and the assembler keep theirs.
    Script_t.tError = {};
    Script_t.tWarning = {};
    Script_t.tMessage = {};
}

// ---- Warning level and limits ----

void Script_SetWarningLevel(int32_t level) { Script_nWarningLevel = level; }

void Script_PushWarningLevel(int32_t level) {
    // Fatal once every slot holds a saved level.
    if (Script_t.nSP == 0) LDebug_Fatal("Script: Stack underflow.");
    // Saves the current level before switching, so the matching pop restores it.
    Script_t.anWarningLevelStack[--Script_t.nSP] = Script_nWarningLevel;
    Script_nWarningLevel = level;
}

int32_t Script_PopWarningLevel() {
    // Fatal when nothing has been pushed.
    if (Script_t.nSP > SCRIPT_WARNING_STACK_SIZE - 1) LDebug_Fatal("Script: Stack overflow.");
    Script_nWarningLevel = Script_t.anWarningLevelStack[Script_t.nSP++];
    return Script_nWarningLevel;
}

// Drops all saved levels without changing the current one.
void Script_ResetWarningLevelStack() { Script_t.nSP = SCRIPT_WARNING_STACK_SIZE; }

void Script_EnableBreak(int32_t isEnabled) { Script_isBreakEnabled = isEnabled; }
void Script_SetInputBufferSize(int32_t bytes) { Script_nInputBufferSize = bytes; }
void Script_SetMaxFunctionArguments(int32_t n) { Script_nMaxFunctionArguments = n; }

// ---- Table ----

void Symbol_Open() {
    // Reopening first closes the open table, removing its symbols and reference blocks.
    if (Symbol_t.ptSymbolHashTable) Symbol_Close();
    // Both containers are sized for the symbol limit that Symbol_Register enforces.
    Symbol_t.ptSymbolHashTable = QHashTable_New(SYMBOL_MAX_SYMBOLS, 0, 0);
    Symbol_t.ptSymbolVector = QVector_New(SYMBOL_MAX_SYMBOLS, 0, 1);
    Symbol_nReferencesUsed = 0;
    Symbol_nMaxReferencesUsed = 0;
    List_Init(&Symbol_t.tBlocks);
    List_Init(&Symbol_t.tFreeReferences);
    List_Init(&Symbol_t.tUsedReferences);
    Symbol_t.nBlocks = 0;
}

void Symbol_Close() {
    if (!Symbol_t.ptSymbolHashTable) return;
    // Removed first to last so that each removal keeps the remaining order.
    while (QVector_GetSize(Symbol_t.ptSymbolVector))
        Symbol_Remove(static_cast<Symbol*>(QVector_GetElement(Symbol_t.ptSymbolVector, 0))->zName);
    QHashTable_Delete(Symbol_t.ptSymbolHashTable);
    QVector_Delete(Symbol_t.ptSymbolVector);
    Symbol_t.ptSymbolHashTable = nullptr;
    Symbol_t.ptSymbolVector = nullptr;
    while (Node* n = List_RemHead(&Symbol_t.tBlocks)) Mem_DeAllocFn(n);
    // The freed blocks held every reference node, so both lists are reinitialised rather than
    // walked; references handed out before Close must not be used after it.
    List_Init(&Symbol_t.tFreeReferences);
    List_Init(&Symbol_t.tUsedReferences);
    Symbol_t.nBlocks = 0;
    Symbol_nReferencesUsed = 0;
}

void Script_RegisterBuiltIns() {
    // ON and TRUE are aliases for 1, OFF and FALSE for 0.
    Script_RegisterConst("TRUE", 1);
    Script_RegisterConst("ON", 1);
    Script_RegisterConst("FALSE", 0);
    Script_RegisterConst("OFF", 0);
    Script_RegisterConst("SCRIPT_WARNINGLEVEL_NO_WARNINGS", 0);
    Script_RegisterConst("SCRIPT_WARNINGLEVEL_NORMAL", 1);
    Script_RegisterConst("SCRIPT_WARNINGLEVEL_HIGH", 2);
    // The task layer's "no type", which scripts compare task types against.
    Script_RegisterConst("QTASK_TYPE_UNDEFINED", QTASK_TYPE_UNDEFINED);
    // _Script_SetWarningLevel takes one argument; BreakScript only sets Script_isBreak and returns
    // no value.
    Script_RegisterFunction("_Script_SetWarningLevel", SetWarningLevelFunction, 0, 1);
    Script_RegisterFunction("BreakScript", BreakScriptFunction, 0, 0);
}
