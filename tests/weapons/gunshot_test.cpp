// The bullet queue of a weapon handler's GunShot, what a listener hears of it,
// and the trace of each bullet through walls and ground.
#include "weapons/gunshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "common/chain_fixture.h"
#include "level/gamematerial.h"
#include "level/level.h"
#include "humans/human.h"
#include "models/modelobj.h"
#include "weapons/bullet_fixture.h"
#include "weapons/explosion0.h"
#include "weapons/gunshoteffect.h"
#include "common/units.h"

namespace {


// Works on a bare bullet queue with no parent and no handler, filled directly through
// GunShot_AddInstant and never run.
class GunShotTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        shot_ = GunShot_New(nullptr, nullptr);
        ASSERT_NE(shot_, nullptr);
    }
    void TearDown() override {
        QTask_Delete(&shot_->tQTask);
        ChainFixture::TearDown();
    }
    // A bullet from the point along +x for the metres.
    void Add(Real64x3 start, float metres) {
        const Real32x3 along{1.0f, 0.0f, 0.0f};
        // Damage factor and penetration are both 1; the two null pointers leave the optional data
        // out.
        GunShot_AddInstant(shot_, &start, &along, metres, 1.0f, 1.0f, nullptr, nullptr);
    }
    GunShot* shot_ = nullptr;
};

TEST_F(GunShotTest, FifteenBulletsATickAreKept) {
    // The bullets start 1 m apart on y. The 16th goes past GUNSHOT_MAX_PENDING and is not kept.
    for (int32_t i = 0; i < 16; ++i) Add(Real64x3{0, double(i) * M, 0}, 100.0f);
    EXPECT_EQ(shot_->nPending, GUNSHOT_MAX_PENDING) << "the 16th is dropped";
    EXPECT_EQ(shot_->aptOrder[14]->vStart.y, 14 * M);
    // The length is stored as metres times 4096.
    EXPECT_FLOAT_EQ(shot_->aptOrder[0]->fLength, 100.0f * 4096.0f);
    GunShot_ClearInstantItems(shot_);
    EXPECT_EQ(shot_->nPending, 0);
    Add(Real64x3{}, 1.0f);
    // After clearing, the next bullet reuses the first item slot, so the order array points at
    // atItem[0] again.
    EXPECT_EQ(shot_->aptOrder[0], &shot_->atItem[0]) << "cleared slots are free again";
    // A request above GUNSHOT_MAX_PENETRATIONS is clamped to it.
    GunShot_SetMaxPenetrations(shot_, 60);
    EXPECT_EQ(shot_->nMaxPenetrations, GUNSHOT_MAX_PENETRATIONS);
    // The effects switch is global, so it is set back on before the test ends.
    GunShot_EnableGunShotEffects(0);
    EXPECT_EQ(GunShot_IsGunShotEffectsEnabled(), 0);
    GunShot_EnableGunShotEffects(1);
    EXPECT_EQ(GunShot_IsGunShotEffectsEnabled(), 1);
}

TEST_F(GunShotTest, AListenerHearsWhereABulletPassesWithinTwoMetres) {
    Add(Real64x3{0, 0, 0}, 100.0f);
    // A listener hears the point of the bullet's path nearest to it, clamped to the segment, when
    // that point is within two metres. Beside the muzzle, (−1, 0.5) clamps to the start. Beside
    // the end, (101, 0, 1) is about 1.41 m from the end point. Beyond the end, it is 10 m off.
    const struct {
        const char* name;
        Real64x3 listener;
        int32_t nPoints;
        Real64x3 heard;
    } rows[] = {
        {"1 m from the path", {50 * M, 1 * M, 0}, 1, {50 * M, 0, 0}},
        {"3 m from the path", {50 * M, 3 * M, 0}, 0, {}},
        {"beside the muzzle", {-1 * M, 0.5 * M, 0}, 1, {0, 0, 0}},
        {"beside the end", {101 * M, 0, 1 * M}, 1, {100 * M, 0, 0}},
        {"beyond the end", {110 * M, 0, 0}, 0, {}},
    };
    for (const auto& row : rows) {
        Real64x3 out[4];
        ASSERT_EQ(GunShot_FindHearableIntersections(out, 4, shot_, &row.listener), row.nPoints) << row.name;
        if (row.nPoints == 0) continue;
        EXPECT_NEAR(out[0].x, row.heard.x, 1e-6) << row.name;
        EXPECT_NEAR(out[0].y, row.heard.y, 1e-6) << row.name;
        EXPECT_NEAR(out[0].z, row.heard.z, 1e-6) << row.name;
    }
    // A second bullet 1 m over puts the listener 0.5 m from both paths.
    Add(Real64x3{0, 1 * M, 0}, 100.0f);
    Real64x3 out[2];
    const Real64x3 listener{50 * M, 0.5 * M, 0};
    EXPECT_EQ(GunShot_FindHearableIntersections(out, 2, shot_, &listener), 2) << "one point per bullet";
    // Given room for one point, only one is written even though two bullets pass.
    EXPECT_EQ(GunShot_FindHearableIntersections(out, 1, shot_, &listener), 1) << "at most the maximum";
}

