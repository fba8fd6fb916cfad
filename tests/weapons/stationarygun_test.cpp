// Mounted guns worked by a human: steering within the mount's limits, the
// kick and precision of a burst, the droop when let go, ammunition, the
// owner answers for AI gunners, and activation only from behind by one
// operator at a time.
#include "weapons/stationarygun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

using vaq2test::WeaponDefs;

// Radians per degree, used to compare the gun's angles in degrees.
constexpr float kDegree = REAL32_PI / 180.0f;
// The test shot reports these kicks; the gun's kicks are checked against them after conversion to
// radians.
constexpr float kKickAlpha = 1.0f;  // degrees per shot
constexpr float kKickGamma = 2.0f;

// The shot handlers are plain functions with no access to the fixture, so they share these globals
// with it: the shot type, its ammunition, the shots fired and the last shot's origin.
QTaskType g_shotType = QTASK_TYPE_UNDEFINED;
AmmoType* g_ammo = nullptr;
int32_t g_shots = 0;
Real64x3 g_lastFrom{};

// Answers a parameters request by making a task of the shot type under the requested parent.
void* ShotCreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, g_shotType, nullptr);
    return nullptr;
}
// Gives one round of the test ammunition per shot, one bullet each, and 1000 rounds to a clip.
void* ShotAmmoInfo(QTask*, void* context) {
    auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    e->ptAmmoType = g_ammo;
    e->nRoundsPerShot = 1;
    e->nBulletsPerRound = 1;
    e->nRoundsPerClip = 1000;
    return nullptr;
}
// Counts the shot and keeps its origin for the AI test. It reports one round used, with the kicks
// and a damping of 0.5.
void* ShotFire(QTask*, void* context) {
    auto* c = static_cast<WeaponFireContext*>(context);
    ++g_shots;
    g_lastFrom = c->vPosition;
    c->nRoundsUsed = 1;
    c->fKickAlpha = kKickAlpha;
    c->fKickGamma = kKickGamma;
    c->fKickDamping = 0.5f;
    return nullptr;
}

class StationaryGunTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        // The shot type derives from FireType and gets its three handlers before any weapon uses
        // it.
        g_shotType = QTask_NewQTaskType("TestMountedShot", sizeof(QTask), FireType_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(g_shotType, WeaponType_GetCreateParametersQTaskEvent(), ShotCreateParameters);
        QTask_LinkQTaskEventHandlerFn(g_shotType, WeaponType_GetGetAmmoInfoQTaskEvent(), ShotAmmoInfo);
        QTask_LinkQTaskEventHandlerFn(g_shotType, Weapon_GetFireQTaskEvent(), ShotFire);
        g_shots = 0;
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        // The handlers are set up in single-player before the weapon definitions are made.
        Weapon_InitHandlers();
        defs_ = std::make_unique<WeaponDefs>();
        g_ammo = defs_->AddAmmo("AMMO_TESTHMG", 10, 1000, "");
        WeaponType* w = defs_->AddShooter("WEAPON_ID_TESTHMG", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN, 0, g_shotType);
        // A standing precision of 2 degrees is the value fPrecision moves toward while the gun is
        // manned.
        WeaponDefs::SetReal(&w->tQTask, "Standing Precision (Degrees)", 2.0f);
        WeaponDefs::Update(&w->tQTask);
    }
    void TearDown() override {
        for (QTask* t : tasks_) {
            // The AI test points ptHumanAI at a stack object, so the pointer is cleared before
            // each human is deleted.
            Human_Get(t)->ptHumanAI = nullptr;
            QTask_Delete(t);
        }
        if (gun_) QTask_Delete(gun_);
        defs_.reset();
        g_ammo = nullptr;
        // The shot type is deleted last, after the definitions that use it.
        QTask_DeleteQTaskType(g_shotType);
        ChainFixture::TearDown();
    }
    // An ammo value of -1 means unlimited, as the ammunition test shows.
    QTask* NewGun(int32_t ammo = -1) {
        gun_ = QTask_NewFn(nullptr, StationaryGun_GetQTaskType(), nullptr);
        StationaryGun* g = StationaryGun_Get(gun_);
        std::strcpy(g->zWeaponID, "WEAPON_ID_TESTHMG");
        g->nAmmo = ammo;
        int32_t loading = 0;
        // The parameter update, run while not loading, sets the gun up from its weapon id.
        QTask_TriggerQTaskEvent(gun_, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
        return gun_;
    }
    QTask* NewHuman(int32_t team = 1) {
        QTask* body = QTask_NewFn(nullptr, Human_GetQTaskType(), nullptr);
        Human_Get(body)->eTeam = team;
        // Kept so TearDown can delete it.
        tasks_.push_back(body);
        return body;
    }
    // The activation of one tick; activation time 0 is its first.
    static void Activate(QTask* gun, QTask* human, int32_t time = 0) {
        ActivateRequest request{};
        request.ptActivator = human;
        request.nActivateTime = time;
        QTask_TriggerQTaskEvent(gun, GameFunctions_GetActivateQTaskEvent(), &request);
    }
    // Builds a gun whose operator is one human of team 1.
    QTask* Manned() {
        QTask* gun = NewGun();
        QTask* body = NewHuman();
        Activate(gun, body);
        return body;
    }
    // One tick each: the tests do not move the flow's clock.
    static void Run(QTask* gun, int32_t ticks = 1) {
        for (int32_t i = 0; i < ticks; ++i) {
            // Setting nLastRunTick to -2 makes each run count as a fresh tick. Without it, the
            // same-tick guard would drop every run after the first.
            StationaryGun_Get(gun)->nLastRunTick = -2;
            QTask_TriggerQTaskEventNoContext(gun, QTASK_EVENT_RUN);
        }
    }
    // The operator's input of this tick; the last tick's is kept as before.
    static void Input(QTask* body, float turn, float pitch, bool fire) {
        Human* h = Human_Get(body);
        // Channel 0 turns the gun, channel 1 pitches it and channel 6 fires.
        std::memcpy(h->avLastChannel, h->avChannel, sizeof h->avChannel);
        h->avChannel[0] = turn;
        h->avChannel[1] = pitch;
        h->avChannel[6] = fire ? 1.0f : 0.0f;
    }
    StationaryGun* G() { return StationaryGun_Get(gun_); }

    std::unique_ptr<WeaponDefs> defs_;
    QTask* gun_ = nullptr;
    std::vector<QTask*> tasks_;
};

