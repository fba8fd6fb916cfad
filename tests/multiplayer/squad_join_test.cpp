// The sample mission's AI soldier and a joined player's body on the server.
// The soldier has no network record: the server and every client run it from
// the level file, and only the server's hits count. A hit by the server's
// soldier hurts the player's body and is sent to the player with no attacker;
// the same hit on a client's copy of the game hurts nobody there.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "humans/human.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "weapons/weapontype.h"
#include "game_message.h"
#include "sample_peer_fixture.h"

namespace {

constexpr int32_t kSoldierID = 211;

class SquadJoinTest : public vaq2test::SamplePeerTest {
protected:
    void Join() {
        ASSERT_EQ(peer_->Connect(vaq2test::SAMPLE_MISSION_ID, "", 5000), 0);
        peer_->SendGuaranteed(vaq2test::CrplMessage(peer_->id(), 0, "Target", "vaq0_1"));
        ASSERT_TRUE(peer_->WaitForCode("INIT", 1, 5000));
    }
    // A Makarov bullet of the soldier into the body.
    static void Hit(QTask* body, QTask* soldier) {
        WeaponType* makarov = WeaponType_GetWeaponTypeFromID(WeaponType_GetIDFromScriptID("WEAPON_ID_MAKAROV"));
        ASSERT_NE(makarov, nullptr);
        WeaponHitInfo hit{nullptr, 0.25f, Real32x3{4096.0f, 0.0f, 0.0f}, soldier,
                          {makarov, WeaponType_GetAmmoTypeForWeaponFire(makarov, 0)}};
        QTask_TriggerQTaskEvent(body, GameFunctions_GetWeaponHitQTaskEvent(), &hit);
    }
    void Pump() {
        QTask_TriggerQTaskEventNoContext(NetManager_GetQTask(), QTASK_EVENT_RUN);
        Now() += 100;
        peer_->Pump(10);
    }
};

TEST_F(SquadJoinTest, OnlyTheServersSoldierHurtsAJoinedPlayer) {
    QTask* soldier = Level_GetQTaskFromLevelQTaskID(kSoldierID);
    ASSERT_NE(soldier, nullptr);
    Join();
    QTask* body = LivePeerBody();
    ASSERT_NE(body, nullptr);

    // This process as a client (network id 2): its own copy of the soldier.
    NetManager_SetLocalNetworkID(2);
    Hit(body, soldier);
    NetManager_SetLocalNetworkID(0);
    EXPECT_EQ(Human_GetDamage(body), 0.0f) << "a client's soldier hurts nobody";

    Hit(body, soldier);
    EXPECT_GT(Human_GetDamage(body), 0.0f) << "the server's soldier hurts";
    for (int32_t i = 0; i < 20 && Received("DAMG").empty(); ++i) Pump();
    const std::vector<vaq2test::Bytes> damage = Received("DAMG");
    ASSERT_EQ(damage.size(), 1u) << "one damage message, from the server's hit only";
    ASSERT_GE(damage[0].size(), 28u);
    EXPECT_EQ(int32_t(vaq2test::LE32(damage[0].data() + 20)), peer_->id()) << "the victim";
    EXPECT_EQ(int32_t(vaq2test::LE32(damage[0].data() + 24)), -1) << "no player attacked";
}

}  // namespace
