// The gun and the knife: a shot becomes bullets with spread, rate, kick and
// AI noise; a stab fans short traces and hits the first thing in reach.
#include "weapons/gun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/weapon_defs.h"
#include "foundation/qreference.h"
#include "game/flow.h"
#include "level/tagitem.h"
#include "humans/human.h"
#include "weapons/ammotype.h"
#include "weapons/bullet_fixture.h"
#include "weapons/knife.h"

namespace {

using vaq2test::kMetre;
using vaq2test::Log;
using vaq2test::WeaponDefs;


// Fixture for single-weapon tests on top of the bullet fixture. Each test defines its weapons
// through WeaponDefs first and only then calls Handler(), because the handler enables the last
// weapon defined.
class GunTest : public vaq2test::BulletTest {
protected:
    void SetUp() override {
        BulletTest::SetUp();
        defs_ = std::make_unique<WeaponDefs>();
    }
    // The owner task made by Handler() is deleted before the definitions are dropped. The test
    // that never calls Handler() leaves owner_ null and skips this step.
    void TearDown() override {
        if (owner_) QTask_Delete(owner_);
        defs_.reset();
        BulletTest::TearDown();
    }
    // A weapon whose primary slot holds a fire type of the kind; its parameter object.
    QTask* Define(const char* id, QTaskType fireType, int32_t kind = WEAPONTYPE_PISTOL) {
        // Only primary slot 0 is filled, so atSlot[0] is the only slot the tests read back.
        weapon_ = defs_->AddShooter(id, WEAPONCATEGORY_SIDEARM, kind, 1, fireType);
        return QReference_GetQTask(weapon_->atSlot[0].ptParameters);
    }
    // A gun firing bullets of the handler's bullet task.
    QTask* DefineGun(const char* id) {
        // Any tag a test sets on the parameter object needs WeaponDefs::Update before the fire
        // type sees it. That is why every Set call below is followed by Update.
        QTask* gun = Define(id, Gun_GetQTaskType());
        WeaponDefs::SetInt(gun, "Projectile TaskType", GunShot_GetQTaskType());
        WeaponDefs::Update(gun);
        return gun;
    }
    // The handler, made once every weapon of the test is defined, carrying the last.
    WeaponHandler* Handler() {
        // Each call makes a fresh owner task and overwrites owner_. It is meant to be called once
        // per test.
        owner_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        WeaponHandler* h = Weapon_New(owner_);
        Weapon_EnableWeaponType(h, weapon_->zWeaponID, 0);
        // The clip is filled to 30 so that a shot has rounds to spend. The pellet test lowers it
        // to 3 to make the clip the limit.
        Weapon_GetWeaponTypeItemFromWeaponType(h, weapon_)->anClip[0] = 30;
        return h;
    }
    // The handler's bullet queue, where fired bullets wait until a run traces them.
    static GunShot* ShotOf(WeaponHandler* h) { return reinterpret_cast<GunShot*>(Weapon_GetGunShotQTask(h)); }
    // What the fire road hands the slot's fire type, aiming along +y from the origin.
    WeaponFireContext Context(WeaponHandler* h, QTask* parameters) const {
        WeaponFireContext c{};
        c.ptHandler = h;
        c.ptOwner = owner_;
        // An identity orientation, so the aim is the +y column (m11 = 1), which the first test
        // checks is restored after firing.
        c.tOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        c.ptParameters = parameters;
        c.ptWeaponType = weapon_;
        // Starts at 1 so that a test can see the fire type overwrite it, as the kick test expects
        // 0.2.
        c.fCrosshairDamping = 1.0f;
        return c;
    }
    static void FireType(QTask* parameters, WeaponFireContext* c) {
        // The fire event goes straight to the fire type's handler through the parameter task's
        // type, without the handler's usual fire path.
        QTask_QTaskTypeTriggerQTaskEvent(parameters->nType, Weapon_GetFireQTaskEvent(), c);
    }

