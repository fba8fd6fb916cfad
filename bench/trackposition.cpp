// Positions along a track of ten waypoints winding over 200 m, with segments
// of 20 intervals: an elevator's question (one point, its frame and a rail
// offset) and a train's (the engine and eight carriages 6 m apart by chord,
// no frames), at 1,024 distances cycled through. Items per second are
// questions per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "common/model_modules.h"
#include "common/world_modules.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "foundation/resource.h"
#include "foundation/tasklist.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "models/attach.h"
#include "models/hierarchy.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/mtp.h"
#include "models/rigiddyncubeobj.h"
#include "presentation/rendermode.h"
#include "world/spline/splineobj.h"
#include "world/spline/splineobjsegment.h"
#include "world/world.h"

namespace {

// World units per metre.
constexpr double kMetre = 4096.0;
constexpr int32_t kTrackId = 1;
constexpr int kQueries = 1024;
constexpr int32_t kCarriages = 8;

// Swallows level warnings so they don't print during setup.
void Quiet(const char*) {}

// Builds a world and a ten-waypoint spline track registered under kTrackId. It also precomputes
// kQueries distances evenly spread over the track.
struct TrackWorld {
    TrackWorld() {
        LDebug_SetWarning(Quiet);
        vaq2test::OpenWorldModules();
        QTaskList_Open();
        vaq2test::OpenModelModules(true);
        ParameterList_Open();
        Level_Open();
        Serialize_Open();
        SplineObj_Open();
        AppContext_SetServerDedicatedState(1);
        ptWorld = World_New(3500);
        World_ptActiveWorld = ptWorld;
        ptTrack = QTask_NewFn(nullptr, SplineObj_GetQTaskType(), nullptr);
        // Binding kTrackId to the track is what lets the SplineObj calls below find it by number.
        Level_DefineQTaskID(kTrackId, ptTrack);
        for (int32_t i = 0; i < 10; ++i) {
            QTask* w = QTask_NewFn(ptTrack, SplineObjWaypoint_GetQTaskType(), nullptr);
            SplineObjWaypoint* p = SplineObjWaypoint_Get(w);
            const double a = 0.6 * i;
            // The waypoints run 20 m apart along x, from 0 to 180 m. They swing ±15 m in y and ±2
            // m in z, with a = 0.6·i.
            p->vPosition = Real64x3{20 * kMetre * i, 15 * kMetre * std::sin(a), 2 * kMetre * std::cos(a)};
            Real32x9_Create(&p->mOrientation, 0.0f, 0.0f, static_cast<float>(0.5 * std::cos(a)));
            int32_t isLoad = 0;
            // The update event fires after the position and orientation are set, with isLoad 0, so
            // the waypoint rebuilds its internal data from them.
            QTask_TriggerQTaskEvent(w, ParameterList_GetUpdateInternalDataQTaskEvent(), &isLoad);
        }
        // The length is read only after all ten waypoints exist. Distance i is total·i/1024, so i
        // = 512 is the midpoint and the last distance stops short of the end.
        const float total = SplineObj_GetTotalLength(kTrackId);
        for (int i = 0; i < kQueries; ++i) afDistance.push_back(total * static_cast<float>(i) / kQueries);
    }
    // The track and its waypoints go before the world. The modules close in reverse order, with
    // Mem_Close last.
    ~TrackWorld() {
        QTask_Delete(ptTrack);
        World_ptActiveWorld = nullptr;
        World_Delete(ptWorld);
        SplineObj_Close();
        Serialize_Close();
        Level_Close();
        ParameterList_Close();
        vaq2test::CloseModelModules(true);
        QTaskList_Close();
        vaq2test::CloseWorldModules();
        Mem_Close();
    }
    World* ptWorld = nullptr;
    QTask* ptTrack = nullptr;
    std::vector<float> afDistance;
};

void BM_ElevatorPosition(benchmark::State& state) {
    TrackWorld w;
    Real32x9 frame;
    Real64x3 position;
    uint8_t ok = 0;
    // The rail offset is 0.5 m along z.
    const Real32x3 offset{0, 0, 0.5f * 4096.0f};
    size_t i = 0;
    for (auto _ : state) {
        // This asks for zero carriages with no spacings, so the call returns one position plus its
        // frame.
        SplineObj_GetPosAndMatrix(kTrackId, &frame, &position, &ok, w.afDistance[i], 0, nullptr, &offset);
        benchmark::DoNotOptimize(position);
        // The index wraps to cycle through all kQueries distances.
        i = (i + 1) % w.afDistance.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ElevatorPosition);

void BM_TrainPositions(benchmark::State& state) {
    TrackWorld w;
    // The array holds the engine plus each carriage.
    Real64x3 positions[kCarriages + 1];
    // There is one −6 m spacing per carriage, in world units.
    const std::vector<float> spacings(kCarriages, static_cast<float>(-6 * kMetre));
    uint8_t ok = 0;
    size_t i = 0;
    for (auto _ : state) {
        // The frame pointer is null, so no matrices are requested, only the nine positions.
        SplineObj_GetPosAndMatrix(kTrackId, nullptr, positions, &ok, w.afDistance[i], kCarriages, spacings.data(),
                                  nullptr);
        benchmark::DoNotOptimize(positions);
        i = (i + 1) % w.afDistance.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TrainPositions);

}  // namespace
