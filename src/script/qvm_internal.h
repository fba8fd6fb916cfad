// Shared between the script machine's own files: the module record, the
// decoded program, the stack and value helpers of both run loops.
#pragma once
#include <cstdint>
#include <cstring>

#include "foundation/ldebug.h"
#include "script/qvm.h"
#include "script/qvmopcode.h"
#include "script/symbol.h"

struct QVMModule {
    QVM_MessageHookFn pfError;
    QVM_MessageHookFn pfWarning;
    QVM_MessageHookFn pfMessage;
    void* pErrorContext;
    void* pWarningContext;
    void* pMessageContext;
    int32_t nDepth;  // runs in progress over all instances
    // Saved stack pointers of the instruction being executed (shared by all instances).
    int32_t nOldSP;
    int32_t nOldVSP;
};

extern QVMModule QVM_t;

// How a variable's storage is read and written without its accessor; taken
// only for the standard accessors, whose reads have no side effects.
enum QVMVariableKind : uint8_t {
    QVMVAR_UNKNOWN = 0,  // not looked at in this symbol-table generation
    QVMVAR_NONE,         // no direct access: unknown name, function, other accessor
    QVMVAR_INT32,
    QVMVAR_INT16,
    QVMVAR_INT8,
    QVMVAR_REAL,         // a 64-bit real
    QVMVAR_CONSTANT,     // an integer constant (read only)
};

struct QVMVariable {
    uint8_t eKind;
    int32_t nConstant;
    void* pStorage;
};

// ---------------------------------------------------------------------------
// The decoded program the run loop works on. Each operation stands for one
// instruction or for one of the compiler's fixed sequences:
//   PUSHII t; <pure expression>; ASSIGN; POP     -> a store into t
//   <pure expression>; BF or BT                  -> a conditional branch
//   ASSIGN; POP                                  -> an assignment whose value is dropped
//   <pure expression with an operation>; BRK     -> a value (an argument block's commonest form)
//   PUSHII f; CALL                               -> a call of f without its symbol on the stack
// where a pure expression pushes constants and variables and applies unary
// and binary operations. A fused operation first checks that it can run
// without any side effect before its end (every variable with direct storage,
// every operation numeric, room on the stacks for what the instructions would
// push); when it cannot, it runs its instructions one by one with the byte
// interpreter, which gives the errors, positions and stacks as specified.
// Sequences never hold a branch target or argument block past their first
// instruction, so every place a run can enter or branch to is an operation.

enum QVMFastKind : uint8_t {
    QVMFAST_BYTES,       // the instructions [nPC, nEnd) through the byte interpreter
    QVMFAST_END,         // the end of the code: running into it is error 5
    QVMFAST_BRK,
    QVMFAST_NOP,
    QVMFAST_BRA,         // nA: target operation
    QVMFAST_BRANCH,      // BF or BT (eOp); nA: target operation
    QVMFAST_PUSH,        // a constant word (nA) of type eOp
    QVMFAST_PUSH_SYMBOL, // identifier nA
    QVMFAST_POP,
    QVMFAST_BINARY,      // eOp
    QVMFAST_CALL,        // nA: argument count
    QVMFAST_ASSIGN_POP,
    QVMFAST_STORE2,      // a STORE of a two-operand expression
    QVMFAST_STORE,       // identifier nB = the pure expression at micro-op nA, nCount long
    QVMFAST_TEST2,       // a TEST of a two-operand expression
    QVMFAST_TEST,        // the pure expression at nA, then BF or BT (eOp) to operation nB
    // Forms whose operands were proved at load to be on the stack: no underflow check.
    QVMFAST_POP_PROVEN,
    QVMFAST_BRANCH_PROVEN,
    QVMFAST_BINARY_PROVEN,
    QVMFAST_ASSIGN_POP_PROVEN,
    QVMFAST_CALL_PROVEN,
    QVMFAST_VALUE,       // pushes the number the pure expression at nA (nCount long) leaves
    QVMFAST_CALL_SYMBOL, // PUSHII nB; CALL at offset nX with nA arguments
};

