/*
 * Tests for a spline object segment, a collision and render model bent along a curve, or stretched
 * along a straight chord, between two waypoints. Helpers build small collision models: flat square
 * panes, a chain of nested spheres, and the shared rail shape. The fixture loads a model into a
 * package by name before any segment names it, then creates segments under one owner task in a
 * fresh world. Each test then probes the segment through its own handlers (trace lines, line of
 * sight, vertex bending, BSP listing, render exclusion and level of detail) or through the world's
 * group queries. The fixture defines every material slot, so a face's surface number can be
 * checked against `&materials_[n]`.
 */
#include "world/spline/splineobjsegment.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/rail_model.h"
#include "common/sample_game_fixture.h"
#include "level/gamematerial.h"
#include "models/mesh3d.h"
#include "models/modelobj.h"
#include "models/model_chain_fixture.h"
#include "models/mtp.h"
#include "models/mtp_samples.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"

namespace {

// World units per metre in these tests; waypoints are placed in metres times this.
constexpr double kMetre = 4096.0;
constexpr float S = 4096.0f;  // half the side of a test pane
// Radians per degree, so `Turned` can take its angles in degrees.
constexpr float kDegree = REAL32_PI / 180.0f;

// Takes roll, then heading, then an optional pitch, but `Real32x9_Create` wants roll, pitch,
// heading, so the last two are swapped in the call.
Real32x9 Turned(float rollDegrees, float headingDegrees, float pitchDegrees = 0) {
    Real32x9 m;
    Real32x9_Create(&m, rollDegrees * kDegree, pitchDegrees * kDegree, headingDegrees * kDegree);
    return m;
}

// Square panes in planes y = at, x and z in [-S, S]; a pane's front faces -y
// (a line going +y meets it from the front) unless reversed.
struct Pane {
    // The y of the plane the pane lies in.
    float fAt;
    // Becomes the surface of the pane's material entry; the traces expect a hit on it to report
    // `&materials_[nSurface]`.
    uint16_t nSurface;
    // Reversed panes list their corners in the other winding, so the front faces +y.
    bool isReversed = false;
};

// Each pane adds four corners and two triangles to one collision mesh, all covered by one root
// sphere. The mesh is copied into two collision slots, so traces can pick mesh 0 or mesh 1.
MkModel PanesModel(const std::vector<Pane>& panes) {
    MkModel m;
    m.vLODSize = 1;
    m.hasCollision = true;
    MkCollisionMesh c;
    for (size_t i = 0; i < panes.size(); ++i) {
        const float y = panes[i].fAt;
        // The first index of this pane's four corners; indices are 16-bit, so one mesh holds at
        // most 16384 panes.
        const auto v = static_cast<uint16_t>(c.atVertices.size());
        c.atVertices.push_back({{-S, y, -S}});
        c.atVertices.push_back({{S, y, -S}});
        c.atVertices.push_back({{S, y, S}});
        c.atVertices.push_back({{-S, y, S}});
        // `cc` is named so it does not clash with the mesh `c`.
        const auto a = v, b = static_cast<uint16_t>(v + 1), cc = static_cast<uint16_t>(v + 2),
                   d = static_cast<uint16_t>(v + 3);
        const auto k = static_cast<uint16_t>(i);
        // The order of b and cc decides the side. With the normal taken as (v2 − v0) × (v1 − v0),
        // as the flipped-normal test does, {a, cc, b} gives −y and {a, b, cc} gives +y.
        if (panes[i].isReversed) {
            c.atFaces.push_back({{a, b, cc}, k});
            c.atFaces.push_back({{a, cc, d}, k});
        } else {
            c.atFaces.push_back({{a, cc, b}, k});
            c.atFaces.push_back({{a, d, cc}, k});
        }
        // Entry i is the one that faces tagged k = i refer to.
        c.atMaterials.push_back({0xFFFF, panes[i].nSurface});
    }
    const auto faces = static_cast<uint16_t>(c.atFaces.size());
    // A single root sphere, radius 8S, twice the model radius, that holds every face and has no
    // child. `ChainModel` shows the same layout for its leaf.
    c.atSpheres = {{{0, 0, 0}, 8 * S, 0, faces, 0, 0}};
    // Both slots get the same mesh; one test empties slot 1 to show that the trace's mesh argument
    // chooses the slot.
    m.atCollision = {c, c};
    m.vSphereRadius = m.vOuterRadius = 4 * S;
    return m;
}

// One pane at y = 0 under a chain of `depth` sphere-tree levels.
MkModel ChainModel(int32_t depth) {
    MkModel m = PanesModel({{0, 2}});
    MkCollisionMesh& c = m.atCollision[0];
    c.atSpheres.clear();
    for (int32_t i = 0; i < depth; ++i) {
        const bool isLeaf = i == depth - 1;
        c.atSpheres.push_back({{0, 0, 0}, 2 * S, 0, static_cast<uint16_t>(isLeaf ? 2 : 0),
                               static_cast<uint16_t>(isLeaf ? 0 : i + 1), 0});
    }
    return m;
}

// The value `TestFilter` writes back; the filter test expects a trace to hit exactly when it is 1.
uint8_t g_filterAnswer = 1;
// Ignores the task and overwrites the byte that the trace request passes as its argument.
void* TestFilter(QTask*, void* argument) {
    *static_cast<uint8_t*>(argument) = g_filterAnswer;
    return nullptr;
}

class SegmentTest : public vaq2test::ModelChainTest {
protected:
    void SetUp() override {
        ModelChainTest::SetUp();
        // Each test gets its own world, so segments from one test never meet another's traces.
        world_ = World_New(3500);
        // Every index must be defined, because any surface number in a model resolves through the
        // world's table. Default materials block line of sight completely.
        for (int32_t i = 0; i < GAMEMATERIAL_COUNT; ++i) {
            materials_[i] = GameMaterial{};
            World_DefineMaterial(world_, i, &materials_[i]);
        }
        // Materials 3 and 4 are the see-through panes. The line-of-sight tests expect each to let
        // through half, so two of them leave 0.25.
        materials_[3].afValue[0] = 0.5f;  // panes
        materials_[4].afValue[0] = 0.5f;
        // The trace test expects `fLight` to be 0.6, the middle component of this colour.
        Mesh3D_atAmbientColor[1] = Real32x3{0.3f, 0.6f, 0.9f};
        // A plain base task: it is the owner of the segments, the non-segment task asked for a
        // bent list, and the object of a stored hit.
        owner_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        // The owner is removed before the world it lives in.
        QTask_Delete(owner_);
        World_Delete(world_);
        ModelChainTest::TearDown();
    }
    void Load(const std::string& name, const MkModel& model) {
        // An ASSERT failure here only returns from this helper, so the test body still runs on.
        Model(name, model);
        ASSERT_NE(Package(name, vaq2test::PackageOf({name})), nullptr);
    }
    // `n` is the number of intervals for curved segments; straight ones always get one. The model
    // is found by name, and unknown names still give a segment with no model.
    QTask* Segment(const std::string& model, Real64x3 p0, Real64x3 p1, const Real32x9& r0, const Real32x9& r1,
                   bool isStraight, bool isFlip = false, int32_t n = 20) {
        return SplineObjSegment_New(owner_, world_, &p0, &p1, &r0, &r1, isStraight, isFlip, n, 0, model.c_str());
    }
    // Along x from -S to S: the pane models keep their size and place.
    QTask* Across(const std::string& model, bool isStraight, bool isFlip = false) {
        // The chord from −S to S equals a pane's width and the midpoint is the origin. The panes'
        // ±S x extent therefore maps onto itself, and pane coordinates are world coordinates.
        return Segment(model, {-S, 0, 0}, {S, 0, 0}, Turned(0, 0), Turned(0, 0), isStraight, isFlip, 1);
    }
    static TraceLinesResult Trace(QTask* segment, Real64x3 from, Real64x3 to, int32_t mesh = 0) {
        TraceLinesResult result{};
        // An unhit result keeps the line's far end as its hit point, as a world query would set it
        // up.
        result.vHitPoint = to;
        TraceLinesRequest rq{&from, &to, 1, QTASK_EVENT_NULL, nullptr, mesh, 0, 0, 0, &result};
        SplineObjSegment_TraceLinesHandler(segment, &rq);
        return result;
    }
    LineOfSightRequest Sight(QTask* segment, const Real64x3& from, const Real64x3& to) {
        // The request keeps pointers to these members, so they must outlive the call and stay
        // valid in the returned copy.
        los_from_ = from;
        los_to_ = to;
        // Starts unblocked, with no nearest material, nearest fraction 1 and full visibility.
        LineOfSightRequest rq{&los_from_, &los_to_, QTASK_EVENT_NULL, nullptr, world_, 0, nullptr, 1.0f, 1.0f, nullptr};
        SplineObjSegment_LineOfSightHandler(segment, &rq);
        return rq;
    }
    // Gives a model-space point's bent place relative to the segment's position; add `vPosition`
    // for world coordinates.
    static Real32x3 Bent(QTask* segment, Real32x3 v) {
        Real32x3 out;
        SplineObjSegment_TransformVertex(segment, &out, &v);
        return out;
    }

