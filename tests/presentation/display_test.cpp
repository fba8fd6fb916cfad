/*
 * Checks the display layer that sits over the render mode method tables. Opening it fixes thirteen
 * method and primitive ids with their names, registers the software offscreen-buffer mode as mode
 * 0 and leaves no mode active. Back-end slots are filled with rendertest::Record<N>, which appends
 * an entry to rendertest::gCalls, so each test reads which slots were reached and in what order.
 * Without a display mode set, the display calls stop before the back end, while frame start and
 * end run the callback chains, reset the primitive buffer and draw queued render contexts. The
 * death test opens the render mode and display layers itself and resets them at the end.
 */
#include "presentation/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/debugconsole.h"
#include "presentation/pc_offscreenbuffer.h"
#include "presentation/renderlayer_fixture.h"

using Strings = std::vector<std::string>;

namespace {

// Records the order in which the frame callbacks ran; cleared in SetUp.
std::vector<std::string> gRan;
void CallbackA() { gRan.push_back("A"); }
void CallbackB() { gRan.push_back("B"); }
void CallbackC() { gRan.push_back("C"); }

class DisplayTest : public rendertest::RenderLayer {
protected:
    void SetUp() override {
        RenderLayer::SetUp();
        gRan.clear();
    }
};

}  // namespace

TEST_F(DisplayTest, OpenCreatesTheMethodIdsThePrimitiveTypesAndTheSoftwareMode) {
    const struct {
        int32_t (*getter)();
        int32_t id;
        const char* name;
    } ids[] = {
        {Display_GetOpenMethod, 0, "DisplayOpen"},
        {Display_GetCloseMethod, 1, "DisplayClose"},
        {Display_GetSetModeMethod, 2, "DisplaySetMode"},
        {Display_GetUnsetModeMethod, 3, "DisplayUnsetMode"},
        {Display_GetRestoreMethod, 4, "DisplayRestore"},
        {Display_GetWaitVBMethod, 5, "DisplayVSync"},
        {Display_GetSwapBuffersMethod, 6, "DisplaySwapBuffers"},
        {Display_GetClearMethod, 7, "DisplayClear"},
        {Display_GetEnumDevicesMethod, 8, "Enum"},
        {Display_GetGetGFXCapsMethod, 9, "GetGFXCaps"},
        {Display_GetSetClippingWindowPrimitiveType, 10, "ClipWindowPrimitive"},
        {Display_GetBlitPrimitiveType, 11, "BlitPrimitive"},
        {Display_GetSnapshotPrimitiveType, 12, "SnapshotPrimitive"},
    };
    // Each getter must return its fixed id, and the render mode table must give that id the
    // matching name.
    for (const auto& c : ids) {
        EXPECT_EQ(c.getter(), c.id) << c.name;
        EXPECT_STREQ(RenderMode_GetMethodName(c.id), c.name);
    }
    EXPECT_EQ(OffscreenBuffer_GetRenderMode(), 0);
    EXPECT_STREQ(RenderMode_GetName(0), "OffscreenBuffer");
    // Open leaves no render mode active (-1).
    EXPECT_EQ(RenderMode_GetActiveRenderMode(), -1);
}

TEST_F(DisplayTest, WithoutAModeNothingReachesTheBackEndButFramesAreCounted) {
    // Mode 0's slots for swap, clear, vsync and unset mode all record with tag 1, so any call that
    // reached the back end would show in gCalls.
    for (int32_t id : {Display_GetSwapBuffersMethod(), Display_GetClearMethod(), Display_GetWaitVBMethod(),
                       Display_GetUnsetModeMethod()})
        RenderMode_SetMethod(0, id, rendertest::Record<1>);
    RenderMode_SetActiveRenderMode(0);
    const int32_t frame = Display_GetFrameCount();
    Display_SwapBuffers();
    Display_Clear();
    Display_WaitForVBlank();
    Display_UnsetMode(0);
    // A null mode request sets no mode.
    Display_SetMode(nullptr);
    EXPECT_TRUE(rendertest::gCalls.empty());
    // Although nothing reached the back end, the frame counter still rose by exactly one across
    // these calls.
    EXPECT_EQ(Display_GetFrameCount(), frame + 1);
    EXPECT_FALSE(Display_IsModeSet());
    EXPECT_EQ(RenderMode_GetActiveRenderMode(), 0);  // not invalidated
    EXPECT_EQ(Display_GetActiveMode()->nWidth, 0);
    EXPECT_EQ(Display_GetCurrentRefreshRate(), 0);
}

