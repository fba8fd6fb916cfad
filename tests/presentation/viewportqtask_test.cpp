// The viewport task: its clip rectangle, the camera-room lookup, the frame
// list, the draw callbacks and the module's life with its viewports.
#include "presentation/viewportqtask.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/chain_fixture.h"
#include "presentation/display.h"
#include "presentation/microphone.h"
#include "presentation/qcube.h"
#include "presentation/screen.h"
#include "world/dyncubeobj.h"
#include "world/qcamera.h"
#include "world/world.h"

namespace {

// A room-like object: answers "GetSector" with itself and counts the asks.
struct Room {
    // Kept as the first member: the task made with this type's size is cast straight to Room, so
    // nAsked sits just past the DynCubeObj part.
    DynCubeObj tDynCubeObj;
    int32_t nAsked;
};
// Handler for the GetSector event: it names the room itself as the sector in the request and bumps
// nAsked, so a test can tell from the count whether a Draw looked the room up.
void* RoomGetSector(QTask* task, void* context) {
    ++reinterpret_cast<Room*>(task)->nAsked;
    static_cast<GetSectorRequest*>(context)->ptSector = task;
    return nullptr;
}

// Records which callbacks ran, in order; SetUp empties it before each test.
std::vector<int32_t> gCallbacks;
// Each N instantiates a separate function, so sixteen values give sixteen distinct pointers, and
// repeating an N registers the very same pointer again.
template <int N>
void Callback(QCamera* /*camera*/) {
    gCallbacks.push_back(N);
}

class ViewportTest : public vaq2test::ChainFixture {
protected:
    // A camera with zoom and view factor 1 and a 640 by 480 mode make every expected clip
    // rectangle a plain fraction of 640 and 480.
    void SetUp() override {
        ChainFixture::SetUp();
        gCallbacks.clear();
        QCamera_Init(&camera_);
        camera_.fZoom = 1.0f;
        camera_.fViewFactor = 1.0f;
        DisplayMode mode{};
        mode.nWidth = 640;
        mode.nHeight = 480;
        Display_SetActiveModeForTest(&mode);
    }
    // Viewports still held are deleted before the display override is cleared and the chain is
    // torn down.
    void TearDown() override {
        for (QTask* v : viewports_) QTask_Delete(v);
        Display_SetActiveModeForTest(nullptr);
        ChainFixture::TearDown();
    }
    // The four floats are fractions of the screen; every viewport made here is kept in viewports_,
    // so TearDown deletes it unless a test takes it out first.
    QTask* NewViewport(float x0, float y0, float x1, float y1, World* world = nullptr) {
        viewports_.push_back(ViewportQTask_New(nullptr, x0, y0, x1, y1, world, &camera_, 0, 0, 0, 0, 1.0f));
        return viewports_.back();
    }
    // Sends the screen's draw event to one viewport; the tests rely on it to compute the clip
    // rectangle, look up the camera's sector and add the viewport to the frame list.
    static void Draw(QTask* viewport) { QTask_TriggerQTaskEventNoContext(viewport, Screen_GetDrawQTaskEvent()); }
    static std::vector<float> Rect(const RenderRect* r) { return {r->fX, r->fY, r->fWidth, r->fHeight}; }

    QCamera camera_{};
    std::vector<QTask*> viewports_;
};

// Worked: x from 0.3 to 0.7 of 640 gives x 192 and width 256, and of 480 gives y 144 and height
// 192; a height factor of 0.5 keeps a centred band 240 high starting at 120; 0.001 of 640 is 0.64,
// cut to 0, and 0.499 of 640 is 319.36, cut to 319.
TEST_F(ViewportTest, TheClipRectangleIsTheSqueezedRectangleInWholePixels) {
    struct Case {
        float fX0, fY0, fX1, fY1, fHeightFactor;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 1.0f, {0, 0, 640, 480}},
        {0.3f, 0.3f, 0.7f, 0.7f, 1.0f, {192, 144, 256, 192}},
        {0, 0, 1, 1, 0.5f, {0, 120, 640, 240}},
        {0.001f, 0.001f, 0.5f, 0.5f, 1.0f, {0, 0, 319, 239}},  // truncated toward zero
    };
    for (const Case& c : cases) {
        // The height factor is read from the camera, so it is set before the viewport draws.
        camera_.fViewFactor = c.fHeightFactor;
        QTask* v = NewViewport(c.fX0, c.fY0, c.fX1, c.fY1);
        Draw(v);
        EXPECT_EQ(Rect(ViewportQTask_GetClippingRect(v)), c.expected) << c.fX0 << " " << c.fHeightFactor;
        // Deleted here and dropped from viewports_, so TearDown does not delete it a second time.
        QTask_Delete(v);
        viewports_.pop_back();
    }
}

