#include <gtest/gtest.h>

#include "foundation/pc_cpu.h"

namespace {

TEST(CPU, SSEIsNeverReported) {
    CPU_TestCPU();
    const CPU_Caps* caps = CPU_GetCaps();
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps->isSSE, 0);
    EXPECT_EQ(caps->isSSE2, 0);
#if defined(__x86_64__)
    // Every 64-bit x86 processor has the identification instruction and MMX.
    EXPECT_EQ(caps->isCPUID, 1);
    EXPECT_EQ(caps->isMMX, 1);
#endif
}

}  // namespace
