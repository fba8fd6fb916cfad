// Explosions: bursts after the delay, what a burst makes, the damage dispatch
// and what the request does at once.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/qreference.h"
#include "level/serialize.h"
#include "common/sample_game_fixture.h"
#include "weapons/explosion_fixture.h"
#include "world/worldquery.h"

namespace vaq2test {
namespace {

// In world units.
constexpr Real64x3 kCentre{4096.0, 8192.0, 1024.0};

// The base fixture supplies Got, NewReceiver, Count, Fragments, level_, root_ and dynamic_.
class Explosion0Test : public ExplosionTest {
protected:
    void SetUp() override {
        ExplosionTest::SetUp();
        // With the default argument the fireball model is loaded. Explosion0NoFireballTest passes
        // false and goes without it.
        LoadModels();
    }
    // One burst after the delay; the AI kind given, no surface, no weapon type.
    QTask* Explode(int32_t delay, float damage, float radius, float falloff, int32_t fragments, int32_t fireballs,
                   QTask* owner = nullptr, int32_t aiKind = -1, const TraceLinesResult* surface = nullptr) {
        const Real32x3 up{0.0f, 0.0f, 3.0f};
        // 6144 becomes the size of the surface mark. explo_grenade, 0x402 and 307200 show up in
        // the AI event. A null surface means no mark. The result is null without a level.
        return Explosion0_NewEx(&kCentre, 1, delay, damage, radius, falloff, 6144.0f, fragments, fireballs,
                                surface, EXPLOSION0_FRAGMENT_MODEL, "explo_grenade", aiKind, 0x402, 307200.0f, &up,
                                0.5f, 272.0f, 1360.0f, nullptr, owner, 1);
    }
};

TEST_F(Explosion0Test, ABurstComesOnTheRunTheDelayNamesAndEndsTheExplosion) {
    struct Row {
        int32_t nDelay;
        int32_t nBurstRun;
    };
    // Delays 0 and 1 both burst on the first tick. Delay 3 bursts on the third. Each row starts
    // with no hits and ends by deleting what root_ holds.
    for (const Row& r : {Row{0, 1}, Row{1, 1}, Row{3, 3}}) {
        Got().atHits.clear();
        NewReceiver();
        QTask* e = Explode(r.nDelay, 100.0f, 4096.0f, 8192.0f, 0, 1);
        ASSERT_NE(e, nullptr);
        for (int32_t run = 1; run < r.nBurstRun; ++run) {
            Tick(e);
            EXPECT_TRUE(Got().atHits.empty()) << "delay " << r.nDelay << " run " << run;
        }
        Tick(e);
        EXPECT_EQ(Got().atHits.size(), 1u) << "delay " << r.nDelay;
        // The explosion task is gone right after its burst.
        EXPECT_FALSE(Exists(e)) << "delay " << r.nDelay;
        QTask_DeleteChildren(root_);
    }
}

TEST_F(Explosion0Test, TheDispatchCarriesTheRequestToEveryReceiver) {
    QTask* a = NewReceiver();
    QTask* b = NewReceiver();
    QTask* owner = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    QTask* e = Explode(1, 250.0f, 2048.0f, 6144.0f, 2, 3, owner);
    Tick(e);
    // Receivers are reached in the order they were made.
    ASSERT_EQ(Got().atHits.size(), 2u);
    EXPECT_EQ(Got().atHits[0].ptReceiver, a);
    EXPECT_EQ(Got().atHits[1].ptReceiver, b);
    const ExplosionHitInfo& info = Got().atHits[0].tInfo;
    EXPECT_EQ(info.ptOwner, owner);
    EXPECT_EQ(info.eOwnerType, static_cast<int16_t>(QTask_GetBaseQTaskType()));
    // A non-human owner gives team -1, but its type is still passed on.
    EXPECT_EQ(info.iOwnerTeam, -1) << "the owner is no human";
    EXPECT_EQ(info.fDamage, 250.0f);
    EXPECT_EQ(info.fRadius, 2048.0f);
    EXPECT_EQ(info.fFalloffRange, 6144.0f);
    EXPECT_EQ(info.nConstant, 90);
    EXPECT_EQ(info.eFalloffKind, 1);
    EXPECT_EQ(info.ptCreator, nullptr);
    EXPECT_EQ(Got().atHits[0].vCentre.x, kCentre.x);
    EXPECT_EQ(Got().atHits[0].vCentre.z, kCentre.z);
    ASSERT_NE(info.ptFireball, nullptr);
    EXPECT_EQ(info.ptFireball->nType, FireBall_GetQTaskType());
    EXPECT_EQ(ModelObj_Get(info.ptFireball)->tDynCubeObj.tQObj.vPosition.y, kCentre.y) << "the first at the centre";
    EXPECT_EQ(FireBall_Get(info.ptFireball)->nLifeTotal, 30);
    // The first fireball sits at the centre, lives 30 ticks and grows to a final scale of 4.
    EXPECT_FLOAT_EQ(FireBall_Get(info.ptFireball)->fFinalScale, 8192.0f / 2048.0f);
}

TEST_F(Explosion0Test, WhatABurstMakesFollowsItsCounts) {
    struct Row {
        const char* zWhat;
        float fDamage, fRadius, fFalloff;
        int32_t nFragments, nFireballs;
        int32_t nHits, nFireBalls, nSmoke, nFragmentsMade;
    };
    // Zero damage drops only the hit. Zero fireballs drop the smoke too. Zero radius and falloff
    // drop the whole burst. One smoke comes with any number of fireballs.
    const Row rows[] = {
        {"the usual", 100, 4096, 4096, 4, 3, 1, 3, 1, 4},
        {"damage 0 makes all but the hit", 0, 4096, 4096, 4, 2, 0, 2, 1, 4},
        {"no fireballs: no smoke either", 100, 4096, 4096, 4, 0, 1, 0, 0, 4},
        {"no size: no burst at all", 100, 0, 0, 4, 3, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        Got().atHits.clear();
        NewReceiver();
        QTask* e = Explode(1, r.fDamage, r.fRadius, r.fFalloff, r.nFragments, r.nFireballs);
        Tick(e);
        EXPECT_EQ(static_cast<int32_t>(Got().atHits.size()), r.nHits) << r.zWhat;
        EXPECT_EQ(Count(FireBall_GetQTaskType()), r.nFireBalls) << r.zWhat;
        EXPECT_EQ(Count(ExplosionSmoke_GetQTaskType()), r.nSmoke) << r.zWhat;
        EXPECT_EQ(Fragments(), r.nFragmentsMade) << r.zWhat;
        if (!Got().atHits.empty() && r.nFireballs == 0) {
            EXPECT_EQ(Got().atHits[0].tInfo.ptFireball, nullptr) << r.zWhat;
        }
        // Fireballs, smoke and fragments go under dynamic_, so both parents are cleared between
        // rows.
        QTask_DeleteChildren(dynamic_);
        QTask_DeleteChildren(root_);
    }
}

TEST_F(Explosion0Test, TheRequestTellsTheAIAndMarksTheSurfaceEvenWithoutABurst) {
    QTask* human = NewReceiver(true);
    QTask* wall = NewReceiver();
    TraceLinesResult hit{};
    hit.ptHitObject = wall;
    hit.isHit = 1;
    // The AI event and the mark come from the request itself, before any tick, even with zero
    // radius and falloff.
    QTask* e = Explode(1, 100.0f, 0.0f, 0.0f, 4, 3, nullptr, AIEVENT_EXPLOSION, &hit);
    ASSERT_EQ(Got().atAIEvents.size(), 1u);
    const ReceivedAIEvent& ai = Got().atAIEvents[0];
    // Only the receiver made as a human hears the event.
    EXPECT_EQ(ai.ptReceiver, human);
    EXPECT_EQ(ai.tInfo.eType, AIEVENT_EXPLOSION);
    EXPECT_EQ(ai.tInfo.nFlags, 0x402);
    EXPECT_EQ(ai.tInfo.fRange, 307200.0f);
    EXPECT_EQ(ai.tInfo.ptRelated, e);
    EXPECT_EQ(ai.tInfo.ptSource, nullptr);
    ASSERT_EQ(Got().atMarks.size(), 1u);
    EXPECT_EQ(Got().atMarks[0].ptReceiver, wall);
    EXPECT_EQ(Got().atMarks[0].fSize, 6144.0f);
    ASSERT_NE(Got().atMarks[0].ptTexture, nullptr);
    EXPECT_STREQ(Got().atMarks[0].ptTexture->zName, "burn1.tex");
    // With no size, the burst makes no hit and no fireball.
    Tick(e);
    EXPECT_TRUE(Got().atHits.empty());
    EXPECT_EQ(Count(FireBall_GetQTaskType()), 0);
}

TEST_F(Explosion0Test, AIKindMinusOneTellsNoOne) {
    NewReceiver(true);
    Explode(1, 100.0f, 4096.0f, 4096.0f, 0, 1, nullptr, -1);
    EXPECT_TRUE(Got().atAIEvents.empty());
}

TEST_F(Explosion0Test, AnOwnerGoneBeforeTheBurstLeavesItsTypeOnly) {
    NewReceiver();
    QTask* owner = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    // With delay 3, the owner is deleted after the first tick and the burst comes on the third.
    QTask* e = Explode(3, 100.0f, 4096.0f, 4096.0f, 0, 1, owner);
    Tick(e);
    QTask_Delete(owner);
    Tick(e, 2);
    ASSERT_EQ(Got().atHits.size(), 1u);
    // The owner's pointer and team are lost, but its type, taken at the request, survives.
    EXPECT_EQ(Got().atHits[0].tInfo.ptOwner, nullptr);
    EXPECT_EQ(Got().atHits[0].tInfo.iOwnerTeam, -1);
    EXPECT_EQ(Got().atHits[0].tInfo.eOwnerType, static_cast<int16_t>(QTask_GetBaseQTaskType()));

    Got().atHits.clear();
    Tick(Explode(1, 100.0f, 4096.0f, 4096.0f, 0, 1));
    ASSERT_EQ(Got().atHits.size(), 1u);
    // With no owner at all, the type is undefined.
    EXPECT_EQ(Got().atHits[0].tInfo.eOwnerType, static_cast<int16_t>(QTASK_TYPE_UNDEFINED)) << "no owner";
}

TEST_F(Explosion0Test, AReceiverLeavingDuringTheDispatchHidesNoOther) {
    QTask* a = NewReceiver();
    QTask* b = NewReceiver();
    QTask* c = NewReceiver();
    Got().ptDeleteOnHit = a;  // its slot takes c, the last entry
    Tick(Explode(1, 100.0f, 4096.0f, 4096.0f, 0, 1));
    ASSERT_EQ(Got().atHits.size(), 3u);
    EXPECT_EQ(Got().atHits[0].ptReceiver, a);
    EXPECT_EQ(Got().atHits[1].ptReceiver, b);
    EXPECT_EQ(Got().atHits[2].ptReceiver, c);
    // a left the explosion list during the dispatch, leaving 2, yet all three receivers were hit.
    EXPECT_EQ(QTaskList_GetCount(GameFunctions_GetExplosionQTaskList()), 2u);
}

TEST_F(Explosion0Test, SoundNamesAreCutAndTheDebrisGoesWithItsLastFragment) {
    const Real32x3 up{0.0f, 0.0f, 1.0f};
    QTask* e = Explosion0_NewEx(&kCentre, 1, 1, 0.0f, 4096.0f, 0.0f, 0.0f, 0, 1, nullptr, EXPLOSION0_FRAGMENT_MODEL,
                                "a_sound_name_longer_than_nineteen", -1, 0, 0.0f, &up, 0.5f, 1.0f, 2.0f, nullptr,
                                nullptr, 0);
    // The name keeps its first 19 characters.
    EXPECT_STREQ(Explosion0_Get(e)->zSound, "a_sound_name_longer");
    // The debris container exists from the request on, even with no fragments.
    EXPECT_EQ(Count(SimpointObjContainer_GetQTaskType()), 1);
    Tick(e);
    // The container goes only after a level tick.
    TickLevel();
    EXPECT_EQ(Count(SimpointObjContainer_GetQTaskType()), 0) << "no fragments: the container goes too";
}

TEST_F(Explosion0Test, ExplosionSmokeLivesByTheFireballCount) {
    // 1 fireball gives 60 ticks of smoke and 3 give 99, while the size stays 0.9·8192 either way.
    for (const auto& [fireballs, ticks] : {std::pair{1, 60}, std::pair{3, 99}}) {
        Tick(Explode(1, 0.0f, 4096.0f, 4096.0f, 0, fireballs));
        QTask* smoke = QTask_GetFirstChildOfType(dynamic_, ExplosionSmoke_GetQTaskType());
        ASSERT_NE(smoke, nullptr);
        EXPECT_EQ(ExplosionSmoke_Get(smoke)->nTotal, ticks) << fireballs;
        EXPECT_FLOAT_EQ(ExplosionSmoke_Get(smoke)->fSize, 0.9f * 8192.0f);
        // After nTotal ticks, the second layer exists and the smoke is still alive. It goes on the
        // next tick, after nTotal + 1 runs in all.
        Tick(smoke, ticks);
        EXPECT_NE(QReference_GetQTask(ExplosionSmoke_Get(smoke)->ptSecondLayer), nullptr) << fireballs;
        EXPECT_TRUE(Exists(smoke)) << fireballs;
        Tick(smoke);
        EXPECT_FALSE(Exists(smoke)) << fireballs;
        QTask_DeleteChildren(dynamic_);
    }
}

TEST_F(Explosion0Test, ALaterFireballWaitsItsStartDelayThenLivesItsLife) {
    Tick(Explode(1, 0.0f, 4096.0f, 4096.0f, 0, 2));
    QTask* first = QTask_GetFirstChildOfType(dynamic_, FireBall_GetQTaskType());
    QTask* later = QTask_GetNextSiblingOfType(first, FireBall_GetQTaskType());
    ASSERT_NE(later, nullptr);
    const FireBall* f = FireBall_Get(later);
    // The delay lies between 15 and 20 ticks and the life between 15 and 29.
    EXPECT_GE(f->nStartDelay, 15) << "trunc(30 * 1 / 2 + 6 r)";
    EXPECT_LE(f->nStartDelay, 20);
    EXPECT_GE(f->nLifeTotal, 15);
    EXPECT_LE(f->nLifeTotal, 29);
    EXPECT_EQ(f->nPeriod, f->nLifeTotal);
    // The fireball lives through its start delay plus its life, and goes on the run after that.
    const int32_t runs = f->nStartDelay + f->nLifeTotal + 1;
    Tick(later, runs - 1);
    EXPECT_TRUE(Exists(later));
    Tick(later);
    EXPECT_FALSE(Exists(later));
}

TEST_F(Explosion0Test, ALoadedSaveGameTakesEveryExplosionPieceAway) {
    // One explosion is still waiting (delay 3) and one has burst, so every kind of piece exists.
    Explode(3, 100.0f, 4096.0f, 4096.0f, 0, 1);
    Tick(Explode(1, 100.0f, 4096.0f, 4096.0f, 5, 3));
    ASSERT_GT(Count(FireBall_GetQTaskType()), 0);
    ASSERT_GT(Fragments(), 0);
    // The next sibling is taken before the event, since the event may delete the task it is sent
    // to. Children are reached before their parent.
    for (QTask* t = QTask_GetFirstChild(dynamic_); t;) {
        QTask* next = QTask_GetNextSibling(t);
        for (QTask* c = QTask_GetFirstChild(t); c;) {
            QTask* nextChild = QTask_GetNextSibling(c);
            QTask_TriggerQTaskEvent(c, Serialize_GetDeSerializeDoneQTaskEvent(), nullptr);
            c = nextChild;
        }
        QTask_TriggerQTaskEvent(t, Serialize_GetDeSerializeDoneQTaskEvent(), nullptr);
        t = next;
    }
    EXPECT_EQ(Count(Explosion0_GetQTaskType()), 0);
    EXPECT_EQ(Count(FireBall_GetQTaskType()), 0);
    EXPECT_EQ(Count(ExplosionSmoke_GetQTaskType()), 0);
    EXPECT_EQ(Fragments(), 0);
}

TEST_F(Explosion0Test, WithoutALevelNothingExplodes) {
    // Level_ is cleared so the fixture does not delete it again.
    QTask_Delete(level_);
    level_ = nullptr;
    EXPECT_EQ(Explode(1, 100.0f, 4096.0f, 4096.0f, 0, 1), nullptr);
}

class Explosion0NoFireballTest : public ExplosionTest {
protected:
    void SetUp() override {
        ExplosionTest::SetUp();
        LoadModels(false);
    }
};

TEST_F(Explosion0NoFireballTest, AMissingFireballModelCostsTheFireballsWithOneWarning) {
    NewReceiver();
    const Real32x3 up{0.0f, 0.0f, 1.0f};
    // Two explosions of 3 fragments each make 6 fragments and 2 hits. The missing model brings
    // only one warning across both.
    for (int32_t i = 0; i < 2; ++i)
        Tick(Explosion0_NewEx(&kCentre, 1, 1, 100.0f, 4096.0f, 4096.0f, 0.0f, 3, 2, nullptr,
                              EXPLOSION0_FRAGMENT_MODEL, "", -1, 0, 0.0f, &up, 0.5f, 1.0f, 2.0f, nullptr, nullptr, 0));
    EXPECT_EQ(Got().atHits.size(), 2u);
    EXPECT_EQ(Got().atHits[0].tInfo.ptFireball, nullptr);
    EXPECT_EQ(Count(FireBall_GetQTaskType()), 0);
    EXPECT_EQ(Count(ExplosionSmoke_GetQTaskType()), 0);
    EXPECT_EQ(Fragments(), 6);
    ASSERT_EQ(Got().azWarnings.size(), 1u);
    EXPECT_NE(Got().azWarnings[0].find(EXPLOSION0_FIREBALL_MODEL), std::string::npos);
}

}  // namespace
}  // namespace vaq2test

namespace vaq2test {
namespace {

using SampleExplosionTest = SampleGameFixture;

TEST_F(SampleExplosionTest, TheSampleGameHasTheFireballAndFragmentModels) {
    // The sample game provides a real level with both models loaded.
    ASSERT_NE(Level_GetDynamicQTask(), nullptr);
    EXPECT_NE(MTP_GetLODVirModelExists(EXPLOSION0_FIREBALL_MODEL), nullptr);
    EXPECT_NE(MTP_GetLODVirModelExists(EXPLOSION0_FRAGMENT_MODEL), nullptr);
    QTask* e = Explosion0_New(&kCentre, 1, 1, 100.0f, 4096.0f, 4096.0f, 6144.0f, 3, 2, nullptr,
                              EXPLOSION0_FRAGMENT_MODEL, "explo_grenade", AIEVENT_EXPLOSION, 0x402, 307200.0f, nullptr,
                              nullptr, 0);
    ASSERT_NE(e, nullptr);
    // With delay 1, the first run bursts.
    QTask_TriggerQTaskEventNoContext(e, QTASK_EVENT_RUN);
    QTask* fireball = QTask_GetFirstChildOfType(Level_GetDynamicQTask(), FireBall_GetQTaskType());
    ASSERT_NE(fireball, nullptr);
    // The fireball carries the loaded model.
    EXPECT_NE(ModelObj_Get(fireball)->ptLODVirModel, nullptr);
}

}  // namespace
}  // namespace vaq2test
