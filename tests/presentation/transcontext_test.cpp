/*
 * Exercises the transformation context. TransContext_Create derives scales and a centre from the
 * active render context's clipping rectangle, the zoom and the display mode's aspect, and it
 * copies the camera; the projection calls then map points through the active context. Activation
 * raises a time stamp and marks the context valid, and a copy filed in the primitive list is
 * activated again when the render context draws it. The fixture makes render mode 0 active with a
 * 640 x 480 clipping rectangle before each test, and it draws anything still filed before freeing
 * the render context.
 */
#include "presentation/transcontext.h"

#include <gtest/gtest.h>

#include "presentation/renderlayer_fixture.h"
#include "world/qcamera.h"

namespace {

class TransContextTest : public rendertest::RenderLayer {
protected:
    void SetUp() override {
        RenderLayer::SetUp();
        RenderMode_SetActiveRenderMode(0);
        RenderContext_Alloc(&render_, 4);
        const RenderRect rect = Rect(0, 0, 640, 480);
        RenderContext_SetClippingRect(&render_, &rect);
        RenderContext_SetActiveRenderContext(&render_, 1);
        // With an identity orientation, camera space equals the world offset from the camera
        // position; the tenth value is nOperations.
        camera_.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    }
    void TearDown() override {
        RenderContext_RenderAll();
        RenderContext_DeAlloc(&render_);
        RenderLayer::TearDown();
    }
    RenderContext render_{};
    QCamera camera_{};
    TransContext context_{};
};

}  // namespace

TEST_F(TransContextTest, CreateTakesScalesAndCentreFromTheClipRectangle) {
    const Real64x3 at{100, 200, 300};
    TransContext_Create(&context_, &camera_, &at, 1.0f);
    EXPECT_FLOAT_EQ(context_.fZoom, 1.0f);
    EXPECT_FLOAT_EQ(context_.fDerivedScale, 0.75f);  // 1 x 480 / (1 x 640), aspect 1 with no mode
    // fScaleX is half the clip width divided by the zoom, 640 / 2 / 1 = 320, and fScaleY is
    // fScaleX times the aspect.
    EXPECT_FLOAT_EQ(context_.fScaleX, 320.0f);
    EXPECT_FLOAT_EQ(context_.fScaleY, 320.0f);
    // The centre is the middle of the clipping rectangle.
    EXPECT_FLOAT_EQ(context_.fCentreX, 320.0f);
    EXPECT_FLOAT_EQ(context_.fCentreY, 240.0f);
    EXPECT_EQ(context_.isDraw, 1);
    EXPECT_EQ(context_.isFlag, 1);
    EXPECT_EQ(context_.vCamera.z, 300.0);
    // A 1280 x 720 mode: aspect 0.75.
    DisplayMode wide{};
    wide.nWidth = 1280;
    wide.nHeight = 720;
    Display_SetActiveModeForTest(&wide);
    TransContext_Create(&context_, &camera_, &at, 2.0f);
    // With zoom 2 and aspect 0.75: 320 / 2 = 160 and 160 x 0.75 = 120.
    EXPECT_FLOAT_EQ(context_.fScaleX, 160.0f);
    EXPECT_FLOAT_EQ(context_.fScaleY, 120.0f);
    EXPECT_FLOAT_EQ(context_.fDerivedScale, 2.0f * 480.0f / (0.75f * 640.0f));
    // No clip width and no zoom: the scales that divide by them stay 0.
    const RenderRect none = Rect(0, 0, 0, 0);
    RenderContext_SetClippingRect(&render_, &none);
    RenderContext_SetActiveRenderContext(&render_, 0);
    TransContext_Create(&context_, &camera_, &at, 0.0f);
    EXPECT_EQ(context_.fDerivedScale, 0.0f);
    EXPECT_EQ(context_.fScaleX, 0.0f);
}

