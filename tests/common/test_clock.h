// A flow clock for tests: 30 ticks a second, the tick count whatever the test
// sets in gTicks (fixtures set it in SetUp), nothing else answering.
#pragma once
#include <cstdint>

#include "level/flowclock.h"

namespace vaq2test {

inline int32_t gTicks = 0;

constexpr FlowClockTable kTickClock = {
    .pfGetQTask = [] { return static_cast<QTask*>(nullptr); },
    .pfRequestEvent = [](int32_t) {},
    .pfGetFrequency = [] { return 30; },
    .pfGetTicks = [] { return gTicks; },
    .pfGetDrawDeltaTime = [] { return 0; },
    .pfSuspendTiming = [] {},
    .pfResumeTiming = [] {},
    .pfGetDrawInterpolateQTaskEvent = [] { return QTASK_EVENT_NULL; },
    .pfGetDrawInterpolateQTaskList = [] { return static_cast<QTaskList*>(nullptr); },
    .pfSetFrequency = [](int32_t) {},
};

}  // namespace vaq2test
