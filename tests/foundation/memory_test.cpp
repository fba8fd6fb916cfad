/*
 * Tests the tracked heap in foundation/memory: the fill pattern, stored block sizes, alignment,
 * live-allocation counts, Close and Open, parsing of BreakOnAllocID from the command line, and
 * fatal exits. Each test ends with Mem_Close so that the next one starts from a zero allocation
 * count.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"

namespace {

bool AllBytes(const void* p, size_t n, unsigned char value) {
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != value) return false;
    return true;
}

TEST(Mem, NullDeAllocIsIgnored) {
    int32_t before = Mem_GetCurrentAllocations();
    Mem_DeAllocFn(nullptr);
    EXPECT_EQ(Mem_GetCurrentAllocations(), before);
    Mem_Close();
}

TEST(Mem, NewBytesReadAB) {
    void* p = Mem_AllocFn(100, 4);
    // Fresh blocks are filled with 0xAB, and the stored size is the requested size, not a rounded
    // one.
    EXPECT_TRUE(AllBytes(p, 100, 0xAB));
    EXPECT_EQ(Mem_GetBlockSize(p), 100u);
    Mem_DeAllocFn(p);
    EXPECT_EQ(Mem_GetCurrentAllocations(), 0);
    Mem_Close();
}

TEST(Mem, ZeroSizeBlocksAreDistinct) {
    // Even a zero-byte request yields a non-null, unique address that counts as a live allocation.
    void* a = Mem_AllocFn(0, 4);
    void* b = Mem_AllocFn(0, 4);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(Mem_GetCurrentAllocations(), 2);
    Mem_DeAllocFn(a);
    Mem_DeAllocFn(b);
    EXPECT_EQ(Mem_GetCurrentAllocations(), 0);
    Mem_Close();
}

TEST(Mem, UserAddressHonoursAlignment) {
    for (uint32_t alignment : {0u, 1u, 4u, 8u, 16u, 64u, 4096u}) {
        SCOPED_TRACE(alignment);
        // Several sizes so that the system heap's own alignment cannot hide a fault.
        for (size_t size : {1u, 7u, 33u}) {
            auto* p = static_cast<unsigned char*>(Mem_AllocFn(size, alignment));
            // Alignments under 8, including 0, are raised to 8; larger powers of two are kept as
            // given.
            uint32_t want = alignment < 8 ? 8 : alignment;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % want, 0u);
            std::memset(p, 1, size);  // the whole user area is writable
            Mem_DeAllocFn(p);
        }
    }
    EXPECT_EQ(Mem_GetCurrentAllocations(), 0);
    Mem_Close();
}

TEST(Mem, CloseFreesEveryLiveBlock) {
    // The sizes are 0, 16, ..., 144; the first is a zero-byte block that still counts.
    for (int i = 0; i < 10; ++i) Mem_AllocFn(16 * i, 16);
    EXPECT_EQ(Mem_GetCurrentAllocations(), 10);
    Mem_Close();
    EXPECT_EQ(Mem_GetCurrentAllocations(), 0);
    // The heap opens again on the next allocation.
    void* p = Mem_AllocFn(8, 8);
    EXPECT_EQ(Mem_GetCurrentAllocations(), 1);
    Mem_DeAllocFn(p);
    Mem_Close();
}

TEST(Mem, OpenKeepsBlocksAllocatedBeforeIt) {
    void* early = Mem_AllocFn(32, 8);
    // Open after an allocation must not drop the earlier block from the count.
    Mem_Open();
    void* late = Mem_AllocFn(32, 8);
    EXPECT_EQ(Mem_GetCurrentAllocations(), 2);
    Mem_DeAllocFn(early);
    Mem_DeAllocFn(late);
    EXPECT_EQ(Mem_GetCurrentAllocations(), 0);
    Mem_Close();
}

TEST(Mem, OpenReadsBreakOnAllocID) {
    struct Case {
        const char* zCmdLine;
        int32_t nID;
    };
    // The text after BreakOnAllocID: is read as a signed number; the 20-digit value clamps to
    // 2147483647 and non-digits give 0.
    const Case kCases[] = {
        {"-x BreakOnAllocID:42 -y", 42},
        {"BreakOnAllocID:-7 ", -7},
        {"BreakOnAllocID:99999999999999999999 ", 2147483647},
        {"BreakOnAllocID:abc ", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.zCmdLine);
        AppContext_SetCmdLine(c.zCmdLine);
        Mem_Open();
        EXPECT_EQ(Mem_GetBreakOnAllocID(), c.nID);
        // Setting a break ID does not turn allocation off.
        EXPECT_EQ(Mem_AllocationEnabled(), 1);
        Mem_Close();
    }
}

TEST(MemDeathTest, ImpossibleSizeIsFatal) {
    // A request of SIZE_MAX - 8 cannot be met, so the heap reports a fatal error and exits with
    // code 1.
    EXPECT_EXIT(Mem_AllocFn(SIZE_MAX - 8, 8), testing::ExitedWithCode(1),
                "Fatal error:(.|\n)*Mem_Alloc\\(\\) failed to allocate");
}

TEST(MemDeathTest, AlignmentNotPowerOfTwoIsFatal) {
    // 24 is not a power of two, which is fatal even for a small size.
    EXPECT_EXIT(Mem_AllocFn(8, 24), testing::ExitedWithCode(1), "not a power of two");
}

}  // namespace