    World* world_ = nullptr;
    GameMaterial materials_[GAMEMATERIAL_COUNT];
    QTask* owner_ = nullptr;
    Real64x3 los_from_{}, los_to_{};
};

void ExpectNear(const Real32x3& a, const Real32x3& b, float tolerance, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

Real32x3 Apply(const Real32x9& m, Real32x3 v) {
    Real32x3 out;
    Real32x9_MulReal32x3(&out, &m, &v);
    return out;
}

// ---- The bent model ----

TEST_F(SegmentTest, StraightSegmentHasOneIntervalSpanningTheWaypoints) {
    // Default rail model, reused by most tests below.
    Load("tube", vaq2test::RailModel({}));
    // Chord (12, 5, 2) m, so the length is √173 m and the midpoint is (16, 6.5, 2) m.
    const Real64x3 p0{10 * kMetre, 4 * kMetre, 1 * kMetre}, p1{22 * kMetre, 9 * kMetre, 3 * kMetre};
    // The interval count of 12 is ignored for a straight segment.
    QTask* t = Segment("tube", p0, p1, Turned(0, 20), Turned(0, 40), true, false, 12);
    const SplineObjSegment* s = SplineObjSegment_Get(t);
    const double chord = std::sqrt(12.0 * 12 + 5 * 5 + 2 * 2) * kMetre;
    EXPECT_EQ(s->nIntervals, 1);
    EXPECT_EQ(s->isStraight, 1);
    EXPECT_NEAR(s->fTotalLength, chord, 0.05);
    EXPECT_NEAR(s->afIntervalLength[0], chord, 0.05);
    EXPECT_EQ(s->afIntervalLength[1], 0.0f);
    // Samples are kept relative to the midpoint position, so the ends are minus and plus half the
    // chord: (∓6, ∓2.5, ∓1) m.
    ExpectNear(s->atSample[0], {-6 * S, -2.5f * S, -S}, 0.01f, "sample 0");
    ExpectNear(s->atSample[1], {6 * S, 2.5f * S, S}, 0.01f, "sample 1");
    const Real64x3& at = QObj_Get(t)->vPosition;
    EXPECT_DOUBLE_EQ(at.x, 16 * kMetre);
    EXPECT_DOUBLE_EQ(at.y, 6.5 * kMetre);
    // Creation alone puts the segment into the world's dynamic objects and into the segment group
    // used by world queries.
    EXPECT_TRUE(DynCubeObj_IsRegistered(t));
    EXPECT_EQ(QTask_GetQTaskTypeGroup(t->nType) & SPLINEOBJSEGMENT_GROUP, SPLINEOBJSEGMENT_GROUP);
    // The model's ends land on the waypoints.
    ExpectNear(Bent(t, {s->fModelMaxX, 0, 0}), s->atSample[1], 0.05f, "largest x");
    ExpectNear(Bent(t, {s->fModelMinX, 0, 0}), s->atSample[0], 0.05f, "smallest x");
}

TEST_F(SegmentTest, ModelExtentAlwaysReachesZero) {
    vaq2test::RailShape ahead;
    // The rail's x runs from 1 m to 5 m, so the model never touches x = 0.
    ahead.fStartX = 1 * 4096.0f;  // x from 1 m to 5 m
    Load("ahead", vaq2test::RailModel(ahead));
    QTask* t = Segment("ahead", {0, 0, 0}, {10 * kMetre, 0, 0}, Turned(0, 0), Turned(0, 0), false, false, 5);
    const SplineObjSegment* s = SplineObjSegment_Get(t);
    // The smallest x is clamped down to 0, so the extent is 0..5 m rather than 1..5 m.
    EXPECT_EQ(s->fModelMinX, 0.0f);
    EXPECT_EQ(s->fModelMaxX, 5 * 4096.0f);
    ExpectNear(Bent(t, {0, 0, 0}), s->atSample[0], 0.01f, "x = 0");
    // The first ring, one fifth of the extent along: at sample 1 of 5.
    ExpectNear(Bent(t, {4096.0f, 0, 0}), s->atSample[1], 0.01f, "x = 1 m");
    ExpectNear(Bent(t, {5 * 4096.0f, 0, 0}), s->atSample[5], 0.01f, "x = 5 m");
}

TEST_F(SegmentTest, FlipPutsTheLargestXAtTheStart) {
    Load("tube", vaq2test::RailModel({}));
    // Flip with a curve of six intervals: the whole extent runs backwards along the samples.
    QTask* t = Segment("tube", {0, 0, 0}, {8 * kMetre, 3 * kMetre, 0}, Turned(0, 10), Turned(0, 50), false, true, 6);
    const SplineObjSegment* s = SplineObjSegment_Get(t);
    ExpectNear(Bent(t, {s->fModelMaxX, 0, 0}), s->atSample[0], 0.01f, "largest x");
    ExpectNear(Bent(t, {s->fModelMinX, 0, 0}), s->atSample[6], 0.01f, "smallest x");
}

TEST_F(SegmentTest, RollTurnsTheShortWayRound) {
    Load("tube", vaq2test::RailModel({}));
    // Roll 350° at the start and 10° at the end; two intervals put the half-way frame at
    // `atFrame[1]`.
    QTask* t = Segment("tube", {0, 0, 0}, {8 * kMetre, 0, 0}, Turned(350, 0), Turned(10, 0), false, false, 2);
    const Real32x9& mid = SplineObjSegment_Get(t)->atFrame[1];
    // Half way the roll is 0 (through 20°), not 180 (through 340°).
    EXPECT_NEAR(mid.m11, 1.0f, 1e-5f);
    EXPECT_NEAR(mid.m22, 1.0f, 1e-5f);
    EXPECT_NEAR(mid.m00, 1.0f, 1e-5f);
}

TEST_F(SegmentTest, LargestXLiesAtTheEndOfTheLastInterval) {
    Load("tube", vaq2test::RailModel({}));
    QTask* t = Segment("tube", {0, 0, 0}, {9 * kMetre, 4 * kMetre, 2 * kMetre}, Turned(15, 0), Turned(40, 70), false,
                       false, 7);
    const SplineObjSegment* s = SplineObjSegment_Get(t);
    // An off-axis offset, so the check also covers the frame's rotation, not just the sample
    // point.
    const Real32x3 side{0, 300, -200};
    // At the largest x the point should be the last sample plus the last frame applied to its (y,
    // z) offset.
    const Real32x3 expected = [&] {
        const Real32x3 turned = Apply(s->atFrame[7], side);
        return Real32x3{s->atSample[7].x + turned.x, s->atSample[7].y + turned.y, s->atSample[7].z + turned.z};
    }();
    ExpectNear(Bent(t, {s->fModelMaxX, side.y, side.z}), expected, 0.01f, "largest x");
    // Points beyond the extent stay on the curve's ends.
    ExpectNear(Bent(t, {s->fModelMaxX + 5000, side.y, side.z}), expected, 0.01f, "beyond the end");
    const Real32x3 start = Apply(s->atFrame[0], side);
    ExpectNear(Bent(t, {s->fModelMinX - 5000, side.y, side.z}),
               {s->atSample[0].x + start.x, s->atSample[0].y + start.y, s->atSample[0].z + start.z}, 0.01f,
               "before the start");
}

// The straight form's bend matrix takes the chord divided by the model's x
// extent as its first column, under the program's rounding: with a 3072-unit
// extent a product with the rounded reciprocal lands a step off (12288 / 3072
// would come out 3.9999998).
TEST_F(SegmentTest, TheStraightBendDividesTheChordByTheExtent) {
    // The pane's corners are moved to x = ±1536, giving a 3072-unit extent whose reciprocal is not
    // exact in float.
    MkModel narrow = PanesModel({{0, 2}});
    for (MkCollisionMesh& c : narrow.atCollision)
        for (MkCollisionVertex& v : c.atVertices) v.vPosition[0] = v.vPosition[0] < 0 ? -1536.0f : 1536.0f;
    Load("narrow", narrow);
    const struct {
        Real64x3 vChord;
        float column[3];
    } rows[] = {
        {{12288, 7000, -5000}, {0x1p+2f, 0x1.23aaaap+1f, -0x1.a0aaaap+0f}},
        {{10000, 3000, 20480}, {0x1.a0aaaap+1f, 0x1.f4p-1f, 0x1.aaaaaap+2f}},
    };
    for (const auto& r : rows) {
        QTask* t = Segment("narrow", {0, 0, 0}, r.vChord, Turned(0, 0), Turned(0, 0), true);
        const SplineObjSegment* s = SplineObjSegment_Get(t);
        // All corners were moved, so the extent must be exactly 3072; otherwise the exact column
        // values below would mean nothing.
        ASSERT_EQ(s->fModelMaxX - s->fModelMinX, 3072.0f);
        const Real32x9& m = s->tRigid.tModelObj.mOrientation;
        // The first column is compared bit for bit with EXPECT_EQ, so any other order of rounding
        // fails.
        EXPECT_EQ(m.m00, r.column[0]) << r.vChord.x;
        EXPECT_EQ(m.m10, r.column[1]) << r.vChord.x;
        EXPECT_EQ(m.m20, r.column[2]) << r.vChord.x;
    }
}

TEST_F(SegmentTest, EqualWaypointsKeepThePreviousBendMatrix) {
    Load("tube", vaq2test::RailModel({}));
    // Chord (6, 2, 1) m.
    const Real64x3 p0{0, 0, 0}, p1{6 * kMetre, 2 * kMetre, 1 * kMetre};
    QTask* t = Segment("tube", p0, p1, Turned(0, 0), Turned(0, 0), true);
    const SplineObjSegment* s = SplineObjSegment_Get(t);
    const Real32x9 m = s->tRigid.tModelObj.mOrientation;
    const Real32x9 inverse = s->atFrame[SPLINEOBJSEGMENT_INVERSE_SLOT];
    // M stretches the model's 4 m onto the chord.
    const Real32x3 end = Apply(m, {2 * S, 0, 0});
    ExpectNear(end, {3 * S, S, 0.5f * S}, 0.01f, "half the chord");
    const Real32x9 r = Turned(0, 0);
    // Both waypoints equal p1, so the chord is zero; the update must leave the bend matrix and its
    // inverse as they were rather than divide by a zero length.
    SplineObjSegment_Update(t, &p1, &p1, &r, &r, 1, 0, 1, 0, "tube");
    const Real32x9& after = s->tRigid.tModelObj.mOrientation;
    // 36 bytes are the nine floats of the matrix, compared bitwise.
    EXPECT_EQ(std::memcmp(&after, &m, 36), 0);
    EXPECT_EQ(std::memcmp(&s->atFrame[SPLINEOBJSEGMENT_INVERSE_SLOT], &inverse, 36), 0);
}

TEST_F(SegmentTest, BentVertexListFollowsEveryUpdate) {
    Load("tube", vaq2test::RailModel({}));
    const Real32x9 r = Turned(0, 0);
    // Two segments of 8 m and 4 m from the origin, four intervals each, so each has its own bent
    // list.
    QTask* a = Segment("tube", {0, 0, 0}, {8 * kMetre, 0, 0}, r, r, false, false, 4);
    QTask* b = Segment("tube", {0, 0, 0}, {4 * kMetre, 0, 0}, r, r, false, false, 4);
    int32_t count = 0;
    const Real32x3* list = Mesh3D_GetSplineMultiMeshVertexList(a, 0, 0, 0, 0, &count);
    ASSERT_NE(list, nullptr);
    // The rail model has 104 vertices, and every one appears bent.
    EXPECT_EQ(count, 104);
    const float before = list[103].x;  // the last ring: the segment's end
    // The last ring sits at the segment's end, half the 8 m chord from the midpoint position.
    EXPECT_NEAR(before, 4 * kMetre, 0.01);
    // Asked again, the same list; asked for another segment, that one's.
    EXPECT_EQ(Mesh3D_GetSplineMultiMeshVertexList(a, 0, 0, 0, 0, &count), list);
    EXPECT_NEAR(Mesh3D_GetSplineMultiMeshVertexList(b, 0, 0, 0, 0, &count)[103].x, 2 * kMetre, 0.01);
    const Real64x3 p0{0, 0, 0}, p1{12 * kMetre, 0, 0};
    // The list is fetched before the update, so the update has to refresh a list that already
    // exists.
    Mesh3D_GetSplineMultiMeshVertexList(a, 0, 0, 0, 0, &count);
    SplineObjSegment_Update(a, &p0, &p1, &r, &r, 0, 0, 4, 0, "tube");
    // The new chord is 12 m, so the end ring moves to 6 m from the new midpoint.
    EXPECT_NEAR(Mesh3D_GetSplineMultiMeshVertexList(a, 0, 0, 0, 0, &count)[103].x, 6 * kMetre, 0.01);
    // Only segments have bent lists.
    EXPECT_EQ(Mesh3D_GetSplineMultiMeshVertexList(owner_, 0, 0, 0, 0, &count), nullptr);
    EXPECT_EQ(count, 0);
    // Asking with 2 in the third argument also gives no list.
    EXPECT_EQ(Mesh3D_GetSplineMultiMeshVertexList(a, 0, 2, 0, 0, &count), nullptr);
}

TEST_F(SegmentTest, BrokenCollisionMeshTypeIsFatal) {
    // The loader refuses such files, naming them; a model changed in memory
    // still stops the segment.
    Load("odd", vaq2test::RailModel({}));
    // The model is loaded normally and its header changed afterwards, so only the segment's own
    // check can catch it.
    MTP_GetModelPtrByName("odd")->tHeader.nFormat = 1;
    // Runs as a death test: the segment must exit with code 1 and print this message.
    EXPECT_EXIT(Segment("odd", {0, 0, 0}, {kMetre, 0, 0}, Turned(0, 0), Turned(0, 0), false),
                testing::ExitedWithCode(1), "Invalid collision mesh type for spline obj segment model");
}

// ---- Traces ----

TEST_F(SegmentTest, WithoutModelOrFacesNothingIsHit) {
    MkModel noFaces = PanesModel({{0, 2}});
    // Slot 1 is emptied while slot 0 keeps the pane, so which mesh is traced decides the result.
    noFaces.atCollision[1] = MkCollisionMesh{};
    Load("bare", noFaces);
    for (const bool isStraight : {true, false}) {
        QTask* missing = Across("nosuchmodel", isStraight);
        // An unknown model still yields a segment, with no model pointer; traces and line of sight
        // pass straight through it.
        EXPECT_EQ(SplineObjSegment_Get(missing)->tRigid.tModelObj.ptLODVirModel, nullptr);
        EXPECT_EQ(Trace(missing, {0, -S, 0}, {0, S, 0}).isHit, 0);
        EXPECT_EQ(Sight(missing, {0, -S, 0}, {0, S, 0}).isBlocked, 0);
        QTask* bare = Across("bare", isStraight);
        EXPECT_EQ(Trace(bare, {0, -S, 0}, {0, S, 0}, 1).isHit, 0) << isStraight;
        EXPECT_EQ(Trace(bare, {0, -S, 0}, {0, S, 0}, 0).isHit, 1) << isStraight;
    }
}

TEST_F(SegmentTest, EachLineOfARequestIsTracedOnItsOwn) {
    Load("flat", PanesModel({{0, 2}}));
    for (const bool isStraight : {true, false}) {
        QTask* t = Across("flat", isStraight);
        const Real64x3 from[3] = {{-S / 2, -S, 0}, {0, 50 * S, 0}, {S / 2, -S, S / 2}};
        const Real64x3 to[3] = {{-S / 2, S, 0}, {10, 60 * S, 0}, {S / 2, S, S / 2}};
        TraceLinesResult results[3]{};
        for (int i = 0; i < 3; ++i) results[i].vHitPoint = to[i];
        // One request with three lines, and each fills its own result.
        TraceLinesRequest rq{from, to, 3, QTASK_EVENT_NULL, nullptr, 0, 0, 0, 0, results};
        SplineObjSegment_TraceLinesHandler(t, &rq);
        EXPECT_EQ(results[0].isHit, 1) << isStraight;
        EXPECT_EQ(results[1].isHit, 0) << isStraight;
        EXPECT_EQ(results[2].isHit, 1) << isStraight;
        EXPECT_NEAR(results[2].vHitPoint.x, S / 2, 0.01) << isStraight;
        EXPECT_NEAR(results[2].vHitPoint.y, 0, 0.01) << isStraight;
        EXPECT_NEAR(results[2].fDistance, S, 0.01) << isStraight;
        EXPECT_EQ(results[2].ptHitObject, t);
        EXPECT_EQ(results[2].ptFrontMaterial, &materials_[2]);
        EXPECT_EQ(results[2].ptBackMaterial, nullptr);
        EXPECT_FLOAT_EQ(results[2].vNormal.y, -1.0f);
        EXPECT_FLOAT_EQ(results[2].vModelNormal.y, -1.0f);
        // The line meets the front, which faces −y, so the normal is −y and the side flag is 1.
        EXPECT_EQ(results[2].nSideFlag, 1);
        EXPECT_NEAR(results[2].fLight, 0.6f, 1e-6);
    }
}

TEST_F(SegmentTest, CoincidentFacesReportTheFront) {
    // Two panes in the same plane, in both list orders: the front one has surface 2, the reversed
    // one surface 5.
    Load("frontback", PanesModel({{0, 2}, {0, 5, true}}));
    Load("backfront", PanesModel({{0, 5, true}, {0, 2}}));
    for (const bool isStraight : {true, false}) {
        for (const std::string name : {"frontback", "backfront"}) {
            const TraceLinesResult r = Trace(Across(name, isStraight), {S / 2, -S, -S / 2}, {S / 2, S, -S / 2});
            ASSERT_EQ(r.isHit, 1) << name;
            EXPECT_EQ(r.ptFrontMaterial, &materials_[2]) << name << isStraight;
            EXPECT_EQ(r.ptBackMaterial, nullptr) << name << isStraight;
            // From the other side the reversed pane's front is met.
            const TraceLinesResult back = Trace(Across(name, isStraight), {S / 2, S, -S / 2}, {S / 2, -S, -S / 2});
            EXPECT_EQ(back.ptFrontMaterial, &materials_[5]) << name << isStraight;
        }
    }
}

TEST_F(SegmentTest, StoredHitIsBeatenOnlyByANearerFace) {
    Load("flat", PanesModel({{0, 2}}));
    struct Case {
        double fStored;  // distance of the stored hit; the pane lies at S
        bool isReplaced;
    } cases[] = {{S - 5, false}, {S + 5, true}, {S + 100, true}, {S - 100, false}};
    for (const bool isStraight : {true, false}) {
        QTask* t = Across("flat", isStraight);
        for (const Case& c : cases) {
            const Real64x3 from{0, -S, 0}, to{0, S, 0};
            TraceLinesResult result{};
            result.isHit = 1;
            result.ptHitObject = owner_;
            result.fDistance = c.fStored;
            result.ptFrontMaterial = &materials_[7];
            // The stored hit point agrees with its distance along the line.
            result.vHitPoint = Real64x3{0, -S + c.fStored, 0};
            TraceLinesRequest rq{&from, &to, 1, QTASK_EVENT_NULL, nullptr, 0, 0, 0, 0, &result};
            SplineObjSegment_TraceLinesHandler(t, &rq);
            EXPECT_EQ(result.ptHitObject, c.isReplaced ? t : owner_) << c.fStored << " " << isStraight;
            // A kept hit keeps its own distance; a replaced one takes the pane's distance S.
            EXPECT_NEAR(result.fDistance, c.isReplaced ? S : c.fStored, 1e-3) << c.fStored << " " << isStraight;
        }
    }
}

TEST_F(SegmentTest, FilterRejectsTheSegment) {
    Load("flat", PanesModel({{0, 2}}));
    const QTaskEvent filter = QTask_NewQTaskEventFn(QTASK_TYPE_UNDEFINED, "SegmentTestFilter");
    // The filter is linked to the segment task type, so the trace handler raises it for this
    // segment.
    QTask_LinkQTaskEventHandlerFn(SplineObjSegment_GetTaskType(), filter, TestFilter);
    QTask* t = Across("flat", false);
    for (const uint8_t answer : {uint8_t(0), uint8_t(1)}) {
        g_filterAnswer = answer;
        // Starts at 1 so that only the filter's write decides the outcome; 0 written back means
        // the segment is skipped.
        uint8_t argument = 1;
        const Real64x3 from{0, -S, 0}, to{0, S, 0};
        TraceLinesResult result{};
        TraceLinesRequest rq{&from, &to, 1, filter, &argument, 0, 0, 0, 0, &result};
        SplineObjSegment_TraceLinesHandler(t, &rq);
        EXPECT_EQ(result.isHit, answer);
    }
    // The event is deleted so later tests do not see the link.
    QTask_DeleteQTaskEvent(filter);
}

TEST_F(SegmentTest, FlippedSegmentNegatesTheBentFaceNormal) {
    Load("tube", vaq2test::RailModel({}));
    for (const bool isStraight : {false, true}) {
        QTask* t = Segment("tube", {0, 0, 0}, {8 * kMetre, 2 * kMetre, 0}, Turned(0, 0), Turned(0, 30), isStraight,
                           true, 6);
        const Real64x3& at = QObj_Get(t)->vPosition;
        // Down onto the top of the rail at its middle.
        const Real32x3 mid = Bent(t, {0, 0, 0});
        // The line starts 1 m above that point and ends 0.1 m below it, so it comes down onto the
        // rail's top.
        const Real64x3 from{at.x + mid.x, at.y + mid.y, at.z + mid.z + kMetre};
        const Real64x3 to{at.x + mid.x, at.y + mid.y, at.z + mid.z - 0.1 * kMetre};
        const TraceLinesResult r = Trace(t, from, to);
        ASSERT_EQ(r.isHit, 1) << isStraight;
        int32_t count = 0;
        const Real32x3* v = Mesh3D_GetSplineMultiMeshVertexList(t, 0, 0, 0, 0, &count);
        // `nFace` indexes the rail mesh's face list, whose corner indices also index the bent
        // vertex list.
        const MkCollisionFace face = vaq2test::RailMesh({}).atFaces[static_cast<size_t>(r.nFace)];
        const Real32x3& q0 = v[face.anVertex[0]];
        // The face normal is (v2 − v0) × (v1 − v0) from the bent vertices; a flip mirrors the
        // mesh, so the reported normal must be its negation.
        const Real32x3 e1{v[face.anVertex[2]].x - q0.x, v[face.anVertex[2]].y - q0.y, v[face.anVertex[2]].z - q0.z};
        const Real32x3 e2{v[face.anVertex[1]].x - q0.x, v[face.anVertex[1]].y - q0.y, v[face.anVertex[1]].z - q0.z};
        Real32x3 n;
        Real32x3_CrossProduct(&n, &e1, &e2);
        Real32x3_Normalize(&n);
        ExpectNear(r.vNormal, {-n.x, -n.y, -n.z}, 1e-3f, isStraight ? "straight" : "curved");
        // The negated normal points out of the rail, towards the line's start,
        // and the outside is the front.
        EXPECT_GT(r.vNormal.z, 0.9f);
        EXPECT_EQ(r.ptFrontMaterial, &materials_[2]) << isStraight;
    }
}

TEST_F(SegmentTest, SphereTreesDeeperThanTheRefitStackGiveNoHits) {
    // `chainA` is exactly as deep as the refit stack and `chainC` one level deeper.
    Load("chainA", ChainModel(SPLINEOBJSEGMENT_SPHERE_STACK));
    Load("chainC", ChainModel(SPLINEOBJSEGMENT_SPHERE_STACK + 1));
    QTask* fits = Across("chainA", false);
    QTask* deep = Across("chainC", false);
    EXPECT_NE(SplineObjSegment_Get(fits)->atSpheres[0].ptNodes, nullptr);
    // Too deep to refit: the segment keeps no spheres for that mesh, and traces against it then
    // find nothing.
    EXPECT_EQ(SplineObjSegment_Get(deep)->atSpheres[0].ptNodes, nullptr);
    EXPECT_EQ(Trace(fits, {0, -S, 0}, {0, S, 0}).isHit, 1);
    EXPECT_EQ(Trace(deep, {0, -S, 0}, {0, S, 0}).isHit, 0);
}

TEST_F(SegmentTest, RefitRadiiCoverTheBentFaces) {
    Load("tube", vaq2test::RailModel({}));
    QTask* t = Segment("tube", {0, 0, 0}, {6 * kMetre, 5 * kMetre, 2 * kMetre}, Turned(30, 0), Turned(0, 120), false,
                       false, 9);
    const SplineObjSegment* s = SplineObjSegment_Get(t);
    const MkCollisionMesh mesh = vaq2test::RailMesh({});
    // The refit tree mirrors the model's tree node for node.
    ASSERT_EQ(s->atSpheres[0].nNodes, static_cast<int32_t>(mesh.atSpheres.size()));
    int32_t count = 0;
    const Real32x3* v = Mesh3D_GetSplineMultiMeshVertexList(t, 0, 0, 0, 0, &count);
    // Every leaf's faces lie inside the leaf and the root, and the radius is tight.
    for (int32_t i = 1; i < s->atSpheres[0].nNodes; ++i) {
        const CollisionSphere& node = s->atSpheres[0].ptNodes[i];
        if (node.nFirstChild) continue;
        float farthest = 0;
        for (int32_t f = node.nFirstFace; f < node.nFirstFace + node.nFaces; ++f) {
            for (const uint16_t k : mesh.atFaces[static_cast<size_t>(f)].anVertex) {
                // Each leaf vertex is checked against both the leaf and the root, with 0.01% slack
                // for rounding.
                for (const CollisionSphere* c : {&node, static_cast<const CollisionSphere*>(s->atSpheres[0].ptNodes)}) {
                    const Real32x3 r{v[k].x - c->x, v[k].y - c->y, v[k].z - c->z};
                    EXPECT_LE(Real32x3_Len(&r), c->vRadius * 1.0001f);
                    if (c == &node) farthest = std::max(farthest, Real32x3_Len(&r));
                }
            }
        }
        // Tight: the leaf radius is the distance to its farthest bent vertex.
        EXPECT_FLOAT_EQ(node.vRadius, farthest);
    }
}

// ---- Line of sight ----

TEST_F(SegmentTest, LineOfSightMultipliesThePanesItPasses) {
    // Panes at y = −S/2 and y = S/2 are met at fractions 0.25 and 0.75 of a line from −S to S.
    Load("glass", PanesModel({{-S / 2, 3}, {S / 2, 4}}));
    Load("opaque", PanesModel({{-S / 2, 5}, {S / 2, 4}}));
    Load("backs", PanesModel({{-S / 2, 3, true}, {S / 2, 4, true}}));
    for (const bool isStraight : {true, false}) {
        const LineOfSightRequest glass = Sight(Across("glass", isStraight), {0, -S, 0}, {0, S, 0});
        EXPECT_EQ(glass.isBlocked, 1);
        EXPECT_FLOAT_EQ(glass.fVisibility, 0.25f);
        // With both panes see-through, the pane at fraction 0.75 is reported as the nearest.
        EXPECT_EQ(glass.ptNearestMaterial, &materials_[4]);
        EXPECT_NEAR(glass.fNearestFraction, 0.75f, 1e-5);
        const LineOfSightRequest opaque = Sight(Across("opaque", isStraight), {0, -S, 0}, {0, S, 0});
        EXPECT_EQ(opaque.isBlocked, 1);
        // Material 5 keeps its default and blocks all light; it is then the material reported.
        EXPECT_EQ(opaque.fVisibility, 0.0f);
        EXPECT_EQ(opaque.ptNearestMaterial, &materials_[5]);
        // Backs of surfaces do not count.
        const LineOfSightRequest backs = Sight(Across("backs", isStraight), {0, -S, 0}, {0, S, 0});
        EXPECT_EQ(backs.isBlocked, 0);
        EXPECT_EQ(backs.fVisibility, 1.0f);
    }
}

TEST_F(SegmentTest, LineOfSightLooksOnlyPastTheSurfaceMetBefore) {
    // A pane facing the line's end, 20 units beyond it.
    Load("beyond", PanesModel({{S + 20, 3, true}, {-S / 2, 4}}));
    for (const bool isStraight : {true, false}) {
        QTask* t = Across("beyond", isStraight);
        los_from_ = Real64x3{0, -S, 0};
        los_to_ = Real64x3{0, S, 0};
        struct Case {
            float fFraction;  // where an earlier object's surface was met
            float fVisibility;
            GameMaterial* ptMaterial;
        } cases[] = {{1.0f, 0.5f, &materials_[7]}, {0.1f, 0.25f, &materials_[4]}, {0.3f, 0.5f, &materials_[7]}};
        for (const Case& c : cases) {
            LineOfSightRequest rq{&los_from_, &los_to_, QTASK_EVENT_NULL, nullptr, world_, 1, &materials_[7],
                                  c.fFraction, 0.5f, nullptr};
            SplineObjSegment_LineOfSightHandler(t, &rq);
            EXPECT_FLOAT_EQ(rq.fVisibility, c.fVisibility) << c.fFraction;
            EXPECT_EQ(rq.ptNearestMaterial, c.ptMaterial) << c.fFraction;
        }
    }
}

TEST_F(SegmentTest, WorldLineOfSightSeesThroughTheSegmentsPanes) {
    Load("glass", PanesModel({{-S / 2, 3}, {S / 2, 4}}));
    // The segment is created only so the world query finds it; the handle is not needed.
    Across("glass", false);
    const Real64x3 from{0, -2 * S, 0}, to{0, 2 * S, 0};
    LineOfSightResult out{};
    // With the segment group the two panes give 0.25 visibility, and the call returns 0.
    EXPECT_EQ(World_LineOfSight(world_, &from, &to, QTASK_EVENT_NULL, nullptr, SPLINEOBJSEGMENT_GROUP, 0xFFFFFFFF,
                                &out),
              0);
    EXPECT_FLOAT_EQ(out.fVisibility, 0.25f);
    // Rigid objects' group leaves segments out.
    EXPECT_EQ(World_LineOfSight(world_, &from, &to, QTASK_EVENT_NULL, nullptr, RIGIDDYNCUBEOBJ_GROUP, 0xFFFFFFFF,
                                &out),
              1);
}

// ---- Against a brute-force trace of the bent mesh ----

struct Brute {
    bool isHit = false;
    double fDistance = 0;
};

// Every face of the bent mesh; a face counts when the crossing lies inside it
// by `margin` (negative: inside by that much, positive: or outside by that).
Brute BruteTrace(QTask* segment, const MkCollisionMesh& mesh, const Real64x3& from, const Real64x3& to,
                 double margin) {
    const Real64x3& at = QObj_Get(segment)->vPosition;
    std::vector<std::array<double, 3>> v;
    for (const MkCollisionVertex& m : mesh.atVertices) {
        Real32x3 b;
        const Real32x3 p{m.vPosition[0], m.vPosition[1], m.vPosition[2]};
        SplineObjSegment_TransformVertex(segment, &b, &p);
        v.push_back({at.x + b.x, at.y + b.y, at.z + b.z});
    }
    const std::array<double, 3> o{from.x, from.y, from.z}, d{to.x - from.x, to.y - from.y, to.z - from.z};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    auto sub = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    };
    auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    Brute best;
    for (const MkCollisionFace& f : mesh.atFaces) {
        const auto& q0 = v[f.anVertex[0]];
        const auto e1 = sub(v[f.anVertex[1]], q0), e2 = sub(v[f.anVertex[2]], q0);
        // Solves origin + t·d = q0 + u·e1 + w·e2 with triple products. `det` is zero only when the
        // line lies parallel to the face's plane.
        const auto p = cross(d, e2);
        const double det = dot(e1, p);
        if (det == 0) continue;
        const auto s = sub(o, q0);
        const double u = dot(s, p) / det;
        const auto q = cross(s, e1);
        const double w = dot(d, q) / det;
        const double t = dot(e2, q) / det;
        // Only t in [0, 1] counts, so crossings beyond either end of the line are ignored.
        if (u < -margin || w < -margin || u + w > 1 + margin || t < 0 || t > 1) continue;
        // The distance is t times the line's length, the same measure the trace handlers report.
        if (!best.isHit || t * length < best.fDistance) best = Brute{true, t * length};
    }
    return best;
}

// The trace is compared with the brute force trace on 600 random lines for each straight, flipped,
// curved and turning-back segment.
TEST_F(SegmentTest, RandomLinesAgreeWithABruteForceTraceOfTheBentMesh) {
    vaq2test::RailShape shape;
    // More sections than the default give the comparison a denser mesh.
    shape.nSections = 40;
    Load("tube", vaq2test::RailModel(shape));
    const MkCollisionMesh mesh = vaq2test::RailMesh(shape);
    struct Case {
        const char* zName;
        Real64x3 p1;
        Real32x9 r0, r1;
        bool isStraight, isFlip;
        int32_t n;
    } cases[] = {
        {"straight", {20 * kMetre, 8 * kMetre, 3 * kMetre}, Turned(0, 0), Turned(0, 0), true, false, 1},
        {"straight, flipped", {-6 * kMetre, 9 * kMetre, -2 * kMetre}, Turned(0, 0), Turned(0, 0), true, true, 1},
        {"straight up", {0, 0, 10 * kMetre}, Turned(0, 0), Turned(0, 0), true, false, 1},
        {"curved", {20 * kMetre, 8 * kMetre, 3 * kMetre}, Turned(0, 0), Turned(20, 70, -10), false, false, 12},
        {"curved, flipped", {12 * kMetre, -9 * kMetre, 0}, Turned(40, 90), Turned(-30, -20), false, true, 20},
        // Sets off away from the end waypoint and turns round.
        {"turning back", {3 * kMetre, 0, 0}, Turned(0, 180), Turned(0, 180), false, false, 16},
    };
    // A fixed seed keeps the lines, and any failure, the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    for (const Case& c : cases) {
        // All cases start from the same off-origin waypoint; only the offset to the end differs.
        const Real64x3 p0{kMetre, 2 * kMetre, 0.5 * kMetre};
        const Real64x3 p1{p0.x + c.p1.x, p0.y + c.p1.y, p0.z + c.p1.z};
        QTask* t = Segment("tube", p0, p1, c.r0, c.r1, c.isStraight, c.isFlip, c.n);
        const Real64x3& at = QObj_Get(t)->vPosition;
        int32_t hits = 0, checked = 0;
        for (int32_t i = 0; i < 600; ++i) {
            // Mostly lines through a point of a random face, some anywhere.
            Real64x3 through;
            // Three lines in four pass through a point on a random bent face, so most of them hit.
            if (i % 4 != 0) {
                const MkCollisionFace& f = mesh.atFaces[random() % mesh.atFaces.size()];
                double a = unit(random), b = unit(random);
                // Folds a point outside the triangle back inside, so (a, b) are valid barycentric
                // weights.
                if (a + b > 1) a = 1 - a, b = 1 - b;
                Real32x3 q[3];
                for (int k = 0; k < 3; ++k) {
                    const auto& m = mesh.atVertices[f.anVertex[k]].vPosition;
                    q[k] = Bent(t, {m[0], m[1], m[2]});
                }
                through = Real64x3{at.x + q[0].x + a * (q[1].x - q[0].x) + b * (q[2].x - q[0].x),
                                   at.y + q[0].y + a * (q[1].y - q[0].y) + b * (q[2].y - q[0].y),
                                   at.z + q[0].z + a * (q[1].z - q[0].z) + b * (q[2].z - q[0].z)};
            } else {
                // Every fourth line passes through any point of a 24 m cube around the segment,
                // which tests misses.
                const double r = 12 * kMetre;
                through = Real64x3{at.x + r * (2 * unit(random) - 1), at.y + r * (2 * unit(random) - 1),
                                   at.z + r * (2 * unit(random) - 1)};
            }
            // z is uniform in [−1, 1] and theta is uniform in [0, 2π), which gives a direction
            // uniform over the sphere.
            const double theta = 2 * REAL64_PI_NEAREST * unit(random), z = 2 * unit(random) - 1;
            const double rxy = std::sqrt(1 - z * z);
            const Real64x3 dir{rxy * std::cos(theta), rxy * std::sin(theta), z};
            // Both ends lie at least 100 units from the chosen point, so a crossing there is never
            // at the line's very end.
            const double back = 3 * kMetre * unit(random) + 100, ahead = 3 * kMetre * unit(random) + 100;
            const Real64x3 from{through.x - dir.x * back, through.y - dir.y * back, through.z - dir.z * back};
            const Real64x3 to{through.x + dir.x * ahead, through.y + dir.y * ahead, through.z + dir.z * ahead};
            // Strict counts only crossings inside a face by 1e-4; loose also counts those up to
            // 1e-4 outside.
            const Brute strict = BruteTrace(t, mesh, from, to, -1e-4);
            const Brute loose = BruteTrace(t, mesh, from, to, 1e-4);
            TraceLinesResult r{};
            World_TraceLines(world_, &r, &from, &to, 1, QTASK_EVENT_NULL, nullptr, SPLINEOBJSEGMENT_GROUP);
            // Lines that miss even with the loose margin must miss the segment.
            if (!loose.isHit) {
                EXPECT_EQ(r.isHit, 0) << c.zName << " line " << i;
                ++checked;
            } else if (strict.isHit && std::fabs(strict.fDistance - loose.fDistance) < 1.0) {
                ++hits;
                ++checked;
                EXPECT_EQ(r.isHit, 1) << c.zName << " line " << i;
                if (r.isHit) {
                    EXPECT_NEAR(r.fDistance, strict.fDistance, 1.0) << c.zName << " line " << i;
                    EXPECT_EQ(r.ptHitObject, t);
                }
            }
        }
        // At least 150 hits and 300 checked lines must remain after skipping, so no case passes
        // with little checked.
        EXPECT_GT(hits, 150) << c.zName;
        EXPECT_GT(checked, 300) << c.zName;
        // All cases share a world and `World_TraceLines` searches the whole group, so each segment
        // is removed before the next is made.
        QTask_Delete(t);
    }
}

