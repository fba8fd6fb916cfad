// Per-cycle work of the process shell.
#include <benchmark/benchmark.h>

#include "foundation/pc_real.h"
#include "foundation/timer.h"

namespace {

// The IEEE state is set before the loop so the first check already sees it. Each iteration then
// checks the state and sets it again.
void BM_RoundingCheckAndSet(benchmark::State& state) {
    Real_SetFPUStateIEEE();
    for (auto _ : state) {
        Real_CheckFPUState();
        Real_SetFPUStateIEEE();
    }
}
BENCHMARK(BM_RoundingCheckAndSet);

void BM_TimerRead(benchmark::State& state) {
    // The timer is opened before the first read.
    Timer_Open();
    for (auto _ : state) benchmark::DoNotOptimize(Timer_Read());
}
BENCHMARK(BM_TimerRead);

}  // namespace
