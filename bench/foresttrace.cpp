// A forest through the world's queries: 5,000 trunks (1 m × 1 m × 8 m) spread
// over 300 m × 300 m, asked by single 100 m traces, vertical ground probes and
// lines of sight that start and end inside the forest, with the forest group
// in the mask. Items per second are queries per second.
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "common/forest_world.h"
#include "foundation/memory.h"
#include "query_area.h"
#include "world/worldquery.h"

namespace {

using queryarea::kMetre;
using queryarea::Uniform;

constexpr int kTrees = 5000;
constexpr float kArea = 300.0f;
constexpr int kQueries = 1024;  // distinct queries cycled through

double Inside() { return (Uniform() - 0.5) * (kArea - 2) * kMetre; }

struct Woods {
    Woods() {
        std::fesetround(FE_TOWARDZERO);
        queryarea::nSeed = 13;  // the same queries in every case
        w.Plant(MkForest_Scatter(kTrees, kArea * static_cast<float>(kMetre), 5, 0.0f), kArea);
    }
    // A 100 m line from a point inside, in a random horizontal direction,
    // 1.5 m up, shortened to stay inside the square.
    void Line(Real64x3* from, Real64x3* to) {
        const double angle = Uniform() * REAL64_2PI_NEAREST;
        const double half = (kArea / 2 - 1) * kMetre;
        *from = Real64x3{Inside(), Inside(), 1.5 * kMetre};
        double length = 100 * kMetre;
        const double dx = std::cos(angle), dy = std::sin(angle);
        for (const double d : {dx, dy}) {
            const double start = d == dx ? from->x : from->y;
            if (d > 0) length = std::fmin(length, (half - start) / d);
            if (d < 0) length = std::fmin(length, (-half - start) / d);
        }
        *to = Real64x3{from->x + dx * length, from->y + dy * length, from->z};
    }
    vaq2test::ForestWorld w;
};

void BM_ForestTrace(benchmark::State& state) {
    Woods woods;
    std::vector<Real64x3> from(kQueries), to(kQueries);
    for (int i = 0; i < kQueries; ++i) woods.Line(&from[i], &to[i]);
    queryarea::RunTraces(state, woods.w.ptWorld, from, to, Forest_GetQTaskGroup());
}
BENCHMARK(BM_ForestTrace);

// Ground height: from 10 m up, 20 m down.
void BM_ForestProbe(benchmark::State& state) {
    Woods woods;
    std::vector<Real64x3> points(kQueries);
    for (Real64x3& p : points) p = Real64x3{Inside(), Inside(), 10 * kMetre};
    queryarea::RunProbes(state, woods.w.ptWorld, points, -20 * kMetre, Forest_GetQTaskGroup());
}
BENCHMARK(BM_ForestProbe);

void BM_ForestLineOfSight(benchmark::State& state) {
    Woods woods;
    std::vector<Real64x3> from(kQueries), to(kQueries);
    for (int i = 0; i < kQueries; ++i) woods.Line(&from[i], &to[i]);
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t n = 0, clear = 0;
    for (auto _ : state) {
        const int i = static_cast<int>(n++ % kQueries);
        clear += World_LineOfSight(woods.w.ptWorld, &from[i], &to[i], QTASK_EVENT_NULL, nullptr,
                                   Forest_GetQTaskGroup(), 0xFFFFFFFF, nullptr);
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("lines of sight allocated memory");
    state.SetItemsProcessed(state.iterations());
    state.counters["clear_share"] = static_cast<double>(clear) / static_cast<double>(n ? n : 1);
}
BENCHMARK(BM_ForestLineOfSight);

}  // namespace
