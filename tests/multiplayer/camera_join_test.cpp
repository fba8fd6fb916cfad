// The sample mission's security camera on the server: a joined player's body
// standing in its cone is detected at once, the alarm panel wired to it
// raises the alarm and the alarm light comes on.
#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "game/flow.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"
#include "objects/alarmcontrol.h"
#include "objects/alarmlight.h"
#include "objects/scamera.h"
#include "game_message.h"
#include "sample_peer_fixture.h"
#include "common/units.h"

namespace {


class CameraJoinTest : public vaq2test::SamplePeerTest {
protected:
    void Join() {
        ASSERT_EQ(peer_->Connect(vaq2test::SAMPLE_MISSION_ID, "", 5000), 0);
        peer_->SendGuaranteed(vaq2test::CrplMessage(peer_->id(), 0, "Intruder", "vaq0_1"));
        ASSERT_TRUE(peer_->WaitForCode("INIT", 1, 5000));
    }
    // One level tick with the body put back where the test wants it.
    void Tick() {
        if (body_) Stand();
        QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
        QTask_TriggerQTaskEventNoContext(NetManager_GetQTask(), QTASK_EVENT_RUN);
        Now() += 100;
        peer_->Pump(10);
    }
    // The peer's body on the server, spawned and alive on the attacking side,
    // at the point.
    void Place(const Real64x3& at) {
        NetworkClient* c = NetManager_GetClientFromNetworkID(peer_->id());
        ASSERT_NE(c, nullptr);
        body_ = QReference_GetQTask(c->ptHuman);
        ASSERT_NE(body_, nullptr);
        at_ = at;
        Stand();
    }
    void Stand() {
        Human* h = Human_Get(body_);
        h->isDead = 0;
        h->isActive = 1;
        if (h->eTeam == NetMission_GetDefendingTeam()) h->eTeam = 1 - NetMission_GetDefendingTeam();
        h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = at_;
        if (h->ptHumanView) HumanView_Get(h->ptHumanView)->tPos = at_;
    }
    QTask* body_ = nullptr;
    Real64x3 at_{};
};

TEST_F(CameraJoinTest, ABodyInTheSampleCamerasConeRaisesItsDetectionAndTheAlarm) {
    QTask* camera = Level_GetQTaskFromLevelQTaskID(90);
    QTask* panel = Level_GetQTaskFromLevelQTaskID(91);
    QTask* light = Level_GetQTaskFromLevelQTaskID(92);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(light, nullptr);
    ASSERT_EQ(camera->nType, SCamera_GetQTaskType());
    ASSERT_EQ(panel->nType, AlarmControl_GetQTaskType());
    ASSERT_EQ(light->nType, AlarmLight_GetQTaskType());
    Join();
    // Far behind the camera while it switches on and starts its sweep.
    Place(Real64x3{80 * M, 0, 0});
    for (int32_t i = 0; i < 10; ++i) Tick();
    const SCamera* h = SCamera_Get(camera);
    // The flow's tick stands still here: every level tick is a detection pass.
    SCameraLens_Get(h->ptLens)->tDetection.nStaggerSlot = FlowClock_GetTicks() % 4;
    EXPECT_EQ(h->isOn, 1);
    EXPECT_EQ(h->isDetection, 0);
    EXPECT_EQ(AlarmLight_Get(light)->isOn, 0);

    // Ten metres in front of it.
    Place(Real64x3{30 * M, 0, 0});
    int32_t ticks = 0;
    while (!h->isDetection && ticks < 20) {
        Tick();
        ++ticks;
    }
    ASSERT_EQ(h->isDetection, 1) << "within the detector's passes";
    EXPECT_EQ(SCamera_GetTrackedTarget(h->ptLens), body_);
    for (int32_t i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(AlarmControl_GetAlarm(panel), 1);
    EXPECT_EQ(AlarmLight_Get(light)->isOn, 1);
}

}  // namespace