// ---- BSP input ----

TEST_F(SegmentTest, BspInputIsTheBentMeshInTheWorld) {
    Load("tube", vaq2test::RailModel({}));
    QTask* t = Segment("tube", {0, 0, 0}, {8 * kMetre, 3 * kMetre, kMetre}, Turned(0, 10), Turned(0, 60), false,
                       false, 8);
    RigidBspSizeRequest size{0, 0};
    // The size request is filled with the totals for the whole segment: 104 vertices and 600
    // indices, i.e. 200 triangles.
    SplineObjSegment_BspTreeGenerationSizeHandler(t, &size);
    EXPECT_EQ(size.nVertices, 104);
    EXPECT_EQ(size.nIndices, 600);
    std::vector<Real32x3> normals(200);
    std::vector<uint8_t> materials(200);
    std::vector<int32_t> indices(600);
    std::vector<Real64x3> vertices(104 + 5);
    // Five vertices are already listed, and there is room for 109 in all, exactly enough for this
    // segment's 104.
    RigidBspListRequest list{normals.data(), materials.data(), indices.data(), vertices.data(), 0, 200, 0, 600, 5, 109};
    SplineObjSegment_BspTreeGenerationListHandler(t, &list);
    EXPECT_EQ(list.nFaces, 200);
    EXPECT_EQ(list.nIndices, 600);
    EXPECT_EQ(list.nVertices, 109);
    // Indices are offset by the vertices already in the list.
    EXPECT_EQ(indices[0], 5);  // after the vertices already listed
    EXPECT_EQ(materials[0], 2);
    EXPECT_NEAR(Real32x3_Len(&normals[0]), 1.0f, 1e-5f);
    const Real64x3& at = QObj_Get(t)->vPosition;
    // The rail's last vertex; it is appended at 5 + 103, in world coordinates.
    const Real32x3 last = Bent(t, {2 * S, -0.25f * S, 0.25f * S});  // the last vertex
    EXPECT_NEAR(vertices[108].x, at.x + last.x, 1e-3);
    EXPECT_NEAR(vertices[108].y, at.y + last.y, 1e-3);
    // No room for the whole segment: nothing is appended.
    RigidBspListRequest small{normals.data(), materials.data(), indices.data(), vertices.data(), 0, 200, 0, 600, 0, 50};
    SplineObjSegment_BspTreeGenerationListHandler(t, &small);
    EXPECT_EQ(small.nFaces, 0);
    EXPECT_EQ(small.nVertices, 0);
}

