// Animated cameras: channels into modes and fields, the Relative and Aim
// poses, locks, keyframes and the camera they offer their pose to.
#include "models/animcam.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/qtask.h"
#include "level/inputport.h"
#include "level/level.h"
#include "models/animtask.h"
#include "models/pose_probe.h"
#include "world/qcamera.h"

namespace {

using vaq2test::PoseProbe;
using Channels = std::array<float, ANIMTASK_CHANNELS>;

// Every camera set lands in the same tick, and the priority test depends on that because cameras
// only compete within one tick.
int32_t FixedTick() { return 3; }

// Every channel is ANIMCAM_NO_CHANGE, so a step changes only the channels a test writes.
Channels Unchanged() {
    Channels c;
    c.fill(ANIMCAM_NO_CHANGE);
    return c;
}

class AnimCamTest : public vaq2test::ChainFixture {
protected:
    // The tick function is installed before the fixture's SetUp and removed only after its
    // TearDown. The camera task lives under the level's dynamic task and offers its pose to
    // tCamera.
    void SetUp() override {
        QCamera_SetTickFn(FixedTick);
        ChainFixture::SetUp();
        level = Level_New(nullptr);
        dynamic = QTask_NewFn(level, Level_GetDynamicQTaskType(), nullptr);
        eProbe = vaq2test::PoseProbe_NewType();
        QCamera_Init(&tCamera);
        task = AnimCam_New(dynamic, &tCamera);
        cam = AnimCam_Get(task);
    }
    void TearDown() override {
        QTask_Delete(level);
        QTask_DeleteQTaskType(eProbe);
        ChainFixture::TearDown();
        QCamera_SetTickFn(nullptr);
    }
    PoseProbe* NewProbe(int32_t id, Real64x3 at) { return vaq2test::PoseProbe_New(dynamic, eProbe, id, at); }
    // Each call sends one UpdateAnimData event. A tick of 0 acts as a restart step that puts the
    // camera back to its starting state.
    void Step(Channels& c, int32_t tick = 1) {
        AnimDataUpdate u{tick, c.data()};
        QTask_TriggerQTaskEvent(task, AnimQTask_GetUpdateAnimDataQTaskEvent(), &u);
    }
    // Runs carry no channel data, so the camera only advances the fields it keeps, such as the
    // displacement step.
    void Tick(int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
    }

