// Debris points: the container's shared motion and the pieces' lifetimes.
#include "physics/simpointobj.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/chain_fixture.h"

namespace {

class SimpointObjTest : public vaq2test::ChainFixture {
protected:
    // Builds a container task with no parent and sets its shared motion parameters directly; its
    // pieces move by these values on each run, and isSelfDestruct decides whether an empty
    // container removes itself.
    QTask* NewContainer(int32_t lifetime, Real32x3 spin, int32_t selfDestruct) {
        QTask* t = QTask_NewFn(nullptr, SimpointObjContainer_GetQTaskType(), nullptr);
        SimpointObjContainer* c = SimpointObjContainer_Get(t);
        c->nLifetime = lifetime;
        c->fAirResistance = 0.98f;
        c->fGravity = 44.6008873f;
        c->fMass = 1.0f;
        c->vRotationVelocity = spin;
        c->isSelfDestruct = static_cast<uint8_t>(selfDestruct);
        return t;
    }
    QTask* AddPiece(QTask* container) {
        const Real64x3 at{0, 0, 0};
        const Real32x9 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
        const Real32x3 still{0, 0, 0};
        // Adds one piece of the point type at the origin, unrotated and at rest, as a child task
        // of the container; the lifetime test finds it through QTask_GetFirstChild.
        return SimpointObjContainer_Add(container, SimpointObj_GetQTaskType(), &at, &identity, &still);
    }
    static void Run(QTask* t) { QTask_TriggerQTaskEventNoContext(t, QTASK_EVENT_RUN); }
};

TEST_F(SimpointObjTest, APieceFallsAndSpinsByTheSharedDecayingRule) {
    QTask* c = NewContainer(10, {0, 0, 0.1f}, 0);
    QTask* piece = AddPiece(c);
    Run(c);
    const SimpointObj* s = SimpointObj_Get(piece);
    // In one run the velocity takes gravity and is then scaled by air resistance, -44.6008873 ×
    // 0.98 = -43.70887, and the position moves by that new velocity.
    EXPECT_NEAR(s->vVelocity.z, -43.70887f, 1e-4f);
    EXPECT_NEAR(ModelObj_Get(piece)->tDynCubeObj.tQObj.vPosition.z, -43.70887, 1e-4);
    const Real32x9& m = ModelObj_Get(piece)->mOrientation;
    // The turn about z per run shrinks by a factor of 0.99: 0.1 gives 0.099 on the first run and a
    // further 0.09801 on the second.
    EXPECT_NEAR(std::atan2(m.m10, m.m00), 0.099f, 1e-6f);
    Run(c);
    EXPECT_NEAR(std::atan2(m.m10, m.m00), 0.099f + 0.09801f, 1e-6f);
    // Second run: (-43.70887 - 44.60089) × 0.98 = -43.70887 × 1.98, added to the first step of
    // -43.70887.
    EXPECT_NEAR(ModelObj_Get(piece)->tDynCubeObj.tQObj.vPosition.z, -43.70887 * 1.98 - 43.70887, 1e-3);
    // Life counts down by one per run, from 10 to 8 after two runs.
    EXPECT_EQ(s->nLife, 8);
    QTask_Delete(c);
}

TEST_F(SimpointObjTest, APieceLivesItsLifetimePlusOneRun) {
    // A piece with lifetime n is still a child after n runs and is gone after run n + 1; lifetime
    // 0 checks the edge case.
    for (int32_t lifetime : {0, 2}) {
        QTask* c = NewContainer(lifetime, {0, 0, 0}, 0);
        AddPiece(c);
        for (int32_t run = 0; run < lifetime; ++run) Run(c);
        ASSERT_NE(QTask_GetFirstChild(c), nullptr) << lifetime;
        Run(c);
        EXPECT_EQ(QTask_GetFirstChild(c), nullptr) << lifetime;
        QTask_Delete(c);
    }
}

TEST_F(SimpointObjTest, AnEmptyContainerDeletesItselfOnlyWhenAsked) {
    QTask* keep = NewContainer(0, {0, 0, 0}, 0);
    const int32_t before = QTask_GetNumberOfQTasks();
    Run(keep);
    // With isSelfDestruct 0, an empty container stays after a run.
    EXPECT_EQ(QTask_GetNumberOfQTasks(), before);
    SimpointObjContainer_SetSelfDestruct(keep, 1);
    Run(keep);
    // Once the flag is set, the next run deletes the container itself, so the test does not delete
    // it.
    EXPECT_EQ(QTask_GetNumberOfQTasks(), before - 1);
}

TEST_F(SimpointObjTest, WithoutALevelNoContainerIsMade) {
    const Real32x3 spin{0, 0, 0};
    // Under the bare chain fixture, New returns null for this model and these parameters.
    EXPECT_EQ(SimpointObjContainer_New(5, "box", nullptr, 0.98f, 0.5f, 44.6f, 1.0f, &spin, 1), nullptr);
}

}  // namespace