    std::unique_ptr<WeaponDefs> defs_;
    WeaponType* weapon_ = nullptr;
    QTask* owner_ = nullptr;
};

// Both vectors are taken as unit length. The dot product is capped at 1 because rounding can push
// it just above 1, which would make acos return NaN for an angle of zero.
double DegreesBetween(const Real32x3& a, const Real32x3& b) {
    const double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
    return std::acos(std::fmin(1.0, dot)) * 180.0 / REAL32_PI;
}

TEST_F(GunTest, OneBulletFliesAlongTheAimAndARoundOfEightSpreadsInsideTheCone) {
    QTask* gun = DefineGun("WEAPON_ID_SHOTGUN");
    WeaponDefs::SetReal(gun, "Bullets per round Spread (In Degrees)", 10.0f);
    WeaponDefs::Update(gun);
    WeaponHandler* h = Handler();
    const Real32x3 aim{0, 1, 0};

    WeaponFireContext c = Context(h, gun);
    FireType(gun, &c);
    // With the default single bullet per round, exactly one bullet is queued, and it points
    // exactly along the aim with no spread.
    ASSERT_EQ(ShotOf(h)->nPending, 1);
    const Real32x3 one = ShotOf(h)->aptOrder[0]->vDirection;
    EXPECT_EQ(std::tie(one.x, one.y, one.z), std::tie(aim.x, aim.y, aim.z));
    // The queue is cleared between shots so that the eight pellets below start at index 0.
    GunShot_ClearInstantItems(ShotOf(h));

    WeaponDefs::SetInt(gun, "Bullets Per Round", 8);
    WeaponDefs::Update(gun);
    c = Context(h, gun);
    FireType(gun, &c);
    ASSERT_EQ(ShotOf(h)->nPending, 8);
    // The pellets are collected as a set so that any two pellets with identical directions would
    // shrink it below 8.
    std::set<std::tuple<float, float, float>> directions;
    for (int32_t i = 0; i < 8; ++i) {
        const Real32x3 d = ShotOf(h)->aptOrder[i]->vDirection;
        EXPECT_LE(DegreesBetween(d, aim), 10.0 + 1e-3) << i;
        EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0, 1e-5) << i;
        directions.insert({d.x, d.y, d.z});
    }
    EXPECT_EQ(directions.size(), 8u);
    // The spread is applied to the context's orientation while the bullets are made, and the
    // caller's aim must come back unchanged.
    EXPECT_EQ(c.tOrientation.m11, 1.0f) << "the aim is given back";
    EXPECT_EQ(c.tOrientation.m01, 0.0f);
    // Eight pellets still cost one round, because counting pellets as rounds is off by default.
    EXPECT_EQ(c.nRoundsUsed, 1);
}

TEST_F(GunTest, PelletsCountedAsRoundsAreLimitedByTheClip) {
    QTask* gun = DefineGun("WEAPON_ID_SHOTGUN");
    WeaponDefs::SetInt(gun, "Bullets Per Round", 8);
    WeaponDefs::Update(gun);
    WeaponHandler* h = Handler();
    Weapon_GetWeaponTypeItemFromWeaponType(h, weapon_)->anClip[0] = 3;
    // With 3 rounds in the clip and 8 pellets: when pellets count as rounds, only 3 pellets are
    // fired and 3 rounds are spent. Otherwise all 8 are fired for 1 round.
    const struct {
        bool isCounted;
        int32_t bullets, rounds;
    } rows[] = {{true, 3, 3}, {false, 8, 1}};
    for (const auto& row : rows) {
        WeaponDefs::SetFlag(gun, "Count bullets per round as rounds", row.isCounted);
        WeaponDefs::Update(gun);
        WeaponFireContext c = Context(h, gun);
        FireType(gun, &c);
        EXPECT_EQ(ShotOf(h)->nPending, row.bullets) << row.isCounted;
        EXPECT_EQ(c.nRoundsUsed, row.rounds) << row.isCounted;
        GunShot_ClearInstantItems(ShotOf(h));
    }
}

