// The sample game's hand grenade thrown by a player over a real loopback
// connection: the server numbers each throw, echoes the numbered press to the
// thrower, and the grenade its release makes, and the updates about it, carry
// that same number.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "weapons/grenade.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "game_message.h"
#include "peer_body_fixture.h"

namespace {

class GrenadeJoinTest : public vaq2test::PeerBodyTest {
protected:
    // One level tick and a pump of the network; the body stays alive.
    void Tick() {
        Human_Get(body_)->isDead = 0;
        QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
        QTask_TriggerQTaskEventNoContext(NetManager_GetQTask(), QTASK_EVENT_RUN);
        Now() += 100;
        peer_->Pump(10);
    }
    // Ticks until the condition holds, at most `limit` ticks; whether it did.
    template <typename F>
    bool TickUntil(F done, int32_t limit = 20) {
        for (int32_t i = 0; i < limit; ++i) {
            if (done()) return true;
            Tick();
        }
        return done();
    }
    // The body alive with `rounds` grenades and the grenade in hand.
    void Arm(int32_t rounds) {
        grenade_ = WeaponType_GetWeaponTypeScriptID("WEAPON_ID_GRENADE");
        ASSERT_NE(grenade_, nullptr);
        Human_Get(body_)->isDead = 0;
        WeaponHandler* h = Human_Get(body_)->ptWeapon;
        ASSERT_NE(h, nullptr);
        Weapon_EnableWeaponType(h, grenade_->zWeaponID, 1);
        h->ptCurrent = Weapon_GetWeaponTypeItemFromWeaponType(h, grenade_);
        ASSERT_NE(h->ptCurrent, nullptr);
        Weapon_AddAmmoToAmmoType(h, "AMMO_ID_GRENADE", rounds);
    }
    // The peer's press or release of the grenade's slot 0, from its eye along its view.
    void Send(bool isPress) {
        HumanViewEye eye;
        HumanView_GetEye(&eye, body_);
        float angles[3];
        Weapon_PackOrientation(&eye.tOrientation, angles);
        vaq2test::GameMessage m(isPress ? "WSFR" : "WSRS", isPress ? WEAPON_WSFR_SIZE : WEAPON_WSRS_SIZE);
        m.Put(8, peer_->id()).Put(12, -1).Byte(16, 1);
        if (isPress) {
            m.Byte(20, uint8_t(grenade_->iWeaponID)).Byte(21, 0).Byte(23, 99);  // a number of its own: ignored
            m.Put(24, int32_t(eye.vPosition.x / 4096.0 * 100.0));
            m.Put(28, int32_t(eye.vPosition.y / 4096.0 * 100.0));
            m.Put(32, int32_t(eye.vPosition.z / 4096.0 * 100.0));
            for (int32_t i = 0; i < 3; ++i) m.Real(36 + 4 * i, angles[i]);
        } else {
            m.Put(20, grenade_->iWeaponID).Byte(24, 0).Byte(25, 0);
            m.Real64(28, eye.vPosition.x).Real64(36, eye.vPosition.y).Real64(44, eye.vPosition.z);
            for (int32_t i = 0; i < 3; ++i) m.Real(52 + 4 * i, angles[i]);
        }
        peer_->SendGuaranteed(vaq2test::Bytes(m.b.begin(), m.b.end()));
    }
    // The numbers of the grenades alive on the server.
    static std::set<int32_t> LiveNumbers() {
        std::set<int32_t> out;
        for (int32_t i = 0; i < Grenade_GetCount(); ++i) out.insert(Grenade_Get(Grenade_GetGrenade(i))->nNetworkID);
        return out;
    }

    WeaponType* grenade_ = nullptr;
};

TEST_F(GrenadeJoinTest, EachThrowCarriesTheServersNumberToTheThrower) {
    ASSERT_NO_FATAL_FAILURE(JoinAs("Thrower"));
    Arm(2);
    std::vector<int32_t> numbers;
    for (int32_t throwNo = 1; throwNo <= 2; ++throwNo) {
        SCOPED_TRACE(throwNo);
        // As a client does, the thrower presses once his weapon is ready again
        // (the server passes on no press its own copy of the weapon refuses);
        // this fixture's ticks run no weapon steps, so the throw's delay is
        // taken as passed.
        Human_Get(body_)->ptWeapon->nBusyTicks = 0;
        Send(true);
        ASSERT_TRUE(TickUntil([&] { return Received("WSFR").size() == size_t(throwNo); }))
            << ::testing::PrintToString(peer_->Codes());
        const vaq2test::Bytes echo = Received("WSFR").back();
        ASSERT_EQ(echo.size(), size_t(WEAPON_WSFR_SIZE));
        EXPECT_EQ(echo[20], grenade_->iWeaponID);
        const int32_t number = echo[23];
        numbers.push_back(number);
        Send(false);
        ASSERT_TRUE(TickUntil([&] { return Grenade_GetCount() == throwNo; }));
        EXPECT_EQ(LiveNumbers().count(number), 1u) << "the server's grenade has the echoed number";
        ASSERT_TRUE(TickUntil([&] {
            for (const vaq2test::Bytes& u : Received("UPGR"))
                if (u.size() == size_t(GRENADE_UPGR_SIZE) && u[44] == number) return true;
            return false;
        })) << "its updates name it by that number";
    }
    EXPECT_NE(numbers[0], numbers[1]);
    EXPECT_NE(numbers[0], 99) << "the player's own number is not taken";
}

}  // namespace
