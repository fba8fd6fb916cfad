// The agent's eyes: the idle scan, the reaction delay, identification and
// confirmation, the line of fire through partial cover, friendly sightings,
// the target and aim memory and the target queries.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ai/humanai_fixture.h"
#include "common/weapon_defs.h"
#include "game/config.h"
#include "game/flow.h"
#include "level/level.h"
#include "humans/humanview.h"
#include "vehicles/missile.h"
#include "weapons/gunshot.h"
#include "weapons/weapon.h"

namespace {

using vaq2test::AgentFixture;
using vaq2test::WeaponDefs;

// Degrees to radians, as in the support tests.
constexpr double kDegree = REAL64_PI_NEAREST / 180.0;
// Bodies on this team count as enemies of the watcher.
constexpr int32_t kEnemyTeam = 1;

// Something that partly hides a target, with the resistance it answers.
struct Blocker {
    // The QTask comes first so a task pointer of this type can be cast to the whole struct.
    QTask tQTask;
    float fResistance;
};
// Handles the sight resistance event by writing this blocker's resistance into the float the
// context points at.
void* BlockerResistance(QTask* task, void* context) {
    *static_cast<float*>(context) = reinterpret_cast<Blocker*>(task)->fResistance;
    return nullptr;
}

class VisionTest : public AgentFixture {
protected:
    void SetUp() override {
        AgentFixture::SetUp();
        // Appended to the fixture's ranks so the agent's script ranks the sighting kinds; an
        // unranked kind would be dropped.
        for (int32_t k : {AIEVENT_ENEMYDETECTION, AIEVENT_ENEMYDETECTION_NO_LOF, AIEVENT_SEENSOMETHING,
                          AIEVENT_FRIENDLYDETECTION})
            ranks_.push_back(k);
        // Saved here and restored in TearDown, since cases change the active profile's difficulty.
        difficulty_ = Config_GetActivePlayerProfile()->eDifficulty;
        // A task type sized for Blocker that answers the sight resistance event.
        eBlocker_ = QTask_NewQTaskType("TestSightBlocker", sizeof(Blocker), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(eBlocker_, HumanAI_GetSightResistanceQTaskEvent(), BlockerResistance);
    }
    void TearDown() override {
        // Blockers are deleted before their type.
        for (QTask* t : blockers_) QTask_Delete(t);
        QTask_DeleteQTaskType(eBlocker_);
        Config_GetActivePlayerProfile()->eDifficulty = difficulty_;
        AgentFixture::TearDown();
    }

    // An agent past its creation run, at the position facing +y, with 60 m
    // cones and a distance factor of 1, whose detector never passes by itself.
    QTask* Watcher(Real64x3 at = {}) {
        QTask* agent = NewAgent(kAgentID, at);
        HumanAI* a = A(agent);
        // Cones of 45 by 50 and 45 by 80 degrees, both 60 m long, so every target placed in these
        // tests is within length.
        a->tPrimaryCone = HumanAIViewCone{45 * kDegree, 50 * kDegree, 60 * M};
        a->tSecondaryCone = HumanAIViewCone{45 * kDegree, 80 * kDegree, 60 * M};
        SetViewTuning(agent, 50.0, 60 * M, 80.0, 60 * M);
        a->tSettings.fDetectionTimeDistanceFactor = 1.0f;
        // The detector's stagger slot is set one past the current clock modulo 4; the tracking
        // test instead sets it to the current clock and adds the every-pass flag to get a pass.
        a->tDetection.nStaggerSlot = (FlowClock_GetTicks() + 1) % 4;
        // One tick runs the creation script, whose run is then cleared from runs_; the lost-target
        // counter restarts so aim memory counts from zero.
        Tick(agent);
        runs_.clear();
        a->nLostTargetCounter = 0;
        return agent;
    }
    QTask* Enemy(Real64x3 at) {
        QTask* e = Body(at, kEnemyTeam);
        // Full visibility, so only distance and the cases' own settings shape the reaction delay.
        Human_Get(e)->vVisibilityFactor = 1.0f;
        return e;
    }
    static Real64x3 Eye(QTask* body) {
        Real64x3 eye{};
        HumanView_GetOriginalViewPosition(&eye, body);
        return eye;
    }
    // The target's item as the engine leaves it once the eye was seen at the
    // tick; the point was last seen at lastSeen.
    static AIDetectionListItem* Seen(QTask* agent, QTask* target, int32_t firstSeen, Real64x3 lastSeen) {
        AIDetection* d = &A(agent)->tDetection;
        const bool isSame = Human_GetTeam(target) == Human_GetTeam(HumanAI_GetBody(agent));
        // The list follows the team compare: same team to the same-team list, else the other-team
        // list.
        AIDetectionListItem* item = AIDetection_NewListItem(d, isSame ? &d->tSameTeamList : &d->tOtherTeamList, target);
        // Only sample point 0 is marked in view and visible.
        item->aisInView[0] = item->aisVisible[0] = 1;
        item->isSeen = 1;
        item->nFirstSeenTick = firstSeen;
        item->vLastSeenPosition = lastSeen;
        return item;
    }
    // Runs the vision tick; the kind of the one sighting it sent, -1 none.
    static int32_t Sighting(QTask* agent) {
        // Events are cleared before and after, so the result holds only this detection pass, and
        // each sighting kind may appear at most once.
        HumanAI_RemoveEvents(agent);
        HumanAI_RunDetection(agent);
        int32_t kind = -1;
        for (int32_t k : {AIEVENT_ENEMYDETECTION, AIEVENT_ENEMYDETECTION_NO_LOF, AIEVENT_SEENSOMETHING}) {
            const int32_t n = List_Length(&A(agent)->atEventQueue[k]);
            EXPECT_LE(n, 1);
            if (n) kind = k;
        }
        HumanAI_RemoveEvents(agent);
        return kind;
    }
    QTask* NewBlocker(float resistance) {
        QTask* t = QTask_NewFn(nullptr, eBlocker_, nullptr);
        reinterpret_cast<Blocker*>(t)->fResistance = resistance;
        // Kept for TearDown to delete.
        blockers_.push_back(t);
        return t;
    }
    static void Hold(QTask* agent, WeaponType* type) {
        WeaponHandler* handler = Human_Get(HumanAI_GetBody(agent))->ptWeapon;
        ASSERT_NE(handler, nullptr);
        // A null type leaves the agent with no current weapon.
        handler->ptCurrent = type ? Weapon_GetWeaponTypeItemFromWeaponType(handler, type) : nullptr;
        if (type) {
            ASSERT_NE(handler->ptCurrent, nullptr);
        }
    }

    int32_t difficulty_ = 0;
    QTaskType eBlocker_ = QTASK_TYPE_UNDEFINED;
    std::vector<QTask*> blockers_;
};

// ---- Idle scan ----

TEST_F(VisionTest, TheIdleScanSweepsRightDownLeftUpThenRestsWithTheViewTrailing) {
    QTask* agent = NewAgent(kAgentID);
    HumanAI* a = A(agent);
    a->nScanPause = 0;
    ASSERT_TRUE(HumanAI_IsUseIdleViewConeRotation(agent)) << "an idle agent without a target scans";
    struct Turn {
        int32_t nTick;
        int32_t nAlpha, nGamma;  // target offsets, degrees
    };
    std::vector<Turn> turns;
    int32_t phase = a->nScanPhase;
    // Each change of scan phase is recorded with its tick and the new target offsets. Offsets move
    // one degree a tick: gamma 0 to 45 takes 45 ticks, alpha 0 to -10 ten more, gamma 45 to -45
    // ninety more and alpha -10 to 10 twenty more, giving the turns at 45, 55, 145 and 165.
    for (int32_t tick = 1; tick <= 420; ++tick) {
        HumanAI_UpdateIdleViewConeRotation(agent);
        if (tick <= 165) {
            // One degree a tick keeps the angle within a step of its target during the round.
            EXPECT_LE(std::fabs(a->fScanGamma - a->fScanTargetGamma), 1.01 * kDegree) << tick;
        }
        if (a->nScanPhase != phase)
            turns.push_back({tick, int32_t(std::lround(a->fScanTargetAlpha / kDegree)),
                             int32_t(std::lround(a->fScanTargetGamma / kDegree))});
        phase = a->nScanPhase;
        if (tick == 165) {
            EXPECT_EQ(a->nScanPause, HUMANAI_IDLE_SCAN_PAUSE) << "the round ends in a rest";
        }
        if (tick == 165 + 60) {
            EXPECT_EQ(a->fScanAlpha, 0.0f) << "while resting the view returns to the centre";
        }
    }
    // The last turn comes 240 ticks after the rest began.
    const std::vector<Turn> expected{{45, 0, 45}, {55, -10, 45}, {145, -10, -45}, {165, 10, -45}, {405, 10, 45}};
    ASSERT_EQ(turns.size(), expected.size());
    for (size_t i = 0; i < turns.size(); ++i) {
        EXPECT_EQ(turns[i].nTick, expected[i].nTick) << i;
        EXPECT_EQ(turns[i].nAlpha, expected[i].nAlpha) << i;
        EXPECT_EQ(turns[i].nGamma, expected[i].nGamma) << i;
    }
}

TEST_F(VisionTest, ARaisedWeaponStopsTheScanAndTheViewReturnsAStepATick) {
    QTask* agent = NewAgent(kAgentID);
    HumanAI* a = A(agent);
    a->nScanPause = 0;
    a->fScanGamma = float(5 * kDegree);
    a->fScanTargetGamma = float(45 * kDegree);
    // Setting the aim bit of the body's state signal stops the scan.
    Human_Get(HumanAI_GetBody(agent))->tState.bStateSignal |= HUMANAI_BODY_SIGNAL_AIM;
    EXPECT_FALSE(HumanAI_IsUseIdleViewConeRotation(agent));
    HumanAI_UpdateIdleViewConeRotation(agent);
    // Gamma moves 1 degree toward the centre, 5 to 4, while the sweep target stays.
    EXPECT_NEAR(a->fScanGamma, 4 * kDegree, 1e-5);
    EXPECT_NEAR(a->fScanTargetGamma, 45 * kDegree, 1e-5) << "the sweep waits where it was";
}

// ---- Vision tick ----

TEST_F(VisionTest, TheReactionDelayGrowsWithDistanceAndHidingAndIsCappedAtSixtyTicks) {
    struct Case {
        double fMetres;
        float fVisibility;
        int32_t nDifficulty;
        bool isAlerted, isReported;
        int32_t nDelay;
    } cases[] = {
        {30, 1.0f, 2, false, false, 60},  // 90 computed
        {15, 1.0f, 2, false, false, 45},  {15, 0.5f, 2, false, false, 60}, {12.5, 1.0f, 0, false, false, 48},
        {12.5, 1.0f, 1, false, false, 42},  {9.9, 0.0f, 0, false, false, 0},
        {30, 1.0f, 2, true, false, 0},  // an alerted agent trusts its eyes
        {30, 1.0f, 2, true, true, 60},  // but not a report
    };
    // At difficulty 2 the delay is 3 ticks a metre: 15 m gives 45 and 30 m gives 90, capped to 60;
    // halving visibility at 15 m also reaches the cap. Difficulty changes the rate: 12.5 m gives
    // 48 ticks at difficulty 0 and 42 at difficulty 1.
    QTask* agent = Watcher();
    QTask* enemy = Enemy({});
    const int32_t now = Level_GetTicks();
    for (const Case& c : cases) {
        const Real64x3 at{0, c.fMetres * M, 0};
        Place(enemy, at);
        Human_Get(enemy)->vVisibilityFactor = c.fVisibility;
        Config_GetActivePlayerProfile()->eDifficulty = c.nDifficulty;
        A(agent)->nFlags = c.isAlerted ? HUMANAI_FLAG_ALERTED : 0;
        // Each case is tried a tick before its delay runs out, giving a pending sighting, and
        // exactly at it, giving the detection; a zero delay has no earlier tick.
        for (int32_t early : {1, 0}) {
            if (c.nDelay == 0 && early) continue;
            HumanAI_ClearTargetList(agent);
            // The first-seen tick is placed so that now is one tick short of the delay, or equal
            // to it.
            AIDetectionListItem* item = Seen(agent, enemy, now - c.nDelay + early, at);
            item->isReported = c.isReported ? 1 : 0;
            EXPECT_EQ(Sighting(agent), early ? AIEVENT_SEENSOMETHING : AIEVENT_ENEMYDETECTION)
                << c.fMetres << " m, difficulty " << c.nDifficulty << (early ? ", a tick early" : "");
            EXPECT_EQ(item->isPending, early) << c.fMetres;
        }
    }
}

TEST_F(VisionTest, ATargetBeingIdentifiedIsAimedAtAndLosesItsSightingUnlessReported) {
    QTask* agent = Watcher();
    QTask* enemy = Enemy({0, 30 * M, 0});
    // Seen this very tick, so the reaction delay has not passed.
    AIDetectionListItem* item = Seen(agent, enemy, Level_GetTicks(), {0, 30 * M, 0});
    EXPECT_EQ(Sighting(agent), AIEVENT_SEENSOMETHING);
    EXPECT_TRUE(HumanAI_IsIdentifyingTarget(agent));
    EXPECT_EQ(A(agent)->vAimPosition.z, Eye(enemy).z) << "the seen point is aimed at";
    EXPECT_EQ(item->aisVisible[0], 0) << "a sighting not yet confirmed is forgotten";
    item->aisVisible[0] = 1;
    // Marked reported and moved 1 m aside: the sighting survives and the target position takes the
    // reported place.
    item->isReported = 1;
    item->vLastSeenPosition = {M, 30 * M, 0};
    EXPECT_EQ(Sighting(agent), AIEVENT_SEENSOMETHING);
    EXPECT_EQ(A(agent)->vTargetPosition.x, M) << "a reported target is where the report put it";
    EXPECT_EQ(item->aisVisible[0], 1);
}

TEST_F(VisionTest, WithinTwoAndAHalfMetresOfTheLastSeenPlaceTheTargetIsFullyVisible) {
    struct Case {
        Real64x3 tAgent;
        bool isSeen;
        Real64x3 tLastSeen;
        bool isVisible;
    } cases[] = {
        {{0, 0, 0}, true, {0, -2 * M, 0}, true},  // behind the agent and hidden
        {{0, 0, 0}, true, {0, -3 * M, 0}, false},
        {{0, 0, 0}, false, {}, true},  // never seen: measured to the world's origin
        {{50 * M, 0, 0}, false, {}, false},
    };
    QTask* agent = Watcher();
    QTask* enemy = Enemy({0, -2 * M, 0});
    QTask* wall = NewBlocker(100.0f);
    // Point 1 is hidden by a wall in each case. Last seen 2 m away is inside 2.5 m and 3 m is
    // outside; an unseen target is measured to the world's origin, so the agent at the origin
    // qualifies and the one 50 m aside does not.
    for (const Case& c : cases) {
        Place(HumanAI_GetBody(agent), c.tAgent);
        HumanAI_ClearTargetList(agent);
        AIDetectionListItem* item =
            AIDetection_NewListItem(&A(agent)->tDetection, &A(agent)->tDetection.tOtherTeamList, enemy);
        item->isSeen = c.isSeen;
        // Seen long ago, so no reaction delay holds the detection back.
        item->nFirstSeenTick = Level_GetTicks() - 1000;
        item->vLastSeenPosition = c.tLastSeen;
        item->aptBlocker[1] = wall;
        EXPECT_EQ(Sighting(agent), c.isVisible ? AIEVENT_ENEMYDETECTION : -1) << c.tLastSeen.y << " " << c.tAgent.x;
        for (int32_t i = 0; i < AIDETECTION_SAMPLE_POINTS; ++i) EXPECT_EQ(item->aisVisible[i], c.isVisible);
        // Full visibility also clears the blocker of point 1.
        EXPECT_EQ(item->aptBlocker[1], c.isVisible ? nullptr : wall);
    }
}

TEST_F(VisionTest, TheLineOfFireDependsOnTheWeaponAndWhatHidesTheTarget) {
    WeaponDefs defs;
    WeaponType* rifle = defs.AddWeapon("WEAPON_ID_TEST_RIFLE", "rifle", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
    QTask* rifleGun = WeaponDefs::SetGun(rifle, 0, 100.0f);
    ASSERT_NE(rifleGun, nullptr);
    // The rifle fires gun shots; updating the gun resolves its projectile parameters, whose
    // penetration power is then set to 2.
    WeaponDefs::SetInt(rifleGun, "Projectile TaskType", int32_t(GunShot_GetQTaskType()));
    WeaponDefs::Update(rifleGun);
    QTask* bullets = QReference_GetQTask(reinterpret_cast<Gun*>(rifleGun)->ptProjectileParameters);
    ASSERT_NE(bullets, nullptr);
    reinterpret_cast<GunShotParameters*>(bullets)->fPenetrationPower = 2.0f;
    WeaponType* launcher =
        defs.AddWeapon("WEAPON_ID_TEST_LAUNCHER", "launcher", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN);
    // The launcher fires missiles instead of gun shots.
    reinterpret_cast<Gun*>(WeaponDefs::SetGun(launcher, 0, 100.0f))->eProjectileType = int32_t(Missile_GetQTaskType());
    WeaponType* knife = defs.AddWeapon("WEAPON_ID_TEST_KNIFE", "knife", WEAPONCATEGORY_KNIFE, WEAPONTYPE_KNIFE);

    QTask* agent = Watcher();
    QTask* enemy = Enemy({0, 5 * M, 0});
    QTask* glass = NewBlocker(0.5f);
    QTask* foliage = NewBlocker(5.0f);
    struct Case {
        WeaponType* ptWeapon;
        QTask* ptBlocker;
        int32_t eEvent;
    } cases[] = {
        {rifle, glass, AIEVENT_ENEMYDETECTION},    {rifle, foliage, AIEVENT_ENEMYDETECTION_NO_LOF},
        {rifle, nullptr, AIEVENT_ENEMYDETECTION},  {launcher, glass, AIEVENT_ENEMYDETECTION_NO_LOF},
        {knife, foliage, AIEVENT_ENEMYDETECTION},  {nullptr, foliage, AIEVENT_ENEMYDETECTION},
    };
    // A rifle of penetration 2 shoots through glass of resistance 0.5 but not foliage of 5, and
    // clear sight passes; the launcher's missile is stopped even by glass; a knife or no weapon
    // ignores what hides the target.
    for (const Case& c : cases) {
        Hold(agent, c.ptWeapon);
        HumanAI_ClearTargetList(agent);
        // Reset each case; a clear line of fire sets it, while a blocked one leaves it at zero and
        // forgets the visible point.
        A(agent)->nIgnoreVisibilityFactorTimer = 0;
        AIDetectionListItem* item = Seen(agent, enemy, Level_GetTicks(), {0, 5 * M, 0});
        item->aptBlocker[0] = c.ptBlocker;
        const char* name = c.ptWeapon ? c.ptWeapon->zName : "none";
        EXPECT_EQ(Sighting(agent), c.eEvent) << name;
        const bool isClear = c.eEvent == AIEVENT_ENEMYDETECTION;
        EXPECT_EQ(A(agent)->nIgnoreVisibilityFactorTimer, isClear ? HUMANAI_IGNORE_VISIBILITY_TICKS : 0) << name;
        EXPECT_EQ(item->aisVisible[0], isClear) << name;
    }
}

TEST_F(VisionTest, TheEngineSightingOfAnEnemyAheadIsConfirmedAndTracked) {
    QTask* agent = Watcher();
    QTask* enemy = Enemy({0, 5 * M, 0});
    // Puts this call on the detector's stagger slot and forces a full pass, so the engine samples
    // the enemy itself instead of a hand-made item.
    A(agent)->tDetection.nStaggerSlot = FlowClock_GetTicks() % 4;
    A(agent)->tDetection.bFlags |= AIDETECTION_FLAG_EVERY_PASS;
    EXPECT_EQ(Sighting(agent), AIEVENT_ENEMYDETECTION);
    EXPECT_EQ(HumanAI_GetTargetQTask(agent, 1), enemy);
    const Real64x3 eye = Eye(enemy);
    EXPECT_EQ(A(agent)->vTargetPosition.z, eye.z);
    EXPECT_EQ(A(agent)->vAimPosition.y, eye.y);
    EXPECT_FALSE(HumanAI_IsUseIdleViewConeRotation(agent)) << "a seen target stops the scan";
}

TEST_F(VisionTest, ADeadTeamMateInSightIsReportedAndALivingOneIsNot) {
    QTask* agent = Watcher();
    // Bodies made with no team argument share the watcher's team, as the friendly sighting shows.
    QTask* dead = Body({0, 5 * M, 0});
    Human_Get(dead)->isDead = 1;
    QTask* alive = Body({M, 5 * M, 0});
    Seen(agent, dead, Level_GetTicks(), {0, 5 * M, 0});
    Seen(agent, alive, Level_GetTicks(), {M, 5 * M, 0});
    HumanAI_RunDetection(agent);
    const List& queue = A(agent)->atEventQueue[AIEVENT_FRIENDLYDETECTION];
    ASSERT_EQ(List_Length(&queue), 1);
    const auto* e = reinterpret_cast<const HumanAIEvent*>(List_First(&queue));
    // The event's source is held as a reference, read back through QReference_GetQTask.
    EXPECT_EQ(QReference_GetQTask(e->ptSource), dead);
    EXPECT_EQ(e->vPosition.y, 5 * M);
}

TEST_F(VisionTest, WithoutTargetOrSquadMemoryTheAimIsForgottenAfterThreeHundredTicks) {
    QTask* agent = Watcher();
    HumanAI* a = A(agent);
    const Real64x3 where{M, 2 * M, 0};
    for (bool isAiming : {false, true}) {
        a->vAimPosition = a->vTargetPosition = where;
        a->nLostTargetCounter = 0;
        a->avChannel[HUMANAI_CHANNEL_AIM] = isAiming ? 1.0f : 0.0f;
        // For HUMANAI_TARGET_MEMORY_TICKS passes the aim holds; the pass after them clears aim and
        // target unless the aim channel is raised.
        for (int32_t i = 0; i < HUMANAI_TARGET_MEMORY_TICKS; ++i) HumanAI_RunDetection(agent);
        EXPECT_EQ(a->vAimPosition.y, where.y);
        HumanAI_RunDetection(agent);
        EXPECT_EQ(a->vAimPosition.y, isAiming ? where.y : 0.0) << "a raised weapon keeps the aim";
        EXPECT_EQ(a->vTargetPosition.x, isAiming ? where.x : 0.0);
    }
    a->avChannel[HUMANAI_CHANNEL_AIM] = 0.0f;
}

// ---- Target queries ----

TEST_F(VisionTest, AmongEnemiesAsNearTheOneHeldFirstIsTheTarget) {
    // Held in the order b, a, c: a and b as near, c nearer but hidden.
    QTask* agent = Watcher();
    // a and b are both 5 m away, 3 by 4; c is 2 m ahead.
    QTask* a = Enemy({-3 * M, 4 * M, 0});
    QTask* b = Enemy({3 * M, 4 * M, 0});
    QTask* c = Enemy({0, 2 * M, 0});
    Seen(agent, b, 0, {3 * M, 4 * M, 0});
    Seen(agent, a, 0, {-3 * M, 4 * M, 0});
    Seen(agent, c, 0, {0, 2 * M, 0})->aisVisible[0] = 0;
    // The visible-only query and the any query both take b: visible targets come first and the tie
    // goes to the first held.
    EXPECT_EQ(HumanAI_GetTargetQTask(agent, 1), b);
    EXPECT_EQ(HumanAI_GetTargetQTask(agent, 0), b);
    AIDetection_GetListItemFromQTask(&A(agent)->tDetection, b)->aisVisible[0] = 0;
    EXPECT_EQ(HumanAI_GetTargetQTask(agent, 1), a);
    AIDetection_GetListItemFromQTask(&A(agent)->tDetection, a)->aisVisible[0] = 0;
    EXPECT_EQ(HumanAI_GetTargetQTask(agent, 1), nullptr);
    EXPECT_EQ(HumanAI_GetTargetQTask(agent, 0), c) << "none visible: the nearest of all";
    Human_Get(c)->isDead = 1;
    EXPECT_EQ(HumanAI_GetTargetQTask(agent, 0), b) << "the dead are passed over; the tie goes to the first held";
}

TEST_F(VisionTest, TheTargetIsTheNearestVisibleLivingEnemyElseTheNearestOfAll) {
    QTask* agent = Watcher();
    QTask* nearHidden = Enemy({0, 10 * M, 0});
    QTask* farSeen = Enemy({0, 20 * M, 0});
    // The nearest is dead and the middle one hidden, so only the farthest is a visible living
    // target.
    QTask* nearDead = Enemy({0, 5 * M, 0});
    Human_Get(nearDead)->isDead = 1;
    Seen(agent, nearDead, 0, {0, 5 * M, 0});
    Seen(agent, nearHidden, 0, {0, 10 * M, 0})->aisVisible[0] = 0;
    Seen(agent, farSeen, 0, {0, 20 * M, 0});
    EXPECT_EQ(HumanAI_GetTargetQTask(agent, 1), farSeen);
    EXPECT_EQ(HumanAI_GetTargetQTask(agent, 0), farSeen) << "a visible target comes first";
    EXPECT_EQ(HumanAI_GetNumberOfVisibleTargets(agent), 1);
    EXPECT_TRUE(HumanAI_QTaskIsVisibleTarget(agent, farSeen));
    EXPECT_FALSE(HumanAI_QTaskIsVisibleTarget(agent, nearHidden));
    AIDetection_GetListItemFromQTask(&A(agent)->tDetection, farSeen)->aisVisible[0] = 0;
    EXPECT_EQ(HumanAI_GetTargetQTask(agent, 1), nullptr);
    EXPECT_EQ(HumanAI_GetTargetQTask(agent, 0), nearHidden);
    // GetTargetPosition gives the target position while a target is held and the aim position once
    // the list is empty.
    A(agent)->vTargetPosition = {1, 0, 0};
    A(agent)->vAimPosition = {2, 0, 0};
    Real64x3 p;
    HumanAI_GetTargetPosition(&p, agent);
    EXPECT_EQ(p.x, 1) << "with a target, the target position";
    HumanAI_ClearTargetList(agent);
    HumanAI_GetTargetPosition(&p, agent);
    EXPECT_EQ(p.x, 2) << "without one, the aim position";
}

// Whether a target is named, asked without weighing distances, answers as
// the target query does: visible and living first, else any living one.
TEST_F(VisionTest, WhetherATargetIsNamedAgreesWithTheTargetQuery) {
    const struct {
        bool isVisible, isDead, isGone;
        int32_t visibleOnly, any;  // the answers expected
    } cases[] = {
        {false, false, false, 0, 1},  // hidden and living
        {true, false, false, 1, 1},   // seen and living
        {true, true, false, 0, 0},    // seen but dead
        {false, true, false, 0, 0},   // hidden and dead
        {true, false, true, 0, 0},    // its body is gone
    };
    QTask* agent = Watcher();
    EXPECT_EQ(HumanAI_HasTargetQTask(agent, 1), 0) << "nothing held";
    EXPECT_EQ(HumanAI_HasTargetQTask(agent, 0), 0) << "nothing held";
    for (const auto& c : cases) {
        HumanAI_ClearTargetList(agent);
        QTask* enemy = Enemy({0, 10 * M, 0});
        Seen(agent, enemy, 0, {0, 10 * M, 0})->aisVisible[0] = c.isVisible ? 1 : 0;
        Human_Get(enemy)->isDead = c.isDead ? 1 : 0;
        // Deleting the body leaves the held item, which then names no target in either query.
        if (c.isGone) QTask_Delete(enemy);
        for (int32_t visibleOnly : {1, 0}) {
            const int32_t expected = visibleOnly ? c.visibleOnly : c.any;
            EXPECT_EQ(HumanAI_HasTargetQTask(agent, visibleOnly), expected)
                << c.isVisible << c.isDead << c.isGone << " visible only " << visibleOnly;
            EXPECT_EQ(HumanAI_GetTargetQTask(agent, visibleOnly) != nullptr, expected != 0)
                << c.isVisible << c.isDead << c.isGone << " visible only " << visibleOnly;
        }
    }
    // A dead one seen and a living one hidden: a target only when any will do.
    HumanAI_ClearTargetList(agent);
    QTask* dead = Enemy({0, 5 * M, 0});
    QTask* hidden = Enemy({0, 20 * M, 0});
    Human_Get(dead)->isDead = 1;
    Seen(agent, dead, 0, {0, 5 * M, 0});
    Seen(agent, hidden, 0, {0, 20 * M, 0})->aisVisible[0] = 0;
    EXPECT_EQ(HumanAI_HasTargetQTask(agent, 1), 0);
    EXPECT_EQ(HumanAI_HasTargetQTask(agent, 0), 1);
    EXPECT_EQ(HumanAI_GetTargetQTask(agent, 0), hidden);
}

TEST_F(VisionTest, OnlyAVisiblePointInsideTheFirstConeCountsAsPrimaryView) {
    QTask* agent = Watcher();
    QTask* ahead = Enemy({0, 10 * M, 0});
    AIDetectionListItem* item = Seen(agent, ahead, 0, {0, 10 * M, 0});
    HumanAI_RunDetection(agent);
    EXPECT_TRUE(HumanAI_IsTargetVisibleInPrimaryView(agent));
    Place(ahead, {17.4 * M, 10 * M, 0});  // 60 degrees aside: only the wide second cone holds it
    // Marked visible again so only the point's place in the cones decides.
    item->aisVisible[0] = 1;
    EXPECT_FALSE(HumanAI_IsTargetVisibleInPrimaryView(agent));
    EXPECT_EQ(A(agent)->tDetectionView.nFlags & AIDETECTION_VIEW_CONE2, AIDETECTION_VIEW_CONE2)
        << "the second cone stays on for the engine";
}

TEST_F(VisionTest, TheDetectionDelayIsTenMetresPerSecondTimesTheFactor) {
    QTask* agent = Watcher();
    A(agent)->tSettings.fDetectionTimeDistanceFactor = 1.5f;
    const Real64x3 at{0, 20 * M, 0};
    // 20 m at 10 m a second is 2 s, and times 1.5 it is 3 s, 90 ticks, which puts 30 ticks in a
    // second.
    EXPECT_EQ(HumanAI_GetDelayFromDetectionTimeDistanceFactor(agent, &at), 90);
    FireTypeAmmoInfo ammo{};
    ammo.nRoundsPerClip = 30;
    ammo.nClip = 26;
    // 26 of 30 rounds is about 86.7 percent, below 90; 27 of 30 is exactly 90, not below.
    EXPECT_TRUE(HumanAI_IsLessThanPercentageAmmoLeftInWeapon(90, &ammo));
    ammo.nClip = 27;
    EXPECT_FALSE(HumanAI_IsLessThanPercentageAmmoLeftInWeapon(90, &ammo));
}

}  // namespace