// A start, direction or length that is not finite is refused, so nothing is queued.
TEST_F(GunShotTest, ABulletThatGoesNowhereIsNotQueued) {
    const double nan = std::nan("");
    const struct {
        Real64x3 start;
        Real32x3 direction;
        float metres;
    } rows[] = {
        {{nan, 0, 0}, {1, 0, 0}, 10.0f},
        {{0, 0, 0}, {1, INFINITY, 0}, 10.0f},
        {{0, 0, 0}, {1, 0, 0}, NAN},
    };
    for (const auto& row : rows)
        GunShot_AddInstant(shot_, &row.start, &row.direction, row.metres, 1.0f, 1.0f, nullptr, nullptr);
    EXPECT_EQ(shot_->nPending, 0);
}

using vaq2test::kMetre;
using vaq2test::Log;

// Fire and Run come from the bullet fixture. Fire queues a bullet on shot_ along +x, and Run
// traces the queue.
class BulletTraceTest : public vaq2test::BulletTest {};

// Power starts at 1 and each surface of brick takes 0.4. After the first wall's entry 0.6 is left,
// after its exit 0.2, and the second wall's entry would leave −0.2. That last record is not a
// pass-through, and the bullet stops there.
TEST_F(BulletTraceTest, APenetratingBulletLosesPowerInEverySurfaceAndStopsWhenItIsSpent) {
    GameMaterial* brick = Material(0, 0.4f);
    QTask* first = Wall(10 * kMetre, 10.2 * kMetre, brick);
    QTask* second = Wall(20 * kMetre, 20.2 * kMetre, brick);
    Fire({0, 0, 0}, 100.0f);
    Run();
    ASSERT_EQ(Log().atHits.size(), 2u) << "entries only; the exit face sends nothing";
    EXPECT_EQ(Log().atHits[0].ptWall, first);
    // Damage loses 0.3 over the 100 m range, so the first wall at 10 m takes 1 − 0.03 = 0.97.
    EXPECT_NEAR(Log().atHits[0].fDamage, 1.0 - 0.3 * 10 / 100, 1e-5);
    EXPECT_NEAR(Log().atHits[0].vLine.x, 100 * kMetre, 1e-2) << "the bullet's end minus the segment's start";
    EXPECT_EQ(Log().atHits[0].ptShooter, owner_) << "no operator: the handler's owner";
    EXPECT_EQ(Log().atHits[1].ptWall, second);
    // The second hit is scaled by the 0.2 power left, at 20 m: 0.2 × 0.94 = 0.188.
    EXPECT_NEAR(Log().atHits[1].fDamage, 0.2 * (1.0 - 0.3 * 20 / 100), 1e-4);
    // The second trace starts just past the first wall's exit at 10.2 m, so the line is shorter by
    // that and a small step.
    EXPECT_NEAR(Log().atHits[1].vLine.x, (100 - 10.2 - 0.01) * kMetre, 0.1);
    const struct {
        int32_t isWentThrough;
        float p;
        float directionX;
    } records[] = {{1, 0.6f, -1.0f}, {1, 0.2f, 1.0f}, {0, -0.2f, -1.0f}};
    ASSERT_EQ(Log().atEffects.size(), std::size(records));
    for (size_t i = 0; i < std::size(records); ++i) {
        EXPECT_EQ(Log().atEffects[i].isWentThrough, records[i].isWentThrough) << i;
        EXPECT_NEAR(Log().atEffects[i].fPenetration, records[i].p, 1e-5) << i;
        // Entry records face back along the bullet (−1), and the exit record faces along it (+1).
        EXPECT_FLOAT_EQ(Log().atEffects[i].vDirection.x, records[i].directionX) << i << ": ricochet at entry";
    }
    // Running the queue empties it.
    EXPECT_EQ(shot_->nPending, 0) << "the run clears the queue";
}

