/*
 * Exercises the keyboard buffer's stack of holders, opened before and closed after each fixture
 * test. Acquire pushes the next handle and empties the queue. Only the top holder reads, while
 * writes from below the top are dropped. Release answers 1 while some holder remains and 0 when
 * the stack is back to none. The queue holds KEYBOARDBUFFER_SIZE keys and drops the rest,
 * including keys put back in front.
 */
#include <gtest/gtest.h>

#include "foundation/keyboardbuffer.h"

namespace {

class KeyboardBufferTest : public testing::Test {
protected:
    void SetUp() override { KeyboardBuffer_Open(); }
    void TearDown() override { KeyboardBuffer_Close(); }
};

// Handles 1 and 2 are taken; releasing 1 only marks it, 3 is pushed on top of 2, releasing 3
// uncovers 2, and releasing 2 also pops the marked 1, so the next Acquire hands out 1 again.
TEST_F(KeyboardBufferTest, OutOfOrderReleaseKeepsTheTop) {
    EXPECT_EQ(KeyboardBuffer_Acquire(), 1);
    EXPECT_EQ(KeyboardBuffer_Acquire(), 2);
    EXPECT_EQ(KeyboardBuffer_Release(1), 1);  // marked in place; 2 stays on top
    KeyboardBuffer_PutChar(2, 'k');
    EXPECT_EQ(KeyboardBuffer_GetChar(2), 'k');
    EXPECT_EQ(KeyboardBuffer_Acquire(), 3);
    EXPECT_EQ(KeyboardBuffer_Release(3), 1);  // back to 2, which is still held
    EXPECT_EQ(KeyboardBuffer_Release(2), 0);  // falls past the marked 1 to the global handle
    EXPECT_EQ(KeyboardBuffer_IsAcquired(), 0);
    EXPECT_EQ(KeyboardBuffer_Acquire(), 1);
    EXPECT_EQ(KeyboardBuffer_Release(1), 0);
}

TEST_F(KeyboardBufferTest, GlobalHandleFeedsTheHolder) {
    KeyboardBuffer_PutChar(0, 'z');
    const int32_t h = KeyboardBuffer_Acquire();
    // The 'z' put before Acquire is gone, and so is anything else queued then.
    EXPECT_EQ(KeyboardBuffer_GetChar(h), 0);  // acquiring empties the queue
    KeyboardBuffer_PutChar(KeyboardBuffer_GetGlobalHandle(), 'a');
    // While a holder is on top, writes through handle 0 and through the global handle both reach
    // the holder's queue.
    KeyboardBuffer_PutChar(0, 'b');
    EXPECT_EQ(KeyboardBuffer_GetChar(0), 0);  // only the top reads
    EXPECT_EQ(KeyboardBuffer_GetChar(h), 'a');
    EXPECT_EQ(KeyboardBuffer_GetChar(h), 'b');
    EXPECT_EQ(KeyboardBuffer_GetChar(h), 0);
    KeyboardBuffer_Release(h);
    // With no holder the global handle both writes and reads.
    KeyboardBuffer_PutChar(0, 'c');
    EXPECT_EQ(KeyboardBuffer_GetChar(0), 'c');
}

TEST_F(KeyboardBufferTest, HandlesBelowTheTopAreIgnored) {
    const int32_t low = KeyboardBuffer_Acquire();
    const int32_t high = KeyboardBuffer_Acquire();
    KeyboardBuffer_PutChar(low, 'x');
    // Both the write and the key put back in front by a handle below the top are dropped, so the
    // queue read by the top stays empty.
    KeyboardBuffer_UnGetChar(low, 'y');
    EXPECT_EQ(KeyboardBuffer_GetChar(high), 0);
    KeyboardBuffer_PutChar(high, 'w');
    EXPECT_EQ(KeyboardBuffer_GetChar(low), 0);
    EXPECT_EQ(KeyboardBuffer_GetChar(high), 'w');
}

TEST_F(KeyboardBufferTest, UnGetPutsAKeyInFront) {
    KeyboardBuffer_PutChar(0, 'a');
    KeyboardBuffer_PutChar(0, 'b');
    KeyboardBuffer_UnGetChar(0, 'x');
    EXPECT_EQ(KeyboardBuffer_GetChar(0), 'x');
    EXPECT_EQ(KeyboardBuffer_GetChar(0), 'a');
    EXPECT_EQ(KeyboardBuffer_GetChar(0), 'b');
    EXPECT_EQ(KeyboardBuffer_GetChar(0), 0);
}

TEST_F(KeyboardBufferTest, FullQueueDropsKeys) {
    for (int32_t i = 1; i <= KEYBOARDBUFFER_SIZE + 5; ++i) KeyboardBuffer_PutChar(0, i);
    KeyboardBuffer_UnGetChar(0, 999);
    for (int32_t i = 1; i <= KEYBOARDBUFFER_SIZE; ++i) ASSERT_EQ(KeyboardBuffer_GetChar(0), i);
    EXPECT_EQ(KeyboardBuffer_GetChar(0), 0);
}

TEST_F(KeyboardBufferTest, StackHoldsFifteenHolders) {
    // Handles 1 to KEYBOARDBUFFER_STACK_SIZE - 1 fill the stack, so the next Acquire is refused.
    for (int32_t i = 1; i < KEYBOARDBUFFER_STACK_SIZE; ++i) ASSERT_EQ(KeyboardBuffer_Acquire(), i);
    EXPECT_EQ(KeyboardBuffer_Acquire(), KEYBOARDBUFFER_NO_HANDLE);
    // The refused caller's handle does nothing, and the top holder keeps the keys.
    KeyboardBuffer_PutChar(KEYBOARDBUFFER_NO_HANDLE, 'n');
    KeyboardBuffer_PutChar(0, 'k');
    EXPECT_EQ(KeyboardBuffer_GetChar(KEYBOARDBUFFER_NO_HANDLE), 0);
    EXPECT_EQ(KeyboardBuffer_Release(KEYBOARDBUFFER_NO_HANDLE), 1);
    EXPECT_EQ(KeyboardBuffer_Release(99), 1);
    // Releasing the refused handle, an unknown 99 or 0 changes nothing, and each call answers 1
    // because holders remain.
    EXPECT_EQ(KeyboardBuffer_Release(0), 1);
    // Handle 15 is the top holder here, and it received the key written through handle 0.
    EXPECT_EQ(KeyboardBuffer_GetChar(15), 'k');
    for (int32_t i = KEYBOARDBUFFER_STACK_SIZE - 1; i > 1; --i) ASSERT_EQ(KeyboardBuffer_Release(i), 1);
    EXPECT_EQ(KeyboardBuffer_Release(1), 0);
}

TEST(KeyboardBufferInit, ClearsARecord) {
    KeyboardBuffer b;
    b.nCount = 7;
    b.anKey[0] = 5;
    // Init sets the count to 0, the capacity to KEYBOARDBUFFER_SIZE and clears the key slots.
    KeyboardBuffer_Init(&b);
    EXPECT_EQ(b.nCount, 0);
    EXPECT_EQ(b.nCapacity, KEYBOARDBUFFER_SIZE);
    EXPECT_EQ(b.anKey[0], 0);
}

}  // namespace
