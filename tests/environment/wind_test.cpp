// Wind: the current wind, its derived values, its strength over time, the
// shared clock, and the strip that readers sample.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/chain_fixture.h"
#include "common/terrain_fixture.h"
#include "environment/wind.h"
#include "foundation/qtask.h"
#include "level/parameterlist.h"
#include "world/dyncubeobj.h"

namespace {

// Winds are made through NewWind, which records each task so TearDown deletes whatever a test left
// behind before ChainFixture::TearDown runs.
class WindTest : public vaq2test::ChainFixture {
protected:
    void TearDown() override {
        for (QTask* t : tasks_) QTask_Delete(t);
        ChainFixture::TearDown();
    }
    // Creates a task of the wind type with no parent and reads it as a Wind. Delete later finds it
    // by &w->tQTask, which matches the stored pointer only when tQTask starts the Wind, as this
    // cast assumes.
    Wind* NewWind() {
        QTask* task = QTask_NewFn(nullptr, Wind_GetQTaskType(), nullptr);
        tasks_.push_back(task);
        return reinterpret_cast<Wind*>(task);
    }
    // The derived fields checked below (second frequencies, propagation speed, fCos, fSin) are
    // read only after this update has run.
    static void Update(Wind* w) { vaq2test::UpdateLoaded(&w->tQTask); }
    void Delete(Wind* w) {
        // Removed from tasks_ first so TearDown does not delete the same task a second time.
        std::erase(tasks_, &w->tQTask);
        QTask_Delete(&w->tQTask);
    }
    // The strength of one channel as the formula gives it, in double precision.
    static double Expected(const Wind* w, double t, int32_t channel) {
        // 2π as the float 6.2831855, so this double evaluation follows the float code to within
        // the 1e-5 the tests allow.
        const double pi2 = 6.2831855;
        // Gust term: half the gust amplitude times the sum of two sines. The lower clamp is tested
        // first, so with crossed clamps any value below the lower one gets the lower one and every
        // other value gets the upper one.
        double g = 0.5 * w->fGustAmplitude * (std::sin(pi2 * w->fGustFrequency * t) + std::sin(pi2 * w->fGustFrequency2 * t));
        if (g < w->fGustLowerClamp)
            g = w->fGustLowerClamp;
        else if (g > w->fGustUpperClamp)
            g = w->fGustUpperClamp;
        // Channel 1 adds the sines of the two main frequencies; channel 0 shifts the first by
        // fPhaseShift and takes the second at the product of both main frequencies.
        const double main = channel == 1 ? std::sin(pi2 * w->fMainFrequency * t) + std::sin(pi2 * w->fMainFrequency2 * t)
                                         : std::sin(pi2 * w->fMainFrequency * t + w->fPhaseShift) +
                                               std::sin(pi2 * w->fMainFrequency * w->fMainFrequency2 * t);
        // At t = 0 every sine is 0, so each channel is the clamped 0 plus fConstant.
        return g + w->fConstant + 0.5 * w->fMainAmplitude * main;
    }