TEST_F(SegmentTest, DeletedSegmentLeavesTheWorld) {
    Load("flat", PanesModel({{0, 2}}));
    QTask* t = Across("flat", false);
    uint8_t out = 0;
    // The collision evaluation handler answers 1 for a live segment.
    SplineObjSegment_CollisionEvalHandler(t, &out);
    EXPECT_EQ(out, 1);
    const Real64x3 from{0, -S, 0}, to{0, S, 0};
    TraceLinesResult r{};
    World_TraceLines(world_, &r, &from, &to, 1, QTASK_EVENT_NULL, nullptr, SPLINEOBJSEGMENT_GROUP);
    EXPECT_EQ(r.isHit, 1);
    // Deletion takes the segment out of the world's group, so the same line now misses.
    SplineObjSegment_Delete(t);
    World_TraceLines(world_, &r, &from, &to, 1, QTASK_EVENT_NULL, nullptr, SPLINEOBJSEGMENT_GROUP);
    EXPECT_EQ(r.isHit, 0);
}

// ---- Sample data ----

using SampleRailTest = vaq2test::SampleGameFixture;

TEST_F(SampleRailTest, SampleLevelCarriesTheRail) {
    // Loaded by the fixture from the sample game data, not built here.
    LODVirModel* rail = MTP_GetLODVirModelExists("rail");
    ASSERT_NE(rail, nullptr);
    const CollisionMesh& mesh = rail->aptLevel[0]->ptModel->tHeader.ptCollision[0];
    EXPECT_EQ(mesh.nFaces, 200);
    ASSERT_NE(World_ptActiveWorld, nullptr);
    const Real64x3 p0{0, 0, 100 * kMetre}, p1{4 * kMetre, 0, 100 * kMetre};
    const Real32x9 r = Turned(0, 0);
    // No owner; the segment goes into the active world, at 100 m height, 4 m long with four
    // intervals.
    QTask* t = SplineObjSegment_New(nullptr, World_ptActiveWorld, &p0, &p1, &r, &r, 0, 0, 4, 0, "rail");
    const SplineObjSegment* s = SplineObjSegment_Get(t);
    EXPECT_NEAR(s->fModelMaxX - s->fModelMinX, 4 * kMetre, 1e-3);
    const Real64x3 from{2 * kMetre, 0, 101 * kMetre}, to{2 * kMetre, 0, 99 * kMetre};
    TraceLinesResult hit{};
    World_TraceLines(World_ptActiveWorld, &hit, &from, &to, 1, QTASK_EVENT_NULL, nullptr, SPLINEOBJSEGMENT_GROUP);
    EXPECT_EQ(hit.ptHitObject, t);
    // The line drops at the segment's middle and meets the rail's top 0.075 m above the path.
    EXPECT_NEAR(hit.vHitPoint.z, 100 * kMetre + 0.075 * kMetre, 0.01);
    SplineObjSegment_Delete(t);
}

