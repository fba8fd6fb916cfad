// Pull-pin and launcher: the fuse a throw hands over, the release rules and
// the delay; thrown grenades: the throw curve, the fuse and the three kinds,
// hits, the numbering and the "UPGR" update on both sides.
#include "weapons/grenade.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/weapon_defs.h"
#include "foundation/ldebug.h"
#include "foundation/qreference.h"
#include "foundation/timer.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "physics/physics_fixture.h"
#include "weapons/ammotype.h"
#include "weapons/explosion0.h"
#include "weapons/projectilelauncher.h"
#include "weapons/pullpin.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/qobj.h"
#include "common/still_clock.h"

namespace {

using vaq2test::WeaponDefs;

// The identity orientation, used for every throw made through Throw.
const Real32x9 kLevel = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
// Forward (the second column) straight down, and straight up.
const Real32x9 kDown = {1, 0, 0, 0, 0, -1, 0, -1, 0, 0};
const Real32x9 kUp = {1, 0, 0, 0, 0, 1, 0, 1, 0, 0};

// Cleared in SetUp and filled by the warning hook, the net log observer and RecordRequest.
std::vector<std::string> g_warnings;
std::vector<std::string> g_log;
std::vector<ProjectileRequest> g_requests;

// Linked as the projectile type's creation handler, so a launcher's request is copied here and no
// projectile is made.
void* RecordRequest(QTask*, void* context) {
    g_requests.push_back(*static_cast<ProjectileRequest*>(context));
    return nullptr;
}

class GrenadeTest : public vaq2test::PhysicsChainTest {
protected:
    void SetUp() override {
        PhysicsChainTest::SetUp();
        g_warnings.clear();
        g_log.clear();
        g_requests.clear();
        LDebug_SetWarning([](const char* text) { g_warnings.emplace_back(text); });
        NetManager_SetLogObserver([](const char* text) { g_log.emplace_back(text); });
        // Grenades made in these tests find the physics world through this global; TearDown sets
        // it back to null.
        World_ptActiveWorld = world_;
        level_ = Level_New(nullptr);
        dynamic_ = QTask_NewFn(level_, Level_GetDynamicQTaskType(), nullptr);
        // gren_1 gets a grenade physics type through DefineGrenade in most tests; nophys_1 never
        // gets one, which the warning test relies on.
        Model("gren_1", vaq2test::CrateModel());
        Model("nophys_1", vaq2test::CrateModel());
        ASSERT_NE(Package("grenades", vaq2test::PackageOf({"gren_1", "nophys_1"})), nullptr);
        projectile_ = QTask_NewQTaskType("TestProjectile", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(projectile_, Weapon_GetCreateProjectileQTaskEvent(), RecordRequest);
        defs_ = std::make_unique<WeaponDefs>();
        // All launchers from Launcher draw on this ammo type.
        ammo_ = defs_->AddAmmo("AMMO_TEST_GRENADE", 10, 1, "");
    }
    void TearDown() override {
        // Clears any timer read function a test installed, such as the still clock.
        Timer_SetReadFn(nullptr);
        while (Grenade_GetCount() > 0) QTask_Delete(Grenade_GetGrenade(0));
        for (QTask* t : owned_) QTask_Delete(t);
        defs_.reset();
        QTask_DeleteQTaskType(projectile_);
        QTask_Delete(level_);
        World_ptActiveWorld = nullptr;
        NetManager_SetLogObserver(nullptr);
        LDebug_SetWarning(nullptr);
        PhysicsChainTest::TearDown();
    }

    // A grenade physics type of the kind for the model: one point at a bottom corner.
    static void DefineGrenade(const char* model, int32_t kind) {
        // One definition line: the grenade task type's number first, the model name in the middle
        // and the kind last.
        Define(std::to_string(Grenade_GetQTaskType()) + ", 0, 0.5, 0, 0, 0, \"Grenade\", \"\", \"" + model +
               "\", 1, 0, 0, 0, 0.3, 0.5, 0.5, 1, 0.001, 2.5, " + std::to_string(kind));
    }
    WeaponType* Weapon(const char* id, const char* model) {
        WeaponType* w = defs_->AddWeapon(id, id, WEAPONCATEGORY_GRENADE, WEAPONTYPE_GRENADE);
        // snprintf cuts a model name longer than the field to fit.
        std::snprintf(w->zFixedModel, sizeof w->zFixedModel, "%s", model);
        return w;
    }
    QTask* Throw(WeaponType* w, int32_t fuse, Real64x3 at = {0, 0, 40960}, Real32x3 v = {0, 0, 0}, int32_t id = 0) {
        // By default the grenade starts at z = 40960, level, at rest, with ID 0 and no owner. The
        // fuse is passed through for Grenade_New to check.
        return Grenade_New(dynamic_, id, nullptr, &at, &kLevel, &v, w, fuse);
    }
    ProjectileLauncher* Launcher(bool onRelease, float explodeTime = 4.0f) {
        // A launcher with no parent; owned_ holds it so TearDown can delete it.
        QTask* t = QTask_NewFn(nullptr, ProjectileLauncher_GetQTaskType(), nullptr);
        owned_.push_back(t);
        auto* l = reinterpret_cast<ProjectileLauncher*>(t);
        l->isCreateOnRelease = onRelease ? 1 : 0;
        l->fExplodeTime = explodeTime;
        l->iAmmoType = ammo_->iAmmoID;
        // Both projectile fields point at the recording type, so creating a projectile ends in
        // RecordRequest.
        l->eProjectileType = l->eProjectileInUse = projectile_;
        // Refreshes the launcher's derived data after its fields were set by hand.
        WeaponDefs::Update(t);
        return l;
    }
    WeaponHandler* Handler() {
        // A fresh owner on each call, so every handler starts with empty pools.
        QTask* owner = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        owned_.push_back(owner);
        return Weapon_New(owner);
    }
    bool Alive(QTask* grenade) const {
        // Looks in the grenade list by pointer, not among the dynamic branch's children.
        for (int32_t i = 0; i < Grenade_GetCount(); ++i)
            if (Grenade_GetGrenade(i) == grenade) return true;
        return false;
    }
    int32_t Explosions() const {
        int32_t n = 0;
        // Direct children of the dynamic branch only.
        for (QTask* t = QTask_GetFirstChild(dynamic_); t; t = QTask_GetNextSibling(t))
            n += t->nType == Explosion0_GetQTaskType();
        return n;
    }
    static void Tick(QTask* task, int32_t n = 1) {
        for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(task, QTASK_EVENT_RUN);
    }

    QTask* level_ = nullptr;
    QTask* dynamic_ = nullptr;
    QTaskType projectile_ = QTASK_TYPE_UNDEFINED;
    std::unique_ptr<WeaponDefs> defs_;
    AmmoType* ammo_ = nullptr;
    std::vector<QTask*> owned_;
};

// ---- Pull-pin and launcher ----

TEST_F(GrenadeTest, ACookedThrowHandsOverWhatIsLeftOfTheCountdown) {
    WeaponHandler* h = Handler();
    Weapon_AddAmmoToAmmoType(h, "AMMO_TEST_GRENADE", 3);
    QTask* pin = QTask_NewFn(nullptr, PullPin_GetQTaskType(), nullptr);
    owned_.push_back(pin);
    WeaponFireContext press{};
    press.ptHandler = h;
    press.ptParameters = pin;
    // Pressing the pin starts a cook of 120 ticks. It uses no round and sets no delay.
    QTask_QTaskTypeTriggerQTaskEvent(pin->nType, Weapon_GetFireQTaskEvent(), &press);
    EXPECT_EQ(h->isCookGrenade, 1);
    EXPECT_EQ(h->nCookTicks, 120);
    EXPECT_EQ(press.nRoundsUsed, 0);
    EXPECT_EQ(press.nDelayTicks, 0);
    // 1.5 s at 30 ticks a second is 45 ticks, so 120 − 45 = 75 remain.
    h->nCookTicks -= 45;  // held 1.5 s

    ProjectileLauncher* l = Launcher(true, 6.0f);
    WeaponReleaseContext release{};
    release.ptHandler = h;
    release.ptParameters = &l->tQTask;
    release.nObjectNumber = 17;
    QTask_QTaskTypeTriggerQTaskEvent(l->tQTask.nType, Weapon_GetReleaseQTaskEvent(), &release);
    ASSERT_EQ(g_requests.size(), 1u);
    // What is left of the cook, 75 ticks, replaces the launcher's own 6 s.
    EXPECT_EQ(g_requests[0].nFuse, 75);
    EXPECT_EQ(g_requests[0].nObjectNumber, 17) << "the number of the slot's last fire message";
    // The release ends the cook and clears its countdown.
    EXPECT_EQ(h->isCookGrenade, 0);
    EXPECT_EQ(h->nCookTicks, 0);
    EXPECT_EQ(release.nRoundsUsed, 1);

    // Without a cook the launcher's own time, whole ticks.
    QTask_QTaskTypeTriggerQTaskEvent(l->tQTask.nType, Weapon_GetReleaseQTaskEvent(), &release);
    ASSERT_EQ(g_requests.size(), 2u);
    EXPECT_EQ(g_requests[1].nFuse, 180);
}

TEST_F(GrenadeTest, ReleaseAndPressFollowCreateOnReleaseAndThePool) {
    WeaponHandler* h = Handler();
    ProjectileLauncher* onRelease = Launcher(true);
    WeaponReleaseContext release{};
    release.ptHandler = h;
    release.ptParameters = &onRelease->tQTask;
    // Preset to 9 to show that the release writes 0 when the pool is empty.
    release.nRoundsUsed = 9;
    QTask_QTaskTypeTriggerQTaskEvent(onRelease->tQTask.nType, Weapon_GetReleaseQTaskEvent(), &release);
    EXPECT_TRUE(g_requests.empty()) << "an empty pool throws nothing";
    EXPECT_EQ(release.nRoundsUsed, 0);

    WeaponFireContext press{};
    press.ptHandler = h;
    press.ptParameters = &onRelease->tQTask;
    QTask_QTaskTypeTriggerQTaskEvent(onRelease->tQTask.nType, Weapon_GetFireQTaskEvent(), &press);
    EXPECT_TRUE(g_requests.empty()) << "a launcher creating on release does nothing on the press";

    ProjectileLauncher* rpg = Launcher(false);
    // 60 / 40 = 1.5 s between rounds, × 30 = 45 ticks of delay.
    rpg->nRoundsPerMinute = 40;
    rpg->fSpeed = 25.0f;
    press.ptParameters = &rpg->tQTask;
    press.nObjectNumber = 5;
    QTask_QTaskTypeTriggerQTaskEvent(rpg->tQTask.nType, Weapon_GetFireQTaskEvent(), &press);
    ASSERT_EQ(g_requests.size(), 1u);
    EXPECT_EQ(g_requests[0].fSpeed, 25.0f);
    EXPECT_EQ(g_requests[0].nObjectNumber, 5);
    EXPECT_EQ(press.nRoundsUsed, 1);
    EXPECT_EQ(press.nDelayTicks, 45) << "60 / 40 × 30, whole part";
    EXPECT_FLOAT_EQ(press.fKickDamping, 0.1f);

    // A projectile type without a creation handler: nothing, and no round used.
    rpg->eProjectileInUse = QTask_GetBaseQTaskType();
    // Reset so that a 0 afterwards shows the press added nothing.
    press.nRoundsUsed = 0;
    QTask_QTaskTypeTriggerQTaskEvent(rpg->tQTask.nType, Weapon_GetFireQTaskEvent(), &press);
    EXPECT_EQ(g_requests.size(), 1u);
    EXPECT_EQ(press.nRoundsUsed, 0);
}

TEST_F(GrenadeTest, ALauncherSlotThrowingGrenadesIsNumbered) {
    WeaponType* rifle = defs_->AddWeapon("WEAPON_ID_TEST_RIFLE", "rifle", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
    // The secondary-fire field gives the rifle's slot 1 a launcher.
    WeaponDefs::SetInt(&rifle->tQTask, "Secondary Fire TaskType", ProjectileLauncher_GetQTaskType());
    WeaponDefs::Update(&rifle->tQTask);
    ProjectileLauncher* l = ProjectileLauncher_GetSlotLauncher(rifle, 1);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(Grenade_IsGrenadeSlot(rifle, 1), 0);
    l->eProjectileType = Grenade_GetQTaskType();
    // Grenade-slot status is worked out again only on the after-load event, after the projectile
    // type has become Grenade.
    QTask_TriggerQTaskEventNoContext(&l->tQTask, Level_GetUpdateInternalDataAfterLoadEvent());
    EXPECT_EQ(Grenade_IsGrenadeSlot(rifle, 1), 1);
    EXPECT_EQ(Grenade_IsGrenadeSlot(rifle, 0), 0);
    QTask* p = ProjectileLauncher_GetProjectileParameters(l);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->nType, GrenadeParameters_GetQTaskType());
    const auto* gp = reinterpret_cast<const GrenadeParameters*>(p);
    // The defaults of fresh grenade parameters; the sample game's own data gives a radius of 6.
    EXPECT_FLOAT_EQ(gp->fThrowIdealAngle, 120.0f);
    EXPECT_FLOAT_EQ(gp->fExplosionRadius, 5.0f);
}

// ---- Grenades ----

TEST_F(GrenadeTest, TheThrowCurveFoldsThePitchIntoAnElevation) {
    // Pointing straight down gives 0 and pointing up above the ideal angle gives 1. Level gives
    // 0.75 with the last argument at 1, and 0.5625, which is 0.75 squared, with it at 2.
    EXPECT_FLOAT_EQ(Grenade_GetThrowPower(&kDown, 120.0f, 1.0f), 0.0f) << "straight down: the thrower's velocity only";
    EXPECT_FLOAT_EQ(Grenade_GetThrowPower(&kLevel, 120.0f, 1.0f), 0.75f);
    EXPECT_FLOAT_EQ(Grenade_GetThrowPower(&kLevel, 120.0f, 2.0f), 0.5625f);
    EXPECT_FLOAT_EQ(Grenade_GetThrowPower(&kUp, 120.0f, 1.0f), 1.0f) << "above the ideal: full speed";
}

TEST_F(GrenadeTest, IdsRunTo254AndWrap) {
    const int32_t first = Grenade_GetNextTaskID();
    // IDs are taken modulo 255. After 255 draws the sequence is back at `first` modulo 255, so
    // values run from 0 to 254.
    for (int32_t i = 1; i <= 255; ++i) EXPECT_EQ(Grenade_GetNextTaskID(), (first + i) % 255);
}

TEST_F(GrenadeTest, FuseZeroActsOnTheFirstTickByItsKind) {
    DefineGrenade("gren_1", GRENADE_EXPLOSIONTYPE_NORMAL);
    WeaponType* w = Weapon("WEAPON_ID_TEST_GRENADE", "gren_1");
    // Fuse -5 is clamped to 0, and a fuse of 0 acts on the first tick.
    QTask* g = Throw(w, -5);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Grenade_Get(g)->nFuse, 0) << "a negative fuse is taken as 0";
    Tick(g);
    EXPECT_FALSE(Alive(g));
    EXPECT_EQ(Explosions(), 1);