TEST_F(GunTest, TheRateBecomesTheNearestWholeTickAndTheKickGrowsWithTheShots) {
    QTask* gun = DefineGun("WEAPON_ID_RIFLE");
    WeaponHandler* h = Handler();
    // The delay is 1800 / rpm rounded to the nearest whole tick. 400 gives 4.5, which rounds to 5.
    // 700 gives about 2.57, which rounds to 3. 800 gives 2.25, which rounds to 2. A rate of 0 is
    // expected to give the full 1800 ticks.
    for (const auto& [rpm, ticks] : {std::pair{400, 5}, {600, 3}, {700, 3}, {800, 2}, {0, 1800}}) {
        WeaponDefs::SetInt(gun, "Rounds Per Minute", rpm);
        WeaponDefs::Update(gun);
        WeaponFireContext c = Context(h, gun);
        FireType(gun, &c);
        EXPECT_EQ(c.nDelayTicks, ticks) << rpm;
    }
    // Floor 0, attack time 5, acceleration 2, a kick fixed at 2 degrees.
    WeaponDefs::SetReal(gun, "Kickback factor floor", 0.0f);
    // Equal minimum and maximum fix the kick at 2 degrees, so only the succession factor varies.
    for (const char* label : {"Min Alpha Kickback (In Degress)", "Max Alpha Kickback (In Degress)"})
        WeaponDefs::SetReal(gun, label, 2.0f);
    WeaponDefs::Update(gun);
    // The factor is (shots / 5) squared, capped at 1. For example, 3 shots give 0.36 and an alpha
    // kick of 0.72 degrees; 5 and 6 shots both give 1.
    const float factors[] = {0.0f, 0.04f, 0.16f, 0.36f, 0.64f, 1.0f, 1.0f};
    for (int32_t shots = 0; shots < int32_t(std::size(factors)); ++shots) {
        WeaponFireContext c = Context(h, gun);
        c.nShotsInSuccession = shots;
        FireType(gun, &c);
        EXPECT_NEAR(c.fKickAlpha, 2.0f * factors[shots], 1e-5) << shots;
        EXPECT_EQ(c.fKickGamma, 0.0f);
        // Both dampings are expected at 0.2 whatever the shot count, and the gamma kick stays at
        // 0.
        EXPECT_FLOAT_EQ(c.fKickDamping, 0.2f);
        EXPECT_FLOAT_EQ(c.fCrosshairDamping, 0.2f);
    }
}

// The delay between shots is the whole part of 1800 / rpm + 1/2 for every
// whole rate, worked out in integers.
TEST_F(GunTest, TheDelayIsTheNearestWholeTickForEveryRateUpTo1800) {
    QTask* gun = DefineGun("WEAPON_ID_RIFLE");
    WeaponHandler* h = Handler();
    // For example, rpm 7 gives quotient 257 and remainder 1. Since 2 is less than 7 the delay
    // stays 257. At rpm 400 the remainder 200 doubled reaches 400, so the delay becomes 5.
    for (int32_t rpm = 1; rpm <= 1800; ++rpm) {
        WeaponDefs::SetInt(gun, "Rounds Per Minute", rpm);
        WeaponDefs::Update(gun);
        WeaponFireContext c = Context(h, gun);
        FireType(gun, &c);
        GunShot_ClearInstantItems(ShotOf(h));
        // The quotient, one more when the remainder is half the divisor or more.
        const int32_t expected = 1800 / rpm + (2 * (1800 % rpm) >= rpm ? 1 : 0);
        // ASSERT stops at the first wrong rate, so one bad formula does not print 1800 failures.
        ASSERT_EQ(c.nDelayTicks, expected) << rpm;
    }
}

