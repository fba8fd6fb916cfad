// Script loops as level logic, tuning and AI scripts run them: source files
// over registered script variables, compiled to bytecode and run on the
// machine, and the same files run by the interpreter. Each benchmark runs one
// pass of kIterations loop iterations and reports bytecode instructions per
// second (the compiled program's instruction count for both engines) and the
// time of one loop iteration. bench/lua_compare.sh runs the same loops in Lua.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/file.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "script/script.h"

namespace {

constexpr int32_t kIterations = 100000;

int32_t g_i = 0;
int32_t g_n = 0;
int32_t g_s = 0;
double g_x = 0.0;

ScriptValue Next(ScriptContext, ScriptArgs* args) { return ScriptValue_Int(Script_EvalArgInt(args, 0) + 1); }
ScriptValue Abs(ScriptContext, ScriptArgs* args) {
    const int32_t v = Script_EvalArgInt(args, 0);
    return ScriptValue_Int(v < 0 ? -v : v);
}
ScriptValue Max(ScriptContext, ScriptArgs* args) {
    const int32_t a = Script_EvalArgInt(args, 0);
    const int32_t b = Script_EvalArgInt(args, 1);
    return ScriptValue_Int(a > b ? a : b);
}

struct Program {
    const char* name;
    std::string source;
    // Bytecode instructions one loop iteration executes (argument blocks
    // included), as the compiler translates the loop.
    int32_t instructionsPerIteration;
};

const Program kPrograms[] = {
    {"counting", "i = 0;\nwhile (i < " + std::to_string(kIterations) + ") {\n    i = i + 1;\n}\n", 11},
    {"arithmetic", "i = 0; n = 0; x = 0.0;\nwhile (i < " + std::to_string(kIterations) +
                       ") {\n    n = (n + i * 3) / 2 - 1;\n    x = x * 0.5 + i / 4.0;\n    i = i + 1;\n}\n", 33},
    {"call", "i = 0; n = 0;\nwhile (i < " + std::to_string(kIterations) + ") {\n    n = Next(i);\n    i = i + 1;\n}\n", 19},
    // A C function called with a computed argument, and with two.
    {"abs", "i = 0; s = 0;\nwhile (i < " + std::to_string(kIterations) + ") {\n    s = s + abs(i - " +
                std::to_string(kIterations / 2) + ");\n    i = i + 1;\n}\n", 23},
    {"max", "i = 0; s = 0;\nwhile (i < " + std::to_string(kIterations) + ") {\n    s = s + max(i - " +
                std::to_string(kIterations / 2) + ", 7);\n    i = i + 1;\n}\n", 25},
};

// The script language and the file layer over a scratch directory holding the source.
struct Files {
    explicit Files(const Program& program) {
        std::fesetround(FE_TOWARDZERO);
        if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
        File_Open();
        Resource_Open();
        Script_Open();
        Script_RegisterInt("i", &g_i);
        Script_RegisterInt("n", &g_n);
        Script_RegisterInt("s", &g_s);
        Script_RegisterFloat("x", &g_x);
        Script_RegisterIntFunction("Next", Next, 0, 1);
        Script_RegisterIntFunction("abs", Abs, 0, 1);
        Script_RegisterIntFunction("max", Max, 0, 2);
        if (std::FILE* f = std::fopen("loop.qsc", "wb")) {
            std::fputs(program.source.c_str(), f);
            std::fclose(f);
        }
        AppContext_SetUseQVMOnly(0);
    }
    ~Files() {
        Script_Remove("loop.qsc");
        Script_Close();
        Resource_Close();
        File_Close();
        if (chdir("/") == 0) rmdir(dir);
    }
    char dir[32] = "/tmp/loopbenchXXXXXX";
};

void Run(benchmark::State& state, const Program& program, int32_t isQVMUsed) {
    Files files(program);
    const double perRun = double(program.instructionsPerIteration) * kIterations;
    AppContext_SetUseQVMState(isQVMUsed);
    Script* script = Script_New("loop.qsc");
    if (!script) {
        state.SkipWithError("script did not compile");
        return;
    }
    for (auto _ : state) {
        Script_Execute(script);
        benchmark::DoNotOptimize(g_n);
    }
    if (g_i != kIterations) state.SkipWithError("the loop did not run to its end");
    Script_Delete(script);
    const double runs = double(state.iterations());
    state.counters["instr/s"] = benchmark::Counter(runs * perRun, benchmark::Counter::kIsRate);
    state.counters["ns/iter"] =
        benchmark::Counter(runs * kIterations, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Machine_Counting(benchmark::State& state) { Run(state, kPrograms[0], 1); }
void BM_Machine_Arithmetic(benchmark::State& state) { Run(state, kPrograms[1], 1); }
void BM_Machine_Call(benchmark::State& state) { Run(state, kPrograms[2], 1); }
void BM_Machine_Abs(benchmark::State& state) { Run(state, kPrograms[3], 1); }
void BM_Machine_Max(benchmark::State& state) { Run(state, kPrograms[4], 1); }
void BM_Interpreter_Counting(benchmark::State& state) { Run(state, kPrograms[0], 0); }
void BM_Interpreter_Arithmetic(benchmark::State& state) { Run(state, kPrograms[1], 0); }
void BM_Interpreter_Call(benchmark::State& state) { Run(state, kPrograms[2], 0); }
void BM_Interpreter_Abs(benchmark::State& state) { Run(state, kPrograms[3], 0); }
void BM_Interpreter_Max(benchmark::State& state) { Run(state, kPrograms[4], 0); }
BENCHMARK(BM_Machine_Counting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Machine_Arithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Machine_Call)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Machine_Abs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Machine_Max)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpreter_Counting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpreter_Arithmetic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpreter_Call)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpreter_Abs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Interpreter_Max)->Unit(benchmark::kMillisecond);

}  // namespace