// One step of a pure expression, evaluated on registers.
enum QVMMicroKind : uint8_t {
    QVMMICRO_INTEGER,
    QVMMICRO_REAL,
    QVMMICRO_VARIABLE,
    QVMMICRO_BINARY,
    QVMMICRO_UNARY,
    QVMMICRO_BINARY_INTEGER,  // a constant push and a binary operation: the constant is the right operand
    QVMMICRO_BINARY_REAL,
    QVMMICRO_DIVIDE_POWER,    // a division by the constant 2^nValue (nValue 1 to 30)
    QVMMICRO_VARIABLE_BINARY_INTEGER,  // a variable, a constant push and a binary operation
    QVMMICRO_VARIABLE_BINARY_REAL,
};

struct QVMMicro {
    uint8_t eKind;
    uint8_t eOp;
    uint32_t nValue;     // integer or real bits, identifier
    uint32_t nConstant;  // variable forms: the constant's word
};

struct QVMFastOp {
    uint8_t eKind;
    uint8_t eOp;
    uint8_t nDepth;     // fused: most values the instructions hold on the stack at once
    uint8_t isBackward; // branches: charged to the budget when taken
    uint8_t isEntry;    // a run may start here: the start, or an argument block
    // Two-operand forms (a op b of integer variables and constants): the
    // operation, and each operand's kind (QVMMICRO_INTEGER or _VARIABLE) and value.
    uint8_t eBinary;
    uint8_t eX;
    uint8_t eY;
    uint32_t nX;
    uint32_t nY;
    uint32_t nPC;       // offset of the first instruction
    uint32_t nEnd;      // offset after the last
    uint32_t nA;
    uint32_t nB;
    uint32_t nCount;
};

struct QVMProgram {
    QVMFastOp* atOp;       // nOps operations, then the end marker
    uint32_t nOps;
    QVMMicro* atMicro;
    uint32_t* anOpAt;      // per code offset: operation starting there, or UINT32_MAX
};

constexpr uint32_t QVM_NO_OP = UINT32_MAX;
// Longest pure expression fused, and deepest register stack it may need.
constexpr uint32_t QVM_MAX_MICRO = 48;
constexpr uint32_t QVM_MAX_MICRO_DEPTH = 16;
// Code larger than this runs on the byte interpreter alone.
constexpr uint32_t QVM_MAX_DECODED_CODE = 1u << 26;

