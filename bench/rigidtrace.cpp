// Rigid model objects through the world's queries: 2,000 objects over
// 2 km × 2 km, 1,800 boxes (12 faces) and 200 copies of a 1,000-face mesh,
// turned and scaled; single 100 m traces, vertical ground probes and lines of
// sight. Items per second are queries per second.
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "model_images.h"
#include "common/model_modules.h"
#include "common/world_modules.h"
#include "query_area.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "level/gamematerial.h"
#include "mkdata/mefwriter.h"
#include "mkdata/mtpwriter.h"
#include "models/attach.h"
#include "models/hierarchy.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/rendermode.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

using queryarea::Across;
using queryarea::kMetre;
using queryarea::RandomLine;
using queryarea::Uniform;

// A metre as the model files hold it.
constexpr float kUnit = static_cast<float>(kMetre);
// The first 1,800 objects RigidWorld creates are boxes and the remaining 200 are meshes.
constexpr int kBoxes = 1800;
constexpr int kMeshes = 200;
// Queries are picked by iteration count modulo this, so iteration 1,024 reuses query 0.
constexpr int kQueries = 1024;  // distinct queries cycled through

// Packs one collision tree node: centre and radius, the faces it holds as first index and count,
// and the indices of its first child and next sibling, where 0 ends a chain because node 0 is the
// root.
MkCollisionSphere Sphere(MkVec3 c, float r, uint16_t first, uint16_t faces, uint16_t child, uint16_t sibling) {
    return MkCollisionSphere{c, r, first, faces, child, sibling};
}

