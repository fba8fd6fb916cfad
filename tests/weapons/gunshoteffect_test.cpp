// What a bullet leaves where it strikes, by what it struck: sparks and dust on
// hard surfaces, none on skinned bodies, only a splash on water, and a hole
// with the texture the material names for an entry or a went-through hit.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "environment/water.h"
#include "models/modelobj.h"
#include "foundation/objectvector.h"
#include "foundation/qreference.h"
#include "world/gamefunctions.h"
#include "level/gamematerial.h"
#include "levelobjects/container.h"
#include "models/bonedyncubeobj.h"
#include "objects/bullethole.h"
#include "presentation/effects/particle2ddyncubeobj.h"
#include "script/script.h"
#include "weapons/explosion_fixture.h"
#include "weapons/guncasing.h"
#include "weapons/gunshoteffect.h"
#include "weapons/weaponspeed.h"
#include "world/worldquery.h"

namespace {

// Each bullet-hole request that reaches a test type appends its texture here, in impact order.
// SetUp clears it, and the tests compare entries with params_'s two textures or count them.
std::vector<GameTextureItem*> g_holes;  // the textures of the holes asked for
// The handler for the bullet-hole create event on the wall, body and water types. It takes the
// texture from the BulletHoleCreateRequest passed as context and creates no hole.
void* OnHole(QTask*, void* context) {
    g_holes.push_back(static_cast<const BulletHoleCreateRequest*>(context)->ptTexture);
    return nullptr;
}

// Drives GunShotEffect through GameMaterial_CreateEffect against three kinds of target: a plain
// task for a hard wall, a task of the BoneDynCubeObj type for a skinned body, and a Water. Every
// impact is observed through OnHole, the spark count and the dust systems in the effects
// container.
class GunShotEffectTest : public vaq2test::ExplosionTest {
protected:
    void SetUp() override {
        ExplosionTest::SetUp();
        LoadModels(false);
        g_holes.clear();
        // The body type is sized and derived as a BoneDynCubeObj. Its create and delete handlers
        // are the null ones, so a bare task of this type stands in the test as a skinned body.
        bodyType_ = QTask_NewQTaskType("TestEffectBody", sizeof(BoneDynCubeObj), BoneDynCubeObj_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(bodyType_, QTASK_EVENT_CREATE, QTask_NullHandler);
        QTask_LinkQTaskEventHandlerNoContextFn(bodyType_, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
        QTask_LinkQTaskEventHandlerFn(bodyType_, BulletHole_GetCreateBulletHoleTaskEvent(), OnHole);
        // The wall derives from the base task type only, so the effect treats it as a hard
        // surface.
        wallType_ = QTask_NewQTaskType("TestEffectWall", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(wallType_, BulletHole_GetCreateBulletHoleTaskEvent(), OnHole);
        params_.isDust = 1;
        params_.isSpark = 1;
        // The first texture is the one for a went-through hit and the second the one for an entry,
        // as the first test checks.
        params_.ptFirstTexture = GameFunctions_RegisterGameTexture("hole_through");
        params_.ptSecondTexture = GameFunctions_RegisterGameTexture("hole_entry");
        // The "%s" form copies the fragment model name into the fixed array, cut to its size and
        // always terminated.
        std::snprintf(params_.zFragmentModel, sizeof params_.zFragmentModel, "%s", EXPLOSION0_FRAGMENT_MODEL);
        params_.fHoleSize = 100.0f;
    }
    void TearDown() override {
        // The effects container is deleted first, while the tasks it was made beside still exist.
        // root_ is then replaced with a fresh task, so the base TearDown never finds a deleted
        // root.
        GunShotEffect_DeleteEffectsContainer();
        QTask_Delete(root_);
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        QTask_DeleteQTaskType(bodyType_);
        QTask_DeleteQTaskType(wallType_);
        // Only the water test makes this type, so the other tests skip deleting it.
        if (waterType_ != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(waterType_);
        ExplosionTest::TearDown();
    }
    // One impact on the object, as the bullet trace reports it.
    void Impact(QTask* object, int32_t isWentThrough = 0, float penetration = 3.0f) {
        // hit_ is reset on every call, so no field from an earlier impact leaks into this one. The
        // hit point sits at z 4096 with an upward normal.
        hit_ = TraceLinesResult{};
        hit_.ptHitObject = object;
        hit_.isHit = 1;
        hit_.vHitPoint = Real64x3{0, 0, 4096};
        hit_.vNormal = Real32x3{0, 0, 2};
        const Real32x3 direction{0, 0, 1};
        // The penetration parameter is an int32_t that carries the float's bits. bit_cast(3.0f)
        // passes the float's exact pattern, not the integer 3.
        GameMaterial_CreateEffect(GunShotEffect_GetQTaskType(), &params_, &hit_, isWentThrough,
                                  std::bit_cast<int32_t>(penetration), &direction, 1024.0f);
    }
    int32_t DustSystems() {
        // Asking for the container makes it if it is missing. This is why DustSystems still
        // answers, with 0, right after the container was deleted.
        QTask* c = GunShotEffect_GetEffectsContainer();
        int32_t n = 0;
        for (QTask* t = QTask_GetFirstChild(c); t; t = QTask_GetNextSibling(t))
            n += t->nType == Particle2DDynCubeObj_GetQTaskType();
        return n;
    }

    QTaskType bodyType_ = QTASK_TYPE_UNDEFINED;
    QTaskType wallType_ = QTASK_TYPE_UNDEFINED;
    QTaskType waterType_ = QTASK_TYPE_UNDEFINED;
    GunShotEffectParameters params_{};
    TraceLinesResult hit_{};
};

TEST_F(GunShotEffectTest, AHardSurfaceSparksTakesAHoleAndRaisesDustOnHalfTheImpacts) {
    QTask* wall = QTask_NewFn(root_, wallType_, nullptr);
    constexpr int32_t kImpacts = 40;
    // Forty impacts give the random dust choice enough tries that both "some" and "not all" can be
    // checked.
    for (int32_t i = 0; i < kImpacts; ++i) Impact(wall);
    EXPECT_EQ(Count(Explosion0_GetQTaskType()), kImpacts) << "every impact sparks";
    ASSERT_EQ(g_holes.size(), size_t(kImpacts));
    // Impact defaults to isWentThrough 0, so an entry takes the second texture.
    EXPECT_EQ(g_holes[0], params_.ptSecondTexture) << "an entry takes the second texture";
    const int32_t dust = DustSystems();
    // The dust count must fall strictly between 0 and the impact count, so dust is neither always
    // raised nor never raised.
    EXPECT_GT(dust, 0);
    EXPECT_LT(dust, kImpacts) << "only some impacts raise dust";
    QTask* container = GunShotEffect_GetEffectsContainer();
    // The container lives under the level's dynamic task, not under the wall that was hit.
    EXPECT_EQ(container->ptParent, dynamic_);

    g_holes.clear();
    Impact(wall, 1);
    ASSERT_EQ(g_holes.size(), 1u);
    EXPECT_EQ(g_holes[0], params_.ptFirstTexture) << "a went-through hit takes the first texture";
    // With the first texture gone, a went-through hit falls back to the second.
    params_.ptFirstTexture = nullptr;
    Impact(wall, 1);
    EXPECT_EQ(g_holes.back(), params_.ptSecondTexture) << "without a first texture, the second";
    // With both textures null, the effect sends no hole request at all.
    params_.ptSecondTexture = nullptr;
    const size_t before = g_holes.size();
    Impact(wall, 0);
    EXPECT_EQ(g_holes.size(), before) << "no texture, no hole";

    GunShotEffect_DeleteEffectsContainer();
    // Deleting the container also removes the dust systems inside it, so no Container-type task
    // remains.
    EXPECT_EQ(Count(Container_GetQTaskType()), 0) << "deleted with the dust in it";
    QTask* again = GunShotEffect_GetEffectsContainer();
    ASSERT_NE(again, nullptr) << "made again once deleted";
    EXPECT_EQ(again->ptParent, dynamic_);
    EXPECT_EQ(DustSystems(), 0);
}

// A skinned body gets a hole for every impact but no spark or dust, even though params_ still asks
// for both.
TEST_F(GunShotEffectTest, ABodyTakesOnlyTheHoleAndWaterOnlyTheSplash) {
    QTask* body = QTask_NewFn(root_, bodyType_, nullptr);
    for (int32_t i = 0; i < 20; ++i) Impact(body);
    EXPECT_EQ(Count(Explosion0_GetQTaskType()), 0) << "no sparks on a skinned body";
    EXPECT_EQ(DustSystems(), 0) << "no dust either";
    EXPECT_EQ(g_holes.size(), 20u);

    // A water that would take holes if asked.
    waterType_ = QTask_NewQTaskType("TestEffectWater", sizeof(Water), Water_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(waterType_, BulletHole_GetCreateBulletHoleTaskEvent(), OnHole);
    QTask* water = QTask_NewFn(root_, waterType_, nullptr);
    ASSERT_NE(water, nullptr);
    g_holes.clear();
    // Sparks are switched off for the water part, so only splashes, holes and dust are in
    // question.
    params_.isSpark = 0;
    // The splash vector is read before and after, so the test only needs it to grow, whatever was
    // in it at creation.
    const uint32_t splashes = QObjectVector_GetSize(reinterpret_cast<Water*>(water)->ptSplashes);
    for (int32_t i = 0; i < 20; ++i) Impact(water);
    EXPECT_GT(QObjectVector_GetSize(reinterpret_cast<Water*>(water)->ptSplashes), splashes);
    EXPECT_TRUE(g_holes.empty()) << "water takes no hole";
    EXPECT_EQ(DustSystems(), 0) << "and no dust";
}

// Dust, smoke and flash-bang puffs rise at speeds given in km/h: x 4096000 /
// 108000 under the program's rounding.
TEST(WeaponSpeed, KilometresAnHourBecomeUnitsATickByDividing) {
    // The expected values are hex float literals, so EXPECT_EQ compares the exact result of the
    // conversion bit for bit.
    const struct {
        float kmh, perTick;
    } rows[] = {
        {1.5f, 0x1.c71c7p+5f},     // a product with the rounded quotient: one step less
        {3.0f, 0x1.c71c7p+6f},     // a product with the rounded quotient: one step less
        {2.25f, 0x1.555554p+6f},   // a product with the rounded quotient: one step less
        {0.15f, 0x1.6c16cp+2f},
        {1.0f, 0x1.2f684ap+5f},
    };
    for (const auto& r : rows) {
        // volatile keeps the compiler from folding the call at compile time, so the conversion
        // runs under the rounding in force when the test runs.
        volatile float kmh = r.kmh;  // worked out at run time, under the run's rounding
        EXPECT_EQ(Weapon_KmhToUnitsPerTick(kmh), r.perTick) << r.kmh;
    }
}

TEST_F(GunShotEffectTest, TheTypeAnswersTheMaterialsSizeQuestionAndIsNamedToScripts) {
    int32_t size = 0;
    // Triggering the parameters-size event on the type writes into size, which GameMaterial uses
    // to size a material's effect parameters.
    QTask_QTaskTypeTriggerQTaskEvent(GunShotEffect_GetQTaskType(), GameMaterial_GetGetEffectParametersSizeQTaskEvent(),
                                     &size);
    EXPECT_EQ(size, int32_t(sizeof(GunShotEffectParameters)));
    // A script line naming TASKTYPE_GUNSHOTEFFECT parses to the type's own number.
    EXPECT_EQ(Script_ParseLineInt32("TASKTYPE_GUNSHOTEFFECT"), int32_t(GunShotEffect_GetQTaskType()));
}

}  // namespace

namespace {

using GunCasingTest = GunShotEffectTest;

TEST_F(GunCasingTest, ACasingEjectedUpwardFallsAndIsGoneOnTheTwentiethTick) {
    QTask* parent = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    const Real64x3 from{0, 0, 8192};
    // At 4096 units a metre and 30 ticks a second, 2 m/s is 2 × 4096 / 30, about 273.07 units a
    // tick, straight up.
    const Real32x3 up{0, 0, 2.0f * 4096.0f / 30.0f};  // 2 m/s
    const Real32x9 level{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    // A 1 in the last argument leads to nRenderWord1 0, as the next check expects. The second test
    // passes 0 and expects 1.
    QTask* casing = GunCasing_New(parent, &from, &up, &level, EXPLOSION0_FRAGMENT_MODEL, 1);
    ASSERT_NE(casing, nullptr);
    EXPECT_EQ(ModelObj_Get(casing)->nRenderWord1, 0) << "the weapon's display flag was cleared";
    EXPECT_NE(ModelObj_Get(casing)->ptLODVirModel, nullptr);
    double z = from.z;
    float vz = up.z;
    for (int32_t tick = 1; tick <= 19; ++tick) {
        QTask_TriggerQTaskEventNoContext(casing, QTASK_EVENT_RUN);
        // The expected path mirrors the casing's step: each tick gravity is taken from the
        // velocity first, and the new velocity is then added to the height.
        vz -= GUNCASING_GRAVITY;
        z += vz;
        // Through tick 19 the casing must still be the parent's first child. The 20th run removes
        // it.
        ASSERT_EQ(QTask_GetFirstChild(parent), casing) << "tick " << tick;
        EXPECT_NEAR(ModelObj_Get(casing)->tDynCubeObj.tQObj.vPosition.z, z, 0.01) << "tick " << tick;
    }
    EXPECT_LT(z, from.z) << "it came down below where it started";
    QTask_TriggerQTaskEventNoContext(casing, QTASK_EVENT_RUN);
    EXPECT_EQ(QTask_GetFirstChild(parent), nullptr) << "gone on the 20th tick";
}

TEST_F(GunCasingTest, BulletsPassCasings) {
    const Real64x3 from{0, 0, 0};
    const Real32x3 still{0, 0, 0};
    const Real32x9 level{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    QTask* casing = GunCasing_New(root_, &from, &still, &level, "", 0);
    ASSERT_NE(casing, nullptr);
    EXPECT_EQ(ModelObj_Get(casing)->nRenderWord1, 1);
    // World_PassesFilter answers 0 for a casing under the weapon-collision filter, so a bullet
    // trace goes through it.
    WeaponCollisionFilter filter{1, {nullptr, nullptr, nullptr}, 1.0f};
    EXPECT_EQ(World_PassesFilter(casing, GameFunctions_GetWeaponCollisionEvaluateQTaskEvent(), &filter), 0);
}

}  // namespace
