// An AI turret of the sample game shooting at a player over a real loopback
// connection: the player's machine learns of each shot as a weapon message of
// no player (flag 0) naming the turret's holder, and a copy of it sent back
// by the player is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "game/flow.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "models/modelobj.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "weapons/aistationarygun.h"
#include "weapons/aistationarygunholder.h"
#include "weapons/turret_fixture.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "game_message.h"
#include "peer_body_fixture.h"
#include "common/units.h"

namespace {

constexpr int32_t kHolderID = 110;

class TurretJoinTest : public vaq2test::PeerBodyTest {
protected:
    void TearDown() override {
        if (holder_) QTask_Delete(holder_);
        PeerBodyTest::TearDown();
    }
    // The peer's body alive, in play (as after its spawn) and standing at the
    // point, wherever the level left it.
    void Place() {
        Human* h = Human_Get(body_);
        h->isDead = 0;
        h->isActive = 1;
        h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = bodyAt_;
        if (h->ptHumanView) HumanView_Get(h->ptHumanView)->tPos = bodyAt_;
    }
    void Tick() {
        QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
        Place();
        QTask_TriggerQTaskEventNoContext(NetManager_GetQTask(), QTASK_EVENT_RUN);
        Now() += 100;
        peer_->Pump(10);
    }
    // A switched-on holder (level task 110) with the sample gun, 4 m up at
    // (-30 m, -5 m) looking along +y past the yard's sheds; placed before its
    // gun is made, so that the gun starts on it.
    void NewTurret() {
        holder_ = QTask_NewFn(Level_GetDynamicQTask(), AIStationaryGunHolder_GetQTaskType(), nullptr);
        Level_DefineQTaskID(kHolderID, holder_);
        AIStationaryGunHolder* h = AIStationaryGunHolder_Get(holder_);
        h->vPosition = Real64x3{-30.0 * M, -5.0 * M, 4.0 * M};
        h->tOn.zSource = static_cast<char*>(Mem_Alloc(2));
        std::memcpy(h->tOn.zSource, "1", 2);
        h->fViewConeLength = 100;
        h->fViewConeAlpha = h->fViewConeGamma = 60;
        h->tGun.fMinAlpha = -45.0f;
        h->tGun.fMaxAlpha = 45.0f;
        int32_t loading = 0;
        QTask_TriggerQTaskEvent(holder_, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
        vaq2test::NewTurretGun(holder_, Real64x3{-30.0 * M, -5.0 * M, 5.0 * M});
        QTask_TriggerQTaskEvent(holder_, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
        h->tDetection.nStaggerSlot = FlowClock_GetTicks() % 4;
    }
    // The first weapon message of no player naming the holder, or empty.
    vaq2test::Bytes TurretShot() const {
        for (const vaq2test::Bytes& m : Received("WSFR"))
            if (m.size() == size_t(WEAPON_WSFR_SIZE) && m[16] == 0 &&
                int32_t(Network_ReadU32LE(m.data() + 12)) == kHolderID)
                return m;
        return {};
    }

    QTask* holder_ = nullptr;
    Real64x3 bodyAt_{-30.0 * M, 15.0 * M, 4.0 * M};  // 20 m in front of the turret
};

TEST_F(TurretJoinTest, ThePlayerLearnsOfTheTurretsShotAndCannotForgeOne) {
    ASSERT_NO_FATAL_FAILURE(JoinAs("Target"));
    Place();
    NewTurret();
    for (int32_t i = 0; i < 400 && TurretShot().empty(); ++i) Tick();
    const vaq2test::Bytes shot = TurretShot();
    ASSERT_FALSE(shot.empty()) << ::testing::PrintToString(peer_->Codes());
    EXPECT_EQ(shot[20], AIStationaryGun_GetWeaponHandler(AIStationaryGunHolder_GetGun(holder_))
                             ->ptCurrent->ptWeaponType->iWeaponID);

    // The same message from the player is not the player's to send.
    const int32_t dropped = NetManager_GetDroppedMessages(NETMANAGER_DROP_ID);
    peer_->SendGuaranteed(shot);
    for (int32_t i = 0; i < 20 && NetManager_GetDroppedMessages(NETMANAGER_DROP_ID) == dropped; ++i) Tick();
    EXPECT_EQ(NetManager_GetDroppedMessages(NETMANAGER_DROP_ID), dropped + 1);

}

}  // namespace