// ---- The segment as the render side sees it ----

Mesh3DExcludeRequest g_exclude;
// Stands in for the render mode's exclude method: it records the request and answers 1.
void* CaptureExclude(void* argument) {
    auto* r = static_cast<Mesh3DExcludeRequest*>(argument);
    g_exclude = *r;
    r->nResult = 1;
    return nullptr;
}

TEST_F(SegmentTest, ItsOwnSphereOrElseItsRadiusIsWhatTheViewTestAndTheLevelOfDetailUse) {
    Load("tube", vaq2test::RailModel({}));
    // A curved segment has refit spheres; a straight one, checked below, has none.
    QTask* bent = Segment("tube", {0, 0, 0}, {8 * kMetre, 3 * kMetre, 0}, Turned(0, 10), Turned(0, 50), false);
    QTask* straight = Segment("tube", {-S, 0, 0}, {S, 0, 0}, Turned(0, 0), Turned(0, 0), true);
    const SplineObjSegment* s = SplineObjSegment_Get(bent);
    ASSERT_NE(s->atSpheres[0].ptNodes, nullptr);
    const CollisionSphere root = s->atSpheres[0].ptNodes[0];
    ASSERT_EQ(SplineObjSegment_Get(straight)->atSpheres[0].ptNodes, nullptr);

    // The active camera is global, so it is saved here and restored at the end.
    const TransContext saved = TransContext_tActiveTransContext;
    TransContext& camera = TransContext_tActiveTransContext;
    camera.mCamera = Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    camera.fZoom = 1;
    const int32_t method = Mesh3D_GetExcludeObjectRenderModeMethod();
    RenderMode_tActiveRenderMode[method] = CaptureExclude;
    camera.vCamera = QObj_Get(bent)->vPosition;
    // A curved segment offers its refit root sphere to the view test, and the flags are passed on
    // unchanged.
    EXPECT_EQ(Mesh3D_ExcludeSplineMesh(bent, 5), 1);
    EXPECT_FLOAT_EQ(g_exclude.vCentre.x, root.x);
    EXPECT_FLOAT_EQ(g_exclude.vCentre.y, root.y);
    EXPECT_FLOAT_EQ(g_exclude.fRadius, root.vRadius);
    EXPECT_EQ(g_exclude.nFlags, 5);
    camera.vCamera = QObj_Get(straight)->vPosition;
    // Without spheres, the object's radius about a centre at 0 is used instead.
    Mesh3D_ExcludeSplineMesh(straight, 0);
    EXPECT_FLOAT_EQ(g_exclude.vCentre.x, 0.0f);
    EXPECT_FLOAT_EQ(g_exclude.fRadius, QObj_Get(straight)->fRadius);
    // The method is cleared so later tests do not call a handler that writes into this test's
    // global.
    RenderMode_tActiveRenderMode[method] = nullptr;

    // One level, dropped beyond 10 m past the radius; the zoom is not capped.
    LODVirModel* slot = ModelObj_Get(straight)->ptLODVirModel;
    ASSERT_NE(slot, nullptr);
    // The level-of-detail slot belongs to the loaded model, so it is copied and put back after the
    // cases.
    const LODVirModel before = *slot;
    slot->isExplicitDistance = 1;
    slot->avDistance[MTP_MAX_LOD_LEVELS - 1] = 10 * kMetre;
    const double radius = QObj_Get(straight)->fRadius;
    const struct {
        double beyond;  // metres past the radius, the camera straight behind
        float zoom;
        int32_t level;
    } cases[] = {{5, 1, 0}, {11, 1, -1}, {6, 2, -1}, {4, 2, 0}};
    for (const auto& c : cases) {
        const Real64x3& at = QObj_Get(straight)->vPosition;
        camera.vCamera = {at.x, at.y, at.z - radius - c.beyond * kMetre};
        camera.fZoom = c.zoom;
        EXPECT_EQ(Mesh3D_GetSplineMeshLOD(straight), c.level) << c.beyond << " m, zoom " << c.zoom;
    }
    *slot = before;
    TransContext_tActiveTransContext = saved;
}

}  // namespace
