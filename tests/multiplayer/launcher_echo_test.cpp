// A client's rifle with a grenade launcher: the launcher's fire waits for the
// server, and the server's numbered echo of it is applied to the client's own
// inventory; the rifle's own fire stays local and its echo is dropped.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "weapons/grenade.h"
#include "weapons/projectilelauncher.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "game_message.h"

namespace {

std::vector<uint8_t> g_applied;  // the object numbers of the fires applied

void* KeepFire(QTask*, void* context) {
    const auto* args = static_cast<const GameMessageArgs*>(context);
    // Reads the echo's number from the envelope: 8 bytes of envelope header come before the
    // message, whose byte 23 holds the number that ReceiveEcho puts there (so 17 lands at offset
    // 31); a message too short to hold it is recorded as 0.
    g_applied.push_back(args->nSize > 8 + 23 ? args->ptEnvelope[8 + 23] : 0);
    return nullptr;
}

class LauncherEchoTest : public testing::Test {
protected:
    void SetUp() override {
        // g_applied is global, so it is emptied before each test.
        g_applied.clear();
        vaq2test::OpenChain();
        NetManager_SetMode(0);
        defs_ = std::make_unique<vaq2test::WeaponDefs>();
        rifle_ = defs_->AddWeapon("WEAPON_ID_TEST_RIFLE", "Rifle", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
        // The rifle's secondary fire is given the launcher's task type, and Update applies it so
        // that slot 1 can hold a ProjectileLauncher, which the next lines check.
        vaq2test::WeaponDefs::SetInt(&rifle_->tQTask, "Secondary Fire TaskType", ProjectileLauncher_GetQTaskType());
        vaq2test::WeaponDefs::Update(&rifle_->tQTask);
        ProjectileLauncher* l = ProjectileLauncher_GetSlotLauncher(rifle_, 1);
        ASSERT_NE(l, nullptr);
        l->eProjectileType = Grenade_GetQTaskType();
        // The after-load event makes the launcher take up its grenade projectile type, and only
        // then does slot 1 count as a grenade slot.
        QTask_TriggerQTaskEventNoContext(&l->tQTask, Level_GetUpdateInternalDataAfterLoadEvent());
        ASSERT_EQ(Grenade_IsGrenadeSlot(rifle_, 1), 1);
        // Each fire event that reaches a weapon calls KeepFire, so g_applied counts the fires that
        // were applied.
        QTask_LinkQTaskEventHandlerFn(Weapon_GetQTaskType(), Weapon_GetFireQTaskEvent(), KeepFire);
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        manager_ = NetManager_New(root_);
    }
    void TearDown() override {
        QTask_Delete(root_);
        NetManager_SetMode(0);
        defs_.reset();
        vaq2test::CloseChain();
    }
    // This machine's player (network id 5) with the rifle in hand.
    WeaponHandler* BeClientWithRifle() {
        // The echo's network id at message offset 8 is also 5, which makes the echo address this
        // player.
        NetManager_SetLocalNetworkID(5);
        NetworkClientParams params{};
        params.nNetworkID = 5;
        params.bFlags = CLIENT_FLAG_LOCAL;
        params.zName = "Me";
        NetworkClient* c = Client_New(manager_, &params);
        QTask* body = QTask_NewFn(root_, HumanPlayer_GetQTaskType(), nullptr);
        WeaponHandler* h = Human_Get(body)->ptWeapon = Weapon_New(body);
        Human_Get(body)->isDead = 0;
        c->ptHuman = QTask_NewQTaskRef(body);
        c->isOwnHuman = 1;
        Weapon_EnableWeaponType(h, rifle_->zWeaponID, 1);
        Weapon_Activate(h, rifle_->zWeaponID, 1);
        return h;
    }
    // The server's echo of this machine's fire of the rifle's slot, numbered.
    void ReceiveEcho(uint8_t slot, uint8_t number) {
        vaq2test::GameMessage m("WSFR", WEAPON_WSFR_SIZE);
        // Offset 8 is the network id (5), 12 holds -1, 20 the rifle's id, 21 the slot and 23 the
        // echo's number.
        m.Put(8, 5).Put(12, -1).Byte(16, 1).Byte(20, uint8_t(rifle_->iWeaponID)).Byte(21, slot).Byte(23, number);
        std::vector<uint8_t> envelope(8 + m.b.size());
        // The 8-byte envelope holds 0 and then 0xFFFFFFFF, with the message copied in after it.
        Network_WriteU32LE(envelope.data(), 0);
        Network_WriteU32LE(envelope.data() + 4, uint32_t(-1));
        std::copy(m.b.begin(), m.b.end(), envelope.begin() + 8);
        NetManager_TriggerReceiveHandlers(envelope.data(), int32_t(envelope.size()));
    }

    std::unique_ptr<vaq2test::WeaponDefs> defs_;
    WeaponType* rifle_ = nullptr;
    QTask* root_ = nullptr;
    QTask* manager_ = nullptr;
};

TEST_F(LauncherEchoTest, TheLaunchersEchoIsAppliedWithTheServersNumber) {
    BeClientWithRifle();
    // The echo for launcher slot 1 is applied, carrying the server's number 17.
    ReceiveEcho(1, 17);
    ASSERT_EQ(g_applied.size(), 1u) << "the launcher slot's echo";
    EXPECT_EQ(g_applied[0], 17);
    // The echo for rifle slot 0 is dropped, so the count stays at 1.
    ReceiveEcho(0, 18);
    EXPECT_EQ(g_applied.size(), 1u) << "the rifle's own shot was applied when fired";
}

}  // namespace