    QTask* level = nullptr;
    QTask* dynamic = nullptr;
    QTaskType eProbe = QTASK_TYPE_UNDEFINED;
    QCamera tCamera{};
    QTask* task = nullptr;
    AnimCam* cam = nullptr;
};

TEST_F(AnimCamTest, ANewCameraRidesRelativeWithNoObjects) {
    EXPECT_EQ(cam->eMode, ANIMCAM_MODE_RELATIVE);
    EXPECT_STREQ(cam->zModeName, "(Default)");
    EXPECT_EQ(cam->isEnabled, 1);
    EXPECT_EQ(cam->nMatrixMode, 1);
    for (int32_t id : cam->anTargetID) EXPECT_EQ(id, -1);
    EXPECT_EQ(cam->nObjectA, -1);
}

// Channel 0 picks the mode by truncation, so 2.7 becomes 2, which is Aim. Values outside the mode
// range, such as 5 and -1, keep the current mode. The cases run in order on one camera, so each
// one starts from the mode the case before it left.
TEST_F(AnimCamTest, SetModeTruncatesAndKeepsTheModeOutsideItsRange) {
    struct Case {
        float fValue;
        int32_t eMode;
        const char* zName;
    };
    const Case cases[] = {{2.7f, ANIMCAM_MODE_AIM, "Aim"},         {5.0f, ANIMCAM_MODE_AIM, "Aim"},
                          {-1.0f, ANIMCAM_MODE_AIM, "Aim"},        {0.0f, ANIMCAM_MODE_FLYBY, "Flyby"},
                          {4.0f, ANIMCAM_MODE_NONE, "(None)"},     {1.0f, ANIMCAM_MODE_CIRCLE, "Circle"},
                          {ANIMCAM_NO_CHANGE, ANIMCAM_MODE_CIRCLE, "Circle"}};
    for (const Case& k : cases) {
        Channels c = Unchanged();
        c[0] = k.fValue;
        Step(c);
        EXPECT_EQ(cam->eMode, k.eMode) << k.fValue;
        EXPECT_STREQ(cam->zModeName, k.zName) << k.fValue;
    }
}

// Only an exact ANIMCAM_NO_CHANGE leaves a field as it is, so -998.9 is stored. Channel 1
// truncates 7.9 to object A 7, and channel 21 truncates 3.5 to matrix mode 3.
TEST_F(AnimCamTest, MinusNineNineNineLeavesAFieldAndEverythingElseIsStored) {
    Channels c = Unchanged();
    c[1] = 7.9f;
    c[3] = -998.9f;
    c[16] = 12.0f;
    c[18] = 257.0f;  // sixteen bits, low byte: 1
    c[21] = 3.5f;
    Step(c);
    EXPECT_EQ(cam->nObjectA, 7);
    EXPECT_EQ(cam->nObjectB, -1);
    EXPECT_EQ(cam->vDisplacement.x, static_cast<double>(-998.9f));
    EXPECT_EQ(cam->vDisplacement.y, 0.0);
    EXPECT_EQ(cam->fRadius, 12.0f);
    EXPECT_EQ(cam->isLockA, 1);
    EXPECT_EQ(cam->nMatrixMode, 3);
    // A restart step puts it back to its start.
    Channels again = Unchanged();
    // Channel 0 asks for Aim, yet after a tick-0 step the mode is Relative, which is its starting
    // value.
    again[0] = 2;
    Step(again, 0);
    EXPECT_EQ(cam->eMode, ANIMCAM_MODE_RELATIVE);
    EXPECT_EQ(cam->nObjectA, -1);
    EXPECT_EQ(cam->vDisplacement.x, 0.0);
}

// The position is object A's position plus the displacement in channels 3 to 5: (4096, 0, 0) + (0,
// 8192, 0). Each run then adds channels 6 to 8 to the displacement, so y goes 8192, 12288, 16384.
TEST_F(AnimCamTest, RelativeRidesInObjectAsFrameAndStepsItsDisplacement) {
    NewProbe(5, {4096, 0, 0});
    Channels c = Unchanged();
    c[0] = ANIMCAM_MODE_RELATIVE;
    c[1] = 5;
    c[3] = 0;
    c[4] = 8192;
    c[5] = 0;
    c[6] = 0;
    c[7] = 4096;
    c[8] = 0;
    Step(c);
    EXPECT_EQ(tCamera.vPosition.x, 4096.0);
    EXPECT_EQ(tCamera.vPosition.y, 8192.0);
    EXPECT_EQ(tCamera.vPosition.z, 0.0);
    // The animated camera offers its pose at priority 0.
    EXPECT_EQ(tCamera.fPriority, 0.0f);
    // Its third axis looks along the object's second after a quarter turn.
    EXPECT_NEAR(tCamera.mOrientation.m12, 1.0f, 1e-6);
    std::vector<double> ys;
    for (int32_t i = 0; i < 2; ++i) {
        Tick();
        ys.push_back(tCamera.vPosition.y);
    }
    EXPECT_EQ(ys, (std::vector<double>{12288.0, 16384.0}));
}

// Object A is at the origin and object B is 4096 along x, so the forward column is +x.
TEST_F(AnimCamTest, AimLooksFromAToBWithTheSecondAxisDown) {
    NewProbe(5, {0, 0, 0});
    NewProbe(6, {4096, 0, 0});
    Channels c = Unchanged();
    c[0] = ANIMCAM_MODE_AIM;
    c[1] = 5;
    c[2] = 6;
    for (int32_t i = 3; i < 9; ++i) c[static_cast<size_t>(i)] = 0;
    Step(c);
    const Real32x9& o = tCamera.mOrientation;
    // Columns r = (0, −1, 0), −u = (0, 0, −1), f = (1, 0, 0).
    EXPECT_NEAR(o.m00, 0.0f, 1e-6);
    EXPECT_NEAR(o.m10, -1.0f, 1e-6);
    EXPECT_NEAR(o.m21, -1.0f, 1e-6);
    EXPECT_NEAR(o.m02, 1.0f, 1e-6);
    EXPECT_EQ(tCamera.vPosition.x, 0.0);
}

// Channel 19 locks object B's point. When B moves to +y, the aim stays on the old point. Once the
// lock is released, the next step aims at +y, where m12 is 1.
TEST_F(AnimCamTest, LockBFreezesTheAimOnceThePointWasHeld) {
    NewProbe(5, {0, 0, 0});
    PoseProbe* b = NewProbe(6, {4096, 0, 0});
    Channels c = Unchanged();
    c[0] = ANIMCAM_MODE_AIM;
    c[1] = 5;
    c[2] = 6;
    c[19] = 1;
    Step(c);
    b->vPosition = {0, 4096, 0};
    Tick();
    EXPECT_NEAR(tCamera.mOrientation.m02, 1.0f, 1e-6);  // still at the old spot
    Channels unlock = Unchanged();
    unlock[19] = 0;
    Step(unlock);
    EXPECT_NEAR(tCamera.mOrientation.m12, 1.0f, 1e-6);
}

// This task is made straight from the type with no QCamera record. It still computes its pose into
// its own record, but tCamera is never set, so nSetCount stays 0.
TEST_F(AnimCamTest, WithoutACameraRecordThePoseIsComputedButNotSet) {
    QTask* loose = QTask_NewFn(dynamic, AnimCam_GetQTaskType(), nullptr);
    NewProbe(5, {4096, 0, 0});
    Channels c = Unchanged();
    c[1] = 5;
    AnimDataUpdate u{1, c.data()};
    QTask_TriggerQTaskEvent(loose, AnimQTask_GetUpdateAnimDataQTaskEvent(), &u);
    EXPECT_EQ(AnimCam_Get(loose)->vPosition.x, 4096.0);
    EXPECT_EQ(tCamera.nSetCount, 0);
}

// A camera set at priority 1 in the same tick beats the animated camera's priority 0 offer, so the
// position stays at (1, 2, 3).
TEST_F(AnimCamTest, PriorityZeroLosesToAHigherCameraInTheSameTick) {
    const Real64x3 p = {1, 2, 3};
    const Real32x9 m = vaq2test::kIdentityPose;
    QCamera_Set(&tCamera, &p, nullptr, &m, 1.0f, 1.0f, 1000.0f, nullptr, 0.0f, 0);
    NewProbe(5, {4096, 0, 0});
    Channels c = Unchanged();
    c[1] = 5;
    Step(c);
    EXPECT_EQ(tCamera.vPosition.x, 1.0);
}

// Mode None clears both isEnabled and isActive. A camera made without a record is disabled by a
// run while key 34 is held.
TEST_F(AnimCamTest, NoneStopsTheCameraAndKeyThirtyFourDisablesIt) {
    Channels c = Unchanged();
    c[0] = ANIMCAM_MODE_NONE;
    Step(c);
    EXPECT_EQ(cam->isEnabled, 0);
    EXPECT_EQ(cam->isActive, 0);
    QTask* other = AnimCam_New(dynamic, nullptr);
    Keyboard_tKeyboard.abyKey[34] = KEYBOARD_KEY_DOWN;
    QTask_TriggerQTaskEventNoContext(other, QTASK_EVENT_RUN);
    Keyboard_tKeyboard.abyKey[34] = 0;
    EXPECT_EQ(AnimCam_Get(other)->isEnabled, 0);
}

// Channel 15 sets the gamma step, channel 20 the gamma lock and channel 21 the matrix mode. The
// block has 8 guard bytes past the keyframe size, and they show that saving stays inside its size.
// After a reset step, restoring brings back the mode, object, fields, locks and matrix mode.
TEST_F(AnimCamTest, AKeyframeRestoresTheModeAndItsFields) {
    int32_t size = 0;
    QTask_TriggerQTaskEvent(task, AnimQTask_GetGetKeyframeSizeQTaskEvent(), &size);
    ASSERT_EQ(size, ANIMCAM_KEYFRAME_SIZE);
    Channels c = Unchanged();
    c[0] = ANIMCAM_MODE_AIM;
    c[2] = 9;
    c[5] = 77;
    c[8] = -3;
    c[15] = 45;
    c[20] = 1;
    c[21] = 6;
    Step(c);
    std::vector<uint8_t> block(ANIMCAM_KEYFRAME_SIZE + 8, 0xAB);
    AnimKeyframeSave save{block.data(), nullptr, nullptr, nullptr, nullptr};
    QTask_TriggerQTaskEvent(task, AnimQTask_GetSaveKeyframeQTaskEvent(), &save);
    EXPECT_EQ(block[ANIMCAM_KEYFRAME_SIZE], 0xAB);  // not a byte past the block

    Channels reset = Unchanged();
    Step(reset, 0);
    AnimKeyframeRestore restore{block.data(), 10};
    QTask_TriggerQTaskEvent(task, AnimQTask_GetRestoreKeyframeQTaskEvent(), &restore);
    EXPECT_EQ(cam->eMode, ANIMCAM_MODE_AIM);
    EXPECT_EQ(cam->nObjectB, 9);
    EXPECT_EQ(cam->vDisplacement.z, 77.0 - 3.0);  // the step ran once
    EXPECT_EQ(cam->fGammaStep, 45.0f);
    EXPECT_EQ(cam->isLockGamma, 1);
    EXPECT_EQ(cam->nMatrixMode, 6);
}

// Channels 0 to 21 have descriptions, and channel 22 gets none.
TEST_F(AnimCamTest, ChannelDescriptionsCoverTwentyTwoChannels) {
    AnimChannelQuery q{0, nullptr};
    QTask_TriggerQTaskEvent(task, AnimQTask_GetGetChannelDescriptionQTaskEvent(), &q);
    ASSERT_NE(q.ptDescription, nullptr);
    EXPECT_STREQ(q.ptDescription->zName, "SetMode");
    q.nChannel = 13;
    QTask_TriggerQTaskEvent(task, AnimQTask_GetGetChannelDescriptionQTaskEvent(), &q);
    EXPECT_STREQ(q.ptDescription->zName, "Delta Beta");
    EXPECT_EQ(q.ptDescription->fMaximum, 360.0f);
    q.nChannel = 22;
    QTask_TriggerQTaskEvent(task, AnimQTask_GetGetChannelDescriptionQTaskEvent(), &q);
    EXPECT_EQ(q.ptDescription, nullptr);
}

// While the keys are held, ReadChannels fills in every channel from the recorder. Target slot 3
// names probe 6, which becomes the recorder's object B, and its position shows up in channel 3.
// Channels with nothing to report get ANIMCAM_NO_CHANGE, so after the keys are released the whole
// array reads as unchanged.
TEST_F(AnimCamTest, TheRecorderTurnsKeysIntoModeChanges) {
    cam->anTargetID[3] = 6;
    NewProbe(6, {1000, 0, 0});
    Channels c{};
    Keyboard_tKeyboard.abyKey[1] = KEYBOARD_KEY_DOWN;
    Keyboard_tKeyboard.abyKey[53] = KEYBOARD_KEY_DOWN;
    Keyboard_tKeyboard.abyKey[72] = KEYBOARD_KEY_DOWN;
    QTask_TriggerQTaskEvent(task, AnimQTask_GetReadChannelsQTaskEvent(), c.data());
    Keyboard_tKeyboard.abyKey[1] = Keyboard_tKeyboard.abyKey[53] = Keyboard_tKeyboard.abyKey[72] = 0;
    EXPECT_EQ(cam->tRecorder.nObjectB, 6);
    EXPECT_EQ(c[0], static_cast<float>(ANIMCAM_MODE_AIM));
    EXPECT_EQ(c[1], -1.0f);
    EXPECT_EQ(c[2], 6.0f);
    EXPECT_EQ(c[3], 1000.0f + 40960.0f);
    EXPECT_EQ(c[4], 204800.0f);
    EXPECT_EQ(c[9], ANIMCAM_NO_CHANGE);
    // Nothing down: nothing changes.
    QTask_TriggerQTaskEvent(task, AnimQTask_GetReadChannelsQTaskEvent(), c.data());
    for (int32_t i = 0; i < ANIMCAM_CHANNELS; ++i) EXPECT_EQ(c[static_cast<size_t>(i)], ANIMCAM_NO_CHANGE) << i;
}

}  // namespace
