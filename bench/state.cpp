// One state-machine run per human per tick: the signal handler, two four-step
// double-tap sequences and the state function.
#include <benchmark/benchmark.h>

#include "foundation/state.h"

namespace {

uint32_t Signal(State* state, void* context) {
    // A tap every eight runs on alternating inputs, so both sequences advance.
    uint32_t& tick = *static_cast<uint32_t*>(context);
    ++tick;
    state->bStateSignal = (tick & 4) ? ((tick & 8) ? 0x200u : 0x80000u) : 0u;
    return state->bStateSignal;
}

int32_t Stand(State*, void*) { return 0; }

const StateFn States[] = {Stand};
const StateSequenceStep DoubleFire[] = {{1, 0, 0x200}, {0, 6, 0x200}, {1, 6, 0x200}, {0, 6, 0x200}};
const StateSequenceStep DoubleChange[] = {{1, 0, 0x80000}, {0, 6, 0x80000}, {1, 6, 0x80000}, {0, 6, 0x80000}};
const StateSequence Sequences[] = {{4, DoubleFire}, {4, DoubleChange}};

void BM_StateRunTwoSequences(benchmark::State& bench) {
    State state;
    State_Init(&state, Signal, States, nullptr, 0, 2, Sequences);
    uint32_t tick = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(State_Run(&state, &tick));
        benchmark::DoNotOptimize(state.nStateCompletedSequence);
    }
}
BENCHMARK(BM_StateRunTwoSequences);

}  // namespace
