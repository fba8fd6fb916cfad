// Speed of the bytecode machine on three hand-assembled programs, reported as
// instructions per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/resource.h"
#include "script/qvm.h"
#include "script/qvmopcode.h"
#include "script/script.h"

namespace {

// Each QVM_Execute runs the loop this many times.
constexpr int32_t kLoops = 10000;

// Code with one identifier table; strings are not needed here.
struct Code {
    // An identifier's index is its position here.
    std::vector<std::string> names;
    std::vector<uint8_t> bytes;

    // Offsets from Here serve as branch sites and call targets.
    uint32_t Here() const { return uint32_t(bytes.size()); }
    Code& Op(uint8_t op) {
        bytes.push_back(op);
        return *this;
    }
    Code& Put(const uint8_t* b, int32_t n) {
        bytes.insert(bytes.end(), b, b + n);
        return *this;
    }
    Code& U32(uint32_t v) {
        uint8_t b[4];
        QVM_WriteU32(b, v);
        return Put(b, 4);
    }
    Code& Int(int32_t v) {
        uint8_t b[5];
        // The encoder writes at most 5 bytes and returns the count that Put appends.
        return Put(b, QVMOpCode_EncodePushInteger(v, b));
    }
    Code& Real(float v) {
        uint8_t b[5];
        return Put(b, QVMOpCode_EncodePushReal(v, b));
    }
    // The linear search makes repeated names reuse one index, so every "i" maps to the same entry.
    // A new name is appended.
    Code& Id(const std::string& name) {
        uint32_t i = 0;
        while (i < names.size() && names[i] != name) ++i;
        if (i == names.size()) names.push_back(name);
        uint8_t b[5];
        return Put(b, QVMOpCode_EncodePushIdentifier(i, b));
    }
    // This writes the opcode and a zero 4-byte placeholder, 5 bytes in all, and returns the
    // opcode's offset for Land.
    uint32_t Branch(uint8_t op) {
        uint32_t at = Here();
        Op(op).U32(0);
        return at;
    }
    // The offset is relative to the end of the branch. For a branch at 20 and a target at 8, it
    // stores 8 - 25 = -17, wrapped to 0xFFFFFFEF.
    void Land(uint32_t branch, uint32_t target) { QVM_WriteU32(&bytes[branch + 1], target - (branch + 5)); }

