/*
 * Drives the primitive layer end to end: typed primitives filed into per-context buckets, the bump
 * buffer they are carved from, and the clip-window primitive each context carries. A context set
 * active with a second argument of 1 is queued for the frame. RenderContext_RenderAll then draws
 * each queued context's clip window first, walks its buckets from the highest index down with the
 * newest primitive first, and calls the slot with null when a run of one type ends. The fixture
 * maps types A and B to recorders tagging 1 and 2, plus a clip recorder, so gCalls spells the draw
 * order as "tag:value" strings.
 */
#include "presentation/primitive.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "presentation/rendercontext.h"
#include "presentation/renderlayer_fixture.h"

using rendertest::gCalls;
using rendertest::Record;
using Strings = std::vector<std::string>;

namespace {

// context_ has 4 buckets and a 640x480 clip rectangle at the origin, so every queued draw of
// context_ opens with "clip:0".
class PrimitiveTest : public rendertest::RenderLayer {
protected:
    void SetUp() override {
        RenderLayer::SetUp();
        a_ = Primitive_NewPrimType("A");
        b_ = Primitive_NewPrimType("B");
        Primitive_SetGeneralPrimitiveDraw(a_, Record<1>);
        Primitive_SetGeneralPrimitiveDraw(b_, Record<2>);
        Primitive_SetGeneralPrimitiveDraw(Display_GetSetClippingWindowPrimitiveType(), rendertest::RecordClip);
        RenderMode_SetActiveRenderMode(0);
        RenderContext_Alloc(&context_, 4);
        const RenderRect rect = Rect(0, 0, 640, 480);
        RenderContext_SetClippingRect(&context_, &rect);
    }
    void TearDown() override {
        RenderContext_DeAlloc(&context_);
        RenderLayer::TearDown();
    }
    int32_t a_ = -1, b_ = -1;
    RenderContext context_{};
};

}  // namespace

// Bucket 2 draws before bucket 1. Inside bucket 2, primitive 2, which was filed last, comes ahead
// of 1, and each bucket's run closes with a null call.
TEST_F(PrimitiveTest, BucketsDrawFromTheTopNewestFirstEndingEachRun) {
    RenderContext_SetActiveRenderContext(&context_, 1);
    Primitive_AddToList(2, NewPrimitive(a_, 1));
    Primitive_AddToList(2, NewPrimitive(a_, 2));
    Primitive_AddToList(1, NewPrimitive(b_, 3));
    RenderContext_RenderAll();
    EXPECT_EQ(gCalls, (Strings{"clip:0", "1:2", "1:1", "1:null", "2:3", "2:null"}));
    // The buckets were cleared and the queue emptied.
    gCalls.clear();
    // Activating the context again queues only its clip window, because RenderAll cleared the
    // buckets; without activation the next RenderAll draws nothing at all.
    RenderContext_SetActiveRenderContext(&context_, 1);
    RenderContext_RenderAll();
    EXPECT_EQ(gCalls, (Strings{"clip:0"}));
    gCalls.clear();
    RenderContext_RenderAll();
    EXPECT_TRUE(gCalls.empty());
}

// Primitive_Draw dispatches on eType through the active mode, and a null primitive closes the open
// run. After the skipped unknown type no run is open, so the second null records nothing.
TEST_F(PrimitiveTest, DrawCallsTheSlotAndNullEndsTheLastType) {
    Primitive p{nullptr, b_, 7};
    Primitive_Draw(&p);
    Primitive_Draw(nullptr);
    Primitive unknown{nullptr, 120, 8};  // no slot anywhere: skipped
    Primitive_Draw(&unknown);
    Primitive_Draw(nullptr);
    EXPECT_EQ(gCalls, (Strings{"2:7", "2:null"}));
}

// Requests take space in multiples of 16. For example, 1 takes 16 (16 → 32), 0 returns a pointer
// but takes nothing, 40 takes 48 (32 → 80), and -1 is refused and counted as dropped. Near the
// end, 17 rounds to 32, which is more than the 16 left, so it is refused, while 16 fits exactly.
TEST_F(PrimitiveTest, TheBufferHandsOutAlignedRoundedPiecesUntilFull) {
    struct Case {
        int32_t size;
        bool given;
        int32_t usedAfter;
    } cases[] = {
        {16, true, 16},
        {1, true, 32},
        {0, true, 32},
        {40, true, 80},
        {-1, false, 80},
        {PRIMITIVE_BUFFER_SIZE - 80 - 16, true, PRIMITIVE_BUFFER_SIZE - 16},
        {17, false, PRIMITIVE_BUFFER_SIZE - 16},  // 32 taken, 16 left
        {16, true, PRIMITIVE_BUFFER_SIZE},
        {1, false, PRIMITIVE_BUFFER_SIZE},
    };
    Primitive_InitFreePointer();
    int32_t used = 0;
    for (const Case& c : cases) {
        const int32_t dropped = Primitive_GetDroppedCount();
        void* p = Primitive_GetNextFreePrimitive(c.size);
        EXPECT_EQ(p != nullptr, c.given) << c.size;
        if (p) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % PRIMITIVE_ALIGNMENT, 0u);
        }
        EXPECT_EQ(Primitive_GetDroppedCount(), dropped + (c.given ? 0 : 1));
        // used only tracks the expected fill level; the allocator's own high-water mark must equal
        // the final value, and InitFreePointer makes the whole buffer available again.
        used = c.usedAfter;
    }
    EXPECT_EQ(Primitive_GetMaxUsage(), used);
    Primitive_InitFreePointer();
    EXPECT_NE(Primitive_GetNextFreePrimitive(16), nullptr);
}

