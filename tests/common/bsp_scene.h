// The scene of the BSP tree benchmark, shared with the test that checks the
// tree's answers against every triangle: 834 boxes of 1 to 3 m scattered over
// 400 m × 400 m and 20 m up (10,008 triangles), drawn from the caller's
// random stream, and the build's ranking, sorting and insertion.
#pragma once
#include <cstdint>
#include <vector>

#include "world/bsp/bsptreedyncubeobj.h"

namespace bspscene {

constexpr double kMetre = 4096.0;
constexpr double kArea = 400.0 * kMetre;
constexpr int32_t kBoxes = 834;

struct Triangles {
    std::vector<Real64x3> positions;
    std::vector<int32_t> indices;
    std::vector<Real32x3> normals;
};

// uniform() gives [0, 1).
template <typename Uniform>
void AddBoxes(Triangles* t, Uniform uniform) {
    const int32_t quads[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    const Real32x3 outward[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int32_t b = 0; b < kBoxes; ++b) {
        const double cx = (uniform() - 0.5) * kArea, cy = (uniform() - 0.5) * kArea;
        const double cz = uniform() * 20.0 * kMetre, half = (0.5 + uniform()) * kMetre;
        const int32_t first = static_cast<int32_t>(t->positions.size());
        for (int32_t i = 0; i < 8; ++i)
            t->positions.push_back(Real64x3{cx + ((i & 1) ? half : -half), cy + ((i & 2) ? half : -half),
                                            cz + ((i & 4) ? half : -half)});
        for (int32_t f = 0; f < 6; ++f) {
            const int32_t* q = quads[f];
            for (int32_t k : {q[0], q[1], q[2], q[0], q[2], q[3]}) t->indices.push_back(first + k);
            t->normals.push_back(outward[f]);
            t->normals.push_back(outward[f]);
        }
    }
}

using Ranking = void (*)(int32_t, const Real32x3*, int32_t, const int32_t*, const uint8_t*, const Real32x3*,
                         int32_t*);

// Ranked and sorted as the build's driver does, in floats near the first
// vertex, then inserted. The triangles are left in their sorted order.
inline void Build(BspTree* tree, Triangles* t, Ranking rank) {
    std::vector<uint8_t> materials(t->normals.size(), 1);
    std::vector<Real32x3> local;
    for (const Real64x3& p : t->positions)
        local.push_back(Real32x3{static_cast<float>(p.x - t->positions[0].x),
                                 static_cast<float>(p.y - t->positions[0].y),
                                 static_cast<float>(p.z - t->positions[0].z)});
    std::vector<int32_t> scores(t->normals.size(), 0);
    rank(static_cast<int32_t>(local.size()), local.data(), static_cast<int32_t>(t->indices.size()),
         t->indices.data(), materials.data(), t->normals.data(), scores.data());
    BspTreeDynCubeObj_OrderTrianglesByScoreList(static_cast<int32_t>(t->indices.size()), t->indices.data(),
                                                materials.data(), t->normals.data(), scores.data());
    BspTreeDynCubeObj_InsertTriangles(tree, static_cast<int32_t>(t->positions.size()), t->positions.data(),
                                      static_cast<int32_t>(t->indices.size()), t->indices.data(), materials.data(),
                                      t->normals.data());
}

}  // namespace bspscene
