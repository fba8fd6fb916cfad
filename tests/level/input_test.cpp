// Input buttons: pressed edges, hold counters and the id/mask conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/heap_fixture.h"
#include "level/input.h"
#include "level/inputport.h"
#include "script/script.h"

namespace {

// A handler that hands out the next mask of a script of updates.
struct Feed {
    // FeedHandler reads masks[next] without a bound check, so a test may run at most as many
    // updates as there are masks.
    std::vector<uint64_t> masks;
    size_t next = 0;
};
// Plays the next scripted mask as the current buttons. Axis 3 is set to the update count so each
// update proves the handler ran.
void FeedHandler(Input* input, void* context) {
    Feed* feed = static_cast<Feed*>(context);
    input->uiCurrent = feed->masks[feed->next++];
    input->afAxis[3] = static_cast<float>(feed->next);
}

TEST(Input, PressedEdgesAndHoldCountersFollowTheUpdates) {
    // Bit 3 is in the low 32 bits and bit 42 in the high 32, so both halves of the mask are
    // exercised.
    constexpr uint64_t b3 = 1ull << 3;
    constexpr uint64_t b42 = 1ull << 42;
    // The expected state after one Input_Run: the current mask, the newly pressed bits and the
    // hold counts of buttons 3 and 42.
    struct Step { uint64_t current; uint64_t pressed; int16_t hold3; int16_t hold42; };
    const Step steps[] = {
        {b3, b3, 1, 0},                // held three updates: pressed after the first only
        {b3, 0, 2, 0},
        {b3 | b42, b42, 3, 1},         // a high-word button counts on its own
        {b42, 0, 0, 2},                // released
        {b3 | b42, b3, 1, 3},          // pressed again
        {0, 0, 0, 0},
    };
    Feed feed;
    for (const Step& s : steps) feed.masks.push_back(s.current);
    Input input;
    // The record is filled with 0x5A first, so Init must clear every field the checks read.
    std::memset(&input, 0x5A, sizeof(input));
    Input_Init(&input, FeedHandler);
    EXPECT_EQ(input.pfHandler, &FeedHandler);
    EXPECT_EQ(input.uiCurrent | input.uiPrevious | input.uiPressed, 0u);
    EXPECT_EQ(input.afAxis[0], 0.0f);
    EXPECT_EQ(input.anHold[63], 0);
    // uiPrevious after each Run should be the mask of the update before it. Pressed is current &
    // ~previous: at update 2, (b3|b42) & ~b3 = b42.
    uint64_t previous = 0;
    for (size_t i = 0; i < std::size(steps); ++i) {
        Input_Run(&input, &feed);
        EXPECT_EQ(input.uiPrevious, previous) << "update " << i;
        EXPECT_EQ(input.uiCurrent, steps[i].current) << "update " << i;
        EXPECT_EQ(input.uiPressed, steps[i].pressed) << "update " << i;
        EXPECT_EQ(input.anHold[3], steps[i].hold3) << "update " << i;
        EXPECT_EQ(input.anHold[42], steps[i].hold42) << "update " << i;
        EXPECT_EQ(input.anHold[10], 0);
        EXPECT_EQ(input.afAxis[3], static_cast<float>(i + 1)) << "the handler sets the axes";
        previous = steps[i].current;
    }
}

// With a null handler, uiCurrent stays as set, so the same buttons are held on every Run. Hold
// counts are 16-bit signed and wrap.
TEST(Input, WithoutAHandlerHeldButtonsKeepCountingAndWrapAt16Bits) {
    Input input;
    Input_Init(&input, nullptr);
    input.uiCurrent = (1ull << 0) | (1ull << 63);
    input.anHold[63] = 32766;
    // Button 63 goes 32766 → 32767 → -32768 → -32767. Button 0 goes 0 → 3.
    for (int i = 0; i < 3; ++i) Input_Run(&input, nullptr);
    EXPECT_EQ(input.uiCurrent, (1ull << 0) | (1ull << 63));
    EXPECT_EQ(input.uiPressed, 0u);
    EXPECT_EQ(input.anHold[0], 3);
    EXPECT_EQ(input.anHold[63], -32767);  // 32767, then the wrap to -32768, then on
    EXPECT_EQ(input.anHold[1], 0);
}

// An ID maps to its single bit, and IDs outside 0..63 map to 0. A mask maps back to its lowest set
// bit, and an empty mask maps to -1.
TEST(Input, ButtonIdsAndMasks) {
    struct Row { int32_t id; uint64_t mask; };
    const Row rows[] = {{0, 1}, {5, 1ull << 5}, {32, 1ull << 32}, {63, 1ull << 63}, {64, 0}, {-1, 0}};
    for (const Row& r : rows) EXPECT_EQ(Input_GetButtonFromButtonID(r.id), r.mask) << r.id;
    EXPECT_EQ(Input_GetButtonIDFromButton((1ull << 5) | (1ull << 40)), 5);
    EXPECT_EQ(Input_GetButtonIDFromButton(1ull << 63), 63);
    EXPECT_EQ(Input_GetButtonIDFromButton(0), -1);
}

// A follower of port 0 copies its current buttons and axes but works out its own edges. Its first
// pressed mask is therefore port 0's current mask, not port 0's uiPressed of 0x1.
TEST(Input, APort0FollowerCopiesTheAxesAndCurrentButtons) {
    Input& port = InputPort_atInputPort[0].tInput;
    // Port 0 is a global record, so it is saved here and restored at the end.
    const Input saved = port;
    port.uiCurrent = 0x8000000000000011ull;
    port.uiPressed = 0x1;
    const float axes[4] = {0.5f, -0.25f, 1.0f, 3.0f};
    std::memcpy(port.afAxis, axes, sizeof(axes));

    Input follower;
    Input_Init(&follower, Input_InputHandlerPort0);
    Input_Run(&follower, nullptr);
    EXPECT_EQ(follower.uiCurrent, port.uiCurrent);
    EXPECT_EQ(follower.uiPressed, port.uiCurrent);  // its own edges
    EXPECT_EQ(std::memcmp(follower.afAxis, axes, sizeof(axes)), 0);
    // Second Run: nothing is new, so pressed is 0, and bit 63 has been held twice.
    Input_Run(&follower, nullptr);
    EXPECT_EQ(follower.uiPressed, 0u);
    EXPECT_EQ(follower.anHold[63], 2);
    port = saved;
}

// Opens Script, then QTask, on the heap fixture, and closes them in reverse order.
class InputEventTest : public HeapTest {
protected:
    void SetUp() override {
        HeapTest::SetUp();
        Script_Open();
        QTask_Open();
    }
    void TearDown() override {
        QTask_Close();
        Script_Close();
        HeapTest::TearDown();
    }
};

// Open registers a "GetInput" event that carries a context, and Close clears the handle to null.
// Opening again gets the same event slot back.
TEST_F(InputEventTest, OpenCreatesTheGetInputEventAndCloseDeletesIt) {
    Input_Open();
    const QTaskEvent event = Input_GetGetInputQTaskEvent();
    ASSERT_NE(event, QTASK_EVENT_NULL);
    EXPECT_STREQ(QTask_GetQTaskEventName(event), "GetInput");
    EXPECT_EQ(QTask_QTaskEventHasContext(event), 1);
    Input_Close();
    EXPECT_EQ(Input_GetGetInputQTaskEvent(), QTASK_EVENT_NULL);
    // Open again in one process: the freed slot is taken again.
    Input_Open();
    EXPECT_EQ(Input_GetGetInputQTaskEvent(), event);
    EXPECT_STREQ(QTask_GetQTaskEventName(event), "GetInput");
    Input_Close();
}

}  // namespace
