// Movers on the server: one tick of 16 lifts travelling between two floors
// 8 m apart and 64 elevators travelling along eight ten-waypoint tracks, each
// run by its compiled level expressions. A mover that arrives gets its
// expressions swapped (no compile, no allocation), so every tick is a travel
// tick. Any heap allocation in the timed loop is an error.
#include <benchmark/benchmark.h>

#include <cstring>
#include <utility>
#include <vector>

#include "foundation/memory.h"
#include "level/level.h"
#include "levelobjects/placed_fixture.h"
#include "objects/elevator.h"
#include "objects/lift.h"
#include "world/spline/splineobj.h"

namespace {

constexpr double M = vaq2test::kPlacedMetre;
constexpr int32_t LIFTS = 16;
constexpr int32_t ELEVATORS = 64;
constexpr int32_t TRACKS = 8;
constexpr int32_t WAYPOINTS = 10;

// The placed-objects test scene ("crate" and friends in a level), driven by
// hand: its set-up and tear-down are the fixture's.
class MoverScene : public vaq2test::PlacedObjectsTest {
public:
    void TestBody() override {}

    void Open() {
        SetUp();
        int32_t id = 1000;
        for (int32_t t = 0; t < TRACKS; ++t) {
            QTask* track = NewWithId(dynamic_, SplineObj_GetQTaskType(), id + t);
            SplineObj_Get(track)->isLinear = 1;
            for (int32_t w = 0; w < WAYPOINTS; ++w) {
                QTask* point = QTask_NewFn(track, SplineObjWaypoint_GetQTaskType(), nullptr);
                SplineObjWaypoint_Get(point)->vPosition = Real64x3{w * 8 * M, t * 10 * M, M};
                SplineObjWaypoint_Get(point)->mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
                Update(point);
            }
        }
        id += TRACKS;
        for (int32_t i = 0; i < ELEVATORS; ++i) {
            auto* e = reinterpret_cast<Elevator*>(NewWithId(dynamic_, Elevator_GetQTaskType(), id++));
            std::strcpy(e->zModel, "crate");
            e->nSplineObjQTaskID = 1000 + i % TRACKS;
            e->isLinear = 1;
            e->vStartDistance = static_cast<float>((i / TRACKS) * 8 * M);  // each at its own waypoint
            Update(TaskOf(e));
            SetExpression(TaskOf(e), &e->atWantedFloor[WAYPOINTS - 1], "1");
            apElevators.push_back(e);
        }
        for (int32_t i = 0; i < LIFTS; ++i) {
            QTask* task = NewWithId(dynamic_, Lift_GetQTaskType(), id++);
            Lift* l = reinterpret_cast<Lift*>(task);
            std::strcpy(l->zModel, "crate");
            for (double h : {0.0, 8.0}) {
                QTask* floor = QTask_NewFn(task, Floor_GetQTaskType(), nullptr);
                Level_DefineQTaskID(id++, floor);
                reinterpret_cast<Floor*>(floor)->vPosition = Real64x3{-20 * M - i * 4 * M, -20 * M, h * M};
            }
            Update(task);
            SetExpression(task, &l->tFloorUp, "1");
            apLifts.push_back(l);
        }
    }
    void Close() { TearDown(); }

    // One tick of every mover; one that has arrived turns back.
    void Tick() {
        for (Lift* l : apLifts) {
            l->nLastRunTick = -1;
            QTask_TriggerQTaskEventNoContext(TaskOf(l), QTASK_EVENT_RUN);
            if (!l->isMoving) std::swap(l->tFloorUp, l->tFloorDown);
        }
        for (Elevator* e : apElevators) {
            e->nLastRunTick = -1;
            QTask_TriggerQTaskEventNoContext(TaskOf(e), QTASK_EVENT_RUN);
            if (!e->isMoving) {
                std::swap(e->atWantedFloor[0], e->atWantedFloor[WAYPOINTS - 1]);
                e->aisWantedFloor[0] = e->aisWantedFloor[WAYPOINTS - 1] = 0;
            }
        }
    }
    int32_t Moving() const {
        int32_t n = 0;
        for (const Lift* l : apLifts) n += l->isMoving;
        for (const Elevator* e : apElevators) n += e->isMoving;
        return n;
    }

private:
    template <typename T>
    static QTask* TaskOf(T* t) {
        return reinterpret_cast<QTask*>(t);
    }
    static void SetExpression(QTask* task, LevelExpression* x, const char* text) {
        x->zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
        std::memcpy(x->zSource, text, std::strlen(text) + 1);
        Level_CompileLevelExpression(x, task);
    }

    std::vector<Lift*> apLifts;
    std::vector<Elevator*> apElevators;
};

void BM_MoversTick(benchmark::State& state) {
    MoverScene scene;
    scene.Open();
    for (int32_t i = 0; i < 3; ++i) scene.Tick();  // every mover under way
    const int32_t blocks = Mem_GetCurrentAllocations();
    int64_t moving = 0, ticks = 0;
    for (auto _ : state) {
        scene.Tick();
        moving += scene.Moving();
        ++ticks;
    }
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("the tick allocated memory");
    if (moving == 0) state.SkipWithError("no mover travelled");
    state.SetItemsProcessed(state.iterations() * (LIFTS + ELEVATORS));
    // The share of movers travelling at the end of a tick: near 1.
    state.counters["moving_share"] =
        static_cast<double>(moving) / static_cast<double>(ticks > 0 ? ticks * (LIFTS + ELEVATORS) : 1);
    scene.Close();
}
BENCHMARK(BM_MoversTick)->Unit(benchmark::kMicrosecond);

}  // namespace
