// The tree's line queries against a search of every triangle, on the BSP
// benchmark's box scene: the same hit or miss, point, distance and plane for
// thousands of random lines, whichever ranking built the tree, and the same
// answers to the last bit from the queries' copy of the nodes as from the
// packed nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/bsp_scene.h"
#include "foundation/memory.h"
#include "world/bsp/bsptreedyncubeobj.h"
#include "world/worldquery.h"

namespace {

using bspscene::kArea;
using bspscene::kMetre;

// Linear congruential generator that both the scene and the lines draw from. The order of calls
// therefore fixes every box and line, and one extra or missing draw shifts all later geometry.
struct Stream {
    uint32_t nSeed = 7;  // the benchmark's stream
    double operator()() {
        nSeed = nSeed * 1664525u + 1013904223u;
        // The top 24 of the 32 state bits, divided by 2^24, give a value in [0, 1). The largest,
        // 0xFFFFFF / 0x1000000, stays below 1.
        return static_cast<double>(nSeed >> 8) / static_cast<double>(1u << 24);
    }
};

// The brute-force answer: t is the fraction of the segment from start to hit, and nTriangle is the
// face index into the scene's normals, -1 while nothing is hit.
struct Nearest {
    bool isHit = false;
    double t = 0.0;
    int32_t nTriangle = -1;
};

Real64x3 Sub(const Real64x3& a, const Real64x3& b) { return Real64x3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Real64x3 Cross(const Real64x3& a, const Real64x3& b) {
    return Real64x3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Real64x3& a, const Real64x3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Every triangle, in doubles.
Nearest Search(const bspscene::Triangles& t, const Real64x3& s, const Real64x3& e) {
    // Each face is tested against the segment s + at·(e − s), with at in [0, 1] and barycentric u,
    // v. The smallest at wins, and because the comparison is strict a tie keeps the lower face
    // index.
    Nearest best;
    const Real64x3 d = Sub(e, s);
    for (size_t f = 0; f < t.indices.size() / 3; ++f) {
        const Real64x3 &a = t.positions[t.indices[3 * f]], &b = t.positions[t.indices[3 * f + 1]],
                       &c = t.positions[t.indices[3 * f + 2]];
        const Real64x3 e1 = Sub(b, a), e2 = Sub(c, a), p = Cross(d, e2);
        const double det = Dot(e1, p);
        // A determinant near zero means the segment runs parallel to the face's plane, and such
        // grazing lines count as misses here.
        if (std::fabs(det) < 1e-12) continue;
        const Real64x3 o = Sub(s, a), q = Cross(o, e1);
        const double u = Dot(o, p) / det, v = Dot(d, q) / det, at = Dot(e2, q) / det;
        // The bounds are closed, so a hit on an edge, or exactly at either end of the segment,
        // counts.
        if (u < 0.0 || v < 0.0 || u + v > 1.0 || at < 0.0 || at > 1.0) continue;
        if (!best.isHit || at < best.t) best = Nearest{true, at, static_cast<int32_t>(f)};
    }
    return best;
}

using Query = void (*)(const BspTree*, const Real64x3*, const Real64x3*, TraceLinesResult*);

class BspAnswers : public ::testing::TestWithParam<bspscene::Ranking> {};

TEST_P(BspAnswers, BothQueriesFindTheNearestTriangleOfTheScene) {
    Stream uniform;
    bspscene::Triangles scene;
    bspscene::AddBoxes(&scene, [&] { return uniform(); });
    BspTree tree{};
    bspscene::Build(&tree, &scene, GetParam());
    ASSERT_GT(tree.nNodes, 10000u);
    int32_t hits = 0, mismatches = 0;
    // Allocation count before any query, checked after the loop, so a query that allocates even
    // once in 3000 lines fails the test.
    const int32_t blocks = Mem_GetCurrentAllocations();
    for (int32_t l = 0; l < 3000; ++l) {
        // The benchmark's lines, and every fourth one steeper.
        const double angle = uniform() * REAL64_2PI_NEAREST;
        const Real64x3 s{(uniform() - 0.5) * kArea, (uniform() - 0.5) * kArea, uniform() * 20.0 * kMetre};
        const double slope = (l % 4 == 3) ? 40.0 : 4.0;
        const Real64x3 e{s.x + std::cos(angle) * 100 * kMetre, s.y + std::sin(angle) * 100 * kMetre,
                         s.z + (uniform() - 0.5) * slope * kMetre};
        const Nearest expected = Search(scene, s, e);
        hits += expected.isHit;
        // Every line runs through both queries, the second one first. Each result is checked on
        // its own against the same brute-force answer.
        for (Query query : {BspTreeDynCubeObj_FindLineIntersection2, BspTreeDynCubeObj_FindLineIntersection1}) {
            TraceLinesResult r{};
            query(&tree, &s, &e, &r);
            // The queries' unpacked copy of the nodes answers to the last bit
            // as the packed nodes do.
            BspQueryNode* const copy = tree.ptQueryNodes;
            ASSERT_NE(copy, nullptr);
            tree.ptQueryNodes = nullptr;
            TraceLinesResult packed{};
            query(&tree, &s, &e, &packed);
            tree.ptQueryNodes = copy;
            EXPECT_EQ(packed.isHit, r.isHit);
            EXPECT_EQ(packed.vHitPoint.x, r.vHitPoint.x);
            EXPECT_EQ(packed.vHitPoint.y, r.vHitPoint.y);
            EXPECT_EQ(packed.vHitPoint.z, r.vHitPoint.z);
            EXPECT_EQ(packed.vNormal.x, r.vNormal.x);
            EXPECT_EQ(packed.vNormal.y, r.vNormal.y);
            EXPECT_EQ(packed.vNormal.z, r.vNormal.z);
            EXPECT_EQ(packed.fDistance, r.fDistance);
            EXPECT_EQ(packed.fU, r.fU);
            EXPECT_EQ(packed.fV, r.fV);
            // The expected flag becomes 0 or 1 to compare with the integer hit flag. After a wrong
            // hit or miss, the point and normal checks are skipped for this query.
            if (r.isHit != (expected.isHit ? 1 : 0)) {
                ++mismatches;
                ADD_FAILURE() << "line " << l << ": hit " << r.isHit << ", expected " << expected.isHit;
                continue;
            }
            if (!expected.isHit) continue;
            const Real64x3 d = Sub(e, s);
            const Real64x3 point{s.x + d.x * expected.t, s.y + d.y * expected.t, s.z + d.z * expected.t};
            // Floats relative to the tree's origin: a few hundredths of a unit.
            EXPECT_NEAR(r.vHitPoint.x, point.x, 1.0) << "line " << l;
            EXPECT_NEAR(r.vHitPoint.y, point.y, 1.0) << "line " << l;
            EXPECT_NEAR(r.vHitPoint.z, point.z, 1.0) << "line " << l;
            // Distance is t times the segment length, so t = 0.25 on a segment of length L must
            // come back as L / 4, within 1 unit.
            EXPECT_NEAR(r.fDistance, expected.t * std::sqrt(Dot(d, d)), 1.0) << "line " << l;
            const Real32x3& n = scene.normals[expected.nTriangle];
            // The dot of the query's normal with the hit face's normal must be 1, which requires
            // both unit length and the same direction.
            EXPECT_NEAR(r.vNormal.x * n.x + r.vNormal.y * n.y + r.vNormal.z * n.z, 1.0, 1e-5) << "line " << l;
            EXPECT_EQ(r.nFaceAttribute, 0);
            EXPECT_EQ(r.ptHitObject, nullptr);
        }
    }
    EXPECT_EQ(Mem_GetCurrentAllocations(), blocks) << "the queries allocate nothing";
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(hits, 300);  // the lines do meet boxes
    BspTreeDynCubeObj_Reset(&tree);
}

// Runs the test once per ranking function. The name lambda labels them by position: index 0 is
// GenerateScoreList2 and index 1 is GenerateScoreList3.
INSTANTIATE_TEST_SUITE_P(Rankings, BspAnswers,
                         ::testing::Values(BspTreeDynCubeObj_GenerateScoreList2, BspTreeDynCubeObj_GenerateScoreList3),
                         [](const ::testing::TestParamInfo<bspscene::Ranking>& info) {
                             return info.index == 0 ? std::string("MostStraddled") : std::string("Cheapest");
                         });

}  // namespace