TEST_F(PrimitiveTest, SixteenBytesWhenEightOfTheCallersRemainGiveNull) {
    Primitive_InitFreePointer();
    // BUFFER_SIZE - 8 rounds up to the whole buffer, so no bytes remain for the next two requests.
    ASSERT_NE(Primitive_GetNextFreePrimitive(PRIMITIVE_BUFFER_SIZE - 8), nullptr);
    EXPECT_EQ(Primitive_GetNextFreePrimitive(16), nullptr);
    EXPECT_EQ(Primitive_GetNextFreePrimitive(8), nullptr);  // the request took the rounded 16
}

// With a count of 0, ClearList leaves the entry alone and returns null. With 3, it marks every
// head PRIMITIVE_BUCKET_HEAD, links each head to the one below it, and returns the topmost, which
// is where drawing starts.
TEST_F(PrimitiveTest, ClearListChainsHeadsDownward) {
    Primitive heads[3];
    Primitive untouched{nullptr, 5, 5};
    EXPECT_EQ(Primitive_ClearList(&untouched, 0), nullptr);
    EXPECT_EQ(untouched.eType, 5);
    Primitive* last = Primitive_ClearList(heads, 3);
    EXPECT_EQ(last, &heads[2]);
    EXPECT_EQ(heads[2].ptNext, &heads[1]);
    EXPECT_EQ(heads[1].ptNext, &heads[0]);
    EXPECT_EQ(heads[0].ptNext, nullptr);
    for (const Primitive& h : heads) EXPECT_EQ(h.eType, PRIMITIVE_BUCKET_HEAD);
}

// Bucket 4 is past buckets 0 to 3, -1 is before them, and a null primitive is filed nowhere. The
// full-size request then leaves no room, so the clip-window registration is dropped too and only
// the context's own clip draws.
TEST_F(PrimitiveTest, AFullBufferOrABucketOutsideTheContextDropsThePrimitive) {
    RenderContext_SetActiveRenderContext(&context_, 1);
    Primitive_AddToList(4, NewPrimitive(a_, 1));
    Primitive_AddToList(-1, NewPrimitive(a_, 2));
    Primitive_AddToList(0, nullptr);
    Primitive_InitFreePointer();
    ASSERT_NE(Primitive_GetNextFreePrimitive(PRIMITIVE_BUFFER_SIZE), nullptr);
    const ClipWindowPrimitive clip{};
    RenderContext_RegisterClippingWindow(&clip, 0);
    RenderContext_RenderAll();
    EXPECT_EQ(gCalls, (Strings{"clip:0"}));
}

// The half sizes are 300 / 2 = 150 and 101 / 2 = 50.5, and the ends are origin plus size: 10 + 300
// = 310 and 20 + 101 = 121. Setting the rectangle bumps the time stamp once, and activating with 0
// bumps it again but queues nothing.
TEST_F(PrimitiveTest, ClipRectangleSetsHalfSizesTypeAndDisplayArea) {
    const uint32_t stamp = RenderContext_GetActiveRenderContextTimeStamp();
    const RenderRect rect = Rect(10, 20, 300, 101);
    RenderContext_SetClippingRect(&context_, &rect);
    const ClipWindowPrimitive clip = RenderContext_GetClipWindow(&context_);
    EXPECT_EQ(clip.tHeader.eType, Display_GetSetClippingWindowPrimitiveType());
    EXPECT_FLOAT_EQ(clip.fX, 10);
    EXPECT_FLOAT_EQ(clip.fHeight, 101);
    EXPECT_FLOAT_EQ(clip.fHalfWidth, 150);
    EXPECT_FLOAT_EQ(clip.fHalfHeight, 50.5f);
    EXPECT_FLOAT_EQ(context_.fOriginX, 10);
    EXPECT_FLOAT_EQ(context_.fOriginY, 20);
    EXPECT_FLOAT_EQ(context_.fEndX, 310);
    EXPECT_FLOAT_EQ(context_.fEndY, 121);
    EXPECT_EQ(RenderContext_GetActiveRenderContextTimeStamp(), stamp + 1);
    RenderContext_SetActiveRenderContext(&context_, 0);
    EXPECT_EQ(RenderContext_GetActiveRenderContextTimeStamp(), stamp + 2);
    EXPECT_FLOAT_EQ(RenderContext_tActiveRenderContext.fClipWidth, 300);
    EXPECT_EQ(RenderContext_GetQueuedCount(), 0);
    EXPECT_EQ(RenderContext_IsValid(), 0);
}

