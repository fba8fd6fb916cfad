// Event dispatch over a task tree and pooled task creation.
#include <benchmark/benchmark.h>

#include <cfenv>

#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "script/script.h"

namespace {

// tTask comes first, so the QTask* a handler receives can be cast to BenchTask*.
struct BenchTask {
    QTask tTask;
    int64_t nRuns;
};

void* RunHandler(QTask* task) {
    ++reinterpret_cast<BenchTask*>(task)->nRuns;
    return nullptr;
}

// The constructor opens the script and task modules before making types. The destructor deletes
// the types and closes the modules in reverse.
struct TaskSystem {
    TaskSystem() {
        Script_Open();
        QTask_Open();
        eType = QTask_NewQTaskType("BenchTask", sizeof(BenchTask), QTask_GetBaseQTaskType(), 0);
        // ePooled derives from eType and differs from it only in the final argument, 1024.
        ePooled = QTask_NewQTaskType("BenchPooled", sizeof(BenchTask), eType, 1024);
        QTask_LinkQTaskEventHandlerNoContextFn(eType, QTASK_EVENT_RUN, RunHandler);
    }
    ~TaskSystem() {
        QTask_DeleteQTaskType(ePooled);
        QTask_DeleteQTaskType(eType);
        QTask_Close();
        Script_Close();
        Mem_Close();
    }
    QTaskType eType, ePooled;
};

// 1 root, 100 children, 99 grandchildren each: 10,000 tasks below the root.
void BM_DispatchRunOverTree(benchmark::State& state) {
    std::fesetround(FE_TOWARDZERO);
    // sys is declared before root, so it is destroyed after QTask_Delete(root) while the task
    // module is still open.
    TaskSystem sys;
    QTask* root = QTask_NewFn(nullptr, sys.eType, nullptr);
    for (int i = 0; i < 100; ++i) {
        QTask* child = QTask_NewFn(root, sys.eType, nullptr);
        for (int j = 0; j < 99; ++j) QTask_NewFn(child, sys.eType, nullptr);
    }
    // The count is taken after the 1 + 100 + 9,900 tasks are built.
    const int32_t tasks = QTask_GetNumberOfQTasks();
    const int32_t blocks = Mem_GetCurrentAllocations();
    // Each iteration sends RUN to root and, recursively, to every task below it.
    for (auto _ : state) QTask_TriggerQTaskEventRecursivelyNoContext(root, QTASK_EVENT_RUN);
    if (Mem_GetCurrentAllocations() != blocks) state.SkipWithError("dispatch allocated memory");
    // Items are iterations times the task count.
    state.SetItemsProcessed(state.iterations() * tasks);
    state.counters["tasks"] = tasks;
    QTask_Delete(root);
}
BENCHMARK(BM_DispatchRunOverTree);

void BM_CreateDeletePooled(benchmark::State& state) {
    std::fesetround(FE_TOWARDZERO);
    TaskSystem sys;
    QTask* root = QTask_NewFn(nullptr, sys.eType, nullptr);
    const int batch = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Each iteration creates a batch of pooled children, then deletes all of them, which
        // leaves root empty for the next round.
        for (int i = 0; i < batch; ++i) QTask_NewFn(root, sys.ePooled, nullptr);
        QTask_DeleteChildren(root);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    QTask_Delete(root);
}
BENCHMARK(BM_CreateDeletePooled)->Arg(1000);

}  // namespace
