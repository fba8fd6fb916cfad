// The terrain's samplers on a 1 km terrain of three maps (1024 x 1024 over
// the whole, 512 x 512 over the middle 200 m, 256 x 256 over a 20 m patch):
// the point function at spread points, the bilinear and bicubic height
// samplers, and a full pyramid rebuild.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "common/terrain_scene.h"
#include "common/world_modules.h"
#include "environment/terrain.h"
#include "foundation/file.h"
#include "foundation/resource.h"

namespace {

// World units per metre.
constexpr float kMetre = 4096.0f;
constexpr int kPoints = 4096;

struct Scene {
    QTask* ptTerrain = nullptr;
    std::vector<Real32x2> atPoints;

    // The heightmaps are ordered submaps, then mipmaps, then activation, and all three steps must
    // finish before sampling.
    Scene() {
        File_Open();
        Resource_Open();
        vaq2test::OpenWorldModules();
        Terrain_Open();
        ptTerrain = QTask_NewFn(nullptr, Terrain_GetQTaskType(), nullptr);
        AddMap(1024, 1000.0f);
        AddMap(512, 200.0f);
        AddMap(256, 20.0f);
        Terrain_UpdateSubmaps(ptTerrain);
        Terrain_MakeMipMaps(ptTerrain);
        Terrain_SetActiveHeightmaps(ptTerrain);
        uint32_t seed = 12345;
        for (int i = 0; i < kPoints; ++i) {
            seed = seed * 1664525u + 1013904223u;
            // seed % 10000 / 10000 − 0.5 lies in [−0.5, 0.4999]. Even points therefore fall within
            // ±495 m, inside the 1,000 m map.
            const float x = static_cast<float>(seed % 10000u) / 10000.0f - 0.5f;
            seed = seed * 1664525u + 1013904223u;
            const float y = static_cast<float>(seed % 10000u) / 10000.0f - 0.5f;
            // Half the points in the middle 200 m, where the finer maps are.
            const float span = (i & 1) ? 200.0f : 990.0f;
            atPoints.push_back(Real32x2{x * span * kMetre, y * span * kMetre});
        }
    }
    void AddMap(int32_t size, float metres) {
        vaq2test::AddGeneratedMap(ptTerrain, size, metres, [](int32_t i, int32_t j) {
            // Height depends only on the grid indices, with amplitude 2000 units (about 0.49 m).
            // The same (i, j) gives the same height on every map, whatever its cell size.
            return 2000.0f * std::sin(i * 0.05f) * std::cos(j * 0.07f);
        });
    }
};

// The scene is built on the first call and shared by every benchmark in this file.
Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_VertexFunction(benchmark::State& state) {
    Scene& s = TheScene();
    Terrain_SetActiveHeightmaps(s.ptTerrain);
    size_t k = 0;
    for (auto _ : state) {
        const Real32x2& p = s.atPoints[k++ % kPoints];
        float height;
        Real32x3 normal;
        int32_t index;
        uint8_t material, map;
        Terrain_VertexFunction(&height, &normal, &index, &material, &map, p.x, p.y);
        benchmark::DoNotOptimize(height);
    }
}
BENCHMARK(BM_VertexFunction);

using HeightSamplerFn = float (*)(QTask* terrain, TerrainMap* below, float x, float y);

void BM_SampleHeight(benchmark::State& state, HeightSamplerFn sample) {
    Scene& s = TheScene();
    size_t k = 0;
    for (auto _ : state) {
        const Real32x2& p = s.atPoints[k++ % kPoints];
        // Passing null as the second argument samples without naming a lower map.
        benchmark::DoNotOptimize(sample(s.ptTerrain, nullptr, p.x, p.y));
    }
}
BENCHMARK_CAPTURE(BM_SampleHeight, Bilinear, Terrain_SampleHeightBilinear);
BENCHMARK_CAPTURE(BM_SampleHeight, Bicubic, Terrain_SampleHeightBicubic);

// Each iteration rebuilds the whole pyramid of the shared scene.
void BM_MakeMipMaps(benchmark::State& state) {
    Scene& s = TheScene();
    for (auto _ : state) Terrain_MakeMipMaps(s.ptTerrain);
}
BENCHMARK(BM_MakeMipMaps)->Unit(benchmark::kMillisecond);

}  // namespace
