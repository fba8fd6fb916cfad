// The under-water test against a 40 m water with four wave layers and five
// ripples: points spread over the square from 2 m below to 1 m above its
// level, a quarter of them inside the ripples' rings. Any heap allocation
// during the run fails the benchmark.
#include <benchmark/benchmark.h>

#include <vector>

#include "common/world_modules.h"
#include "environment/water.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "game/flow.h"

namespace {

// World units per metre, so the ±20 m square spans ±81920 units and the 3 m height band spans
// 12288 units.
constexpr double kMetre = 4096.0;
constexpr int kPoints = 4096;

// A linear congruential generator with a fixed seed, so every run builds the same point set; the
// top 24 bits of the state divided by 2^24 give a value in [0, 1), the largest being (2^24 − 1) /
// 2^24.
uint32_t g_seed = 7;
double Uniform() {
    g_seed = g_seed * 1664525u + 1013904223u;
    return static_cast<double>(g_seed >> 8) / static_cast<double>(1u << 24);
}

// Built once through TheScene, so module opening, the 75 water ticks and the point generation all
// stay outside the timed loop.
struct Scene {
    Water* ptWater = nullptr;
    std::vector<Real64x3> atPoints;

    Scene() {
        vaq2test::OpenWorldModules();
        Water_Open();
        // Set to a fixed value before the water task is created and run, so whatever the water
        // reads from it is the same on every run.
        Timer_nTicks = 1234;
        QTask* task = QTask_NewFn(nullptr, Water_GetQTaskType(), nullptr);
        // The cast relies on the QTask sitting at the start of the Water object.
        ptWater = reinterpret_cast<Water*>(task);
        ptWater->fSize = 20.0f;
        ptWater->fPhaseOffset = 40.0f * 4096.0f;
        // Each row holds frequency, amplitude, speed and angle, in the order they are assigned
        // below.
        const float layers[4][4] = {{8, 0.2f, 1, 30}, {5, 0.1f, 2, 100}, {13, 0.3f, 0.5f, 200}, {3, 0.05f, 3, 290}};
        for (const auto& l : layers) {
            QTask* child = QTask_NewFn(task, WaterLayer_GetQTaskType(), nullptr);
            auto* layer = reinterpret_cast<WaterLayer*>(child);
            layer->fFrequency = l[0];
            layer->fAmplitude = l[1];
            layer->fSpeed = l[2];
            layer->fAngle = l[3];
            // Derives the layer's internal data from the four fields, so it has to follow their
            // assignment.
            WaterLayer_UpdateInternalDataHandler(child, nullptr);
        }
        const double centres[5][2] = {{-10, -10}, {10, -10}, {0, 0}, {-10, 10}, {10, 10}};
        for (const auto& c : centres) {
            // Centres are in metres and are scaled here, so (-10, -10) becomes (-40960, -40960) at
            // z = 0.
            const Real64x3 centre{c[0] * kMetre, c[1] * kMetre, 0};
            Water_AddWave(ptWater, &centre, 409.6f, 8 * 4096.0f, 0.0f);
        }
        // Let the rings grow to half their radius.
        for (int k = 0; k < 75; ++k) Water_RunHandler(task);
        for (int i = 0; i < kPoints; ++i) {
            // (i & 3) is zero for every fourth index, so a quarter of the points fall in an 8 m
            // square around the origin and the rest in the full 40 m square.
            const double span = (i & 3) ? 40.0 : 8.0;
            const double x = (Uniform() - 0.5) * span * kMetre, y = (Uniform() - 0.5) * span * kMetre;
            // Uniform() * 3 − 2 lies in [−2, 1), which puts z between 2 m below and 1 m above the
            // level.
            atPoints.push_back(Real64x3{x, y, (Uniform() * 3.0 - 2.0) * kMetre});
        }
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_IsUnderWater(benchmark::State& state) {
    Scene& s = TheScene();
    // The allocation count is taken after the scene exists, so only allocations made inside the
    // timed loop change it.
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t wet = 0, n = 0;
    for (auto _ : state) {
        float depth;
        int32_t index;
        wet += Water_IsUnderWater(&depth, &s.atPoints[static_cast<size_t>(n++ % kPoints)], &index);
        benchmark::DoNotOptimize(depth);
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("the test allocated memory");
    state.SetItemsProcessed(n);
    // The fraction of queried points that were under water, with zero used when no iteration ran.
    state.counters["under_water"] = n ? static_cast<double>(wet) / static_cast<double>(n) : 0.0;
}
BENCHMARK(BM_IsUnderWater);

}  // namespace