// Without a projectile task type set, firing queues nothing, spends no rounds, sets no delay and
// sends no AI event.
TEST_F(GunTest, AGunWithoutAProjectileFiresNothing) {
    QTask* gun = Define("WEAPON_ID_EMPTY", Gun_GetQTaskType());
    WeaponHandler* h = Handler();
    WeaponFireContext c = Context(h, gun);
    FireType(gun, &c);
    EXPECT_EQ(ShotOf(h)->nPending, 0);
    EXPECT_EQ(c.nRoundsUsed, 0);
    EXPECT_EQ(c.nDelayTicks, 0);
    EXPECT_TRUE(Log().atAIEvents.empty()) << "nothing heard";
}

// The AI detection range decides what is sent. The smaller range gives only the heard gunshot and
// the friendly gunshot events. The larger one first adds the visual gunshot event and sets the
// operator's light-effect timer to 15.
TEST_F(GunTest, ASilencedGunIsHeardButNotSeen) {
    QTask* gun = DefineGun("WEAPON_ID_PISTOL");
    WeaponHandler* h = Handler();
    // A human operator on team 1 is needed for the events to carry a source and a team.
    QTask* body = QTask_NewFn(root_, Human_GetQTaskType(), nullptr);
    Weapon_SetHumanOperator(h, body);
    Weapon_SetTeam(h, 1);
    const struct {
        float range;
        std::vector<int32_t> events;
        int32_t lightTicks;
    } rows[] = {
        {20480.0f, {AIEVENT_GUNSHOT, AIEVENT_FRIENDLY_GUNSHOT}, 0},
        {409600.0f, {AIEVENT_VISUAL_GUNSHOT, AIEVENT_GUNSHOT, AIEVENT_FRIENDLY_GUNSHOT}, 15},
    };
    for (const auto& row : rows) {
        Log().atAIEvents.clear();
        // The timer is reset each row so that 0 in the first row shows that the quiet shot left it
        // alone.
        Human_Get(body)->nIgnoreLightEffectTimer = 0;
        WeaponDefs::SetReal(gun, "AI Detection Range", row.range);
        WeaponDefs::Update(gun);
        WeaponFireContext c = Context(h, gun);
        c.ptOperator = Human_Get(body);
        FireType(gun, &c);
        std::vector<int32_t> heard;
        for (const auto& [receiver, info] : Log().atAIEvents) {
            // Only events delivered to the fixture's listener are counted; any other receivers are
            // skipped.
            if (receiver != listener_) continue;
            heard.push_back(info.eType);
            EXPECT_EQ(info.iTeam, 1);
            EXPECT_EQ(info.ptSource, body);
            EXPECT_EQ(info.ptRelated, &h->tQTask);
            EXPECT_NEAR(info.vDirection.y, 100 * kMetre, 1e-2) << "the aim over the effective range";
            if (info.eType == AIEVENT_GUNSHOT) {
                EXPECT_EQ(info.fRange, row.range);
            }
        }
        EXPECT_EQ(heard, row.events) << row.range;
        // The silenced row expects the timer still at 0.
        EXPECT_EQ(Human_Get(body)->nIgnoreLightEffectTimer, row.lightTicks) << row.range;
    }
    // The operator is detached before the body goes away with the fixture.
    Weapon_SetHumanOperator(h, nullptr);
}

TEST_F(GunTest, TheEffectiveRangeIsHowFarTheRelaySendsAShot) {
    QTask* gun = DefineGun("WEAPON_ID_GLOCK");
    WeaponDefs::SetReal(gun, "Effective Range (Meters)", 50.0f);
    WeaponDefs::Update(gun);
    EXPECT_FLOAT_EQ(WeaponType_GetEffectiveRange(weapon_, 0), 50.0f);
    // Slots 1 and 2 hold no gun, so their effective range is 0.
    EXPECT_EQ(WeaponType_GetEffectiveRange(weapon_, 1), 0.0f) << "no gun in the slot";
    EXPECT_EQ(WeaponType_GetEffectiveRange(weapon_, 2), 0.0f);
}

