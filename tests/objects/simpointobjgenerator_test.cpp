// Point-object generators: the container made at the first run with the
// generator's settings, one point at the first run and then one every
// frequency × 30 ticks, a point at the next run after an update, a new
// container when the level deleted the old one, and the generator's model.
#include "objects/simpointobjgenerator.h"

#include <gtest/gtest.h>

#include <string>

#include "levelobjects/placed_fixture.h"
#include "physics/simpointobj.h"
#include "world/dyncubeobj.h"

namespace {

// Positions below are written as multiples of this placed-metre unit, so an expected position such
// as {3 * M, 4 * M, 5 * M} can be read directly in metres.
constexpr float M = vaq2test::kPlacedMetre;

// Generators are made under the fixture's static_ branch. The containers they make turn up under
// dynamic_, and the tests find them there.
class PointGeneratorTest : public vaq2test::PlacedObjectsTest {
protected:
    // The frequency and position are set before the first Update so that the update sees them. No
    // container exists yet when this returns, because the first run makes it (see the first test).
    QTask* NewGenerator(int32_t frequency, Real64x3 at = {0, 0, 0}) {
        QTask* t = QTask_NewFn(static_, SimpointObjGenerator_GetQTaskType(), nullptr);
        SimpointObjGenerator* g = SimpointObjGenerator_Get(t);
        g->nAddFrequency = frequency;
        g->tRigid.tModelObj.tDynCubeObj.tQObj.vPosition = at;
        Update(t);
        return t;
    }
    // Counts the direct children of the generator's current container. It gives 0 when there is no
    // container, so it can be called before the first run or after the level deleted the
    // container.
    static int32_t Points(QTask* generator) {
        QTask* c = SimpointObjGenerator_GetContainer(generator);
        int32_t n = 0;
        // Walks first child and then next siblings. When c is null the loop starts at nullptr and
        // never runs.
        for (QTask* t = c ? QTask_GetFirstChild(c) : nullptr; t; t = QTask_GetNextSibling(t)) ++n;
        return n;
    }
};

TEST_F(PointGeneratorTest, TheFirstRunMakesTheContainerWithTheGeneratorsSettingsAndAddsAPoint) {
    QTask* t = QTask_NewFn(static_, SimpointObjGenerator_GetQTaskType(), nullptr);
    SimpointObjGenerator* g = SimpointObjGenerator_Get(t);
    // The defaults are checked on a fresh generator, before any Update or run has touched it.
    EXPECT_EQ(g->nLifetime, 30);
    EXPECT_EQ(g->nAddFrequency, 15);
    EXPECT_FLOAT_EQ(g->fAirResistance, 0.98f);
    EXPECT_FLOAT_EQ(g->fBounceFactor, 1.0f);
    EXPECT_FLOAT_EQ(g->fMass, 10.0f);
    EXPECT_FLOAT_EQ(g->vVelocity.z, 1.0f);
    // snprintf is bounded by the field's own size, so a name longer than the array is cut rather
    // than overrunning it.
    std::snprintf(g->zPointModel, sizeof g->zPointModel, "lamp");
    std::snprintf(g->zCollSound, sizeof g->zCollSound, "clink");
    g->vVelocity = Real32x3{0.5f, 0.0f, 2.0f};
    g->vRotationVelocity = Real32x3{0.0f, 0.0f, 0.1f};
    g->fMass = 2.0f;
    g->tRigid.tModelObj.tDynCubeObj.tQObj.vPosition = Real64x3{3 * M, 4 * M, 5 * M};
    // Update alone makes no container; the expectation on the next line holds it to that.
    Update(t);
    EXPECT_EQ(SimpointObjGenerator_GetContainer(t), nullptr);

    // The first run both makes the container, copying the generator's settings as they are now,
    // and adds the first point.
    Tick(t);
    QTask* c = SimpointObjGenerator_GetContainer(t);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ptParent, dynamic_) << "the container belongs to the level's dynamic branch";
    const SimpointObjContainer* box = SimpointObjContainer_Get(c);
    // The container's lifetime is the generator's lifetime times 30: the default 30 becomes 900.
    EXPECT_EQ(box->nLifetime, 30 * 30);
    EXPECT_STREQ(box->zModel, "lamp");
    // The generator's collision-sound name is carried into the container's zSecondModel.
    EXPECT_STREQ(box->zSecondModel, "clink");
    EXPECT_FLOAT_EQ(box->fAirResistance, 0.98f);
    EXPECT_FLOAT_EQ(box->fBounceFactor, 1.0f);
    EXPECT_FLOAT_EQ(box->fGravity, 44.600887f);
    EXPECT_FLOAT_EQ(box->fMass, 2.0f);
    EXPECT_FLOAT_EQ(box->vRotationVelocity.z, 0.1f);
    // The container is made not to destroy itself, so it survives the generator (checked at the
    // end).
    EXPECT_EQ(box->isSelfDestruct, 0);
    ASSERT_EQ(Points(t), 1);
    QTask* point = QTask_GetFirstChild(c);
    EXPECT_EQ(point->nType, SimpointObj_GetQTaskType());
    // The point appears exactly at the generator's position, with zero tolerance.
    vaq2test::ExpectNear(PositionOf(point), {3 * M, 4 * M, 5 * M}, 0.0);
    // Point velocity is the generator's velocity times 4096: 0.5 becomes 2048, and 2.0 on z
    // becomes 8192.
    EXPECT_FLOAT_EQ(SimpointObj_Get(point)->vVelocity.x, 0.5f * 4096.0f);
    EXPECT_FLOAT_EQ(SimpointObj_Get(point)->vVelocity.z, 2.0f * 4096.0f);
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(point), "lamp");

    // Deleting the generator leaves its container to the level.
    QTask_Delete(t);
    // After the generator is deleted, the container is still the first child of dynamic_.
    EXPECT_EQ(QTask_GetFirstChild(dynamic_), c);
}

