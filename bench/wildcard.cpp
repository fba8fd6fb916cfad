// Matcher costs: token patterns at the start of a line, a file wildcard, and
// the worst case a hostile pattern can cost before the step budget stops it.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/wildcard.h"

namespace {

void BM_TokenPatterns(benchmark::State& state) {
    static WildcardNFA patterns[3];
    const char* texts[] = {"[a-zA-Z][a-zA-Z0-9_.]*", "-?[0-9]+/.[0-9]+", "[ \\t\\n\\r]+"};
    for (int i = 0; i < 3; ++i) Wildcard_CreateNFA(patterns[i].atNode, patterns[i].atClass, texts[i]);
    const char* line = "Player.SetHealthLevel 100.25 ; comment";
    for (auto _ : state) {
        int32_t end = 0;
        for (const WildcardNFA& p : patterns)
            benchmark::DoNotOptimize(Wildcard_MatchNFA(&end, nullptr, line, p.atNode, p.atClass, 0));
    }
}
BENCHMARK(BM_TokenPatterns);

void BM_FileWildcard(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Wildcard_MatchSimple(nullptr, nullptr, "*.qsc", "levels/harbour_night.qsc", 1));
}
BENCHMARK(BM_FileWildcard);

void BM_StepBudgetExhausted(benchmark::State& state) {
    const std::string text(400, 'a');
    for (auto _ : state)
        benchmark::DoNotOptimize(Wildcard_Match(nullptr, nullptr, ".*.*.*.*.*.*.*.*.*.*x", text.c_str(), 0));
}
BENCHMARK(BM_StepBudgetExhausted);

}  // namespace
