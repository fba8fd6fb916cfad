// A whole frame as a drawing client makes it: "Draw" sent to the flow's
// screen draws its viewport's world and the viewport's wide-screen filter
// into an attached pixel buffer, checked pixel for pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "game/flow.h"
#include "presentation/filter.h"
#include "presentation/pc_offscreenbuffer.h"
#include "presentation/qcube.h"
#include "presentation/qsprite.h"
#include "presentation/screen.h"
#include "presentation/tga.h"
#include "presentation/transcontext.h"
#include "presentation/viewportqtask.h"
#include "world/dyncubeobj.h"
#include "world/qcamera.h"
#include "world/world.h"

namespace {

// The pixel buffer is 64 x 48, and the box sits kMetre ahead of the camera along y.
constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr double kMetre = 4096.0;

// The flow clock always reads 0.
int32_t Clock() { return 0; }

// A world object drawn as a white 4 x 4 box around its projected centre.
void* BoxEnter(QTask* task, void* /*context*/) {
    Real32x2 at{};
    float depth = 0.0f;
    if (TransContext_ProjectWorldPos(&at, &depth, &DynCubeObj_Get(task)->tQObj.vPosition))
        QSprite_RegisterBlank(at.x - 2.0f, at.y - 2.0f, 4.0f, 4.0f, 128.0f, 128.0f, 128.0f, 0, 0);
    return nullptr;
}

// SetUp sets the clock function before the chain fixture so the flow uses it. It then makes the
// flow, marks this process as drawing, derives the box type from DynCubeObj's type and makes the
// world. Last it makes the offscreen buffer and makes it active.
class FrameTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        FlowClock_SetClockFn(Clock);
        ChainFixture::SetUp();
        Flow_New(nullptr);
        AppContext_SetDraw(1);  // a drawing client, not the server
        boxType_ = QTask_NewQTaskType("TestBox", sizeof(DynCubeObj), DynCubeObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(boxType_, QTASK_EVENT_ENTER, BoxEnter);
        world_ = World_New(20000);
        QCube_SetDynCubeDetailLevel(QCUBE_DEFAULT_DETAIL_LEVEL);
        OffscreenBuffer_Alloc(&buffer_, kWidth, kHeight);
        OffscreenBuffer_SetActiveOffscreenBuffer(&buffer_);
    }
    void TearDown() override {
        // TearDown detaches the buffer before freeing it and takes the box out of the world before
        // deleting it. It resets the clock function only after the chain fixture's teardown.
        OffscreenBuffer_SetActiveOffscreenBuffer(nullptr);
        OffscreenBuffer_DeAlloc(&buffer_);
        if (box_) {
            World_RemoveDynCubeObj(world_, box_);
            QTask_Delete(box_);
        }
        QTask_Delete(FlowClock_GetQTask());
        World_Delete(world_);
        QTask_DeleteQTaskType(boxType_);
        AppContext_SetDraw(0);
        ChainFixture::TearDown();
        FlowClock_SetClockFn(nullptr);
    }

    // The box's task type; it is deleted in TearDown after the world.
    QTaskType boxType_ = QTASK_TYPE_UNDEFINED;
    World* world_ = nullptr;
    QTask* box_ = nullptr;
    OffscreenBuffer buffer_{};
};

TEST_F(FrameTest, TheFlowsScreenDrawsTheWorldAndTheBarsOfItsViewport) {
    // Looking along +y: view x = world x, view y = world z.
    QCamera camera{};
    QCamera_Init(&camera);
    camera.mOrientation = Real32x9{1, 0, 0, 0, 0, 1, 0, 1, 0, 0};
    camera.fZoom = 1.0f;
    camera.fViewFactor = 1.0f;
    // The viewport covers the whole screen from 0, 0 to 1, 1 and draws world_ through this camera.
    QTask* viewport = ViewportQTask_New(Flow_GetScreenQTask(), 0, 0, 1, 1, world_, &camera, 0, 0, 0, 0, 1.0f);
    // Gives red bars 8 pixels high at the top and bottom, rows 0 to 7 and 40 to 47.
    WideScreenFilter_New(viewport, 128, 0, 0, 409.6f, 0, 0, kWidth, kHeight, 8);
    box_ = QTask_NewFn(nullptr, boxType_, nullptr);
    World_InitDynCubeObj(box_);
    const Real64x3 ahead{0, kMetre, 0};
    // Straight ahead of the camera, the box projects to the centre (32, 24), so its pixels are x
    // 30 to 33 and y 22 to 25.
    World_RegisterDynCubeObjFirstTimeRadius(world_, box_, &ahead, 100.0f, DYNCUBEOBJ_REGISTRATION_CLASS);

    // The blue fill shows up as '?' in any pixel the frame leaves untouched, so a pixel the frame
    // failed to clear is caught.
    for (int32_t i = 0; i < kWidth * kHeight; ++i) buffer_.pnPixels[i] = 0xFF0000FFu;  // cleared by the frame
    // One Draw event is one frame, so the frame number reads 1 afterwards.
    QTask_TriggerQTaskEventNoContext(Flow_GetScreenQTask(), Screen_GetDrawQTaskEvent());
    EXPECT_EQ(Screen_GetFrameNumber(), 1);
    EXPECT_EQ(ViewportQTask_GetNumberOfViewports(), 1);

    std::vector<std::string> expected;
    for (int32_t y = 0; y < kHeight; ++y) {
        std::string row;
        for (int32_t x = 0; x < kWidth; ++x) {
            const bool bar = y < 8 || y >= 40;
            const bool box = x >= 30 && x < 34 && y >= 22 && y < 26;
            row += bar ? 'r' : box ? 'w' : 'K';
        }
        expected.push_back(row);
    }
    std::vector<std::string> seen;
    for (int32_t y = 0; y < kHeight; ++y) {
        std::string row;
        for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t p = buffer_.pnPixels[y * kWidth + x];
            // Any colour other than the three expected ones maps to '?', so a wrong pixel shows in
            // the row strings that EXPECT_EQ compares.
            row += p == 0xFFFF0000u ? 'r' : p == 0xFFFFFFFFu ? 'w' : p == 0xFF000000u ? 'K' : '?';
        }
        seen.push_back(row);
    }
    EXPECT_EQ(seen, expected);

    // The frame as an image file, read back unchanged.
    uint32_t* read = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_EQ(TGA_Write("frame.tga", buffer_.pnPixels, kWidth, kHeight), 0);
    // TGA_Read allocates the pixels it returns, so the test frees them with Mem_DeAlloc.
    TGA_Read(&read, &width, &height, "frame.tga");
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    EXPECT_EQ(std::vector<uint32_t>(read, read + kWidth * kHeight),
              std::vector<uint32_t>(buffer_.pnPixels, buffer_.pnPixels + kWidth * kHeight));
    Mem_DeAlloc(read);
}

}  // namespace
