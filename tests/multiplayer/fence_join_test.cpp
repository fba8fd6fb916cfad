// A live fence and a joined player's body on the server: the server decides
// the shock, hurts the body once per time-out and tells the player in a
// damage message with no attacker.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "humans/humandamage.h"
#include "humans/humanremote.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "objects/fence.h"
#include "game_message.h"
#include "sample_peer_fixture.h"

namespace {

class FenceJoinTest : public vaq2test::SamplePeerTest {
protected:
    void TearDown() override {
        if (fence_) QTask_Delete(fence_);
        HumanPlayer_tGeneral.vElectricFenceDamageScale = scale_;
        SamplePeerTest::TearDown();
    }
    // A live fence standing where the body stands.
    void PlaceFence(QTask* body) {
        fence_ = QTask_NewFn(Level_GetDynamicQTask(), Fence_GetQTaskType(), nullptr);
        Fence* f = Fence_Get(fence_);
        f->vPosition = *Human_GetPos(body);
        int32_t notLoading = 0;
        QTask_TriggerQTaskEvent(fence_, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
        f->isElectric = 1;
    }
    void Pump() {
        QTask_TriggerQTaskEventNoContext(NetManager_GetQTask(), QTASK_EVENT_RUN);
        Now() += 100;
        peer_->Pump(10);
    }

    QTask* fence_ = nullptr;
    float scale_ = HumanPlayer_tGeneral.vElectricFenceDamageScale;
};

TEST_F(FenceJoinTest, TheServerDecidesAFencesShockAndSendsItInADamageMessage) {
    ASSERT_EQ(peer_->Connect(vaq2test::SAMPLE_MISSION_ID, "", 5000), 0);
    peer_->SendGuaranteed(vaq2test::CrplMessage(peer_->id(), 0, "Climber", "vaq0_1"));
    ASSERT_TRUE(peer_->WaitForCode("INIT", 1, 5000));
    QTask* body = LivePeerBody();
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->nType, HumanRemote_GetQTaskType());
    PlaceFence(body);
    HumanPlayer_tGeneral.vElectricFenceDamageScale = 0.1f;

    // The body's own notification reaches the fence, twice within the time-out.
    Human_Notify(body);
    Human_Notify(body);
    const float once = 0.1f * Human_Get(body)->Damage.atPart[HUMANDAMAGE_PART_CHEST].vMultiplier;
    EXPECT_FLOAT_EQ(Human_GetDamage(body), once) << "one shock per time-out";
    for (int32_t i = 0; i < 20 && Received("DAMG").empty(); ++i) Pump();
    const std::vector<vaq2test::Bytes> damage = Received("DAMG");
    ASSERT_EQ(damage.size(), 1u);
    ASSERT_GE(damage[0].size(), 28u);
    const uint8_t* m = damage[0].data();
    EXPECT_FLOAT_EQ(std::bit_cast<float>(vaq2test::LE32(m + 8)), 0.1f) << "the amount";
    EXPECT_EQ(int32_t(vaq2test::LE32(m + 12)), HUMANDAMAGE_PART_CHEST);
    EXPECT_EQ(int32_t(vaq2test::LE32(m + 20)), peer_->id()) << "the victim";
    EXPECT_EQ(int32_t(vaq2test::LE32(m + 24)), -1) << "no attacker";

    // A dead fence hurts nobody.
    HumanRemote_Get(body)->nElectricDamageTimeOut = 0;
    Fence_Get(fence_)->isElectric = 0;
    Human_Notify(body);
    EXPECT_FLOAT_EQ(Human_GetDamage(body), once);
}

}  // namespace
