// Tracks: waypoint placement and rebuilds, turning and aligning, display and
// queries, and positions along a track with chains placed by chord.
#include "world/spline/splineobj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/rail_model.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/model_chain_fixture.h"
#include "models/mtp_samples.h"
#include "world/dyncubeobj.h"
#include "world/spline/splineobjsegment.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// Level id under which Track registers the track; every SplineObj query takes this id.
constexpr int32_t kTrackId = 7;

// Yaw matrix about z; the tests read its heading from m00 and m10, e.g. heading 1.0 gives m10 =
// sin(1.0).
Real32x9 Heading(float radians) {
    Real32x9 m;
    Real32x9_CreateGamma(&m, radians);
    return m;
}

class TrackTest : public vaq2test::ModelChainTest {
protected:
    void SetUp() override {
        // Track code reaches the world through World_ptActiveWorld, so the world is made active
        // before any task exists and cleared only after root_ is deleted.
        ModelChainTest::SetUp();
        world_ = World_New(3500);
        World_ptActiveWorld = world_;
        // Parent of every track, so deleting it in TearDown removes all the tracks and waypoints.
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        QTask_Delete(root_);
        World_ptActiveWorld = nullptr;
        World_Delete(world_);
        ModelChainTest::TearDown();
    }
    void LoadRail() {
        // A rail model and package both named "rail"; the tests expect its x extent to be 16384.
        Model("rail", vaq2test::RailModel(vaq2test::RailShape{}));
        ASSERT_NE(Package("rail", vaq2test::PackageOf({"rail"})), nullptr);
    }
    QTask* Track(int32_t id = kTrackId) {
        QTask* t = QTask_NewFn(root_, SplineObj_GetQTaskType(), nullptr);
        // A negative id leaves the task unregistered with the level.
        if (id >= 0) Level_DefineQTaskID(id, t);
        return t;
    }
    static void Update(QTask* task, int32_t isLoad = 0) {
        // isLoad = 1 marks a rebuild as a load; in the turning test that update moves nothing.
        QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &isLoad);
    }
    // A waypoint at a place, rebuilt as a task file would.
    static QTask* Waypoint(QTask* track, Real64x3 at, const Real32x9& o = Heading(0), const char* segment = "") {
        QTask* w = QTask_NewFn(track, SplineObjWaypoint_GetQTaskType(), nullptr);
        // Fields are written before Update so the rebuild sees them, as when a task file is read.
        SplineObjWaypoint* p = SplineObjWaypoint_Get(w);
        p->vPosition = at;
        p->mOrientation = o;
        // Copies at most SPLINEOBJ_NAME_SIZE - 1 bytes and never touches the last byte; an empty
        // name pads the field with zeros.
        std::strncpy(p->zSegmentModel, segment, SPLINEOBJ_NAME_SIZE - 1);
        Update(w);
        return w;
    }
    static SplineObjSegment* Seg(QTask* w) {
        // The first waypoint of a track has no segment, so this returns null for it.
        QTask* s = SplineObjWaypoint_Get(w)->ptSegment;
        return s ? SplineObjSegment_Get(s) : nullptr;
    }
    static Real64x3 Start(const SplineObjSegment* s) {
        // The segment's first sample is stored relative to the segment object's position; adding
        // them gives the world-space start.
        const Real64x3& p = QObj_Get(&s->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask)->vPosition;
        return Real64x3{p.x + s->atSample[0].x, p.y + s->atSample[0].y, p.z + s->atSample[0].z};
    }
    // A straight track along x through the given x values.
    QTask* StraightTrack(const std::vector<double>& xs) {
        QTask* t = Track();
        // Set before any waypoint is added so that each segment is built straight and its length
        // equals the x difference.
        SplineObj_Get(t)->isLinear = 1;
        for (double x : xs) Waypoint(t, {x, 0, 0});
        return t;
    }
    // Sentinels (0xAA, -1 positions, 9 matrices) show whether the query wrote anything.
    struct Answer {
        uint8_t ok = 0xAA;
        std::vector<Real64x3> positions;
        std::vector<Real32x9> matrices;
    };
    static Answer Ask(float distance, std::vector<float> spacings = {}, bool isMatrices = true,
                      const Real32x3* offset = nullptr, int32_t id = kTrackId) {
        Answer a;
        // One output for the start distance plus one for each spacing; null arrays are passed for
        // no spacings or when matrices are not wanted.
        const size_t n = spacings.size() + 1;
        a.positions.assign(n, Real64x3{-1, -1, -1});
        a.matrices.assign(n, Real32x9{9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
        SplineObj_GetPosAndMatrix(id, isMatrices ? a.matrices.data() : nullptr, a.positions.data(), &a.ok, distance,
                                  static_cast<int32_t>(spacings.size()), spacings.empty() ? nullptr : spacings.data(),
                                  offset);
        return a;
    }

    World* world_ = nullptr;
    QTask* root_ = nullptr;
};

void ExpectNear(const Real64x3& a, const Real64x3& b, double tolerance, const std::string& what = "") {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

TEST_F(TrackTest, WaypointsArePlacedAheadOfTheOneTheyExtendAndFirstOnesHaveNoSegment) {
    QTask* t = Track();
    QTask* a = Waypoint(t, {1000, 2000, 0}, Heading(REAL32_PI / 2));
    // A lone waypoint has no segment and the track's length stays 0.
    EXPECT_EQ(Seg(a), nullptr);
    EXPECT_FLOAT_EQ(SplineObj_GetTotalLength(kTrackId), 0.0f);
    EXPECT_FLOAT_EQ(SplineObj_Get(t)->fTotalLength, 0.0f);
    // The next one lies one default length along the first one's x axis.
    QTask* b = QTask_NewFn(t, SplineObjWaypoint_GetQTaskType(), nullptr);
    // Created without Update, the new waypoint is already placed: the first one faces +y (heading
    // π/2), so one default length along its x axis adds 141314.90625 to y.
    ExpectNear(SplineObjWaypoint_Get(b)->vPosition, {1000, 2000 + 141314.90625, 0}, 0.05);
    Update(b);
    ASSERT_NE(Seg(b), nullptr);
    EXPECT_NEAR(SplineObj_Get(t)->fTotalLength, 141314.90625, 1.0);
    EXPECT_EQ(SplineObj_GetNumberOfWaypoint(kTrackId), 2);
    // An id with no task reports zero waypoints.
    EXPECT_EQ(SplineObj_GetNumberOfWaypoint(kTrackId + 1), 0) << "no task";
    EXPECT_FLOAT_EQ(SplineObj_GetLengthToWaypoint(kTrackId, 0), 0.0f);
    EXPECT_FLOAT_EQ(SplineObj_GetLengthToWaypoint(kTrackId, 1), SplineObj_Get(t)->fTotalLength);
    Real64x3 where{-5, -5, -5};
    SplineObj_GetWaypointPosition(&where, kTrackId, 5);
    ExpectNear(where, {-5, -5, -5}, 0, "an index past the end leaves the output");
    SplineObj_GetWaypointPosition(&where, kTrackId, 0);
    ExpectNear(where, {1000, 2000, 0}, 0);
}

TEST_F(TrackTest, AWaypointAfterASegmentContinuesByTheSegmentModelsLength) {
    LoadRail();
    QTask* t = Track();
    Waypoint(t, {0, 0, 0}, Heading(0), "rail");
    QTask* b = Waypoint(t, {20000, 0, 0}, Heading(0), "rail");
    const float extent = Seg(b)->fModelMaxX - Seg(b)->fModelMinX;
    EXPECT_FLOAT_EQ(extent, 16384.0f);
    // After a segment, a new waypoint lies one model length (16384) ahead and takes over the
    // "rail" model name.
    QTask* c = QTask_NewFn(t, SplineObjWaypoint_GetQTaskType(), nullptr);
    ExpectNear(SplineObjWaypoint_Get(c)->vPosition, {20000 + 16384, 0, 0}, 0.01);
    EXPECT_STREQ(SplineObjWaypoint_Get(c)->zSegmentModel, "rail");
    // Snap length pulls a waypoint onto the model's length from its predecessor.
    SplineObj_Get(t)->isSnapLength = 1;
    SplineObjWaypoint_Get(b)->vPosition = Real64x3{0, 30000, 0};
    Update(b);
    // From the predecessor at the origin towards (0, 30000), snapping keeps the direction and sets
    // the distance to 16384.
    ExpectNear(SplineObjWaypoint_Get(b)->vPosition, {0, 16384, 0}, 0.01);
}

TEST_F(TrackTest, DeletingTheFirstOrAMiddleWaypointClosesTheTrack) {
    QTask* t = StraightTrack({0, 1000, 3000, 6000});
    QTask* first = QTask_GetFirstChild(t);
    QTask* second = QTask_GetNextSibling(first);
    QTask* third = QTask_GetNextSibling(second);
    QTask* fourth = QTask_GetNextSibling(third);
    EXPECT_NEAR(SplineObj_Get(t)->fTotalLength, 6000, 0.01);
    // Deleting the third waypoint joins the fourth to the second, so its segment runs from 1000 to
    // 6000 (5000) and the total stays 6000.
    QTask_Delete(third);
    ASSERT_NE(Seg(fourth), nullptr);
    ExpectNear(Start(Seg(fourth)), {1000, 0, 0}, 0.01, "joined to the waypoint before the deleted one");
    EXPECT_NEAR(Seg(fourth)->fTotalLength, 5000, 0.01);
    EXPECT_NEAR(SplineObj_Get(t)->fTotalLength, 6000, 0.01);
    // The second waypoint becomes first and loses its segment, so the 1000 before it drops out:
    // 6000 - 1000 = 5000.
    QTask_Delete(first);
    EXPECT_EQ(Seg(second), nullptr) << "the new first waypoint loses its segment";
    EXPECT_NEAR(SplineObj_Get(t)->fTotalLength, 5000, 0.01);
    EXPECT_EQ(SplineObj_GetNumberOfWaypoint(kTrackId), 2);
}

TEST_F(TrackTest, IntervalCountsAreHeldToTheTracksAndTo20) {
    QTask* t = Track();
    Waypoint(t, {0, 0, 0});
    QTask* b = Waypoint(t, {40000, 0, 0});
    const struct {
        int32_t own, track, expected;
    } cases[] = {{25, 20, 20}, {25, 8, 8}, {5, 8, 5}, {0, 20, 1}, {12, -3, 1}};
    for (const auto& c : cases) {
        SplineObjWaypoint_Get(b)->nIntervals = c.own;
        SplineObj_Get(t)->nIntervals = c.track;
        Update(b);
        EXPECT_EQ(SplineObjWaypoint_Get(b)->nIntervals, c.expected) << c.own << " on " << c.track;
        EXPECT_EQ(Seg(b)->nIntervals, c.expected);
    }
}

TEST_F(TrackTest, TurningPivotsAboutTheFirstWaypointAndMovingShiftsEveryWaypoint) {
    QTask* t = Track();
    SplineObj_Get(t)->vPosition = Real32x3{500, 500, 0};
    Update(t, 1);  // as loaded: nothing moves
    QTask* a = Waypoint(t, {1000, 2000, 0});
    QTask* b = Waypoint(t, {5000, 2000, 0});
    // The turn pivots about a: b's offset from it, (4000, 0), becomes (0, 4000), so b moves to
    // (1000, 6000) and faces +y.
    SplineObj_Get(t)->fGamma += REAL32_PI / 2;
    Update(t);
    ExpectNear(SplineObjWaypoint_Get(a)->vPosition, {1000, 2000, 0}, 0.01);
    ExpectNear(SplineObjWaypoint_Get(b)->vPosition, {1000, 6000, 0}, 0.01);
    EXPECT_NEAR(SplineObjWaypoint_Get(b)->mOrientation.m10, 1.0, 1e-6) << "faces +y now";
    ExpectNear(Start(Seg(b)), {1000, 2000, 0}, 0.01);
    // The move is turned by the track's gamma (3π/2 here): +x becomes -y.
    SplineObj_Get(t)->vPosition = Real32x3{600, 500, 0};
    Update(t);
    ExpectNear(SplineObjWaypoint_Get(a)->vPosition, {1000, 1900, 0}, 0.01);
    ExpectNear(SplineObjWaypoint_Get(b)->vPosition, {1000, 5900, 0}, 0.01);
}

TEST_F(TrackTest, AlignLaysARunEvenlyOnTheLineBetweenItsEnds) {
    QTask* t = Track();
    Waypoint(t, {0, 0, 0});
    QTask* f = Waypoint(t, {1000, 0, 0});
    QTask* k = Waypoint(t, {1500, 700, 0});
    QTask* l = Waypoint(t, {2100, -300, 100});
    QTask* m = Waypoint(t, {4000, 3000, 0});
    QTask* after = Waypoint(t, {6000, 3000, 0});
    // k, l and m form one aligned run between f at (1000, 0) and m at (4000, 3000); updating the
    // middle one rebuilds the whole run.
    for (QTask* w : {k, l, m}) SplineObjWaypoint_Get(w)->isAlign = 1;
    Update(l);
    // Three equal steps of (1000, 1000) from f to m put k at (2000, 1000) and l at (3000, 2000).
    const Real64x3 expected[] = {{2000, 1000, 0}, {3000, 2000, 0}};
    ExpectNear(SplineObjWaypoint_Get(k)->vPosition, expected[0], 0.01);
    ExpectNear(SplineObjWaypoint_Get(l)->vPosition, expected[1], 0.01);
    ExpectNear(SplineObjWaypoint_Get(m)->vPosition, {4000, 3000, 0}, 0, "the run's end keeps its place");
    ExpectNear(SplineObjWaypoint_Get(f)->vPosition, {1000, 0, 0}, 0);
    // The run and the waypoint before it all face the 45° line, so m00 = m10 = √0.5.
    for (QTask* w : {f, k, l, m}) {
        const Real32x9& o = SplineObjWaypoint_Get(w)->mOrientation;
        EXPECT_NEAR(o.m00, std::sqrt(0.5), 1e-5);
        EXPECT_NEAR(o.m10, std::sqrt(0.5), 1e-5);
        EXPECT_NEAR(o.m20, 0.0, 1e-5);
    }
    ExpectNear(Start(Seg(l)), expected[0], 0.01, "segments follow the new places");
    ExpectNear(Start(Seg(after)), {4000, 3000, 0}, 0.01);
}

TEST_F(TrackTest, AutomaticOrientationPointsAlongTheChordWithAHorizontalYAxis) {
    QTask* t = Track();
    SplineObj_Get(t)->isAutomaticOrientation = 1;
    Waypoint(t, {0, 0, 0});
    QTask* b = Waypoint(t, {1000, 0, 0});
    Waypoint(t, {1000, 1000, 0});
    // The chord from the previous waypoint (0, 0) to the next (1000, 1000) points at 45°, which is
    // b's x axis.
    Update(b);
    const Real32x9& o = SplineObjWaypoint_Get(b)->mOrientation;
    EXPECT_NEAR(o.m00, std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(o.m10, std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(o.m21, 0.0, 1e-6) << "y axis horizontal";
    EXPECT_NEAR(o.m22, 1.0, 1e-5) << "z up";
}

TEST_F(TrackTest, WaypointsAnswerQueriesOnlyWhileDisplayed) {
    LoadRail();
    QTask* t = Track();
    QTask* w = QTask_NewFn(t, SplineObjWaypoint_GetQTaskType(), nullptr);
    std::strcpy(SplineObjWaypoint_Get(w)->zWaypointModel, "rail");
    Update(w);
    // Traces a line across y through the waypoint's place; the hit point starts at the far end,
    // and only isHit is read.
    auto trace = [&] {
        const Real64x3 from{0, -8192, 0}, to{0, 8192, 0};
        TraceLinesResult result{};
        result.vHitPoint = to;
        TraceLinesRequest rq{&from, &to, 1, QTASK_EVENT_NULL, nullptr, 0, 0, 0, 0, &result};
        QTask_TriggerQTaskEvent(w, QTASK_EVENT_TRACE_LINES, &rq);
        return result.isHit != 0;
    };
    // Waypoints are not displayed by default, so w is neither in the world nor hit by a trace.
    EXPECT_FALSE(DynCubeObj_IsRegistered(w));
    EXPECT_FALSE(trace());
    SplineObj_Get(t)->isDisplayWaypoints = 1;
    Update(t);
    EXPECT_TRUE(DynCubeObj_IsRegistered(w));
    EXPECT_TRUE(trace());
    // A displayed waypoint leaves the world on the remove event too; the
    // segments keep their place and their own radius.
    QTask* next = Waypoint(t, {16384, 0, 0}, Heading(0), "rail");
    const QTask* segment = SplineObjWaypoint_Get(next)->ptSegment;
    const float radius = QObj_Get(segment)->fRadius;
    DynCubeObjRemoveRequest remove{world_};
    // Removes both the displayed waypoint and the one whose segment is checked, so the test can
    // show the segment stays registered.
    for (QTask* each : {w, next}) QTask_TriggerQTaskEvent(each, DynCubeObj_GetRemoveQTaskEvent(), &remove);
    EXPECT_FALSE(DynCubeObj_IsRegistered(w));
    EXPECT_TRUE(DynCubeObj_IsRegistered(segment));
    EXPECT_FLOAT_EQ(QObj_Get(segment)->fRadius, radius);
    DynCubeObjRegisterRequest reg{0, world_, DYNCUBEOBJ_REGISTRATION_CLASS};
    QTask_TriggerQTaskEvent(w, DynCubeObj_GetRegisterQTaskEvent(), &reg);
    EXPECT_TRUE(DynCubeObj_IsRegistered(w));
    SplineObj_Get(t)->isDisplayWaypoints = 0;
    Update(t);
    EXPECT_FALSE(DynCubeObj_IsRegistered(w));
    EXPECT_FALSE(trace());
    // While display is off, a register request leaves the waypoint out.
    QTask_TriggerQTaskEvent(w, DynCubeObj_GetRegisterQTaskEvent(), &reg);
    EXPECT_FALSE(DynCubeObj_IsRegistered(w)) << "not displayed: stays out";
    // A model that does not exist is marked and not looked up again.
    std::strcpy(SplineObjWaypoint_Get(w)->zWaypointModel, "nosuchmodel");
    Update(w);
    // The name is marked with a leading '*'.
    EXPECT_STREQ(SplineObjWaypoint_Get(w)->zWaypointModel, "*nosuchmodel");
}

TEST_F(TrackTest, ThePositionWrapsRoundTheTrackAndZeroGivesTheFirstWaypoint) {
    StraightTrack({0, 1000});
    const struct {
        float distance;
        double x;
    } cases[] = {{-10, 990}, {1000, 0}, {2500, 500}, {0, 0}, {250, 250}, {-1e30f, 960}, {INFINITY, 0}, {NAN, 0}};
    for (const auto& c : cases) {
        const Answer a = Ask(c.distance);
        EXPECT_EQ(a.ok, 1) << c.distance;
        EXPECT_NEAR(a.positions[0].x, c.x, 0.01) << c.distance;
    }
    const Answer a = Ask(1000);
    // At a full lap the matrix is the first waypoint's orientation, byte for byte.
    EXPECT_EQ(std::memcmp(&a.matrices[0], &SplineObjWaypoint_Get(QTask_GetFirstChild(Level_GetQTaskFromLevelQTaskID(kTrackId)))->mOrientation, sizeof(Real32x9)), 0);
}

TEST_F(TrackTest, ATrackOfLengthZeroAlwaysAnswersWithTheFirstWaypoint) {
    QTask* t = Track();
    Waypoint(t, {10, 20, 30}, Heading(1.0f));
    // With zero length the start and every spaced point collapse onto the only waypoint, and ok is
    // still 1.
    const Answer a = Ask(123, {50, -50});
    EXPECT_EQ(a.ok, 1);
    for (const Real64x3& p : a.positions) ExpectNear(p, {10, 20, 30}, 0);
    EXPECT_NEAR(a.matrices[0].m10, std::sin(1.0), 1e-6);
}

TEST_F(TrackTest, AnUnknownIdOrATrackWithoutWaypointsLeavesTheOutputs) {
    Track(kTrackId + 1);
    QTask* other = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    Level_DefineQTaskID(kTrackId + 2, other);
    // kTrackId has no task in this test, +1 has no waypoints, +2 is not a track, and -1 and 99999
    // are unused; each must leave ok at 0 and the sentinels intact.
    for (int32_t id : {kTrackId, kTrackId + 1, kTrackId + 2, -1, 99999}) {
        const Answer a = Ask(10, {5}, true, nullptr, id);
        EXPECT_EQ(a.ok, 0) << id;
        ExpectNear(a.positions[0], {-1, -1, -1}, 0);
        EXPECT_EQ(a.matrices[0].m00, 9.0f);
    }
}

TEST_F(TrackTest, ADistanceOnASegmentBoundaryGivesTheSharedWaypoint) {
    StraightTrack({0, 1000, 3000});
    // Distance 1000 is the end of the first segment and the start of the second; both give the
    // middle waypoint's position and its identity heading.
    const Answer a = Ask(1000);
    EXPECT_EQ(a.ok, 1);
    ExpectNear(a.positions[0], {1000, 0, 0}, 0.01);
    EXPECT_NEAR(a.matrices[0].m00, 1.0, 1e-6);
    ExpectNear(Ask(2000).positions[0], {2000, 0, 0}, 0.01);
}

TEST_F(TrackTest, ChainsKeepTheirSpacingAndStopAtTheTracksEnds) {
    StraightTrack({0, 4096});
    const struct {
        const char* what;
        float distance;
        std::vector<float> spacings;
        std::vector<double> xs;
    } cases[] = {
        {"a short spacing stays in its interval", 100, {50, -50}, {100, 150, 100}},
        {"past waypoint 0", 100, {-1000, -1000}, {100, 0, 0}},
        {"past the last waypoint", 4000, {500}, {4000, 4096}},
    };
    for (const auto& c : cases) {
        const Answer a = Ask(c.distance, c.spacings, false);
        EXPECT_EQ(a.ok, 1) << c.what;
        for (size_t k = 0; k < c.xs.size(); ++k) ExpectNear(a.positions[k], {c.xs[k], 0, 0}, 0.05, c.what);
    }
}

TEST_F(TrackTest, ChainPointsLieTheirSpacingAwayByChordOnACurve) {
    QTask* t = Track();
    Waypoint(t, {0, 0, 0}, Heading(0));
    Waypoint(t, {40960, 40960, 0}, Heading(REAL32_PI / 2));
    Waypoint(t, {0, 81920, 0}, Heading(REAL32_PI));
    const float total = SplineObj_Get(t)->fTotalLength;
    // Longer than the two straight chords, so the track bends between the waypoints.
    ASSERT_GT(total, 2 * 40960 * 1.41f);
    const std::vector<float> spacings{-12000, -12000, -8000, 15000, 30000};
    // Starting at the midpoint lets the negative spacings move back and the positive ones move
    // forward without reaching either end.
    const Answer a = Ask(total / 2, spacings);
    ASSERT_EQ(a.ok, 1);
    for (size_t k = 1; k < a.positions.size(); ++k)
        EXPECT_NEAR(Real64x3_Distance(&a.positions[k], &a.positions[k - 1]), std::fabs(spacings[k - 1]), 20.0)
            << "point " << k;
    // Orientations turn with the track: halfway, facing +y.
    EXPECT_NEAR(a.matrices[0].m10, 1.0, 0.02);
    // A straight track answers exactly: chord and arc agree.
    QTask_Delete(t);
    StraightTrack({0, 40960});
    // From 1000, a spacing of +10000 reaches 11000, and -3000 from there reaches 8000.
    const Answer s = Ask(1000, {10000, -3000});
    ExpectNear(s.positions[1], {11000, 0, 0}, 0.05);
    ExpectNear(s.positions[2], {8000, 0, 0}, 0.05);
}

TEST_F(TrackTest, AnOffsetIsAppliedInTheTracksFrame) {
    QTask* t = Track();
    Waypoint(t, {0, 0, 0}, Heading(REAL32_PI / 2));
    Waypoint(t, {0, 8192, 0}, Heading(REAL32_PI / 2));
    const Real32x3 offset{0, 100, 50};  // local y is world -x here
    const Answer a = Ask(4096, {}, true, &offset);
    ASSERT_EQ(a.ok, 1);
    // With heading π/2, local y (100) is world -x, so the point 4096 along the track is (-100,
    // 4096, 50).
    ExpectNear(a.positions[0], {-100, 4096, 50}, 0.05);
    // Without a matrices array the frame is still found.
    const Answer b = Ask(4096, {}, false, &offset);
    ExpectNear(b.positions[0], {-100, 4096, 50}, 0.05);
}

TEST_F(TrackTest, CameraTargetsAndInfoText) {
    LoadRail();
    QTask* t = Track();
    SplineObj_Get(t)->isLinear = 1;
    CameraTargetInfo info{};
    QTask_TriggerQTaskEvent(t, QTASK_EVENT_GET_CAMERA_TARGET, &info);
    // With no waypoints the target reports a distance of 4096.
    EXPECT_FLOAT_EQ(info.fDistance, 4096.0f);
    Waypoint(t, {100, 0, 0}, Heading(0), "rail");
    QTask* b = Waypoint(t, {16484, 0, 0}, Heading(0), "rail");
    QTask_TriggerQTaskEvent(t, QTASK_EVENT_GET_CAMERA_TARGET, &info);
    // Once waypoints exist, the target position is the first waypoint's (x = 100).
    EXPECT_DOUBLE_EQ(info.vPosition.x, 100);
    const char* text = nullptr;
    QTask_TriggerQTaskEvent(QTask_GetFirstChild(t), Level_GetPrintQTaskInfoQTaskEvent(), &text);
    EXPECT_EQ(text, nullptr) << "no segment, no text";
    QTask_TriggerQTaskEvent(b, Level_GetPrintQTaskInfoQTaskEvent(), &text);
    ASSERT_NE(text, nullptr);
    // The segment is 16384 long and is printed as 4 metres, which is 4096 units per metre.
    EXPECT_STREQ(text, "Segment length: 4.000000 meter\nModel length: 4.000000 meter\n");
}

}  // namespace