TEST_F(ViewportTest, TheCameraRoomIsLookedUpOnlyWithTheCubeTreeOn) {
    World* world = World_New(20000);
    const QTaskType roomType = QTask_NewQTaskType("TestRoom", sizeof(Room), DynCubeObj_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(roomType, QCube_GetGetSectorQTaskEvent(), RoomGetSector);
    QTask* room = QTask_NewFn(nullptr, roomType, nullptr);
    World_InitDynCubeObj(room);
    const Real64x3 at{0, 0, 0};
    // The room is registered at the origin with a radius of 1000, so the camera's sector lookup
    // finds it.
    World_RegisterDynCubeObjFirstTimeRadius(world, room, &at, 1000.0f, DYNCUBEOBJ_REGISTRATION_CLASS);

    QTask* v = NewViewport(0, 0, 1, 1, world);
    QTask* microphone = ViewportQTask_AttachMicrophone(nullptr, v, world);
    // With the cube tree on, one Draw asks the room once and keeps it as the camera sector; the
    // microphone's run then reports itself inside.
    Draw(v);
    EXPECT_EQ(reinterpret_cast<Room*>(room)->nAsked, 1);
    EXPECT_EQ(ViewportQTask_GetCameraSector(v), room);
    QTask_TriggerQTaskEventNoContext(microphone, QTASK_EVENT_RUN);
    EXPECT_NE(Microphone_IsInside(microphone), 0);

    // With the cube tree off, the next Draw asks nothing (the count stays 1) and clears the
    // sector, and the microphone reports outside.
    ViewportQTask_SetEnableCubeTree(v, 0);
    EXPECT_EQ(ViewportQTask_GetEnableCubeTree(v), 0);
    Draw(v);
    EXPECT_EQ(reinterpret_cast<Room*>(room)->nAsked, 1);
    EXPECT_EQ(ViewportQTask_GetCameraSector(v), nullptr);
    QTask_TriggerQTaskEventNoContext(microphone, QTASK_EVENT_RUN);
    EXPECT_EQ(Microphone_IsInside(microphone), 0);
    // The setter takes an 8-bit value sign-extended.
    ViewportQTask_SetEnableCubeTree(v, static_cast<int8_t>(-1));
    // The value is kept as given, not folded to 1.
    EXPECT_EQ(ViewportQTask_GetEnableCubeTree(v), -1);

    // The room leaves the world before it is deleted, and its type goes only after the room that
    // uses it.
    QTask_Delete(microphone);
    World_RemoveDynCubeObj(world, room);
    QTask_Delete(room);
    QTask_DeleteQTaskType(roomType);
    World_Delete(world);
}

TEST_F(ViewportTest, TheFrameListHoldsTheViewportsDrawnInOrderUpToSixteen) {
    QTask* a = NewViewport(0, 0, 0.5f, 1);
    QTask* b = NewViewport(0.5f, 0, 1, 1);
    EXPECT_NE(ViewportQTask_GetID(a), ViewportQTask_GetID(b));
    // b is drawn first, then a: the frame list keeps draw order, so index 0 holds b at x 320 and
    // index 1 holds a at x 0.
    Draw(b);
    Draw(a);
    ASSERT_EQ(ViewportQTask_GetNumberOfViewports(), 2);
    EXPECT_EQ(ViewportQTask_GetClippingRectFromID(0)->fX, 320.0f);
    EXPECT_EQ(ViewportQTask_GetClippingRectFromID(1)->fX, 0.0f);
    EXPECT_EQ(ViewportQTask_GetQCameraFromID(1), &camera_);
    // An index equal to the count gives null.
    EXPECT_EQ(ViewportQTask_GetClippingRectFromID(2), nullptr);
    // Starting a frame empties the list.
    Display_StartFrame();
    EXPECT_EQ(ViewportQTask_GetNumberOfViewports(), 0);

    // A seventeenth draw in one frame is made but not listed.
    for (int32_t i = 0; i < 17; ++i) Draw(a);
    // Seventeen draws of one viewport fill the list to its cap, so the list counts each draw, not
    // each distinct viewport.
    EXPECT_EQ(ViewportQTask_GetNumberOfViewports(), VIEWPORTQTASK_MAX_FRAME_VIEWPORTS);
    // Outside a Draw there is no drawing viewport.
    EXPECT_EQ(ViewportQTask_GetActiveViewport(), nullptr);
    EXPECT_EQ(ViewportQTask_GetActiveQCamera(), nullptr);
}

TEST_F(ViewportTest, FifteenDrawCallbacksAreCalledInOrderAndASixteenthIsIgnored) {
    // Opening again empties the slots the chain's lights took.
    ViewportQTask_Close();
    ViewportQTask_Open();
    ViewportQTask_RegisterDrawCallback(Callback<0>);
    ViewportQTask_RegisterDrawCallback(Callback<1>);
    ViewportQTask_RegisterDrawCallback(Callback<1>);  // already there: no second slot
    ViewportQTask_RegisterDrawCallback(Callback<2>);
    ViewportQTask_RegisterDrawCallback(Callback<3>);
    ViewportQTask_RegisterDrawCallback(Callback<4>);
    ViewportQTask_RegisterDrawCallback(Callback<5>);
    ViewportQTask_RegisterDrawCallback(Callback<6>);
    ViewportQTask_RegisterDrawCallback(Callback<7>);
    ViewportQTask_RegisterDrawCallback(Callback<8>);
    ViewportQTask_RegisterDrawCallback(Callback<9>);
    ViewportQTask_RegisterDrawCallback(Callback<10>);
    ViewportQTask_RegisterDrawCallback(Callback<11>);
    ViewportQTask_RegisterDrawCallback(Callback<12>);
    ViewportQTask_RegisterDrawCallback(Callback<13>);
    ViewportQTask_RegisterDrawCallback(Callback<14>);
    // The sixteenth distinct function: the expected list ends at 14, so this one finds no free
    // slot.
    ViewportQTask_RegisterDrawCallback(Callback<15>);
    // A Draw runs the registered callbacks in registration order, each once.
    Draw(NewViewport(0, 0, 1, 1));
    EXPECT_EQ(gCallbacks, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
}

TEST_F(ViewportTest, TheLastViewportDeletedShutsTheModuleDownAndTheNextStartsItAgain) {
    // The chain fixture leaves no viewport alive, so the count starts at 0.
    EXPECT_EQ(ViewportQTask_GetNumberOfLiveViewports(), 0);
    QTask* a = NewViewport(0, 0, 1, 1);
    QTask* b = NewViewport(0, 0, 1, 1);
    EXPECT_EQ(ViewportQTask_GetNumberOfLiveViewports(), 2);
    // Ids are handed out from 0 in creation order.
    EXPECT_EQ(ViewportQTask_GetID(a), 0);
    EXPECT_EQ(ViewportQTask_GetID(b), 1);
    QTask_Delete(a);
    QTask_Delete(b);
    // Both were deleted by hand, so the fixture forgets them.
    viewports_.clear();
    EXPECT_EQ(ViewportQTask_GetNumberOfLiveViewports(), 0);
    // Their ids are free again.
    QTask* c = NewViewport(0, 0, 1, 1);
    EXPECT_EQ(ViewportQTask_GetNumberOfLiveViewports(), 1);
    EXPECT_EQ(ViewportQTask_GetID(c), 0);
    // A new viewport starts with fog and the cube tree on and keeps the camera it was given.
    EXPECT_EQ(ViewportQTask_GetEnableFog(c), 1);
    EXPECT_EQ(ViewportQTask_GetEnableCubeTree(c), 1);
    EXPECT_EQ(ViewportQTask_GetQCamera(c), &camera_);
}

}  // namespace
