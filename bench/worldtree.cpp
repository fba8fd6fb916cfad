// Objects moving through the world's cube tree: 2,000 objects spread over
// 2 km × 2 km, every one moving every tick at up to running speed.
#include <benchmark/benchmark.h>

#include <cfenv>
#include <vector>

#include "common/world_modules.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "script/script.h"
#include "world/dyncubeobj.h"
#include "world/world.h"

namespace {

constexpr double kMetre = 4096.0;
// The side of the square area; positions range over ±kSide / 2, which is ±1000 m.
constexpr double kSide = 2000.0 * kMetre;
constexpr int kObjects = 2000;

// Each mover keeps its own position and velocity; the world learns of a new position only through
// the move call.
struct Mover {
    QTask* ptTask;
    Real64x3 vPosition;
    double fVx, fVy;
};

struct WorldSystem {
    // The node count comes from the benchmark argument and sizes the world's node pool.
    explicit WorldSystem(int32_t nodes) {
        vaq2test::OpenWorldModules();
        ptWorld = World_New(nodes);
        ptRoot = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    ~WorldSystem() {
        World_Delete(ptWorld);
        QTask_Delete(ptRoot);
        vaq2test::CloseWorldModules();
        Mem_Close();
    }
    World* ptWorld;
    QTask* ptRoot;
};

// The same linear congruential generator, with its own seed, so the layout repeats from run to
// run.
uint32_t g_seed = 1;
double Uniform() {
    g_seed = g_seed * 1664525u + 1013904223u;
    return static_cast<double>(g_seed >> 8) / static_cast<double>(1u << 24);
}

void BM_MoveEveryObjectEveryTick(benchmark::State& state) {
    std::fesetround(FE_TOWARDZERO);
    WorldSystem sys(static_cast<int32_t>(state.range(0)));
    std::vector<Mover> movers(kObjects);
    // Running speed spread over 30 ticks: 6 × 4096 / 30 = 819.2 units per tick.
    const double speed = 6.0 * kMetre / 30.0;  // per tick
    for (Mover& m : movers) {
        m.ptTask = QTask_NewFn(sys.ptRoot, DynCubeObj_GetQTaskType(), nullptr);
        World_InitDynCubeObj(m.ptTask);
        // x and y lie within ±1000 m, and z lies between 0 and 50 m.
        m.vPosition = Real64x3{Uniform() * kSide - kSide / 2, Uniform() * kSide - kSide / 2, Uniform() * 50 * kMetre};
        m.fVx = (Uniform() * 2 - 1) * speed;
        m.fVy = (Uniform() * 2 - 1) * speed;
        World_RegisterDynCubeObjFirstTimeRadius(sys.ptWorld, m.ptTask, &m.vPosition, 0.5f * kMetre, 2);
    }
    const int32_t blocks = Mem_GetCurrentAllocations();
    for (auto _ : state) {
        for (Mover& m : movers) {
            m.vPosition.x += m.fVx;
            m.vPosition.y += m.fVy;
            // The velocity flips once an object is past an edge, but the position is not clamped.
            // For example, x at 999.9 m with vx = 0.2 m reaches 1000.1 m, flips, and returns to
            // 999.9 m on the next tick.
            if (m.vPosition.x < -kSide / 2 || m.vPosition.x > kSide / 2) m.fVx = -m.fVx;
            if (m.vPosition.y < -kSide / 2 || m.vPosition.y > kSide / 2) m.fVy = -m.fVy;
            World_MoveDynCubeObjRadius(sys.ptWorld, m.ptTask, &m.vPosition, 0.5f * kMetre);
        }
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("moves allocated memory");
    // Each iteration moves every object once.
    state.SetItemsProcessed(state.iterations() * kObjects);
    // Capacity minus the pool's free blocks gives the nodes in use when the run ends.
    state.counters["nodes"] = static_cast<double>(sys.ptWorld->nNodeCapacity -
                                                  MemPool_GetFreeBlocks(&sys.ptWorld->tNodePool));
}
// The game's 3500 nodes do not hold 2,000 scattered objects at their smallest
// cubes (the pool runs out and objects stay higher up); 40,000 do.
BENCHMARK(BM_MoveEveryObjectEveryTick)->Arg(3500)->Arg(40000);

}  // namespace
