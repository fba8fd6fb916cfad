// The playing area of the world-query benchmarks: 2 km × 2 km, a repeatable
// random stream, and the 100 m lines the traces and lines of sight use.
#pragma once
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/memory.h"
#include "foundation/real.h"
#include "world/worldquery.h"

namespace queryarea {

constexpr double kMetre = 4096.0;
constexpr double kSide = 2000.0 * kMetre;

inline uint32_t nSeed = 7;
inline double Uniform() {
    nSeed = nSeed * 1664525u + 1013904223u;
    return static_cast<double>(nSeed >> 8) / static_cast<double>(1u << 24);
}
inline double Across() { return Uniform() * kSide - kSide / 2; }

// A 100 m line in a random horizontal direction, slightly sloped, 1.5 m up.
inline void RandomLine(Real64x3* from, Real64x3* to) {
    const double angle = Uniform() * REAL64_2PI_NEAREST;
    *from = Real64x3{Across(), Across(), 1.5 * kMetre};
    *to = Real64x3{from->x + std::cos(angle) * 100 * kMetre, from->y + std::sin(angle) * 100 * kMetre,
                   from->z + (Uniform() - 0.5) * 4 * kMetre};
}

// The timed loops: one query per iteration, cycling through the prepared
// lines or points, with the hit share reported and any heap allocation an
// error.
inline void Report(benchmark::State& state, int32_t blocks, int64_t hits, int64_t n, const char* what) {
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError(what);
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(n ? n : 1);
}

inline void RunTraces(benchmark::State& state, World* world, const std::vector<Real64x3>& from,
                      const std::vector<Real64x3>& to, uint32_t mask) {
    TraceLinesResult result;
    const int32_t blocks = Mem_GetCurrentAllocations();
    const int64_t count = static_cast<int64_t>(from.size());
    int64_t hits = 0, n = 0;
    for (auto _ : state) {
        const size_t i = static_cast<size_t>(n++ % count);
        World_TraceLines(world, &result, &from[i], &to[i], 1, QTASK_EVENT_NULL, nullptr, mask);
        hits += result.isHit;
    }
    Report(state, blocks, hits, n, "traces allocated memory");
}

inline void RunProbes(benchmark::State& state, World* world, const std::vector<Real64x3>& points, double depth,
                      uint32_t mask) {
    TraceLinesResult result;
    const int32_t blocks = Mem_GetCurrentAllocations();
    const int64_t count = static_cast<int64_t>(points.size());
    int64_t hits = 0, n = 0;
    for (auto _ : state) {
        const size_t i = static_cast<size_t>(n++ % count);
        World_GetNextZ(world, &result, &points[i], 1, &depth, QTASK_EVENT_NULL, nullptr, mask);
        hits += result.isHit;
    }
    Report(state, blocks, hits, n, "probes allocated memory");
}

}  // namespace queryarea
