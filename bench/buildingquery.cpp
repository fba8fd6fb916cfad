// A building of ten rooms (two rows of five 4 m × 4 m × 3 m boxes) in the
// world: room queries fired at points inside it, as interior objects and
// bodies ask them, and traces of eight lines through it. Items per second are
// queries (or eight-line traces) per second; any heap allocation is an error.
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cmath>
#include <string>
#include <vector>

#include "model_images.h"
#include "common/world_modules.h"
#include "query_area.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "models/attach.h"
#include "models/hierarchy.h"
#include "models/magicobj.h"
#include "models/magicobjcontainer.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/qcube.h"
#include "presentation/rendermode.h"
#include "world/buildings/sectorobject.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

using queryarea::kMetre;
using queryarea::Uniform;

// One metre in model units, as a float for the model builders.
constexpr float kUnit = static_cast<float>(kMetre);
constexpr int kRooms = 10;
constexpr int kQueries = 1024;
constexpr int kLines = 8;

// One room: a closed box, a portal on its low-x wall. Rooms sit at the
// building's origin, so the box lies where the room is in the building.
MkModel RoomModel(int index) {
    // Room i sits in column i % 5 and row i < 5 ? south : north. Room 7, for example, spans x −2…2
    // m and y 0…4 m, so the ten rooms cover x −10…10 m and y −4…4 m.
    const float x0 = static_cast<float>(index % 5) * 4 * kUnit - 10 * kUnit, x1 = x0 + 4 * kUnit;
    const float y0 = index < 5 ? -4 * kUnit : 0, y1 = y0 + 4 * kUnit;
    const float z0 = 0, z1 = 3 * kUnit;
    MkModel m;
    const MkVec3 c = {(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2};
    m.vSphereCentre = m.vInnerCentre = c;
    // A 4 × 4 × 3 m box has a half-diagonal of √(2² + 2² + 1.5²) ≈ 3.04 m, so 3.5 m encloses it.
    m.vSphereRadius = m.vInnerRadius = 3.5f * kUnit;
    // The farthest corner, (±10, ±4, 3) m, lies √125 ≈ 11.2 m away, inside 13 m.
    m.vOuterRadius = 13 * kUnit;  // from the origin to the farthest corner
    m.vLODSize = 1;
    m.hasCollision = true;
    MkCollisionMesh mesh;
    // Bit 0 of i picks x, bit 1 picks y and bit 2 picks z; vertex 5, for example, is (x1, y0, z1).
    for (int i = 0; i < 8; ++i) mesh.atVertices.push_back({{(i & 1) ? x1 : x0, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0}});
    // The box's six faces, each split below into two triangles, giving twelve.
    const uint16_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        mesh.atFaces.push_back({{q[0], q[1], q[2]}, 0});
        mesh.atFaces.push_back({{q[0], q[2], q[3]}, 0});
    }
    mesh.atMaterials = {{0xFFFF, 0xFFFF}};
    mesh.atSpheres = {{c, 3.5f * kUnit, 0, 12, 0, 0}};
    m.atCollision = {mesh, mesh};
    m.atPortals = {{0, 4, 0, 2, index}};
    // The portal is a 2 m wide, 2 m high opening on the x0 wall, centred on the room's y.
    m.atPortalVertices = {{x0, c[1] - kUnit, 0}, {x0, c[1] + kUnit, 0}, {x0, c[1] + kUnit, 2 * kUnit},
                          {x0, c[1] - kUnit, 2 * kUnit}};
    m.atPortalFaces = {{0, 1, 2}, {0, 2, 3}};
    return m;
}

// Rooms are named "rooma_" through "roomj_", one letter per index.
std::string RoomName(int i) { return "room" + std::string(1, static_cast<char>('a' + i)) + "_"; }