// The window is copied when it is registered, drawn in bucket 3 ahead of bucket 2, and closed with
// a null like any other run.
TEST_F(PrimitiveTest, ARegisteredClipWindowIsACopyDrawnInItsBucket) {
    RenderContext_SetActiveRenderContext(&context_, 1);
    ClipWindowPrimitive narrow = RenderContext_GetClipWindow(&context_);
    narrow.fX = 5;
    narrow.fHeight = 100;
    RenderContext_RegisterClippingWindow(&narrow, 3);
    narrow.fX = 6;  // the copy keeps 5
    Primitive_AddToList(2, NewPrimitive(a_, 1));
    RenderContext_RenderAll();
    EXPECT_EQ(gCalls, (Strings{"clip:0", "clip:5", "clip:null", "1:1", "1:null"}));
}

// Activating context_ a second time does not queue it again, and the draw order follows first
// activation. RenderAll empties the queue, and freeing a queued context takes it out, so
// afterwards only context_ draws.
TEST_F(PrimitiveTest, AContextIsQueuedOncePerFrameAndLeavesTheQueueWhenFreed) {
    RenderContext other{};
    RenderContext_Alloc(&other, 2);
    const RenderRect at77 = Rect(77, 0, 10, 10);
    RenderContext_SetClippingRect(&other, &at77);
    RenderContext_SetActiveRenderContext(&context_, 1);
    RenderContext_SetActiveRenderContext(&other, 1);
    RenderContext_SetActiveRenderContext(&context_, 1);
    EXPECT_EQ(RenderContext_GetQueuedCount(), 2);
    RenderContext_RenderAll();
    EXPECT_EQ(gCalls, (Strings{"clip:0", "clip:77"}));
    EXPECT_EQ(RenderContext_GetQueuedCount(), 0);
    gCalls.clear();
    RenderContext_SetActiveRenderContext(&other, 1);
    RenderContext_SetActiveRenderContext(&context_, 1);
    RenderContext_DeAlloc(&other);
    RenderContext_RenderAll();
    EXPECT_EQ(gCalls, (Strings{"clip:0"}));
}

// mine is drawn with mode own active, so its clip window and its type-A primitive go through own's
// slots (tags 8 and 3). context_ then draws under mode 0, and the mode stack ends empty.
TEST_F(PrimitiveTest, AContextWithItsOwnModePushesItWhileDrawn) {
    const int32_t own = RenderMode_New("own");
    RenderMode_SetMethod(own, a_, Record<3>);
    RenderMode_SetMethod(own, Display_GetSetClippingWindowPrimitiveType(), Record<8>);  // tags 0
    RenderContext mine{};
    RenderContext_Alloc(&mine, 2);
    mine.eRenderMode = own;
    RenderContext_SetActiveRenderContext(&mine, 1);
    Primitive_AddToList(1, NewPrimitive(a_, 1));
    RenderContext_SetActiveRenderContext(&context_, 1);  // drawn with the mode active then
    Primitive_AddToList(0, NewPrimitive(a_, 2));
    RenderContext_RenderAll();
    EXPECT_EQ(gCalls, (Strings{"8:0", "3:1", "3:null", "clip:0", "1:2", "1:null"}));
    EXPECT_EQ(RenderMode_GetActiveRenderMode(), 0);
    EXPECT_EQ(RenderMode_GetStackDepth(), 0);
    RenderContext_DeAlloc(&mine);
}

// SetGeneralPrimitiveDraw fills the type's slot only in the modes that exist at the call (0 and
// second), not in a mode made afterwards; deleting the type clears its name.
TEST_F(PrimitiveTest, GeneralDrawReachesEveryExistingModeOnly) {
    const int32_t second = RenderMode_New("second");
    const int32_t c = Primitive_NewPrimType("C");
    Primitive_SetGeneralPrimitiveDraw(c, Record<4>);
    const int32_t third = RenderMode_New("third");
    EXPECT_EQ(RenderMode_GetMethod(0, c), &Record<4>);
    EXPECT_EQ(RenderMode_GetMethod(second, c), &Record<4>);
    EXPECT_EQ(RenderMode_GetMethod(third, c), nullptr);
    Primitive_DeletePrimType(c);
    EXPECT_EQ(RenderMode_GetMethodName(c), nullptr);
}

// Once the active context is freed it offers no bucket, so the primitive filed into bucket 0 is
// dropped and the freed context is no longer queued.
TEST_F(PrimitiveTest, FreeingTheActiveContextLeavesNoBucketsToFileInto) {
    RenderContext gone{};
    RenderContext_Alloc(&gone, 2);
    RenderContext_SetActiveRenderContext(&gone, 1);
    RenderContext_DeAlloc(&gone);
    EXPECT_EQ(RenderContext_GetRenderPrimitive(0), nullptr);
    Primitive_AddToList(0, NewPrimitive(a_, 1));  // dropped
    RenderContext_RenderAll();
    EXPECT_TRUE(gCalls.empty());
}
