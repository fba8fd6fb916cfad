// Rain effects: a server keeps only the settings; a drawing system owns the
// rain, switched by the condition, rebuilt only between rain and snow, and a
// loaded save game starts snow afresh.
#include "presentation/effects/raineffect.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "level/serialize.h"
#include "presentation/effects/effects_fixture.h"
#include "presentation/rain.h"
#include "world/gamefunctions.h"

namespace effectstest {
namespace {

class RainEffectTest : public EffectsTest {
protected:
    // Switching drawing off again returns the next test to the server case, in which New creates
    // no drawn rain.
    void TearDown() override {
        AppContext_SetDraw(0);
        EffectsTest::TearDown();
    }
    // Creates a rain effect task, sets rain or snow and an optional condition, then runs one
    // Update so the settings take effect. With drawing on, that Update creates the rain task. A
    // null condition leaves the source field as the task made it.
    QTask* New(int32_t isRain, const char* condition = nullptr) {
        QTask* t = QTask_NewFn(nullptr, RainEffect_GetQTaskType(), nullptr);
        owned_.push_back(t);
        RainEffect* e = RainEffect_Get(t);
        e->isRain = static_cast<uint8_t>(isRain);
        if (condition) {
            // The copy comes from Mem_Alloc and gets one byte more than strlen for the terminator,
            // so the effect holds its own string and not the caller's literal.
            e->tIsActive.zSource = static_cast<char*>(Mem_Alloc(std::strlen(condition) + 1));
            std::strcpy(e->tIsActive.zSource, condition);
        }
        Update(t);
        return t;
    }
    // Follows ptRain, so it is only usable once drawing has made a rain task.
    static Rain* RainOf(QTask* t) { return Rain_Get(RainEffect_Get(t)->ptRain); }
};

// The draw flag is off here, so the effect keeps its default settings and compiled condition but
// creates no rain. Neither running nor a finished load adds anything to the world's manual
// objects.
TEST_F(RainEffectTest, AServerKeepsTheSettingsButMakesNoRain) {
    QTask* t = New(1, "0");
    const RainEffect* e = RainEffect_Get(t);
    EXPECT_EQ(e->ptRain, nullptr);
    EXPECT_EQ(e->vTraceStart, 50.0f);
    EXPECT_EQ(e->vTraceEnd, 20.0f);
    EXPECT_EQ(e->vAlpha, 0.3125f);
    EXPECT_EQ(e->nDensity, 1);
    EXPECT_TRUE(Level_LevelExpressionDefined(&e->tIsActive)) << "the condition is compiled all the same";
    Run(t, 3);
    QTask_TriggerQTaskEvent(t, Serialize_GetDeSerializeDoneQTaskEvent(), nullptr);
    EXPECT_EQ(world_->ptFirstManualObj, nullptr);
    EXPECT_STREQ(RainEffect_GetSnowTexture()->zName, "snow.tex");
    EXPECT_STREQ(RainEffect_GetRainTexture()->zName, "drop.tga");
}

// An absent or empty condition keeps the rain on, and "256" counts as off just as "0" does. Each
// case makes a fresh effect under the same drawing flag.
TEST_F(RainEffectTest, TheConditionSwitchesTheRainAndAnEmptyOneKeepsItOn) {
    AppContext_SetDraw(1);
    const struct {
        const char* condition;
        uint8_t on;
    } cases[] = {{nullptr, 1}, {"", 1}, {"1", 1}, {"0", 0}, {"256", 0}, {"2 > 1", 1}};
    for (const auto& c : cases) {
        QTask* t = New(1, c.condition);
        ASSERT_NE(RainEffect_Get(t)->ptRain, nullptr);
        Rain* r = RainOf(t);
        EXPECT_EQ(r->isSnow, 0);
        EXPECT_EQ(r->ptTexture, &RainEffect_GetRainTexture()->tTexture);
        // The trace start is the effect's 50 scaled by 4096, giving 204800.
        EXPECT_EQ(r->fTraceStart, 50.0 * 4096);
        // Ten ticks let the condition settle the on flag; the intensity rises above zero only when
        // the rain is on.
        Run(t, 10);
        EXPECT_EQ(r->isOn, c.on) << (c.condition ? c.condition : "none");
        EXPECT_EQ(r->fIntensity > 0.0f, c.on == 1) << (c.condition ? c.condition : "none");
    }
}

// Changing alpha or density alone keeps the same rain task and its old alpha. Only the switch to
// snow replaces it, and the replacement takes the new settings.
TEST_F(RainEffectTest, OnlyASwitchBetweenRainAndSnowMakesTheParticlesAgain) {
    AppContext_SetDraw(1);
    QTask* t = New(1);
    RainEffect* e = RainEffect_Get(t);
    QTask* first = e->ptRain;
    EXPECT_FLOAT_EQ(RainOf(t)->fAlpha, 0.3125f);
    e->vAlpha = 0.9f;
    e->nDensity = 7;
    Update(t);
    EXPECT_EQ(e->ptRain, first);
    EXPECT_FLOAT_EQ(RainOf(t)->fAlpha, 0.3125f) << "the drawn rain keeps its alpha";
    e->isRain = 0;
    Update(t);
    ASSERT_NE(e->ptRain, nullptr);
    EXPECT_EQ(RainOf(t)->isSnow, 1);
    EXPECT_FLOAT_EQ(RainOf(t)->fAlpha, 0.9f);
    EXPECT_EQ(RainOf(t)->nDensity, 7);
    EXPECT_EQ(RainOf(t)->ptTexture, &RainEffect_GetSnowTexture()->tTexture);
    // Exactly one manual object is left, so the replaced rain was unregistered.
    EXPECT_EQ(world_->ptFirstManualObj->ptNext, nullptr) << "the old rain is gone";
    // The list is cleared first so that the fixture's teardown does not delete t a second time;
    // deleting the effect also removes its rain and the active rain pointer.
    owned_.clear();
    QTask_Delete(t);
    EXPECT_EQ(world_->ptFirstManualObj, nullptr);
    EXPECT_EQ(Rain_GetActive(), nullptr);
}

TEST_F(RainEffectTest, ALoadedSaveGameEmptiesSnowButLeavesRain) {
    AppContext_SetDraw(1);
    QTask* rain = New(1);
    QTask* snow = New(0);
    Run(rain, 30);
    Run(snow, 30);
    const float rainIntensity = RainOf(rain)->fIntensity;
    ASSERT_GT(rainIntensity, 0.0f);
    ASSERT_GT(RainOf(snow)->fIntensity, 0.0f);
    // The finished-load event goes to both effects: the snow's intensity drops to zero and the
    // rain's stays the same.
    for (QTask* t : {rain, snow}) QTask_TriggerQTaskEvent(t, Serialize_GetDeSerializeDoneQTaskEvent(), nullptr);
    EXPECT_EQ(RainOf(rain)->fIntensity, rainIntensity);
    EXPECT_EQ(RainOf(snow)->fIntensity, 0.0f);
}

TEST_F(RainEffectTest, TheWorldEventsReachTheRain) {
    AppContext_SetDraw(1);
    QTask* t = New(1);
    QTask* r = RainEffect_Get(t)->ptRain;
    // The remove and register requests carry the world, and the effect passes each one on to its
    // rain. After registering again, the rain heads the world's manual list.
    DynCubeObjRemoveRequest remove{world_};
    QTask_TriggerQTaskEvent(t, DynCubeObj_GetRemoveQTaskEvent(), &remove);
    EXPECT_EQ(Rain_Get(r)->isRegistered, 0);
    EXPECT_EQ(world_->ptFirstManualObj, nullptr);
    DynCubeObjRegisterRequest request{0, world_, DYNCUBEOBJ_REGISTRATION_CLASS};
    QTask_TriggerQTaskEvent(t, DynCubeObj_GetRegisterQTaskEvent(), &request);
    EXPECT_EQ(Rain_Get(r)->isRegistered, 1);
    EXPECT_EQ(&world_->ptFirstManualObj->tQObj.tQTask, r);
}

}  // namespace
}  // namespace effectstest