TEST_F(StationaryGunTest, SteeringStopsAtTheMountsLimits) {
    const struct {
        float turn, pitch;
        float yawDegrees, pitchDegrees;
        uint32_t flags;
    } rows[] = {
        {0.0f, 0.1f, 0, 18, 0},
        {0.0f, 0.2f, 0, 25, STATIONARYGUN_PITCH_LIMITED},
        {0.0f, -0.2f, 0, -25, STATIONARYGUN_PITCH_LIMITED},
        {-0.6f, 0.0f, 90, 0, STATIONARYGUN_YAW_LIMITED},
        {0.6f, 0.0f, -90, 0, STATIONARYGUN_YAW_LIMITED},
        {0.6f, 0.2f, -90, 25, STATIONARYGUN_PITCH_LIMITED | STATIONARYGUN_YAW_LIMITED},
    };
    // A pitch input of 0.1 gives 18 degrees, so 0.2 would give 36 and is held at 25 with the pitch
    // flag set. A turn of ±0.6 stops at the 90-degree yaw limit, and a negative input gives a
    // positive yaw.
    for (const auto& row : rows) {
        QTask* body = Manned();
        Input(body, row.turn, row.pitch, false);
        Run(gun_);
        EXPECT_NEAR(G()->fPitch / kDegree, row.pitchDegrees, 1e-3) << row.turn << " " << row.pitch;
        EXPECT_NEAR(G()->fYaw / kDegree, row.yawDegrees, 1e-3) << row.turn << " " << row.pitch;
        EXPECT_EQ(G()->nLimitFlags, row.flags) << row.turn << " " << row.pitch;
        EXPECT_EQ(G()->fFinalPitch, G()->fPitch) << "no kick without a shot";
        // Each row makes its own gun, so the gun is deleted and gun_ cleared before the next row.
        QTask_Delete(gun_);
        gun_ = nullptr;
    }
}

TEST_F(StationaryGunTest, NonFiniteSteeringIsIgnored) {
    QTask* body = Manned();
    Input(body, 0.0f, 0.1f, false);
    Run(gun_);
    // NaN and infinite input leave the previous pitch of 18 degrees and the yaw of 0.
    Input(body, NAN, INFINITY, false);
    Run(gun_);
    EXPECT_NEAR(G()->fPitch / kDegree, 18, 1e-3);
    EXPECT_EQ(G()->fYaw, 0.0f);
}