TEST_F(TransContextTest, CreateTransposesTheCamerasColumnMatrix) {
    camera_.mOrientation = Real32x9{1, 2, 3, 4, 5, 6, 7, 8, 9, 42};
    const Real64x3 at{0, 0, 0};
    TransContext_Create(&context_, &camera_, &at, 1.0f);
    const Real32x9& o = context_.mCamera;
    // mCamera holds the orientation transposed, so row i of mCamera is column i of the camera's
    // matrix.
    EXPECT_EQ((std::vector<float>{o.m00, o.m01, o.m02, o.m10, o.m11, o.m12, o.m20, o.m21, o.m22}),
              (std::vector<float>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
    EXPECT_EQ(o.nOperations, 42);
}

TEST_F(TransContextTest, ProjectionOfPointsAroundTheCamera) {
    const Real64x3 at{1000, 2000, 3000};
    TransContext_SetActiveTransContext(TransContext_Create(&context_, &camera_, &at, 1.0f));
    struct Case {
        Real64x3 offset;
        int32_t result;
        float depth;
        float x, y;  // -1: the screen point is left alone
    } cases[] = {
        {{1, 0, 1}, 1, 1.0f, 640.0f, 240.0f},
        {{0, 0, 5}, 1, 5.0f, 320.0f, 240.0f},  // on the view axis: the centre
        {{0, -2, 4}, 1, 4.0f, 320.0f, 80.0f},
        {{1, 1, 0}, 0, 0.0f, -1.0f, -1.0f},  // in the camera's plane
        {{1, 1, -3}, 0, -3.0f, -1.0f, -1.0f},  // behind
    };
    // With the identity camera an offset is its camera-space position, so x = 320 + 320 * ox / oz
    // and y = 240 + 320 * oy / oz; offset (0, -2, 4) gives y = 240 - 160 = 80. Depth is written in
    // every case, even when a point on or behind the camera plane is refused with 0 and the screen
    // point is left alone.
    for (const Case& c : cases) {
        const Real64x3 world{at.x + c.offset.x, at.y + c.offset.y, at.z + c.offset.z};
        Real32x2 screen{-1.0f, -1.0f};
        float depth = 99.0f;
        EXPECT_EQ(TransContext_ProjectWorldPos(&screen, &depth, &world), c.result) << c.offset.z;
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(screen.x, c.x);
        EXPECT_EQ(screen.y, c.y);
    }
    Real32x2 screen{};
    const Real32x3 rotated{1, 0, 1};
    // The rotated form skips the camera transform and applies the same division: (1, 0, 1) gives
    // 320 + 320 = 640.
    TransContext_ProjectRotatedPos(&screen, &rotated);
    EXPECT_EQ(screen.x, 640.0f);
    float depth = 0;
    const Real32x3 direction{-1, 0, 2};
    // A direction is projected without the camera position, giving depth 2 and x = 320 - 320 / 2 =
    // 160.
    TransContext_ProjectDir(&screen, &depth, &direction);
    EXPECT_EQ(depth, 2.0f);
    EXPECT_EQ(screen.x, 160.0f);
    const Real32x2 size{10, 20};
    // A size scales by 320 over the given depth: 10 x 320 / 4 = 800 and 20 x 320 / 4 = 1600.
    TransContext_ProjectSize(&screen, &size, 4.0f);
    EXPECT_EQ(screen.x, 800.0f);
    EXPECT_EQ(screen.y, 1600.0f);
}

TEST_F(TransContextTest, ActivationStampsAndAFiledCopyIsActiveAgainWhenDrawn) {
    const Real64x3 at{0, 0, 0};
    TransContext_Create(&context_, &camera_, &at, 1.0f);
    const uint32_t stamp = TransContext_GetActiveTransContextTimeStamp();
    // Creating a context does not activate it, so it is not valid yet.
    EXPECT_EQ(TransContext_IsValid(), 0);
    TransContext_SetActiveTransContext(&context_);
    EXPECT_EQ(TransContext_IsValid(), 1);
    EXPECT_EQ(TransContext_GetActiveTransContextTimeStamp(), stamp + 1);
    TransContext_InvalidateActiveTransContext();
    EXPECT_EQ(TransContext_IsValid(), 0);

    context_.fZoom = 7.0f;
    // Registering files a copy at the head of slot 3's list, so later changes to context_ do not
    // reach it.
    TransContext_RegisterTransContextInPrimitiveList(&context_);
    context_.fZoom = 8.0f;  // the filed copy keeps 7
    const Primitive* top = RenderContext_GetRenderPrimitive(3)->ptNext;
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->eType, TransContext_GetPrimType());
    // Drawing the filed copy runs the type's callback, which activates the copy: the stamp rises
    // again and the active zoom is 7.
    RenderContext_RenderAll();
    EXPECT_EQ(TransContext_GetActiveTransContextTimeStamp(), stamp + 2);
    EXPECT_EQ(TransContext_tActiveTransContext.fZoom, 7.0f);
    EXPECT_EQ(TransContext_IsValid(), 0);  // the frame's end invalidates it
    // A null context passed to the callback returns null and leaves the stamp unchanged.
    EXPECT_EQ(TransContext_SetTransContextCB(nullptr), nullptr);
    EXPECT_EQ(TransContext_GetActiveTransContextTimeStamp(), stamp + 2);
}

TEST_F(TransContextTest, HemicubeFillsTheProjectionAndActivates) {
    const Real64x3 at{0, 0, 0};
    TransContext_Create(&context_, &camera_, &at, 1.0f);
    const uint32_t stamp = TransContext_GetActiveTransContextTimeStamp();
    // The hemicube call fills afProjection and activates the context in one step; the sixteen
    // values are checked in order.
    TransContext_SetHemicubeTransContext(&context_, 4.0f, 2.0f, 0.5f);
    const float* m = TransContext_tActiveTransContext.afProjection;
    const float expected[16] = {1, 0, 0, 0, 0, -2, 0, 0, -0.25f, 0.5f - 1.0f, 1.0000001f, 1, 0, 0, -1.0000001f * 327.68f,
                                0};
    for (int32_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], expected[i]) << i;
    EXPECT_GT(m[10], 1.0f);
    EXPECT_EQ(TransContext_GetActiveTransContextTimeStamp(), stamp + 1);
    EXPECT_EQ(TransContext_IsValid(), 1);
}

