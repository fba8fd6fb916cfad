#include "multiplayer/network/sourcelimit.h"

#include <gtest/gtest.h>

namespace {

class SourceLimitTest : public ::testing::Test {
protected:
    void SetUp() override { SourceLimit_Clear(); }
    void TearDown() override { SourceLimit_Clear(); }
    // Answers allowed for n requests from one address at one time.
    static int Burst(uint32_t address, int32_t now, int n) {
        int allowed = 0;
        for (int i = 0; i < n; ++i) allowed += SourceLimit_Allow(address, now);
        return allowed;
    }
};

TEST_F(SourceLimitTest, BurstOfEightThenFourASecond) {
    const int32_t t0 = 1000;
    EXPECT_EQ(Burst(1, t0, 20), 8);
    EXPECT_EQ(SourceLimit_GetRefused(), 12);
    const struct {
        int32_t nAfter;  // ms after the burst
        int nAllowed;
    } cases[] = {{249, 0}, {250, 1}, {500, 1}, {1500, 4}, {60000, 8}};
    int32_t now = t0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nAfter);
        now = t0 + c.nAfter;
        EXPECT_EQ(Burst(1, now, 20), c.nAllowed);
    }
    // 100 requests spread over one second: 8 + 4.
    SourceLimit_Clear();
    int allowed = 0;
    for (int i = 0; i < 100; ++i) allowed += SourceLimit_Allow(7, 5000 + i * 1000 / 99);
    EXPECT_EQ(allowed, 12);
}

TEST_F(SourceLimitTest, AddressesAreCountedApartAndTheLeastRecentIsReplaced) {
    EXPECT_EQ(Burst(1, 0, 9), 8);
    EXPECT_EQ(Burst(2, 0, 9), 8);
    // 255 further addresses, address 2 seen again in between: address 1 is the
    // least recently seen and is forgotten, 2 is not.
    EXPECT_EQ(Burst(2, 1, 1), 0);
    for (uint32_t a = 100; a < 100 + 255; ++a) SourceLimit_Allow(a, 2);
    EXPECT_EQ(Burst(2, 3, 1), 0);
    EXPECT_EQ(Burst(1, 3, 9), 8);
}

TEST_F(SourceLimitTest, ClockWrapAndStepBackAreSafe) {
    const int32_t nearWrap = 0x7fffff00;
    EXPECT_EQ(Burst(1, nearWrap, 8), 8);
    // 1000 ms later, across the wrap of the 32-bit clock.
    EXPECT_EQ(Burst(1, static_cast<int32_t>(static_cast<uint32_t>(nearWrap) + 1000u), 8), 4);
    // A clock that steps back grants nothing.
    EXPECT_EQ(Burst(1, static_cast<int32_t>(static_cast<uint32_t>(nearWrap) + 500u), 8), 0);
}

}  // namespace
