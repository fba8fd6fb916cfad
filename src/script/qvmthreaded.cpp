// The threaded machine: runs the program decoded at load (see qvmload.cpp),
// fused sequences evaluated on registers, and falls back on the byte
// interpreter for whatever it cannot prove plain.
#include <cstring>

#include "script/qvm_internal.h"

namespace qvm {

namespace {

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

// The store target of a fused operation, looked at when needed.
inline const QVMVariable* StoreTarget(QVM* vm, uint32_t index) {
    QVMVariable* v = &vm->atVariable[index];
    if (v->eKind == QVMVAR_UNKNOWN) ClassifyVariable(vm, index);
    return v->eKind > QVMVAR_NONE && v->eKind != QVMVAR_CONSTANT ? v : nullptr;
}

}  // namespace

bool DirectArgument(QVM* vm, uint32_t entry, Register* x) {
    if (!vm || !vm->ptProgram || entry >= vm->nCodeSize || vm->nErrorCode || IsScriptBreak() ||
        QVM_t.nDepth >= QVM_MAX_RUN_DEPTH) {
        return false;
    }
    const uint32_t at = vm->ptProgram->anOpAt[entry];
    if (at == QVM_NO_OP) return false;
    const QVMFastOp* op = vm->ptProgram->atOp + at;
    if (op[1].eKind != QVMFAST_BRK || op[1].nPC != op->nEnd) return false;
    // The room the instructions would take, as their pushes check it.
    const int32_t need = op->eKind == QVMFAST_VALUE ? op->nDepth : 1;
    if (vm->nDSP < need || vm->nTSP < need) return false;
    switch (op->eKind) {
    case QVMFAST_PUSH_SYMBOL: return FastNumeric(vm, QVM_TYPE_SYMBOL, op->nA, x);
    case QVMFAST_PUSH: return FastNumeric(vm, op->eOp, op->nA, x);
    case QVMFAST_VALUE:
        CheckGeneration(vm);
        return EvaluatePure(vm, vm->ptProgram->atMicro + op->nA, op->nCount, x);
    default: return false;
    }
}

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
                                            &&l_CALL_PROVEN, &&l_VALUE, &&l_CALL_SYMBOL};
    static_assert(sizeof kDispatch / sizeof kDispatch[0] == QVMFAST_CALL_SYMBOL + 1, "one label per operation kind");
    // The function of the call being made and the offset of its CALL.
    Symbol* callFn = nullptr;
    uint32_t callAt = 0;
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
        case QVMFAST_VALUE: l_VALUE: {
            if (dsp < op->nDepth || tsp < op->nDepth) goto bytes;
            CheckGeneration(vm);
            Register x{0, 0.0f, 0, 0.0};
            if (!EvaluatePure(vm, micro + op->nA, op->nCount, &x)) goto bytes;
            data[--dsp] = x.k == 1 ? uint32_t(x.i) : FloatToWord(x.f);
            types[--tsp] = x.k == 1 ? QVM_TYPE_INTEGER : QVM_TYPE_REAL;
            ++op;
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
                {
                    // Numbers and variables with direct storage, as the general
                    // operation reads them; anything else, or a failure, goes there.
                    Register a{0, 0.0f, 0, 0.0}, b{0, 0.0f, 0, 0.0};
                    if (FastNumeric(vm, types[tsp], data[dsp], &b) &&
                        FastNumeric(vm, types[tsp + 1], data[dsp + 1], &a) && ApplyBinary(op->eOp, &a, b)) {
                        ++dsp;
                        ++tsp;
                        data[dsp] = a.k == 1 ? uint32_t(a.i) : FloatToWord(a.f);
                        types[tsp] = a.k == 1 ? QVM_TYPE_INTEGER : QVM_TYPE_REAL;
                        ++op;
                        QVM_NEXT();
                    }
                }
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
            // A call since the target was pushed may have removed or replaced it.
            CheckGeneration(vm);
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
        case QVMFAST_CALL_PROVEN: l_CALL_PROVEN:
            if (budget <= 1 || (types[tsp] != QVM_TYPE_SYMBOL && types[tsp] != QVM_TYPE_NAME)) goto bytes;
            callFn = ResolveValue(vm, types[tsp], data + dsp, op->nPC);
            if (!callFn || !Sym_IsFunction(callFn) || !callFn->pfCallable) {
                vm->nErrorCode = 0;  // the byte interpreter raises it again, with its stack
                goto bytes;
            }
            drop();
            callAt = op->nPC;
            goto call;
        case QVMFAST_CALL_SYMBOL: l_CALL_SYMBOL:
            // The symbol is never pushed, but its push must have had room.
            if (budget <= 1 || dsp < 1 || tsp < 1) goto bytes;
            callFn = ResolveIdentifier(vm, op->nB, op->nPC);
            if (!callFn || !Sym_IsFunction(callFn) || !callFn->pfCallable) {
                vm->nErrorCode = 0;
                goto bytes;
            }
            callAt = op->nX;
        call: {
            --budget;
            Symbol* const fn = callFn;
            ScriptArgs args{};
            args.nArgs = int32_t(op->nA);
            args.isByteCode = 1;
            args.ptVM = vm;
            args.anCodeOffsets = reinterpret_cast<const int32_t*>(vm->pbCode + callAt + 5);
            // The call may remove the symbol: take what is needed of it first.
            const int32_t valueType = fn->eValueType;
            vm->nPC = int32_t(callAt);
            vm->nDSP = dsp;
            vm->nTSP = tsp;
            vm->nBudgetLeft = budget;
            ScriptValue result = fn->pfCallable(fn->nContext, &args);
            budget = vm->nBudgetLeft;
            pc = callAt;
            if (vm->nErrorCode) goto stop;
            vm->isBreak = 0;
            pc = op->nEnd;
            // Whatever argument blocks left below the noted pointers is dropped.
            bool isPushed = dsp >= 1 && tsp >= 1;
            if (valueType == SYMBOL_TYPE_TEXT) {
                int32_t d = dsp, t = tsp;
                Stack general{data, types, d, t, typeBase};
                isPushed = PushResult(general, valueType, result);
                dsp = d;
                tsp = t;
            } else if (isPushed) {
                // A number as PushResult pushes it.
                const bool isReal = valueType == SYMBOL_TYPE_REAL;
                data[--dsp] = isReal ? FloatToWord(float(result.fReal)) : uint32_t(result.nInteger);
                types[--tsp] = isReal ? QVM_TYPE_REAL : QVM_TYPE_INTEGER;
            }
            if (!isPushed) {
                Raise(vm, QVM_ERROR_STACK_OVERFLOW, pc);
                goto stop;
            }
            if (IsScriptBreak()) goto stop;
            ++op;
            // The compiler jumps over the argument blocks: go straight past them.
            if (op->eKind == QVMFAST_BRA && !op->isBackward) op = ops + op->nA;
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

}  // namespace qvm
