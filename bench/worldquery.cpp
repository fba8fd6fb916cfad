// The world's queries over 2,000 objects spread over 2 km × 2 km, each object
// answering as a solid sphere: single 100 m traces, 8-line traces, vertical
// ground probes and lines of sight; the area centred on the world's zero
// planes (aligned:0) or moved into one aligned block by a level origin
// (aligned:1).
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "common/world_modules.h"
#include "query_area.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "script/script.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

using queryarea::Across;
using queryarea::kMetre;
using queryarea::RandomLine;
using queryarea::Uniform;

constexpr int kObjects = 2000;
// Queries are generated before timing and reused in turn, so the loop measures only the query
// itself.
constexpr int kQueries = 1024;  // distinct queries cycled through

// Fraction of the segment where it enters the object's sphere, or -1.
double Enter(const QObj* o, const Real64x3& a, const Real64x3& b) {
    // Solves |a + t(b − a) − centre|² = r² as qa·t² + qb·t + qc = 0 and keeps the smaller root.
    // With a = (0,0,0), b = (10,0,0), a centre at (5,0,0) and r = 1: qa = 100, qb = −100, qc = 24,
    // disc = 400 and t = 0.4, the entry point x = 4.
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const double fx = a.x - o->vPosition.x, fy = a.y - o->vPosition.y, fz = a.z - o->vPosition.z;
    const double qa = dx * dx + dy * dy + dz * dz, qb = 2 * (fx * dx + fy * dy + fz * dz);
    const double qc = fx * fx + fy * fy + fz * fz - static_cast<double>(o->fRadius) * o->fRadius;
    const double disc = qb * qb - 4 * qa * qc;
    // A zero-length segment (qa = 0) or a line passing wide of the sphere (disc < 0) gives no hit.
    if (qa <= 0 || disc < 0) return -1;
    const double t = (-qb - std::sqrt(disc)) / (2 * qa);
    // A negative smaller root, as when the segment starts inside the sphere, also reports no hit.
    return t >= 0 && t <= 1 ? t : -1;
}