struct BuildingWorld {
    BuildingWorld() {
        std::fesetround(FE_TOWARDZERO);
        // Resets queryarea's seed before any point is drawn for this world.
        queryarea::nSeed = 5;
        vaq2test::OpenWorldModules();
        OpenModelFileModules();
        QCube_Open();
        MagicObj_Open();
        Attach_Open();
        ModelObj_Open();
        RigidDynCubeObj_Open();
        Mesh3D_Open();
        SectorObject_Open();
        MagicObjContainer_Open();
        AppContext_SetServerDedicatedState(1);

        // The house shell has no mesh of its own, only one attach point per room, named after the
        // room's model.
        MkModel shell;
        shell.vSphereRadius = shell.vInnerRadius = shell.vOuterRadius = 13 * kUnit;
        shell.vLODSize = 1;
        std::vector<std::string> names = {"house"};
        for (int i = 0; i < kRooms; ++i) {
            names.push_back(RoomName(i));
            tImages.PublishModel(names.back(), RoomModel(i));
            MkAttachPoint a;
            a.zName = names.back();
            shell.atAttachPoints.push_back(a);
        }
        tImages.PublishModel("house", shell);
        // One package holds the house and all ten rooms.
        ptPackage = tImages.LoadPackage("building", names);

        ptWorld = World_New(3500);
        World_ptActiveWorld = ptWorld;
        // A plain root task parents the building, so deleting the root in the destructor removes
        // the building too.
        ptRoot = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptBuilding = QTask_NewFn(ptRoot, SectorObject_GetQTaskType(), nullptr);
        SectorObject_SetModel(ptBuilding, MTP_GetLODVirModelExists("house"));
        // Linked as the level's building type links it.
        World_RegisterDynCubeObjFirstTimeRadius(ptWorld, ptBuilding, &QObj_Get(ptBuilding)->vPosition,
                                                RigidDynCubeObj_GetRadius(ptBuilding), DYNCUBEOBJ_REGISTRATION_CLASS);
    }
    // The building leaves the world before its task is deleted, and the task goes before the world
    // it was registered in.
    ~BuildingWorld() {
        World_RemoveDynCubeObj(ptWorld, ptBuilding);
        QTask_Delete(ptRoot);
        World_ptActiveWorld = nullptr;
        World_Delete(ptWorld);
        MTP_Free(ptPackage);
        MagicObjContainer_Close();
        SectorObject_Close();
        Mesh3D_Close();
        RigidDynCubeObj_Close();
        ModelObj_Close();
        Attach_Close();
        MagicObj_Close();
        QCube_Close();
        CloseModelFileModules();
        vaq2test::CloseWorldModules();
        Mem_Close();
    }
    BenchImages tImages;
    MTP* ptPackage = nullptr;
    World* ptWorld = nullptr;
    QTask* ptRoot = nullptr;
    QTask* ptBuilding = nullptr;
};

// Points over the building's floor plan and a little beyond, from floor to ceiling.
Real64x3 PointInside() {
    // x runs −11…11 m and y −4.5…4.5 m against a building of −10…10 m and −4…4 m, so some points
    // fall outside every room.
    return Real64x3{(Uniform() * 22 - 11) * kMetre, (Uniform() * 9 - 4.5) * kMetre, Uniform() * 3 * kMetre};
}

void BM_RoomQuery(benchmark::State& state) {
    BuildingWorld w;
    std::vector<Real64x3> points(kQueries);
    // Points are drawn before the block count, so only the queries are checked for allocations.
    for (Real64x3& p : points) p = PointInside();
    const QTaskEvent event = QCube_GetGetSectorQTaskEvent();
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t found = 0, n = 0;
    for (auto _ : state) {
        const Real64x3& p = points[static_cast<size_t>(n++ % kQueries)];
        // A fresh zeroed request for each query; a room that contains the point sets ptSector.
        GetSectorRequest rq{};
        rq.ptPoint = &p;
        rq.isRaise = 1;
        // The event goes to objects near p, with every mask bit set.
        World_TriggerQTaskEventXyz(w.ptWorld, event, &rq, &p, 0xFFFFFFFF);
        found += rq.ptSector != nullptr;
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("room queries allocated memory");
    state.SetItemsProcessed(state.iterations());
    // The share of queries that found a room; n ? n : 1 avoids a division by zero on an empty run.
    state.counters["in_a_room"] = static_cast<double>(found) / static_cast<double>(n ? n : 1);
}
BENCHMARK(BM_RoomQuery);

// Eight horizontal lines of 30 m across the building at body height, in one trace.
void BM_BuildingTrace8(benchmark::State& state) {
    BuildingWorld w;
    // Each query uses a consecutive group of eight lines; there are 1024 groups.
    std::vector<Real64x3> from(kQueries * kLines), to(kQueries * kLines);
    for (size_t i = 0; i < from.size(); ++i) {
        // Each line runs 15 m each way from a random point, on a random heading, at the point's
        // height, so it is level.
        const double angle = Uniform() * REAL64_2PI_NEAREST;
        const Real64x3 mid = PointInside();
        from[i] = Real64x3{mid.x - std::cos(angle) * 15 * kMetre, mid.y - std::sin(angle) * 15 * kMetre, mid.z};
        to[i] = Real64x3{mid.x + std::cos(angle) * 15 * kMetre, mid.y + std::sin(angle) * 15 * kMetre, mid.z};
    }
    TraceLinesResult results[kLines];
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t hits = 0, n = 0;
    for (auto _ : state) {
        const size_t i = static_cast<size_t>(n++ % kQueries) * kLines;
        // All eight lines of a group are traced in one call.
        World_TraceLines(w.ptWorld, results, &from[i], &to[i], kLines, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
        for (const TraceLinesResult& r : results) hits += r.isHit;
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("building traces allocated memory");
    state.SetItemsProcessed(state.iterations());
    // The hit share counts every line, n · 8 of them.
    state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(n ? n * kLines : 1);
}
BENCHMARK(BM_BuildingTrace8);

}  // namespace
