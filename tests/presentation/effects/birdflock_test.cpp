// Bird flocks and mosquito swarms: the level values, the wander and its
// bounds, the cutoff that freezes them, the bird geometry and a server's
// still swarm.
#include "presentation/effects/birdflock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/view_camera.h"
#include "presentation/effects/effects_fixture.h"
#include "presentation/effects/mosquitoswarm.h"
#include "presentation/sortrender.h"
#include "common/units.h"

namespace effectstest {
namespace {


// Fixture whose helpers create a parentless flock or swarm and record it in owned_, so the base
// TearDown deletes it.
class FlockTest : public EffectsTest {
protected:
    QTask* NewFlock() {
        QTask* t = QTask_NewFn(nullptr, BirdFlock_GetQTaskType(), nullptr);
        owned_.push_back(t);
        return t;
    }
    QTask* NewSwarm() {
        QTask* t = QTask_NewFn(nullptr, MosquitoSwarm_GetQTaskType(), nullptr);
        owned_.push_back(t);
        return t;
    }
};

TEST_F(FlockTest, ANewFlockTakesItsDefaultsAndAManualPlace) {
    QTask* t = NewFlock();
    const BirdFlock* f = BirdFlock_Get(t);
    EXPECT_EQ(f->vRadius, 100.0f);
    EXPECT_EQ(f->vCutoff, 1000.0f);
    EXPECT_EQ(f->nIndividuals, 10);
    EXPECT_EQ(f->isActive, 1);
    EXPECT_EQ(f->isRegistered, 1);
    EXPECT_TRUE(InManualList(t));
    ASSERT_NE(f->ptPolyList, nullptr);
    const PolyListDynCubeObj* list = PolyListDynCubeObj_Get(f->ptPolyList);
    // The polygon list holds FLOCK_POLYS polygons but is not marked manual.
    EXPECT_EQ(list->nPolygons, FLOCK_POLYS);
    EXPECT_EQ(list->isManual, 0) << "the flock enters it itself";
    // The polygons point into the flock's own arrays. Polygon 7's third vertex slot holds vertex
    // 23, and its colour is the one shared bird colour.
    EXPECT_EQ(f->atBirdPoly[7].aptVertex[2], &f->atBirdVertex[23]);
    EXPECT_EQ(f->atBirdPoly[7].aptColour[0], &f->tBirdColor);

    // The world's remove and register events take it out and put it back.
    DynCubeObjRemoveRequest remove{world_};
    QTask_TriggerQTaskEvent(t, DynCubeObj_GetRemoveQTaskEvent(), &remove);
    EXPECT_FALSE(InManualList(t));
    EXPECT_EQ(f->isRegistered, 0);
    DynCubeObjRegisterRequest request{0, world_, DYNCUBEOBJ_REGISTRATION_CLASS};
    // The register event is sent twice on purpose, and the list must still hold the flock only
    // once.
    QTask_TriggerQTaskEvent(t, DynCubeObj_GetRegisterQTaskEvent(), &request);
    QTask_TriggerQTaskEvent(t, DynCubeObj_GetRegisterQTaskEvent(), &request);
    EXPECT_TRUE(InManualList(t));
    EXPECT_EQ(world_->ptFirstManualObj->ptNext, nullptr) << "once only";
    // The flock stays out of the cube tree and lives only in the manual list.
    EXPECT_FALSE(DynCubeObj_IsRegistered(t)) << "never in the cube tree";
    // owned_ is cleared so TearDown does not delete the task a second time. Deleting it must also
    // unlink it from the manual list.
    owned_.clear();
    QTask_Delete(t);
    EXPECT_EQ(world_->ptFirstManualObj, nullptr);
}

// For each count, a new flock and a new swarm get the same value, and the update clamps both
// alike.
TEST_F(FlockTest, TheNumberOfIndividualsIsHeldToNoneToAHundred) {
    const struct {
        int32_t given, kept;
    } cases[] = {{150, 100}, {100, 100}, {12, 12}, {0, 0}, {-5, 0}};
    for (const auto& c : cases) {
        QTask* flock = NewFlock();
        QTask* swarm = NewSwarm();
        BirdFlock_Get(flock)->nIndividuals = c.given;
        MosquitoSwarm_Get(swarm)->nIndividuals = c.given;
        // The parameter-update event does the clamping and draws the periods. Setting the field
        // alone does neither.
        Update(flock);
        Update(swarm);
        EXPECT_EQ(BirdFlock_Get(flock)->nIndividuals, c.kept) << c.given;
        EXPECT_EQ(MosquitoSwarm_Get(swarm)->nIndividuals, c.kept) << c.given;
        for (int32_t i = 0; i < c.kept; ++i) {
            // A bird's axes start at counter 0 with periods in [40, 1240), while a mosquito's lie
            // in [5, 125).
            for (const EffectsAxis& a : BirdFlock_Get(flock)->atBird[i].atAxis) {
                EXPECT_EQ(a.nCounter, 0);
                EXPECT_GE(a.nPeriod, 40);
                EXPECT_LT(a.nPeriod, 1240);
            }
            for (const EffectsAxis& a : MosquitoSwarm_Get(swarm)->atMosquito[i].atAxis) {
                EXPECT_GE(a.nPeriod, 5);
                EXPECT_LT(a.nPeriod, 125);
            }
        }
    }
}

// A hundred birds with radius 30 run for 10000 ticks. Each offset must stay within 60 m across in
// x and y and 20 m in height, with one unit of slack.
TEST_F(FlockTest, BirdsStayWithinTwiceTheRadiusAcrossAndTwentyMetresUp) {
    QTask* t = NewFlock();
    BirdFlock* f = BirdFlock_Get(t);
    f->nIndividuals = 100;
    f->vRadius = 30.0f;
    Update(t);
    const double r = 2 * 30 * M;
    float highest = 0.0f, widest = 0.0f;
    for (int32_t tick = 0; tick < 10000; ++tick) {
        Run(t);
        for (int32_t i = 0; i < 100; ++i) {
            const Real32x3& o = f->atBird[i].tOffset;
            ASSERT_LE(std::fabs(o.x), r + 1.0) << tick;
            ASSERT_LE(std::fabs(o.y), r + 1.0) << tick;
            ASSERT_LE(std::fabs(o.z), 20 * M + 1.0) << tick;
            highest = std::fmax(highest, std::fabs(o.z));
            widest = std::fmax(widest, std::fabs(o.x));
        }
    }
    // The maxima show the bounds are really reached: above 15 m high and beyond 45 m across, which
    // is 1.5 × 30 m. A flock stuck near its centre would fail here.
    EXPECT_GT(highest, 15 * M) << "the birds do wander";
    EXPECT_GT(widest, 1.5 * 30 * M);
    // A bird's direction stays a unit vector to within 1e-4.
    const Real32x3& d = f->atBird[3].tDir;
    EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-4f);
}

// There is no Update here. The first run tick alone must draw periods for the default ten
// individuals.
TEST_F(FlockTest, AFreshFlockDrawsItsPeriodsOnItsFirstTickAndAnOddRadiusCountsAsNone) {
    QTask* t = NewFlock();
    BirdFlock* f = BirdFlock_Get(t);
    Run(t);
    for (int32_t i = 0; i < 10; ++i)
        for (const EffectsAxis& a : f->atBird[i].atAxis) EXPECT_GT(a.nPeriod, 0) << i;
    // Bird 10 is the first beyond the ten individuals, so its period is still 0.
    EXPECT_EQ(f->atBird[10].atAxis[0].nPeriod, 0) << "beyond the individuals nothing moves";

    // NaN, negative and infinite radii each run for 50 ticks. The birds must stay at x = y = 0
    // with a finite height and direction, as if the radius were 0.
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), -50.0f, std::numeric_limits<float>::infinity()};
    for (float radius : odd) {
        QTask* u = NewFlock();
        BirdFlock_Get(u)->vRadius = radius;
        Run(u, 50);
        for (int32_t i = 0; i < 10; ++i) {
            const FlockBird& b = BirdFlock_Get(u)->atBird[i];
            EXPECT_EQ(b.tOffset.x, 0.0f) << radius;
            EXPECT_EQ(b.tOffset.y, 0.0f) << radius;
            EXPECT_TRUE(std::isfinite(b.tOffset.z)) << radius;
            EXPECT_TRUE(std::isfinite(b.tDir.z)) << radius;
        }
    }
}