// Runs once per candidate object and merges into the shared results, so each line ends up with the
// nearest sphere entry among all the objects tested.
void* TraceHandler(QTask* task, void* context) {
    auto* r = static_cast<TraceLinesRequest*>(context);
    const QObj* o = QObj_Get(task);
    for (int32_t i = 0; i < r->nLines; ++i) {
        const double t = Enter(o, r->ptFrom[i], r->ptTo[i]);
        if (t < 0) continue;
        TraceLinesResult& res = r->ptResults[i];
        const Real64x3& a = r->ptFrom[i];
        const Real64x3& b = r->ptTo[i];
        const double length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        // Keeps an earlier hit that is no farther; on equal distances the first object found wins.
        if (res.isHit && res.fDistance <= t * length) continue;
        res.ptHitObject = task;
        res.isHit = 1;
        res.fDistance = t * length;
        res.vHitPoint = Real64x3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    return nullptr;
}

// Any sphere the segment enters blocks the line of sight; a clear line leaves the request as the
// caller set it.
void* SightHandler(QTask* task, void* context) {
    auto* r = static_cast<LineOfSightRequest*>(context);
    if (Enter(QObj_Get(task), *r->ptFrom, *r->ptTo) >= 0) {
        r->isBlocked = 1;
        r->fVisibility = 0.0f;
    }
    return nullptr;
}

struct QueryWorld {
    explicit QueryWorld(bool isAligned) {
        // Sets the rounding mode before the modules open and the objects register; it stays in
        // force for the rest of the process.
        std::fesetround(FE_TOWARDZERO);
        vaq2test::OpenWorldModules();
        // The type is the size of a DynCubeObj and derives from its type, so the world registers
        // its instances as cube objects, while the three query events below are handled here.
        eTarget = QTask_NewQTaskType("Target", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eTarget, QTASK_EVENT_TRACE_LINES, TraceHandler);
        // Ground probes are answered by the trace handler too, which reads their context as a
        // TraceLinesRequest.
        QTask_LinkQTaskEventHandlerFn(eTarget, QTASK_EVENT_GET_NEXT_Z, TraceHandler);
        QTask_LinkQTaskEventHandlerFn(eTarget, QTASK_EVENT_LINE_OF_SIGHT, SightHandler);
        ptWorld = World_New(3500);
        // A level origin that puts the playing area inside one aligned block
        // keeps the objects standing across x, y or z = 0 (7% of them here)
        // out of the root, where every query would test them.
        if (isAligned) {
            ptWorld->anOrigin[0] = ptWorld->anOrigin[1] = (1 << 23) + (1 << 22);
            ptWorld->anOrigin[2] = 1 << 20;
            ptWorld->isStartValid = 0;
        }
        ptRoot = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        for (int i = 0; i < kObjects; ++i) {
            QTask* t = QTask_NewFn(ptRoot, eTarget, nullptr);
            World_InitDynCubeObj(t);
            // Heights run from 0.5 m to 20.5 m and radii from 0.5 m to 3.5 m.
            const Real64x3 p{Across(), Across(), (0.5 + Uniform() * 20) * kMetre};
            World_RegisterDynCubeObjFirstTimeRadius(ptWorld, t, &p, static_cast<float>((0.5 + Uniform() * 3) * kMetre),
                                                    2);
        }
    }
    // Tear-down order: the world first, while the tasks registered in it still exist, then those
    // tasks, then their type, then the modules and memory.
    ~QueryWorld() {
        World_Delete(ptWorld);
        QTask_Delete(ptRoot);
        QTask_DeleteQTaskType(eTarget);
        vaq2test::CloseWorldModules();
        Mem_Close();
    }
    World* ptWorld;
    QTask* ptRoot;
    QTaskType eTarget;
};

void BM_SingleLineTrace(benchmark::State& state) {
    // Each run builds its own world; a non-zero argument selects the aligned origin.
    QueryWorld w(state.range(0) != 0);
    std::vector<Real64x3> from(kQueries), to(kQueries);
    for (int i = 0; i < kQueries; ++i) RandomLine(&from[i], &to[i]);
    TraceLinesResult result;
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t hits = 0, n = 0;
    for (auto _ : state) {
        const int i = static_cast<int>(n++ % kQueries);
        World_TraceLines(w.ptWorld, &result, &from[i], &to[i], 1, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
        hits += result.isHit;
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("traces allocated memory");
    state.SetItemsProcessed(state.iterations());
    // The fraction of traces that hit any sphere, divided by at least 1 so the counter stays
    // defined when no iteration ran.
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(n ? n : 1);
}
BENCHMARK(BM_SingleLineTrace)->ArgName("aligned")->Arg(0)->Arg(1);

// A weapon's spread or a body's probes: 8 lines from one place in one query.
void BM_EightLineTrace(benchmark::State& state) {
    QueryWorld w(state.range(0) != 0);
    // Query i owns slots 8i to 8i+7, which are passed together as one eight-line call.
    std::vector<Real64x3> from(kQueries * 8), to(kQueries * 8);
    for (int i = 0; i < kQueries; ++i) {
        RandomLine(&from[i * 8], &to[i * 8]);
        for (int k = 1; k < 8; ++k) {
            from[i * 8 + k] = from[i * 8];
            to[i * 8 + k] = Real64x3{to[i * 8].x + (Uniform() - 0.5) * 8 * kMetre,
                                     to[i * 8].y + (Uniform() - 0.5) * 8 * kMetre, to[i * 8].z};
        }
    }
    TraceLinesResult results[8];
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t n = 0;
    for (auto _ : state) {
        const int i = static_cast<int>(n++ % kQueries);
        World_TraceLines(w.ptWorld, results, &from[i * 8], &to[i * 8], 8, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
        benchmark::DoNotOptimize(results);
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("traces allocated memory");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EightLineTrace)->ArgName("aligned")->Arg(0)->Arg(1);

// Ground height under a body: from 10 m up, 20 m down.
void BM_VerticalProbe(benchmark::State& state) {
    QueryWorld w(state.range(0) != 0);
    std::vector<Real64x3> points(kQueries);
    // Probes start 10 m above random points in the area and search down by 20 m, so they reach 10
    // m below z = 0.
    for (Real64x3& p : points) p = Real64x3{Across(), Across(), 10 * kMetre};
    const double depth = -20 * kMetre;
    TraceLinesResult result;
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t n = 0;
    for (auto _ : state) {
        const int i = static_cast<int>(n++ % kQueries);
        World_GetNextZ(w.ptWorld, &result, &points[i], 1, &depth, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
        benchmark::DoNotOptimize(result);
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("probes allocated memory");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VerticalProbe)->ArgName("aligned")->Arg(0)->Arg(1);

void BM_LineOfSight(benchmark::State& state) {
    QueryWorld w(state.range(0) != 0);
    std::vector<Real64x3> from(kQueries), to(kQueries);
    for (int i = 0; i < kQueries; ++i) RandomLine(&from[i], &to[i]);
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t n = 0, clear = 0;
    for (auto _ : state) {
        const int i = static_cast<int>(n++ % kQueries);
        // The call's return value is summed as the count of clear lines, which clear_share then
        // divides by the number of queries.
        clear += World_LineOfSight(w.ptWorld, &from[i], &to[i], QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF, 0xFFFFFFFF,
                                   nullptr);
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("lines of sight allocated memory");
    state.SetItemsProcessed(state.iterations());
    state.counters["clear_share"] = static_cast<double>(clear) / static_cast<double>(n ? n : 1);
}
BENCHMARK(BM_LineOfSight)->ArgName("aligned")->Arg(0)->Arg(1);

}  // namespace