// A cube of 1 m half-side: one leaf per side of two faces.
MkModel BoxModel() {
    MkModel m;
    // 1.7321 is about √3, the distance from the centre to a cube corner, so the root sphere bounds
    // every vertex.
    m.vSphereRadius = m.vOuterRadius = kUnit * 1.7321f;
    m.vLODSize = 1;
    m.hasCollision = true;
    MkCollisionMesh c;
    // Bits 0, 1 and 2 of the index pick the sign of x, y and z, so vertex 6 is (-1, 1, 1) m.
    for (int i = 0; i < 8; ++i)
        c.atVertices.push_back({{(i & 1) ? kUnit : -kUnit, (i & 2) ? kUnit : -kUnit, (i & 4) ? kUnit : -kUnit}});
    const uint16_t quads[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    // The root holds no faces and points to node 1, the first side's leaf.
    c.atSpheres.push_back(Sphere({0, 0, 0}, m.vOuterRadius, 0, 0, 1, 0));
    for (uint16_t s = 0; s < 6; ++s) {
        const uint16_t* q = quads[s];
        // Each quad splits along its q0–q2 diagonal into two triangles, so side s owns faces 2s
        // and 2s+1.
        c.atFaces.push_back({{q[0], q[1], q[2]}, 0});
        c.atFaces.push_back({{q[0], q[2], q[3]}, 0});
        MkVec3 centre{0, 0, 0};
        // The centre is the mean of the four corners: quad {0, 2, 6, 4} has x = -1 at every
        // corner, so its centre is (-1, 0, 0) m, and a radius of about √2 m reaches each corner.
        for (int k = 0; k < 4; ++k)
            for (int a = 0; a < 3; ++a) centre[a] += c.atVertices[q[k]].vPosition[a] / 4;
        c.atSpheres.push_back(
            Sphere(centre, kUnit * 1.4143f, static_cast<uint16_t>(2 * s), 2, 0, s < 5 ? uint16_t(s + 2) : uint16_t(0)));
    }
    c.atMaterials = {{0xFFFF, 2}};
    m.atCollision = {c, c};
    return m;
}

// Five sides of a 4 m cube, each a 10 × 10 grid of quads, gently bumped:
// 1,000 faces. The tree: a node per side, a leaf per row of 20 faces.
MkModel GridModel() {
    MkModel m;
    const float h = 2 * kUnit;
    // 3.6 m covers the corner distance √3 · 2 ≈ 3.46 m plus the 0.05 m bump.
    m.vSphereRadius = m.vOuterRadius = h * 1.8f;
    m.vLODSize = 1;
    m.hasCollision = true;
    MkCollisionMesh c;
    c.atSpheres.push_back(Sphere({0, 0, 0}, m.vOuterRadius, 0, 0, 1, 0));
    for (int side = 0; side < 5; ++side) {
        // The side node is reserved here and filled in after its rows, because only then is the
        // next side's node index known.
        const uint16_t sideNode = static_cast<uint16_t>(c.atSpheres.size());
        c.atSpheres.push_back({});
        auto point = [&](int i, int j) {
            // u and v step 0.4 m from -2 to 2 m, and the bump of at most 0.05 m always pushes
            // outward.
            const float u = -h + 2 * h * static_cast<float>(i) / 10, v = -h + 2 * h * static_cast<float>(j) / 10;
            const float bump = 0.05f * kUnit * std::sin(static_cast<float>(i + 2 * j));
            switch (side) {
                // Side 0 is the top at z = +h, and the others are x = -h, x = +h, y = -h and y =
                // +h, so the cube is open at z = -h.
                case 0: return MkVec3{u, v, h + bump};
                case 1: return MkVec3{-h - bump, u, v};
                case 2: return MkVec3{h + bump, u, v};
                case 3: return MkVec3{u, -h - bump, v};
                default: return MkVec3{u, h + bump, v};
            }
        };
        const uint16_t base = static_cast<uint16_t>(c.atVertices.size());
        // 11 × 11 vertices per side gives 605 over five sides, within uint16_t indices.
        for (int j = 0; j <= 10; ++j)
            for (int i = 0; i <= 10; ++i) c.atVertices.push_back({point(i, j)});
        for (int j = 0; j < 10; ++j) {
            const uint16_t first = static_cast<uint16_t>(c.atFaces.size());
            for (int i = 0; i < 10; ++i) {
                // a and b are neighbours in row j, and d and e are the vertices above them in row
                // j+1.
                const uint16_t a = static_cast<uint16_t>(base + j * 11 + i), b = static_cast<uint16_t>(a + 1),
                               d = static_cast<uint16_t>(a + 11), e = static_cast<uint16_t>(a + 12);
                c.atFaces.push_back({{a, b, e}, 0});
                c.atFaces.push_back({{a, e, d}, 0});
            }
            // The leaf centre sits on the row's lower edge at u = 0, and its farthest vertex is
            // √(2² + 0.4²) ≈ 2.04 m away, inside the 2.2 m radius even with the bump.
            const MkVec3 mid = point(5, j);
            const MkVec3 centre{mid[0], mid[1], mid[2]};
            // size() is this leaf's own index before the push, so size() + 1 names the next row's
            // leaf.
            const uint16_t next = j < 9 ? static_cast<uint16_t>(c.atSpheres.size() + 1) : uint16_t(0);
            c.atSpheres.push_back(Sphere(centre, h * 1.1f, first, 20, 0, next));
        }
        MkVec3 centre = point(5, 5);
        // A 3 m sphere around the side's centre covers its corners at √8 ≈ 2.83 m, and its sibling
        // is size(), the index the next side's node will take, for side 0 node 12 (root, side
        // node, ten rows).
        c.atSpheres[sideNode] =
            Sphere(centre, h * 1.5f, 0, 0, static_cast<uint16_t>(sideNode + 1),
                   side < 4 ? static_cast<uint16_t>(c.atSpheres.size()) : uint16_t(0));
    }
    // Material 3 is the only one RigidWorld gives a nonzero afValue[0]; the box uses 2.
    c.atMaterials = {{0xFFFF, 3}};
    m.atCollision = {c, c};
    return m;
}

struct RigidWorld {
    RigidWorld() {
        // The destructor does not restore the rounding mode, so later benchmarks in the process
        // keep rounding toward zero.
        std::fesetround(FE_TOWARDZERO);
        queryarea::nSeed = 11;  // the same objects and queries in every case
        vaq2test::OpenWorldModules();
        vaq2test::OpenModelModules();
        AppContext_SetServerDedicatedState(1);  // no textures are loaded
        tImages.PublishModel("box", BoxModel());
        tImages.PublishModel("grid", GridModel());
        ptPackage = tImages.LoadPackage("objects", {"box", "grid"});

        ptWorld = World_New(6000);
        for (int32_t i = 0; i < GAMEMATERIAL_COUNT; ++i) {
            atMaterials[i] = GameMaterial{};
            // Material 3, the grid's, gets 0.5 and every other material gets 0.
            atMaterials[i].afValue[0] = i == 3 ? 0.5f : 0.0f;
            World_DefineMaterial(ptWorld, i, &atMaterials[i]);
        }
        // Every object is created under this root, and the destructor deletes only the root.
        ptRoot = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        for (int i = 0; i < kBoxes + kMeshes; ++i) {
            ModelObjCreateRecord r{};
            r.zModelName = i < kBoxes ? "box" : "grid";
            r.ptWorld = ptWorld;
            // Heights run from 0.5 to 20.5 m above z = 0.
            r.vPosition = Real64x3{Across(), Across(), (0.5 + Uniform() * 20) * kMetre};
            // A single-axis rotation by an angle in [0, 2π), copied to the relative orientation.
            Real32x9_CreateGamma(&r.mOrientation, static_cast<float>(Uniform() * REAL64_2PI_NEAREST));
            r.mRelativeOrientation = r.mOrientation;
            r.nAttachIndex = r.nBone = -1;
            QTask* t = QTask_NewFn(ptRoot, RigidDynCubeObj_GetQTaskType(), &r);
            // Scaled and moved to its new radius, as level objects are.
            const float s = static_cast<float>(0.5 + Uniform() * 1.5);
            ModelObj_Get(t)->vScale = Real32x3{s, s, s};
            World_MoveDynCubeObjRadius(ptWorld, t, &r.vPosition, RigidDynCubeObj_GetRadius(t));
        }
    }
    ~RigidWorld() {
        // tImages is a member, so it is destroyed only after this body and so outlives MTP_Free.
        QTask_Delete(ptRoot);
        World_Delete(ptWorld);
        MTP_Free(ptPackage);
        vaq2test::CloseModelModules();
        vaq2test::CloseWorldModules();
        Mem_Close();
    }
    BenchImages tImages;
    GameMaterial atMaterials[GAMEMATERIAL_COUNT];
    MTP* ptPackage = nullptr;
    World* ptWorld = nullptr;
    QTask* ptRoot = nullptr;
};

void BM_RigidTrace(benchmark::State& state) {
    RigidWorld w;
    std::vector<Real64x3> from(kQueries), to(kQueries);
    for (int i = 0; i < kQueries; ++i) RandomLine(&from[i], &to[i]);
    queryarea::RunTraces(state, w.ptWorld, from, to, RIGIDDYNCUBEOBJ_GROUP);
}
BENCHMARK(BM_RigidTrace);

// Ground height under a body: from 10 m up, 20 m down.
void BM_RigidProbe(benchmark::State& state) {
    RigidWorld w;
    std::vector<Real64x3> points(kQueries);
    for (Real64x3& p : points) p = Real64x3{Across(), Across(), 10 * kMetre};
    // Probes run from 10 m above z = 0 to 10 m below it, past the 0.5 m lowest object height.
    const double depth = -20 * kMetre;
    queryarea::RunProbes(state, w.ptWorld, points, depth, RIGIDDYNCUBEOBJ_GROUP);
}
BENCHMARK(BM_RigidProbe);

void BM_RigidLineOfSight(benchmark::State& state) {
    RigidWorld w;
    std::vector<Real64x3> from(kQueries), to(kQueries);
    for (int i = 0; i < kQueries; ++i) RandomLine(&from[i], &to[i]);
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t n = 0, clear = 0;
    for (auto _ : state) {
        // n counts every query, so it is also the divisor of the clear share, which stays 0 when n
        // is 0.
        const int i = static_cast<int>(n++ % kQueries);
        // Each nonzero result counts as a clear line; with 512 clear out of 1,024 queries the
        // share is 0.5.
        clear += World_LineOfSight(w.ptWorld, &from[i], &to[i], QTASK_EVENT_NULL, nullptr, RIGIDDYNCUBEOBJ_GROUP,
                                   0xFFFFFFFF, nullptr);
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("lines of sight allocated memory");
    state.SetItemsProcessed(state.iterations());
    state.counters["clear_share"] = static_cast<double>(clear) / static_cast<double>(n ? n : 1);
}
BENCHMARK(BM_RigidLineOfSight);

}  // namespace
