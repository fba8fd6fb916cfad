/*
 * Tests the weapon handler against a fire type the tests define themselves. SetUp registers a type
 * derived from FireType whose handlers make its parameters, report ammo info, count shots and
 * releases, and hand back the rounds used and the delay taken from globals. It also registers an
 * owner type that answers the parent-parameters event with a fixed orientation. Each test first
 * defines its weapons through WeaponDefs and only then calls Handler(), which makes the owner and
 * its WeaponHandler. Tick drives one frame in a fixed order: fire if the trigger is held, update
 * the status, then run a step. The last tests cover the medipack's fire event and weapon messages
 * read from packets in a network game.
 */
#include "weapons/weapon.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "game/game.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "multiplayer/netmanager.h"
#include "vehicles/missile.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/medipack.h"
#include "weapons/weapontype.h"

namespace {

using vaq2test::WeaponDefs;

// A fire type of the tests' own: each shot uses g_roundsPerShot rounds and
// g_delay ticks; shots and releases are counted.
QTaskType g_shotType = QTASK_TYPE_UNDEFINED;
// Owner type made in SetUp. Its only handler answers the parent-parameters event.
QTaskType g_ownerType = QTASK_TYPE_UNDEFINED;
// The pool returned by AddAmmo in SetUp. ShotAmmoInfo reports it, so every test gun draws on the
// "AMMO_TEST" pool.
AmmoType* g_ammo = nullptr;
// Clip size reported to the handler. The tests expect a filled clip to hold 30, as in
// InventoryPoolsAndClips.
int32_t g_roundsPerClip = 30;
// Rounds the fire handler reports as used per shot. It may differ from the nRoundsPerShot of 1
// that ShotAmmoInfo reports; ClipNeverGoesNegative sets it to 3.
int32_t g_roundsPerShot = 1;
// Ticks the handler is told to wait after a shot. At 0 the next tick may fire again, and
// NoSuccessionLimitStillRefusesWhileBusy sets it to 5.
int32_t g_delay = 0;
int32_t g_shots = 0;
int32_t g_releases = 0;
// Text passed to the NetManager log observer installed in SetUp, one entry per call.
std::vector<std::string> g_log;

// Makes a task of the test fire type under the parent named in the context and hands it back
// through ptCreated.
void* ShotCreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, g_shotType, nullptr);
    return nullptr;
}
// Fills one ammo entry: the test pool, one round per shot, one bullet per round, and
// g_roundsPerClip rounds per clip.
void* ShotAmmoInfo(QTask*, void* context) {
    auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    e->ptAmmoType = g_ammo;
    e->nRoundsPerShot = 1;
    e->nBulletsPerRound = 1;
    e->nRoundsPerClip = g_roundsPerClip;
    return nullptr;
}
// Counts the shot and writes the rounds used and the delay back into the context, where the
// handler reads them.
void* ShotFire(QTask*, void* context) {
    auto* c = static_cast<WeaponFireContext*>(context);
    ++g_shots;
    c->nRoundsUsed = g_roundsPerShot;
    c->nDelayTicks = g_delay;
    return nullptr;
}
// Counts each release event, so tests can check that one release reaches the fire type.
void* ShotRelease(QTask*, void*) {
    ++g_releases;
    return nullptr;
}
// Fills only the orientation of the parameters the weapon asks its owner for.
void* OwnerParameters(QTask*, void* context) {
    auto* p = static_cast<WeaponParentParameters*>(context);
    p->tOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    return nullptr;
}