TEST_F(TransContextTest, ViewportIsTheStoredRectangleOrTheWholeDisplay) {
    TransContextViewport v{1, 2, 3, 4};
    TransContext_GetViewport(&v);
    // With no stored viewport and no display mode, every field of the viewport comes back as 0.
    EXPECT_EQ((std::vector<int32_t>{v.nX, v.nY, v.nWidth, v.nHeight}), (std::vector<int32_t>{0, 0, 0, 0}));
    DisplayMode mode{};
    mode.nWidth = 640;
    mode.nHeight = 480;
    Display_SetActiveModeForTest(&mode);
    TransContext_GetViewport(&v);
    EXPECT_EQ((std::vector<int32_t>{v.nX, v.nY, v.nWidth, v.nHeight}), (std::vector<int32_t>{0, 0, 640, 480}));
    const TransContextViewport stored{5, 6, 7, 8};
    TransContext_SetViewport(&stored);
    TransContext_SetViewport(nullptr);  // ignored
    TransContext_GetViewport(&v);
    EXPECT_EQ((std::vector<int32_t>{v.nX, v.nY, v.nWidth, v.nHeight}), (std::vector<int32_t>{5, 6, 7, 8}));
    // Once unset, the viewport falls back to the whole display.
    TransContext_UnsetViewport();
    TransContext_GetViewport(&v);
    EXPECT_EQ(v.nWidth, 640);
}

TEST_F(TransContextTest, TheTypeExistsWhileOpenAndNotificationsHaveNoId) {
    EXPECT_STREQ(RenderMode_GetMethodName(TransContext_GetPrimType()), "TransContextPrimitive");
    // The type is registered under render mode 0, with SetTransContextCB as its method.
    EXPECT_EQ(RenderMode_GetMethod(0, TransContext_GetPrimType()), &TransContext_SetTransContextCB);
    EXPECT_EQ(TransContext_GetOptimizeZBuffer(), 1);
    for (int32_t id : {TransContext_GetSetNearClippingPlaneMethod(), TransContext_GetSetViewportMethod(),
                       TransContext_GetUnsetViewportMethod(), TransContext_GetGetViewportMethod()})
        EXPECT_EQ(id, -1);
    const int32_t type = TransContext_GetPrimType();
    // Close unregisters the type and its name; Open registers it again under the same number.
    TransContext_Close();
    EXPECT_EQ(TransContext_GetPrimType(), -1);
    EXPECT_EQ(RenderMode_GetMethodName(type), nullptr);
    TransContext_Open();
    EXPECT_EQ(TransContext_GetPrimType(), type);
}