    std::vector<uint8_t> File() const {
        std::vector<const char*> ids;
        // The c_str pointers stay valid because names does not change while File runs.
        for (const std::string& s : names) ids.push_back(s.c_str());
        QVMFileSource src{};
        src.tIdentifiers.nCount = int32_t(ids.size());
        src.tIdentifiers.azTexts = ids.data();
        src.pbCode = bytes.data();
        src.nCodeSize = uint32_t(bytes.size());
        std::vector<uint8_t> out(QVMFile_GetSize(src));
        QVMFile_Write(src, out.data(), out.size());
        return out;
    }
};

// i = 0; while (i < kLoops) { <body> i = i + 1; }
template <typename Body>
Code Loop(Body body) {
    Code c;
    // POP drops the value that the assignment leaves on the stack.
    c.Id("i").Op(QVM_OP_PUSH0).Op(QVM_OP_ASSIGN).Op(QVM_OP_POP);
    const uint32_t top = c.Here();
    c.Id("i").Int(kLoops).Op(QVM_OP_LT);
    // BF leaves the loop when the test is false, and its target is filled in once the end is
    // known.
    const uint32_t exit = c.Branch(QVM_OP_BF);
    body(c);
    c.Id("i").Id("i").Op(QVM_OP_PUSH1).Op(QVM_OP_ADD).Op(QVM_OP_ASSIGN).Op(QVM_OP_POP);
    // This backward branch returns to the test.
    c.Land(c.Branch(QVM_OP_BRA), top);
    // The exit lands on the BRK just after the backward branch.
    c.Land(exit, c.Here());
    c.Op(QVM_OP_BRK);
    return c;
}

// These globals are registered as the script variables i, x and n.
int32_t g_i;
double g_x;
int32_t g_n;

// For Take(i, 2.5, "weapon"), this returns i + 2 + 6.
ScriptValue Take(ScriptContext, ScriptArgs* args) {
    char text[32];
    int32_t n = Script_EvalArgInt(args, 0);
    n += int32_t(Script_EvalArgFloat(args, 1));
    n += int32_t(std::strlen(Script_EvalArgString(args, 2, text, sizeof text)));
    return ScriptValue_Int(n);
}

// perIteration: the instructions one loop iteration executes, argument blocks
// included (the machine counts only backward branches and calls).
void RunProgram(benchmark::State& state, const Code& code, int32_t perIteration) {
    Resource_Open();
    Script_Open();
    Script_RegisterInt("i", &g_i);
    Script_RegisterFloat("x", &g_x);
    Script_RegisterInt("n", &g_n);
    Script_RegisterIntFunction("Take", Take, 0, 3);
    const std::vector<uint8_t> file = code.File();
    QVM* vm = QVM_CreateFromBuffer(file.data(), file.size(), 0, 0);
    QVM_SetInstructionBudget(vm, 0);
    // For example, 11 instructions per iteration gives 110,000 per run.
    const uint64_t perRun = uint64_t(perIteration) * kLoops;
    uint64_t total = 0;
    for (auto _ : state) {
        // The same machine is run again from the start on each iteration.
        uint32_t error = QVM_Execute(vm);
        benchmark::DoNotOptimize(error);
        total += perRun;
    }
    // One extra run after timing catches any error and reports the machine's message.
    if (QVM_Execute(vm) != 0) state.SkipWithError(vm->zMessage);
    // kIsRate divides the total by elapsed time, giving instructions per second.
    state.counters["instructions"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
    QVM_Delete(vm);
    Script_Close();
    Resource_Close();
}

void BM_QVM_CountingLoop(benchmark::State& state) {
    // The loop alone costs 11 instructions: 4 for the test and branch, 6 for the increment and 1
    // for the backward branch.
    RunProgram(state, Loop([](Code&) {}), 11);
}
BENCHMARK(BM_QVM_CountingLoop);

// n = (n + i * 3) / 2 - 1; x = x * 0.5 + i / 4.0;
void BM_QVM_MixedArithmetic(benchmark::State& state) {
    RunProgram(state, Loop([](Code& c) {
        c.Id("n").Id("n").Id("i").Int(3).Op(QVM_OP_MUL).Op(QVM_OP_ADD).Int(2).Op(QVM_OP_DIV).Op(QVM_OP_PUSH1);
        c.Op(QVM_OP_SUB).Op(QVM_OP_ASSIGN).Op(QVM_OP_POP);
        c.Id("x").Id("x").Real(0.5f).Op(QVM_OP_MUL).Id("i").Real(4.0f).Op(QVM_OP_DIV).Op(QVM_OP_ADD);
        c.Op(QVM_OP_ASSIGN).Op(QVM_OP_POP);
        // This third statement computes a value and discards it, adding arithmetic without any
        // variable access. The body's 12 + 10 + 8 instructions plus the loop's 11 make 41.
        c.Int(1000).Int(7).Op(QVM_OP_MUL).Int(13).Op(QVM_OP_SHL).Int(5).Op(QVM_OP_XOR).Op(QVM_OP_POP);
    }), 41);
}
BENCHMARK(BM_QVM_MixedArithmetic);

// n = Take(i, 2.5, "..."): each argument is a block the function runs.
void BM_QVM_CallsWithArguments(benchmark::State& state) {
    RunProgram(state, Loop([](Code& c) {
        c.Id("n").Id("Take");
        const uint32_t call = c.Here();
        // The three zero words at call + 5, + 9 and + 13 are later patched with absolute
        // argument-block offsets, unlike Land's relative ones. The 3 matches the three blocks.
        c.Op(QVM_OP_CALL).U32(3).U32(0).U32(0).U32(0);
        // Straight-line execution jumps over the argument blocks, which only the call runs.
        const uint32_t over = c.Branch(QVM_OP_BRA);
        QVM_WriteU32(&c.bytes[call + 5], c.Here());
        c.Id("i").Op(QVM_OP_BRK);
        QVM_WriteU32(&c.bytes[call + 9], c.Here());
        c.Real(2.5f).Op(QVM_OP_BRK);
        QVM_WriteU32(&c.bytes[call + 13], c.Here());
        // The seven bytes are "weapon" and its terminating zero.
        c.Op(QVM_OP_PUSHS).Put(reinterpret_cast<const uint8_t*>("weapon"), 7).Op(QVM_OP_BRK);
        c.Land(over, c.Here());
        // Take's result is assigned to n, which gives 12 instructions plus the loop's 11, 23 in
        // all.
        c.Op(QVM_OP_ASSIGN).Op(QVM_OP_POP);
    }), 23);
}
BENCHMARK(BM_QVM_CallsWithArguments);

}  // namespace
