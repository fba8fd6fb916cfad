// Fixture for tests of code on the tracked heap: every test must give back what
// it took, and the heap is closed afterwards so nothing leaks between tests.
#pragma once
#include <gtest/gtest.h>

#include "foundation/memory.h"

class HeapTest : public ::testing::Test {
protected:
    void SetUp() override { nBase_ = Mem_GetCurrentAllocations(); }
    void TearDown() override {
        EXPECT_EQ(Mem_GetCurrentAllocations(), nBase_) << "tracked blocks leaked";
        Mem_Close();
    }

private:
    int32_t nBase_ = 0;
};
