// A dedicated server hosting the sample mission on a free loopback port, its
// game running once SetUp returns; the flow's clock and the millisecond timer
// the session reads are one test clock that only moves when the flow waits or
// the test moves it, so a test ticks the level and steps time itself.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/app.h"
#include "foundation/qtask.h"
#include "foundation/timer.h"
#include "game/app.h"
#include "game/flow.h"

namespace vaq2test {

class SampleGameFixture : public ChainFixture {
protected:
    std::vector<const char*> ChainArgs() const override {
        return {SAMPLE_LEVEL_OPTION, LOOPBACK_BIND_OPTION, port_.c_str()};
    }
    void SetUp() override {
        Now() = 0;
        Timer_SetReadFn([] { return Now(); });
        FlowClock_SetClockFn([] { return Now(); });
        FlowClock_SetWaitFn([](int32_t ms) { Now() += ms; });
        FlowClock_SetSleepFn([](int32_t) {});
        ChainFixture::SetUp();
        Flow_New(nullptr);
        Main_SetContinueStatus(1);
        FlowClock_RequestEvent(FLOW_EVENT_GAME);
        App_Run();
    }
    void TearDown() override {
        App_SetNetworkInterruptFns(nullptr, nullptr);
        QTask_Delete(FlowClock_GetQTask());
        FlowClock_SetSleepFn(nullptr);
        FlowClock_SetWaitFn(nullptr);
        FlowClock_SetClockFn(nullptr);
        ChainFixture::TearDown();
        Timer_SetReadFn(nullptr);
    }
    static int32_t& Now() {
        static int32_t now = 0;
        return now;
    }

    std::string port_ = PortOption(FreeLoopbackPort());
};

}  // namespace vaq2test