class WeaponTest : public vaq2test::ChainFixture {
protected:
    // The globals are reset on every run because tests change them. The game mode is set before
    // Weapon_InitHandlers; the network test switches to multiplayer and runs it again. The ammo
    // type exists before any weapon is defined on it.
    void SetUp() override {
        ChainFixture::SetUp();
        g_shotType = QTask_NewQTaskType("TestShotFire", sizeof(QTask), FireType_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(g_shotType, WeaponType_GetCreateParametersQTaskEvent(), ShotCreateParameters);
        QTask_LinkQTaskEventHandlerFn(g_shotType, WeaponType_GetGetAmmoInfoQTaskEvent(), ShotAmmoInfo);
        QTask_LinkQTaskEventHandlerFn(g_shotType, Weapon_GetFireQTaskEvent(), ShotFire);
        QTask_LinkQTaskEventHandlerFn(g_shotType, Weapon_GetReleaseQTaskEvent(), ShotRelease);
        g_ownerType = QTask_NewQTaskType("TestWeaponOwner", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(g_ownerType, Weapon_GetGetParentParametersQTaskEvent(), OwnerParameters);
        g_roundsPerClip = 30;
        g_roundsPerShot = 1;
        g_delay = 0;
        g_shots = g_releases = 0;
        g_log.clear();
        NetManager_SetLogObserver([](const char* text) { g_log.emplace_back(text); });
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        Weapon_InitHandlers();
        defs_ = std::make_unique<WeaponDefs>();
        g_ammo = defs_->AddAmmo("AMMO_TEST", 10, 30, "");
    }
    // Runs in reverse of SetUp. The log observer is removed first, the owner is deleted before the
    // definitions and types it was made from, and the types are deleted last.
    void TearDown() override {
        NetManager_SetLogObserver(nullptr);
        if (owner_) QTask_Delete(owner_);
        defs_.reset();
        QTask_DeleteQTaskType(g_ownerType);
        QTask_DeleteQTaskType(g_shotType);
        g_ammo = nullptr;
        ChainFixture::TearDown();
    }
    // The tests use a roundsInSuccession of 1 as semi-automatic, 3 as a burst, 30 as full
    // automatic and 0 as no limit.
    WeaponType* Gun(const char* id, int32_t category, int32_t roundsInSuccession) {
        return defs_->AddShooter(id, category, WEAPONTYPE_GUN, roundsInSuccession, g_shotType);
    }
    // The handler, made once every weapon of the test is defined.
    WeaponHandler* Handler() {
        // The owner has no parent. Weapon_New builds its items from the weapons defined so far, so
        // any Gun call after this one is not seen.
        owner_ = QTask_NewFn(nullptr, g_ownerType, nullptr);
        return Weapon_New(owner_);
    }
    // One tick of an owner holding (or not) the trigger of slot 0.
    static void Tick(WeaponHandler* h, bool held) {
        // Fire is requested before the status update and the step, so a held trigger is seen in
        // the same tick.
        if (held) Weapon_Fire(h, 0);
        Weapon_UpdateStatus(h);
        Weapon_RunStep(h);
    }

    std::unique_ptr<WeaponDefs> defs_;
    QTask* owner_ = nullptr;
};

// Enabling a weapon that is not yet carried returns 1, and enabling it again returns 0. The pool
// starts empty. With a limit of 120, a pool of 100 plus 50 is capped to 120; a limit of -1 removes
// the cap, giving 150. Adding 75 rounds for the rifle first fills its empty clip to 30, and the
// remaining 45 go to the pool.
TEST_F(WeaponTest, InventoryPoolsAndClips) {
    Gun("WEAPON_ID_RIFLE", WEAPONCATEGORY_PRIMARY, 1);
    WeaponHandler* h = Handler();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Weapon_EnableWeaponType(h, "WEAPON_ID_RIFLE", 0), 1);
    EXPECT_EQ(Weapon_EnableWeaponType(h, "WEAPON_ID_RIFLE", 1), 0) << "a carried weapon gets nothing";
    EXPECT_EQ(Weapon_GetAmmoTypeItemFromAmmoType(h, "AMMO_TEST")->nAmmoCount, 0);
    EXPECT_EQ(Weapon_EnableWeaponType(h, "WEAPON_ID_RIFLE_LONGER", 1), 0);
    EXPECT_EQ(Weapon_GetWeaponTypeItemFromIndex(h, 1), nullptr) << "an id is an index only within the items";
    EXPECT_EQ(Weapon_GetWeaponTypeItemFromIndex(h, -1), nullptr);

    AmmoItem* pool = Weapon_GetAmmoTypeItemFromAmmoType(h, "AMMO_TEST");
    pool->nAmmoCount = 100;
    Weapon_LimitAmmoType(h, "AMMO_TEST", 120);
    Weapon_AddAmmoToAmmoType(h, "AMMO_TEST", 50);
    EXPECT_EQ(pool->nAmmoCount, 120);
    pool->nAmmoCount = 100;
    Weapon_LimitAmmoType(h, "AMMO_TEST", -1);
    Weapon_AddAmmoToAmmoType(h, "AMMO_TEST", 50);
    EXPECT_EQ(pool->nAmmoCount, 150);

    WeaponItem* rifle = Weapon_GetWeaponTypeItemFromWeaponType(h, "WEAPON_ID_RIFLE");
    rifle->anClip[0] = 0;
    pool->nAmmoCount = 0;
    Weapon_AddAmmoForWeapon(h, "WEAPON_ID_RIFLE", 75, 0);
    EXPECT_EQ(rifle->anClip[0], 30);
    EXPECT_EQ(pool->nAmmoCount, 45);
}

// Enabling in a multiplayer game fills the clip to 30 and the pool up to its limit of 90. The mode
// is set back right after, so the rest runs single-player.
TEST_F(WeaponTest, ANetworkGameFillsTheClipAndThePoolToItsLimit) {
    Gun("WEAPON_ID_RIFLE", WEAPONCATEGORY_PRIMARY, 1);
    WeaponHandler* h = Handler();
    Weapon_LimitAmmoType(h, "AMMO_TEST", 90);
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    Weapon_EnableWeaponType(h, "WEAPON_ID_RIFLE", 1);
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
    EXPECT_EQ(Weapon_GetWeaponTypeItemFromWeaponType(h, "WEAPON_ID_RIFLE")->anClip[0], 30);
    EXPECT_EQ(Weapon_GetAmmoTypeItemFromAmmoType(h, "AMMO_TEST")->nAmmoCount, 90);
}

// An empty category reads " - ", and a carried weapon reads "id (clip/pool)". A 6-byte buffer
// keeps 5 characters plus the terminator. The C4 category has no description and reads "?UNKNOWN
// CATEGORY".
TEST_F(WeaponTest, CategoryDescriptions) {
    Gun("WEAPON_ID_RIFLE", WEAPONCATEGORY_PRIMARY, 1);
    defs_->AddWeapon("WEAPON_ID_C4BOMB", "C4", WEAPONCATEGORY_C4, WEAPONTYPE_C4BOMB);
    WeaponHandler* h = Handler();
    char text[64];
    Weapon_CategoryDescription(h, WEAPONCATEGORY_PRIMARY, text, sizeof text);
    EXPECT_STREQ(text, " - ");
    Weapon_EnableWeaponType(h, "WEAPON_ID_RIFLE", 0);
    Weapon_GetWeaponTypeItemFromWeaponType(h, "WEAPON_ID_RIFLE")->anClip[0] = 12;
    Weapon_GetAmmoTypeItemFromAmmoType(h, "AMMO_TEST")->nAmmoCount = 40;
    Weapon_CategoryDescription(h, WEAPONCATEGORY_PRIMARY, text, sizeof text);
    EXPECT_STREQ(text, "WEAPON_ID_RIFLE (12/40)");
    Weapon_CategoryDescription(h, WEAPONCATEGORY_PRIMARY, text, 6);
    EXPECT_STREQ(text, "WEAPO") << "cut to the buffer";
    Weapon_EnableWeaponType(h, "WEAPON_ID_C4BOMB", 0);
    Weapon_CategoryDescription(h, WEAPONCATEGORY_C4, text, sizeof text);
    EXPECT_STREQ(text, "?UNKNOWN CATEGORY");
}

// With 1 round in succession, five held ticks give one shot. Only a release, passed on through a
// tick, lets the next pull fire again.
TEST_F(WeaponTest, ASemiAutomaticRifleHeldFiresOnce) {
    Gun("WEAPON_ID_RIFLE", WEAPONCATEGORY_PRIMARY, 1);
    WeaponHandler* h = Handler();
    Weapon_EnableWeaponType(h, "WEAPON_ID_RIFLE", 1);
    for (int32_t i = 0; i < 5; ++i) Tick(h, true);
    EXPECT_EQ(g_shots, 1);
    Weapon_ReleaseFire(h, 0);
    Tick(h, false);
    EXPECT_EQ(g_releases, 1);
    Tick(h, true);
    EXPECT_EQ(g_shots, 2) << "a new pull fires again";
}

// A burst of 3 keeps firing after an early release, so 3 shots are fired, one release is sent, and
// the clip drops from 30 to 27.
TEST_F(WeaponTest, ABurstReleasedAfterOneShotFiresAllItsRounds) {
    Gun("WEAPON_ID_BURST", WEAPONCATEGORY_PRIMARY, 3);
    WeaponHandler* h = Handler();
    Weapon_EnableWeaponType(h, "WEAPON_ID_BURST", 1);
    Tick(h, true);
    Weapon_ReleaseFire(h, 0);
    for (int32_t i = 0; i < 6; ++i) Tick(h, false);
    EXPECT_EQ(g_shots, 3);
    EXPECT_EQ(g_releases, 1);
    EXPECT_EQ(Weapon_GetCurrentWeaponTypeItem(h)->anClip[0], 27);
}

// The auto gun fires at least once per held tick. After the release no further shot is fired.
TEST_F(WeaponTest, FullAutomaticStopsAtTheRelease) {
    Gun("WEAPON_ID_AUTO", WEAPONCATEGORY_PRIMARY, 30);
    WeaponHandler* h = Handler();
    Weapon_EnableWeaponType(h, "WEAPON_ID_AUTO", 1);
    for (int32_t i = 0; i < 4; ++i) Tick(h, true);
    const int32_t fired = g_shots;
    EXPECT_GE(fired, 4);
    Weapon_ReleaseFire(h, 0);
    for (int32_t i = 0; i < 4; ++i) Tick(h, false);
    EXPECT_EQ(g_shots, fired);
}

// A succession limit of 0 does not bypass the 5-tick delay: a second Fire in the same tick reports
// BUSY and fires nothing.
TEST_F(WeaponTest, NoSuccessionLimitStillRefusesWhileBusy) {
    Gun("WEAPON_ID_FREE", WEAPONCATEGORY_PRIMARY, 0);
    g_delay = 5;
    WeaponHandler* h = Handler();
    Weapon_EnableWeaponType(h, "WEAPON_ID_FREE", 1);
    Weapon_Fire(h, 0);
    EXPECT_EQ(Weapon_GetStatus(h), WEAPON_STATUS_FIRED);
    Weapon_Fire(h, 0);
    EXPECT_EQ(Weapon_GetStatus(h), WEAPON_STATUS_BUSY);
    EXPECT_EQ(g_shots, 1);
}

// Three rounds per shot from a clip of 2 leave the clip at 0, not -1. The next Fire reports EMPTY.
TEST_F(WeaponTest, ClipNeverGoesNegativeAndAnEmptyClipRefuses) {
    Gun("WEAPON_ID_RIFLE", WEAPONCATEGORY_PRIMARY, 0);
    g_roundsPerShot = 3;
    WeaponHandler* h = Handler();
    Weapon_EnableWeaponType(h, "WEAPON_ID_RIFLE", 0);
    Weapon_GetCurrentWeaponTypeItem(h)->anClip[0] = 2;
    Weapon_Fire(h, 0);
    EXPECT_EQ(Weapon_GetCurrentWeaponTypeItem(h)->anClip[0], 0);
    Weapon_Fire(h, 0);
    EXPECT_EQ(Weapon_GetStatus(h), WEAPON_STATUS_EMPTY);
}

// The clip of 12 needs 18 to reach 30, but the pool holds only 10, so the clip becomes 22 and the
// pool 0, and the status turns READY. With unlimited ammunition the clip fills to 30 and the pool
// keeps its 10.
TEST_F(WeaponTest, ReloadTakesFromThePool) {
    Gun("WEAPON_ID_RIFLE", WEAPONCATEGORY_PRIMARY, 1);
    WeaponHandler* h = Handler();
    Weapon_EnableWeaponType(h, "WEAPON_ID_RIFLE", 0);
    WeaponItem* rifle = Weapon_GetCurrentWeaponTypeItem(h);
    AmmoItem* pool = Weapon_GetAmmoTypeItemFromAmmoType(h, "AMMO_TEST");
    rifle->anClip[0] = 12;
    pool->nAmmoCount = 10;
    Weapon_SetStatus(h, WEAPON_STATUS_EMPTY);
    Weapon_Reload(h);
    EXPECT_EQ(rifle->anClip[0], 22);
    EXPECT_EQ(pool->nAmmoCount, 0);
    EXPECT_EQ(Weapon_GetStatus(h), WEAPON_STATUS_READY);
    rifle->anClip[0] = 12;
    pool->nAmmoCount = 10;
    Weapon_SetUnlimitedAmmoStatus(h, 1);
    Weapon_Reload(h);
    EXPECT_EQ(rifle->anClip[0], 30);
    EXPECT_EQ(pool->nAmmoCount, 10);
}

// A weapon that fires from its pool (force reload) draws on it shot by shot
// and refuses once it is empty; with unlimited ammunition the pool is kept
// and the weapon goes on firing.
TEST_F(WeaponTest, UnlimitedAmmunitionKeepsThePoolOfAWeaponFiringFromIt) {
    // isForceReload is set on the type before Handler() builds the items from it.
    WeaponType* pistol = Gun("WEAPON_ID_PISTOL", WEAPONCATEGORY_SIDEARM, 1);
    pistol->atSlot[0].isForceReload = 1;
    WeaponHandler* h = Handler();
    Weapon_EnableWeaponType(h, "WEAPON_ID_PISTOL", 0);
    AmmoItem* pool = Weapon_GetAmmoTypeItemFromAmmoType(h, "AMMO_TEST");
    ASSERT_NE(pool, nullptr);
    pool->nAmmoCount = 1;
    Tick(h, true);
    EXPECT_EQ(pool->nAmmoCount, 0);
    Weapon_ReleaseFire(h, 0);
    Tick(h, false);
    // Fire is called without a tick, so the status it sets is read directly.
    Weapon_Fire(h, 0);
    EXPECT_EQ(Weapon_GetStatus(h), WEAPON_STATUS_EMPTY);
    // From here on shots do not draw on the pool. Each loop releases, ticks once and pulls again,
    // so 3 loops give 3 shots and the pool stays at 0.
    Weapon_SetUnlimitedAmmoStatus(h, 1);
    const int32_t fired = g_shots;
    for (int32_t i = 0; i < 3; ++i) {
        Weapon_ReleaseFire(h, 0);
        Tick(h, false);
        Tick(h, true);
    }
    EXPECT_EQ(g_shots, fired + 3);
    EXPECT_EQ(pool->nAmmoCount, 0);
}

// A cook of 2 ticks counts down across RunStep calls. Nothing fires after the first call; the
// second fires the shot and leaves the status COOKED.
TEST_F(WeaponTest, ACookedGrenadeGoesOffInHand) {
    Gun("WEAPON_ID_RIFLE", WEAPONCATEGORY_PRIMARY, 1);
    WeaponHandler* h = Handler();
    Weapon_EnableWeaponType(h, "WEAPON_ID_RIFLE", 1);
    h->isCookGrenade = 1;
    h->nCookTicks = 2;
    Weapon_RunStep(h);
    EXPECT_EQ(g_shots, 0);
    Weapon_RunStep(h);
    EXPECT_EQ(g_shots, 1);
    EXPECT_EQ(Weapon_GetStatus(h), WEAPON_STATUS_COOKED);
}

// Both failed activations log and leave the rifle in hand. A missing id logs "not found", and a
// defined but uncarried pistol logs "not active".
TEST_F(WeaponTest, ActivatingAMissingOrUncarriedWeaponIsLogged) {
    Gun("WEAPON_ID_RIFLE", WEAPONCATEGORY_PRIMARY, 1);
    Gun("WEAPON_ID_PISTOL", WEAPONCATEGORY_SIDEARM, 1);
    WeaponHandler* h = Handler();
    Weapon_EnableWeaponType(h, "WEAPON_ID_RIFLE", 1);
    Weapon_Activate(h, "WEAPON_ID_NONE", 0);
    Weapon_Activate(h, "WEAPON_ID_PISTOL", 0);
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_NE(g_log[0].find("Weapon_SingleActivateHandler: weapontypeitem not found\n"), std::string::npos);
    EXPECT_NE(g_log[1].find("Weapon_SingleActivateHandler: weapontypeitem not active\n"), std::string::npos);
    EXPECT_EQ(Weapon_GetCurrentWeaponType(h), Weapon_GetWeaponTypeItemFromWeaponType(h, "WEAPON_ID_RIFLE")->ptWeaponType);
}

// Only a gun whose first slot fires missiles counts as a launcher. A bullet gun does not, and a
// gun with missiles only in its second slot does not. Every weapon is defined before Handler() is
// called.
TEST_F(WeaponTest, AMissileLauncherIsAGunInTheFirstSlotWhoseProjectilesAreMissiles) {
    ASSERT_NE(Missile_GetQTaskType(), QTASK_TYPE_UNDEFINED);
    const struct {
        const char* id;
        int32_t slot;
        bool isMissile;
        int32_t expected;
    } cases[] = {
        {"WEAPON_ID_RPG7", 0, true, 1},
        {"WEAPON_ID_RIFLE", 0, false, 0},   // a gun of bullets
        {"WEAPON_ID_UNDER", 1, true, 0},    // missiles from the second slot only
    };
    for (const auto& c : cases) {
        WeaponType* w = defs_->AddWeapon(c.id, c.id, WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
        // A second-slot case first gets a first slot, so that slot 1 has a slot before it.
        if (c.slot == 1) WeaponDefs::SetGun(w, 0, 100.0f);
        QTask* gun = WeaponDefs::SetGun(w, c.slot, 300.0f);
        ASSERT_NE(gun, nullptr) << c.id;
        if (c.isMissile) {
            // The missile type is set as the projectile, and Update is called so the gun takes up
            // the new setting.
            WeaponDefs::SetInt(gun, "Projectile TaskType", Missile_GetQTaskType());
            WeaponDefs::Update(gun);
        }
    }
    // Fires through the test fire type, so it has no gun slot at all.
    Gun("WEAPON_ID_TESTSHOT", WEAPONCATEGORY_PRIMARY, 1);  // not a gun at all
    WeaponHandler* h = Handler();
    EXPECT_EQ(Weapon_IsActiveWeaponMissileLauncher(h), 0) << "nothing in hand";
    for (const auto& c : cases) {
        Weapon_EnableWeaponType(h, c.id, 1);
        Weapon_Activate(h, c.id, 0);
        ASSERT_EQ(Weapon_GetCurrentWeaponType(h), Weapon_GetWeaponTypeItemFromWeaponType(h, c.id)->ptWeaponType);
        EXPECT_EQ(Weapon_IsActiveWeaponMissileLauncher(h), c.expected) << c.id;
    }
    Weapon_EnableWeaponType(h, "WEAPON_ID_TESTSHOT", 1);
    Weapon_Activate(h, "WEAPON_ID_TESTSHOT", 0);
    EXPECT_EQ(Weapon_IsActiveWeaponMissileLauncher(h), 0);
    // A null handler is accepted and answers 0.
    EXPECT_EQ(Weapon_IsActiveWeaponMissileLauncher(nullptr), 0);
}

// ---- Medipack ----

TEST_F(WeaponTest, MedipackHealsByItsFactorAndOnlyTheHurt) {
    // The fire event is sent to the medipack type directly, with a remote human as owner and the
    // kit as parameters. Starting at full damage of 100, each of 100 fires uses exactly one round
    // and together they bring the damage to about 0. The delay comes back as 30 ticks. An unhurt
    // human, or an owner that is not a human, uses no round.
    ASSERT_NE(Medipack_GetQTaskType(), QTASK_TYPE_UNDEFINED);
    QTask* body = QTask_NewFn(nullptr, HumanRemote_GetQTaskType(), nullptr);
    QTask* kit = QTask_NewFn(nullptr, Medipack_GetQTaskType(), nullptr);
    reinterpret_cast<Medipack*>(kit)->nRoundsPerMinute = 60;
    HumanDamage& d = Human_Get(body)->Damage;
    d.vMaxDamage = 100.0f;
    d.vDamage = 100.0f;
    WeaponFireContext c{};
    c.ptOwner = body;
    c.ptParameters = kit;
    int32_t rounds = 0;
    for (int32_t i = 0; i < 100; ++i) {
        c.nRoundsUsed = 0;
        QTask_QTaskTypeTriggerQTaskEvent(kit->nType, Weapon_GetFireQTaskEvent(), &c);
        rounds += c.nRoundsUsed;
    }
    EXPECT_EQ(rounds, 100);
    EXPECT_NEAR(d.vDamage, 0.0f, 1e-3f);
    EXPECT_EQ(c.nDelayTicks, 30);
    d.vDamage = 0.0f;
    QTask_QTaskTypeTriggerQTaskEvent(kit->nType, Weapon_GetFireQTaskEvent(), &c);
    EXPECT_EQ(c.nRoundsUsed, 0) << "an unhurt human uses no round";
    EXPECT_EQ(c.fKickAlpha, 0.0f);
    // The owner is kept in owner_ so that TearDown deletes it.
    c.ptOwner = owner_ = QTask_NewFn(nullptr, g_ownerType, nullptr);
    QTask_QTaskTypeTriggerQTaskEvent(kit->nType, Weapon_GetFireQTaskEvent(), &c);
    EXPECT_EQ(c.nRoundsUsed, 0) << "no human, no healing";
    QTask_Delete(kit);
    QTask_Delete(body);
}

}  // namespace

// ---- Network forms ----

// A weapon message as the session hands it over: an 8-byte envelope head,
// then the message with its little-endian fields.
struct WirePacket {
    // 8 envelope bytes, then the message. Its code is written at byte 8, the start of the message.
    std::vector<uint8_t> bytes;
    GameMessageArgs args{};
    // Zero-filled to 8 + size bytes. The network id goes 8 bytes into the message, and one more
    // byte is set to 1 at message offset 16.
    WirePacket(const char (&code)[5], int32_t size) : bytes(size_t(8 + size), 0) {
        Put(8, NetManager_Code(code));
        Put(16, 7);  // the operator's network id
        bytes[8 + 16] = 1;
    }
    // Little-endian, lowest byte first: 0x01020304 is written as 04 03 02 01.
    void Put(size_t at, int32_t v) {
        for (int32_t i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
    }
    // The view is rebuilt on each call, so it always covers the current size and data of bytes
    // after a resize or a copy.
    GameMessageArgs* Args() {
        args = GameMessageArgs{1, 0, int32_t(bytes.size()), bytes.data()};
        return &args;
    }
};

// After switching to multiplayer, the handlers are initialized again. The index is the item's
// position in patWeapon, and it goes into one byte at message offset 20, so it must be under 256.
// A packet one byte short and a packet with another code both fire nothing; only the whole packet
// fires, so g_shots, which is cumulative, reads 0, 0, 1.
TEST_F(WeaponTest, ANetworkGameReadsEachMessageFromItsPacketAndDropsBrokenOnes) {
    Gun("WEAPON_ID_RIFLE", WEAPONCATEGORY_PRIMARY, 1);
    WeaponHandler* h = Handler();
    Weapon_EnableWeaponType(h, "WEAPON_ID_RIFLE", 1);
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    Weapon_InitHandlers();
    const int32_t index = int32_t(Weapon_GetCurrentWeaponTypeItem(h) - h->patWeapon);

    WirePacket fire("WSFR", WEAPON_WSFR_SIZE);
    fire.bytes[8 + 20] = uint8_t(index);
    struct Case {
        const char* what;
        size_t size;      // bytes handed over
        int32_t code;     // 0: keep
        int32_t shots;    // after the call
    };
    const Case cases[] = {
        {"one byte short", fire.bytes.size() - 1, 0, 0},
        {"another code", fire.bytes.size(), NetManager_Code("WSZM"), 0},
        {"whole", fire.bytes.size(), 0, 1},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy, so the shared packet stays whole.
        WirePacket p = fire;
        if (c.code) p.Put(8, c.code);
        p.bytes.resize(c.size);
        QTask_TriggerQTaskEvent(&h->tQTask, Weapon_GetFireQTaskEvent(), p.Args());
        EXPECT_EQ(g_shots, c.shots) << c.what;
    }

    // isMayFire is cleared so the release packet's effect can be seen. That packet writes the
    // index as a full 4-byte field.
    h->isMayFire = 0;
    WirePacket release("WSRS", WEAPON_WSRS_SIZE);
    release.Put(8 + 20, index);
    QTask_TriggerQTaskEvent(&h->tQTask, Weapon_GetReleaseQTaskEvent(), release.Args());
    EXPECT_EQ(h->isMayFire, 1) << "a release lets the shooter fire again";
    EXPECT_EQ(g_releases, 1);

    // The handler's own trigger pull is applied here, never read as a packet.
    Weapon_ReleaseFire(h, 0);
    Weapon_UpdateStatus(h);
    Weapon_RunStep(h);
    Tick(h, true);
    EXPECT_EQ(g_shots, 2);
    GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
}
