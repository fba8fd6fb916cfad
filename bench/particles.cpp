// World particles on the server: one particle object of 1,000 particles run a
// tick at a time in a world, without a collision callback and with one (each
// particle's path traced every 15 ticks, in one batched query a tick against
// a wall object spanning the world that the paths never cross). Items are
// particles moved; the counters say how many lines a tick traced and how many
// trace queries reached the world a tick (at most one). Any heap allocation
// in the timed loop, or a run that lost its particles, is an error.
#include <benchmark/benchmark.h>

#include <cfenv>

#include "common/world_modules.h"
#include "foundation/memory.h"
#include "foundation/random.h"
#include "presentation/effects/particle2ddyncubeobj.h"
#include "world/worldquery.h"

namespace {

constexpr int32_t kParticles = 1000;
constexpr double kMetre = 4096.0;

int64_t g_traceCalls = 0;
int64_t g_lines = 0;

// A wall spanning the world that every traced line reaches and none crosses.
void* WallTrace(QTask*, void* context) {
    ++g_traceCalls;
    g_lines += static_cast<TraceLinesRequest*>(context)->nLines;
    return nullptr;
}

void CountHit(const Particle2DHit*) {}

struct ParticleScene {
    explicit ParticleScene(bool isTraced) {
        std::fesetround(FE_TOWARDZERO);
        vaq2test::OpenWorldModules();
        Particle2DDynCubeObj_Open();
        world = World_New(1000);
        wallType = QTask_NewQTaskType("BenchWall", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(wallType, QTASK_EVENT_TRACE_LINES, WallTrace);
        wall = QTask_NewFn(nullptr, wallType, nullptr);
        World_InitDynCubeObj(wall);
        const Real64x3 at{0, 0, 0};
        World_RegisterDynCubeObjFirstTimeRadius(world, wall, &at, 4000 * kMetre, DYNCUBEOBJ_REGISTRATION_CLASS);

        const Real32x3 still{0, 0, 0}, grey{64, 64, 64};
        system = Particle2DDynCubeObj_New(nullptr, world, nullptr, &still, &grey, 0.5f * kMetre, 0.5f * kMetre,
                                          100 * kMetre, 0, 1, 0.0f, 0.0f, kParticles, isTraced ? CountHit : nullptr);
        Random random{};
        Random_InitState(&random);
        const Real32x3 up{0, 0, 1};
        for (int32_t i = 0; i < kParticles; ++i) {
            const Real64x3 p{(Random_GetRandomNumberReal32(&random) - 0.5) * 20 * kMetre,
                             (Random_GetRandomNumberReal32(&random) - 0.5) * 20 * kMetre,
                             Random_GetRandomNumberReal32(&random) * 5 * kMetre};
            // Smoke rising at up to 3.7 m/s that never fades out.
            Particle2DDynCubeObj_AddConeParticle(system, &p, &up, 3.0f, 0.0f, 0.03f * kMetre, 1.0f, 0.01f, 0.0f, 1.0f,
                                                 0, INT32_MAX);
        }
    }
    ~ParticleScene() {
        QTask_Delete(system);
        World_RemoveDynCubeObj(world, wall);
        QTask_Delete(wall);
        World_Delete(world);
        QTask_DeleteQTaskType(wallType);
        Particle2DDynCubeObj_Close();
        vaq2test::CloseWorldModules();
        Mem_Close();
    }
    void Tick() { QTask_TriggerQTaskEventNoContext(system, QTASK_EVENT_RUN); }
    int32_t Live() const { return Particle2DDynCubeObj_Get(system)->nParticle; }

    World* world;
    QTaskType wallType;
    QTask* wall;
    QTask* system;
};

void BM_ParticleTick(benchmark::State& state) {
    const bool isTraced = state.range(0) != 0;
    ParticleScene scene(isTraced);
    scene.Tick();  // the first tick places the object in the world
    g_traceCalls = g_lines = 0;
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t ticks = 0;
    for (auto _ : state) {
        scene.Tick();
        ++ticks;
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("particles allocated memory");
    if (scene.Live() != kParticles) state.SkipWithError("particles were lost");
    if (isTraced && (g_lines == 0 || g_traceCalls > ticks)) state.SkipWithError("traces missing or not batched");
    if (!isTraced && g_traceCalls != 0) state.SkipWithError("traced without a callback");
    const double n = static_cast<double>(ticks ? ticks : 1);
    state.SetItemsProcessed(ticks * kParticles);
    state.counters["lines_per_tick"] = static_cast<double>(g_lines) / n;
    state.counters["queries_per_tick"] = static_cast<double>(g_traceCalls) / n;
}
BENCHMARK(BM_ParticleTick)->ArgName("callback")->Arg(0)->Arg(1);

}  // namespace