TEST_F(StationaryGunTest, AnUnmannedGunDroopsFiveDegreesATickToNineTenthsOfItsLowestAngle) {
    // With no operator, the final pitch falls 5 degrees a tick until it reaches -22.5, nine tenths
    // of the -25-degree pitch limit.
    NewGun();
    std::vector<float> pitches;
    for (int32_t tick = 0; tick < 6; ++tick) {
        Run(gun_);
        pitches.push_back(G()->fFinalPitch / kDegree);
    }
    const std::vector<float> expected = {-5, -10, -15, -20, -22.5f, -22.5f};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(pitches[i], expected[i], 1e-3) << "tick " << i;
}

TEST_F(StationaryGunTest, ABurstWidensThePrecisionAndKicksTheBarrel) {
    QTask* body = Manned();
    // One manned tick moves the precision 40 % of the way from 0 to the standing 2 degrees.
    Run(gun_);
    EXPECT_NEAR(G()->fPrecision, 0.8f, 1e-5) << "40 % of the way to the standing precision";
    Input(body, 0, 0, true);
    Run(gun_);
    ASSERT_EQ(g_shots, 1);
    EXPECT_EQ(Human_Get(body)->tMissionStats.nShots, 1) << "one shot counts once";
    // 0.8 + 0.4 (2 - 0.8), then 0.4 (alpha + gamma) for the shot.
    EXPECT_NEAR(G()->fPrecision, 1.28f + 0.4f * (kKickAlpha + kKickGamma), 1e-5);
    // That total is 2.48. The kicks themselves are stored in radians.
    EXPECT_NEAR(G()->fAlphaKick, kKickAlpha * kDegree, 1e-6);
    EXPECT_NEAR(G()->fGammaKick, kKickGamma * kDegree, 1e-6);
    Input(body, 0, 0, false);
    Run(gun_);
    // Damping 0.5: half the kick is gone, the rest lifts a human's barrel.
    EXPECT_NEAR(G()->fFinalPitch, 0.5f * kKickGamma * kDegree, 1e-6);
    EXPECT_NEAR(G()->fFinalYaw, 0.5f * kKickAlpha * kDegree, 1e-6);
    EXPECT_EQ(G()->fPitch, 0.0f) << "the steering itself is not kicked";
}

// Held fire over many ticks counts the rounds that left the barrel, not the
// ticks the trigger was held.
TEST_F(StationaryGunTest, HeldFireCountsEachRoundOnce) {
    // Three presses of five held ticks each, every press followed by a released tick.
    QTask* body = Manned();
    for (int32_t press = 0; press < 3; ++press) {
        for (int32_t tick = 0; tick < 5; ++tick) {
            Input(body, 0, 0, true);
            Run(gun_);
        }
        Input(body, 0, 0, false);
        Run(gun_);
    }
    ASSERT_GE(g_shots, 3);
    // The operator's mission statistics match the rounds the shot handler counted.
    EXPECT_EQ(Human_Get(body)->tMissionStats.nShots, g_shots);
}

TEST_F(StationaryGunTest, AnAIGunnerFiresOneMetreAlongTheBarrelWithoutKick) {
    QTask* body = Manned();
    // A non-null ptHumanAI marks the operator as an AI. TearDown clears it before the human is
    // deleted.
    QTask dummy{};
    Human_Get(body)->ptHumanAI = &dummy;
    // The first tick raises the barrel 18 degrees; two more ticks of fire follow with no steering.
    Input(body, 0, 0.1f, true);
    Run(gun_);
    Input(body, 0, 0, true);
    Run(gun_, 2);
    ASSERT_GT(g_shots, 0);
    EXPECT_NEAR(G()->fFinalPitch / kDegree, 18 * 1, 1e-3) << "steering only";
    Real64x3 pivot;
    Real32x9 barrel;
    // The shot starts 4096 units, 1 m, from the pivot. With the barrel at 18 degrees, its height
    // above the pivot is 4096 × sin 18° ≈ 1266.
    StationaryGun_GetGunPosAndOrientation(gun_, &pivot, &barrel);
    const double dx = g_lastFrom.x - pivot.x, dy = g_lastFrom.y - pivot.y, dz = g_lastFrom.z - pivot.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 4096.0, 1e-3);
    EXPECT_NEAR(dz, 4096.0 * std::sin(18 * kDegree), 1.0) << "along the raised barrel";
}