// The gun is made by hand so that raw tags can set a damage factor of 2 and a penetration power of
// 3 before the bullet values are built.
TEST_F(GunTest, AnAppliedShotIsTracedWithTheGunsBulletValuesAtItsShootersTime) {
    QTask* gun = Define("WEAPON_ID_RIFLE", Gun_GetQTaskType());
    TagItem_NewReal32(gun, "Damage Factor", 2.0f);
    TagItem_NewReal32(gun, "Penetration Power", 3.0f);
    WeaponDefs::SetInt(gun, "Projectile TaskType", GunShot_GetQTaskType());
    WeaponDefs::Update(gun);
    WeaponHandler* h = Handler();
    // A wall 1 m before the origin of x, with surfaces costing 0.5 penetration each.
    Wall(-kMetre, kMetre, Material(0, 0.5f));
    WeaponMessage m{};
    m.iWeaponID = weapon_->iWeaponID;
    m.vPosition = Real64x3{-10 * kMetre, 0, 0};
    // The shooter stands 10 m back on x, so the wall's face is 9 m away.
    m.tOrientation = Real32x9{0, 1, 0, -1, 0, 0, 0, 0, 1, 0};  // facing +x
    m.nTimeStamp = 1234;
    Weapon_SingleFireHandler(&h->tQTask, &m);
    Weapon_RunStep(h);
    ASSERT_EQ(Log().atHits.size(), 1u);
    // Damage falls off by 0.3 over the 100 m range. That gives 2 × (1 − 0.3 × 9 / 100) = 1.946 at
    // the wall.
    EXPECT_NEAR(Log().atHits[0].fDamage, 2.0 * (1.0 - 0.3 * 9 / 100), 1e-4);
    EXPECT_EQ(Log().atHits[0].apWeaponData[0], weapon_);
    ASSERT_FALSE(Log().anStampAtTrace.empty());
    // The message's time stamp is the one in force while the bullet is traced.
    EXPECT_EQ(Log().anStampAtTrace[0], 1234);
    // 3 - 0.5 at the entry and again at the exit: the bullet went through.
    ASSERT_EQ(Log().atEffects.size(), 2u);
    EXPECT_NEAR(Log().atEffects[1].fPenetration, 2.0f, 1e-5);
    // The fire time stamp is cleared again once the step has run.
    EXPECT_EQ(Human_GetFireTimeStamp(), 0);
}

// The knife tests reuse the gun fixture's Define, Handler and Context unchanged.
class KnifeTest : public GunTest {};

// The heading of a stab's direction, in degrees from +y towards -x.
double Heading(const Real32x3& d) { return std::atan2(-double(d.x), double(d.y)) * 180.0 / REAL32_PI; }

