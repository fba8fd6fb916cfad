// The instance's interface to C functions: argument access, the stack
// operations, the stack dump and the message hooks.
#include "script/qvm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/ldebug.h"
#include "script/qvm_internal.h"

QVMModule QVM_t;

using namespace qvm;

// ---------------------------------------------------------------------------
// Arguments.

bool QVM_EvalArg(void* destination, int32_t destinationSize, ScriptArgs* args, int32_t index, int32_t type) {
    // A type outside the integer-to-text range stops the program instead of returning false, so
    // callers must pass one of the three symbol types.
    if (type < SYMBOL_TYPE_INTEGER || type > SYMBOL_TYPE_TEXT) LDebug_Fatal("Unknown data type.");
    QVM* vm = args ? static_cast<QVM*>(args->ptVM) : nullptr;
    // A null args, an instance-less args or an index outside 0..nArgs-1 delivers nothing and
    // leaves the instance untouched.
    if (!vm || index < 0 || index >= args->nArgs) return false;
    // These four are saved so that reading an argument leaves the caller's program counter, stack
    // and type base exactly as it found them, whatever the block pushed or raised.
    const int32_t pc = vm->nPC, dsp = vm->nDSP, tsp = vm->nTSP, base = vm->nTypeBase;
    // The block's code offset is the u32 at byte 4 * index of the argument's offset table.
    const uint32_t entry = QVM_ReadU32(reinterpret_cast<const uint8_t*>(args->anCodeOffsets) + 4 * size_t(index));
    Register x{0, 0.0f, 0, 0.0};
    // Only numeric reads try DirectArgument first; when it fills x, the block is not run and the
    // value comes from x's integer or real view.
    if (type != SYMBOL_TYPE_TEXT && DirectArgument(vm, entry, &x)) {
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
    // Otherwise the argument's block is run as a nested run from its entry.
    vm->nPC = int32_t(entry);
    // The block sees an empty stack: the caller's values are out of its reach.
    vm->nTypeBase = tsp;
    QVM_Run(vm);
    bool delivered = false;
    // The stack grows downward, so a value pushed by the block leaves nTSP below the saved tsp
    // (saved 100, one push gives 99); an error or an empty result delivers nothing.
    if (!vm->nErrorCode && vm->nTSP < tsp) {
        const uint8_t t = vm->pnTypeStack[vm->nTSP];
        const uint32_t* w = vm->pnDataStack + vm->nDSP;
        // The program counter where the block stopped is the position the views report errors at.
        const uint32_t at = uint32_t(vm->nPC);
        if (type == SYMBOL_TYPE_TEXT) {
            const char* text;
            uint32_t length;
            if (StringView(vm, t, w, QVM_TYPE_STRING, at, &text, &length) && destinationSize > 0) {
                // Copies at most destinationSize - 1 bytes and ends them with a NUL: a 10-byte
                // text into an 8-byte destination keeps 7 bytes.
                uint32_t n = length < uint32_t(destinationSize - 1) ? length : uint32_t(destinationSize - 1);
                std::memmove(destination, text, n);
                static_cast<char*>(destination)[n] = 0;
                delivered = true;
            }
        } else {
            int32_t i;
            float f;
            Register x{0, 0.0f, 0, 0.0};
            // FastNumeric is tried first; NumericView is the fallback for values it does not take,
            // and either fills both views so the requested one can be picked.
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
    // Restoring the saved pointers drops whatever the block left on the stack, so nothing it
    // pushed outlives this call.
    vm->nPC = pc;
    vm->nDSP = dsp;
    vm->nTSP = tsp;
    vm->nTypeBase = base;
    // On false the destination has not been written.
    return delivered;
}

namespace {

// The entry of argument i when the arguments are a bytecode block's, or
// UINT32_MAX (then QVM_EvalArg tells what is wrong).
inline uint32_t ArgumentEntry(const ScriptArgs* args, int32_t index) {
    if (!args || !args->ptVM || index < 0 || index >= args->nArgs) return UINT32_MAX;
    return QVM_ReadU32(reinterpret_cast<const uint8_t*>(args->anCodeOffsets) + 4 * size_t(index));
}

}  // namespace

int32_t QVM_EvalArgInt(ScriptArgs* args, int32_t index) {
    Register x{0, 0.0f, 0, 0.0};
    QVM* vm = args ? static_cast<QVM*>(args->ptVM) : nullptr;
    // When DirectArgument yields the value, QVM_EvalArg is skipped and isBreak is set as the
    // block's BRK would set it.
    if (DirectArgument(vm, ArgumentEntry(args, index), &x)) {
        vm->isBreak = 1;
        return IntegerView(x);
    }
    int32_t value = 0;
    // 0 when nothing is delivered, so a failed read cannot be told from a real 0.
    return QVM_EvalArg(&value, sizeof value, args, index, SYMBOL_TYPE_INTEGER) ? value : 0;
}

double QVM_EvalArgFloat(ScriptArgs* args, int32_t index) {
    Register x{0, 0.0f, 0, 0.0};
    QVM* vm = args ? static_cast<QVM*>(args->ptVM) : nullptr;
    if (DirectArgument(vm, ArgumentEntry(args, index), &x)) {
        vm->isBreak = 1;
        return double(RealView(x));
    }
    float value = 0.0f;
    // Values travel as single-precision floats and are only widened to double on return.
    return QVM_EvalArg(&value, sizeof value, args, index, SYMBOL_TYPE_REAL) ? double(value) : 0.0;
}

char* QVM_EvalArgString(ScriptArgs* args, int32_t index, char* buffer, int32_t bufferSize) {
    // On failure the buffer is blanked when it has room, so callers get an empty text rather than
    // stale contents.
    if (!QVM_EvalArg(buffer, bufferSize, args, index, SYMBOL_TYPE_TEXT) && bufferSize > 0) buffer[0] = 0;
    return buffer;
}

// Bytecode arguments carry no source line, so this always reports 0.
int32_t QVM_GetArgLinenumber(const ScriptArgs*, int32_t) { return 0; }

// ---------------------------------------------------------------------------
// Stack operations on the instance's own pointers.

bool QVM_PushInteger(QVM* vm, int32_t value) {
    // Each push raises the overflow at the current program counter when PushWord refuses the
    // value.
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
    // When ResolveIdentifier fails, nothing is pushed and false is returned.
    if (!ResolveIdentifier(vm, identifier, uint32_t(vm->nPC))) return false;
    Stack st = VMStack(vm);
    if (st.PushWord(identifier, QVM_TYPE_SYMBOL)) return true;
    Raise(vm, QVM_ERROR_STACK_OVERFLOW, uint32_t(vm->nPC));
    return false;
}

bool QVM_PushString(QVM* vm, const char* text, int32_t type) {
    Stack st = VMStack(vm);
    // Any type other than QVM_TYPE_NAME is pushed as a string.
    uint8_t t = type == QVM_TYPE_NAME ? QVM_TYPE_NAME : QVM_TYPE_STRING;
    if (st.PushText(text, uint32_t(std::strlen(text)), t)) return true;
    Raise(vm, QVM_ERROR_STACK_OVERFLOW, uint32_t(vm->nPC));
    return false;
}

namespace {

bool Underflow(QVM* vm) {
    // The stack counts as empty once nTSP has reached nTypeBase, so a block run from QVM_EvalArg
    // cannot pop the caller's values.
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
    // Only a numeric value (k of 1 or 2) is dropped; any other value stays for the caller to pop
    // another way.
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
    // A value of any other type stays and, unlike the other pops, no error is raised.
    if (st.TopType() != QVM_TYPE_ADDRESS) return false;
    *address = st.Top()[0];
    st.Drop();
    return true;
}

void QVM_SaveSP(QVM* vm) {
    // There is one saved pair for the whole module, so a second save before a restore overwrites
    // the first.
    QVM_t.nOldSP = vm->nTSP;
    QVM_t.nOldVSP = vm->nDSP;
}

void QVM_RestoreSP(QVM* vm) {
    vm->nTSP = QVM_t.nOldSP;
    vm->nDSP = QVM_t.nOldVSP;
}

void QVM_DumpStack(QVM* vm, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    buffer[0] = 0;
    size_t used = 0;
    int32_t dsp = vm->nDSP;
    // Walks from the top (lowest index) down to the type capacity, past the current run's base,
    // and stops once only the NUL's byte is left.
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
        // An unknown type ends the dump, since its word count is not known and the next value
        // could not be found.
        default: std::snprintf(buffer + used, size - used, "UNKNOWN DATA TYPE\n"); return;
        }
        if (n < 0) return;
        // snprintf returns the untruncated length; when it did not fit, used becomes size - 1 and
        // the loop ends (size 16, used 10, n 9 gives 15).
        used += size_t(n) < size - used ? size_t(n) : size - used - 1;
        // The data pointer moves past this value's words to reach the next value's data.
        dsp += ValueWords(t, w);
    }
}

// ---------------------------------------------------------------------------
// Message hooks.

void QVM_SetErrorCallback(QVM_MessageHookFn fn, void* context) {
    // A null fn removes the hook; for errors that makes QVM_Error stop the program.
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
    // A report longer than 1023 characters is cut, keeping room for the NUL.
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    // Without a hook the report stops the program through LDebug_Fatal.
    if (!fn) LDebug_Fatal("%s", text);
    fn(text, context);
}
}  // namespace

// Unlike warnings and messages, errors are always formatted and sent.
void QVM_Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    SendReport(QVM_t.pfError, QVM_t.pErrorContext, format, args);
    va_end(args);
}

void QVM_Warning(const char* format, ...) {
    // Without a warning hook the format is not even expanded.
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
