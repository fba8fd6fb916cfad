// Traces against a spline-bent segment through the world's queries: a 4 m
// rail of 1,000 faces bent over 20 intervals along a 20 m curve, and the same
// rail in straight form stretched along the chord. Single 10 m lines, three in
// four aimed at a point of the bent mesh. Items per second are traces per
// second.
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cmath>
#include <vector>

#include "common/model_modules.h"
#include "common/rail_model.h"
#include "common/world_modules.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "level/gamematerial.h"
#include "model_images.h"
#include "models/attach.h"
#include "models/hierarchy.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/rendermode.h"
#include "query_area.h"
#include "world/spline/splineobjsegment.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

using queryarea::kMetre;
using queryarea::Uniform;

// MakeLines pushes exactly this many entries into both atFrom and atTo, so both vectors hold
// kQueries lines.
constexpr int kQueries = 1024;  // distinct lines cycled through

// Sets up the whole scene for one benchmark run: modules, the rail mesh and its published model, a
// world with materials, a root task and one spline segment. It also holds the precomputed lines.
// The destructor tears these down in order.
struct SegmentWorld {
    // isStraight goes straight to SplineObjSegment_New, so one class builds both the bent and the
    // straight variant.
    explicit SegmentWorld(bool isStraight) {
        // This switches the thread's floating-point rounding to toward-zero for all later float
        // work, including the setup arithmetic below and the traces themselves.
        std::fesetround(FE_TOWARDZERO);
        queryarea::nSeed = 5;
        vaq2test::OpenWorldModules();
        vaq2test::OpenModelModules(true);
        AppContext_SetServerDedicatedState(1);
        vaq2test::RailShape shape;
        shape.nSections = 125;  // 1,000 faces
        // The width and height are both 0.3 × 4096 units, which is 1,228.8.
        shape.fWidth = shape.fHeight = 0.3f * 4096.0f;
        // The collision mesh is kept alongside the published model, built from the same shape, so
        // BentPoint can read its faces and vertices directly.
        tMesh = vaq2test::RailMesh(shape);
        tImages.PublishModel("rail", vaq2test::RailModel(shape));
        ptPackage = tImages.LoadPackage("segments", {"rail"});
        ptWorld = World_New(3500);
        // Every material index gets a default GameMaterial. The array is a member, so the
        // addresses handed to the world stay valid until the destructor deletes that world.
        for (int32_t i = 0; i < GAMEMATERIAL_COUNT; ++i) {
            atMaterials[i] = GameMaterial{};
            World_DefineMaterial(ptWorld, i, &atMaterials[i]);
        }
        // The root task parents the segment, so deleting it in the destructor removes the segment
        // too.
        ptRoot = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        // The endpoints differ by (16, 12, 3) m, a chord of about √409 ≈ 20.2 m.
        const Real64x3 p0{10 * kMetre, 20 * kMetre, 2 * kMetre}, p1{26 * kMetre, 32 * kMetre, 5 * kMetre};
        Real32x9 r0, r1;
        Real32x9_Create(&r0, 0.0f, 0.0f, 0.2f);
        Real32x9_Create(&r1, 0.3f, -0.1f, 1.4f);
        // The segment must exist before MakeLines, because BentPoint transforms vertices through
        // it and MakeLines reads its position.
        ptSegment = SplineObjSegment_New(ptRoot, ptWorld, &p0, &p1, &r0, &r1, isStraight, 0, 20, 0, "rail");
        MakeLines();
    }
    // The teardown order is tasks, then world, then package, then module closes, with Mem_Close
    // last.
    ~SegmentWorld() {
        QTask_Delete(ptRoot);
        World_Delete(ptWorld);
        MTP_Free(ptPackage);
        vaq2test::CloseModelModules(true);
        vaq2test::CloseWorldModules();
        Mem_Close();
    }
    // Picks a random point on one face after the segment's transform. The folding step keeps (a,
    // b) inside the triangle: for example, a = 0.7 and b = 0.6 sum past 1 and become 0.3 and 0.4.
    // The transformed vertices are offsets from the segment's position, so that position is added
    // back.
    Real64x3 BentPoint(const MkCollisionFace& f) {
        double a = Uniform(), b = Uniform();
        if (a + b > 1) a = 1 - a, b = 1 - b;
        Real32x3 q[3];
        for (int k = 0; k < 3; ++k) {
            const MkVec3& m = tMesh.atVertices[f.anVertex[k]].vPosition;
            const Real32x3 v{m[0], m[1], m[2]};
            SplineObjSegment_TransformVertex(ptSegment, &q[k], &v);
        }
        const Real64x3& at = QObj_Get(ptSegment)->vPosition;
        return Real64x3{at.x + q[0].x + a * (q[1].x - q[0].x) + b * (q[2].x - q[0].x),
                        at.y + q[0].y + a * (q[1].y - q[0].y) + b * (q[2].y - q[0].y),
                        at.z + q[0].z + a * (q[1].z - q[0].z) + b * (q[2].z - q[0].z)};
    }
    void MakeLines() {
        const Real64x3& at = QObj_Get(ptSegment)->vPosition;
        for (int i = 0; i < kQueries; ++i) {
            Real64x3 through;
            // Lines with i % 4 != 0, three of every four, pass through the mesh. The rest pass
            // through a random point in a 20 m cube centred on the segment.
            if (i % 4 != 0) {
                through = BentPoint(tMesh.atFaces[static_cast<size_t>(Uniform() * 999.0)]);
            } else {
                const double r = 10 * kMetre;
                through = Real64x3{at.x + r * (2 * Uniform() - 1), at.y + r * (2 * Uniform() - 1),
                                   at.z + r * (2 * Uniform() - 1)};
            }
            // The direction is uniform over the sphere: z is uniform in [-1, 1] and theta uniform
            // around the axis. Scaled to 5 m, each line runs 10 m with its midpoint at through.
            const double theta = REAL64_2PI_NEAREST * Uniform(), z = 2 * Uniform() - 1;
            const double rxy = std::sqrt(1 - z * z);
            const Real64x3 d{rxy * std::cos(theta) * 5 * kMetre, rxy * std::sin(theta) * 5 * kMetre, z * 5 * kMetre};
            atFrom.push_back({through.x - d.x, through.y - d.y, through.z - d.z});
            atTo.push_back({through.x + d.x, through.y + d.y, through.z + d.z});
        }
    }
    BenchImages tImages;
    MkCollisionMesh tMesh;
    GameMaterial atMaterials[GAMEMATERIAL_COUNT];
    MTP* ptPackage = nullptr;
    World* ptWorld = nullptr;
    QTask* ptRoot = nullptr;
    QTask* ptSegment = nullptr;
    std::vector<Real64x3> atFrom, atTo;
};

// Each variant builds its own SegmentWorld, so its lines aim at points on its own transformed
// mesh. The trace is restricted to the segment group.
void BM_CurvedSegmentTrace(benchmark::State& state) {
    SegmentWorld w(false);
    queryarea::RunTraces(state, w.ptWorld, w.atFrom, w.atTo, SPLINEOBJSEGMENT_GROUP);
}
BENCHMARK(BM_CurvedSegmentTrace);

void BM_StraightSegmentTrace(benchmark::State& state) {
    SegmentWorld w(true);
    queryarea::RunTraces(state, w.ptWorld, w.atFrom, w.atTo, SPLINEOBJSEGMENT_GROUP);
}
BENCHMARK(BM_StraightSegmentTrace);

}  // namespace
