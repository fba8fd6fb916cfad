// The movement step of a four-wheel car (one trace request for the springs,
// drive and friction at each wheel, the physics update) on generated ground,
// one car of a field of 16 per iteration; any heap allocation is an error.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/app.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "game/library.h"
#include "physics/physicsobjtype.h"
#include "vehicles/car.h"
#include "script/script.h"
#include "world/dyncubeobj.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "wavy_ground.h"

namespace {

using vaq2bench::Ground;
using vaq2bench::GroundTrace;
using vaq2bench::GroundZ;

constexpr int kCars = 16;

// Four sprung wheels at the corners of a 2 m x 4 m car, two driven.
constexpr char kDefinition[] =
    "DefinePhysicsObjType(TASKTYPE_CAR, 0, 1200, 2, 4, 1, \"Car\", \"\", \"benchcar\", 4,"
    " 0, 0, 0, 0, 0.5, 0.8, 0, 1, 0, 0, 0.5, 0.8, 0, 0, 0, 0, 0.5, 0.8, 0, 1, 0, 0, 0.5, 0.8, 10, 0.001,"
    " 0, 0, 0, 0, 0, 0, 0.9, 1, 0.95, 0, 0, 4, 0, 0,"
    " 4, 1, 0, 30, 0, 0.5, 0.3, 1, 0, 30, 1, 0.5, 0.3, 0, 1, 0, 2, 0.5, 0.3, 0, 1, 0, 3, 0.5, 0.3,"
    " 0.25, 0, 0, \"\", 0, \"\")";

struct Scene {
    World* ptWorld = nullptr;
    std::vector<QTask*> atCars;
};

std::filesystem::path& ScratchDir() {
    static std::filesystem::path dir;
    return dir;
}

// The started chain, the ground and the cars, made once for every run of the
// benchmark (the chain opens once a process); the scratch directory goes at exit.
const Scene& TheScene() {
    static Scene scene = [] {
        Scene s;
        ScratchDir() = std::filesystem::temp_directory_path() / ("vaq2benchcar" + std::to_string(getpid()));
        std::filesystem::create_directories(ScratchDir());
        std::filesystem::current_path(ScratchDir());
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchDir(), ec);
        });
        const char* argv[] = {"vaq2server"};
        AppMain_JoinCmdLine(1, argv);
        AppMain_SetDefaults();
        AppMain_ScanOptions();
        J_Open();
        const QTaskType ground = QTask_NewQTaskType("BenchGround", sizeof(Ground), DynCubeObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(ground, QTASK_EVENT_TRACE_LINES, GroundTrace);
        QTask_LinkQTaskEventHandlerFn(ground, QTASK_EVENT_GET_NEXT_Z, GroundTrace);
        s.ptWorld = World_New(3500);
        World_ptActiveWorld = s.ptWorld;
        QTask* root = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        QTask* floor = QTask_NewFn(root, ground, nullptr);
        World_InitDynCubeObj(floor);
        const Real64x3 origin{0, 0, 0};
        World_RegisterDynCubeObjFirstTimeRadius(s.ptWorld, floor, &origin, 1.0e7f, DYNCUBEOBJ_REGISTRATION_CLASS);
        Script_ParseLineInt32(kDefinition);
        PhysicsObjType* type = PhysicsObjType_FindType("benchcar");
        for (int i = 0; type && i < kCars; ++i) {
            QTask* t = QTask_NewFn(root, Car_GetQTaskType(), nullptr);
            const double x = (i % 4) * 40960.0, y = (i / 4) * 40960.0;
            const Real64x3 at{x, y, GroundZ(x, y) + 2048.0 + 1024.0};
            PhysicsObj_MoveTo(t, s.ptWorld, &at);
            PhysicsObj_Init(t, type);
            PhysicsObj& po = Car_Get(t)->tVehicle.tPhysicsObj;
            for (int k = 0; k < 4; ++k)
                po.atCollPoint[k].vLocalPosition = {k & 1 ? 4096.0f : -4096.0f, k & 2 ? 8192.0f : -8192.0f, -2048.0f};
            Car_AdjustWheelCollPoints(t);
            Car_SetWheelCount(t);
            Car_Get(t)->tVehicle.afTarget[0] = 0.5f;
            Car_Get(t)->tVehicle.afTarget[3] = 0.2f;
            s.atCars.push_back(t);
        }
        return s;
    }();
    return scene;
}

void BM_CarMove(benchmark::State& state) {
    const Scene& scene = TheScene();
    if (scene.atCars.empty()) {
        state.SkipWithError("the car type is not defined");
        return;
    }
    const int32_t blocks = Mem_GetCurrentAllocations();
    size_t n = 0;
    for (auto _ : state) Car_Move(scene.atCars[n++ % scene.atCars.size()]);
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("the movement step allocated memory");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CarMove);

}  // namespace
