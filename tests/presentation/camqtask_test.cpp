// Camera tasks: the free camera sets its engine camera only while switched
// on, and only when nothing above its priority came first in the tick.
#include "presentation/camqtask.h"

#include <gtest/gtest.h>

#include "common/chain_fixture.h"
#include "presentation/freecameraqtask.h"
#include "world/qcamera.h"

namespace {

// The tick the camera code reads through QCamera_SetTickFn; each test bumps it before a run so
// that the run falls in a new tick.
int32_t gTick = 0;
int32_t Tick() { return gTick; }

class CameraTaskTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        gTick = 1;
        // The tick function is installed before the base fixture is set up and removed only after
        // the base fixture is torn down.
        QCamera_SetTickFn(Tick);
        ChainFixture::SetUp();
        QCamera_Init(&camera_);
        camera_.vPosition = Real64x3{7, 8, 9};
        camera_.fZoom = 3.0f;
    }
    void TearDown() override {
        // The free camera task is deleted only if the test made one.
        if (free_) QTask_Delete(free_);
        ChainFixture::TearDown();
        QCamera_SetTickFn(nullptr);
    }
    void Run() { QTask_TriggerQTaskEventNoContext(free_, QTASK_EVENT_RUN); }
    FreeCameraQTask* Free() { return reinterpret_cast<FreeCameraQTask*>(free_); }

    QCamera camera_{};
    QTask* free_ = nullptr;
};

TEST_F(CameraTaskTest, TheTypesAreRegisteredAtStartUp) {
    EXPECT_EQ(QTask_GetQTaskType("CamTask"), CamQTask_GetQTaskType());
    EXPECT_EQ(QTask_GetQTaskType("FreeCamera"), FreeCameraQTask_GetQTaskType());
    // The animated camera derives from the base type.
    EXPECT_TRUE(QTask_IsQTaskTypeDerived(QTask_GetQTaskType("AnimCam"), CamQTask_GetQTaskType()));
}

TEST_F(CameraTaskTest, ANewFreeCameraLeavesItsCameraAlone) {
    // The free camera is made with no parent task; a new one starts with view tangent 1,
    // orientation entry m11 at 1, nWord 1, and switched off.
    free_ = FreeCameraQTask_New(nullptr, &camera_);
    EXPECT_EQ(Free()->tPose.fViewTangent, 1.0f);
    EXPECT_EQ(Free()->tPose.mOrientation.m11, 1.0f);
    EXPECT_EQ(Free()->nWord, 1);
    for (int32_t i = 0; i < 3; ++i) {
        ++gTick;
        Run();
    }
    // While switched off, three runs over three ticks never set the camera: the set count stays 0
    // and the position and zoom keep their fixture values.
    EXPECT_EQ(camera_.nSetCount, 0);
    EXPECT_EQ(camera_.vPosition.x, 7.0);
    EXPECT_EQ(camera_.fZoom, 3.0f);
}

TEST_F(CameraTaskTest, SwitchedOnItSetsTheCameraUnlessAHigherPriorityCameFirst) {
    free_ = FreeCameraQTask_New(nullptr, &camera_);
    // The camera is switched on by writing isOn directly.
    Free()->isOn = 1;
    Free()->tPose.vPosition = Real64x3{1, 2, 3};
    Free()->tPose.fViewTangent = 0.5f;
    ++gTick;
    Run();
    EXPECT_EQ(camera_.vPosition.y, 2.0);
    // The pose's view tangent becomes the camera's zoom, while the view factor, the priority and
    // the zero velocity come from the free camera itself.
    EXPECT_EQ(camera_.fZoom, 0.5f);
    EXPECT_EQ(camera_.fViewFactor, 1.0f);
    EXPECT_EQ(camera_.fPriority, FREECAMERA_PRIORITY);
    EXPECT_EQ(camera_.vVelocity.x, 0.0f);

    // A cut-scene's pose above 100 earlier in the tick wins.
    ++gTick;
    const Real64x3 other{100, 200, 300};
    const Real32x9 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // A set at priority 200 is made in the same tick, before the free camera's run.
    QCamera_Set(&camera_, &other, nullptr, &identity, 2.0f, 1.0f, 200.0f, nullptr, 0.0f, 0);
    Run();
    EXPECT_EQ(camera_.vPosition.y, 200.0);
    // Below it, the free camera's pose wins.
    ++gTick;
    // The same set at priority 50 is overridden by the run.
    QCamera_Set(&camera_, &other, nullptr, &identity, 2.0f, 1.0f, 50.0f, nullptr, 0.0f, 0);
    Run();
    EXPECT_EQ(camera_.vPosition.y, 2.0);
}

}  // namespace
