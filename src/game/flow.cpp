#include "game/flow.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "foundation/app.h"
#include "foundation/ldebug.h"

// STAND-IN: the root flow task (task type, scheduler, flow events) replaces this
// whole file.
namespace {

struct FlowStandIn {
    int32_t nCycles = 0;
    int32_t nCycleLimit = 0;  // 0: run until a stop signal
    const char* zFatal = nullptr;
    int32_t nActiveEvent = 0;
    int32_t nRequestedEvent = 0;
};

FlowStandIn Flow_t;

constexpr int32_t FLOW_EVENT_QUIT = 1;
constexpr int32_t FLOW_EVENT_QUIT_NOW = 11;

int32_t ReadCycleLimit() {
    const char* text = std::getenv("VAQ2_STANDIN_CYCLES");
    if (!text || !*text) return 0;
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (errno != 0 || *end != 0 || n <= 0 || n > INT32_MAX) return 0;
    return static_cast<int32_t>(n);
}

}  // namespace

QTask* Flow_New(QTask*) {
    Flow_t = FlowStandIn{};
    Flow_t.nCycleLimit = ReadCycleLimit();
    Flow_t.zFatal = std::getenv("VAQ2_STANDIN_FATAL");
    return nullptr;
}

QTask* Flow_GetQTask() { return nullptr; }

void Flow_Run() {
    if (Flow_t.zFatal && *Flow_t.zFatal) LDebug_Fatal("%s", Flow_t.zFatal);
    ++Flow_t.nCycles;
    // About one logic tick, so an idle process does not take a whole core.
    timespec ts{0, 33 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    if (Flow_t.nRequestedEvent) {
        Flow_t.nActiveEvent = Flow_t.nRequestedEvent;
        Flow_t.nRequestedEvent = 0;
        if (Flow_t.nActiveEvent == FLOW_EVENT_QUIT || Flow_t.nActiveEvent == FLOW_EVENT_QUIT_NOW) App_Quit();
    }
    if (App_IsStopRequested() || (Flow_t.nCycleLimit > 0 && Flow_t.nCycles >= Flow_t.nCycleLimit)) App_Quit();
}

void Flow_RequestEvent(int32_t event) { Flow_t.nRequestedEvent = event; }
int32_t Flow_GetActiveEvent() { return Flow_t.nActiveEvent; }
void Flow_RunNetworkInterrupt() {}
void Flow_NetLoad() {}
void Flow_NetSave() {}
void Flow_LeaveNetGame() {}
