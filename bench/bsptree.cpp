// Nearest-hit and first-hit queries on BSP trees of about 10,000 triangles,
// built as the build's driver does: 834 generated boxes (10,008 triangles)
// of 1 to 3 m scattered over 400 m × 400 m and 20 m up, and a rolling ground
// of 71 × 71 quads (10,082 triangles) over the same area. 100 m lines,
// slightly sloped, from random points 0 to 20 m up. Items per second are
// queries per second; any heap allocation is an error.
#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

#include "common/bsp_scene.h"
#include "query_area.h"
#include "world/bsp/bsptreedyncubeobj.h"

namespace {

using queryarea::kMetre;
using queryarea::Uniform;

constexpr double kArea = 400.0 * kMetre;
constexpr int32_t kLines = 1024;
constexpr int32_t kGround = 71;

// Heights of a few metres in gentle waves.
void Ground(std::vector<Real64x3>* positions, std::vector<int32_t>* indices, std::vector<Real32x3>* normals) {
    const double step = kArea / kGround;
    for (int32_t j = 0; j <= kGround; ++j)
        for (int32_t i = 0; i <= kGround; ++i) {
            const double x = -kArea / 2 + i * step, y = -kArea / 2 + j * step;
            const double z = (std::sin(x / (37 * kMetre)) + std::cos(y / (23 * kMetre))) * 3 * kMetre + 8 * kMetre;
            positions->push_back(Real64x3{x, y, z});
        }
    for (int32_t j = 0; j < kGround; ++j)
        for (int32_t i = 0; i < kGround; ++i) {
            const int32_t a = j * (kGround + 1) + i, b = a + 1, c = a + kGround + 1, d = c + 1;
            for (int32_t k : {a, b, d, a, d, c}) indices->push_back(k);
            normals->push_back(Real32x3{0, 0, 1});
            normals->push_back(Real32x3{0, 0, 1});
        }
}

struct Scene {
    BspTree tree{};
    std::vector<Real64x3> from, to;
    explicit Scene(bool isGround) {
        std::vector<Real64x3> positions;
        std::vector<int32_t> indices;
        std::vector<Real32x3> normals;
        if (isGround) {
            Ground(&positions, &indices, &normals);
        } else {
            bspscene::Triangles boxes;
            bspscene::AddBoxes(&boxes, Uniform);
            positions = std::move(boxes.positions);
            indices = std::move(boxes.indices);
            normals = std::move(boxes.normals);
        }
        std::vector<uint8_t> materials(normals.size(), 1);
        // As the build's driver does it: ranked both ways, the smaller tree kept.
        BspTreeDynCubeObj_BuildFromTriangles(&tree, static_cast<int32_t>(positions.size()), positions.data(),
                                             static_cast<int32_t>(indices.size()), indices.data(), materials.data(),
                                             normals.data());
        for (int32_t l = 0; l < kLines; ++l) {
            const double angle = Uniform() * REAL64_2PI_NEAREST;
            const Real64x3 a{(Uniform() - 0.5) * kArea, (Uniform() - 0.5) * kArea, Uniform() * 20.0 * kMetre};
            from.push_back(a);
            to.push_back(Real64x3{a.x + std::cos(angle) * 100 * kMetre, a.y + std::sin(angle) * 100 * kMetre,
                                  a.z + (Uniform() - 0.5) * 4 * kMetre});
        }
    }
    ~Scene() { BspTreeDynCubeObj_Reset(&tree); }
};

Scene& TheScene(bool isGround) {
    static Scene boxes(false), ground(true);
    return isGround ? ground : boxes;
}

template <void (*Query)(const BspTree*, const Real64x3*, const Real64x3*, TraceLinesResult*), bool isGround>
void Run(benchmark::State& state) {
    Scene& s = TheScene(isGround);
    TraceLinesResult result{};
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t hits = 0, n = 0;
    for (auto _ : state) {
        const size_t i = static_cast<size_t>(n++ % kLines);
        Query(&s.tree, &s.from[i], &s.to[i], &result);
        hits += result.isHit;
    }
    queryarea::Report(state, blocks, hits, n, "queries allocated memory");
    if (s.tree.nNodes < 2 || (n >= kLines && hits == 0)) state.SkipWithError("the tree is empty or no line met it");
    state.counters["nodes"] = s.tree.nNodes;
}

void BM_BspNearestHitBoxes(benchmark::State& state) { Run<BspTreeDynCubeObj_FindLineIntersection2, false>(state); }
void BM_BspFirstHitBoxes(benchmark::State& state) { Run<BspTreeDynCubeObj_FindLineIntersection1, false>(state); }
void BM_BspNearestHitGround(benchmark::State& state) { Run<BspTreeDynCubeObj_FindLineIntersection2, true>(state); }
void BM_BspFirstHitGround(benchmark::State& state) { Run<BspTreeDynCubeObj_FindLineIntersection1, true>(state); }

}  // namespace

BENCHMARK(BM_BspNearestHitBoxes);
BENCHMARK(BM_BspFirstHitBoxes);
BENCHMARK(BM_BspNearestHitGround);
BENCHMARK(BM_BspFirstHitGround);