TEST_F(DisplayTest, ChainsRunTheLastRegisteredFirstAndRemovedSlotsStayTaken) {
    // Handles come from one pool shared by all the chains: the two start callbacks take 0 and 1,
    // and the end callback takes 2.
    EXPECT_EQ(Display_RegisterStartFrameCallback(CallbackA), 0);
    EXPECT_EQ(Display_RegisterStartFrameCallback(CallbackB), 1);
    EXPECT_EQ(Display_RegisterEndFrameCallback(CallbackC), 2);
    Display_StartFrame();
    // The start chain runs the newest callback first.
    EXPECT_EQ(gRan, (Strings{"B", "A"}));
    // Removing returns 1 when the callback was in that chain and 0 otherwise, which covers a
    // second removal and a callback that belongs to another chain.
    EXPECT_EQ(Display_RemoveStartFrameCallback(CallbackA), 1);
    EXPECT_EQ(Display_RemoveStartFrameCallback(CallbackA), 0);
    EXPECT_EQ(Display_RemoveEndFrameCallback(CallbackA), 0);
    EXPECT_EQ(Display_RemoveSetModeCallback(CallbackC), 0);
    gRan.clear();
    Display_StartFrame();
    Display_EndFrame();
    EXPECT_EQ(gRan, (Strings{"B", "C"}));
    EXPECT_EQ(Display_RegisterSetModeCallback(CallbackA), 3);  // slot 0 is not handed out again
}

TEST_F(DisplayTest, FramesResetThePrimitiveBufferAndDrawTheQueuedContexts) {
    RenderMode_SetMethod(0, Display_GetSetClippingWindowPrimitiveType(), rendertest::Record<9>);
    RenderMode_SetActiveRenderMode(0);
    // Taking the whole primitive buffer must succeed here; after StartFrame, a 16-byte request
    // succeeds again, which shows the buffer was reset.
    ASSERT_NE(Primitive_GetNextFreePrimitive(PRIMITIVE_BUFFER_SIZE), nullptr);
    Display_StartFrame();
    EXPECT_NE(Primitive_GetNextFreePrimitive(16), nullptr);
    RenderContext context{};
    RenderContext_Alloc(&context, 1);
    // Queues one render context; EndFrame draws it, reaching the clip window slot once (recorded
    // as "9:0"), and leaves the queue empty.
    RenderContext_SetActiveRenderContext(&context, 1);
    Display_EndFrame();
    EXPECT_EQ(rendertest::gCalls, (Strings{"9:0"}));
    EXPECT_EQ(RenderContext_GetQueuedCount(), 0);
    RenderContext_DeAlloc(&context);
}

TEST_F(DisplayTest, TheEmptyModeTableMatchesNothing) {
    EXPECT_EQ(Display_EnumerateModes(nullptr, 0, nullptr), 0);
    DisplayMode filter{};
    filter.nWidth = 640;
    // The match callback fails the test if it is ever called; with an empty mode table it never
    // is.
    EXPECT_EQ(Display_EnumerateModes(&filter, DISPLAY_MATCH_WIDTH, [](const DisplayMode*) { FAIL(); }), 0);
    DisplayMode request{};
    request.nWidth = 800;
    request.nHeight = 600;
    request.nBitsPerPixel = 16;
    // A request that matches nothing comes back with its width and height set to zero.
    Display_CheckMode(&request);
    EXPECT_EQ(request.nWidth, 0);
    EXPECT_EQ(request.nHeight, 0);
}

