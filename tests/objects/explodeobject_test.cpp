// Explodable objects: damage against the threshold, the delay before the
// object's own explosion, the expression, and the explosion list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/tasklist.h"
#include "game/gamefunctions.h"
#include "game/levelobjects/placed_fixture.h"
#include "objects/explodeobject.h"
#include "objects/generator.h"
#include "weapons/explosion0.h"

namespace vaq2test {
namespace {

std::vector<std::string>& Logged() {
    static std::vector<std::string> lines;
    return lines;
}

class ExplodeObjectTest : public PlacedObjectsTest {
protected:
    void SetUp() override {
        PlacedObjectsTest::SetUp();
        // Nothing stands between an explosion and its target.
        GameFunctions_SetTraceLineFn([](const Real64x3*, const Real64x3*, QTaskEvent, void*, uint32_t,
                                        GameFunctionsTraceHit* hit) { *hit = GameFunctionsTraceHit{}; });
    }
    void TearDown() override {
        GameFunctions_SetTraceLineFn(nullptr);
        LDebug_SetLog(nullptr);
        PlacedObjectsTest::TearDown();
    }

    // A crate that breaks into the lamp model; threshold 2, delay in seconds.
    QTask* NewCrate(float delay, int32_t fireballs = 3, QTask* parent = nullptr) {
        QTask* t = QTask_NewFn(parent ? parent : static_, ExplodeObject_GetQTaskType(), nullptr);
        ExplodeObject* e = ExplodeObject_Get(t);
        e->vPosition = Real64x3{8192.0, 0.0, 0.0};
        std::strcpy(e->zModel, "crate");
        std::strcpy(e->zDestroyedModel, "lamp");
        ExplodeObject_SetParameters(t, 2.0f, 1.0f, 1.0f, 50.0f, delay, 0, fireballs, "explo_crate");
        Update(t);
        return t;
    }
    static void WeaponHit(QTask* t, float damage) {
        WeaponHitInfo hit{};
        hit.fDamage = damage;
        QTask_TriggerQTaskEvent(t, GameFunctions_GetWeaponHitQTaskEvent(), &hit);
    }
    // An explosion at the crate whose damage reaches it whole.
    static void ExplosionHit(QTask* t, float damage) {
        ExplosionHitInfo info{};
        info.pvCentre = &ModelObj_Get(t)->tDynCubeObj.tQObj.vPosition;
        info.fDamage = damage;
        info.fRadius = 4096.0f;
        info.fFalloffRange = 4096.0f;
        QTask_TriggerQTaskEvent(t, GameFunctions_GetExplosionHitQTaskEvent(), &info);
    }
    int32_t Explosions() const {
        int32_t n = 0;
        for (QTask* t = QTask_GetFirstChild(dynamic_); t; t = QTask_GetNextSibling(t))
            n += t->nType == Explosion0_GetQTaskType();
        return n;
    }
    static bool ShowsDestroyed(QTask* t) { return ModelObj_Get(t)->ptLODVirModel == MTP_GetLODVirModelExists("lamp"); }
    static void SetExpression(QTask* t, const char* text) {
        LevelExpression& x = ExplodeObject_Get(t)->tExpression;
        if (x.zSource) Mem_DeAlloc(x.zSource);
        x.zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
        std::strcpy(x.zSource, text);
    }
};

TEST_F(ExplodeObjectTest, AWeaponHitAtTheThresholdExplodesOnTheNextRunWhateverTheDelay) {
    QTask* crate = NewCrate(5.0f);
    EXPECT_FALSE(ShowsDestroyed(crate));
    WeaponHit(crate, 1.0f);
    EXPECT_EQ(ExplodeObject_Get(crate)->nDelay, -1) << "below the threshold";
    WeaponHit(crate, 1.0f);
    EXPECT_EQ(ExplodeObject_Get(crate)->nDelay, 0);
    Tick(crate);
    EXPECT_TRUE(ExplodeObject_Get(crate)->isExploded);
    EXPECT_TRUE(ShowsDestroyed(crate));
    ASSERT_EQ(Explosions(), 1);
    const Explosion0* e = Explosion0_Get(QTask_GetFirstChildOfType(dynamic_, Explosion0_GetQTaskType()));
    EXPECT_EQ(e->fDamage, 50.0f);
    EXPECT_EQ(e->fRadius, 4096.0f);
    EXPECT_STREQ(e->zSound, "explo_crate");

    WeaponHit(crate, 10.0f);
    ExplosionHit(crate, 10.0f);
    EXPECT_EQ(ExplodeObject_Get(crate)->vDamage, 2.0f) << "an exploded object takes no more";
    Tick(crate, 3);
    EXPECT_EQ(Explosions(), 1);
}

TEST_F(ExplodeObjectTest, AnExplosionHitWaitsTheDelayInTicks) {
    for (const auto& [delay, runs] : {std::pair{0.5f, 15}, std::pair{0.0f, 0}}) {
        QTask* crate = NewCrate(delay);
        ExplosionHit(crate, 5.0f);
        EXPECT_EQ(ExplodeObject_Get(crate)->nDelay, runs) << delay;
        Tick(crate, runs);
        EXPECT_FALSE(ExplodeObject_Get(crate)->isExploded) << delay;
        Tick(crate);
        EXPECT_TRUE(ExplodeObject_Get(crate)->isExploded) << delay;
    }
}

TEST_F(ExplodeObjectTest, NoFireballsSwapTheModelWithoutAnExplosion) {
    QTask* crate = NewCrate(1.0f, 0);
    WeaponHit(crate, 2.0f);
    Tick(crate);
    EXPECT_TRUE(ExplodeObject_Get(crate)->isExploded);
    EXPECT_TRUE(ShowsDestroyed(crate));
    EXPECT_EQ(Explosions(), 0);
}

TEST_F(ExplodeObjectTest, TheExpressionExplodesAtOneNotAtNineTenths) {
    for (const auto& [text, isExploding] : {std::pair{"0.9", false}, std::pair{"1", true}}) {
        QTask* crate = NewCrate(1.0f);
        SetExpression(crate, text);
        Update(crate);
        Tick(crate);
        EXPECT_EQ(ExplodeObject_Get(crate)->isExploded != 0, isExploding) << text;
    }
}

TEST_F(ExplodeObjectTest, ASetExplodedFlagStopsTheObjectAndAnUpdateRestoresIt) {
    QTask* crate = NewCrate(1.0f);
    ExplodeObject_Get(crate)->isExploded = 1;
    WeaponHit(crate, 5.0f);
    Tick(crate, 2);
    EXPECT_EQ(Explosions(), 0);
    EXPECT_FALSE(ShowsDestroyed(crate)) << "no swap without an explosion";
    Update(crate);
    EXPECT_FALSE(ExplodeObject_Get(crate)->isExploded);
    EXPECT_EQ(ExplodeObject_Get(crate)->vDamage, 0.0f);
}

TEST_F(ExplodeObjectTest, ANegativeThresholdIgnoresHits) {
    QTask* crate = NewCrate(0.0f);
    ExplodeObject_SetParameters(crate, -1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0, 1, "");
    Update(crate);
    WeaponHit(crate, 100.0f);
    ExplosionHit(crate, 100.0f);
    EXPECT_EQ(ExplodeObject_Get(crate)->vDamage, 0.0f);
    EXPECT_EQ(ExplodeObject_Get(crate)->nDelay, -1);
}

TEST_F(ExplodeObjectTest, TheListsStartWithTheBaseLabels) {
    const char* labels[] = {"Position", "Orientation", "Model", "Destroyed model", "Damage scale",
                            "Explosion radius", "Explosion falloff radius", "Explosion damage scale",
                            "Explosion delay", "Explosion fragments", "Explosion fireballs", "Explosion expression",
                            "Explosion sound"};
    for (const char* label : labels)
        EXPECT_NE(ParameterList_GetParameterListItem(ExplodeObject_GetParameterList(), label), nullptr) << label;
    for (const char* label : {"isExploded", "isExplode", "vDamage", "nDelay"})
        EXPECT_NE(ParameterList_GetParameterListItem(ExplodeObject_GetSerializeParameterList(), label), nullptr)
            << label;
}

TEST_F(ExplodeObjectTest, AnObjectMadeInPlayFindingTheListFullStaysOffIt) {
    QTaskList* list = GameFunctions_GetExplosionQTaskList();
    QTask* filler = QTask_NewFn(static_, QTask_GetBaseQTaskType(), nullptr);
    while (QTaskList_GetCount(list) < GAMEFUNCTIONS_EXPLOSION_LIST_SIZE) QTaskList_Register(list, filler);
    Logged().clear();
    LDebug_SetLog([](const char* text) { Logged().push_back(text); });
    QTask* mine = NewCrate(1.0f, 3, dynamic_);
    EXPECT_EQ(QTaskList_GetCount(list), GAMEFUNCTIONS_EXPLOSION_LIST_SIZE);
    EXPECT_FALSE(QTaskList_IsQTaskRegistered(list, nullptr, mine));
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_NE(Logged()[0].find("full"), std::string::npos);
    EXPECT_DEATH(NewCrate(1.0f), "QTaskList is full");
    while (QTaskList_IsQTaskRegistered(list, nullptr, filler)) QTaskList_Remove(list, filler);
}

class GeneratorTest : public ExplodeObjectTest {
protected:
    QTask* NewGenerator(const char* expression) {
        QTask* t = QTask_NewFn(static_, Generator_GetQTaskType(), nullptr);
        std::strcpy(ExplodeObject_Get(t)->zModel, "crate");
        if (expression) {
            LevelExpression& x = Generator_Get(t)->tOnExpression;
            x.zSource = static_cast<char*>(Mem_Alloc(std::strlen(expression) + 1));
            std::strcpy(x.zSource, expression);
        }
        Update(t);
        return t;
    }
};

TEST_F(GeneratorTest, PowerFailingStartsTheBackupThatThenStaysOnForGood) {
    QTask* g = NewGenerator("1");
    Tick(g, 5);
    EXPECT_TRUE(Generator_Get(g)->isOn) << "the expression holds";
    EXPECT_EQ(Generator_Get(g)->nBackupTimer, -1);
    LevelExpression& x = Generator_Get(g)->tOnExpression;
    x.zSource[0] = '0';
    Update(g);
    for (int32_t run = 1; run <= 300; ++run) {
        Tick(g);
        ASSERT_FALSE(Generator_Get(g)->isOn) << "run " << run;
    }
    Tick(g);
    EXPECT_TRUE(Generator_Get(g)->isOn);
    ExplodeObject_Explode(g);
    Tick(g, 10);
    EXPECT_TRUE(Generator_Get(g)->isOn) << "the backup never re-arms";
}

TEST_F(GeneratorTest, WithoutTheBackupAnExplodedGeneratorStaysOff) {
    QTask* g = NewGenerator(nullptr);
    Generator_Get(g)->isBackupTimer = 0;
    Tick(g);
    EXPECT_FALSE(Generator_Get(g)->isOn) << "no expression: off";
    Generator_Get(g)->isOn = 1;
    ExplodeObject_Explode(g);
    Tick(g, 400);
    EXPECT_FALSE(Generator_Get(g)->isOn);
}

}  // namespace
}  // namespace vaq2test