    // Fuse 2 survives two ticks and acts on the third: a fuse of n acts on tick n + 1.
    QTask* later = Throw(w, 2);
    Tick(later, 2);
    EXPECT_TRUE(Alive(later));
    Tick(later);
    EXPECT_FALSE(Alive(later));
}

TEST_F(GrenadeTest, ABulletHitSetsTheFuseToZero) {
    DefineGrenade("gren_1", GRENADE_EXPLOSIONTYPE_NORMAL);
    QTask* g = Throw(Weapon("WEAPON_ID_TEST_GRENADE", "gren_1"), 90);
    WeaponHitInfo hit{};
    // Even a hit with all fields zero sets the fuse to 0.
    QTask_TriggerQTaskEvent(g, GameFunctions_GetWeaponHitQTaskEvent(), &hit);
    EXPECT_EQ(Grenade_Get(g)->nFuse, 0);
    Tick(g);
    EXPECT_FALSE(Alive(g));
}

TEST_F(GrenadeTest, SmokeLastsItsTicksThenGoes) {
    DefineGrenade("gren_1", GRENADE_EXPLOSIONTYPE_SMOKE);
    QTask* g = Throw(Weapon("WEAPON_ID_TEST_SMOKE", "gren_1"), 0);
    Tick(g);
    ASSERT_NE(Grenade_Get(g)->ptSmoke, nullptr) << "the first acting tick makes the emitter";
    // After its first tick the smoke grenade lives GRENADE_SMOKE_LIFE_TICKS more ticks and is
    // removed on the next one, with no explosion.
    Tick(g, GRENADE_SMOKE_LIFE_TICKS);
    ASSERT_TRUE(Alive(g));
    EXPECT_EQ(Grenade_Get(g)->nSmokeTicks, GRENADE_SMOKE_LIFE_TICKS);
    Tick(g);
    EXPECT_FALSE(Alive(g)) << "gone after smoke tick 1081";
    EXPECT_EQ(Explosions(), 0);
}

TEST_F(GrenadeTest, WhatCannotBeThrownIsWarnedAndSkipped) {
    DefineGrenade("gren_1", GRENADE_EXPLOSIONTYPE_FLASHBANG);
    // nophys_1 has no grenade physics type, so the throw returns null with exactly one warning.
    EXPECT_EQ(Throw(Weapon("WEAPON_ID_TEST_NOPHYS", "nophys_1"), 30), nullptr);
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_NE(g_warnings[0].find("no grenade physics type"), std::string::npos);
    WeaponType* w = Weapon("WEAPON_ID_TEST_FLASH", "gren_1");
    // A fuse of 300 and no ticks, so none of these grenades goes off while the list fills up.
    for (int32_t i = 0; i < GRENADE_MAX_GRENADES; ++i) ASSERT_NE(Throw(w, 300), nullptr);
    EXPECT_EQ(Throw(w, 300), nullptr) << "255 alive: no more";
    EXPECT_EQ(Grenade_GetCount(), GRENADE_MAX_GRENADES);
}

TEST_F(GrenadeTest, UpgrBytesAndTheClientsApplying) {
    // The clock stands still: the update is no older when applied than when
    // stamped, and its target leads by the 0.15 s alone.
    vaq2test::HoldClockStill();
    DefineGrenade("gren_1", GRENADE_EXPLOSIONTYPE_NORMAL);
    QTask* g = Throw(Weapon("WEAPON_ID_TEST_GRENADE", "gren_1"), 0x1234, {1.5, -2.0, 4096.0}, {0, 0, 0}, 200);
    // Only the low byte, 0x02, fits into the packet.
    Grenade_Get(g)->tPhysicsObj.nContacts = 0x102;
    const Real32x3 v = {30.0f, -60.0f, 0.5f};
    uint8_t m[GRENADE_UPGR_SIZE];
    // The 0xAA fill shows which bytes the writer sets; bytes 49 to 51 coming back as 0 means it
    // clears them.
    std::memset(m, 0xAA, sizeof m);
    Grenade_WriteUpdatePacket(g, 0x01020304, &v, m);
    // Four tag bytes, then the stamp 0x01020304 in little-endian order.
    const uint8_t head[8] = {0x52, 0x47, 0x50, 0x55, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(std::memcmp(m, head, 8), 0);
    double x;
    // Position doubles: x at offset 8 and z at offset 24.
    std::memcpy(&x, m + 8, 8);
    EXPECT_EQ(x, 1.5);
    std::memcpy(&x, m + 24, 8);
    EXPECT_EQ(x, 4096.0);
    float vy;
    // Velocity floats, with y at offset 36; then the ID at 44, a zero byte at 45, the fuse in
    // little-endian order at 46–47 and the contact byte at 48.
    std::memcpy(&vy, m + 36, 4);
    EXPECT_EQ(vy, -60.0f);
    EXPECT_EQ(m[44], 200);
    EXPECT_EQ(m[45], 0);
    EXPECT_EQ(m[46], 0x34);
    EXPECT_EQ(m[47], 0x12);
    EXPECT_EQ(m[48], 0x02) << "the contact count's low byte";
    EXPECT_EQ(m[49] | m[50] | m[51], 0);

    // The client: the fuse, the contacts and a target ahead along the velocity.
    m[46] = 7;
    m[47] = 0;
    m[48] = 1;
    Network_WriteI32LE(m + 4, NetManager_GetTimer());
    Grenade_HandleUpdatePacket(m);
    EXPECT_EQ(Grenade_Get(g)->nFuse, 7);
    EXPECT_EQ(Grenade_Get(g)->tPhysicsObj.nContacts, 1);
    // With zero age the target leads by 0.15 s alone: 1.5 + 30 × 0.15 = 6.0.
    EXPECT_NEAR(Grenade_Get(g)->vTargetPosition.x, 1.5 + 30.0 * 0.15, 1e-9);
    EXPECT_GE(Grenade_Get(g)->vTargetPosition.x, 1.5 + 30.0 * 0.15);
    EXPECT_TRUE(g_log.empty());

    // An ID with no matching grenade is logged and dropped, so the fuse stays at 7.
    m[44] = 201;
    Grenade_HandleUpdatePacket(m);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_NE(g_log[0].find("Received GrenadeUpdatePacket with unknown TaskID, throwing it..."), std::string::npos);
    EXPECT_EQ(Grenade_Get(g)->nFuse, 7);
}

}  // namespace