// The stabs fan from −fov/2 in steps of fov / traces. Thirty degrees in three gives −15, −5 and
// +5. Sixty degrees in four starts at −30. The first stab already hits the near wall, so exactly
// one hit is logged and the far wall is never reached.
TEST_F(KnifeTest, TheFanStopsAtTheFirstStabThatHits) {
    QTask* knife = Define("WEAPON_ID_KNIFE", Knife_GetQTaskType(), WEAPONTYPE_KNIFE);
    WeaponHandler* h = Handler();
    // A wall across the whole fan 1 m ahead, and one behind it.
    QTask* near = Box({-2 * kMetre, 1 * kMetre, -kMetre}, {2 * kMetre, 1.2 * kMetre, kMetre});
    // The far wall sits behind the near one, so a hit on it would mean the fan went on after a
    // hit.
    Box({-2 * kMetre, 1.5 * kMetre, -kMetre}, {2 * kMetre, 1.7 * kMetre, kMetre});
    const struct {
        int32_t traces;
        float fov;
        double heading;
    } rows[] = {{1, 30.0f, -15.0}, {3, 30.0f, -15.0}, {4, 60.0f, -30.0}};
    for (const auto& row : rows) {
        Log().atHits.clear();
        WeaponDefs::SetInt(knife, "Traces", row.traces);
        WeaponDefs::SetReal(knife, "Trace FOV", row.fov);
        WeaponDefs::Update(knife);
        WeaponFireContext c = Context(h, knife);
        FireType(knife, &c);
        ASSERT_EQ(Log().atHits.size(), 1u) << row.traces;
        EXPECT_EQ(Log().atHits[0].ptWall, near);
        EXPECT_NEAR(Heading(Log().atHits[0].vLine), row.heading, 1e-3) << row.traces;
        EXPECT_FLOAT_EQ(Log().atHits[0].fDamage, 0.3f);
        EXPECT_EQ(Log().atHits[0].ptShooter, owner_);
        // Ammunition data slot 1 is null because a stab uses no ammunition.
        EXPECT_EQ(Log().atHits[0].apWeaponData[1], nullptr) << "no ammunition: close combat";
        EXPECT_EQ(c.nRoundsUsed, 0);
        // The rate formula makes 1800 ticks a minute, so 15 ticks are half a second.
        EXPECT_EQ(c.nDelayTicks, 15) << "0.5 s";
        EXPECT_FLOAT_EQ(c.fKickAlpha, 0.01f);
    }
}

// The default fan of three stabs over 30 degrees is used.
TEST_F(KnifeTest, AStabTurnsTheFanHorizontallyAndMissesBeyondTwoMetres) {
    QTask* knife = Define("WEAPON_ID_KNIFE", Knife_GetQTaskType(), WEAPONTYPE_KNIFE);
    WeaponHandler* h = Handler();
    // Only the third stab of 30 degrees in three, at +5, reaches this post.
    const double s = std::sin(5.0 * REAL32_PI / 180.0), co = std::cos(5.0 * REAL32_PI / 180.0);
    // The post sits 1.5 m out on the +5 degree heading. The heading turns towards −x, so x is
    // negative.
    const Real64x3 at{-1.5 * kMetre * s, 1.5 * kMetre * co, 0};
    QTask* post = Box({at.x - 0.05 * kMetre, at.y - 0.05 * kMetre, -kMetre}, {at.x + 0.05 * kMetre, at.y + 0.05 * kMetre, kMetre});
    // The wall at 2.5 m crosses the −15 and −5 degree stabs but lies beyond their two-metre reach,
    // so they miss and only the post is hit.
    Box({-2 * kMetre, 2.5 * kMetre, -kMetre}, {2 * kMetre, 2.7 * kMetre, kMetre});
    WeaponFireContext c = Context(h, knife);
    FireType(knife, &c);
    ASSERT_EQ(Log().atHits.size(), 1u);
    EXPECT_EQ(Log().atHits[0].ptWall, post);
    EXPECT_NEAR(Heading(Log().atHits[0].vLine), 5.0, 1e-3);
    // The aim has no pitch, and the stab stays in the horizontal plane.
    EXPECT_NEAR(Log().atHits[0].vLine.z, 0.0, 1e-6) << "not in pitch";
}

TEST_F(KnifeTest, OnlyTheLeadingNamedAnimationsAreUsed) {
    QTask* knife = Define("WEAPON_ID_KNIFE", Knife_GetQTaskType(), WEAPONTYPE_KNIFE);
    const auto* k = reinterpret_cast<const Knife*>(knife);
    // The parameter task is read as a Knife struct, so its fields are checked straight after
    // Define.
    EXPECT_EQ(k->nUsableAnims, 3) << "the three default names";
    EXPECT_STREQ(k->azFirstPersonAnim[2], "fire_knife2_1st");
    auto* names = reinterpret_cast<Knife*>(knife)->azFirstPersonAnim;
    // Only the leading run of non-empty names counts. An empty second name stops the count at 1
    // even though the third is set.
    const struct {
        const char* second;
        const char* third;
        int32_t usable;
    } rows[] = {{"", "fire_knife2_1st", 1}, {"b", "", 2}, {"b", "c", 3}};
    for (const auto& row : rows) {
        // The names are written in place, and Update recounts them.
        std::snprintf(names[1], sizeof names[1], "%s", row.second);
        std::snprintf(names[2], sizeof names[2], "%s", row.third);
        WeaponDefs::Update(knife);
        EXPECT_EQ(k->nUsableAnims, row.usable) << row.second << "/" << row.third;
    }
}

