// Doors on the server: one tick of 256 doors, each with its three level
// expressions compiled; half of them swing open or shut every tick (a door
// that arrives is sent back), the other half rest. Any heap allocation in the
// timed loop is an error.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "foundation/memory.h"
#include "level/level.h"
#include "levelobjects/placed_fixture.h"
#include "objects/door.h"

namespace {

constexpr double M = vaq2test::kPlacedMetre;
constexpr int32_t DOORS = 256;

class DoorScene : public vaq2test::PlacedObjectsTest {
public:
    void TestBody() override {}

    void Open() {
        SetUp();
        for (int32_t i = 0; i < DOORS; ++i) {
            QTask* task = NewWithId(dynamic_, Door_GetQTaskType(), 2000 + i);
            Door* d = Door_Get(task);
            std::strcpy(d->zModel, "crate");
            d->vPositionStart = Real64x3{(i % 16) * 3 * M, (i / 16) * 3 * M, 0.0};
            d->fOpenTime = 2.0f;
            // Expressions that never fire, so the moving half is steered by hand.
            SetText(&d->tOpenExpression, "2000 < 0");
            SetText(&d->tCloseExpression, "2000 < 0");
            SetText(&d->tLockedExpression, "0");
            Update(task);
            if (i % 2 == 0) {
                Door_ToggleOpenDoor(task);
                apMoving.push_back(task);
            }
        }
    }
    void Close() { TearDown(); }

    void Tick() {
        QTask_TriggerQTaskEventNoContext(dynamic_, QTASK_EVENT_RUN);
        for (QTask* task : apMoving) {
            const Door* d = Door_Get(task);
            if (d->isOpen || d->isClosed) Door_ToggleOpenDoor(task);
        }
    }

    std::vector<QTask*> apMoving;

private:
    static void SetText(LevelExpression* x, const char* text) {
        x->zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
        std::strcpy(x->zSource, text);
    }
};

void BM_DoorTick(benchmark::State& state) {
    DoorScene scene;
    scene.Open();
    scene.Tick();  // symbol references are taken at first use
    const int32_t blocks = Mem_GetCurrentAllocations();
    for (auto _ : state) scene.Tick();
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("a door tick allocated memory");
    int32_t moving = 0;
    for (QTask* task : scene.apMoving) moving += Door_Get(task)->fSlider > 0.0f ? 1 : 0;
    if (moving == 0) state.SkipWithError("no door moved");
    state.SetItemsProcessed(state.iterations() * DOORS);
    state.counters["doors"] = DOORS;
    scene.Close();
}
BENCHMARK(BM_DoorTick)->Unit(benchmark::kMicrosecond);

}  // namespace
