// AI-operated mounted guns: aiming at the first fully seen target at limited
// speeds, the hold after losing it, yaw limits and the way round, when the
// trigger is pulled, the settings' conversion, and the holder that watches
// for its gun.
#include "weapons/aistationarygun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ai/aidetection.h"
#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "foundation/tasklist.h"
#include "game/flow.h"
#include "game/game.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "models/modelobj.h"
#include "multiplayer/netmanager.h"
#include "weapons/aistationarygunholder.h"
#include "weapons/ammotype.h"
#include "weapons/firetype.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/qobj.h"

namespace {

using vaq2test::WeaponDefs;

// World units per metre, used to place targets 20 m away.
constexpr double kMetre = 4096.0;
// Radians per degree; Alpha and Gamma divide by it to report degrees.
constexpr float kDegree = REAL32_PI / 180.0f;

QTaskType g_shotType = QTASK_TYPE_UNDEFINED;
// Counts fire events on the test shot type; it is reset in SetUp.
int32_t g_shots = 0;

// Create-parameters handler: makes a task of the shot type under the requested parent and hands it
// back as the created parameters object.
void* ShotCreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, g_shotType, nullptr);
    return nullptr;
}
AmmoType* g_ammo = nullptr;
// One round per shot and a 1000-round clip, so no test here fires enough shots to empty it.
void* ShotAmmoInfo(QTask*, void* context) {
    auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    e->ptAmmoType = g_ammo;
    e->nRoundsPerShot = 1;
    e->nBulletsPerRound = 1;
    e->nRoundsPerClip = 1000;
    return nullptr;
}
// Counts each fire and reports one round used.
void* ShotFire(QTask*, void* context) {
    ++g_shots;
    static_cast<WeaponFireContext*>(context)->nRoundsUsed = 1;
    return nullptr;
}

// An owner with a detector and (when asked to) gun settings.
struct Owner {
    // tQTask comes first so a task of the owner type can be cast to Owner.
    QTask tQTask;
    AIDetection tDetection;
    AIDetectionView tEye;
    AIStationaryGunParams tParams;
    int32_t hasParams;
};
// Answers the detection request with the owner's own detector and view.
void* OwnerDetector(QTask* task, void* context) {
    auto* request = static_cast<AIDetectionRequest*>(context);
    request->ptDetection = &reinterpret_cast<Owner*>(task)->tDetection;
    request->ptEye = &reinterpret_cast<Owner*>(task)->tEye;
    return nullptr;
}
// Writes the settings pointer only when hasParams is set; otherwise the context is left as it was,
// which the no-settings test relies on.
void* OwnerParams(QTask* task, void* context) {
    Owner* o = reinterpret_cast<Owner*>(task);
    if (o->hasParams) *static_cast<AIStationaryGunParams**>(context) = &o->tParams;
    return nullptr;
}

// A target a detector can accept as a human.
struct Target {
    QObj tQObj;
    int32_t eTeam;
};
// Reports the target as a human, with eye, centre and feet all at its position, alive and active,
// on its own team.
void* TargetInfo(QTask* task, void* context) {
    auto* info = static_cast<AIDetectionInfo*>(context);
    const Real64x3 at = QObj_Get(task)->vPosition;
    info->bTypeMask = Human_GetAIDetectionQTaskMask();
    info->vEye = info->vCentre = info->vFeet = at;
    info->eTeam = reinterpret_cast<Target*>(task)->eTeam;
    info->isAlive = info->isActive = 1;
    return nullptr;
}