TEST_F(StationaryGunTest, LimitedAmmunitionRunsDryUnlimitedNever) {
    const struct {
        int32_t ammo;
        int32_t shots;
    } rows[] = {{200, 200}, {-1, 300}};
    // Each of the 300 ticks presses and then releases fire. A gun with 200 rounds stops at 200
    // shots, while an unlimited one fires all 300.
    for (const auto& row : rows) {
        QTask* gun = NewGun(row.ammo);
        QTask* body = NewHuman();
        Activate(gun, body);
        g_shots = 0;
        for (int32_t tick = 0; tick < 300; ++tick) {
            Input(body, 0, 0, true);
            Run(gun);
            Input(body, 0, 0, false);
            Run(gun);
        }
        EXPECT_EQ(g_shots, row.shots) << "ammo " << row.ammo;
        QTask_Delete(gun_);
        gun_ = nullptr;
    }
}

TEST_F(StationaryGunTest, ActivationOnlyFromBehindAndOnlyOneOperator) {
    NewGun();
    QTask* first = NewHuman(1);
    QTask* second = NewHuman(2);
    // The place is at the origin, the gun faces +y: the requester looks at it.
    const struct {
        double y;
        bool isOffered;
    } rows[] = {{-2 * 4096.0, true}, {2 * 4096.0, false}};
    for (const auto& row : rows) {
        ActivateEvaluation e{};
        e.ptActivator = first;
        e.vViewPosition = {0, row.y, 0};
        // The requester stands 2 m behind looking +y, or 2 m in front looking -y, so in both rows
        // it looks at the gun. Only the requester behind is offered it.
        const float sign = row.y < 0 ? 1.0f : -1.0f;
        const float view[3][3] = {{1, 0, 0}, {0, sign, 0}, {0, 0, 1}};
        std::memcpy(e.aafViewOrientation, view, sizeof view);
        e.fBestAngle = 10.0f;
        e.vMaxDistance = 10 * 4096.0;
        QTask_TriggerQTaskEvent(gun_, GameFunctions_GetEvaluateActivateQTaskEvent(), &e);
        EXPECT_EQ(e.ptFoundObject == gun_, row.isOffered) << row.y;
    }
    // The gun reports its activation kind as a stationary gun.
    int32_t kind = 0;
    QTask_TriggerQTaskEvent(gun_, GameFunctions_GetGetActivateQTaskEvent(), &kind);
    EXPECT_EQ(kind, GAMEFUNCTIONS_ACTIVATE_STATIONARY_GUN);

    Activate(gun_, first);
    EXPECT_EQ(StationaryGun_IsActivated(gun_), 1);
    // The weapon handler takes the operator's team, and a second human is refused while the first
    // mans the gun.
    EXPECT_EQ(Weapon_GetTeam(StationaryGun_GetWeaponHandler(gun_)), 1);
    Activate(gun_, second);
    EXPECT_EQ(G()->ptOperator, first) << "a manned gun is not taken";
    EXPECT_EQ(Weapon_GetHumanOperator(StationaryGun_GetWeaponHandler(gun_)), first);

    // Pausing drops the operator but keeps the gun activated, and unpausing gives it back.
    // Deactivating frees the gun and sets the team to -1, so the second human can then take it.
    StationaryGun_Pause(gun_);
    EXPECT_EQ(G()->ptOperator, nullptr);
    EXPECT_EQ(StationaryGun_IsActivated(gun_), 1) << "paused, still activated";
    StationaryGun_Unpause(gun_, first);
    EXPECT_EQ(G()->ptOperator, first);
    StationaryGun_Deactivate(gun_);
    EXPECT_EQ(StationaryGun_IsActivated(gun_), 0);
    EXPECT_EQ(Weapon_GetTeam(StationaryGun_GetWeaponHandler(gun_)), -1);
    Activate(gun_, second);
    EXPECT_EQ(G()->ptOperator, second) << "free again";
}

TEST_F(StationaryGunTest, ASecondRunInTheSameTickIsIgnored) {
    NewGun();
    Run(gun_);
    // Without a reset of nLastRunTick, a second run in the same tick is ignored, which leaves a
    // single droop step of -5 degrees.
    QTask_TriggerQTaskEventNoContext(gun_, QTASK_EVENT_RUN);
    EXPECT_NEAR(G()->fFinalPitch / kDegree, -5, 1e-3);
}

}  // namespace
