// The server's start-up chain opened and closed on the sample data, as every
// server start and every test of the whole game does: each module registers
// its task types and events and links its handlers. Counters: the types and
// events registered.
#include <benchmark/benchmark.h>

#include "common/chain_fixture.h"
#include "common/test_support.h"
#include "foundation/qtask.h"

namespace {

void BM_OpenAndCloseTheStartUpChain(benchmark::State& state) {
    vaq2test::TempDir dir;
    vaq2test::ScopedCwd cwd(dir.path());
    if (!vaq2test::InstallSampleData(dir.path())) {
        state.SkipWithError("the sample data is not built");
        return;
    }
    int32_t types = 0;
    int32_t events = 0;
    for (auto _ : state) {
        vaq2test::OpenChain();
        types = QTask_EnumerateQTaskTypes(nullptr, nullptr);
        events = QTask_EnumerateQTaskEvents(nullptr, nullptr);
        vaq2test::CloseChain();
    }
    if (types < 100) state.SkipWithError("the chain registered almost no task types");
    state.counters["types"] = types;
    state.counters["events"] = events;
}
BENCHMARK(BM_OpenAndCloseTheStartUpChain)->Unit(benchmark::kMillisecond);

}  // namespace
