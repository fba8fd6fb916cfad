// Speed of the assembler: the fixed cost of one assembly, and the throughput
// on assembly text laid out as the script compiler writes it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "foundation/file.h"
#include "foundation/resource.h"
#include "script/qvmasm.h"
#include "script/script.h"

namespace {

void CountError(const char*, void* context) { ++*static_cast<int*>(context); }

// Assembles `text` (published as a memory resource) once per iteration, in a
// scratch directory.
void AssembleText(benchmark::State& state, const std::string& text) {
    char dir[] = "/tmp/qvmasmbenchXXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) {
        state.SkipWithError("no scratch directory");
        return;
    }
    File_Open();
    Resource_Open();
    Script_Open();
    int errors = 0;
    QVMAsm_SetErrorCallback(CountError, &errors);
    Resource_NewROMResource("bench.qas", int32_t(text.size()), text.data());
    for (auto _ : state) benchmark::DoNotOptimize(QVMAsm_Assemble("bench.qvm", "bench.qas", nullptr));
    if (errors) state.SkipWithError("assembly failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    Resource_DeleteROMResource("bench.qas");
    Script_Close();
    Resource_Close();
    File_Close();
    std::remove("bench.qvm");
    if (chdir("/") == 0) rmdir(dir);
}

void BM_QVMAsm_Empty(benchmark::State& state) { AssembleText(state, "BRK\n"); }
BENCHMARK(BM_QVMAsm_Empty)->Unit(benchmark::kMillisecond);

// Statements, calls with argument blocks and loops, as compiled scripts look.
void BM_QVMAsm_CompiledScript(benchmark::State& state) {
    std::string text;
    char line[256];
    for (int i = 0; i < 500; ++i) {
        std::snprintf(line, sizeof line,
                      "  PUSHII  Door%d.isOpen\n  PUSH     %d\n  PUSHF    %d.250000\n  ADD\n  ASSIGN\n  POP\n"
                      "  PUSHII  Print\n  CALL     (L%da, L%db)\n  BRA      L%dc\n"
                      "L%da:\n  PUSHSI   \"door %d\\topen\"\n  BRK\nL%db:\n  PUSH     %d\n  BRK\nL%dc:\n  POP\n",
                      i, i * 977, i, i, i, i, i, i, i, i * 31, i);
        text += line;
    }
    text += "  BRK\n";
    AssembleText(state, text);
}
BENCHMARK(BM_QVMAsm_CompiledScript)->Unit(benchmark::kMillisecond);

}  // namespace