// The flock stands 2000 m ahead, twice its 1000 m cutoff. The enter event therefore marks it
// inactive and queues nothing, and later run ticks leave the birds frozen.
TEST_F(FlockTest, AFlockBeyondItsCutoffStopsAndMovesAgainWhenTheCameraComesBack) {
    vaq2test::ViewCamera camera;  // looking along +y
    // A 16-entry sort list is made active so drawing can be counted through nCount. It is detached
    // and deleted at the end.
    SortList* list = SortRender_NewList(16);
    SortRender_SetActiveList(list);
    QTask* t = NewFlock();
    BirdFlock* f = BirdFlock_Get(t);
    f->tPos = Real64x3{0, 2000 * M, 100 * M};
    Update(t);
    Run(t, 5);
    // The enter (draw) event, not the run tick, measures the distance and sets isActive.
    QTask_TriggerQTaskEvent(t, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(f->isActive, 0);
    EXPECT_EQ(list->nCount, 0) << "nothing drawn beyond the cutoff";
    const Real32x3 frozen = f->atBird[2].tOffset;
    Run(t, 100);
    EXPECT_EQ(f->atBird[2].tOffset.x, frozen.x);
    EXPECT_EQ(f->atBird[2].tOffset.z, frozen.z);

    // From (0, 1500 m, 0) the flock is about 510 m away, the root of 500² + 100², which is inside
    // the cutoff.
    vaq2test::ViewCamera::Place(Real64x3{0, 1500 * M, 0}, vaq2test::kLookAlongY);
    QTask_TriggerQTaskEvent(t, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(f->isActive, 1);
    EXPECT_EQ(list->nCount, 1) << "the flock's polygon list queued";
    // Bird 2's corners: tail, head and the side points around its place.
    const Real32x3* v = &f->atBirdVertex[2 * FLOCK_CORNERS];
    const Real32x3 o = f->atBird[2].tOffset;
    EXPECT_NEAR((v[0].x + v[1].x) / 2, o.x, 0.5f) << "tail and head straddle the bird";
    EXPECT_NEAR((v[0].z + v[1].z) / 2, o.z, 0.5f);
    // The distance from the tail to the third corner in the x/y plane is the wing length.
    const float dx = v[2].x - v[0].x, dy = v[2].y - v[0].y;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), FLOCK_WING, 0.5f) << "a wing reaches 1 m to the side";
    // Once the flock is active again, a single tick moves bird 2.
    Run(t);
    EXPECT_NE(f->atBird[2].tOffset.x, o.x);
    SortRender_SetActiveList(nullptr);
    SortRender_DeleteList(list);
}