namespace qvm {

// ---------------------------------------------------------------------------
// Symbol access: the only place that knows the symbol table's records.

inline bool Sym_IsFunction(const Symbol* s) { return s->eKind == SYMBOL_FUNCTION; }
inline bool Sym_IsVariable(const Symbol* s) { return s->eKind == SYMBOL_VARIABLE; }
inline bool Sym_IsReadable(const Symbol* s) { return s->eKind != SYMBOL_FUNCTION; }
inline char* Sym_Storage(const Symbol* s) { return reinterpret_cast<char*>(s->nContext); }

// ---------------------------------------------------------------------------
// Small helpers.

inline void Raise(QVM* vm, uint32_t code, uint32_t position) {
    if (vm->nErrorCode) return;
    vm->nErrorCode = code;
    vm->nErrorPosition = int32_t(position);
}

inline bool IsCounted(uint8_t type) {
    return type == QVM_TYPE_STRING || type == QVM_TYPE_NAME || type == QVM_TYPE_DATABLOCK;
}

// A counted value: the count word on top holds the text length in bytes, the
// NUL-terminated text fills the (length + 4) / 4 words above it.
inline int32_t TextWords(uint32_t length) { return int32_t(length / 4 + 1); }

inline int32_t ValueWords(uint8_t type, const uint32_t* w) {
    if (type >= QVM_TYPE_INTEGER && type <= QVM_TYPE_DATABLOCK) return IsCounted(type) ? 1 + TextWords(w[0]) : 1;
    LDebug_Fatal("Unknown data type.");
}

inline const char* ValueText(const uint32_t* w) { return reinterpret_cast<const char*>(w + 1); }

inline float WordToFloat(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
inline uint32_t FloatToWord(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The stack registers of a run: copies of the instance's pointers while the
// run loop works, the instance's own fields elsewhere.
struct Stack {
    uint32_t* data;
    uint8_t* types;
    int32_t& dsp;
    int32_t& tsp;
    int32_t typeBase;  // the type pointer of an empty stack for this run

    bool IsEmpty() const { return tsp >= typeBase; }
    bool HasTwo() const { return tsp <= typeBase - 2; }
    uint8_t TopType() const { return types[tsp]; }
    uint32_t* Top() const { return data + dsp; }

    bool PushWord(uint32_t word, uint8_t type) {
        if (dsp < 1 || tsp < 1) return false;
        data[--dsp] = word;
        types[--tsp] = type;
        return true;
    }
    bool PushText(const char* text, uint32_t length, uint8_t type) {
        int64_t words = int64_t(length / 4) + 2;
        if (words > dsp || tsp < 1) return false;
        dsp -= int32_t(words);
        data[dsp + words - 1] = 0;
        std::memmove(data + dsp + 1, text, length);
        data[dsp] = length;
        types[--tsp] = type;
        return true;
    }
    void Drop() {
        dsp += ValueWords(types[tsp], data + dsp);
        ++tsp;
    }
};

// Instance field view of the stack.
inline Stack VMStack(QVM* vm) {
    return Stack{vm->pnDataStack, vm->pnTypeStack, vm->nDSP, vm->nTSP, vm->nTypeBase};
}

// ---------------------------------------------------------------------------
// Identifier binding.

const char* TableEntry(const QVMStringTable& t, uint32_t index);
void NoteUnknown(QVM* vm, const char* name, uint32_t position);
// Looks identifier i up by name and keeps the binding: a dynamic symbol through
// a reference (which reads as removed once the symbol goes), any other in its slot.
Symbol* Bind(QVM* vm, uint32_t index, uint32_t position);
// Forgets every binding and variable storage taken in an older symbol-table
// generation: a symbol removed or registered again since is never reached
// through a pointer kept from before.
void Rebind(QVM* vm);

inline void CheckGeneration(QVM* vm) {
    if (vm->nGeneration != Symbol_nGeneration) Rebind(vm);
}

void ClassifyVariable(QVM* vm, uint32_t index);

// The direct storage of identifier i, or null when it has none (the caller
// then goes through the symbol and its accessor, with their errors).
inline const QVMVariable* DirectVariable(QVM* vm, uint32_t index) {
    if (index >= uint32_t(vm->tIdentifiers.nCount)) return nullptr;
    CheckGeneration(vm);
    QVMVariable* v = &vm->atVariable[index];
    if (v->eKind == QVMVAR_UNKNOWN) ClassifyVariable(vm, index);
    return v->eKind > QVMVAR_NONE ? v : nullptr;
}

// Reads a variable as the numeric pop does through its accessor: 1 with an
// integer, 2 with a real (integer view truncated from the 64-bit real).
inline int32_t ReadVariable(const QVMVariable& v, int32_t* i, float* f) {
    switch (v.eKind) {
    case QVMVAR_INT32: std::memcpy(i, v.pStorage, 4); break;
    case QVMVAR_INT16: {
        int16_t h;
        std::memcpy(&h, v.pStorage, 2);
        *i = h;
        break;
    }
    case QVMVAR_INT8: *i = *static_cast<const int8_t*>(v.pStorage); break;
    case QVMVAR_CONSTANT: *i = v.nConstant; break;
    default: {  // QVMVAR_REAL
        double d;
        std::memcpy(&d, v.pStorage, 8);
        *i = Script_RealToInt(d);
        *f = float(d);
        return 2;
    }
    }
    *f = float(*i);
    return 1;
}

// The symbol bound to identifier i, binding it when needed.
inline Symbol* ResolveIdentifier(QVM* vm, uint32_t index, uint32_t position) {
    if (index >= uint32_t(vm->tIdentifiers.nCount)) {
        Raise(vm, QVM_ERROR_INDEX, position);
        return nullptr;
    }
    CheckGeneration(vm);
    if (Symbol* s = vm->aptSymbol[index]) return s;
    if (SymbolReference* ref = vm->aptReference[index]) {
        if (Symbol* s = ref->ptSymbol) return s;
        Symbol_DeleteReference(ref);
        vm->aptReference[index] = nullptr;
    }
    return Bind(vm, index, position);
}

// A symbol value or a name as a symbol; null for other types (no error) or an
// unknown name (error 7).
inline Symbol* ResolveValue(QVM* vm, uint8_t type, const uint32_t* w, uint32_t position) {
    if (type == QVM_TYPE_SYMBOL) return ResolveIdentifier(vm, w[0], position);
    if (type != QVM_TYPE_NAME) return nullptr;
    Symbol* symbol = nullptr;
    if (!Symbol_Find(ValueText(w), &symbol) || !symbol) {
        NoteUnknown(vm, ValueText(w), position);
        return nullptr;
    }
    return symbol;
}

// ---------------------------------------------------------------------------
// Value views: read a value in place; the caller pops once it succeeds.

// 0 not numeric, 1 integer, 2 real; both views filled on success.
int32_t NumericView(QVM* vm, uint8_t type, const uint32_t* w, uint32_t position, int32_t* i, float* f);
// Text of a value of the wanted counted type, or of a string variable or
// constant named by a symbol value or name.
bool StringView(QVM* vm, uint8_t type, const uint32_t* w, uint8_t wanted, uint32_t position, const char** text,
                uint32_t* length);

// ---------------------------------------------------------------------------
// Operations.

inline int32_t IntegerBinary(uint8_t op, int32_t l, int32_t r, bool* divisionByZero) {
    const uint32_t ul = uint32_t(l), ur = uint32_t(r);
    switch (op) {
    case QVM_OP_ADD: return int32_t(ul + ur);
    case QVM_OP_SUB: return int32_t(ul - ur);
    case QVM_OP_MUL: return int32_t(ul * ur);
    case QVM_OP_DIV:
        if (r == 0) {
            *divisionByZero = true;
            return 0;
        }
        if (r == -1) return int32_t(0u - ul);  // INT32_MIN / -1 wraps
        return l / r;
    case QVM_OP_SHL: return int32_t(ul << (ur & 31));
    case QVM_OP_SHR: return l >> (ur & 31);
    case QVM_OP_AND: return l & r;
    case QVM_OP_OR: return l | r;
    case QVM_OP_XOR: return l ^ r;
    case QVM_OP_LAND: return l != 0 && r != 0;
    case QVM_OP_LOR: return l != 0 || r != 0;
    case QVM_OP_EQ: return l == r;
    case QVM_OP_NE: return l != r;
    case QVM_OP_LT: return l < r;
    case QVM_OP_LE: return l <= r;
    case QVM_OP_GT: return l > r;
    default: return l >= r;  // QVM_OP_GE
    }
}

// Real operation: false when the operation takes no reals (error 6). A real
// division by zero gives the IEEE infinity or NaN, as compiled scripts expect.
inline bool RealBinary(uint8_t op, float l, float r, uint32_t* word, uint8_t* type) {
    float f;
    int32_t i;
    switch (op) {
    case QVM_OP_ADD: f = l + r; break;
    case QVM_OP_SUB: f = l - r; break;
    case QVM_OP_MUL: f = l * r; break;
    case QVM_OP_DIV: f = l / r; break;
    case QVM_OP_LAND: i = l != 0.0f && r != 0.0f; goto integer;
    case QVM_OP_LOR: i = l != 0.0f || r != 0.0f; goto integer;
    case QVM_OP_EQ: i = l == r; goto integer;
    case QVM_OP_NE: i = l != r; goto integer;
    case QVM_OP_LT: i = l < r; goto integer;
    case QVM_OP_LE: i = l <= r; goto integer;
    case QVM_OP_GT: i = l > r; goto integer;
    case QVM_OP_GE: i = l >= r; goto integer;
    default: return false;  // SHL, SHR, AND, OR, XOR
    }
    *word = FloatToWord(f);
    *type = QVM_TYPE_REAL;
    return true;
integer:
    *word = uint32_t(i);
    *type = QVM_TYPE_INTEGER;
    return true;
}

// A binary operation on the two top values; replaces them with the result.
// On failure the operands stay as they were.
void Binary(QVM* vm, Stack& st, uint8_t op, uint32_t position);

// Pushes a function's result by the function's value type.
inline bool PushResult(Stack& st, int32_t valueType, const ScriptValue& r) {
    if (valueType == SYMBOL_TYPE_TEXT) {
        const char* text = r.zText ? r.zText : "";
        return st.PushText(text, uint32_t(std::strlen(text)), QVM_TYPE_STRING);
    }
    if (valueType == SYMBOL_TYPE_REAL) return st.PushWord(FloatToWord(float(r.fReal)), QVM_TYPE_REAL);
    return st.PushWord(uint32_t(r.nInteger), QVM_TYPE_INTEGER);
}

inline bool IsScriptBreak() { return Script_isBreak && Script_isBreakEnabled; }

// ---------------------------------------------------------------------------
// The run loops.

// The byte interpreter from the program counter until a BRK, an error or a
// script break; single mode runs the one instruction at the program counter.
template <bool kSingle>
void Execute(QVM* vm);
extern template void Execute<true>(QVM* vm);
extern template void Execute<false>(QVM* vm);
// Runs the decoded program from the operation at the program counter until a
// BRK, an error or a script break.
void ExecuteFast(QVM* vm);

// A value of a pure expression. Views are made when needed: a computed real
// gives its integer view by truncation when stored; a real read from a
// variable keeps the integer view of its 64-bit value.
struct Register {
    int32_t i;
    float f;
    int32_t k;  // 1 integer (i), 2 real (f), 3 real read from a variable (f and d)
    double d;   // k 3: the variable's 64-bit value, whose truncation is the integer view
};

constexpr int32_t QVM_REAL_READ = 3;

// A variable's value into a register; false without direct storage. The
// symbol-table generation is checked by the caller.
inline bool LoadVariable(QVM* vm, uint32_t index, Register* x) {
    QVMVariable* v = &vm->atVariable[index];
    if (v->eKind == QVMVAR_INT32) {
        std::memcpy(&x->i, v->pStorage, 4);
        x->k = 1;
        return true;
    }
    if (v->eKind == QVMVAR_UNKNOWN) ClassifyVariable(vm, index);
    if (v->eKind == QVMVAR_REAL) {
        std::memcpy(&x->d, v->pStorage, 8);
        x->f = float(x->d);
        x->k = QVM_REAL_READ;
        return true;
    }
    if (v->eKind <= QVMVAR_NONE) return false;
    x->k = ReadVariable(*v, &x->i, &x->f) == 2 ? QVM_REAL_READ : 1;
    return true;
}

inline float RealView(const Register& x) { return x.k == 1 ? float(x.i) : x.f; }
inline int32_t IntegerView(const Register& x) {
    return x.k == 1 ? x.i : Script_RealToInt(x.k == QVM_REAL_READ ? x.d : double(x.f));
}
inline bool Truth(const Register& x) { return x.k == 1 ? x.i != 0 : x.f != 0.0f; }

// A numeric value on the stack, read in place: a number or a variable with
// direct storage. False for anything else.
inline bool FastNumeric(QVM* vm, uint8_t type, uint32_t word, Register* x) {
    if (type == QVM_TYPE_INTEGER) {
        x->i = int32_t(word);
        x->k = 1;
        return true;
    }
    if (type == QVM_TYPE_REAL) {
        x->f = WordToFloat(word);
        x->k = 2;
        return true;
    }
    if (type != QVM_TYPE_SYMBOL || word >= uint32_t(vm->tIdentifiers.nCount)) return false;
    CheckGeneration(vm);
    return LoadVariable(vm, word, x);
}

// The value of an argument block read in place, without a run, when the block
// is one variable or constant, or a pure expression, then BRK, and would run
// plainly; false otherwise (the caller then runs it). UINT32_MAX is no block.
bool DirectArgument(QVM* vm, uint32_t entry, Register* x);

// ---------------------------------------------------------------------------
// The decoded program.

// Decodes the checked code of an instance; null when the code is too large
// to be worth a decoded copy (it then runs on the byte interpreter).
QVMProgram* DecodeProgram(const QVM* vm);
void FreeProgram(QVMProgram* prog);

}  // namespace qvm