TEST_F(DisplayTest, DevicesComeFromTheActiveModesEnumSlot) {
    DisplayDevice devices[DISPLAY_MAX_DEVICES];
    // Before any handler is linked, the enumeration finds no device.
    EXPECT_EQ(Display_EnumerateDevices(devices, DISPLAY_MAX_DEVICES), 0);
    // The handler reports one device whenever the caller gives room for any.
    RenderMode_SetMethod(0, Display_GetEnumDevicesMethod(), [](void* argument) -> void* {
        auto* request = static_cast<DisplayEnumDevicesRequest*>(argument);
        if (request->nMax > 0) *request->pnCount = 1;
        return nullptr;
    });
    // The Direct3D render mode is pushed around the enumeration and popped right after it.
    RenderMode_PushRenderMode(Direct3D_GetRenderMode());
    EXPECT_EQ(Display_EnumerateDevices(devices, DISPLAY_MAX_DEVICES), 1);
    RenderMode_PopRenderMode();
}

TEST_F(DisplayTest, AspectRatioIsOneWithoutAMode) {
    struct Case {
        int32_t width, height;
        float ratio;
    } cases[] = {{0, 0, 1.0f}, {640, 480, 1.0f}, {1024, 768, 1.0f}, {1280, 720, 0.75f}, {1280, 1024, 1.0666667f}};
    for (const Case& c : cases) {
        DisplayMode mode{};
        mode.nWidth = c.width;
        mode.nHeight = c.height;
        Display_SetActiveModeForTest(&mode);
        EXPECT_FLOAT_EQ(Display_GetAspectRatio(), c.ratio) << c.width << "x" << c.height;
    }
}

TEST_F(DisplayTest, BackgroundColourKeepsTheLowEightBits) {
    // Each component keeps its low eight bits: 170 stays 170, 0x1FF becomes 0xFF, and -1 becomes
    // 0xFF.
    Display_SetBackgroundColourFn(170, 0x1FF, -1);
    int32_t rgb[3];
    Display_GetBackgroundColour(rgb);
    EXPECT_EQ((std::vector<int32_t>{rgb[0], rgb[1], rgb[2]}), (std::vector<int32_t>{170, 0xFF, 0xFF}));
}

TEST_F(DisplayTest, BlitClipAndSnapshotDrawAtOnce) {
    RenderMode_SetMethod(0, Display_GetBlitPrimitiveType(), rendertest::Record<1>);
    RenderMode_SetMethod(0, Display_GetSetClippingWindowPrimitiveType(), rendertest::Record<2>);
    RenderMode_SetActiveRenderMode(0);
    // The header's third value, 4 for the blit and 5 for the clip, is what appears after the colon
    // in the recorded call.
    BlitPrimitive blit{{nullptr, Display_GetBlitPrimitiveType(), 4}, 0, 0, 0, 0, 0, nullptr, 0};
    ClipWindowPrimitive clip{{nullptr, Display_GetSetClippingWindowPrimitiveType(), 5}, 0, 0, 0, 0, 0, 0};
    Display_Blit(&blit.tHeader);
    Display_SetClippingWindow(&clip.tHeader);
    int32_t buffer = 0;
    Display_Snapshot(&buffer);  // the software mode has no snapshot slot: nothing
    // Blit and clip reach their slots at once and in call order, with no frame started.
    EXPECT_EQ(rendertest::gCalls, (Strings{"1:4", "2:5"}));
}

// Runs without the fixture, so it opens the render mode and display layers itself and resets the
// display at the end.
TEST(DisplayDeath, ASecondOpenAndThe33rdCallbackAreFatal) {
    RenderMode_Open();
    Display_Open();
    // EXPECT_DEATH runs the statement in a child process, so the parent's display stays opened
    // once and keeps its state.
    EXPECT_DEATH(Display_Open(), "Display can only be opened once!");
    // Filling every slot of the shared pool with end-frame callbacks, the same one repeated, makes
    // the next start-frame registration fatal.
    for (int32_t i = 0; i < DISPLAY_MAX_CALLBACKS; ++i) Display_RegisterEndFrameCallback(CallbackA);
    EXPECT_DEATH(Display_RegisterStartFrameCallback(CallbackB), "No more Display callbacks available.");
    Display_Close();
    RenderMode_Close();
    Display_ResetForTest();
}
