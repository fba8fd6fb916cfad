#include "script/qvm.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "script/qvmopcode.h"
#include "script/symbol.h"

namespace {

struct QVMModule {
    QVM_MessageHookFn pfError;
    QVM_MessageHookFn pfWarning;
    QVM_MessageHookFn pfMessage;
    void* pErrorContext;
    void* pWarningContext;
    void* pMessageContext;
    int32_t nDepth;  // runs in progress over all instances
};

QVMModule QVM_t;

}  // namespace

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

// Saved stack pointers of the instruction being executed (shared by all instances).
int32_t QVM_nOldSP = 0;
int32_t QVM_nOldVSP = 0;

namespace {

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

const char* TableEntry(const QVMStringTable& t, uint32_t index) {
    if (index >= uint32_t(t.nCount)) return nullptr;
    uint32_t offset = QVM_ReadU32(t.pbOffsetTable + 4 * size_t(index));
    if (offset >= uint32_t(t.nTextSize)) return nullptr;
    return t.pcTextBlock + offset;
}

void NoteUnknown(QVM* vm, const char* name, uint32_t position) {
    std::snprintf(vm->zUnknownName, sizeof vm->zUnknownName, "%s", name);
    Raise(vm, QVM_ERROR_UNKNOWN_IDENTIFIER, position);
}

// Looks identifier i up by name and keeps the binding: a dynamic symbol through
// a reference (which reads as removed once the symbol goes), any other in its slot.
Symbol* Bind(QVM* vm, uint32_t index, uint32_t position) {
    const char* name = TableEntry(vm->tIdentifiers, index);
    if (!name) {
        Raise(vm, QVM_ERROR_INDEX, position);
        return nullptr;
    }
    Symbol* symbol = nullptr;
    if (!Symbol_Find(name, &symbol) || !symbol) {
        NoteUnknown(vm, name, position);
        return nullptr;
    }
    if (symbol->isDynamic) {
        vm->aptReference[index] = Symbol_NewReference(name);
    } else {
        vm->aptSymbol[index] = symbol;
    }
    return symbol;
}

// Forgets every binding and variable storage taken in an older symbol-table
// generation: a symbol removed or registered again since is never reached
// through a pointer kept from before.
void Rebind(QVM* vm) {
    const size_t n = size_t(vm->tIdentifiers.nCount);
    if (n) {
        std::memset(vm->aptSymbol, 0, n * sizeof(Symbol*));
        for (size_t i = 0; i < n; ++i) vm->atVariable[i].eKind = QVMVAR_UNKNOWN;
    }
    vm->nGeneration = Symbol_nGeneration;
}

inline void CheckGeneration(QVM* vm) {
    if (vm->nGeneration != Symbol_nGeneration) Rebind(vm);
}

void ClassifyVariable(QVM* vm, uint32_t index) {
    QVMVariable& v = vm->atVariable[index];
    v = QVMVariable{QVMVAR_NONE, 0, nullptr};
    const char* name = TableEntry(vm->tIdentifiers, index);
    Symbol* s = nullptr;
    if (!name || !Symbol_Find(name, &s) || !s) return;
    const ScriptFn fn = s->pfCallable;
    if (s->eKind == SYMBOL_CONSTANT && s->eValueType == SYMBOL_TYPE_INTEGER && fn == Script_ConstInt) {
        v.eKind = QVMVAR_CONSTANT;
        v.nConstant = int32_t(s->nContext);
        return;
    }
    if (s->eKind != SYMBOL_VARIABLE || !s->nContext) return;
    if (s->eValueType == SYMBOL_TYPE_INTEGER) {
        if ((fn == Script_Int || fn == Script_Bool || fn == Script_Int32) && s->nSize == 4) v.eKind = QVMVAR_INT32;
        else if (fn == Script_Int16 && s->nSize == 2) v.eKind = QVMVAR_INT16;
        else if (fn == Script_Int8 && s->nSize == 1) v.eKind = QVMVAR_INT8;
    } else if (s->eValueType == SYMBOL_TYPE_REAL && fn == Script_Float) {
        v.eKind = QVMVAR_REAL;
    }
    if (v.eKind != QVMVAR_NONE) v.pStorage = Sym_Storage(s);
}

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
int32_t NumericView(QVM* vm, uint8_t type, const uint32_t* w, uint32_t position, int32_t* i, float* f) {
    switch (type) {
    case QVM_TYPE_INTEGER:
        *i = int32_t(w[0]);
        *f = float(*i);
        return 1;
    case QVM_TYPE_REAL:
        *f = WordToFloat(w[0]);
        *i = Script_RealToInt(*f);
        return 2;
    case QVM_TYPE_SYMBOL:
        if (const QVMVariable* v = DirectVariable(vm, w[0])) return ReadVariable(*v, i, f);
        [[fallthrough]];
    case QVM_TYPE_NAME: {
        Symbol* s = ResolveValue(vm, type, w, position);
        if (!s || !Sym_IsReadable(s) || !s->pfCallable) return 0;
        if (s->eValueType == SYMBOL_TYPE_INTEGER) {
            *i = s->pfCallable(s->nContext, nullptr).nInteger;
            *f = float(*i);
            return 1;
        }
        if (s->eValueType == SYMBOL_TYPE_REAL) {
            double d = s->pfCallable(s->nContext, nullptr).fReal;
            *i = Script_RealToInt(d);
            *f = float(d);
            return 2;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Text of a value of the wanted counted type, or of a string variable or
// constant named by a symbol value or name.
bool StringView(QVM* vm, uint8_t type, const uint32_t* w, uint8_t wanted, uint32_t position, const char** text,
                uint32_t* length) {
    if (type == wanted) {
        *text = ValueText(w);
        *length = w[0];
        return true;
    }
    Symbol* s = ResolveValue(vm, type, w, position);
    if (!s || !Sym_IsReadable(s) || s->eValueType != SYMBOL_TYPE_TEXT) return false;
    const char* buffer = Sym_Storage(s);
    if (!buffer || s->nSize <= 0) {
        *text = "";
        *length = 0;
        return true;
    }
    *text = buffer;
    *length = uint32_t(strnlen(buffer, size_t(s->nSize)));
    return true;
}

// Bounded text comparison, as strcmp does on NUL-free texts.
int32_t CompareText(const char* a, uint32_t la, const char* b, uint32_t lb) {
    int32_t c = std::memcmp(a, b, la < lb ? la : lb);
    if (c) return c;
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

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

// Comparison of two texts; false for operations strings do not take.
bool TextCompare(uint8_t op, int32_t c, int32_t* result) {
    switch (op) {
    case QVM_OP_EQ: *result = c == 0; return true;
    case QVM_OP_NE: *result = c != 0; return true;
    case QVM_OP_LT: *result = c < 0; return true;
    case QVM_OP_LE: *result = c <= 0; return true;
    case QVM_OP_GT: *result = c > 0; return true;
    case QVM_OP_GE: *result = c >= 0; return true;
    default: return false;
    }
}

// A binary operation on the two top values; replaces them with the result.
// On failure the operands stay as they were.
void Binary(QVM* vm, Stack& st, uint8_t op, uint32_t position) {
    if (!st.HasTwo()) return Raise(vm, QVM_ERROR_STACK_UNDERFLOW, position);
    uint8_t rt = st.types[st.tsp];
    const uint32_t* rw = st.data + st.dsp;
    int32_t rwords = ValueWords(rt, rw);
    uint8_t lt = st.types[st.tsp + 1];
    const uint32_t* lw = rw + rwords;
    int32_t lwords = ValueWords(lt, lw);
    int32_t base = st.dsp + rwords + lwords;  // data pointer once both are popped

    int32_t ri, li;
    float rf, lf;
    int32_t rk = NumericView(vm, rt, rw, position, &ri, &rf);
    int32_t lk = rk ? NumericView(vm, lt, lw, position, &li, &lf) : 0;
    if (vm->nErrorCode) return;
    if (rk && lk) {
        bool divisionByZero = false;
        uint32_t word;
        uint8_t type = QVM_TYPE_INTEGER;
        if (rk == 2 || lk == 2) {
            if (!RealBinary(op, lf, rf, &word, &type)) {
                return Raise(vm, QVM_ERROR_ILLEGAL_OPERANDS, position);
            }
        } else {
            word = uint32_t(IntegerBinary(op, li, ri, &divisionByZero));
        }
        // Integer division by zero gives 0 and raises the script error flag, as the interpreter does.
        if (divisionByZero) Script_isError = 1;
        st.dsp = base - 1;
        st.tsp += 1;
        st.data[st.dsp] = word;
        st.types[st.tsp] = type;
        return;
    }
    const char *rtext, *ltext;
    uint32_t rlen, llen;
    if (!StringView(vm, rt, rw, QVM_TYPE_STRING, position, &rtext, &rlen) ||
        !StringView(vm, lt, lw, QVM_TYPE_STRING, position, &ltext, &llen)) {
        return Raise(vm, QVM_ERROR_ILLEGAL_OPERANDS, position);
    }
    int32_t result;
    if (op == QVM_OP_ADD) {
        uint64_t length = uint64_t(llen) + rlen;
        if (length + 1 > vm->nScratchSize) return Raise(vm, QVM_ERROR_STACK_OVERFLOW, position);
        std::memcpy(vm->pcScratch, ltext, llen);
        std::memcpy(vm->pcScratch + llen, rtext, rlen);
        int32_t saveDSP = st.dsp, saveTSP = st.tsp;
        st.dsp = base;
        st.tsp += 2;
        if (!st.PushText(vm->pcScratch, uint32_t(length), QVM_TYPE_STRING)) {
            st.dsp = saveDSP;
            st.tsp = saveTSP;
            return Raise(vm, QVM_ERROR_STACK_OVERFLOW, position);
        }
        return;
    }
    if (!TextCompare(op, CompareText(ltext, llen, rtext, rlen), &result)) {
        return Raise(vm, QVM_ERROR_ILLEGAL_OPERANDS, position);
    }
    st.dsp = base - 1;
    st.tsp += 1;
    st.data[st.dsp] = uint32_t(result);
    st.types[st.tsp] = QVM_TYPE_INTEGER;
}

void Unary(QVM* vm, Stack& st, uint8_t op, uint32_t position) {
    if (st.IsEmpty()) return Raise(vm, QVM_ERROR_STACK_UNDERFLOW, position);
    int32_t i;
    float f;
    uint8_t type = st.TopType();
    int32_t k = NumericView(vm, type, st.Top(), position, &i, &f);
    if (vm->nErrorCode) return;
    uint32_t word;
    if (k == 1) {
        switch (op) {
        case QVM_OP_PLUS: word = uint32_t(i); break;
        case QVM_OP_MINUS: word = 0u - uint32_t(i); break;
        case QVM_OP_INV: word = ~uint32_t(i); break;
        default: word = i == 0; break;  // QVM_OP_NOT
        }
        type = QVM_TYPE_INTEGER;
    } else if (k == 2 && (op == QVM_OP_PLUS || op == QVM_OP_MINUS)) {
        word = FloatToWord(op == QVM_OP_MINUS ? -f : f);
        type = QVM_TYPE_REAL;
    } else {
        return Raise(vm, QVM_ERROR_ILLEGAL_OPERANDS, position);
    }
    st.dsp += ValueWords(st.TopType(), st.Top()) - 1;
    st.data[st.dsp] = word;
    st.types[st.tsp] = type;
}

// Stores an integer into a variable of 1, 2 or 4 bytes; gives the stored value
// read back as a signed number of that size.
int32_t StoreInteger(char* storage, int32_t size, int32_t value) {
    if (size == 1) {
        int8_t v = int8_t(value);
        std::memcpy(storage, &v, 1);
        return v;
    }
    if (size == 2) {
        int16_t v = int16_t(value);
        std::memcpy(storage, &v, 2);
        return v;
    }
    std::memcpy(storage, &value, 4);
    return value;
}

void Assign(QVM* vm, Stack& st, uint32_t position) {
    if (!st.HasTwo()) return Raise(vm, QVM_ERROR_STACK_UNDERFLOW, position);
    uint8_t vt = st.types[st.tsp];
    const uint32_t* vw = st.data + st.dsp;
    int32_t vwords = ValueWords(vt, vw);
    uint8_t tt = st.types[st.tsp + 1];
    const uint32_t* tw = vw + vwords;
    int32_t base = st.dsp + vwords + ValueWords(tt, tw);

    int32_t i = 0;
    float f = 0.0f;
    const char* text = nullptr;
    uint32_t length = 0;
    int32_t k = NumericView(vm, vt, vw, position, &i, &f);
    bool isText = !k && !vm->nErrorCode && StringView(vm, vt, vw, QVM_TYPE_STRING, position, &text, &length);
    if (!k && !isText) return Raise(vm, QVM_ERROR_SYNTAX, position);
    Symbol* target = ResolveValue(vm, tt, tw, position);
    if (!target) return Raise(vm, QVM_ERROR_SYNTAX, position);
    if (!Sym_IsVariable(target)) return Raise(vm, QVM_ERROR_NOT_A_VARIABLE, position);
    char* storage = Sym_Storage(target);
    if (!storage) return Raise(vm, QVM_ERROR_SYNTAX, position);

    if (target->eValueType == SYMBOL_TYPE_INTEGER && k) {
        int32_t stored = StoreInteger(storage, target->nSize, i);
        st.dsp = base - 1;
        st.tsp += 1;
        st.data[st.dsp] = uint32_t(stored);
        st.types[st.tsp] = QVM_TYPE_INTEGER;
        return;
    }
    if (target->eValueType == SYMBOL_TYPE_REAL && k) {
        double d = k == 1 ? double(i) : double(f);
        std::memcpy(storage, &d, sizeof d);
        st.dsp = base - 1;
        st.tsp += 1;
        st.data[st.dsp] = FloatToWord(float(d));
        st.types[st.tsp] = QVM_TYPE_REAL;
        return;
    }
    if (target->eValueType == SYMBOL_TYPE_TEXT && isText) {
        uint32_t stored = 0;
        if (target->nSize > 0) {
            stored = length < uint32_t(target->nSize - 1) ? length : uint32_t(target->nSize - 1);
            std::memmove(storage, text, stored);
            storage[stored] = 0;
            storage[target->nSize - 1] = 0;
        }
        int32_t saveDSP = st.dsp, saveTSP = st.tsp;
        st.dsp = base;
        st.tsp += 2;
        if (!st.PushText(storage, stored, QVM_TYPE_STRING)) {
            st.dsp = saveDSP;
            st.tsp = saveTSP;
            return Raise(vm, QVM_ERROR_STACK_OVERFLOW, position);
        }
        return;
    }
    Raise(vm, QVM_ERROR_SYNTAX, position);
}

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

// Table index of the byte, word and long forms of a push; gives the size.
inline uint32_t IndexOperand(const uint8_t* ip, uint8_t byteForm, uint8_t wordForm, uint32_t* size) {
    if (ip[0] == byteForm) {
        *size = 2;
        return ip[1];
    }
    if (ip[0] == wordForm) {
        *size = 3;
        return QVM_ReadU16(ip + 1);
    }
    *size = 5;
    return QVM_ReadU32(ip + 1);
}

// ---------------------------------------------------------------------------
// The run loop. Operands are read without checks: the load checks proved that
// every instruction reached from offset 0, a branch or an argument table lies
// inside the code. Single mode runs the one instruction at the program counter.

template <bool kSingle>
void Execute(QVM* vm) {
    const uint8_t* const code = vm->pbCode;
    const uint32_t codeSize = vm->nCodeSize;
    uint32_t pc = uint32_t(vm->nPC);
    int32_t dsp = vm->nDSP;
    int32_t tsp = vm->nTSP;
    uint32_t budget = vm->nBudgetLeft;
    Stack st{vm->pnDataStack, vm->pnTypeStack, dsp, tsp, vm->nTypeBase};

#define QVM_FAIL(code_) \
    do {                \
        Raise(vm, code_, pc); \
        goto stop;      \
    } while (0)
#define QVM_PUSH_WORD(word_, type_)                                        \
    do {                                                                   \
        if (!st.PushWord(word_, type_)) QVM_FAIL(QVM_ERROR_STACK_OVERFLOW); \
    } while (0)

// The budget is charged by backward branches and calls, which every loop passes.
#define QVM_CHARGE()                                            \
    do {                                                        \
        if (--budget == 0) {                                    \
            if (vm->nBudget) QVM_FAIL(QVM_ERROR_UNDEFINED);     \
            budget = UINT32_MAX;                                \
        }                                                       \
    } while (0)

    for (;;) {
        if (pc >= codeSize) QVM_FAIL(QVM_ERROR_ILLEGAL_INSTRUCTION);
        const uint8_t* ip = code + pc;
        switch (ip[0]) {
        case QVM_OP_BRK:
            vm->isBreak = 1;
            goto stop;
        case QVM_OP_NOP:
            pc += 1;
            break;
        case QVM_OP_BRA:
            if (int32_t(QVM_ReadU32(ip + 1)) <= -5) QVM_CHARGE();
            pc += 5 + QVM_ReadU32(ip + 1);
            break;
        case QVM_OP_BF:
        case QVM_OP_BT: {
            if (st.IsEmpty()) QVM_FAIL(QVM_ERROR_STACK_UNDERFLOW);
            int32_t i;
            float f;
            int32_t k = NumericView(vm, st.TopType(), st.Top(), pc, &i, &f);
            if (!k) QVM_FAIL(QVM_ERROR_NOT_NUMERIC);
            const bool truth = k == 1 ? i != 0 : f != 0.0f;
            const bool isTaken = truth == (ip[0] == QVM_OP_BT);
            if (isTaken && int32_t(QVM_ReadU32(ip + 1)) <= -5) QVM_CHARGE();
            st.Drop();
            pc += 5;
            if (isTaken) pc += QVM_ReadU32(ip + 1);
            break;
        }
        case QVM_OP_CALL: {
            QVM_CHARGE();
            const uint32_t count = QVM_ReadU32(ip + 1);
            if (st.IsEmpty()) QVM_FAIL(QVM_ERROR_NO_FUNCTION);
            const uint8_t type = st.TopType();
            if (type != QVM_TYPE_SYMBOL && type != QVM_TYPE_NAME) QVM_FAIL(QVM_ERROR_NO_FUNCTION);
            Symbol* fn = ResolveValue(vm, type, st.Top(), pc);
            if (!fn) goto stop;
            if (!Sym_IsFunction(fn) || !fn->pfCallable) QVM_FAIL(QVM_ERROR_NOT_A_FUNCTION);
            st.Drop();
            ScriptArgs args{};
            args.nArgs = int32_t(count);
            args.isByteCode = 1;
            args.ptVM = vm;
            args.anCodeOffsets = reinterpret_cast<const int32_t*>(ip + 5);
            // The call may remove the symbol: take what is needed of it first.
            const int32_t valueType = fn->eValueType;
            vm->nPC = int32_t(pc);
            vm->nDSP = dsp;
            vm->nTSP = tsp;
            vm->nBudgetLeft = budget;
            ScriptValue result = fn->pfCallable(fn->nContext, &args);
            budget = vm->nBudgetLeft;
            if (vm->nErrorCode) goto stop;
            vm->isBreak = 0;
            pc += 5 + 4 * count;
            // Whatever argument blocks left below the noted pointers is dropped.
            if (!PushResult(st, valueType, result)) QVM_FAIL(QVM_ERROR_STACK_OVERFLOW);
            if (IsScriptBreak()) goto stop;
            break;
        }
        case QVM_OP_PUSH:
            QVM_PUSH_WORD(QVM_ReadU32(ip + 1), QVM_TYPE_INTEGER);
            pc += 5;
            break;
        case QVM_OP_PUSHB:
            QVM_PUSH_WORD(uint32_t(int32_t(int8_t(ip[1]))), QVM_TYPE_INTEGER);
            pc += 2;
            break;
        case QVM_OP_PUSHW:
            QVM_PUSH_WORD(uint32_t(int32_t(int16_t(QVM_ReadU16(ip + 1)))), QVM_TYPE_INTEGER);
            pc += 3;
            break;
        case QVM_OP_PUSHF:
            QVM_PUSH_WORD(QVM_ReadU32(ip + 1), QVM_TYPE_REAL);
            pc += 5;
            break;
        case QVM_OP_PUSHA:
            QVM_PUSH_WORD(QVM_ReadU32(ip + 1), QVM_TYPE_ADDRESS);
            pc += 5;
            break;
        case QVM_OP_PUSHS:
        case QVM_OP_PUSHI: {
            const char* text = reinterpret_cast<const char*>(ip + 1);
            uint32_t length = uint32_t(std::strlen(text));
            if (!st.PushText(text, length, ip[0] == QVM_OP_PUSHS ? QVM_TYPE_STRING : QVM_TYPE_NAME)) {
                QVM_FAIL(QVM_ERROR_STACK_OVERFLOW);
            }
            pc += 2 + length;
            break;
        }
        case QVM_OP_PUSHSI:
        case QVM_OP_PUSHSIB:
        case QVM_OP_PUSHSIW: {
            uint32_t size;
            const uint32_t index = IndexOperand(ip, QVM_OP_PUSHSIB, QVM_OP_PUSHSIW, &size);
            const char* text = TableEntry(vm->tStrings, index);
            if (!text) QVM_FAIL(QVM_ERROR_INDEX);
            if (!st.PushText(text, uint32_t(std::strlen(text)), QVM_TYPE_STRING)) QVM_FAIL(QVM_ERROR_STACK_OVERFLOW);
            pc += size;
            break;
        }
        case QVM_OP_PUSHII:
        case QVM_OP_PUSHIIB:
        case QVM_OP_PUSHIIW: {
            uint32_t size;
            const uint32_t index = IndexOperand(ip, QVM_OP_PUSHIIB, QVM_OP_PUSHIIW, &size);
            if (!ResolveIdentifier(vm, index, pc)) goto stop;
            QVM_PUSH_WORD(index, QVM_TYPE_SYMBOL);
            pc += size;
            break;
        }
        case QVM_OP_PUSH0:
            QVM_PUSH_WORD(0, QVM_TYPE_INTEGER);
            pc += 1;
            break;
        case QVM_OP_PUSH1:
            QVM_PUSH_WORD(1, QVM_TYPE_INTEGER);
            pc += 1;
            break;
        case QVM_OP_PUSHM:
            QVM_PUSH_WORD(UINT32_MAX, QVM_TYPE_INTEGER);
            pc += 1;
            break;
        case QVM_OP_POP:
            if (st.IsEmpty()) QVM_FAIL(QVM_ERROR_STACK_UNDERFLOW);
            st.Drop();
            pc += 1;
            break;
        case QVM_OP_ADD: case QVM_OP_SUB: case QVM_OP_MUL: case QVM_OP_DIV: case QVM_OP_SHL:
        case QVM_OP_SHR: case QVM_OP_AND: case QVM_OP_OR: case QVM_OP_XOR: case QVM_OP_LAND:
        case QVM_OP_LOR: case QVM_OP_EQ: case QVM_OP_NE: case QVM_OP_LT: case QVM_OP_LE:
        case QVM_OP_GT: case QVM_OP_GE:
            // Integer fast path; everything else goes through the general operation.
            if (st.HasTwo() && st.types[tsp] == QVM_TYPE_INTEGER && st.types[tsp + 1] == QVM_TYPE_INTEGER &&
                ip[0] != QVM_OP_DIV) {
                bool unused = false;
                st.data[dsp + 1] = uint32_t(IntegerBinary(ip[0], int32_t(st.data[dsp + 1]), int32_t(st.data[dsp]), &unused));
                ++dsp;
                ++tsp;
            } else {
                Binary(vm, st, ip[0], pc);
            }
            pc += 1;
            if (vm->nErrorCode) goto stop;
            break;
        case QVM_OP_ASSIGN:
            Assign(vm, st, pc);
            if (vm->nErrorCode) goto stop;
            pc += 1;
            break;
        case QVM_OP_PLUS: case QVM_OP_MINUS: case QVM_OP_INV: case QVM_OP_NOT:
            Unary(vm, st, ip[0], pc);
            pc += 1;
            if (vm->nErrorCode) goto stop;
            break;
        case QVM_OP_BLK:
            pc += 5 + QVM_ReadU32(ip + 1);
            break;
        default:  // RET, JSR, ILLEGAL and bytes above 48
            QVM_FAIL(QVM_ERROR_ILLEGAL_INSTRUCTION);
        }
        if (kSingle) break;
    }
stop:
#undef QVM_FAIL
#undef QVM_PUSH_WORD
#undef QVM_CHARGE
    vm->nPC = int32_t(pc);
    vm->nDSP = dsp;
    vm->nTSP = tsp;
    vm->nBudgetLeft = budget;
}

}  // namespace

// ---------------------------------------------------------------------------
// The decoded program the run loop works on. Each operation stands for one
// instruction or for one of the compiler's fixed sequences:
//   PUSHII t; <pure expression>; ASSIGN; POP     -> a store into t
//   <pure expression>; BF or BT                  -> a conditional branch
//   ASSIGN; POP                                  -> an assignment whose value is dropped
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

namespace {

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

// a = a op b as BINARY leaves it; false for an operation reals do not take.
inline bool ApplyBinary(uint8_t op, Register* a, const Register& b) {
    if (a->k == 1 && b.k == 1) {
        bool divisionByZero = false;
        a->i = IntegerBinary(op, a->i, b.i, &divisionByZero);
        if (divisionByZero) Script_isError = 1;
        return true;
    }
    uint32_t word;
    uint8_t type;
    if (!RealBinary(op, RealView(*a), RealView(b), &word, &type)) return false;
    if (type == QVM_TYPE_REAL) {
        a->f = WordToFloat(word);
        a->k = 2;
    } else {
        a->i = int32_t(word);
        a->k = 1;
    }
    return true;
}

// Evaluates a pure expression as the instructions would leave its value;
// false when it would not run as a plain numeric computation (the caller then
// runs the instructions themselves). Identifiers were checked against the
// table at load; the caller has checked the symbol-table generation.
inline bool EvaluatePure(QVM* vm, const QVMMicro* m, uint32_t count, Register* out) {
    // The views in separate arrays: a value is written field by field, and a
    // read of two fields at once would wait for both writes.
    int32_t ri[QVM_MAX_MICRO_DEPTH];
    float rf[QVM_MAX_MICRO_DEPTH];
    int32_t rk[QVM_MAX_MICRO_DEPTH];
    double rd[QVM_MAX_MICRO_DEPTH];
    uint32_t n = 0;
    // Real arithmetic in place; comparisons and the rest through ApplyBinary.
    auto apply = [&](uint8_t op, uint32_t at, const Register& b) __attribute__((always_inline)) {
        const float y = RealView(b);
        float& x = rf[at];
        if (rk[at] == 1) x = float(ri[at]);
        switch (op) {
        case QVM_OP_ADD: x = x + y; break;
        case QVM_OP_SUB: x = x - y; break;
        case QVM_OP_MUL: x = x * y; break;
        case QVM_OP_DIV: x = x / y; break;
        default: {
            Register a{ri[at], x, rk[at] == 1 ? 2 : rk[at], rd[at]};
            if (!ApplyBinary(op, &a, Register{0, y, 2, 0.0})) return false;
            ri[at] = a.i;
            rf[at] = a.f;
            rk[at] = a.k;
            return true;
        }
        }
        rk[at] = 2;
        return true;
    };
    auto load = [&](uint32_t identifier) __attribute__((always_inline)) {
        Register x{0, 0.0f, 0, 0.0};
        if (!LoadVariable(vm, identifier, &x)) return false;
        ri[n] = x.i;
        rf[n] = x.f;
        rd[n] = x.d;
        rk[n] = x.k;
        return true;
    };
    auto integerOperation = [&](uint8_t op, uint32_t at, int32_t b) __attribute__((always_inline)) {
        if (rk[at] != 1) return apply(op, at, Register{b, 0.0f, 1, 0.0});
        bool divisionByZero = false;
        ri[at] = IntegerBinary(op, ri[at], b, &divisionByZero);
        if (divisionByZero) Script_isError = 1;
        return true;
    };
    // Threaded dispatch over the micro-operations.
    static const void* const kMicro[] = {&&m_INTEGER,       &&m_REAL,          &&m_VARIABLE,
                                         &&m_BINARY,        &&m_UNARY,         &&m_BINARY_INTEGER,
                                         &&m_BINARY_REAL,   &&m_DIVIDE_POWER,  &&m_VARIABLE_BINARY_INTEGER,
                                         &&m_VARIABLE_BINARY_REAL};
    static_assert(sizeof kMicro / sizeof kMicro[0] == QVMMICRO_VARIABLE_BINARY_REAL + 1, "one label per kind");
    const QVMMicro* const end = m + count;
#define QVM_MICRO_NEXT()          \
    do {                          \
        if (++m == end) goto done; \
        goto* kMicro[m->eKind];   \
    } while (0)
    goto* kMicro[m->eKind];
m_INTEGER:
    ri[n] = int32_t(m->nValue);
    rk[n++] = 1;
    QVM_MICRO_NEXT();
m_REAL:
    rf[n] = WordToFloat(m->nValue);
    rk[n++] = 2;
    QVM_MICRO_NEXT();
m_VARIABLE:
    if (!load(m->nValue)) return false;
    ++n;
    QVM_MICRO_NEXT();
m_BINARY:
    --n;
    if (rk[n - 1] == 1 && rk[n] == 1) {
        bool divisionByZero = false;
        ri[n - 1] = IntegerBinary(m->eOp, ri[n - 1], ri[n], &divisionByZero);
        if (divisionByZero) Script_isError = 1;
    } else if (!apply(m->eOp, n - 1, Register{ri[n], rf[n], rk[n], rd[n]})) {
        return false;
    }
    QVM_MICRO_NEXT();
m_BINARY_INTEGER:
    if (!integerOperation(m->eOp, n - 1, int32_t(m->nValue))) return false;
    QVM_MICRO_NEXT();
m_BINARY_REAL:
    if (!apply(m->eOp, n - 1, Register{0, WordToFloat(m->nValue), 2, 0.0})) return false;
    QVM_MICRO_NEXT();
m_DIVIDE_POWER:
    if (rk[n - 1] == 1) {
        // Truncating toward zero, as the division does.
        const int32_t x = ri[n - 1];
        const int32_t bias = int32_t(uint32_t(x >> 31) >> (32 - m->nValue));
        ri[n - 1] = (x + bias) >> m->nValue;
    } else if (!apply(QVM_OP_DIV, n - 1, Register{int32_t(1u << m->nValue), 0.0f, 1, 0.0})) {
        return false;
    }
    QVM_MICRO_NEXT();
m_VARIABLE_BINARY_INTEGER:
    if (!load(m->nValue) || !integerOperation(m->eOp, n, int32_t(m->nConstant))) return false;
    ++n;
    QVM_MICRO_NEXT();
m_VARIABLE_BINARY_REAL:
    if (!load(m->nValue) || !apply(m->eOp, n, Register{0, WordToFloat(m->nConstant), 2, 0.0})) return false;
    ++n;
    QVM_MICRO_NEXT();
m_UNARY: {
    const uint32_t t = n - 1;
    if (rk[t] == 1) {
        switch (m->eOp) {
        case QVM_OP_PLUS: break;
        case QVM_OP_MINUS: ri[t] = int32_t(0u - uint32_t(ri[t])); break;
        case QVM_OP_INV: ri[t] = int32_t(~uint32_t(ri[t])); break;
        default: ri[t] = ri[t] == 0; break;  // QVM_OP_NOT
        }
    } else if (m->eOp == QVM_OP_PLUS || m->eOp == QVM_OP_MINUS) {
        // The result is a pushed real: its integer view comes from it.
        if (m->eOp == QVM_OP_MINUS) rf[t] = -rf[t];
        rk[t] = 2;
    } else {
        return false;
    }
    QVM_MICRO_NEXT();
}
#undef QVM_MICRO_NEXT
done:
    out->i = ri[0];
    out->f = rf[0];
    out->d = rd[0];
    out->k = rk[0];
    return true;
}

// One operand of a two-operand expression: an integer variable or constant.
inline bool IntegerOperand(const QVM* vm, uint8_t kind, uint32_t value, int32_t* out) {
    if (kind == QVMMICRO_INTEGER) {
        *out = int32_t(value);
        return true;
    }
    const QVMVariable& v = vm->atVariable[value];
    if (v.eKind != QVMVAR_INT32) return false;
    std::memcpy(out, v.pStorage, 4);
    return true;
}

// Stores a numeric value into a variable with direct storage, as ASSIGN does;
// false for a constant or a variable not yet looked at.
inline bool StoreVariable(const QVMVariable& v, const Register& x) {
    switch (v.eKind) {
    case QVMVAR_INT32: {
        const int32_t i = IntegerView(x);
        std::memcpy(v.pStorage, &i, 4);
        return true;
    }
    case QVMVAR_INT16: {
        const int16_t h = int16_t(IntegerView(x));
        std::memcpy(v.pStorage, &h, 2);
        return true;
    }
    case QVMVAR_INT8: *static_cast<int8_t*>(v.pStorage) = int8_t(IntegerView(x)); return true;
    case QVMVAR_REAL: {
        const double d = x.k == 1 ? double(x.i) : double(x.f);
        std::memcpy(v.pStorage, &d, 8);
        return true;
    }
    default: return false;
    }
}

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

// The store target of a fused operation, looked at when needed.
inline const QVMVariable* StoreTarget(QVM* vm, uint32_t index) {
    QVMVariable* v = &vm->atVariable[index];
    if (v->eKind == QVMVAR_UNKNOWN) ClassifyVariable(vm, index);
    return v->eKind > QVMVAR_NONE && v->eKind != QVMVAR_CONSTANT ? v : nullptr;
}

// Runs the decoded program from the operation at the program counter until a
// BRK, an error or a script break.
void ExecuteFast(QVM* vm) {
    const QVMProgram* const prog = vm->ptProgram;
    const QVMFastOp* const ops = prog->atOp;
    const QVMMicro* const micro = prog->atMicro;
    int32_t dsp = vm->nDSP;
    int32_t tsp = vm->nTSP;
    uint32_t budget = vm->nBudgetLeft;
    uint32_t* const data = vm->pnDataStack;
    uint8_t* const types = vm->pnTypeStack;
    const int32_t typeBase = vm->nTypeBase;
    // The stack registers stay in locals: the general operations get copies.
    auto isEmpty = [&] { return tsp >= typeBase; };
    auto hasTwo = [&] { return tsp <= typeBase - 2; };
    auto drop = [&] {
        dsp += ValueWords(types[tsp], data + dsp);
        ++tsp;
    };
    const QVMFastOp* op;
    uint32_t pc = uint32_t(vm->nPC);

    // Enters at the program counter; a place inside a fused sequence (only a
    // caller of QVM_Run can ask for one) is first stepped out of.
    uint32_t at = pc < vm->nCodeSize ? prog->anOpAt[pc] : (pc == vm->nCodeSize ? prog->nOps : QVM_NO_OP);
    // The proofs of stack depth hold for runs from the places they start from;
    // a run asked for anywhere else goes through the byte interpreter.
    if (at == QVM_NO_OP || !ops[at].isEntry) {
        Execute<false>(vm);
        return;
    }
    op = ops + at;

    // Threaded dispatch: every operation jumps straight to the next one's code.
    static const void* const kDispatch[] = {&&l_BYTES, &&l_END, &&l_BRK, &&l_NOP, &&l_BRA, &&l_BRANCH, &&l_PUSH,
                                            &&l_PUSH_SYMBOL, &&l_POP, &&l_BINARY, &&l_CALL, &&l_ASSIGN_POP,
                                            &&l_STORE2, &&l_STORE, &&l_TEST2, &&l_TEST, &&l_POP_PROVEN,
                                            &&l_BRANCH_PROVEN, &&l_BINARY_PROVEN, &&l_ASSIGN_POP_PROVEN,
                                            &&l_CALL_PROVEN};
    static_assert(sizeof kDispatch / sizeof kDispatch[0] == QVMFAST_CALL_PROVEN + 1, "one label per operation kind");
#define QVM_NEXT() goto *kDispatch[op->eKind]

    for (;;) {
        switch (op->eKind) {
        case QVMFAST_STORE2: l_STORE2: {
            CheckGeneration(vm);
            const QVMVariable& target = vm->atVariable[op->nB];
            int32_t a, b;
            if (target.eKind == QVMVAR_INT32 && IntegerOperand(vm, op->eX, op->nX, &a) &&
                IntegerOperand(vm, op->eY, op->nY, &b) && dsp >= op->nDepth && tsp >= op->nDepth) {
                bool divisionByZero = false;
                const int32_t r = IntegerBinary(op->eBinary, a, b, &divisionByZero);
                if (divisionByZero) Script_isError = 1;
                std::memcpy(target.pStorage, &r, 4);
                ++op;
                QVM_NEXT();
            }
            [[fallthrough]];
        }
        case QVMFAST_STORE: l_STORE: {
            if (dsp < op->nDepth || tsp < op->nDepth) goto bytes;
            CheckGeneration(vm);
            const QVMVariable* target = StoreTarget(vm, op->nB);
            Register x{0, 0.0f, 0, 0.0};
            if (!target || !EvaluatePure(vm, micro + op->nA, op->nCount, &x)) goto bytes;
            StoreVariable(*target, x);
            ++op;
            QVM_NEXT();
        }
        case QVMFAST_TEST2: l_TEST2: {
            CheckGeneration(vm);
            int32_t a, b;
            if (IntegerOperand(vm, op->eX, op->nX, &a) && IntegerOperand(vm, op->eY, op->nY, &b) &&
                dsp >= op->nDepth && tsp >= op->nDepth) {
                bool divisionByZero = false;
                const bool truth = IntegerBinary(op->eBinary, a, b, &divisionByZero) != 0;
                if (divisionByZero) Script_isError = 1;
                if (truth != (op->eOp == QVM_OP_BT)) {
                    ++op;
                    QVM_NEXT();
                }
                if (!op->isBackward || budget > 1) {
                    budget -= op->isBackward;
                    op = ops + op->nB;
                    QVM_NEXT();
                }
            }
            [[fallthrough]];
        }
        case QVMFAST_TEST: l_TEST: {
            if (dsp < op->nDepth || tsp < op->nDepth) goto bytes;
            CheckGeneration(vm);
            Register x{0, 0.0f, 0, 0.0};
            if (!EvaluatePure(vm, micro + op->nA, op->nCount, &x)) goto bytes;
            if (Truth(x) == (op->eOp == QVM_OP_BT)) {
                if (op->isBackward) {
                    if (budget <= 1) goto bytes;
                    --budget;
                }
                op = ops + op->nB;
            } else {
                ++op;
            }
            QVM_NEXT();
        }
        case QVMFAST_BRA: l_BRA:
            if (op->isBackward) {
                if (budget <= 1) goto bytes;
                --budget;
            }
            op = ops + op->nA;
            QVM_NEXT();
        case QVMFAST_BRANCH: l_BRANCH:
            if (isEmpty()) goto bytes;
            [[fallthrough]];
        case QVMFAST_BRANCH_PROVEN: l_BRANCH_PROVEN: {
            Register x{0, 0.0f, 0, 0.0};
            if (!FastNumeric(vm, types[tsp], data[dsp], &x)) goto bytes;
            if (Truth(x) == (op->eOp == QVM_OP_BT)) {
                if (op->isBackward) {
                    if (budget <= 1) goto bytes;
                    --budget;
                }
                ++dsp;
                ++tsp;
                op = ops + op->nA;
            } else {
                ++dsp;
                ++tsp;
                ++op;
            }
            QVM_NEXT();
        }
        case QVMFAST_PUSH: l_PUSH:
            if (dsp < 1 || tsp < 1) goto bytes;
            data[--dsp] = op->nA;
            types[--tsp] = op->eOp;
            ++op;
            QVM_NEXT();
        case QVMFAST_PUSH_SYMBOL: l_PUSH_SYMBOL:
            if (dsp < 1 || tsp < 1) goto bytes;
            if (!ResolveIdentifier(vm, op->nA, op->nPC)) {
                pc = op->nPC;
                goto stop;
            }
            data[--dsp] = op->nA;
            types[--tsp] = QVM_TYPE_SYMBOL;
            ++op;
            QVM_NEXT();
        case QVMFAST_POP: l_POP:
            if (isEmpty()) goto bytes;
            [[fallthrough]];
        case QVMFAST_POP_PROVEN: l_POP_PROVEN:
            drop();
            ++op;
            QVM_NEXT();
        case QVMFAST_BINARY: l_BINARY:
            if (!hasTwo()) goto general_binary;
            [[fallthrough]];
        case QVMFAST_BINARY_PROVEN: l_BINARY_PROVEN:
            if (types[tsp] == QVM_TYPE_INTEGER && types[tsp + 1] == QVM_TYPE_INTEGER && op->eOp != QVM_OP_DIV) {
                bool unused = false;
                data[dsp + 1] = uint32_t(IntegerBinary(op->eOp, int32_t(data[dsp + 1]), int32_t(data[dsp]), &unused));
                ++dsp;
                ++tsp;
            } else {
            general_binary:
                int32_t d = dsp, t = tsp;
                Stack general{data, types, d, t, typeBase};
                Binary(vm, general, op->eOp, op->nPC);
                dsp = d;
                tsp = t;
                if (vm->nErrorCode) {
                    pc = op->nPC + 1;
                    goto stop;
                }
            }
            ++op;
            QVM_NEXT();
        case QVMFAST_ASSIGN_POP: l_ASSIGN_POP:
            if (!hasTwo()) goto bytes;
            [[fallthrough]];
        case QVMFAST_ASSIGN_POP_PROVEN: l_ASSIGN_POP_PROVEN: {
            if (types[tsp + 1] != QVM_TYPE_SYMBOL) goto bytes;
            Register x{0, 0.0f, 0, 0.0};
            if (!FastNumeric(vm, types[tsp], data[dsp], &x)) goto bytes;
            if (data[dsp + 1] >= uint32_t(vm->tIdentifiers.nCount)) goto bytes;
            const QVMVariable* target = StoreTarget(vm, data[dsp + 1]);
            if (!target) goto bytes;
            // The stored value is pushed and dropped again: only the room for it counts.
            StoreVariable(*target, x);
            dsp += 2;
            tsp += 2;
            ++op;
            QVM_NEXT();
        }
        case QVMFAST_BRK: l_BRK:
            vm->isBreak = 1;
            pc = op->nPC;
            goto stop;
        case QVMFAST_NOP: l_NOP:
            ++op;
            QVM_NEXT();
        case QVMFAST_CALL: l_CALL:
            if (isEmpty()) goto bytes;
            [[fallthrough]];
        case QVMFAST_CALL_PROVEN: l_CALL_PROVEN: {
            if (budget <= 1) goto bytes;
            const uint8_t type = types[tsp];
            if (type != QVM_TYPE_SYMBOL && type != QVM_TYPE_NAME) goto bytes;
            Symbol* fn = ResolveValue(vm, type, data + dsp, op->nPC);
            if (!fn || !Sym_IsFunction(fn) || !fn->pfCallable) {
                vm->nErrorCode = 0;  // the byte interpreter raises it again, with its stack
                goto bytes;
            }
            --budget;
            drop();
            const uint32_t count = op->nA;
            ScriptArgs args{};
            args.nArgs = int32_t(count);
            args.isByteCode = 1;
            args.ptVM = vm;
            args.anCodeOffsets = reinterpret_cast<const int32_t*>(vm->pbCode + op->nPC + 5);
            // The call may remove the symbol: take what is needed of it first.
            const int32_t valueType = fn->eValueType;
            vm->nPC = int32_t(op->nPC);
            vm->nDSP = dsp;
            vm->nTSP = tsp;
            vm->nBudgetLeft = budget;
            ScriptValue result = fn->pfCallable(fn->nContext, &args);
            budget = vm->nBudgetLeft;
            pc = op->nPC;
            if (vm->nErrorCode) goto stop;
            vm->isBreak = 0;
            pc = op->nEnd;
            // Whatever argument blocks left below the noted pointers is dropped.
            int32_t d = dsp, t = tsp;
            Stack general{data, types, d, t, typeBase};
            const bool isPushed = PushResult(general, valueType, result);
            dsp = d;
            tsp = t;
            if (!isPushed) {
                Raise(vm, QVM_ERROR_STACK_OVERFLOW, pc);
                goto stop;
            }
            if (IsScriptBreak()) goto stop;
            ++op;
            QVM_NEXT();
        }
        case QVMFAST_END: l_END:
            pc = op->nPC;
            Raise(vm, QVM_ERROR_ILLEGAL_INSTRUCTION, pc);
            goto stop;
        default:  // QVMFAST_BYTES
        l_BYTES:
            goto bytes;
        }

    bytes:
        pc = op->nPC;
        // One instruction at a time until the run leaves the sequence at an
        // operation's start.
        for (;;) {
            vm->nPC = int32_t(pc);
            vm->nDSP = dsp;
            vm->nTSP = tsp;
            vm->nBudgetLeft = budget;
            const bool isCall = pc < vm->nCodeSize && vm->pbCode[pc] == QVM_OP_CALL;
            Execute<true>(vm);
            pc = uint32_t(vm->nPC);
            dsp = vm->nDSP;
            tsp = vm->nTSP;
            budget = vm->nBudgetLeft;
            if (vm->nErrorCode || vm->isBreak || (isCall && IsScriptBreak())) goto stop;
            at = pc < vm->nCodeSize ? prog->anOpAt[pc] : (pc == vm->nCodeSize ? prog->nOps : QVM_NO_OP);
            if (at != QVM_NO_OP) break;
        }
        op = ops + at;
    }
stop:
#undef QVM_NEXT
    vm->nPC = int32_t(pc);
    vm->nDSP = dsp;
    vm->nTSP = tsp;
    vm->nBudgetLeft = budget;
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Execute handlers of the opcode table (one instruction at the program counter).

void ExecuteOne(QVM* vm) {
    if (vm->nErrorCode) return;
    if (uint32_t(vm->nPC) >= vm->nCodeSize) return Raise(vm, QVM_ERROR_ILLEGAL_INSTRUCTION, uint32_t(vm->nPC));
    ++QVM_t.nDepth;
    ++vm->nRunDepth;
    Execute<true>(vm);
    --vm->nRunDepth;
    --QVM_t.nDepth;
}

// Runs the instruction at the program counter when it is the opcode the handler
// was reached with; anything else is a fault of the caller.
bool AtOpCode(QVM* vm, int32_t opcode) {
    return uint32_t(vm->nPC) < vm->nCodeSize && vm->pbCode[vm->nPC] == opcode;
}

void ExecuteIllegal(void* context, void*, int32_t, int32_t) {
    QVM* vm = static_cast<QVM*>(context);
    Raise(vm, QVM_ERROR_ILLEGAL_INSTRUCTION, uint32_t(vm->nPC));
}

// Handler of one group of opcodes: an opcode outside the group is error 3.
template <int32_t kFirst, int32_t kLast>
void ExecuteGroup(void* context, void*, int32_t opcode, int32_t) {
    QVM* vm = static_cast<QVM*>(context);
    if (opcode < kFirst || opcode > kLast || !AtOpCode(vm, opcode)) {
        return Raise(vm, QVM_ERROR_INTERNAL, uint32_t(vm->nPC));
    }
    ExecuteOne(vm);
}

// Handler of a single opcode: reached with another one, the program stops.
template <int32_t kOp>
void ExecuteSingle(void* context, void*, int32_t opcode, int32_t) {
    QVM* vm = static_cast<QVM*>(context);
    if (opcode != kOp) LDebug_Fatal("Unhandled opcode.");
    if (!AtOpCode(vm, opcode)) LDebug_Fatal("Internal error.");
    ExecuteOne(vm);
}

template <int32_t... kOps>
void LinkSingles(std::integer_sequence<int32_t, kOps...>) {
    ((QVM_atOpCode[kOps].apfHandler[QVM_SLOT_EXECUTE] = &ExecuteSingle<kOps>), ...);
}

// ---------------------------------------------------------------------------
// Loading.

void Refuse(QVM* vm, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Refuse(QVM* vm, const char* format, ...) {
    if (vm->zLoadError[0]) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(vm->zLoadError, sizeof vm->zLoadError, format, args);
    va_end(args);
}

bool LoadTable(const uint8_t* base, size_t size, uint32_t offsetTable, uint32_t texts, uint32_t count,
               uint32_t textSize, QVMStringTable* out) {
    *out = QVMStringTable{};
    if (count == 0) return true;
    if (count > INT32_MAX / 4 || textSize > INT32_MAX) return false;
    if (uint64_t(offsetTable) + uint64_t(count) * 4 > size) return false;
    if (uint64_t(texts) + textSize > size) return false;
    // A text block ending in NUL makes every entry inside it a terminated text.
    if (textSize > 0 && base[uint64_t(texts) + textSize - 1] != 0) return false;
    out->nCount = int32_t(count);
    out->nTextSize = int32_t(textSize);
    out->pbOffsetTable = base + offsetTable;
    out->pcTextBlock = reinterpret_cast<const char*>(base + texts);
    return true;
}

// Every instruction must lie inside the code, and every branch target and
// argument block start at an instruction.
void CheckCode(QVM* vm) {
    const uint32_t size = vm->nCodeSize;
    if (size == 0) return;
    const size_t bitmapBytes = (size_t(size) + 7) / 8;
    uint8_t* starts = static_cast<uint8_t*>(Mem_AllocFn(bitmapBytes, MEM_DEFAULT_ALIGNMENT));
    std::memset(starts, 0, bitmapBytes);
    auto isStart = [&](int64_t offset) {
        return offset >= 0 && offset < int64_t(size) && (starts[offset >> 3] >> (offset & 7) & 1);
    };
    QVMInstruction ins;
    for (uint32_t offset = 0; offset < size; offset += ins.nSize) {
        if (!QVM_DecodeInstruction(vm->pbCode, size, offset, &ins)) {
            Refuse(vm, "instruction at %08X runs past the end of the code", offset);
            break;
        }
        starts[offset >> 3] |= uint8_t(1u << (offset & 7));
    }
    for (uint32_t offset = 0; !vm->zLoadError[0] && offset < size; offset += ins.nSize) {
        QVM_DecodeInstruction(vm->pbCode, size, offset, &ins);
        if (ins.eOperand == QVMOperand::Branch && !isStart(QVMInstruction_BranchTarget(ins))) {
            Refuse(vm, "branch at %08X leads outside the instructions", offset);
        } else if (ins.eOperand == QVMOperand::Call) {
            for (uint32_t n = 0; n < uint32_t(ins.nValue); ++n) {
                if (!isStart(QVMInstruction_CallArgument(ins, n))) {
                    Refuse(vm, "call at %08X has an argument outside the instructions", offset);
                    break;
                }
            }
        }
    }
    Mem_DeAllocFn(starts);
}

uint32_t StackSize(uint32_t argument, uint32_t header, uint32_t fallback, uint32_t maximum) {
    uint32_t n = argument ? argument : (header ? header : fallback);
    return n < maximum ? n : maximum;
}

}  // namespace

// ---------------------------------------------------------------------------
// Decoding at load.

namespace {

enum class PureRole : uint8_t { None, Integer, Real, Variable, Binary, Unary };

// How an instruction takes part in a pure expression; identifiers outside the
// table take no part (their push raises error 15).
PureRole RoleOf(const QVMInstruction& ins, uint32_t identifiers) {
    switch (ins.nOpCode) {
    case QVM_OP_PUSH: case QVM_OP_PUSHB: case QVM_OP_PUSHW:
    case QVM_OP_PUSH0: case QVM_OP_PUSH1: case QVM_OP_PUSHM: return PureRole::Integer;
    case QVM_OP_PUSHF: return PureRole::Real;
    case QVM_OP_PUSHII: case QVM_OP_PUSHIIB: case QVM_OP_PUSHIIW:
        return uint32_t(ins.nValue) < identifiers ? PureRole::Variable : PureRole::None;
    case QVM_OP_PLUS: case QVM_OP_MINUS: case QVM_OP_INV: case QVM_OP_NOT: return PureRole::Unary;
    default:
        return ins.nOpCode >= QVM_FIRST_BINARY_OPCODE && ins.nOpCode <= QVM_LAST_BINARY_OPCODE ? PureRole::Binary
                                                                                                 : PureRole::None;
    }
}

// The word a constant push puts on the stack.
uint32_t PushedWord(const QVMInstruction& ins, const uint8_t* code) {
    switch (ins.nOpCode) {
    case QVM_OP_PUSH0: return 0;
    case QVM_OP_PUSH1: return 1;
    case QVM_OP_PUSHM: return UINT32_MAX;
    case QVM_OP_PUSHF: return QVM_ReadU32(code + ins.nOffset + 1);
    default: return uint32_t(ins.nValue);
    }
}

struct Decoder {
    const uint8_t* code;
    uint32_t nIdentifiers;
    std::vector<QVMInstruction> ins;
    std::vector<uint8_t> isEntry;  // per instruction: a run may start or branch here
    std::vector<QVMMicro> micro;

    // The pure expression starting at instruction j (which may be an entry;
    // no later one may): its end (the first instruction past it), or j when
    // there is none. Gives the depth at the end and the deepest depth.
    size_t Pure(size_t j, uint32_t* depth, uint32_t* deepest) const {
        uint32_t d = 0, most = 0;
        size_t q = j;
        for (; q < ins.size() && q - j < QVM_MAX_MICRO; ++q) {
            if (q > j && isEntry[q]) break;
            const PureRole role = RoleOf(ins[q], nIdentifiers);
            if (role == PureRole::None) break;
            if (role == PureRole::Binary) {
                if (d < 2) break;
                --d;
            } else if (role == PureRole::Unary) {
                if (d < 1) break;
            } else if (++d > QVM_MAX_MICRO_DEPTH) {
                break;
            }
            if (d > most) most = d;
        }
        *depth = d;
        *deepest = most;
        return q;
    }

    // Emits the micro-operations of [from, to); gives the first and their count.
    uint32_t EmitPure(size_t from, size_t to, uint32_t* count) {
        const uint32_t first = uint32_t(micro.size());
        for (size_t q = from; q < to; ++q) {
            const QVMInstruction& i = ins[q];
            QVMMicro m{};
            const PureRole role = RoleOf(i, nIdentifiers);
            if (role == PureRole::Variable && q + 2 < to && RoleOf(ins[q + 2], nIdentifiers) == PureRole::Binary) {
                const PureRole constant = RoleOf(ins[q + 1], nIdentifiers);
                if (constant == PureRole::Integer || constant == PureRole::Real) {
                    m.eKind = constant == PureRole::Integer ? QVMMICRO_VARIABLE_BINARY_INTEGER
                                                            : QVMMICRO_VARIABLE_BINARY_REAL;
                    m.nValue = uint32_t(i.nValue);
                    m.nConstant = PushedWord(ins[q + 1], code);
                    m.eOp = ins[q + 2].nOpCode;
                    q += 2;
                    micro.push_back(m);
                    continue;
                }
            }
            if ((role == PureRole::Integer || role == PureRole::Real) && q + 1 < to &&
                RoleOf(ins[q + 1], nIdentifiers) == PureRole::Binary) {
                m.eKind = role == PureRole::Integer ? QVMMICRO_BINARY_INTEGER : QVMMICRO_BINARY_REAL;
                m.eOp = ins[++q].nOpCode;
                m.nValue = PushedWord(i, code);
                const int32_t divisor = int32_t(m.nValue);
                if (m.eKind == QVMMICRO_BINARY_INTEGER && m.eOp == QVM_OP_DIV && divisor > 1 && divisor <= (1 << 30) &&
                    (divisor & (divisor - 1)) == 0) {
                    m.eKind = QVMMICRO_DIVIDE_POWER;
                    m.nValue = uint32_t(__builtin_ctz(uint32_t(divisor)));
                }
                micro.push_back(m);
                continue;
            }
            switch (role) {
            case PureRole::Integer: m.eKind = QVMMICRO_INTEGER; m.nValue = PushedWord(i, code); break;
            case PureRole::Real: m.eKind = QVMMICRO_REAL; m.nValue = PushedWord(i, code); break;
            case PureRole::Variable: m.eKind = QVMMICRO_VARIABLE; m.nValue = uint32_t(i.nValue); break;
            case PureRole::Binary: m.eKind = QVMMICRO_BINARY; m.eOp = i.nOpCode; break;
            default: m.eKind = QVMMICRO_UNARY; m.eOp = i.nOpCode; break;
            }
            micro.push_back(m);
        }
        *count = uint32_t(micro.size()) - first;
        return first;
    }

    bool Is(size_t q, uint8_t opcode) const { return q < ins.size() && !isEntry[q] && ins[q].nOpCode == opcode; }

    // Makes op a two-operand form when the expression [from, to) is an
    // integer variable or constant, another, and a binary operation.
    bool TwoOperands(size_t from, size_t to, QVMFastOp* op) const {
        if (to - from != 3 || RoleOf(ins[from + 2], nIdentifiers) != PureRole::Binary) return false;
        uint8_t* kinds[2] = {&op->eX, &op->eY};
        uint32_t* values[2] = {&op->nX, &op->nY};
        for (size_t n = 0; n < 2; ++n) {
            const QVMInstruction& i = ins[from + n];
            const PureRole role = RoleOf(i, nIdentifiers);
            if (role == PureRole::Integer) *kinds[n] = QVMMICRO_INTEGER;
            else if (role == PureRole::Variable) *kinds[n] = QVMMICRO_VARIABLE;
            else return false;
            *values[n] = role == PureRole::Integer ? PushedWord(i, code) : uint32_t(i.nValue);
        }
        op->eBinary = ins[from + 2].nOpCode;
        return true;
    }
};

// What an operation needs on the stack, and what it changes there, in values.
struct StackEffect {
    int32_t nNeed;
    int32_t nDelta;
    bool isEnd;  // the run stops here (BRK, or an instruction that always fails)
};

StackEffect EffectOf(const QVMFastOp& op, const Decoder& d, const std::vector<uint32_t>& indexAt) {
    switch (op.eKind) {
    case QVMFAST_END:
    case QVMFAST_BRK: return {0, 0, true};
    case QVMFAST_NOP:
    case QVMFAST_BRA:
    case QVMFAST_STORE2:
    case QVMFAST_STORE:
    case QVMFAST_TEST2:
    case QVMFAST_TEST: return {0, 0, false};
    case QVMFAST_PUSH:
    case QVMFAST_PUSH_SYMBOL: return {0, 1, false};
    case QVMFAST_POP:
    case QVMFAST_BRANCH: return {1, -1, false};
    case QVMFAST_BINARY: return {2, -1, false};
    case QVMFAST_ASSIGN_POP: return {2, -2, false};
    case QVMFAST_CALL: return {1, 0, false};  // the function's symbol for its result
    default: break;                           // QVMFAST_BYTES: one instruction
    }
    switch (d.ins[indexAt[op.nPC]].nOpCode) {
    case QVM_OP_PUSHA:
    case QVM_OP_PUSHS:
    case QVM_OP_PUSHI:
    case QVM_OP_PUSHSI:
    case QVM_OP_PUSHSIB:
    case QVM_OP_PUSHSIW: return {0, 1, false};
    case QVM_OP_ASSIGN: return {2, -1, false};
    case QVM_OP_PLUS:
    case QVM_OP_MINUS:
    case QVM_OP_INV:
    case QVM_OP_NOT: return {1, 0, false};
    case QVM_OP_BLK: return {0, 0, false};
    default: return {0, 0, true};  // RET, JSR, ILLEGAL and bytes above 48
    }
}

// Proves for every operation the fewest values a run holds above its base
// when it gets there, from the places runs start (with none); operations that
// always find their operands lose their underflow check.
void ProveStackDepths(std::vector<QVMFastOp>* ops, const Decoder& d, const std::vector<uint32_t>& opAt) {
    std::vector<uint32_t> indexAt(opAt.size(), QVM_NO_OP);
    for (size_t q = 0; q < d.ins.size(); ++q) indexAt[d.ins[q].nOffset] = uint32_t(q);
    const size_t n = ops->size();
    std::vector<int32_t> depth(n, INT32_MAX);
    std::vector<uint32_t> work;
    auto reach = [&](uint32_t k, int32_t value) {
        if (k < n && value < depth[k]) {
            depth[k] = value;
            work.push_back(k);
        }
    };
    for (uint32_t k = 0; k < n; ++k) {
        if ((*ops)[k].isEntry) reach(k, 0);
    }
    while (!work.empty()) {
        const uint32_t k = work.back();
        work.pop_back();
        const QVMFastOp& op = (*ops)[k];
        const StackEffect e = EffectOf(op, d, indexAt);
        if (e.isEnd) continue;
        // A run that gets past the operation held at least what it needs.
        const int32_t after = (depth[k] > e.nNeed ? depth[k] : e.nNeed) + e.nDelta;
        const bool isBranch = op.eKind == QVMFAST_BRA || op.eKind == QVMFAST_BRANCH || op.eKind == QVMFAST_TEST ||
                              op.eKind == QVMFAST_TEST2;
        if (isBranch) reach(op.eKind == QVMFAST_TEST || op.eKind == QVMFAST_TEST2 ? op.nB : op.nA, after);
        if (op.eKind != QVMFAST_BRA) reach(k + 1, after);
    }
    for (size_t k = 0; k < n; ++k) {
        QVMFastOp& op = (*ops)[k];
        if (depth[k] == INT32_MAX) continue;
        const int32_t have = depth[k];
        switch (op.eKind) {
        case QVMFAST_POP: if (have >= 1) op.eKind = QVMFAST_POP_PROVEN; break;
        case QVMFAST_BRANCH: if (have >= 1) op.eKind = QVMFAST_BRANCH_PROVEN; break;
        case QVMFAST_BINARY: if (have >= 2) op.eKind = QVMFAST_BINARY_PROVEN; break;
        case QVMFAST_ASSIGN_POP: if (have >= 2) op.eKind = QVMFAST_ASSIGN_POP_PROVEN; break;
        case QVMFAST_CALL: if (have >= 1) op.eKind = QVMFAST_CALL_PROVEN; break;
        default: break;
        }
    }
}

void FreeProgram(QVMProgram* prog) {
    if (!prog) return;
    Mem_DeAllocFn(prog->atOp);
    Mem_DeAllocFn(prog->atMicro);
    Mem_DeAllocFn(prog->anOpAt);
    Mem_DeAllocFn(prog);
}

// Decodes the checked code of an instance; null when the code is too large
// to be worth a decoded copy (it then runs on the byte interpreter).
QVMProgram* DecodeProgram(const QVM* vm) {
    const uint32_t size = vm->nCodeSize;
    if (size > QVM_MAX_DECODED_CODE) return nullptr;
    Decoder d{vm->pbCode, uint32_t(vm->tIdentifiers.nCount), {}, {}, {}};
    std::vector<uint32_t> indexAt(size_t(size) + 1, QVM_NO_OP);
    QVMInstruction ins;
    for (uint32_t offset = 0; offset < size; offset += ins.nSize) {
        QVM_DecodeInstruction(vm->pbCode, size, offset, &ins);
        indexAt[offset] = uint32_t(d.ins.size());
        d.ins.push_back(ins);
    }
    d.isEntry.assign(d.ins.size(), 0);
    auto markEntry = [&](int64_t offset) {
        if (offset >= 0 && offset < int64_t(size) && indexAt[size_t(offset)] != QVM_NO_OP) {
            d.isEntry[indexAt[size_t(offset)]] = 1;
        }
    };
    markEntry(0);
    for (const QVMInstruction& i : d.ins) {
        if (i.eOperand == QVMOperand::Branch) markEntry(QVMInstruction_BranchTarget(i));
        if (i.eOperand == QVMOperand::Call) {
            for (uint32_t n = 0; n < uint32_t(i.nValue); ++n) markEntry(QVMInstruction_CallArgument(i, n));
        }
    }

    std::vector<QVMFastOp> ops;
    std::vector<uint32_t> opAt(size_t(size) + 1, QVM_NO_OP);
    std::vector<size_t> branchOf;  // per operation: the instruction whose branch it takes, or SIZE_MAX
    for (size_t j = 0; j < d.ins.size();) {
        const QVMInstruction& first = d.ins[j];
        QVMFastOp op{};
        op.nPC = first.nOffset;
        size_t next = j + 1;
        size_t branch = SIZE_MAX;
        uint32_t depth = 0, deepest = 0;
        const PureRole role = RoleOf(first, d.nIdentifiers);
        size_t end;
        if (role == PureRole::Variable && (end = d.Pure(j + 1, &depth, &deepest)) > j + 1 && depth == 1 &&
            d.Is(end, QVM_OP_ASSIGN) && d.Is(end + 1, QVM_OP_POP) && !d.isEntry[j + 1]) {
            op.eKind = d.TwoOperands(j + 1, end, &op) ? QVMFAST_STORE2 : QVMFAST_STORE;
            op.nB = uint32_t(first.nValue);
            op.nA = d.EmitPure(j + 1, end, &op.nCount);
            op.nDepth = uint8_t(deepest + 1);
            next = end + 2;
        } else if (role != PureRole::None && (end = d.Pure(j, &depth, &deepest)) > j && depth == 1 &&
                   (d.Is(end, QVM_OP_BF) || d.Is(end, QVM_OP_BT))) {
            op.eKind = d.TwoOperands(j, end, &op) ? QVMFAST_TEST2 : QVMFAST_TEST;
            op.eOp = d.ins[end].nOpCode;
            op.nA = d.EmitPure(j, end, &op.nCount);
            op.nDepth = uint8_t(deepest);
            branch = end;
            next = end + 1;
        } else if (first.nOpCode == QVM_OP_ASSIGN && d.Is(j + 1, QVM_OP_POP)) {
            op.eKind = QVMFAST_ASSIGN_POP;
            next = j + 2;
        } else {
            switch (first.nOpCode) {
            case QVM_OP_BRK: op.eKind = QVMFAST_BRK; break;
            case QVM_OP_NOP: op.eKind = QVMFAST_NOP; break;
            case QVM_OP_BRA: op.eKind = QVMFAST_BRA; branch = j; break;
            case QVM_OP_BF:
            case QVM_OP_BT: op.eKind = QVMFAST_BRANCH; op.eOp = first.nOpCode; branch = j; break;
            case QVM_OP_CALL: op.eKind = QVMFAST_CALL; op.nA = uint32_t(first.nValue); break;
            case QVM_OP_POP: op.eKind = QVMFAST_POP; break;
            case QVM_OP_PUSHII:
            case QVM_OP_PUSHIIB:
            case QVM_OP_PUSHIIW: op.eKind = QVMFAST_PUSH_SYMBOL; op.nA = uint32_t(first.nValue); break;
            default:
                if (role == PureRole::Integer || role == PureRole::Real) {
                    op.eKind = QVMFAST_PUSH;
                    op.eOp = role == PureRole::Integer ? QVM_TYPE_INTEGER : QVM_TYPE_REAL;
                    op.nA = PushedWord(first, vm->pbCode);
                } else if (role == PureRole::Binary) {
                    op.eKind = QVMFAST_BINARY;
                    op.eOp = first.nOpCode;
                } else {
                    op.eKind = QVMFAST_BYTES;
                }
                break;
            }
        }
        const QVMInstruction& last = d.ins[next - 1];
        op.nEnd = last.nOffset + last.nSize;
        op.isEntry = d.isEntry[j];
        opAt[op.nPC] = uint32_t(ops.size());
        ops.push_back(op);
        branchOf.push_back(branch);
        j = next;
    }
    // The end marker, then the branch targets as operations.
    QVMFastOp end{};
    end.eKind = QVMFAST_END;
    end.nPC = end.nEnd = size;
    end.isEntry = 1;
    opAt[size] = uint32_t(ops.size());
    ops.push_back(end);
    branchOf.push_back(SIZE_MAX);
    for (size_t k = 0; k < ops.size(); ++k) {
        if (branchOf[k] == SIZE_MAX) continue;
        const QVMInstruction& b = d.ins[branchOf[k]];
        const uint32_t target = uint32_t(QVMInstruction_BranchTarget(b));  // checked at load
        const uint32_t index = opAt[target];
        if (index == QVM_NO_OP) {
            ops[k].eKind = QVMFAST_BYTES;  // cannot happen: targets start operations
            continue;
        }
        ops[k].isBackward = target <= b.nOffset;
        if (ops[k].eKind == QVMFAST_TEST || ops[k].eKind == QVMFAST_TEST2) ops[k].nB = index;
        else ops[k].nA = index;
    }

    ProveStackDepths(&ops, d, opAt);

    auto* prog = static_cast<QVMProgram*>(Mem_AllocFn(sizeof(QVMProgram), alignof(QVMProgram)));
    prog->nOps = uint32_t(ops.size() - 1);
    prog->atOp = static_cast<QVMFastOp*>(Mem_AllocFn(ops.size() * sizeof(QVMFastOp), alignof(QVMFastOp)));
    std::memcpy(prog->atOp, ops.data(), ops.size() * sizeof(QVMFastOp));
    prog->atMicro = static_cast<QVMMicro*>(Mem_AllocFn((d.micro.size() + 1) * sizeof(QVMMicro), alignof(QVMMicro)));
    if (!d.micro.empty()) std::memcpy(prog->atMicro, d.micro.data(), d.micro.size() * sizeof(QVMMicro));
    prog->anOpAt = static_cast<uint32_t*>(Mem_AllocFn(opAt.size() * sizeof(uint32_t), alignof(uint32_t)));
    std::memcpy(prog->anOpAt, opAt.data(), opAt.size() * sizeof(uint32_t));
    return prog;
}

}  // namespace

// ---------------------------------------------------------------------------

void QVM_Open() {
    for (int32_t op = 0; op < QVM_NUM_OPCODES; ++op) {
        for (int32_t slot = 0; slot < QVM_NUM_SLOTS; ++slot) {
            QVM_atOpCode[op].apfHandler[slot] = &QVMOpCode_NotImplemented;
        }
        QVM_atOpCode[op].apfHandler[QVM_SLOT_EXECUTE] = &ExecuteIllegal;
        QVM_atOpCode[op].apfHandler[QVM_SLOT_NAME] = &QVMOpCode_Name;
    }
    LinkSingles(std::integer_sequence<int32_t, QVM_OP_BRK, QVM_OP_NOP, QVM_OP_CALL, QVM_OP_PUSH, QVM_OP_PUSHB,
                                      QVM_OP_PUSHW, QVM_OP_PUSHF, QVM_OP_PUSHA, QVM_OP_PUSHS, QVM_OP_PUSHSI,
                                      QVM_OP_PUSHSIB, QVM_OP_PUSHSIW, QVM_OP_PUSHI, QVM_OP_PUSHII, QVM_OP_PUSHIIB,
                                      QVM_OP_PUSHIIW, QVM_OP_PUSH0, QVM_OP_PUSH1, QVM_OP_PUSHM, QVM_OP_POP,
                                      QVM_OP_ASSIGN, QVM_OP_BLK>{});
    for (int32_t op = QVM_OP_BRA; op <= QVM_OP_BT; ++op) {
        QVM_atOpCode[op].apfHandler[QVM_SLOT_EXECUTE] = &ExecuteGroup<QVM_OP_BRA, QVM_OP_BT>;
    }
    for (int32_t op = QVM_FIRST_BINARY_OPCODE; op <= QVM_LAST_BINARY_OPCODE; ++op) {
        QVM_atOpCode[op].apfHandler[QVM_SLOT_EXECUTE] =
            &ExecuteGroup<QVM_FIRST_BINARY_OPCODE, QVM_LAST_BINARY_OPCODE>;
    }
    for (int32_t op = QVM_FIRST_UNARY_OPCODE; op <= QVM_LAST_UNARY_OPCODE; ++op) {
        QVM_atOpCode[op].apfHandler[QVM_SLOT_EXECUTE] = &ExecuteGroup<QVM_FIRST_UNARY_OPCODE, QVM_LAST_UNARY_OPCODE>;
    }
    QVM_t = QVMModule{};
    QVM_nOldSP = QVM_nOldVSP = 0;
}

void QVM_Close() {}

bool QVM_IsQVM(const void* buffer, size_t size) {
    if (!buffer || size < QVM_HEADER_SIZE) return false;
    QVMHeader h;
    QVMHeader_Read(static_cast<const uint8_t*>(buffer), &h);
    return std::memcmp(h.acMagic, QVM_FILE_MAGIC, 4) == 0 && h.nKind == QVM_FILE_KIND && h.nVersion > 6;
}

QVM* QVM_CreateFromBuffer(const void* buffer, size_t size, uint32_t dataStackBytes, uint32_t valueEntries) {
    const uint8_t* base = static_cast<const uint8_t*>(buffer);
    const bool isQVM = QVM_IsQVM(buffer, size);
    QVMHeader h{};
    if (isQVM) QVMHeader_Read(base, &h);

    QVMStringTable identifiers{}, strings{};
    const bool identifiersOk = !isQVM || LoadTable(base, size, h.nIdentifierOffsetTable, h.nIdentifierTexts,
                                                   h.nIdentifierCount, h.nIdentifierTextSize, &identifiers);
    const bool stringsOk = !isQVM || LoadTable(base, size, h.nStringOffsetTable, h.nStringTexts, h.nStringCount,
                                               h.nStringTextSize, &strings);

    uint32_t dataBytes = StackSize(dataStackBytes, h.nDataStackSize, QVM_DEFAULT_DATA_STACK_SIZE,
                                   QVM_MAX_DATA_STACK_SIZE);
    dataBytes = (dataBytes + 3) & ~3u;
    const uint32_t entries = StackSize(valueEntries, h.nValueEntries, QVM_DEFAULT_VALUE_ENTRIES,
                                       QVM_MAX_VALUE_ENTRIES);
    const size_t slots = size_t(identifiers.nCount);

    // One zero-filled block: record, symbol slots, reference slots, data stack,
    // type stack, concatenation scratch (in falling order of alignment).
    const size_t recordBytes = (sizeof(QVM) + 7) & ~size_t(7);
    const size_t total = recordBytes + slots * sizeof(Symbol*) + slots * sizeof(SymbolReference*) +
                         slots * sizeof(QVMVariable) + dataBytes + entries + dataBytes;
    uint8_t* block = static_cast<uint8_t*>(Mem_AllocFn(total, MEM_DEFAULT_ALIGNMENT));
    std::memset(block, 0, total);
    QVM* vm = new (block) QVM{};
    uint8_t* p = block + recordBytes;
    vm->aptSymbol = reinterpret_cast<Symbol**>(p);
    p += slots * sizeof(Symbol*);
    vm->aptReference = reinterpret_cast<SymbolReference**>(p);
    p += slots * sizeof(SymbolReference*);
    vm->atVariable = reinterpret_cast<QVMVariable*>(p);
    p += slots * sizeof(QVMVariable);
    vm->pnDataStack = reinterpret_cast<uint32_t*>(p);
    p += dataBytes;
    vm->pnTypeStack = p;
    p += entries;
    vm->pcScratch = reinterpret_cast<char*>(p);
    vm->nScratchSize = dataBytes;

    vm->nDataCapacity = int32_t(dataBytes / 4);
    vm->nTypeCapacity = int32_t(entries);
    vm->nDSP = vm->nDataCapacity;
    vm->nTSP = vm->nTypeCapacity;
    vm->nTypeBase = vm->nTypeCapacity;
    vm->pImage = buffer;
    vm->pbImageEnd = base ? base + size : nullptr;
    vm->nBudget = vm->nBudgetLeft = QVM_DEFAULT_INSTRUCTION_BUDGET;
    vm->tIdentifiers = identifiers;
    vm->tStrings = strings;

    if (!isQVM) {
        Refuse(vm, "not a bytecode file");
    } else if (!identifiersOk) {
        Refuse(vm, "identifier table outside the file");
    } else if (!stringsOk) {
        Refuse(vm, "string table outside the file");
    } else if (uint64_t(h.nCode) + h.nCodeSize > size || h.nCodeSize > INT32_MAX) {
        Refuse(vm, "code outside the file");
    } else if (h.nTrailingText && (h.nTrailingText >= size || !std::memchr(base + h.nTrailingText, 0,
                                                                          size - h.nTrailingText))) {
        Refuse(vm, "trailing text outside the file");
    } else {
        vm->pbCode = base + h.nCode;
        vm->nCodeSize = h.nCodeSize;
        vm->zTrailingText = h.nTrailingText ? reinterpret_cast<const char*>(base + h.nTrailingText) : nullptr;
        CheckCode(vm);
    }
    if (!vm->zLoadError[0]) vm->ptProgram = DecodeProgram(vm);
    if (vm->zLoadError[0]) {
        // Nothing of a refused file is ever read.
        vm->pbCode = nullptr;
        vm->nCodeSize = 0;
        vm->zTrailingText = nullptr;
        vm->tIdentifiers.nCount = 0;
        vm->tStrings = QVMStringTable{};
    }
    return vm;
}

QVM* QVM_Load(const char* name, uint32_t dataStackBytes, uint32_t valueEntries) {
    // A missing resource gives no instance and no message.
    if (!name || !Resource_Exists(name)) return nullptr;
    int32_t size = 0;
    void* data = Resource_Load(name, &size);
    if (!data) return nullptr;
    if (!QVM_IsQVM(data, size_t(size))) {
        Resource_Flush(data);
        char path[FILE_MAX_PATH];
        LDebug_Fatal("Invalid QVM format in file: \"%s\"", File_RemoveDeviceNameFromPath(path, sizeof path, name));
    }
    return QVM_CreateFromBuffer(data, size_t(size), dataStackBytes, valueEntries);
}

void QVM_Delete(QVM* vm) {
    if (!vm) return;
    for (int32_t i = 0; i < vm->tIdentifiers.nCount; ++i) {
        if (vm->aptReference[i]) Symbol_DeleteReference(vm->aptReference[i]);
    }
    FreeProgram(vm->ptProgram);
    Resource_Flush(const_cast<void*>(vm->pImage));
    vm->~QVM();
    Mem_DeAllocFn(vm);
}

namespace {

QVMFileSource SaveSource(const QVM* vm, uint32_t dataStackBytes, uint32_t valueEntries, const char* trailingText) {
    QVMFileSource s{};
    s.tIdentifiers.nCount = vm->tIdentifiers.nCount;
    s.tIdentifiers.pbOffsetTable = vm->tIdentifiers.pbOffsetTable;
    s.tIdentifiers.pcTextBlock = vm->tIdentifiers.pcTextBlock;
    s.tIdentifiers.nTextSize = uint32_t(vm->tIdentifiers.nTextSize);
    s.tStrings.nCount = vm->tStrings.nCount;
    s.tStrings.pbOffsetTable = vm->tStrings.pbOffsetTable;
    s.tStrings.pcTextBlock = vm->tStrings.pcTextBlock;
    s.tStrings.nTextSize = uint32_t(vm->tStrings.nTextSize);
    s.pbCode = vm->pbCode;
    s.nCodeSize = vm->nCodeSize;
    s.nDataStackSize = dataStackBytes;
    s.nValueEntries = valueEntries;
    s.zTrailingText = trailingText;
    s.isStringsFirst = true;
    s.isZeroAbsentTables = true;
    return s;
}

int32_t WriteWholeFile(const char* path, const uint8_t* image, size_t size) {
    if (size > size_t(INT32_MAX)) return -1;
    File* file = File_New(path, "w");
    if (!file) return -1;
    // The device answers non-zero when everything was written.
    const int32_t written = File_Write(file, image, int32_t(size));
    File_Delete(file);
    return written > 0 ? 0 : -1;
}

}  // namespace

size_t QVM_GetSaveSize(const QVM* vm, const char* trailingText) {
    return QVMFile_GetSize(SaveSource(vm, 0, 0, trailingText));
}

size_t QVM_SaveToBuffer(const QVM* vm, uint8_t* out, size_t capacity, uint32_t dataStackBytes, uint32_t valueEntries,
                        const char* trailingText) {
    return QVMFile_Write(SaveSource(vm, dataStackBytes, valueEntries, trailingText), out, capacity);
}

int32_t QVM_Save(QVM* vm, const char* path, uint32_t dataStackBytes, uint32_t valueEntries, const char* trailingText) {
    size_t size = QVM_GetSaveSize(vm, trailingText);
    if (size == 0) return -1;
    uint8_t* image = static_cast<uint8_t*>(Mem_AllocFn(size, MEM_DEFAULT_ALIGNMENT));
    QVM_SaveToBuffer(vm, image, size, dataStackBytes, valueEntries, trailingText);
    int32_t result = WriteWholeFile(path, image, size);
    Mem_DeAllocFn(image);
    return result;
}

const char* QVM_GetTrailingText(const QVM* vm) { return vm->zTrailingText ? vm->zTrailingText : ""; }
const char* QVM_GetLoadError(const QVM* vm) { return vm->zLoadError; }

void QVM_SetInstructionBudget(QVM* vm, uint32_t instructions) {
    vm->nBudget = instructions;
    vm->nBudgetLeft = instructions ? instructions : UINT32_MAX;
}

const char* QVM_GetString(const QVM* vm, uint32_t index) { return TableEntry(vm->tStrings, index); }
const char* QVM_GetIdentifier(const QVM* vm, uint32_t index) { return TableEntry(vm->tIdentifiers, index); }

const char* QVM_GetErrorText(uint32_t code) {
    static const char* const texts[] = {
        "",
        "Stack underflow",
        "Stack overflow",
        "Internal error (read: BUG!!!).",
        "Undefined error",
        "Illegal instruction",
        "Illegal operand(s) for instruction",
        "Unknown identifier: %s",
        "Identifier not a variable",
        "Identifier not a function",
        "No function on stack",
        "Syntax error",
        "Undefined error",
        "Function argument overflow: %d arguments.",
        "Datablock not present",
        "Index out of range",
    };
    return code < sizeof texts / sizeof texts[0] ? texts[code] : "Undefined error";
}

uint32_t QVM_Execute(QVM* vm) {
    const bool isNested = vm->nRunDepth > 0;
    vm->nPC = 0;
    vm->isBreak = 0;
    vm->nErrorCode = 0;
    vm->nErrorPosition = 0;
    vm->zMessage[0] = 0;
    // Run from inside one of its own calls, the program works below the live
    // stack of the outer run and spends its budget.
    const int32_t outerBase = vm->nTypeBase;
    if (isNested) {
        vm->nTypeBase = vm->nTSP;
    } else {
        vm->nDSP = vm->nDataCapacity;
        vm->nTSP = vm->nTypeCapacity;
        vm->nTypeBase = vm->nTypeCapacity;
        vm->nBudgetLeft = vm->nBudget ? vm->nBudget : UINT32_MAX;
    }
    if (vm->zLoadError[0]) {
        vm->nErrorCode = QVM_ERROR_UNDEFINED;
    } else {
        QVM_Run(vm);
    }
    vm->nTypeBase = outerBase;
    const uint32_t code = vm->nErrorCode;
    if (code == 0) return 0;
    switch (code) {
    case QVM_ERROR_UNKNOWN_IDENTIFIER:
        std::snprintf(vm->zMessage, sizeof vm->zMessage, "Unknown identifier: %.480s", vm->zUnknownName);
        break;
    case QVM_ERROR_ARGUMENT_OVERFLOW: {
        uint32_t at = uint32_t(vm->nErrorPosition);
        int32_t n = at < vm->nCodeSize && vm->nCodeSize - at >= 5 ? int32_t(QVM_ReadU32(vm->pbCode + at + 1)) : 0;
        std::snprintf(vm->zMessage, sizeof vm->zMessage, "Function argument overflow: %d arguments.", n);
        break;
    }
    case QVM_ERROR_UNDEFINED:
        std::snprintf(vm->zMessage, sizeof vm->zMessage, "Undefined error (%.480s)",
                      vm->zLoadError[0] ? vm->zLoadError : "instruction budget used up");
        break;
    default:
        std::snprintf(vm->zMessage, sizeof vm->zMessage, "%s", QVM_GetErrorText(code));
        break;
    }
    return code;
}

void QVM_Run(QVM* vm) {
    vm->isBreak = 0;
    if (vm->nErrorCode || IsScriptBreak()) return;
    if (QVM_t.nDepth >= QVM_MAX_RUN_DEPTH) return Raise(vm, QVM_ERROR_STACK_OVERFLOW, uint32_t(vm->nPC));
    ++QVM_t.nDepth;
    ++vm->nRunDepth;
    if (vm->ptProgram) ExecuteFast(vm);
    else Execute<false>(vm);
    --vm->nRunDepth;
    --QVM_t.nDepth;
}

// ---------------------------------------------------------------------------
// Arguments.

bool QVM_EvalArg(void* destination, int32_t destinationSize, ScriptArgs* args, int32_t index, int32_t type) {
    if (type < SYMBOL_TYPE_INTEGER || type > SYMBOL_TYPE_TEXT) LDebug_Fatal("Unknown data type.");
    QVM* vm = args ? static_cast<QVM*>(args->ptVM) : nullptr;
    if (!vm || index < 0 || index >= args->nArgs) return false;
    const int32_t pc = vm->nPC, dsp = vm->nDSP, tsp = vm->nTSP, base = vm->nTypeBase;
    const uint32_t entry = QVM_ReadU32(reinterpret_cast<const uint8_t*>(args->anCodeOffsets) + 4 * size_t(index));
    // The commonest block, one variable or constant and BRK, read without a
    // run when it would run plainly: what it leaves is its value.
    if (type != SYMBOL_TYPE_TEXT && vm->ptProgram && entry < vm->nCodeSize && !vm->nErrorCode &&
        !IsScriptBreak() && QVM_t.nDepth < QVM_MAX_RUN_DEPTH && dsp >= 1 && tsp >= 1) {
        const uint32_t at = vm->ptProgram->anOpAt[entry];
        const QVMFastOp* op = at != QVM_NO_OP ? vm->ptProgram->atOp + at : nullptr;
        Register x{0, 0.0f, 0, 0.0};
        if (op && op[1].eKind == QVMFAST_BRK && op[1].nPC == op->nEnd &&
            ((op->eKind == QVMFAST_PUSH_SYMBOL && FastNumeric(vm, QVM_TYPE_SYMBOL, op->nA, &x)) ||
             (op->eKind == QVMFAST_PUSH && FastNumeric(vm, op->eOp, op->nA, &x)))) {
            if (type == SYMBOL_TYPE_INTEGER) {
                const int32_t i = IntegerView(x);
                std::memcpy(destination, &i, sizeof i);
            } else {
                const float f = RealView(x);
                std::memcpy(destination, &f, sizeof f);
            }
            vm->isBreak = 1;  // as the block's BRK leaves it
            return true;
        }
    }
    vm->nPC = int32_t(entry);
    // The block sees an empty stack: the caller's values are out of its reach.
    vm->nTypeBase = tsp;
    QVM_Run(vm);
    bool delivered = false;
    if (!vm->nErrorCode && vm->nTSP < tsp) {
        const uint8_t t = vm->pnTypeStack[vm->nTSP];
        const uint32_t* w = vm->pnDataStack + vm->nDSP;
        const uint32_t at = uint32_t(vm->nPC);
        if (type == SYMBOL_TYPE_TEXT) {
            const char* text;
            uint32_t length;
            if (StringView(vm, t, w, QVM_TYPE_STRING, at, &text, &length) && destinationSize > 0) {
                uint32_t n = length < uint32_t(destinationSize - 1) ? length : uint32_t(destinationSize - 1);
                std::memmove(destination, text, n);
                static_cast<char*>(destination)[n] = 0;
                delivered = true;
            }
        } else {
            int32_t i;
            float f;
            Register x{0, 0.0f, 0, 0.0};
            if (FastNumeric(vm, t, w[0], &x)) {
                i = IntegerView(x);
                f = RealView(x);
                if (type == SYMBOL_TYPE_INTEGER) {
                    std::memcpy(destination, &i, sizeof i);
                } else {
                    std::memcpy(destination, &f, sizeof f);
                }
                delivered = true;
            } else if (NumericView(vm, t, w, at, &i, &f)) {
                if (type == SYMBOL_TYPE_INTEGER) {
                    std::memcpy(destination, &i, sizeof i);
                } else {
                    std::memcpy(destination, &f, sizeof f);
                }
                delivered = true;
            }
        }
    }
    vm->nPC = pc;
    vm->nDSP = dsp;
    vm->nTSP = tsp;
    vm->nTypeBase = base;
    return delivered;
}

int32_t QVM_EvalArgInt(ScriptArgs* args, int32_t index) {
    int32_t value = 0;
    return QVM_EvalArg(&value, sizeof value, args, index, SYMBOL_TYPE_INTEGER) ? value : 0;
}

double QVM_EvalArgFloat(ScriptArgs* args, int32_t index) {
    float value = 0.0f;
    return QVM_EvalArg(&value, sizeof value, args, index, SYMBOL_TYPE_REAL) ? double(value) : 0.0;
}

char* QVM_EvalArgString(ScriptArgs* args, int32_t index, char* buffer, int32_t bufferSize) {
    if (!QVM_EvalArg(buffer, bufferSize, args, index, SYMBOL_TYPE_TEXT) && bufferSize > 0) buffer[0] = 0;
    return buffer;
}

int32_t QVM_GetArgLinenumber(const ScriptArgs*, int32_t) { return 0; }

// ---------------------------------------------------------------------------
// Stack operations on the instance's own pointers.

bool QVM_PushInteger(QVM* vm, int32_t value) {
    Stack st = VMStack(vm);
    if (st.PushWord(uint32_t(value), QVM_TYPE_INTEGER)) return true;
    Raise(vm, QVM_ERROR_STACK_OVERFLOW, uint32_t(vm->nPC));
    return false;
}

bool QVM_PushFloat(QVM* vm, float value) {
    Stack st = VMStack(vm);
    if (st.PushWord(FloatToWord(value), QVM_TYPE_REAL)) return true;
    Raise(vm, QVM_ERROR_STACK_OVERFLOW, uint32_t(vm->nPC));
    return false;
}

bool QVM_PushAddress(QVM* vm, uint32_t value) {
    Stack st = VMStack(vm);
    if (st.PushWord(value, QVM_TYPE_ADDRESS)) return true;
    Raise(vm, QVM_ERROR_STACK_OVERFLOW, uint32_t(vm->nPC));
    return false;
}

bool QVM_PushIdentifierContext(QVM* vm, uint32_t identifier) {
    if (!ResolveIdentifier(vm, identifier, uint32_t(vm->nPC))) return false;
    Stack st = VMStack(vm);
    if (st.PushWord(identifier, QVM_TYPE_SYMBOL)) return true;
    Raise(vm, QVM_ERROR_STACK_OVERFLOW, uint32_t(vm->nPC));
    return false;
}

bool QVM_PushString(QVM* vm, const char* text, int32_t type) {
    Stack st = VMStack(vm);
    uint8_t t = type == QVM_TYPE_NAME ? QVM_TYPE_NAME : QVM_TYPE_STRING;
    if (st.PushText(text, uint32_t(std::strlen(text)), t)) return true;
    Raise(vm, QVM_ERROR_STACK_OVERFLOW, uint32_t(vm->nPC));
    return false;
}

namespace {

bool Underflow(QVM* vm) {
    if (vm->nTSP < vm->nTypeBase) return false;
    Raise(vm, QVM_ERROR_STACK_UNDERFLOW, uint32_t(vm->nPC));
    return true;
}

}  // namespace

bool QVM_Pop(QVM* vm, uintptr_t* value, int32_t* type) {
    if (Underflow(vm)) return false;
    Stack st = VMStack(vm);
    const uint8_t t = st.TopType();
    const uint32_t* w = st.Top();
    *type = t;
    *value = IsCounted(t) ? reinterpret_cast<uintptr_t>(ValueText(w)) : uintptr_t(w[0]);
    st.Drop();
    return true;
}

int32_t QVM_PopNumeric(QVM* vm, int32_t* integer, float* real) {
    if (Underflow(vm)) return 0;
    Stack st = VMStack(vm);
    int32_t k = NumericView(vm, st.TopType(), st.Top(), uint32_t(vm->nPC), integer, real);
    if (k) st.Drop();
    return k;
}

bool QVM_PopString(QVM* vm, const char** text, int32_t* length, int32_t type) {
    *text = nullptr;
    *length = 0;
    if (Underflow(vm)) return false;
    Stack st = VMStack(vm);
    uint32_t n;
    if (!StringView(vm, st.TopType(), st.Top(), uint8_t(type), uint32_t(vm->nPC), text, &n)) {
        *text = nullptr;
        return false;
    }
    *length = int32_t(n + 1);
    st.Drop();
    return true;
}

bool QVM_PopIdentifier(QVM* vm, Symbol** symbol) {
    *symbol = nullptr;
    if (Underflow(vm)) return false;
    Stack st = VMStack(vm);
    *symbol = ResolveValue(vm, st.TopType(), st.Top(), uint32_t(vm->nPC));
    if (!*symbol) return false;
    st.Drop();
    return true;
}

bool QVM_PopAddress(QVM* vm, uint32_t* address) {
    if (Underflow(vm)) return false;
    Stack st = VMStack(vm);
    if (st.TopType() != QVM_TYPE_ADDRESS) return false;
    *address = st.Top()[0];
    st.Drop();
    return true;
}

void QVM_SaveSP(QVM* vm) {
    QVM_nOldSP = vm->nTSP;
    QVM_nOldVSP = vm->nDSP;
}

void QVM_RestoreSP(QVM* vm) {
    vm->nTSP = QVM_nOldSP;
    vm->nDSP = QVM_nOldVSP;
}

void QVM_DumpStack(QVM* vm, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = 0;
    size_t used = 0;
    int32_t dsp = vm->nDSP;
    for (int32_t tsp = vm->nTSP; tsp < vm->nTypeCapacity && used + 1 < size; ++tsp) {
        const uint8_t t = vm->pnTypeStack[tsp];
        const uint32_t* w = vm->pnDataStack + dsp;
        int n;
        switch (t) {
        case QVM_TYPE_INTEGER: n = std::snprintf(buffer + used, size - used, "%d\n", int32_t(w[0])); break;
        case QVM_TYPE_REAL: n = std::snprintf(buffer + used, size - used, "%f\n", double(WordToFloat(w[0]))); break;
        case QVM_TYPE_STRING: n = std::snprintf(buffer + used, size - used, "\"%s\"\n", ValueText(w)); break;
        case QVM_TYPE_NAME: n = std::snprintf(buffer + used, size - used, "%s\n", ValueText(w)); break;
        case QVM_TYPE_DATABLOCK:
            n = std::snprintf(buffer + used, size - used, "%d words of data.\n", TextWords(w[0]));
            break;
        case QVM_TYPE_ADDRESS:
        case QVM_TYPE_SYMBOL: n = std::snprintf(buffer + used, size - used, "%u\n", w[0]); break;
        default: std::snprintf(buffer + used, size - used, "UNKNOWN DATA TYPE\n"); return;
        }
        if (n < 0) return;
        used += size_t(n) < size - used ? size_t(n) : size - used - 1;
        dsp += ValueWords(t, w);
    }
}

// ---------------------------------------------------------------------------
// Message hooks.

void QVM_SetErrorCallback(QVM_MessageHookFn fn, void* context) {
    QVM_t.pfError = fn;
    QVM_t.pErrorContext = context;
}

void QVM_SetWarningCallback(QVM_MessageHookFn fn, void* context) {
    QVM_t.pfWarning = fn;
    QVM_t.pWarningContext = context;
}

void QVM_SetMessageCallback(QVM_MessageHookFn fn, void* context) {
    QVM_t.pfMessage = fn;
    QVM_t.pMessageContext = context;
}

namespace {
// Formats a report (cut to 1023 characters) and hands it to a hook.
void SendReport(QVM_MessageHookFn fn, void* context, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    if (!fn) LDebug_Fatal("%s", text);
    fn(text, context);
}
}  // namespace

void QVM_Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SendReport(QVM_t.pfError, QVM_t.pErrorContext, format, args);
    va_end(args);
}

void QVM_Warning(const char* format, ...) {
    if (!QVM_t.pfWarning) return;
    va_list args;
    va_start(args, format);
    SendReport(QVM_t.pfWarning, QVM_t.pWarningContext, format, args);
    va_end(args);
}

void QVM_Message(const char* format, ...) {
    if (!QVM_t.pfMessage) return;
    va_list args;
    va_start(args, format);
    SendReport(QVM_t.pfMessage, QVM_t.pMessageContext, format, args);
    va_end(args);
}