TEST_F(BulletTraceTest, DamageFallsToSevenTenthsOverTheRange) {
    // Damage is the factor times (1 − 0.3 × distance / range). A wall at 5 m of 10 m gives 0.85. A
    // wall at 50 m of 100 m with factor 0.5 gives 0.5 × 0.85 = 0.425. A wall at the muzzle keeps
    // the full factor.
    const struct {
        double wallAt;  // metres
        float metres, factor;
        float damage;
    } rows[] = {
        {10, 10, 1.0f, 0.7f}, {5, 10, 1.0f, 0.85f}, {0.001, 10, 2.0f, 2.0f}, {50, 100, 0.5f, 0.425f},
    };
    for (const auto& row : rows) {
        Log().atHits.clear();
        // A penetration cost of 5 stops each bullet at the entry, so one hit per row.
        QTask* wall = Wall(row.wallAt * kMetre, (row.wallAt + 1) * kMetre, Material(0, 5.0f));
        Fire({0, 0, 0}, row.metres, row.factor);
        Run();
        ASSERT_EQ(Log().atHits.size(), 1u) << row.wallAt;
        EXPECT_NEAR(Log().atHits[0].fDamage, row.damage, 1e-4) << row.wallAt;
        // Each row's wall is removed from the world and the fixture's list so that the next row
        // hits only its own wall.
        World_RemoveDynCubeObj(world_, wall);
        walls_.pop_back();
    }
}

TEST_F(BulletTraceTest, TheGroundStopsABulletUnlessTheTracesLeaveItOut) {
    QTask* ground = Ground(10 * kMetre, 10.2 * kMetre, Material(0, 0.0f));
    QTask* wall = Wall(20 * kMetre, 20.2 * kMetre, Material(1, 0.0f));
    // The fourth argument is the bullet's penetration power. At 50 it would go through any of
    // these surfaces if the ground did not stop it.
    Fire({0, 0, 0}, 100.0f, 1.0f, 50.0f);
    Run();
    ASSERT_EQ(Log().atHits.size(), 1u) << "stopped after the ground's entry, whatever its penetration";
    EXPECT_EQ(Log().atHits[0].ptWall, ground);
    ASSERT_EQ(Log().atEffects.size(), 1u) << "the entry's record is still made";

    Log() = vaq2test::BulletLog{};
    // With terrain left out of the traces, the same bullet passes the ground and reaches the wall
    // behind it.
    GunShot_SetFlags(shot_, GUNSHOT_NO_TERRAIN);
    Fire({0, 0, 0}, 100.0f, 1.0f, 50.0f);
    Run();
    ASSERT_EQ(Log().atHits.size(), 1u);
    EXPECT_EQ(Log().atHits[0].ptWall, wall) << "under the hill";
}

TEST_F(BulletTraceTest, ABulletRecordsAtMostItsMaximumOfSurfaces) {
    GameMaterial* paper = Material(0, 0.0f);
    std::vector<QTask*> walls;
    // Six zero-cost walls give twelve surfaces, an entry and an exit each.
    for (int32_t i = 0; i < 6; ++i) walls.push_back(Wall((10 + 2 * i) * kMetre, (10.5 + 2 * i) * kMetre, paper));
    // With a maximum of 10, ten surfaces are recorded and the 11th, an entry, still takes its hit:
    // 6 hits. With 3, the fourth surface is an exit, so only 2 hits. A maximum of 50 is clamped to
    // GUNSHOT_MAX_PENETRATIONS and still records all 12.
    const struct {
        int32_t maximum;
        size_t hits, records;
    } rows[] = {{10, 6, 10}, {3, 2, 3}, {50, 6, 12}};
    for (const auto& row : rows) {
        Log() = vaq2test::BulletLog{};
        GunShot_SetMaxPenetrations(shot_, row.maximum);
        Fire({0, 0, 0}, 100.0f);
        Run();
        // The surface past the maximum still takes its hit when it is an entry.
        EXPECT_EQ(Log().atHits.size(), row.hits) << row.maximum;
        EXPECT_EQ(Log().atEffects.size(), row.records) << row.maximum;
    }
}