    // Every wind the fixture made and has not deleted.
    std::vector<QTask*> tasks_;
};

// With no current wind, Wind_Init leaves the strip untouched (Wind_vX1 keeps 123) and
// Wind_GetWindVector still overwrites the vector with zeros.
TEST_F(WindTest, WithoutACurrentWindThereIsNoWindAndNoStrip) {
    ASSERT_EQ(Wind_ptWindTask, nullptr);
    Wind_vX1 = 123.0f;
    const Real32x2 at{5000.0f, -3000.0f};
    Wind_Init(&at, 4096.0f);
    EXPECT_FLOAT_EQ(Wind_vX1, 123.0f);
    Real32x3 v{1, 1, 1};
    Wind_GetWindVector(&at, &v, 0);
    EXPECT_FLOAT_EQ(v.x, 0.0f);
    EXPECT_FLOAT_EQ(v.y, 0.0f);
    EXPECT_FLOAT_EQ(v.z, 0.0f);
}

// Only the first wind created becomes current and receives the defaults; the second keeps every
// field at zero.
TEST_F(WindTest, TheFirstWindIsCurrentWithItsDefaultsAndTheNextKeepsZeros) {
    Wind* first = NewWind();
    Wind* second = NewWind();
    EXPECT_EQ(Wind_ptWindTask, first);
    EXPECT_FLOAT_EQ(first->fMainAmplitude, 0.2f);
    EXPECT_FLOAT_EQ(first->fMainFrequency, 0.3f);
    EXPECT_FLOAT_EQ(first->fGustAmplitude, 1.5f);
    EXPECT_FLOAT_EQ(first->fGustFrequency, 0.1f);
    EXPECT_FLOAT_EQ(first->fGustUpperClamp, 1.0f);
    EXPECT_FLOAT_EQ(first->fPhaseShift, 0.2f);
    EXPECT_FLOAT_EQ(first->fPropagationSpeed, 1.0f);
    EXPECT_FLOAT_EQ(first->fDirection, 1.0f);
    EXPECT_FLOAT_EQ(second->fGustAmplitude, 0.0f);
    EXPECT_FLOAT_EQ(second->fPropagationSpeed, 0.0f);
    ParameterList* list = nullptr;
    QTask_TriggerQTaskEvent(&first->tQTask, ParameterList_GetGetParameterListQTaskEvent(), &list);
    ASSERT_NE(list, nullptr);
    // The parameter list, fetched through the event, holds 10 entries.
    EXPECT_EQ(list->nCount, 10);

    Update(first);
    // The speed follows the amplitudes: 1.5 × 81920 with gust 1.5 and main 0.2, then 0.2 × 81920
    // once the gust is zeroed.
    EXPECT_FLOAT_EQ(first->fPropagationSpeed, 1.5f * 81920.0f);
    // The second main frequency is drawn in [0.4, 0.8) times the first, which is [0.12, 0.24) for
    // 0.3; the gust one is drawn the same way from 0.1.
    EXPECT_GE(first->fMainFrequency2, 0.4f * 0.3f);
    EXPECT_LT(first->fMainFrequency2, 0.8f * 0.3f);
    EXPECT_GE(first->fGustFrequency2, 0.4f * 0.1f);
    EXPECT_LT(first->fGustFrequency2, 0.8f * 0.1f);
    // fCos and fSin come from fDirection taken as radians, here 1.0.
    EXPECT_FLOAT_EQ(first->fCos, std::cos(1.0f));
    EXPECT_FLOAT_EQ(first->fSin, std::sin(1.0f));
    // Drawn once: a later edit keeps them.
    const float main2 = first->fMainFrequency2, gust2 = first->fGustFrequency2;
    first->fMainFrequency = 2.0f;
    first->fGustAmplitude = 0.0f;
    Update(first);
    EXPECT_FLOAT_EQ(first->fMainFrequency2, main2);
    EXPECT_FLOAT_EQ(first->fGustFrequency2, gust2);
    EXPECT_FLOAT_EQ(first->fPropagationSpeed, 0.2f * 81920.0f);

    // Both amplitudes 0: the speed stays; a wind with none at all gets 1.
    second->fGustFrequency = 0.5f;
    Update(second);
    EXPECT_FLOAT_EQ(second->fPropagationSpeed, 1.0f);
    EXPECT_FLOAT_EQ(second->fMainFrequency2, 0.0f);  // a main frequency of 0 draws 0
    // A non-zero gust frequency still draws a second gust frequency, even when both amplitudes are
    // zero.
    EXPECT_GT(second->fGustFrequency2, 0.0f);
}

TEST_F(WindTest, TheStrengthFollowsItsOscillationsAndTheClampsInOrder) {
    Wind* w = NewWind();
    w->fConstant = 0.25f;
    // fConstant is set before the update; each channel is then compared with Expected at four
    // times.
    Update(w);
    float out[2];
    for (const float t : {0.0f, 0.7f, 3.3f, 12.5f}) {
        Wind_ComputeWind(t, out);
        EXPECT_NEAR(out[0], Expected(w, t, 0), 1e-5) << t;
        EXPECT_NEAR(out[1], Expected(w, t, 1), 1e-5) << t;
    }
    // Crossed clamps: below the lower one the lower one, else the upper one.
    w->fMainAmplitude = 0.0f;
    w->fConstant = 0.0f;
    w->fGustLowerClamp = 0.5f;
    w->fGustUpperClamp = -0.5f;
    int32_t lower = 0, upper = 0;
    // t steps by 0.37 up to 20, so the raw gust term, peaking at 1.5, falls on both sides of 0.5;
    // the counters prove both branches were reached.
    for (float t = 0.0f; t < 20.0f; t += 0.37f) {
        Wind_ComputeWind(t, out);
        const double raw = 0.5 * w->fGustAmplitude *
                           (std::sin(6.2831855 * w->fGustFrequency * t) + std::sin(6.2831855 * w->fGustFrequency2 * t));
        const float expected = raw < 0.5 ? 0.5f : -0.5f;
        // With main amplitude and constant at zero, both channels equal the clamped gust term
        // alone.
        EXPECT_FLOAT_EQ(out[0], expected) << t;
        EXPECT_FLOAT_EQ(out[1], expected) << t;
        (raw < 0.5 ? lower : upper) += 1;
    }
    EXPECT_GT(lower, 0);
    EXPECT_GT(upper, 0);
}

TEST_F(WindTest, EveryWindAdvancesTheSharedClockEachTick) {
    NewWind();
    Wind* second = NewWind();
    const float before = Wind_vTime;
    // Every wind's RUN event adds 0.033333335 to the single shared Wind_vTime, so two winds
    // advance it by two steps per tick.
    for (QTask* t : tasks_) QTask_TriggerQTaskEventNoContext(t, QTASK_EVENT_RUN);
    EXPECT_FLOAT_EQ(Wind_vTime, before + 0.033333335f + 0.033333335f);
    // A deleted wind no longer runs; the clock keeps its time.
    Delete(second);
    for (QTask* t : tasks_) QTask_TriggerQTaskEventNoContext(t, QTASK_EVENT_RUN);
    // Three steps: two from the first pass and one from the wind that remains; deleting did not
    // rewind the clock.
    EXPECT_FLOAT_EQ(Wind_vTime, before + 3.0f * 0.033333335f);
}

TEST_F(WindTest, TheStripInterpolatesTheStrengthAlongTheWind) {
    Wind* w = NewWind();
    // Direction 0 gives cos 1 and sin 0, so only the x distance along the strip matters.
    w->fDirection = 0.0f;  // along +x
    Update(w);
    const float speed = w->fPropagationSpeed;
    const Real32x2 centre{40960.0f, 777.0f};
    const float h = 8192.0f;
    Wind_Init(&centre, h);
    // The strip starts h before the centre along the wind: 40960 − 8192 = 32768.
    EXPECT_FLOAT_EQ(Wind_vX1, 40960.0f - h);
    float nearEnd[2], farEnd[2];
    // The near end is sampled at its x divided by the speed, added to the shared clock, and the
    // far end at centre + h. The strip stores the near strength and the slope between the two
    // ends.
    Wind_ComputeWind((40960.0f - h) / speed + Wind_vTime, nearEnd);
    Wind_ComputeWind((40960.0f + h) / speed + Wind_vTime, farEnd);
    for (int32_t c = 0; c < 2; ++c) {
        EXPECT_FLOAT_EQ(Wind_avNearPoint[c], nearEnd[c]);
        // The ends are 2h apart, which gives the factor 0.5 / h.
        EXPECT_FLOAT_EQ(w->afGradient[c], (farEnd[c] - nearEnd[c]) * 0.5f / h);
        Real32x3 v;
        const Real32x2 atNear{40960.0f - h, -5000.0f};  // across the wind changes nothing
        Wind_GetWindVector(&atNear, &v, c);
        EXPECT_FLOAT_EQ(v.x, nearEnd[c]);
        EXPECT_FLOAT_EQ(v.y, 0.0f);
        EXPECT_FLOAT_EQ(v.z, 0.0f);
        Wind_GetWindVector(&centre, &v, c);
        // At the centre, h past the near end, the reading is near + gradient × h, halfway between
        // the two ends.
        EXPECT_NEAR(v.x, nearEnd[c] + (farEnd[c] - nearEnd[c]) * 0.5f, 1e-5f);
    }
    // A strip without length has no slope: the near strength everywhere.
    for (const float none : {0.0f, -10.0f}) {
        // A zero or negative half-length sets both slopes to 0, so every point reads the stored
        // near strength.
        Wind_Init(&centre, none);
        EXPECT_FLOAT_EQ(w->afGradient[0], 0.0f) << none;
        EXPECT_FLOAT_EQ(w->afGradient[1], 0.0f) << none;
        Real32x3 v;
        const Real32x2 away{0.0f, 0.0f};
        Wind_GetWindVector(&away, &v, 1);
        EXPECT_FLOAT_EQ(v.x, Wind_avNearPoint[1]) << none;
    }
}

TEST_F(WindTest, DeletingOrRemovingAnyWindClearsTheCurrentOneAndRegisteringResetsIt) {
    Wind* first = NewWind();
    Wind* second = NewWind();
    Delete(second);
    // Deleting any wind, not only the current one, clears Wind_ptWindTask.
    EXPECT_EQ(Wind_ptWindTask, nullptr);
    first->fGustAmplitude = 9.0f;
    DynCubeObjRegisterRequest rq{0, nullptr, DYNCUBEOBJ_REGISTRATION_CLASS};
    // A class registration makes a non-current wind current again and resets its defaults, so the
    // gust amplitude of 9 returns to 1.5.
    QTask_TriggerQTaskEvent(&first->tQTask, DynCubeObj_GetRegisterQTaskEvent(), &rq);
    EXPECT_EQ(Wind_ptWindTask, first);
    EXPECT_FLOAT_EQ(first->fGustAmplitude, 1.5f);
    // Registering again while it is current changes nothing.
    first->fGustAmplitude = 9.0f;
    QTask_TriggerQTaskEvent(&first->tQTask, DynCubeObj_GetRegisterQTaskEvent(), &rq);
    EXPECT_FLOAT_EQ(first->fGustAmplitude, 9.0f);
    DynCubeObjRemoveRequest remove{nullptr};
    // A remove request clears the current wind, as deletion does.
    QTask_TriggerQTaskEvent(&first->tQTask, DynCubeObj_GetRemoveQTaskEvent(), &remove);
    EXPECT_EQ(Wind_ptWindTask, nullptr);
}

}  // namespace