// Each case is traced from the first run, which always adds one point. After that, one point comes
// every frequency × 30 runs: frequency 1 adds at runs 1 and 31, and frequency 2 adds at runs 1, 61
// and 121. Frequency 0 adds on every run, so 3 runs give 3 points.
TEST_F(PointGeneratorTest, OnePointEveryFrequencyTimesThirtyTicksAndEveryTickAtZero) {
    const struct {
        int32_t frequency;
        int32_t runs;
        int32_t points;
    } cases[] = {{0, 1, 1}, {0, 3, 3}, {1, 30, 1}, {1, 31, 2}, {2, 61, 2}, {2, 121, 3}};
    for (const auto& c : cases) {
        QTask* t = NewGenerator(c.frequency);
        Tick(t, c.runs);
        EXPECT_EQ(Points(t), c.points) << c.frequency << " s, " << c.runs << " runs";
        QTask_Delete(t);
        // Deleting the generator leaves its container under dynamic_. Clearing dynamic_ here keeps
        // containers from earlier cases from piling up.
        QTask_DeleteChildren(dynamic_);
    }
}

// With frequency 15 the second point would come 450 runs after the first, so 2 runs leave exactly
// 1 point.
TEST_F(PointGeneratorTest, AnUpdateAddsAPointAtTheNextRunAndTheContainerKeepsItsSettings) {
    QTask* t = NewGenerator(15);
    Tick(t, 2);
    ASSERT_EQ(Points(t), 1);
    QTask* c = SimpointObjGenerator_GetContainer(t);
    // The lifetime is changed before the Update so the test can show that the existing container
    // ignores it.
    SimpointObjGenerator_Get(t)->nLifetime = 5;
    Update(t);
    Tick(t);
    // The Update alone triggers a point at the very next run, well before the 450-run interval.
    EXPECT_EQ(Points(t), 2);
    // No new container is made after an Update; the same task is kept.
    EXPECT_EQ(SimpointObjGenerator_GetContainer(t), c);
    EXPECT_EQ(SimpointObjContainer_Get(c)->nLifetime, 30 * 30) << "made with the first settings";
}

TEST_F(PointGeneratorTest, AContainerDeletedByTheLevelIsReplacedAtTheNextRun) {
    // Frequency 0 adds a point on every run, so any run after the container is replaced shows a
    // point.
    QTask* t = NewGenerator(0);
    Tick(t);
    QTask_Delete(SimpointObjGenerator_GetContainer(t));
    // Deleting the container from outside clears the generator's reference to it, so it never
    // holds a deleted task.
    EXPECT_EQ(SimpointObjGenerator_GetContainer(t), nullptr);
    Tick(t);
    QTask* c = SimpointObjGenerator_GetContainer(t);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ptParent, dynamic_);
    // The replacement container holds only the point from this run, since the old points went with
    // the old container.
    EXPECT_EQ(Points(t), 1);
    // Without a dynamic branch there is no container and no point, and no harm.
    QTask_Delete(dynamic_);
    // Cleared so that dynamic_ does not name the deleted task.
    dynamic_ = nullptr;
    // Two runs with no dynamic branch must neither make a container nor fail.
    Tick(t, 2);
    EXPECT_EQ(SimpointObjGenerator_GetContainer(t), nullptr);
}

TEST_F(PointGeneratorTest, TheGeneratorsModelPlacesItAndAMissingOnesNameIsMarked) {
    QTask* t = NewGenerator(15, {6 * M, 0, 0});
    SimpointObjGenerator* g = SimpointObjGenerator_Get(t);
    // An empty generator model name leaves no model and a radius of 1.
    EXPECT_STREQ(g->zGeneratorModel, "") << "an empty name stays empty";
    EXPECT_EQ(RigidDynCubeObj_GetModelName(t), nullptr);
    EXPECT_FLOAT_EQ(RadiusOf(t), 1.0f);
    std::snprintf(g->zGeneratorModel, sizeof g->zGeneratorModel, "lamp");
    Update(t);
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(t), "lamp");
    // Once the model loads, the radius comes from the model and the object is registered at its
    // set position.
    EXPECT_FLOAT_EQ(RadiusOf(t), ModelRadius("lamp"));
    EXPECT_TRUE(DynCubeObj_IsRegistered(t));
    vaq2test::ExpectNear(PositionOf(t), {6 * M, 0, 0}, 0.0);
    std::snprintf(g->zGeneratorModel, sizeof g->zGeneratorModel, "drip");
    Update(t);
    // The second Update checks that a name already marked as missing is not wrapped a second time.
    Update(t);
    EXPECT_STREQ(g->zGeneratorModel, "** drip **");
    EXPECT_EQ(RigidDynCubeObj_GetModelName(t), nullptr);
}

}  // namespace
