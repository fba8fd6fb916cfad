// A level tick over 1,000 level timers whose "On" expression reads another
// timer's script variables: one run of the level's "Dynamic" branch.
#include <benchmark/benchmark.h>

#include <cfenv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/callqueue.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "foundation/tasklist.h"
#include "level/level.h"
#include "level/levelexpression.h"
#include "levelobjects/editorrigidobj.h"
#include "levelobjects/leveltimer.h"
#include "level/rundelayed.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "script/script.h"

namespace {

// Timer i gets level ID i+1, so the expressions below can name every timer as LevelTimer_1 to
// LevelTimer_1000.
constexpr int32_t kTimers = 1000;

// Swallows level warnings during the run; the destructor restores the handler to nullptr.
void Quiet(const char*) {}

struct LevelModules {
    // Modules open in this order, and the destructor closes them in reverse, with Mem_Close last.
    LevelModules() {
        LDebug_SetWarning(Quiet);
        Script_Open();
        QTask_Open();
        QTaskList_Open();
        CallQueue_Open();
        ParameterList_Open();
        Level_Open();
        Serialize_Open();
        EditorRigidObj_Open();
        RunDelayed_Open();
        LevelTimer_Open();
    }
    ~LevelModules() {
        LevelTimer_Close();
        RunDelayed_Close();
        EditorRigidObj_Close();
        Serialize_Close();
        Level_Close();
        ParameterList_Close();
        CallQueue_Close();
        QTaskList_Close();
        QTask_Close();
        Script_Close();
        Mem_Close();
        LDebug_SetWarning(nullptr);
    }
};

void BM_LevelTickOverTimers(benchmark::State& state) {
    std::fesetround(FE_TOWARDZERO);
    LevelModules modules;
    QTask* level = Level_New(nullptr);
    QTask* dynamic = QTask_NewFn(level, Level_GetDynamicQTaskType(), nullptr);
    std::vector<LevelTimer*> timers;
    for (int32_t i = 0; i < kTimers; ++i) {
        QTask* task = QTask_NewFn(dynamic, LevelTimer_GetQTaskType(), nullptr);
        Level_DefineQTaskID(i + 1, task);
        QTask_TriggerQTaskEventNoContext(task, Level_GetRegisterLevelScriptSymbolsEvent());
        timers.push_back(reinterpret_cast<LevelTimer*>(task));
    }
    for (int32_t i = 0; i < kTimers; ++i) {
        char text[64];
        // The referenced IDs wrap past the end: i = 0 reads timers 2 and 8, while i = 999 gives
        // (1000 % 1000) + 1 = 1 and (1006 % 1000) + 1 = 7.
        std::snprintf(text, sizeof text, "LevelTimer_%d.nTick + LevelTimer_%d.isRun >= 0", (i + 1) % kTimers + 1,
                      (i + 7) % kTimers + 1);
        LevelTimer* t = timers[static_cast<size_t>(i)];
        // The source is copied into a Mem_Alloc block before the allocation baseline is taken, so
        // it does not count against the timed ticks.
        t->tOn.zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
        std::memcpy(t->tOn.zSource, text, std::strlen(text) + 1);
        int32_t notLoading = 0;
        // A zero flag is passed as this event's context.
        QTask_TriggerQTaskEvent(&t->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    }
    QTask_TriggerQTaskEventNoContext(dynamic, QTASK_EVENT_RUN);  // symbol references are taken at first use
    // The baseline is taken after the warm-up run, so any later change can only come from timed
    // ticks.
    const int32_t blocks = Mem_GetCurrentAllocations();
    for (auto _ : state) QTask_TriggerQTaskEventNoContext(dynamic, QTASK_EVENT_RUN);
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("a level tick allocated memory");
    // The warm-up run and at least one timed run give two runs, so a first timer with nTick below
    // 2 is reported as idle.
    if (timers[0]->nTick < 2) state.SkipWithError("the timers did not run");
    state.SetItemsProcessed(state.iterations() * kTimers);
    state.counters["timers"] = kTimers;
    // The level is deleted here, before `modules` leaves scope and closes the modules.
    QTask_Delete(level);
}
BENCHMARK(BM_LevelTickOverTimers)->Unit(benchmark::kMicrosecond);

}  // namespace
