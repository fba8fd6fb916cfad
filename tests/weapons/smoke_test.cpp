// Smoke emitters and flash-bangs: emission rate, damage pulses, the parameter
// update's rebuild rule, and the flash-bang's one tick.
#include <gtest/gtest.h>

#include "foundation/qreference.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "presentation/effects/particle2ddyncubeobj.h"
#include "weapons/explosion_fixture.h"
#include "world/worldquery.h"

namespace vaq2test {
namespace {

// The emitter's position in world units, used by every emitter and by the flash-bang.
constexpr Real64x3 kAt{1000.0, 2000.0, 300.0};

// ExplosionTest supplies root_, dynamic_, Tick, Exists and the receivers, and Got() records the
// smoke, flash and mark events the receivers are sent.
class SmokeTest : public ExplosionTest {
protected:
    // A placed-style emitter with the given sprite and rate; particles live
    // 45 ticks.
    QTask* NewSmoke(int32_t sprite, double factor) {
        const Real32x3 grey{2.0f, 2.0f, 2.0f};
        // Only the sprite and the generate factor vary; everything else is one fixed setup.
        return Smoke_New(root_, &kAt, 0.0f, 0.0f, 100, 0.5f, 0.78f, 4.5f, 6.0f, &grey, 0.5f, 1.0f, 1, sprite, 0.5f,
                         2.6666667f, 0.0f, 0.0f, 1.0f, factor);
    }
    // The emitter holds its particle system through a reference, so this is null once the system
    // has been deleted.
    static QTask* SystemOf(QTask* smoke) { return QReference_GetQTask(Smoke_Get(smoke)->ptSystem); }
    static int32_t Particles(QTask* smoke) {
        QTask* system = SystemOf(smoke);
        // Returns -1 when there is no system, so a missing system can be told apart from an empty
        // one.
        return system ? reinterpret_cast<Particle2DDynCubeObjTask*>(system)->nParticle : -1;
    }
    static void Update(QTask* task) {
        int32_t notLoading = 0;
        // Runs while not loading, so the emitter applies its rebuild rule as it would after an
        // edit.
        QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    }
};

TEST_F(SmokeTest, TheFireballSpriteComesUpDamagingHalfAPointWithinAMetre) {
    QTask* human = NewReceiver(true);
    // Sprite 0 with factor 30 turns damage on, at 0.5 per second within 1 m; sprite 2 leaves it
    // off.
    QTask* fire = NewSmoke(0, 30.0);
    EXPECT_TRUE(Smoke_Get(fire)->isDoDamage);
    EXPECT_EQ(Smoke_Get(fire)->fDamagePerSec, 0.5f);
    EXPECT_EQ(Smoke_Get(fire)->fDamageRadius, 1.0f);
    EXPECT_FALSE(Smoke_Get(NewSmoke(2, 30.0))->isDoDamage) << "other sprites stay harmless";
    // The first tick sends the human one smoke event, carrying the 0.5 damage, a radius of 1 m as
    // 4096 world units, and the emitter's position.
    Tick(fire);
    ASSERT_EQ(Got().atSmoke.size(), 1u);
    EXPECT_EQ(Got().atSmoke[0].ptReceiver, human);
    EXPECT_EQ(Got().atSmoke[0].tInfo.fDamage, 0.5f);
    EXPECT_EQ(Got().atSmoke[0].tInfo.fRadius, 4096.0f);
    EXPECT_EQ(Got().atSmoke[0].tInfo.vPosition.y, kAt.y);
}

TEST_F(SmokeTest, TheRateAddsAParticleEachTimeThirtyIsPassed) {
    struct Row {
        double vFactor;
        int32_t nTicks;
        int32_t nParticles;
    };
    // In these rows the particle count is the number of multiples of 30 that factor × ticks has
    // strictly passed. 6 × 5 = 30 gives none, 36 gives one, 96 gives three, 90 gives two, 93 gives
    // three and 180 gives five. A zero or negative factor gives none.
    for (const Row& r : {Row{6.0, 5, 0}, Row{6.0, 6, 1}, Row{6.0, 16, 3}, Row{30.0, 3, 2}, Row{31.0, 3, 3},
                         Row{90.0, 2, 5}, Row{0.0, 20, 0}, Row{-5.0, 20, 0}}) {
        QTask* smoke = NewSmoke(3, r.vFactor);
        Tick(smoke, r.nTicks);
        EXPECT_EQ(Particles(smoke), r.nParticles) << r.vFactor << " for " << r.nTicks << " ticks";
        QTask_Delete(smoke);
    }
}

TEST_F(SmokeTest, DamageComesOnTheFirstDamagingTickThenEveryThirtyFirst) {
    NewReceiver(true);
    QTask* smoke = NewSmoke(0, 30.0);
    // Damage comes on the first tick, then not for 30 ticks, then again on the 31st; 31 more ticks
    // bring the third.
    Tick(smoke);
    EXPECT_EQ(Got().atSmoke.size(), 1u);
    Tick(smoke, 30);
    EXPECT_EQ(Got().atSmoke.size(), 1u);
    Tick(smoke);
    EXPECT_EQ(Got().atSmoke.size(), 2u);
    Tick(smoke, 31);
    EXPECT_EQ(Got().atSmoke.size(), 3u);

    Got().atSmoke.clear();
    // With factor 0 nothing is emitted, and 40 ticks hurt no one.
    Smoke_SetGenerateFactor(smoke, 0.0);
    Tick(smoke, 40);
    EXPECT_TRUE(Got().atSmoke.empty()) << "no smoke made, no one hurt";
}

TEST_F(SmokeTest, OnlyAnIntensityChangeKeepsTheParticles) {
    QTask* smoke = NewSmoke(3, 60.0);
    // 60 × 3 = 180 strictly passes five multiples of 30, which gives the five particles kept
    // below.
    Tick(smoke, 3);
    QTask* system = SystemOf(smoke);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->ptParent, smoke);
    // An intensity change updates the system in place and keeps its particles. A new particle
    // count replaces the system with an empty one, sized to 50 and ranged 100 m.
    Smoke_SetIntensity(smoke, 0.5f);
    Update(smoke);
    EXPECT_EQ(SystemOf(smoke), system);
    EXPECT_EQ(Particles(smoke), 5);
    Smoke_Get(smoke)->nParticles = 50;
    Update(smoke);
    EXPECT_NE(SystemOf(smoke), nullptr);
    EXPECT_EQ(Particles(smoke), 0) << "rebuilt";
    EXPECT_EQ(reinterpret_cast<Particle2DDynCubeObjTask*>(SystemOf(smoke))->nMaxParticle, 50);
    EXPECT_EQ(reinterpret_cast<Particle2DDynCubeObjTask*>(SystemOf(smoke))->vRange, 100.0f * 4096.0f);
}

TEST_F(SmokeTest, AnIntensityOfZeroStillGivesParticlesAFade) {
    const Real32x3 grey{2.0f, 2.0f, 2.0f};
    QTask* smoke = Smoke_New(root_, &kAt, 0.0f, 0.0f, 10, 0.0f, 0.5f, 1.0f, 1.0f, &grey, 0.0f, 0.1f, 0, 3, 0.5f, 0.0f,
                             0.0f, 0.0f, 0.0f, 31.0);
    // Factor 31 makes one particle on the first tick.
    Tick(smoke);
    ASSERT_EQ(Particles(smoke), 1);
    // A fade of 0.1 s at intensity 0.01: 300 ticks.
    EXPECT_FLOAT_EQ(reinterpret_cast<Particle2DDynCubeObjTask*>(SystemOf(smoke))->aptParticle[0]->vFade, 1.0f / 300);
}

TEST_F(SmokeTest, MovingParticlesFollowTheEmitterAndALoadedGameEmptiesThem) {
    QTask* smoke = NewSmoke(3, 31.0);
    // With isMoveParticles set, particles already emitted are shifted with the emitter when it
    // moves.
    Smoke_Get(smoke)->isMoveParticles = 1;
    Tick(smoke);
    const int32_t first = Particles(smoke);
    ASSERT_GT(first, 0);
    const Real64x3 moved{kAt.x + 100.0, kAt.y, kAt.z - 50.0};
    // The emitter moves 100 units along x and -50 along z between the two ticks.
    Smoke_SetPos(smoke, &moved);
    Tick(smoke);
    // Emitted after the first tick's run, each of the first tick's particles
    // has since been moved with the emitter and flown one tick.
    auto* system = reinterpret_cast<Particle2DDynCubeObjTask*>(SystemOf(smoke));
    ASSERT_GE(system->nParticle, first);
    for (int32_t i = 0; i < first; ++i) {
        const Particle2D* p = system->aptParticle[i];
        // Each old particle's step since its last trace is the emitter's move plus its own
        // velocity.
        EXPECT_NEAR(p->tPos.x - p->tLastTracePos.x, 100.0 + p->tVelocity.x, 1e-6);
        EXPECT_NEAR(p->tPos.z - p->tLastTracePos.z, -50.0 + p->tVelocity.z, 1e-6);
    }
    // The deserialize-done event empties the system but keeps the system itself.
    QTask_TriggerQTaskEvent(smoke, Serialize_GetDeSerializeDoneQTaskEvent(), nullptr);
    EXPECT_EQ(Particles(smoke), 0);
    EXPECT_NE(SystemOf(smoke), nullptr);
}

TEST_F(SmokeTest, AGoneParticleSystemLeavesTheEmitterIdle) {
    NewReceiver(true);
    QTask* smoke = NewSmoke(0, 60.0);
    // Deleting the system out from under the emitter nulls its reference. Five ticks then run and
    // damage no one.
    QTask_Delete(SystemOf(smoke));
    Tick(smoke, 5);
    EXPECT_TRUE(Got().atSmoke.empty());
}

TEST_F(SmokeTest, AFlashBangTellsEachAnsweringHumanOnceAndLivesOneTick) {
    QTask* a = NewReceiver(true);
    // A plain task on the human list stands for a human that does not answer the flash. It is
    // taken off the list again as soon as the flash-bang has been made.
    QTask* mute = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    QTaskList_Register(Human_GetHumanQTaskList(), mute);
    QTask* b = NewReceiver(true);
    QTask* ground = NewReceiver();
    TraceLinesResult hit{};
    hit.ptHitObject = ground;
    // The flash-bang tells each answering human on the list at once, in list order, with its
    // position, radius and team. It leaves one mark of size 2048 on the hit object.
    QTask* flash = FlashBang_New(&kAt, &hit, 40960.0f, 2);
    QTaskList_Remove(Human_GetHumanQTaskList(), mute);
    ASSERT_NE(flash, nullptr);
    ASSERT_EQ(Got().atFlashes.size(), 2u);
    EXPECT_EQ(Got().atFlashes[0].ptReceiver, a);
    EXPECT_EQ(Got().atFlashes[1].ptReceiver, b);
    EXPECT_EQ(Got().atFlashes[1].vPosition.x, kAt.x);
    EXPECT_EQ(Got().atFlashes[1].fRadius, 40960.0f);
    EXPECT_EQ(Got().atFlashes[1].iTeam, 2);
    ASSERT_EQ(Got().atMarks.size(), 1u);
    EXPECT_EQ(Got().atMarks[0].ptReceiver, ground);
    EXPECT_EQ(Got().atMarks[0].fSize, 2048.0f);

    // Its puffs live in a particle system under dynamic_, so they outlast the flash.
    QTask* puffs = QReference_GetQTask(FlashBang_Get(flash)->ptSystem);
    ASSERT_NE(puffs, nullptr);
    EXPECT_EQ(puffs->ptParent, dynamic_);
    // After one tick the flash-bang is deleted, its system holds three puffs, and it tells no one
    // again.
    Tick(flash);
    EXPECT_FALSE(Exists(flash));
    EXPECT_EQ(reinterpret_cast<Particle2DDynCubeObjTask*>(puffs)->nParticle, 3);
    EXPECT_EQ(Got().atFlashes.size(), 2u);
}

}  // namespace
}  // namespace vaq2test
