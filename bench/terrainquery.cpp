// The terrain's answers to the world's queries with the terrain bit alone
// (0x80000000), on a terrain of one 512 x 512 map over 512 m with a
// 128 x 128 map over its middle 32 m: ground probes from 10 m above down
// 20 m, and 100 m traces sloping from 2-4 m above the ground to 4 m below
// to 2 m above. Half of each start in the middle, over the finer map.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "common/terrain_scene.h"
#include "query_area.h"
#include "common/world_modules.h"
#include "environment/discardtask.h"
#include "environment/terrain.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

constexpr double kMetre = 4096.0;
constexpr int kQueries = 4096;  // distinct queries cycled through
constexpr uint32_t kTerrainMask = 0x80000000u;

uint32_t g_seed = 99;
double Uniform() {
    g_seed = g_seed * 1664525u + 1013904223u;
    return static_cast<double>(g_seed >> 8) / static_cast<double>(1u << 24);
}

// A start anywhere within 250 m of the centre, or within 15 m for odd i.
Real64x3 Start(int i, double z) {
    const double span = (i & 1) ? 30.0 : 500.0;
    return Real64x3{(Uniform() - 0.5) * span * kMetre, (Uniform() - 0.5) * span * kMetre, z};
}

struct Scene {
    World* ptWorld = nullptr;
    QTask* ptTerrain = nullptr;

    Scene() {
        File_Open();
        Resource_Open();
        vaq2test::OpenWorldModules();
        DiscardTask_Open();
        Terrain_Open();
        ptWorld = World_New(3500);
        World_ptActiveWorld = ptWorld;
        ptTerrain = QTask_NewFn(nullptr, Terrain_GetQTaskType(), nullptr);
        AddMap(512, 512.0f);
        AddMap(128, 32.0f);
        Terrain_UpdateSubmaps(ptTerrain);
        Terrain_MakeMipMaps(ptTerrain);
        Terrain_SetActiveHeightmaps(ptTerrain);
    }
    void AddMap(int32_t size, float metres) {
        const float cell = metres / static_cast<float>(size);
        vaq2test::AddGeneratedMap(ptTerrain, size, metres, [cell](int32_t i, int32_t j) {
            return 2.0f * 4096.0f * std::sin(static_cast<float>(i) * cell * 0.05f) *
                   std::cos(static_cast<float>(j) * cell * 0.07f);
        });
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_TerrainProbe(benchmark::State& state) {
    Scene& s = TheScene();
    std::vector<Real64x3> points(kQueries);
    for (int i = 0; i < kQueries; ++i) points[i] = Start(i, 10 * kMetre);
    const double depth = -20 * kMetre;
    queryarea::RunProbes(state, s.ptWorld, points, depth, kTerrainMask);
}
BENCHMARK(BM_TerrainProbe);

void BM_TerrainTrace(benchmark::State& state) {
    Scene& s = TheScene();
    std::vector<Real64x3> from(kQueries), to(kQueries);
    for (int i = 0; i < kQueries; ++i) {
        from[i] = Start(i, (2 + Uniform() * 2) * kMetre);
        const double angle = Uniform() * REAL64_2PI_NEAREST;
        to[i] = Real64x3{from[i].x + std::cos(angle) * 100 * kMetre, from[i].y + std::sin(angle) * 100 * kMetre,
                         (Uniform() * 6 - 4) * kMetre};
    }
    queryarea::RunTraces(state, s.ptWorld, from, to, kTerrainMask);
}
BENCHMARK(BM_TerrainTrace);

}  // namespace
