// The microphone: following the camera or a locked target, the forbid flag,
// and the trigger it sends to every listed sound task each tick.
#include "presentation/microphone.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/chain_fixture.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "models/attach.h"
#include "models/modelobj.h"
#include "presentation/soundsys.h"

namespace {

// A listed sound task of the tests: counts its triggers.
struct Listener {
    // The QTask comes first, so a Listener* and its QTask* share one address, which the casts in
    // the handler depend on.
    QTask tQTask;
    std::vector<MicrophoneTriggerContext>* ptSeen;
};
// Bound to the microphone's trigger event in SetUp; it keeps a copy of each context it receives.
void* ListenerTrigger(QTask* task, void* context) {
    reinterpret_cast<Listener*>(task)->ptSeen->push_back(*static_cast<MicrophoneTriggerContext*>(context));
    return nullptr;
}

// A target that gives its pose through "Attach" as a model object does.
struct Target {
    QTask tQTask;
    Real64x3 vPosition;
    Real32x9 tOrientation;
};
// Fills the attach link with pointers to the target's own pose, so a locked microphone reads
// whatever position the test has set.
void* TargetAttach(QTask* task, void* context) {
    auto* t = reinterpret_cast<Target*>(task);
    auto* link = static_cast<AttachLink*>(context);
    link->ptParentPosition = &t->vPosition;
    link->ptParentOrientation = &t->tOrientation;
    return nullptr;
}

class MicrophoneTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        // Both task types are registered anew for each test and deleted in TearDown after the
        // tasks themselves.
        listenerType_ = QTask_NewQTaskType("TestListener", sizeof(Listener), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(listenerType_, Microphone_GetTriggerQTaskEvent(), ListenerTrigger);
        targetType_ = QTask_NewQTaskType("TestTarget", sizeof(Target), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(targetType_, Attach_GetAttachEvent(), TargetAttach);
        camera_ = Real64x3{1.0, 2.0, 3.0};
        // Nine matrix entries followed by an operation count of 7, which the microphone copies on
        // its next run.
        cameraOrientation_ = Real32x9{0, 1, 0, -1, 0, 0, 0, 0, 1, 7};
        // The microphone keeps pointers to the fixture's camera, orientation and sector; changes
        // to them show up only at its next run.
        mic_ = Microphone_New(root_, nullptr, &camera_, &cameraOrientation_, &sector_);
    }
    void TearDown() override {
        QTask_Delete(root_);
        QTask_DeleteQTaskType(listenerType_);
        QTask_DeleteQTaskType(targetType_);
        ChainFixture::TearDown();
    }
    SoundSysMicrophone* Mic() { return reinterpret_cast<SoundSysMicrophone*>(mic_); }
    void Run() { QTask_TriggerQTaskEventNoContext(mic_, QTASK_EVENT_RUN); }
    QTask* Listen() {
        QTask* task = QTask_NewFn(root_, listenerType_, nullptr);
        reinterpret_cast<Listener*>(task)->ptSeen = &seen_;
        // Registered tasks are the ones the microphone triggers on each run.
        SoundSys_RegisterSoundQTask(task);
        return task;
    }

    QTask* root_ = nullptr;
    QTask* mic_ = nullptr;
    QTaskType listenerType_ = QTASK_TYPE_UNDEFINED;
    QTaskType targetType_ = QTASK_TYPE_UNDEFINED;
    Real64x3 camera_{};
    Real32x9 cameraOrientation_{};
    int32_t sector_ = 0;
    std::vector<MicrophoneTriggerContext> seen_;
};

TEST_F(MicrophoneTest, ItFollowsTheCameraAndItsSectorCell) {
    // Before the first run the orientation is identity with 0 operations; nothing has been copied
    // from the camera yet.
    EXPECT_EQ(Mic()->tOrientation.m00, 1.0f);
    EXPECT_EQ(Mic()->tOrientation.nOperations, 0);
    Run();
    EXPECT_EQ(Microphone_GetPos(mic_)->z, 3.0);
    EXPECT_EQ(Mic()->tOrientation.m01, 1.0f);
    EXPECT_EQ(Mic()->tOrientation.nOperations, 7);
    // Sector 0 means no sector was found, so the microphone reads as outside.
    EXPECT_EQ(Microphone_IsInside(mic_), 0) << "no sector found: outside, as on a dedicated server";
    sector_ = 5;
    EXPECT_EQ(Microphone_GetSector(mic_), 5);
    // GetSector reads the sector live, whereas IsInside only changes at the next run.
    EXPECT_EQ(Microphone_IsInside(mic_), 0) << "copied at the next update";
    camera_.x += 40960.0;  // a 10 m jump
    Run();
    EXPECT_EQ(Microphone_IsInside(mic_), 5);
    const Real64x3 movement = Mic()->vMovement;
    // Movement is the new position minus the old: (1 + 40960) − 1 = 40960 along x.
    EXPECT_EQ(movement.x, 40960.0);
    EXPECT_EQ(movement.y, 0.0);
    EXPECT_EQ(movement.z, 0.0);
}

TEST_F(MicrophoneTest, ForbiddenUpdatesKeepThePlaceButStillTriggerEveryListedTask) {
    Listen();
    Listen();
    Run();
    camera_.x = 500.0;
    Microphone_ForbidUpdates(mic_, 1);
    EXPECT_EQ(Microphone_IsForbidUpdates(mic_), 1);
    // Each run triggers both listeners, forbidden or not: two runs give four contexts.
    Run();
    EXPECT_EQ(Microphone_GetPos(mic_)->x, 1.0);
    // The first run moved the microphone from 0 to 1 on x; while updates are forbidden, that
    // movement stays as it was.
    EXPECT_EQ(Mic()->vMovement.x, 1.0) << "the first run's movement";
    ASSERT_EQ(seen_.size(), 4u);
    for (const MicrophoneTriggerContext& c : seen_) {
        EXPECT_EQ(c.ptMicrophone, mic_);
        EXPECT_EQ(c.isDefinitionFilter, 1);
    }
    Microphone_ForbidUpdates(mic_, 0);
    Run();
    EXPECT_EQ(Microphone_GetPos(mic_)->x, 500.0);
}

TEST_F(MicrophoneTest, ALockedTargetIsFollowedUntilItIsDeleted) {
    auto* target = reinterpret_cast<Target*>(QTask_NewFn(root_, targetType_, nullptr));
    target->vPosition = Real64x3{100.0, 0.0, 0.0};
    target->tOrientation = Real32x9{0, 0, 1, 0, 1, 0, -1, 0, 0, 3};
    Run();
    // Locking makes the target's pose, read through its Attach handler, replace the camera on
    // later runs.
    Microphone_Lock(mic_, &target->tQTask);
    EXPECT_EQ(Microphone_GetLockedTarget(mic_), &target->tQTask);
    Run();
    EXPECT_EQ(Microphone_GetPos(mic_)->x, 100.0);
    // Movement is 100 − 1 = 99, measured from the camera position of the earlier run.
    EXPECT_EQ(Mic()->vMovement.x, 99.0);
    EXPECT_EQ(Mic()->tOrientation.nOperations, 3);
    // Deleting the target clears the lock without any further call.
    QTask_Delete(&target->tQTask);
    EXPECT_EQ(Microphone_GetLockedTarget(mic_), nullptr);
    Run();
    EXPECT_EQ(Microphone_GetPos(mic_)->x, 1.0) << "the camera again";
    // Locking with nullptr is accepted and leaves no target.
    Microphone_Lock(mic_, nullptr);
    EXPECT_EQ(Microphone_GetLockedTarget(mic_), nullptr);
}

}  // namespace
