/*
 * Tests the fixed-size block pool built on the tracked heap, reusing the HeapTest fixture. As the
 * capacity checks show, MemPool_Init takes the block size, the initial block count, the growth
 * count and the alignment. A pool starts with the initial count and adds the growth count whenever
 * its free list runs dry. Running out when the growth count is 0 is fatal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/memory.h"
#include "foundation/mempool.h"
#include "heap_fixture.h"

namespace {

using MemPoolTest = HeapTest;

TEST_F(MemPoolTest, SmallBlocksHoldAFreeListLink) {
    MemPool pool;
    MemPool_Init(&pool, 2, 0, 1, 0);
    // Alignment 0 becomes 4, and a 2-byte block is widened to hold a pointer.
    EXPECT_EQ(pool.nAlignment, 4u);
    // Free blocks store a pointer-sized link.
    EXPECT_EQ(pool.nBlockSize, sizeof(void*));
    // 20 bytes rounded up to the 16-byte alignment gives 32.
    MemPool_Init(&pool, 20, 0, 1, 16);
    EXPECT_EQ(pool.nBlockSize, 32u);
    MemPool_DeInit(&pool);
}

TEST_F(MemPoolTest, HandsOutFromHighestAddressAndGrows) {
    MemPool pool;
    MemPool_Init(&pool, 16, 3, 2, 8);
    EXPECT_EQ(pool.nCapacity, 3u);
    void* a = MemPool_Alloc(&pool);
    void* b = MemPool_Alloc(&pool);
    void* c = MemPool_Alloc(&pool);
    // Blocks come from the top of the chunk downwards, 16 bytes apart.
    EXPECT_GT(a, b);
    EXPECT_GT(b, c);
    EXPECT_EQ(static_cast<char*>(a) - static_cast<char*>(b), 16);
    EXPECT_EQ(MemPool_GetFreeBlocks(&pool), 0u);
    // The fourth request grows the pool by 2 blocks: capacity 3 + 2 = 5, and one of them is still
    // free.
    void* d = MemPool_Alloc(&pool);
    EXPECT_EQ(pool.nCapacity, 5u);
    EXPECT_EQ(MemPool_GetFreeBlocks(&pool), 1u);
    for (void* p : {a, b, c, d}) EXPECT_TRUE(MemPool_IsBlockValid(&pool, p));
    int outside = 0;
    // A pointer outside every chunk is not a valid block.
    EXPECT_FALSE(MemPool_IsBlockValid(&pool, &outside));
    MemPool_FreeAllAndDeInit(&pool);
    EXPECT_EQ(pool.nUsed, 0u);
}

TEST_F(MemPoolTest, FreedBlockIsReusedFirst) {
    MemPool pool;
    MemPool_Init(&pool, 24, 4, 4, 8);
    void* a = MemPool_Alloc(&pool);
    void* b = MemPool_Alloc(&pool);
    EXPECT_FALSE(MemPool_IsBlockOnFreeList(&pool, a));
    MemPool_Free(&pool, a);
    EXPECT_TRUE(MemPool_IsBlockOnFreeList(&pool, a));
    EXPECT_EQ(pool.nUsed, 1u);
    // The free list is last-in first-out, so the block just freed is handed out next.
    EXPECT_EQ(MemPool_Alloc(&pool), a);
    MemPool_Free(&pool, nullptr);  // ignored
    EXPECT_EQ(pool.nUsed, 2u);
    MemPool_Free(&pool, a);
    MemPool_Free(&pool, b);
    MemPool_DeInit(&pool);
}

TEST_F(MemPoolTest, BlocksAreAlignedAndDistinctAcrossChunks) {
    MemPool pool;
    MemPool_Init(&pool, 40, 5, 7, 64);
    std::vector<char*> blocks;
    for (int i = 0; i < 40; ++i) {
        auto* p = static_cast<char*>(MemPool_Alloc(&pool));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        // Filling all 40 bytes and checking the first bytes afterwards shows that no block
        // overlaps another.
        std::fill(p, p + 40, static_cast<char>(i));  // a block never overlaps another
        blocks.push_back(p);
    }
    for (int i = 0; i < 40; ++i) EXPECT_EQ(blocks[i][0], static_cast<char>(i)) << i;
    // 5 initial blocks plus five growths of 7 give exactly 40, with none spare.
    EXPECT_EQ(pool.nCapacity, 5u + 7u * 5u);
    MemPool_FreeAllAndDeInit(&pool);
}

TEST_F(MemPoolTest, DeInitGivesEveryChunkBack) {
    int32_t before = Mem_GetCurrentAllocations();
    MemPool pool;
    MemPool_Init(&pool, 8, 2, 2, 4);
    // Capacity reaches 2 + 4 x 2 = 10, so several chunks are taken from the heap.
    for (int i = 0; i < 9; ++i) MemPool_Alloc(&pool);
    EXPECT_GT(Mem_GetCurrentAllocations(), before);
    MemPool_DeInit(&pool);
    EXPECT_EQ(Mem_GetCurrentAllocations(), before);
}

TEST(MemPoolDeathTest, PoolThatCannotGrowIsFatalWhenEmpty) {
    // With growth 0 and two initial blocks, the third request ends the process with exit code 1
    // and a message containing "exhausted".
    EXPECT_EXIT(
        {
            MemPool pool;
            MemPool_Init(&pool, 8, 2, 0, 4);
            MemPool_Alloc(&pool);
            MemPool_Alloc(&pool);
            MemPool_Alloc(&pool);
        },
        testing::ExitedWithCode(1), "exhausted");
}

}  // namespace