// A new swarm starts inactive, so 200 run ticks leave every mosquito at offset zero. Only an enter
// event near a camera turns it on.
TEST_F(FlockTest, AServerSwarmNeverMovesButAViewedOneBuzzesWithinTwiceItsRadius) {
    QTask* t = NewSwarm();
    MosquitoSwarm* s = MosquitoSwarm_Get(t);
    EXPECT_EQ(s->vRadius, 1.5f);
    EXPECT_EQ(s->vCutoff, 25.0f);
    EXPECT_EQ(s->nIndividuals, 30);
    EXPECT_EQ(s->isActive, 0);
    EXPECT_TRUE(InManualList(t));
    Update(t);
    Run(t, 200);
    for (const SwarmMosquito& m : s->atMosquito) {
        EXPECT_EQ(m.tOffset.x, 0.0f);
        EXPECT_EQ(m.tOffset.z, 0.0f);
    }
    // The world's register event leaves it out of the cube tree.
    DynCubeObjRegisterRequest request{0, world_, DYNCUBEOBJ_REGISTRATION_CLASS};
    // The swarm takes the register event but still stays out of the cube tree.
    QTask_TriggerQTaskEvent(t, DynCubeObj_GetRegisterQTaskEvent(), &request);
    EXPECT_FALSE(DynCubeObj_IsRegistered(t));

    vaq2test::ViewCamera camera;
    // The swarm is placed 10 m ahead of the default camera, inside its 25 m cutoff.
    s->tPos = Real64x3{0, 10 * M, 0};
    QTask_TriggerQTaskEvent(t, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(s->isActive, 1);
    float widest = 0.0f;
    for (int32_t tick = 0; tick < 2000; ++tick) {
        Run(t);
        for (int32_t i = 0; i < 30; ++i) {
            const Real32x3& o = s->atMosquito[i].tOffset;
            // The largest coordinate must stay within 3 m (twice 1.5 m) plus one unit. Reaching
            // beyond 1.5 m in y shows the swarm uses more than its radius.
            ASSERT_LE(std::fmax(std::fabs(o.x), std::fmax(std::fabs(o.y), std::fabs(o.z))), 2 * 1.5 * M + 1.0);
            widest = std::fmax(widest, std::fabs(o.y));
        }
    }
    EXPECT_GT(widest, 1.5 * M);
    // A camera at -30 m puts the swarm 40 m away: 10 - (-30).
    vaq2test::ViewCamera::Place(Real64x3{0, -30 * M, 0}, vaq2test::kLookAlongY);
    QTask_TriggerQTaskEvent(t, QTASK_EVENT_ENTER, nullptr);
    EXPECT_EQ(s->isActive, 0) << "40 m away, beyond its 25 m";
    // owned_ is cleared to avoid a second delete. Deleting the swarm must also unlink it from the
    // manual list.
    owned_.clear();
    QTask_Delete(t);
    EXPECT_FALSE(InManualList(t));
}

}  // namespace
}  // namespace effectstest