class AIStationaryGunTest : public vaq2test::ChainFixture {
protected:
    // Registers a shot type derived from FireType with the three handlers above, an owner type and
    // a QObj-derived target type. It then saves the local network id for TearDown and registers
    // the test ammo and a gun whose shot is that type.
    void SetUp() override {
        ChainFixture::SetUp();
        g_shotType = QTask_NewQTaskType("TestTurretShot", sizeof(QTask), FireType_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(g_shotType, WeaponType_GetCreateParametersQTaskEvent(), ShotCreateParameters);
        QTask_LinkQTaskEventHandlerFn(g_shotType, WeaponType_GetGetAmmoInfoQTaskEvent(), ShotAmmoInfo);
        QTask_LinkQTaskEventHandlerFn(g_shotType, Weapon_GetFireQTaskEvent(), ShotFire);
        g_shots = 0;
        eOwner_ = QTask_NewQTaskType("TestTurretOwner", sizeof(Owner), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eOwner_, AIDetection_GetGetAIDetectionEvent(), OwnerDetector);
        QTask_LinkQTaskEventHandlerFn(eOwner_, AIStationaryGun_GetGunParametersEvent(), OwnerParams);
        eTarget_ = QTask_NewQTaskType("TestTurretTarget", sizeof(Target), QObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eTarget_, AIDetection_GetGetDetectionInfoQTaskEvent(), TargetInfo);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        Weapon_InitHandlers();
        networkID_ = NetManager_GetLocalNetworkID();
        defs_ = std::make_unique<WeaponDefs>();
        g_ammo = defs_->AddAmmo("AMMO_TESTMG", 10, 1000, "");
        defs_->AddShooter("WEAPON_ID_TESTMG", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN, 0, g_shotType);
    }
    // Targets are reached through references. Each live one is taken off the detection list before
    // deletion, and each reference is freed even when its task is already gone. The owner's
    // detection is cleared before the owner is deleted.
    void TearDown() override {
        for (QReference* r : refs_) {
            if (QTask* t = QReference_GetQTask(r)) {
                AIDetection_RemoveQTaskFromDetectionList(t);
                QTask_Delete(t);
            }
            QTask_DeleteQTaskRef(r);
        }
        if (owner_) {
            AIDetection_ClearDetection(&Own()->tDetection);
            QTask_Delete(owner_);
        }
        defs_.reset();
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        NetManager_SetLocalNetworkID(networkID_);
        g_ammo = nullptr;
        QTask_DeleteQTaskType(eTarget_);
        QTask_DeleteQTaskType(eOwner_);
        QTask_DeleteQTaskType(g_shotType);
        ChainFixture::TearDown();
    }
    Owner* Own() { return reinterpret_cast<Owner*>(owner_); }
    // An owner with the settings (min alpha, max alpha, max gamma in degrees,
    // turning speeds 360 degrees a second) and a gun at the origin looking
    // along +y.
    QTask* NewGun(float minAlpha = -90, float maxAlpha = 90, float maxGamma = 90, bool hasParams = true) {
        owner_ = QTask_NewFn(nullptr, eOwner_, nullptr);
        AIDetection_InitDetection(&Own()->tDetection, 1, 4, Human_GetAIDetectionQTaskMask(), 4, 8);
        AIStationaryGunParams& p = Own()->tParams;
        std::strcpy(p.zWeaponID, "WEAPON_ID_TESTMG");
        p.fMinAlpha = minAlpha;
        p.fMaxAlpha = maxAlpha;
        p.fMaxGamma = maxGamma;
        // Turning speeds of 360 degrees a second become 12 degrees a tick, which is the step seen
        // in the aiming tests.
        p.fAlphaSpeed = p.fGammaSpeed = 360.0f;
        p.fBetaSpeed = 1000.0f;
        p.fAccuracy = 0.3f;
        Own()->hasParams = hasParams ? 1 : 0;
        ModelObjCreateRecord record{};
        record.zModelName = "";
        record.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        record.ptOwner = owner_;
        record.nAttachIndex = record.nBone = -1;
        // The gun is made as a child of the owner, with the owner in the create record.
        QTask* gun = QTask_NewFn(owner_, AIStationaryGun_GetQTaskType(), &record);
        return gun;
    }
    // A target seen in full, at the yaw (left positive) and pitch in degrees, 20 m away.
    QTask* SeenTarget(float yaw, float pitch) {
        QTask* t = QTask_NewFn(nullptr, eTarget_, nullptr);
        refs_.push_back(QTask_NewQTaskRef(t));
        reinterpret_cast<Target*>(t)->eTeam = 2;
        const double d = 20 * kMetre;
        // Looking along +y with left positive means yaw 90 lands on -x. For example, yaw 0 and
        // pitch 30 gives (0, d cos 30, d sin 30).
        QObj_Get(t)->vPosition = {-d * std::cos(pitch * kDegree) * std::sin(yaw * kDegree),
                                  d * std::cos(pitch * kDegree) * std::cos(yaw * kDegree), d * std::sin(pitch * kDegree)};
        // The target is put straight into the owner's other-team list with its first visibility
        // slot set, so it counts as fully seen without any detection run.
        AIDetectionListItem* item = AIDetection_NewListItem(&Own()->tDetection, &Own()->tDetection.tOtherTeamList, t);
        item->aisVisible[0] = 1;
        return t;
    }
    void Lose(QTask* target) {
        AIDetection_DeleteListItem(AIDetection_GetListItemFromQTask(&Own()->tDetection, target));
    }
    // One RUN event per tick.
    static void Run(QTask* gun, int32_t ticks = 1) {
        for (int32_t i = 0; i < ticks; ++i) QTask_TriggerQTaskEventNoContext(gun, QTASK_EVENT_RUN);
    }
    static float Alpha(QTask* gun) { return AIStationaryGun_Get(gun)->fCurrentAlpha / kDegree; }
    static float Gamma(QTask* gun) { return AIStationaryGun_Get(gun)->fCurrentGamma / kDegree; }

    std::unique_ptr<WeaponDefs> defs_;
    QTaskType eOwner_ = QTASK_TYPE_UNDEFINED;
    QTaskType eTarget_ = QTASK_TYPE_UNDEFINED;
    QTask* owner_ = nullptr;
    int32_t networkID_ = 0;
    std::vector<QReference*> refs_;
};

TEST_F(AIStationaryGunTest, ATargetThirtyDegreesUpIsReachedInThreeTicksAndFiredOnTheThird) {
    QTask* gun = NewGun();
    SeenTarget(0, 30);
    std::vector<float> alphas;
    std::vector<int32_t> shots;
    for (int32_t tick = 0; tick < 3; ++tick) {
        Run(gun);
        alphas.push_back(Alpha(gun));
        shots.push_back(g_shots);
    }
    // Alpha moves 12 degrees a tick and stops on the target: 12, 24, then 30. After tick two the
    // error is still 6 degrees, so only the third tick fires.
    EXPECT_NEAR(alphas[0], 12, 1e-3);
    EXPECT_NEAR(alphas[1], 24, 1e-3);
    EXPECT_NEAR(alphas[2], 30, 1e-3);
    EXPECT_EQ(shots, (std::vector<int32_t>{0, 0, 1})) << "fires once the error is below 5 degrees";
    EXPECT_NEAR(Gamma(gun), 0, 1e-3);
    // The weapon handler takes its team from the detector.
    EXPECT_EQ(Weapon_GetTeam(AIStationaryGun_GetWeaponHandler(gun)), 1) << "the detector's team";
}

TEST_F(AIStationaryGunTest, ALostTargetHoldsTheAimForNinetyTicks) {
    QTask* gun = NewGun();
    QTask* target = SeenTarget(30, 0);
    // Three ticks bring gamma to 30: 12, 24, 30.
    Run(gun, 3);
    ASSERT_NEAR(Gamma(gun), 30, 1e-3);
    Lose(target);
    Run(gun, 90);
    EXPECT_NEAR(Gamma(gun), 30, 1e-3) << "held for 90 ticks";
    Run(gun);
    // After the 90-tick hold, one tick of 12 degrees back gives 30 - 12 = 18.
    EXPECT_NEAR(Gamma(gun), 18, 1e-3) << "the 91st turns back towards rest";
    const int32_t shots = g_shots;
    Run(gun, 5);
    EXPECT_EQ(g_shots, shots) << "no target, no shots";
}

TEST_F(AIStationaryGunTest, YawLimitsAndTheWayRound) {
    struct Case {
        float maxGamma;
        float startGamma;
        float targetYaw;
        std::vector<float> gammas;  // after each tick
        bool isFiring;
    };
    // First case: the target is at 120 against a 90 limit, so the gun stops 30 degrees off and
    // stays silent. Second case: -170 - 12 = -182 wraps to 178, then 170 is reached and the gun
    // fires. Third case: with the 180 cap it turns the other way, -170 + 12 = -158, then -146.
    const Case cases[] = {
        // Limited to 90: the gun rests at the limit, 30 degrees off, silent.
        {90, 0, 120, {12, 24, 36, 48, 60, 72, 84, 90, 90, 90}, false},
        // Above a full turn: from -170 to +170 through the back, 20 degrees.
        {400, -170, 170, {178, 170}, true},
        // The same with a limit: the long way, capped at 180.
        {180, -170, 170, {-158, -146}, false},
    };
    for (const Case& c : cases) {
        QTask* gun = NewGun(-90, 90, c.maxGamma);
        // The start yaw is written directly in radians, bypassing any turning.
        AIStationaryGun_Get(gun)->fCurrentGamma = c.startGamma * kDegree;
        SeenTarget(c.targetYaw, 0);
        g_shots = 0;
        for (size_t i = 0; i < c.gammas.size(); ++i) {
            Run(gun);
            EXPECT_NEAR(Gamma(gun), c.gammas[i], 1e-3) << "max gamma " << c.maxGamma << " tick " << i;
        }
        EXPECT_EQ(g_shots > 0, c.isFiring) << "max gamma " << c.maxGamma;
        // Each case removes its owner and nulls owner_ so the next NewGun starts fresh and
        // TearDown does not delete it twice.
        AIDetection_ClearDetection(&Own()->tDetection);
        QTask_Delete(owner_);
        owner_ = nullptr;
    }
}

TEST_F(AIStationaryGunTest, AClientTurnsButNeverPullsTheTrigger) {
    QTask* gun = NewGun();
    SeenTarget(0, 10);
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    // Multiplayer with a local network id of 3: the gun still aims, reaching 10 degrees within the
    // first 12-degree tick, but never fires.
    NetManager_SetLocalNetworkID(3);
    Run(gun, 5);
    EXPECT_NEAR(Alpha(gun), 10, 1e-3);
    EXPECT_EQ(g_shots, 0);
}

TEST_F(AIStationaryGunTest, SettingsAreConvertedIntoTheGunsOwnCopyOnEveryUpdate) {
    QTask* gun = NewGun(-10, 20, 90);
    for (int32_t update = 0; update < 2; ++update)
        QTask_TriggerQTaskEvent(gun, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    const AIStationaryGunParams& s = AIStationaryGun_Get(gun)->tSettings;
    // The owner's degrees are converted into the gun's own tSettings copy, so two updates still
    // give 90 degrees in radians rather than converting twice.
    EXPECT_NEAR(s.fMaxGamma, 90 * kDegree, 1e-6) << "converted once, not twice";
    EXPECT_NEAR(s.fMinAlpha, -10 * kDegree, 1e-6);
    // 360 degrees a second divided by 30 gives 12 degrees a tick.
    EXPECT_NEAR(s.fAlphaSpeed, 12 * kDegree, 1e-6) << "degrees a second to radians a tick";
    EXPECT_EQ(Own()->tParams.fMaxGamma, 90.0f) << "the owner's block stays in degrees";
    // The weapon's hit probability is the converted accuracy, 0.3.
    EXPECT_FLOAT_EQ(Weapon_GetWeaponHitProbability(AIStationaryGun_GetWeaponHandler(gun)), 0.3f);
    // Out-of-range accuracy is clamped, non-finite angles read as 0.
    Own()->tParams.fAccuracy = 4.0f;
    Own()->tParams.fMaxAlpha = NAN;
    QTask_TriggerQTaskEvent(gun, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    // An accuracy of 4 is clamped to 1, and a NaN alpha limit reads as 0.
    EXPECT_EQ(s.fAccuracy, 1.0f);
    EXPECT_EQ(s.fMaxAlpha, 0.0f);
}

// Degrees become radians as x * pi / 180, degrees a second radians a tick as
// x * pi / 180 / 30, divided in that order under the program's rounding; a
// product with the reciprocals lands one step off for most of these.
TEST_F(AIStationaryGunTest, SettingsConvertByDividingInTheirOwnOrder) {
    const struct {
        float degrees, radians, perTick;
    } rows[] = {
        {90, 0x1.921fb2p+0f, 0x1.acee9ap-5f},    {-90, -0x1.921fb2p+0f, -0x1.acee9ap-5f},
        {45, 0x1.921fb2p-1f, 0x1.acee9ap-6f},    {360, 0x1.921fb2p+2f, 0x1.acee9ap-3f},
        {-10, -0x1.657184p-3f, -0x1.7d45e2p-8f}, {30, 0x1.0c1522p-1f, 0x1.1df468p-6f},
        {12, 0x1.acee9ep-3f, 0x1.c9870ep-8f},
    };
    QTask* gun = NewGun();
    const AIStationaryGunParams& s = AIStationaryGun_Get(gun)->tSettings;
    for (const auto& r : rows) {
        AIStationaryGunParams& p = Own()->tParams;
        // All three angles and all three speeds take the same degrees, so one row checks every
        // conversion path with an exact comparison.
        p.fMinAlpha = p.fMaxAlpha = p.fMaxGamma = r.degrees;
        p.fAlphaSpeed = p.fGammaSpeed = p.fBetaSpeed = r.degrees;
        QTask_TriggerQTaskEvent(gun, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        for (const float angle : {s.fMinAlpha, s.fMaxAlpha, s.fMaxGamma}) EXPECT_EQ(angle, r.radians) << r.degrees;
        for (const float speed : {s.fAlphaSpeed, s.fGammaSpeed, s.fBetaSpeed}) EXPECT_EQ(speed, r.perTick) << r.degrees;
    }
}

TEST_F(AIStationaryGunTest, AGunWithoutSettingsOrDetectorStaysStill) {
    // Without settings the gun keeps zero angles and never fires, even though a target is seen,
    // and the test weapon is not enabled on it.
    QTask* gun = NewGun(-90, 90, 90, false);
    SeenTarget(30, 30);
    Run(gun, 5);
    EXPECT_EQ(Alpha(gun), 0.0f);
    EXPECT_EQ(Gamma(gun), 0.0f);
    EXPECT_EQ(g_shots, 0);
    EXPECT_EQ(Weapon_IsWeaponTypeEnabled(AIStationaryGun_GetWeaponHandler(gun), "WEAPON_ID_TESTMG"), 0)
        << "the default weapon, not the owner's";
}

// ---- Holders ----

class AIStationaryGunHolderTest : public AIStationaryGunTest {
protected:
    // The switch text is copied with its terminator into a Mem_Alloc buffer; a null leaves the
    // switch unset. The update event with loading 0 applies the view cone values set just above.
    QTask* NewHolder(const char* on) {
        QTask* h = QTask_NewFn(nullptr, AIStationaryGunHolder_GetQTaskType(), nullptr);
        refs_.push_back(QTask_NewQTaskRef(h));
        AIStationaryGunHolder* r = AIStationaryGunHolder_Get(h);
        if (on) {
            r->tOn.zSource = static_cast<char*>(Mem_Alloc(std::strlen(on) + 1));
            std::memcpy(r->tOn.zSource, on, std::strlen(on) + 1);
        }
        r->fViewConeLength = 100;
        r->fViewConeGamma = r->fViewConeAlpha = 60;
        int32_t loading = 0;
        QTask_TriggerQTaskEvent(h, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
        r->tDetection.nStaggerSlot = FlowClock_GetTicks() % 4;
        return h;
    }
    // Unlike SeenTarget, the enemy goes onto the global detection list, so a holder has to find it
    // through its own detection.
    QTask* Enemy(Real64x3 at) {
        QTask* t = QTask_NewFn(nullptr, eTarget_, nullptr);
        refs_.push_back(QTask_NewQTaskRef(t));
        reinterpret_cast<Target*>(t)->eTeam = 2;
        QObj_Get(t)->vPosition = at;
        AIDetection_AddQTaskToDetectionList(t);
        return t;
    }
};

TEST_F(AIStationaryGunHolderTest, OnlyAHolderSwitchedOnWatches) {
    // The enemy is 20 m along +y. The switches "1" and "0" and no switch at all are each run once.
    Enemy({0, 20 * kMetre, 0});
    QTask* never = NewHolder(nullptr);
    QTask* on = NewHolder("1");
    QTask* off = NewHolder("0");
    for (QTask* h : {never, on, off}) QTask_TriggerQTaskEventNoContext(h, QTASK_EVENT_RUN);
    EXPECT_EQ(AIDetection_GetFirstListItem(&AIStationaryGunHolder_Get(never)->tDetection), nullptr);
    EXPECT_EQ(AIDetection_GetFirstListItem(&AIStationaryGunHolder_Get(off)->tDetection), nullptr);
    AIDetectionListItem* item = AIDetection_GetFirstListItem(&AIStationaryGunHolder_Get(on)->tDetection);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(AIDetection_IsFullVisible(item), 1);
    // With no gun attached, the holder's eye stays at its own origin.
    EXPECT_EQ(AIStationaryGunHolder_Get(on)->tEye.vPosition.y, 0.0) << "without a gun it looks from its own place";
    EXPECT_EQ(QTaskList_GetCount(AIStationaryGunHolder_GetQTaskList()), 0u) << "no holder enters the map's list";
}

TEST_F(AIStationaryGunHolderTest, AHolderHandsItsGunTheSettingsAndItsWeaponHandler) {
    QTask* h = NewHolder("1");
    EXPECT_EQ(AIStationaryGunHolder_GetWeaponHandler(h), nullptr) << "no gun yet";
    AIStationaryGunHolder* r = AIStationaryGunHolder_Get(h);
    // The holder's defaults name a different weapon; the test swaps in the registered test id
    // before creating the gun.
    EXPECT_STREQ(r->tGun.zWeaponID, "WEAPON_ID_M2HB");
    EXPECT_STREQ(r->tGun.zBarrelModel, "700_02_1");
    std::strcpy(r->tGun.zWeaponID, "WEAPON_ID_TESTMG");
    ModelObjCreateRecord record{};
    record.zModelName = "";
    record.mOrientation = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    record.ptOwner = h;
    record.nAttachIndex = record.nBone = -1;
    QTask* gun = QTask_NewFn(h, AIStationaryGun_GetQTaskType(), &record);
    // A gun created under a holder takes the holder's tGun block as its owner settings and shares
    // its weapon handler with the holder.
    EXPECT_EQ(AIStationaryGun_Get(gun)->ptOwnerSettings, &r->tGun);
    EXPECT_EQ(AIStationaryGunHolder_GetWeaponHandler(h), AIStationaryGun_GetWeaponHandler(gun));
    r->tGun.fMaxGamma = 45;
    int32_t loading = 0;
    QTask_TriggerQTaskEvent(h, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
    QTask_TriggerQTaskEvent(h, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
    // Two updates still give 45 degrees converted once, and the holder's own value stays in
    // degrees.
    EXPECT_NEAR(AIStationaryGun_Get(gun)->tSettings.fMaxGamma, 45 * kDegree, 1e-6) << "a second update keeps the limits";
    EXPECT_EQ(r->tGun.fMaxGamma, 45.0f);
}

}  // namespace