// The 16th bullet never enters the queue, so only 15 hits reach the wall.
TEST_F(BulletTraceTest, SixteenBulletsInATickTraceFifteen) {
    Wall(10 * kMetre, 11 * kMetre, Material(0, 5.0f));
    for (int32_t i = 0; i < 16; ++i) Fire({0, 0, 0}, 100.0f);
    Run();
    EXPECT_EQ(Log().atHits.size(), 15u);
}

TEST_F(BulletTraceTest, ABulletWithoutPenetrationIsNotTracedAndEffectsCanBeSwitchedOff) {
    Wall(10 * kMetre, 11 * kMetre, Material(0, 5.0f));
    // With a penetration power of 0, the bullet is skipped entirely.
    Fire({0, 0, 0}, 100.0f, 1.0f, 0.0f);
    Run();
    EXPECT_TRUE(Log().atHits.empty());
    // With effects off, the hit and its damage remain, but no effect records are made.
    GunShot_EnableGunShotEffects(0);
    Fire({0, 0, 0}, 100.0f);
    Run();
    EXPECT_EQ(Log().atHits.size(), 1u) << "the damage is the same";
    EXPECT_TRUE(Log().atEffects.empty());
}

TEST_F(BulletTraceTest, AnImpactTellsTheAgentsWhereItStruck) {
    // The handler's team is carried into the impact event.
    Weapon_SetTeam(handler_, 2);
    Wall(10 * kMetre, 11 * kMetre, Material(0, 5.0f));
    Fire({0, 0, 0}, 100.0f);
    Run();
    ASSERT_FALSE(Log().atAIEvents.empty());
    const HumanAIEventInfo& e = Log().atAIEvents[0].second;
    EXPECT_EQ(e.eType, AIEVENT_BULLETIMPACT);
    EXPECT_EQ(e.iTeam, 2);
    EXPECT_EQ(e.nFlags, 0x402);
    EXPECT_FLOAT_EQ(e.fRange, 40960.0f);
    // The event's direction points from the impact back towards the shooter.
    EXPECT_FLOAT_EQ(e.vDirection.x, -1.0f) << "back along the bullet";
}

TEST_F(BulletTraceTest, EveryBulletMeetsItsOwnShootersTime) {
    Wall(10 * kMetre, 10.2 * kMetre, Material(0, 0.4f));
    // The last argument is the shooter's time stamp. The three bullets are traced in queue order,
    // each under its own stamp.
    Fire({0, 0, 0}, 100.0f, 1.0f, 1.0f, 1000);
    Fire({0, 0, 0}, 100.0f, 1.0f, 1.0f, 2000);
    Fire({0, 0, 0}, 100.0f, 1.0f, 1.0f, 0);
    Run();
    std::vector<int32_t> seen;
    // Runs of equal stamps are folded together, since each bullet traces at least its entry and
    // exit.
    for (int32_t stamp : Log().anStampAtTrace)
        if (seen.empty() || seen.back() != stamp) seen.push_back(stamp);
    EXPECT_EQ(seen, (std::vector<int32_t>{1000, 2000, 0}));
    EXPECT_GE(Log().anStampAtTrace.size(), 6u) << "entry and exit of each bullet";
    // The stamp is reset once the run is over.
    EXPECT_EQ(Human_GetFireTimeStamp(), 0) << "cleared after the run";
}

// Three bullets through two half-cost walls would log several hits. Deleting the owner on the
// first hit must end the run, and the stamp must still be cleared.
TEST_F(BulletTraceTest, AnOwnerDeletedByItsFirstHitEndsTheRun) {
    Wall(10 * kMetre, 11 * kMetre, Material(0, 0.5f));
    Wall(20 * kMetre, 21 * kMetre, Material(0, 0.5f));
    for (int32_t i = 0; i < 3; ++i) Fire({0, 0, 0}, 100.0f);
    Log().ptDeleteOnHit = owner_;
    Run();
    EXPECT_EQ(Log().atHits.size(), 1u);
    EXPECT_EQ(Human_GetFireTimeStamp(), 0);
}

