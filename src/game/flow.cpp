#include "game/flow.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "foundation/app.h"
#include "foundation/ldebug.h"

// STAND-IN: the root flow task (scheduler, flow events, the tasks it creates)
// replaces this whole file.
namespace {

struct FlowQTask {
    QTask tQTask;
    int32_t nActiveEvent;
    int32_t nRequestedEvent;
    int32_t nCycles;
    int32_t nCycleLimit;  // 0: run until a stop signal
    const char* zFatal;
};

QTaskType Flow_eQTaskType = QTASK_TYPE_UNDEFINED;
FlowQTask* Flow_ptFlow = nullptr;

constexpr int32_t FLOW_EVENT_QUIT = 1;
constexpr int32_t FLOW_EVENT_QUIT_NOW = 11;

int32_t ReadCycleLimit() {
    const char* text = std::getenv("VAQ2_STANDIN_CYCLES");
    if (!text || !*text) return 0;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (errno != 0 || *end != 0 || n <= 0 || n > INT32_MAX) return 0;
    return static_cast<int32_t>(n);
}

void* Flow_CreateHandler(QTask* task, void*) {
    auto* flow = reinterpret_cast<FlowQTask*>(task);
    Flow_ptFlow = flow;
    flow->nActiveEvent = 0;
    flow->nRequestedEvent = 0;
    flow->nCycles = 0;
    flow->nCycleLimit = ReadCycleLimit();
    flow->zFatal = std::getenv("VAQ2_STANDIN_FATAL");
    return nullptr;
}

void* Flow_DeleteHandler(QTask*) {
    Flow_ptFlow = nullptr;
    return nullptr;
}

void* Flow_RunHandler(QTask* task) {
    auto* flow = reinterpret_cast<FlowQTask*>(task);
    if (flow->zFatal && *flow->zFatal) LDebug_Fatal("%s", flow->zFatal);
    ++flow->nCycles;
    // About one logic tick, so an idle process does not take a whole core.
    timespec ts{0, 33 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    if (flow->nRequestedEvent) {
        flow->nActiveEvent = flow->nRequestedEvent;
        flow->nRequestedEvent = 0;
        if (flow->nActiveEvent == FLOW_EVENT_QUIT || flow->nActiveEvent == FLOW_EVENT_QUIT_NOW) App_Quit();
    }
    if (App_IsStopRequested() || (flow->nCycleLimit > 0 && flow->nCycles >= flow->nCycleLimit)) App_Quit();
    return nullptr;
}

}  // namespace

void Flow_Open() {
    Flow_eQTaskType = QTask_NewQTaskType("Flow", sizeof(FlowQTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Flow_eQTaskType, QTASK_EVENT_CREATE, Flow_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Flow_eQTaskType, QTASK_EVENT_RUN, Flow_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Flow_eQTaskType, QTASK_EVENT_DELETE, Flow_DeleteHandler);
}

void Flow_Close() {
    if (Flow_eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Flow_eQTaskType);
    Flow_eQTaskType = QTASK_TYPE_UNDEFINED;
}

QTask* Flow_New(QTask* parent) { return QTask_NewFn(parent, Flow_eQTaskType, nullptr); }
QTask* Flow_GetQTask() { return Flow_ptFlow ? &Flow_ptFlow->tQTask : nullptr; }
QTaskType Flow_GetQTaskType() { return Flow_eQTaskType; }

void Flow_RequestEvent(int32_t event) {
    if (Flow_ptFlow) Flow_ptFlow->nRequestedEvent = event;
}

int32_t Flow_GetActiveEvent() { return Flow_ptFlow ? Flow_ptFlow->nActiveEvent : 0; }
void Flow_RunNetworkInterrupt() {}
void Flow_NetLoad() {}
void Flow_NetSave() {}
void Flow_LeaveNetGame() {}