TEST_F(GunTest, AHandlerGoneBeforeTheRunLosesItsBulletsAndALateBulletTaskEndsWhenTraced) {
    GunShot* loose = GunShot_New(root_, handler_);
    // With no bullet pending, self-destruct deletes the task at once.
    GunShot_SetSelfDestruct(loose, 1);  // nothing pending: gone at once
    EXPECT_EQ(QTask_GetFirstChildOfType(root_, GunShot_GetQTaskType()), nullptr);

    loose = GunShot_New(root_, handler_);
    Wall(10 * kMetre, 11 * kMetre, Material(0, 5.0f));
    const Real64x3 start{0, 0, 0};
    const Real32x3 along{1, 0, 0};
    GunShot_AddInstant(loose, &start, &along, 100.0f, 1.0f, 1.0f, nullptr, nullptr);
    GunShot_SetSelfDestruct(loose, 1);
    // With a bullet pending, self-destruct is put off: the task stays under root until a run has
    // traced its bullets.
    ASSERT_EQ(QTask_GetFirstChildOfType(root_, GunShot_GetQTaskType()), &loose->tQTask) << "kept while it holds bullets";
    QTask_TriggerQTaskEventNoContext(&loose->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(Log().atHits.size(), 1u);
    EXPECT_EQ(QTask_GetFirstChildOfType(root_, GunShot_GetQTaskType()), nullptr) << "deleted once traced";

    // A bullet task whose handler is gone drops what it holds.
    loose = GunShot_New(root_, nullptr);
    // A bullet task made with no handler drops its queue on the run instead of tracing it.
    GunShot_AddInstant(loose, &start, &along, 100.0f, 1.0f, 1.0f, nullptr, nullptr);
    QTask_TriggerQTaskEventNoContext(&loose->tQTask, QTASK_EVENT_RUN);
    EXPECT_EQ(loose->nPending, 0);
    // The count stays at the one hit from the earlier task.
    EXPECT_EQ(Log().atHits.size(), 1u);
    // This task has no self-destruct set, so the test deletes it.
    QTask_Delete(&loose->tQTask);
}

class SampleWeaponsTest : public vaq2test::ChainFixture {};

// Flow_New(nullptr) is expected to define the sample weapons that the script ids below look up.
TEST_F(SampleWeaponsTest, ThePistolsFireBulletsAndTheKnifeStabs) {
    Flow_New(nullptr);
    const struct {
        const char* id;
        const char* ammo;
        int32_t clip;
    } pistols[] = {{"WEAPON_ID_GLOCK", "AMMO_ID_9MM", 17}, {"WEAPON_ID_MAKAROV", "AMMO_ID_9X18", 8}};
    for (const auto& p : pistols) {
        WeaponType* w = WeaponType_GetWeaponTypeScriptID(p.id);
        ASSERT_NE(w, nullptr) << p.id;
        const QTask* gun = QReference_GetQTask(w->atSlot[0].ptParameters);
        ASSERT_NE(gun, nullptr) << p.id;
        ASSERT_EQ(gun->nType, Gun_GetQTaskType()) << p.id;
        // Both pistols are expected to share a 50 m effective range, 0.3 damage and a penetration
        // power of 1, and to differ in ammunition and clip size.
        EXPECT_FLOAT_EQ(WeaponType_GetEffectiveRange(w, 0), 50.0f) << p.id;
        WeaponTypeAmmoInfo info;
        WeaponType_GetAmmoInfo(w, &info);
        ASSERT_NE(info.atSlot[0].ptAmmoType, nullptr) << p.id;
        EXPECT_STREQ(info.atSlot[0].ptAmmoType->zAmmoID, p.ammo);
        EXPECT_EQ(info.atSlot[0].nRoundsPerClip, p.clip) << p.id;
        const auto* bullets =
            reinterpret_cast<const GunShotParameters*>(QReference_GetQTask(reinterpret_cast<const Gun*>(gun)->ptProjectileParameters));
        ASSERT_NE(bullets, nullptr) << p.id;
        EXPECT_EQ(bullets->tQTask.nType, GunShotParameters_GetQTaskType());
        EXPECT_FLOAT_EQ(bullets->fDamageFactor, 0.3f) << p.id;
        EXPECT_FLOAT_EQ(bullets->fPenetrationPower, 1.0f) << p.id;
    }
    WeaponType* knife = WeaponType_GetWeaponTypeScriptID("WEAPON_ID_KNIFE");
    ASSERT_NE(knife, nullptr);
    const QTask* stab = QReference_GetQTask(knife->atSlot[0].ptParameters);
    ASSERT_NE(stab, nullptr);
    ASSERT_EQ(stab->nType, Knife_GetQTaskType());
    EXPECT_EQ(reinterpret_cast<const Knife*>(stab)->nTraces, 3);
    // The knife's slot holds no gun, so its effective range reads 0.
    EXPECT_EQ(WeaponType_GetEffectiveRange(knife, 0), 0.0f);
    // The flow clock task is deleted so that no flow state carries into the next test.
    QTask_Delete(FlowClock_GetQTask());
}

TEST_F(SampleWeaponsTest, AGunsAmmunitionFollowsItsIdWithoutANameLookUp) {
    // The gun holds its ammunition's id from its definition on; every shot
    // and question reads the type for that id, so changing the id changes
    // the type at once, and a type that changes its own id is found anew.
    Flow_New(nullptr);
    WeaponType* makarov = WeaponType_GetWeaponTypeScriptID("WEAPON_ID_MAKAROV");
    ASSERT_NE(makarov, nullptr);
    auto* gun = reinterpret_cast<Gun*>(QReference_GetQTask(makarov->atSlot[0].ptParameters));
    ASSERT_NE(gun, nullptr);
    auto ammoName = [&]() -> std::string {
        WeaponTypeAmmoInfo info;
        WeaponType_GetAmmoInfo(makarov, &info);
        return info.atSlot[0].ptAmmoType ? info.atSlot[0].ptAmmoType->zAmmoID : "none";
    };
    // The ammunition is kept as an id on the gun. Rewriting iAmmoType below stands for an id
    // change, and each ammoName() call resolves the id again.
    const int32_t own = gun->iAmmoType, nine = AmmoType_GetIDFromScriptID("AMMO_ID_9MM");
    ASSERT_EQ(own, AmmoType_GetIDFromScriptID("AMMO_ID_9X18"));
    ASSERT_NE(nine, AMMO_ID_UNDEFINED);
    EXPECT_EQ(ammoName(), "AMMO_ID_9X18");
    gun->iAmmoType = nine;
    EXPECT_EQ(ammoName(), "AMMO_ID_9MM") << "the changed weapon's id is followed";
    // The undefined id finds no type, so the lambda reports "none".
    gun->iAmmoType = AMMO_ID_UNDEFINED;
    EXPECT_EQ(ammoName(), "none") << "no id, no type";
    gun->iAmmoType = own;
    EXPECT_EQ(ammoName(), "AMMO_ID_9X18");
    // The flow clock task is removed as in the test above.
    QTask_Delete(FlowClock_GetQTask());
}

}  // namespace