TEST_F(BulletTraceTest, AnAgentHearsTheBulletsThatPassItsBodyClose) {
    QTask* body = QTask_NewFn(root_, Human_GetQTaskType(), nullptr);
    ASSERT_NE(body, nullptr);
    // The agent task is a child of the body and is registered as its AI, so events for the body
    // arrive at the agent.
    QTask* agent = QTask_NewFn(body, agent_, nullptr);
    Human_SetHumanAIQTask(body, agent);
    // The body stands 50 m out and 1 m to the side of a path along y = 0.
    ModelObj_Get(body)->tDynCubeObj.tQObj.vPosition = Real64x3{50 * kMetre, 1 * kMetre, 0};
    const struct {
        const char* name;
        int32_t bodyTeam;
        double pathY;  // metres
        size_t heard;
    } rows[] = {
        {"1 m away", 0, 0.0, 1},
        {"3 m away", 0, -2.0, 0},
        {"of the shooter's team (1 without an operator)", 1, 0.0, 0},
    };
    for (const auto& row : rows) {
        Log().atAIEvents.clear();
        Human_Get(body)->eTeam = row.bodyTeam;
        // Moving the path to y = −2 puts the body 3 m away, beyond the two-metre hearing.
        Fire({0, row.pathY * kMetre, 0}, 100.0f);
        Run();
        std::vector<HumanAIEventInfo> heard;
        for (const auto& [receiver, info] : Log().atAIEvents)
            if (receiver == agent) heard.push_back(info);
        ASSERT_EQ(heard.size(), row.heard) << row.name;
        if (heard.empty()) continue;
        EXPECT_EQ(heard[0].eType, AIEVENT_GUNSHOTMISS);
        // The event's team is 0 because no operator is set. The body on team 1 is still skipped as
        // the shooter's team.
        EXPECT_EQ(heard[0].iTeam, 0) << "no human shooter";
        EXPECT_EQ(heard[0].nFlags, 0x442);
        // The range is the 1 m distance plus a metre.
        EXPECT_NEAR(heard[0].fRange, 2 * kMetre, 1e-2) << "the distance and a metre";
        // The direction runs from the path's nearest point to the body.
        EXPECT_NEAR(heard[0].vDirection.y, kMetre, 1e-2) << "from the nearest point to the ear";
        EXPECT_EQ(heard[0].ptRelated, &shot_->tQTask);
    }
    // A shooter does not hear its own shot.
    Log().atAIEvents.clear();
    Human_Get(body)->eTeam = 0;
    // With the body as operator, none of its own bullets' events reach its agent.
    Weapon_SetHumanOperator(handler_, body);
    Fire({0, 0, 0}, 100.0f);
    Run();
    for (const auto& [receiver, info] : Log().atAIEvents) EXPECT_NE(receiver, agent);
    Weapon_SetHumanOperator(handler_, nullptr);
}

// The real impact effect under a level: a spark per impact while effects are
// on; switched off, the same bullet makes none and does the same damage.
TEST_F(BulletTraceTest, SwitchedOffTheImpactEffectMakesNoSparksAndTheDamageStays) {
    QTask* level = Level_New(nullptr);
    // The level's dynamic task is the parent where the spark tasks are expected to appear.
    QTask* dynamic = QTask_NewFn(level, Level_GetDynamicQTaskType(), nullptr);
    GunShotEffectParameters sparks{};
    sparks.isSpark = 1;
    std::snprintf(sparks.zFragmentModel, sizeof sparks.zFragmentModel, "%s", "spark_1");
    GameMaterial* m = Material(0, 5.0f);
    // Effect 0 of the material points at the local spark parameters.
    m->atEffect[0] = GameMaterialEffect{GunShotEffect_GetQTaskType(), &sparks};
    Wall(10 * kMetre, 11 * kMetre, m);
    // Counts the Explosion0 children of the dynamic task, one per spark.
    const auto sparksMade = [dynamic] {
        int32_t n = 0;
        for (QTask* t = QTask_GetFirstChild(dynamic); t; t = QTask_GetNextSibling(t))
            n += t->nType == Explosion0_GetQTaskType();
        return n;
    };
    GunShot_EnableGunShotEffects(0);
    Fire({0, 0, 0}, 100.0f);
    Run();
    ASSERT_EQ(Log().atHits.size(), 1u);
    EXPECT_EQ(sparksMade(), 0);
    GunShot_EnableGunShotEffects(1);
    Fire({0, 0, 0}, 100.0f);
    Run();
    ASSERT_EQ(Log().atHits.size(), 2u);
    EXPECT_EQ(Log().atHits[1].fDamage, Log().atHits[0].fDamage) << "the effects change no damage";
    // The first bullet made none, so one spark here comes only from the second impact.
    EXPECT_EQ(sparksMade(), 1);
    // The material is detached before the local parameters go out of scope.
    m->atEffect[0].pParameters = nullptr;
    QTask_Delete(level);
}

}  // namespace
