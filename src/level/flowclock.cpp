#include "level/flowclock.h"

#include <ctime>

#include "foundation/timer.h"

namespace {

QTask* NoFlow() { return nullptr; }
void NoRequest(int32_t) {}
int32_t Zero() { return 0; }
void NoTiming() {}
QTaskEvent NoEvent() { return QTASK_EVENT_NULL; }
QTaskList* NoList() { return nullptr; }
void NoFrequency(int32_t) {}

constexpr FlowClockTable kNeutralTable = {
    .pfGetQTask = NoFlow,
    .pfRequestEvent = NoRequest,
    .pfGetFrequency = Zero,
    .pfGetTicks = Zero,
    .pfGetDrawDeltaTime = Zero,
    .pfSuspendTiming = NoTiming,
    .pfResumeTiming = NoTiming,
    .pfGetDrawInterpolateQTaskEvent = NoEvent,
    .pfGetDrawInterpolateQTaskList = NoList,
    .pfSetFrequency = NoFrequency,
};
const FlowClockTable* FlowClock_ptTable = &kNeutralTable;

// The scheduler's clock: a 32-bit millisecond reading extended to 64 bits by
// adding the (wrapping) difference of successive readings.
struct FlowClock {
    FlowClock_ClockFn pfClock = nullptr;
    FlowClock_WaitFn pfWait = nullptr;
    FlowClock_WaitFn pfSleep = nullptr;  // the fixed waits of the network game start
    bool isStarted = false;
    int32_t nLastRead = 0;
    int64_t nNow = 0;
};

FlowClock FlowClock_tClock;

}  // namespace

void FlowClock_InstallTable(const FlowClockTable* table) { FlowClock_ptTable = table ? table : &kNeutralTable; }
const FlowClockTable* FlowClock_GetTable() { return FlowClock_ptTable; }

QTask* FlowClock_GetQTask() { return FlowClock_ptTable->pfGetQTask(); }
void FlowClock_RequestEvent(int32_t event) { FlowClock_ptTable->pfRequestEvent(event); }
int32_t FlowClock_GetFrequency() { return FlowClock_ptTable->pfGetFrequency(); }
void FlowClock_SetFrequency(int32_t frequency) { FlowClock_ptTable->pfSetFrequency(frequency); }
int32_t FlowClock_GetTicks() { return FlowClock_ptTable->pfGetTicks(); }
int32_t FlowClock_GetDrawDeltaTime() { return FlowClock_ptTable->pfGetDrawDeltaTime(); }
void FlowClock_SuspendTiming() { FlowClock_ptTable->pfSuspendTiming(); }
void FlowClock_ResumeTiming() { FlowClock_ptTable->pfResumeTiming(); }
QTaskEvent FlowClock_GetDrawInterpolateQTaskEvent() { return FlowClock_ptTable->pfGetDrawInterpolateQTaskEvent(); }
QTaskList* FlowClock_GetDrawInterpolateQTaskList() { return FlowClock_ptTable->pfGetDrawInterpolateQTaskList(); }

int64_t FlowClock_ReadClock() {
    const int32_t read = FlowClock_tClock.pfClock ? FlowClock_tClock.pfClock() : Timer_Read();
    if (!FlowClock_tClock.isStarted) {
        FlowClock_tClock.isStarted = true;
        FlowClock_tClock.nNow = read;
    } else {
        FlowClock_tClock.nNow += static_cast<int32_t>(static_cast<uint32_t>(read) - static_cast<uint32_t>(FlowClock_tClock.nLastRead));
    }
    FlowClock_tClock.nLastRead = read;
    return FlowClock_tClock.nNow;
}

void FlowClock_SetClockFn(FlowClock_ClockFn fn) {
    FlowClock_tClock.pfClock = fn;
    // The next reading continues the extended clock from the new source.
    if (FlowClock_tClock.isStarted) FlowClock_tClock.nLastRead = fn ? fn() : Timer_Read();
}

void FlowClock_SetWaitFn(FlowClock_WaitFn fn) { FlowClock_tClock.pfWait = fn; }
FlowClock_WaitFn FlowClock_GetWaitFn() { return FlowClock_tClock.pfWait; }
void FlowClock_SetSleepFn(FlowClock_WaitFn fn) { FlowClock_tClock.pfSleep = fn; }

void FlowClock_SleepMilliseconds(int32_t milliseconds) {
    if (milliseconds <= 0) return;
    // The millisecond timer steps at whole milliseconds of the monotonic clock:
    // wake at the step that makes it `milliseconds` later than now.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t wakeMs = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 + milliseconds;
    timespec wake;
    wake.tv_sec = static_cast<time_t>(wakeMs / 1000);
    wake.tv_nsec = static_cast<long>((wakeMs % 1000) * 1000000);
    // A signal ends the wait early (EINTR), so a stop request is seen at once.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
}

void FlowClock_Sleep(int32_t milliseconds) {
    (FlowClock_tClock.pfSleep ? FlowClock_tClock.pfSleep : FlowClock_SleepMilliseconds)(milliseconds);
}

void FlowClock_WaitMilliseconds(int32_t milliseconds) {
    (FlowClock_tClock.pfWait ? FlowClock_tClock.pfWait : FlowClock_SleepMilliseconds)(milliseconds);
}
