// The byte interpreter: the value views and operations on the stack, the run
// loop over the instructions as they lie in the code, the execute handlers of
// the opcode table, and the entry points of a run.
#include <cstdio>
#include <cstring>
#include <utility>

#include "foundation/ldebug.h"
#include "script/qvm_internal.h"

namespace qvm {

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

// ---------------------------------------------------------------------------
// Value views.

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

namespace {

// Bounded text comparison, as strcmp does on NUL-free texts.
int32_t CompareText(const char* a, uint32_t la, const char* b, uint32_t lb) {
    int32_t c = std::memcmp(a, b, la < lb ? la : lb);
    if (c) return c;
    return la < lb ? -1 : (la > lb ? 1 : 0);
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

}  // namespace

// ---------------------------------------------------------------------------
// Operations.

namespace {

// Longest text the stack takes with the given number of data words left,
// keeping `reserve` of them free; also bound by the concatenation scratch.
uint64_t TextRoom(const QVM* vm, int32_t words, int32_t reserve) {
    const int64_t usable = int64_t(words) - reserve - 2;
    const uint64_t fit = usable >= 0 ? uint64_t(usable) * 4 + 3 : 0;
    return fit < vm->nScratchSize - 1 ? fit : vm->nScratchSize - 1;
}

// A text that would pass the stack keeps what fits rather than being lost
// whole, as the interpreter's buffers cut it; one warning per execution.
uint64_t CutText(QVM* vm, uint64_t length, uint64_t fit) {
    if (!vm->isTextCut) {
        vm->isTextCut = 1;
        // Without a hook of the machine's own the warning goes to the program's
        // warnings, so a server operator sees that a text was shortened.
        const auto n = static_cast<unsigned long long>(length), kept = static_cast<unsigned long long>(fit);
        if (QVM_t.pfWarning)
            QVM_Warning("A text of %llu characters was cut to %llu: it does not fit the stack", n, kept);
        else
            LDebug_Warning("Script: a text of %llu characters was cut to %llu: it does not fit the stack", n, kept);
    }
    return fit;
}

// The cut text is told by its place; a value pushed at its place later can
// pass for it only by also holding a text, whose pieces then stay out.
bool IsCutText(const QVM* vm, int32_t tsp, int32_t dsp) {
    return vm->isTextCut && tsp == vm->nCutTSP && dsp == vm->nCutDSP;
}

void MarkCutText(QVM* vm, const Stack& st) {
    vm->nCutTSP = st.tsp;
    vm->nCutDSP = st.dsp;
}

}  // namespace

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
        // A join with a cut text is a cut text: later pieces add nothing to it.
        bool isCut = IsCutText(vm, st.tsp, st.dsp) || IsCutText(vm, st.tsp + 1, st.dsp + rwords);
        if (length > TextRoom(vm, base, 0)) {
            length = CutText(vm, length, TextRoom(vm, base, 0));
            isCut = true;
        }
        const uint32_t left = llen < length ? llen : uint32_t(length);
        std::memcpy(vm->pcScratch, ltext, left);
        std::memcpy(vm->pcScratch + left, rtext, size_t(length - left));
        int32_t saveDSP = st.dsp, saveTSP = st.tsp;
        st.dsp = base;
        st.tsp += 2;
        if (!st.PushText(vm->pcScratch, uint32_t(length), QVM_TYPE_STRING)) {
            st.dsp = saveDSP;
            st.tsp = saveTSP;
            return Raise(vm, QVM_ERROR_STACK_OVERFLOW, position);
        }
        if (isCut) MarkCutText(vm, st);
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

namespace {

// A text constant too long for the room left is pushed cut to it, keeping
// room for the empty text of a further piece: the compiler builds a long
// constant from pieces joined one by one, and once a piece is cut the rest
// are cut to nothing. False when not even the empty text fits.
bool PushCut(QVM* vm, Stack& st, const char* text, uint32_t length) {
    if (st.dsp < 2 || st.tsp < 1) return false;
    const uint64_t fit = IsCutText(vm, st.tsp, st.dsp) ? 0 : TextRoom(vm, st.dsp, 2);
    if (!st.PushText(text, uint32_t(CutText(vm, length, fit)), QVM_TYPE_STRING)) return false;
    MarkCutText(vm, st);
    return true;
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

}  // namespace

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
            if (!st.PushText(text, length, ip[0] == QVM_OP_PUSHS ? QVM_TYPE_STRING : QVM_TYPE_NAME) &&
                (ip[0] == QVM_OP_PUSHI || !PushCut(vm, st, text, length))) {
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
            const uint32_t length = uint32_t(std::strlen(text));
            if (!st.PushText(text, length, QVM_TYPE_STRING) && !PushCut(vm, st, text, length)) {
                QVM_FAIL(QVM_ERROR_STACK_OVERFLOW);
            }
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

template void Execute<true>(QVM* vm);
template void Execute<false>(QVM* vm);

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

}  // namespace

}  // namespace qvm

using namespace qvm;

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
}

void QVM_Close() {}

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
        vm->isTextCut = 0;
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
