// Script files as AI and level scripts use them: compiled once, then run many
// times from bytecode; the same script interpreted (parsed again on every run)
// for comparison; and the compilation of a source to bytecode.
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

int32_t g_i = 0;
int32_t g_sum = 0;
double g_health = 75.0;

const char* const kSource =
    "g_sum = 0; g_i = 0;\n"
    "while (g_i < 20) {\n"
    "    if (g_i & 1) g_sum = g_sum + g_i * 3; else if (g_health < 50.0) g_sum = g_sum - 1; else g_sum = g_sum + 1;\n"
    "    g_i = g_i + 1;\n"
    "}\n";

// The script language and the file layer over a scratch directory holding the source.
struct Files {
    Files() {
        std::fesetround(FE_TOWARDZERO);
        if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
        File_Open();
        Resource_Open();
        Script_Open();
        Script_RegisterInt("g_i", &g_i);
        Script_RegisterInt("g_sum", &g_sum);
        Script_RegisterFloat("g_health", &g_health);
        if (std::FILE* f = std::fopen("bench.qsc", "wb")) {
            std::fputs(kSource, f);
            std::fclose(f);
        }
        AppContext_SetUseQVMOnly(0);
    }
    ~Files() {
        Script_Remove("bench.qsc");
        Script_Close();
        Resource_Close();
        File_Close();
        if (chdir("/") == 0) rmdir(dir);
    }
    char dir[32] = "/tmp/scriptbenchXXXXXX";
};

void Run(benchmark::State& state, int32_t isQVMUsed) {
    Files files;
    AppContext_SetUseQVMState(isQVMUsed);
    Script* script = Script_New("bench.qsc");
    if (!script) {
        state.SkipWithError("script did not open");
        return;
    }
    for (auto _ : state) {
        Script_Execute(script);
        benchmark::DoNotOptimize(g_sum);
    }
    Script_Delete(script);
}

void BM_RunBytecode(benchmark::State& state) { Run(state, 1); }
BENCHMARK(BM_RunBytecode);

void BM_RunInterpreted(benchmark::State& state) { Run(state, 0); }
BENCHMARK(BM_RunInterpreted);

void BM_Compile(benchmark::State& state) {
    Files files;
    for (auto _ : state) benchmark::DoNotOptimize(Script_Compile("bench.qsc"));
}
BENCHMARK(BM_Compile);

}  // namespace
