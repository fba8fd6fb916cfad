// The sample game's bullet impacts: the materials name their impact effects
// with models the common package has, and concrete sparks.
#include <gtest/gtest.h>

#include <bit>

#include "common/sample_game_fixture.h"
#include "level/gamematerial.h"
#include "level/level.h"
#include "models/mtp.h"
#include "weapons/explosion0.h"
#include "weapons/gunshoteffect.h"
#include "world/worldquery.h"

namespace vaq2test {
namespace {

// Runs bullet impacts against the sample game's loaded materials, so the effect parameters and
// fragment models come from the game's own data.
class SampleImpactTest : public SampleGameFixture {
protected:
    // Sparks made below the level: the explosions not yet run.
    static int32_t Sparks() {
        int32_t n = 0;
        // An Explosion0 that has not run yet is still a direct child of the level's dynamic task,
        // so counting these children counts fresh sparks.
        for (QTask* t = QTask_GetFirstChild(Level_GetDynamicQTask()); t; t = QTask_GetNextSibling(t))
            n += t->nType == Explosion0_GetQTaskType();
        return n;
    }
};

TEST_F(SampleImpactTest, TheMaterialsNameTheirImpactEffects) {
    const struct {
        int32_t index;
        uint8_t isDust, isSpark;
        const char* fragment;
    } rows[] = {{0, 1, 1, "spark_1"}, {1, 1, 1, "spark_1"}, {2, 0, 1, "spark_1"}, {3, 1, 0, ""}, {4, 0, 0, ""}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.index);
        const GameMaterial* m = GameMaterial_Get(row.index);
        ASSERT_NE(m, nullptr);
        ASSERT_EQ(m->atEffect[0].eType, GunShotEffect_GetQTaskType());
        EXPECT_EQ(m->atEffect[1].eType, QTASK_TYPE_UNDEFINED) << "the second effect is none";
        const auto* p = static_cast<const GunShotEffectParameters*>(m->atEffect[0].pParameters);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->isDust, row.isDust);
        EXPECT_EQ(p->isSpark, row.isSpark);
        EXPECT_STREQ(p->zFragmentModel, row.fragment);
        // A model is looked up only when one is named, since an empty name has no model to find.
        if (row.fragment[0]) {
            EXPECT_NE(MTP_GetLODVirModelExists(row.fragment), nullptr);
        }
    }
    // The pistol casing model must also be present, since casings are ejected with a named model.
    EXPECT_NE(MTP_GetLODVirModelExists("casing_9mm"), nullptr) << "the pistols' cases";
}

TEST_F(SampleImpactTest, AnImpactOnConcreteSparksWithTheSampleFragment) {
    const GameMaterial* concrete = GameMaterial_Get(1);
    ASSERT_NE(concrete, nullptr);
    TraceLinesResult hit{};
    hit.isHit = 1;
    hit.vHitPoint = Real64x3{0.0, 0.0, 4096.0};
    hit.vNormal = Real32x3{0.0f, 0.0f, 1.0f};
    const Real32x3 away{0.0f, 0.0f, 1.0f};
    const int32_t before = Sparks();
    // The hit is an entry, not a went-through hit, with penetration given as the bits of 1.0f and
    // the same trailing argument the wall tests use.
    GameMaterial_CreateEffect(concrete->atEffect[0].eType, concrete->atEffect[0].pParameters, &hit, 0,
                              std::bit_cast<int32_t>(1.0f), &away, 1024.0f);
    // Exactly one new spark is made, counted against the number before, so sparks left by the
    // fixture do not matter.
    ASSERT_EQ(Sparks(), before + 1);
    QTask* spark = QTask_GetFirstChildOfType(Level_GetDynamicQTask(), Explosion0_GetQTaskType());
    ASSERT_NE(spark, nullptr);
    EXPECT_NE(Explosion0_Get(spark)->ptDebris, nullptr) << "its fragments fly as the sample model";
    // A spark explosion carries zero damage, so sparks harm nothing near the hit.
    EXPECT_EQ(Explosion0_Get(spark)->fDamage, 0.0f);
}

}  // namespace
}  // namespace vaq2test
