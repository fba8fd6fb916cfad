// The rigid-body step with four point forces, and the whole tick of a
// four-point box resting on generated ground (a flat surface answering the
// world's traces), one body per iteration; any heap allocation is an error.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "common/model_modules.h"
#include "common/world_modules.h"
#include "foundation/memory.h"
#include "model_images.h"
#include "models/attach.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "physics/physics.h"
#include "physics/physicsobj.h"
#include "physics/physicsobjtype.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "wavy_ground.h"

namespace {

void BM_PhysicsUpdate(benchmark::State& state) {
    Physics p{};
    // The box is allocated before the allocation count is taken and freed after the loop, so only
    // the timed steps are checked.
    Physics_AllocBox(&p, 100.0f, 4096.0f, 8192.0f, 2048.0f, 64);
    // The first nine values form an identity matrix, which is passed to every update.
    Real32x9 m{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // The first three forces push +1000 in z and the fourth pushes -3001, a net of -1. They act at
    // the four lower corners (±2048, ±2048, -1024).
    const PhysicsPointForce forces[4] = {{{0, 0, 1000}, {2048, 2048, -1024}},
                                         {{0, 0, 1000}, {-2048, 2048, -1024}},
                                         {{0, 0, 1000}, {2048, -2048, -1024}},
                                         {{0, 0, -3001}, {-2048, -2048, -1024}}};
    const int32_t blocks = Mem_GetCurrentAllocations();
    for (auto _ : state) {
        // All four forces are added again before each Physics_Update.
        for (const PhysicsPointForce& f : forces) Physics_AddPointForce(&p, &f);
        benchmark::DoNotOptimize(Physics_Update(&p, &m));
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("the update allocated memory");
    state.SetItemsProcessed(state.iterations());
    Physics_DeAlloc(&p);
}
BENCHMARK(BM_PhysicsUpdate);

using vaq2bench::Ground;
using vaq2bench::GroundTrace;
using vaq2bench::GroundZ;
// Each new body task is set up as a rigid object first and then gets its physics state.
void* BodyCreate(QTask* task, void*) {
    RigidDynCubeObj_Init(nullptr, task, nullptr);
    PhysicsObj_Create(task);
    return nullptr;
}
// This undoes PhysicsObj_Create when a body task is deleted.
void* BodyDelete(QTask* task) {
    PhysicsObj_Delete(task);
    return nullptr;
}

// 256 bodies form a 16 × 16 grid.
constexpr int kBodies = 256;

void BM_PhysicsObjUpdate(benchmark::State& state) {
    vaq2test::OpenWorldModules();
    vaq2test::OpenModelModules();
    PhysicsObjType_Open();
    PhysicsObj_Open();
    const QTaskType body = QTask_NewQTaskType("BenchBody", sizeof(PhysicsObj), PhysicsObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(body, QTASK_EVENT_CREATE, BodyCreate);
    QTask_LinkQTaskEventHandlerNoContextFn(body, QTASK_EVENT_DELETE, BodyDelete);
    // GroundTrace answers both line traces and next-z queries, so both kinds of world query see
    // the generated surface.
    const QTaskType ground = QTask_NewQTaskType("BenchGround", sizeof(Ground), DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(ground, QTASK_EVENT_TRACE_LINES, GroundTrace);
    QTask_LinkQTaskEventHandlerFn(ground, QTASK_EVENT_GET_NEXT_Z, GroundTrace);
    World* world = World_New(3500);
    // The floor and all bodies are children of root, so QTask_Delete(root) removes them together.
    QTask* root = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    QTask* floor = QTask_NewFn(root, ground, nullptr);
    World_InitDynCubeObj(floor);
    const Real64x3 origin{0, 0, 0};
    // The radius of 1.0e7 is far larger than the grid's span of 15 * 40960 = 614,400 on each axis.
    World_RegisterDynCubeObjFirstTimeRadius(world, floor, &origin, 1.0e7f, DYNCUBEOBJ_REGISTRATION_CLASS);

    PhysicsObjType type{};
    type.fMass = 100.0f;
    type.vSize = {1, 1, 1};
    type.fIdleSpeed = 10.0f;
    type.fIdleSpin = 0.001f;
    std::vector<QTask*> bodies;
    for (int i = 0; i < kBodies; ++i) {
        QTask* t = QTask_NewFn(root, body, nullptr);
        // For example, i = 17 puts the body at (40960, 40960).
        const double x = (i % 16) * 40960.0, y = (i / 16) * 40960.0;
        // The collision points sit 2048 below the centre, so a body starting 2048 + 512 above the
        // ground has its lowest points 512 clear of it.
        ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition = {x, y, GroundZ(x, y) + 2048.0 + 512.0};
        PhysicsObj_Init(t, &type);
        for (int k = 0; k < 4; ++k) {
            PhysicsObjCollPoint c{};
            // Bit 0 of k picks x and bit 1 picks y: k = 0 gives (-,-), 1 gives (+,-), 2 gives
            // (-,+) and 3 gives (+,+), all at z = -2048.
            c.vLocalPosition = {k & 1 ? 2048.0f : -2048.0f, k & 2 ? 2048.0f : -2048.0f, -2048.0f};
            c.fRestitution = 0.2f;
            c.fFriction = 0.5f;
            c.isEnabled = 1;
            PhysicsObj_AddCollPoint(t, &c);
        }
        bodies.push_back(t);
    }
    const int32_t blocks = Mem_GetCurrentAllocations();
    size_t n = 0;
    for (auto _ : state) {
        // Each iteration updates one body, cycling through all 256 in turn.
        QTask* t = bodies[n++ % bodies.size()];
        PhysicsObj_Update(t, PHYSICSOBJ_GRAVITY, 0.95f, 0.95f, world, QTASK_EVENT_NULL, nullptr);
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("the update allocated memory");
    state.SetItemsProcessed(state.iterations());

    // Teardown runs in reverse: tasks, then world, then types, then modules in the reverse order
    // of opening, and Mem_Close last.
    QTask_Delete(root);
    World_Delete(world);
    QTask_DeleteQTaskType(ground);
    QTask_DeleteQTaskType(body);
    PhysicsObj_Close();
    PhysicsObjType_Close();
    vaq2test::CloseModelModules();
    vaq2test::CloseWorldModules();
    Mem_Close();
}
BENCHMARK(BM_PhysicsObjUpdate);

}  // namespace
