// A millisecond clock that stands still, for tests whose outcome would
// otherwise depend on how long a busy machine took between two steps.
#pragma once
#include <cstdint>

#include "foundation/timer.h"

namespace vaq2test {

// Timer_Read answers one fixed time until Timer_SetReadFn(nullptr).
inline void HoldClockStill() {
    Timer_SetReadFn([] { return int32_t(100000); });
}

}  // namespace vaq2test
