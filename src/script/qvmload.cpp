// Loading: the checks of a bytecode file, the decoder that turns its code
// into the threaded machine's operations with the proof of stack depths, and
// saving.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "script/qvm_internal.h"

namespace qvm {

namespace {

// ---------------------------------------------------------------------------
// Loading.

void Refuse(QVM* vm, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Refuse(QVM* vm, const char* format, ...) {
    // Only the first refusal is kept: once the message buffer holds text, later calls return at
    // once, so the reported reason is always the earliest failed check. vsnprintf truncates a long
    // message to the buffer and still terminates it.
    if (vm->zLoadError[0]) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(vm->zLoadError, sizeof vm->zLoadError, format, args);
    va_end(args);
}

// Points out at a string table that lies inside the image without copying it. On success the
// table's pointers refer into base, so the image must outlive it. A false result leaves *out as an
// empty table.
bool LoadTable(const uint8_t* base, size_t size, uint32_t offsetTable, uint32_t texts, uint32_t count,
               uint32_t textSize, QVMStringTable* out) {
    *out = QVMStringTable{};
    // An empty table is accepted before any bounds check, so its offsets are never looked at.
    if (count == 0) return true;
    // These limits keep the counts representable in the table's signed 32-bit fields and keep
    // count * 4 small.
    if (count > INT32_MAX / 4 || textSize > INT32_MAX) return false;
    // The sums are done in 64 bits so a large offset cannot wrap; for example an offset of
    // 0xFFFFFFF0 with 8 entries gives 0x100000010, which fails against any real size instead of
    // wrapping to 16.
    if (uint64_t(offsetTable) + uint64_t(count) * 4 > size) return false;
    if (uint64_t(texts) + textSize > size) return false;
    // A text block ending in NUL makes every entry inside it a terminated text.
    if (textSize > 0 && base[uint64_t(texts) + textSize - 1] != 0) return false;
    // Only the offset table and the text block are range-checked here; the entries of the offset
    // table are not compared with textSize in this function.
    out->nCount = int32_t(count);
    out->nTextSize = int32_t(textSize);
    out->pbOffsetTable = base + offsetTable;
    out->pcTextBlock = reinterpret_cast<const char*>(base + texts);
    return true;
}

// Every instruction must lie inside the code, and every branch target and
// argument block start at an instruction.
void CheckCode(QVM* vm) {
    // Two passes: the first decodes in sequence and marks in a bitmap each offset where an
    // instruction starts, the second checks every branch target and call argument against that
    // bitmap.
    const uint32_t size = vm->nCodeSize;
    if (size == 0) return;
    // One bit per code byte, rounded up; a 13-byte code needs 2 bytes.
    const size_t bitmapBytes = (size_t(size) + 7) / 8;
    uint8_t* starts = static_cast<uint8_t*>(Mem_AllocFn(bitmapBytes, MEM_DEFAULT_ALIGNMENT));
    std::memset(starts, 0, bitmapBytes);
    // Offset 13 is byte 1, bit 5; offsets below zero or at or past the end count as no start, so a
    // branch to the very end of the code is refused.
    auto isStart = [&](int64_t offset) {
        return offset >= 0 && offset < int64_t(size) && (starts[offset >> 3] >> (offset & 7) & 1);
    };
    QVMInstruction ins;
    // The step reads ins.nSize from the instruction just decoded, so the loop walks instruction by
    // instruction; a failed decode stops it with the error set.
    for (uint32_t offset = 0; offset < size; offset += ins.nSize) {
        if (!QVM_DecodeInstruction(vm->pbCode, size, offset, &ins)) {
            Refuse(vm, "instruction at %08X runs past the end of the code", offset);
            break;
        }
        starts[offset >> 3] |= uint8_t(1u << (offset & 7));
    }
    // The loop condition stops at the first refusal, and if the first pass refused, this pass does
    // not run at all.
    for (uint32_t offset = 0; !vm->zLoadError[0] && offset < size; offset += ins.nSize) {
        // The decode result is not tested here because the first pass already decoded every one of
        // these offsets successfully.
        QVM_DecodeInstruction(vm->pbCode, size, offset, &ins);
        if (ins.eOperand == QVMOperand::Branch && !isStart(QVMInstruction_BranchTarget(ins))) {
            Refuse(vm, "branch at %08X leads outside the instructions", offset);
        } else if (ins.eOperand == QVMOperand::Call) {
            // nValue of a call is its number of argument blocks; each must begin at a marked
            // instruction start.
            for (uint32_t n = 0; n < uint32_t(ins.nValue); ++n) {
                if (!isStart(QVMInstruction_CallArgument(ins, n))) {
                    Refuse(vm, "call at %08X has an argument outside the instructions", offset);
                    break;
                }
            }
        }
    }
    // The bitmap is freed on every path, since both loops only break and never return.
    Mem_DeAllocFn(starts);
}

// The caller's argument wins, then the file header's value, then the built-in default, and the
// result is capped; StackSize(0, 2000, 1024, 1500) gives 1500, and StackSize(600, 2000, 1024,
// 1500) gives 600.
uint32_t StackSize(uint32_t argument, uint32_t header, uint32_t fallback, uint32_t maximum) {
    uint32_t n = argument ? argument : (header ? header : fallback);
    return n < maximum ? n : maximum;
}

// ---------------------------------------------------------------------------
// Decoding at load.

enum class PureRole : uint8_t { None, Integer, Real, Variable, Binary, Unary };

// How an instruction takes part in a pure expression; identifiers outside the
// table take no part (their push raises error 15).
PureRole RoleOf(const QVMInstruction& ins, uint32_t identifiers) {
    // Pushes of a value count as leaves, operators as inner nodes; anything else, such as a branch
    // or a call, ends an expression.
    switch (ins.nOpCode) {
    case QVM_OP_PUSH: case QVM_OP_PUSHB: case QVM_OP_PUSHW:
    case QVM_OP_PUSH0: case QVM_OP_PUSH1: case QVM_OP_PUSHM: return PureRole::Integer;
    case QVM_OP_PUSHF: return PureRole::Real;
    case QVM_OP_PUSHII: case QVM_OP_PUSHIIB: case QVM_OP_PUSHIIW:
        // An identifier index at or past the table's count is kept out of expressions.
        return uint32_t(ins.nValue) < identifiers ? PureRole::Variable : PureRole::None;
    case QVM_OP_PLUS: case QVM_OP_MINUS: case QVM_OP_INV: case QVM_OP_NOT: return PureRole::Unary;
    default:
        return ins.nOpCode >= QVM_FIRST_BINARY_OPCODE && ins.nOpCode <= QVM_LAST_BINARY_OPCODE ? PureRole::Binary
                                                                                                 : PureRole::None;
    }
}

// The word a constant push puts on the stack.
uint32_t PushedWord(const QVMInstruction& ins, const uint8_t* code) {
    // The constant pushes carry their value in the opcode itself. A real push stores the four
    // bytes that follow its opcode as a raw word, read here unchanged. Every other push gives its
    // decoded operand.
    switch (ins.nOpCode) {
    case QVM_OP_PUSH0: return 0;
    case QVM_OP_PUSH1: return 1;
    case QVM_OP_PUSHM: return UINT32_MAX;
    case QVM_OP_PUSHF: return QVM_ReadU32(code + ins.nOffset + 1);
    default: return uint32_t(ins.nValue);
    }
}

// Working state of DecodeProgram: the decoded instructions in code order, the marks of where
// control can arrive, and the micro-operations that fused operations index into by position.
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
        // d is the count of values the expression has pushed so far, most the highest d reached;
        // neither counts values below j.
        uint32_t d = 0, most = 0;
        size_t q = j;
        for (; q < ins.size() && q - j < QVM_MAX_MICRO; ++q) {
            // Stopping before an entry keeps every branch target at the start of an operation, so
            // the later lookup of targets always finds one.
            if (q > j && isEntry[q]) break;
            const PureRole role = RoleOf(ins[q], nIdentifiers);
            if (role == PureRole::None) break;
            if (role == PureRole::Binary) {
                // A binary operator needing a value from before j ends the expression, so it never
                // reaches below its own start. For example, PUSHII, PUSH, ADD gives depths 1, 2,
                // 1: the end is j+3, the depth 1 and the deepest 2.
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
        // Micro-operations are appended to the shared vector, so the caller stores only the first
        // index and the count.
        const uint32_t first = uint32_t(micro.size());
        for (size_t q = from; q < to; ++q) {
            const QVMInstruction& i = ins[q];
            QVMMicro m{};
            const PureRole role = RoleOf(i, nIdentifiers);
            // A variable, then a constant, then a binary operator becomes one micro-operation
            // holding the variable index, the constant's word and the operator, and consumes all
            // three instructions.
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
            // A constant directly followed by a binary operator becomes one micro-operation
            // combining the value below it with that constant.
            if ((role == PureRole::Integer || role == PureRole::Real) && q + 1 < to &&
                RoleOf(ins[q + 1], nIdentifiers) == PureRole::Binary) {
                m.eKind = role == PureRole::Integer ? QVMMICRO_BINARY_INTEGER : QVMMICRO_BINARY_REAL;
                m.eOp = ins[++q].nOpCode;
                m.nValue = PushedWord(i, code);
                const int32_t divisor = int32_t(m.nValue);
                // An integer division by a power of two from 2 to 2^30 stores the shift count
                // instead; PUSH 8 then DIV gives nValue 3. Bounding at 2^30 keeps the value
                // positive as an int32, and the bit test rejects values that are not powers of
                // two.
                if (m.eKind == QVMMICRO_BINARY_INTEGER && m.eOp == QVM_OP_DIV && divisor > 1 && divisor <= (1 << 30) &&
                    (divisor & (divisor - 1)) == 0) {
                    m.eKind = QVMMICRO_DIVIDE_POWER;
                    m.nValue = uint32_t(__builtin_ctz(uint32_t(divisor)));
                }
                micro.push_back(m);
                continue;
            }
            // The remaining roles become one micro-operation each; only Unary reaches the default
            // case, since EmitPure is only given ranges that Pure accepted.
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

    // Refusing entries here means a fused operation never swallows an instruction that a branch or
    // call can reach.
    bool Is(size_t q, uint8_t opcode) const { return q < ins.size() && !isEntry[q] && ins[q].nOpCode == opcode; }

    // Makes op a two-operand form when the expression [from, to) is an
    // integer variable or constant, another, and a binary operation.
    bool TwoOperands(size_t from, size_t to, QVMFastOp* op) const {
        // Only an expression of exactly three instructions ending in a binary operator qualifies;
        // PUSHII 5, PUSH 1, ADD gives eX variable, nX 5, eY integer, nY 1.
        if (to - from != 3 || RoleOf(ins[from + 2], nIdentifiers) != PureRole::Binary) return false;
        uint8_t* kinds[2] = {&op->eX, &op->eY};
        uint32_t* values[2] = {&op->nX, &op->nY};
        for (size_t n = 0; n < 2; ++n) {
            const QVMInstruction& i = ins[from + n];
            const PureRole role = RoleOf(i, nIdentifiers);
            // Real constants do not qualify, since the two-operand form records only integer and
            // variable kinds.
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
    // Values the operation reads from the stack before it can proceed.
    int32_t nNeed;
    // Net change in values once it has run; the need and the change are kept apart so that a run
    // starting shallower than the need still yields a defined depth afterwards.
    int32_t nDelta;
    bool isEnd;  // the run stops here (BRK, or an instruction that always fails)
};

// Fused and single operations are described by their kind; QVMFAST_BYTES is instead looked up
// through its original instruction, found via indexAt from the operation's code offset.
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
    case QVMFAST_PUSH_SYMBOL:
    case QVMFAST_VALUE:
    case QVMFAST_CALL_SYMBOL: return {0, 1, false};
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
    // indexAt maps a code offset to an instruction index, sized like opAt so every operation's nPC
    // is in range.
    std::vector<uint32_t> indexAt(opAt.size(), QVM_NO_OP);
    for (size_t q = 0; q < d.ins.size(); ++q) indexAt[d.ins[q].nOffset] = uint32_t(q);
    const size_t n = ops->size();
    // INT32_MAX marks an operation no path has reached yet; values only fall from there.
    std::vector<int32_t> depth(n, INT32_MAX);
    std::vector<uint32_t> work;
    // An operation is queued again each time a smaller depth reaches it, so the fixed point holds
    // the least depth over all paths.
    auto reach = [&](uint32_t k, int32_t value) {
        if (k < n && value < depth[k]) {
            depth[k] = value;
            work.push_back(k);
        }
    };
    for (uint32_t k = 0; k < n; ++k) {
        // Every entry starts with no values above the base, since a run can begin or be branched
        // to there.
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
        // An unconditional branch goes only to its target; conditional branches and tests go both
        // to the target and to the next operation. Tests keep their target in nB because nA holds
        // their first micro-operation.
        if (isBranch) reach(op.eKind == QVMFAST_TEST || op.eKind == QVMFAST_TEST2 ? op.nB : op.nA, after);
        if (op.eKind != QVMFAST_BRA) reach(k + 1, after);
    }
    // Only operations that some path reached, and whose least depth covers their need, are
    // switched to the proven kinds; unreached ones keep their checks.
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

}  // namespace

// Accepts null; frees the three arrays before the record that points to them.
void FreeProgram(QVMProgram* prog) {
    if (!prog) return;
    Mem_DeAllocFn(prog->atOp);
    Mem_DeAllocFn(prog->atMicro);
    Mem_DeAllocFn(prog->anOpAt);
    Mem_DeAllocFn(prog);
}

// Returns null without setting a load error when the code exceeds the decoding limit. It relies on
// CheckCode having passed, so every offset decodes and every target starts an instruction.
QVMProgram* DecodeProgram(const QVM* vm) {
    const uint32_t size = vm->nCodeSize;
    if (size > QVM_MAX_DECODED_CODE) return nullptr;
    Decoder d{vm->pbCode, uint32_t(vm->tIdentifiers.nCount), {}, {}, {}};
    // One extra slot lets the end offset, which equals size, be used as an index.
    std::vector<uint32_t> indexAt(size_t(size) + 1, QVM_NO_OP);
    QVMInstruction ins;
    for (uint32_t offset = 0; offset < size; offset += ins.nSize) {
        // The result is not checked because CheckCode already decoded the same offsets.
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
    // Offset 0, every branch target and every call argument block are places where a run can
    // start.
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
    // Greedy fusion: at each instruction the patterns are tried in this order, and the first that
    // matches decides how many instructions the operation consumes (next).
    for (size_t j = 0; j < d.ins.size();) {
        const QVMInstruction& first = d.ins[j];
        QVMFastOp op{};
        op.nPC = first.nOffset;
        size_t next = j + 1;
        size_t branch = SIZE_MAX;
        uint32_t depth = 0, deepest = 0;
        const PureRole role = RoleOf(first, d.nIdentifiers);
        size_t end;
        // A variable push, a pure expression leaving one value, ASSIGN and POP make a STORE. For
        // example, PUSHII 2, PUSHII 5, PUSH 1, ADD, ASSIGN, POP becomes STORE2 with nB 2 and
        // consumes six instructions. j+1 is tested separately because Pure accepts an entry at its
        // own start.
        if (role == PureRole::Variable && (end = d.Pure(j + 1, &depth, &deepest)) > j + 1 && depth == 1 &&
            d.Is(end, QVM_OP_ASSIGN) && d.Is(end + 1, QVM_OP_POP) && !d.isEntry[j + 1]) {
            op.eKind = d.TwoOperands(j + 1, end, &op) ? QVMFAST_STORE2 : QVMFAST_STORE;
            op.nB = uint32_t(first.nValue);
            op.nA = d.EmitPure(j + 1, end, &op.nCount);
            // The extra one counts the variable pushed below the expression.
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
        } else if (role != PureRole::None && (end = d.Pure(j, &depth, &deepest)) > j + 1 && depth == 1 &&
                   d.Is(end, QVM_OP_BRK)) {
            // Two or more instructions leaving one value end in an operation: a number.
            op.eKind = QVMFAST_VALUE;
            op.nA = d.EmitPure(j, end, &op.nCount);
            op.nDepth = uint8_t(deepest);
            next = end;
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
            case QVM_OP_PUSHIIW:
                // A symbol push directly followed by CALL becomes one operation; nX keeps the call
                // instruction's own offset.
                if (role == PureRole::Variable && d.Is(j + 1, QVM_OP_CALL)) {
                    op.eKind = QVMFAST_CALL_SYMBOL;
                    op.nB = uint32_t(first.nValue);
                    op.nA = uint32_t(d.ins[j + 1].nValue);
                    op.nX = d.ins[j + 1].nOffset;
                    next = j + 2;
                } else {
                    op.eKind = QVMFAST_PUSH_SYMBOL;
                    op.nA = uint32_t(first.nValue);
                }
                break;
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
        // nEnd is the offset just past the last instruction consumed, so [nPC, nEnd) is the
        // operation's byte range.
        const QVMInstruction& last = d.ins[next - 1];
        op.nEnd = last.nOffset + last.nSize;
        op.isEntry = d.isEntry[j];
        // Only the first offset of an operation gets an index; offsets inside fused operations
        // keep QVM_NO_OP.
        opAt[op.nPC] = uint32_t(ops.size());
        ops.push_back(op);
        branchOf.push_back(branch);
        j = next;
    }
    // The end marker, then the branch targets as operations.
    QVMFastOp end{};
    end.eKind = QVMFAST_END;
    end.nPC = end.nEnd = size;
    // The end marker sits at offset size, is marked as an entry, and is left out of nOps.
    end.isEntry = 1;
    opAt[size] = uint32_t(ops.size());
    ops.push_back(end);
    branchOf.push_back(SIZE_MAX);
    // Branch targets are resolved only after every operation exists, since a forward target's
    // index is unknown while the branch is built.
    for (size_t k = 0; k < ops.size(); ++k) {
        if (branchOf[k] == SIZE_MAX) continue;
        const QVMInstruction& b = d.ins[branchOf[k]];
        const uint32_t target = uint32_t(QVMInstruction_BranchTarget(b));  // checked at load
        const uint32_t index = opAt[target];
        if (index == QVM_NO_OP) {
            ops[k].eKind = QVMFAST_BYTES;  // cannot happen: targets start operations
            continue;
        }
        // A branch to its own offset or earlier counts as backward.
        ops[k].isBackward = target <= b.nOffset;
        if (ops[k].eKind == QVMFAST_TEST || ops[k].eKind == QVMFAST_TEST2) ops[k].nB = index;
        else ops[k].nA = index;
    }

    // Must run after the targets are resolved, because the proof follows nA and nB as operation
    // indices.
    ProveStackDepths(&ops, d, opAt);

    auto* prog = static_cast<QVMProgram*>(Mem_AllocFn(sizeof(QVMProgram), alignof(QVMProgram)));
    prog->nOps = uint32_t(ops.size() - 1);
    prog->atOp = static_cast<QVMFastOp*>(Mem_AllocFn(ops.size() * sizeof(QVMFastOp), alignof(QVMFastOp)));
    std::memcpy(prog->atOp, ops.data(), ops.size() * sizeof(QVMFastOp));
    // One spare slot means an allocation is made even when there are no micro-operations.
    prog->atMicro = static_cast<QVMMicro*>(Mem_AllocFn((d.micro.size() + 1) * sizeof(QVMMicro), alignof(QVMMicro)));
    if (!d.micro.empty()) std::memcpy(prog->atMicro, d.micro.data(), d.micro.size() * sizeof(QVMMicro));
    prog->anOpAt = static_cast<uint32_t*>(Mem_AllocFn(opAt.size() * sizeof(uint32_t), alignof(uint32_t)));
    std::memcpy(prog->anOpAt, opAt.data(), opAt.size() * sizeof(uint32_t));
    return prog;
}

}  // namespace qvm

using namespace qvm;

bool QVM_IsQVM(const void* buffer, size_t size) {
    if (!buffer || size < QVM_HEADER_SIZE) return false;
    QVMHeader h;
    QVMHeader_Read(static_cast<const uint8_t*>(buffer), &h);
    // A buffer passes only if it holds a whole header with the expected magic and kind and a
    // version above 6.
    return std::memcmp(h.acMagic, QVM_FILE_MAGIC, 4) == 0 && h.nKind == QVM_FILE_KIND && h.nVersion > 6;
}

// Always returns an instance, even for a buffer that is not a valid file; a failure is recorded as
// the load error and leaves no code or tables visible.
QVM* QVM_CreateFromBuffer(const void* buffer, size_t size, uint32_t dataStackBytes, uint32_t valueEntries) {
    const uint8_t* base = static_cast<const uint8_t*>(buffer);
    const bool isQVM = QVM_IsQVM(buffer, size);
    QVMHeader h{};
    if (isQVM) QVMHeader_Read(base, &h);

    QVMStringTable identifiers{}, strings{};
    // For a buffer that is not a bytecode file the tables stay empty and their checks count as
    // passed, so the reported reason is the file check.
    const bool identifiersOk = !isQVM || LoadTable(base, size, h.nIdentifierOffsetTable, h.nIdentifierTexts,
                                                   h.nIdentifierCount, h.nIdentifierTextSize, &identifiers);
    const bool stringsOk = !isQVM || LoadTable(base, size, h.nStringOffsetTable, h.nStringTexts, h.nStringCount,
                                               h.nStringTextSize, &strings);

    uint32_t dataBytes = StackSize(dataStackBytes, h.nDataStackSize, QVM_DEFAULT_DATA_STACK_SIZE,
                                   QVM_MAX_DATA_STACK_SIZE);
    // Rounded up to whole 32-bit words; 1001 bytes becomes 1004.
    dataBytes = (dataBytes + 3) & ~3u;
    const uint32_t entries = StackSize(valueEntries, h.nValueEntries, QVM_DEFAULT_VALUE_ENTRIES,
                                       QVM_MAX_VALUE_ENTRIES);
    const size_t slots = size_t(identifiers.nCount);

    // One zero-filled block: record, symbol slots, reference slots, data stack,
    // type stack, concatenation scratch (in falling order of alignment).
    const size_t recordBytes = (sizeof(QVM) + 7) & ~size_t(7);
    // Each identifier gets a symbol slot, a reference slot and a variable; the scratch area is
    // sized like the data stack.
    const size_t total = recordBytes + slots * sizeof(Symbol*) + slots * sizeof(SymbolReference*) +
                         slots * sizeof(QVMVariable) + dataBytes + entries + dataBytes;
    uint8_t* block = static_cast<uint8_t*>(Mem_AllocFn(total, MEM_DEFAULT_ALIGNMENT));
    std::memset(block, 0, total);
    // The block is already zeroed, so every slot, stack and flag starts at zero or null.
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
    // Both stack pointers start at their capacity, so the stacks are empty when the pointer equals
    // the capacity.
    vm->nDSP = vm->nDataCapacity;
    vm->nTSP = vm->nTypeCapacity;
    vm->nTypeBase = vm->nTypeCapacity;
    vm->pImage = buffer;
    vm->pbImageEnd = base ? base + size : nullptr;
    vm->nBudget = vm->nBudgetLeft = QVM_DEFAULT_INSTRUCTION_BUDGET;
    vm->tIdentifiers = identifiers;
    vm->tStrings = strings;

    // The checks run in this order and Refuse keeps the first, so the message names the earliest
    // problem found.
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
        // CheckCode runs only once the code range is known to lie inside the file.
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

// A resource that exists but is not a bytecode file is released and reported through LDebug_Fatal
// with the device name removed from the path.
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
    // Only reference slots that hold a reference are deleted; the count is the one left after
    // loading, which a refused file has cleared to zero.
    for (int32_t i = 0; i < vm->tIdentifiers.nCount; ++i) {
        if (vm->aptReference[i]) Symbol_DeleteReference(vm->aptReference[i]);
    }
    FreeProgram(vm->ptProgram);
    Resource_Flush(const_cast<void*>(vm->pImage));
    // The record was built by placement new inside one block, so it is destroyed in place and the
    // whole block is freed at once, slots and stacks included.
    vm->~QVM();
    Mem_DeAllocFn(vm);
}

namespace {

// Copies the loaded tables and code into a file source; the stack sizes and the trailing text come
// from the caller rather than from the instance.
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
    // The limit exists because File_Write takes an int32 length.
    if (size > size_t(INT32_MAX)) return -1;
    File* file = File_New(path, "w");
    if (!file) return -1;
    // The device answers non-zero when everything was written.
    const int32_t written = File_Write(file, image, int32_t(size));
    File_Delete(file);
    // Returns 0 when the device reports a write and -1 otherwise, matching QVM_Save's results.
    return written > 0 ? 0 : -1;
}

}  // namespace

size_t QVM_GetSaveSize(const QVM* vm, const char* trailingText) {
    // The size is computed from the same source as the write, with zero stack sizes.
    return QVMFile_GetSize(SaveSource(vm, 0, 0, trailingText));
}

size_t QVM_SaveToBuffer(const QVM* vm, uint8_t* out, size_t capacity, uint32_t dataStackBytes, uint32_t valueEntries,
                        const char* trailingText) {
    return QVMFile_Write(SaveSource(vm, dataStackBytes, valueEntries, trailingText), out, capacity);
}

int32_t QVM_Save(QVM* vm, const char* path, uint32_t dataStackBytes, uint32_t valueEntries, const char* trailingText) {
    // A size of zero is treated as failure and nothing is written.
    size_t size = QVM_GetSaveSize(vm, trailingText);
    if (size == 0) return -1;
    uint8_t* image = static_cast<uint8_t*>(Mem_AllocFn(size, MEM_DEFAULT_ALIGNMENT));
    // The buffer has exactly the size just computed for the same trailing text.
    QVM_SaveToBuffer(vm, image, size, dataStackBytes, valueEntries, trailingText);
    int32_t result = WriteWholeFile(path, image, size);
    Mem_DeAllocFn(image);
    return result;
}

// Never returns null; an instance with no trailing text gives an empty string.
const char* QVM_GetTrailingText(const QVM* vm) { return vm->zTrailingText ? vm->zTrailingText : ""; }
// The text stays empty after a load that passed every check.
const char* QVM_GetLoadError(const QVM* vm) { return vm->zLoadError; }

void QVM_SetInstructionBudget(QVM* vm, uint32_t instructions) {
    vm->nBudget = instructions;
    // Zero stores zero as the budget and leaves the most instructions a 32-bit counter can hold.
    vm->nBudgetLeft = instructions ? instructions : UINT32_MAX;
}

const char* QVM_GetString(const QVM* vm, uint32_t index) { return TableEntry(vm->tStrings, index); }
const char* QVM_GetIdentifier(const QVM* vm, uint32_t index) { return TableEntry(vm->tIdentifiers, index); }
