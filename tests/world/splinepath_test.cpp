// Spline paths and their guides: path preparation, orientations, and a guide
// moving an object tick by tick under script control.
#include "world/splinepathdyncubeobj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/sample_game_fixture.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/modelobj.h"
#include "models/rigiddyncubeobj.h"
#include "world/dyncubeobj.h"
#include "script/script.h"
#include "world/spline/splineobj.h"
#include "world/splinepathguideqtask.h"
#include "common/units.h"

namespace {

// Level task IDs for the path, the moved object and the guide; the guide finds its path and object
// through the first two.
constexpr int32_t kPathId = 11, kObjectId = 12, kGuideId = 13;

// Each helper creates its tasks under root_, or under a given parent for the guide, and registers
// them with Define so the guide can look them up by ID.
class SplinePathTest : public vaq2test::ChainFixture {
protected:
    void SetUp() override {
        ChainFixture::SetUp();
        // Set before any path or guide exists; with 30 here, 108 km/h (30 m/s) moves a guide one
        // metre per tick, which the tests below rely on.
        SplinePath_SetFlowFrequency(30.0);
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    }
    void TearDown() override {
        QTask_Delete(root_);
        ChainFixture::TearDown();
    }
    static void Define(int32_t id, QTask* task) {
        // Clearing first lets a second Path() or Guide() in one test rebind the same ID to the new
        // task.
        Level_ClearQTaskID(id);
        Level_DefineQTaskID(id, task);
    }
    static void Update(QTask* task) {
        // Sent with loading set to 1; the tests read the recomputed node and guide data only after
        // this event.
        int32_t loading = 1;
        QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &loading);
    }
    // Builds the path's nodes as children in the given order, each with the same speed, by default
    // 108 (km/h by the test comments).
    QTask* Path(const std::vector<Real64x3>& at, float speed = 108.0f) {
        QTask* p = QTask_NewFn(root_, SplinePathDynCubeObj_GetQTaskType(), nullptr);
        Define(kPathId, p);
        for (const Real64x3& a : at) {
            QTask* n = QTask_NewFn(p, SplinePathNodeQTask_GetQTaskType(), nullptr);
            SplinePathNodeQTask_Get(n)->vPosition = a;
            SplinePathNodeQTask_Get(n)->fSpeed = speed;
            // Updated after each node is added, so after the last one every node's tangent,
            // distance and time reflect the whole path.
            Update(n);
        }
        return p;
    }
    static SplinePathNodeQTask* Node(QTask* path, int32_t i) {
        return SplinePathNodeQTask_Get(SplinePathDynCubeObj_GetNode(path, i));
    }
    // A guide moving a rigid object along the path.
    QTask* Guide(QTask* parent = nullptr) {
        // A fresh rigid object each call; object_ always refers to the latest one.
        object_ = QTask_NewFn(root_, RigidDynCubeObj_GetQTaskType(), nullptr);
        Define(kObjectId, object_);
        QTask* g = QTask_NewFn(parent ? parent : root_, SplinePathGuideQTask_GetQTaskType(), nullptr);
        Define(kGuideId, g);
        SplinePathGuideQTask* p = SplinePathGuideQTask_Get(g);
        p->nPathID = kPathId;
        p->nObjectID = kObjectId;
        // With this set, the Update below leaves the guide running from the start of the path.
        p->isRunFromStart = 1;
        Update(g);
        return g;
    }
    // Returns a reference into the live object, so tests copy the value into a local before
    // ticking when comparing before and after.
    const Real64x3& ObjectAt() const { return QObj_Get(object_)->vPosition; }
    static void Tick(QTask* guide, int32_t n = 1) {
        // Each RUN event is one tick of the guide.
        for (int32_t i = 0; i < n; ++i) QTask_TriggerQTaskEventNoContext(guide, QTASK_EVENT_RUN);
    }

    QTask* root_ = nullptr;
    QTask* object_ = nullptr;
};

// With only two nodes no segment data is computed: distance, time and tangent all stay zero.
TEST_F(SplinePathTest, APathOfTwoNodesComputesNothing) {
    QTask* p = Path({{0, 0, 0}, {100 * M, 0, 0}});
    EXPECT_EQ(SplinePathDynCubeObj_GetNodeCount(p), 2);
    EXPECT_FLOAT_EQ(Node(p, 0)->fDistanceToNext, 0.0f);
    EXPECT_FLOAT_EQ(Node(p, 1)->fTimeFromStart, 0.0f);
    EXPECT_DOUBLE_EQ(Node(p, 0)->vTangent.x, 0.0);
}

// Interior tangent is half the span of its neighbours, (30 − 0) / 2 = 15 m; end tangents are the
// full adjacent span, 10 m and 20 m. Distances approximate the chords, and the ten sampled tenth
// lengths sum to about the segment length.
TEST_F(SplinePathTest, ThreeCollinearNodesGetHalfSpanTangentsLengthsAndTimes) {
    QTask* p = Path({{0, 0, 0}, {10 * M, 0, 0}, {30 * M, 0, 0}});
    EXPECT_DOUBLE_EQ(Node(p, 1)->vTangent.x, 15 * M);
    EXPECT_DOUBLE_EQ(Node(p, 0)->vTangent.x, 10 * M);
    EXPECT_DOUBLE_EQ(Node(p, 2)->vTangent.x, 20 * M);
    EXPECT_NEAR(Node(p, 0)->fDistanceToNext, 10 * M, 10 * M * 1e-3);
    EXPECT_NEAR(Node(p, 1)->fDistanceToNext, 20 * M, 20 * M * 1e-3);
    EXPECT_FLOAT_EQ(Node(p, 2)->fDistanceToNext, 0.0f);
    float tenths = 0;
    for (float l : Node(p, 0)->afTenthLength) tenths += l;
    EXPECT_NEAR(tenths, Node(p, 0)->fDistanceToNext, 10.0);
    // 108 km/h is 30 m/s: 10 m take a third of a second.
    EXPECT_NEAR(Node(p, 1)->fTimeFromStart, 1.0 / 3.0, 1e-3);
    // 30 m at 30 m/s takes one second in all.
    EXPECT_NEAR(Node(p, 2)->fTimeFromStart, 1.0, 2e-3);
    // The estimate at t = 1 reads the last tenth.
    EXPECT_FLOAT_EQ(SplinePathNodeQTask_GetEstimatedTPerMeter(&Node(p, 0)->tQTask, 1.0f),
                    1.0f / (Node(p, 0)->afTenthLength[9] * 10.0f));
    // Nodes face along their tangents.
    EXPECT_NEAR(Node(p, 1)->mOrientation.m01, 1.0, 1e-6) << "forward column along x";
    EXPECT_NEAR(Node(p, 1)->mOrientation.m22, 1.0, 1e-6) << "up stays up";
}

// A speed of zero makes every time from start zero rather than infinite.
TEST_F(SplinePathTest, SpeedsOfZeroGiveTimeZeroAndNegativeSpeedsBecomeZero) {
    QTask* p = Path({{0, 0, 0}, {10 * M, 0, 0}, {30 * M, 0, 0}}, 0.0f);
    EXPECT_FLOAT_EQ(Node(p, 1)->fTimeFromStart, 0.0f);
    EXPECT_FLOAT_EQ(Node(p, 2)->fTimeFromStart, 0.0f);
    // On Update a negative speed is clamped to 0, and so is NaN below.
    Node(p, 1)->fSpeed = -5;
    Update(&Node(p, 1)->tQTask);
    EXPECT_FLOAT_EQ(Node(p, 1)->fSpeed, 0.0f);
    Node(p, 1)->fSpeed = NAN;
    Update(&Node(p, 1)->tQTask);
    EXPECT_FLOAT_EQ(Node(p, 1)->fSpeed, 0.0f);
}

// With a computed tangent switched off and a zero tangent, the node cannot face anywhere, so its
// orientation is reset to identity even though free orientation asks to keep it.
TEST_F(SplinePathTest, AZeroTangentGivesTheIdentityEvenWithFreeOrientation) {
    QTask* p = Path({{0, 0, 0}, {10 * M, 0, 0}, {30 * M, 0, 0}});
    SplinePathNodeQTask* n = Node(p, 1);
    n->isComputedTangent = 0;
    n->isFreeOrientation = 1;
    n->vTangent = Real64x3{0, 0, 0};
    Real32x9_CreateGamma(&n->mOrientation, 1.0f);
    Update(&n->tQTask);
    // memcmp compares all ten floats, so the tenth element must be zero as well.
    const Real32x9 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    EXPECT_EQ(std::memcmp(&n->mOrientation, &identity, sizeof identity), 0);
    EXPECT_FLOAT_EQ(n->qOrientation.w, 1.0f);
    // With a tangent, free orientation keeps the matrix as given.
    n->vTangent = Real64x3{0, M, 0};
    Real32x9_CreateGamma(&n->mOrientation, 1.0f);
    Update(&n->tQTask);
    // With a nonzero tangent the gamma rotation by 1 radian survives, so m10 is sin(1).
    EXPECT_NEAR(n->mOrientation.m10, std::sin(1.0), 1e-6);
}

// 101 node children are made, but only the first SPLINEPATH_MAX_NODES (100) join the path; the
// 101st is ignored and index 100 yields null.
TEST_F(SplinePathTest, OnlyTheFirst100NodeChildrenFormThePathAndDeletingANodeCloses) {
    std::vector<Real64x3> at;
    for (int32_t i = 0; i < 101; ++i) at.push_back({i * M, 0, 0});
    QTask* p = Path(at);
    EXPECT_EQ(SplinePathDynCubeObj_GetNodeCount(p), SPLINEPATH_MAX_NODES);
    EXPECT_EQ(SplinePathDynCubeObj_GetNode(p, 99), QTask_GetPrevSibling(QTask_GetLastChild(p)));
    EXPECT_EQ(SplinePathDynCubeObj_GetNode(p, 100), nullptr);
    QTask* second = SplinePathDynCubeObj_GetNode(p, 1);
    // Removing node 1 leaves node 0 joined straight to the old node 2 at 2 m, so the path data is
    // recomputed on deletion.
    QTask_Delete(second);
    EXPECT_EQ(SplinePathDynCubeObj_GetNodeCount(p), 99);
    EXPECT_NEAR(Node(p, 0)->fDistanceToNext, 2 * M, 2 * M * 1e-3) << "recomputed without the node";
}

// At 108 km/h each tick moves the object 1 m, and vDisplacement holds that last step.
TEST_F(SplinePathTest, AGuideSteps108KmhAsOneMetreATickAndScalesItsSpeed) {
    QTask* p = Path({{0, 0, 0}, {100 * M, 0, 0}, {200 * M, 0, 0}});
    (void)p;
    QTask* g = Guide();
    Tick(g);
    EXPECT_NEAR(ObjectAt().x, M, 0.5);
    Tick(g);
    EXPECT_NEAR(ObjectAt().x, 2 * M, 0.5);
    EXPECT_NEAR(SplinePathGuideQTask_Get(g)->vDisplacement.x, M, 0.5);
    // The object's parent velocity points at the guide's displacement, so whatever it carries sees
    // the guide's motion.
    EXPECT_EQ(ModelObj_Get(object_)->tAttach.ptParentVelocity, &SplinePathGuideQTask_Get(g)->vDisplacement);
    // vSpeed scales the node speed: at 2 one tick moves 2 m, from 2 m to 4 m; vPosition is segment
    // plus t, 0 + 4/100 = 0.04.
    SplinePathGuideQTask_Get(g)->vSpeed = 2.0;
    Tick(g);
    EXPECT_NEAR(ObjectAt().x, 4 * M, 1.0);
    EXPECT_NEAR(SplinePathGuideQTask_Get(g)->vPosition, 0.04, 1e-4);
    // A scale of zero or NaN leaves the object exactly where it was.
    for (double scale : {0.0, static_cast<double>(NAN)}) {
        SplinePathGuideQTask_Get(g)->vSpeed = scale;
        const double before = ObjectAt().x;
        Tick(g);
        EXPECT_DOUBLE_EQ(ObjectAt().x, before) << scale;
    }
}

// A two-node path has no segments to move along, so the hand-set position survives three ticks.
TEST_F(SplinePathTest, NothingMovesOnATwoNodePathOrWithSpeedsOfZero) {
    Path({{0, 0, 0}, {100 * M, 0, 0}});
    QTask* g = Guide();
    QObj_Get(object_)->vPosition = Real64x3{5, 5, 5};
    Tick(g, 3);
    EXPECT_DOUBLE_EQ(ObjectAt().x, 5);
    QTask_Delete(g);
    // The path was created before the guide's object, so root_'s first child is the path.
    QTask_Delete(QTask_GetFirstChild(root_));
    Path({{0, 0, 0}, {100 * M, 0, 0}, {200 * M, 0, 0}}, 0.0f);
    g = Guide();
    Tick(g, 5);
    EXPECT_DOUBLE_EQ(ObjectAt().x, 0);
    // With zero speeds the guide stays put yet remains running.
    EXPECT_EQ(SplinePathGuideQTask_Get(g)->nFlags & SPLINEPATHGUIDE_RUNNING, 1u);
}

// Four nodes give segments 0 to 2; without looping the guide stops on segment 2 at t = 1, so
// vPosition is 2 + 1 = 3 and the object sits on the last node.
TEST_F(SplinePathTest, AGuideWithoutLoopingStopsExactlyOnTheLastNode) {
    QTask* p = Path({{0, 0, 0}, {10 * M, 5 * M, 0}, {20 * M, 0, 0}, {25 * M, 0, 2 * M}});
    QTask* g = Guide();
    Tick(g, 200);
    SplinePathGuideQTask* s = SplinePathGuideQTask_Get(g);
    EXPECT_EQ(s->nFlags & SPLINEPATHGUIDE_RUNNING, 0u);
    EXPECT_EQ(s->nSegment, 2);
    EXPECT_FLOAT_EQ(s->fT, 1.0f);
    EXPECT_DOUBLE_EQ(s->vPosition, 3.0);
    const Real64x3& end = Node(p, 3)->vPosition;
    EXPECT_NEAR(ObjectAt().x, end.x, 1e-6);
    EXPECT_NEAR(ObjectAt().z, end.z, 1e-6);
    // With looping it carries on from the first node, without a blend.
    s->isLooping = 1;
    s->nFlags |= SPLINEPATHGUIDE_RUNNING;
    s->fT = 0.999f;
    Tick(g);
    EXPECT_EQ(s->nSegment, 0);
    EXPECT_FLOAT_EQ(s->fT, 0.0f);
    EXPECT_NEAR(ObjectAt().x, 0.0, 1e-6);
}

// Nodes 1 and 2 coincide and their tangents are zero, so segment 1 has length zero.
TEST_F(SplinePathTest, AZeroLengthSegmentIsPassedInOneTick) {
    QTask* p = Path({{-10 * M, 0, 0}, {0, 0, 0}, {0, 0, 0}, {10 * M, 0, 0}});
    for (int32_t i : {1, 2}) {
        Node(p, i)->isComputedTangent = 0;
        Node(p, i)->vTangent = Real64x3{0, 0, 0};
    }
    Update(&Node(p, 2)->tQTask);
    ASSERT_FLOAT_EQ(Node(p, 1)->fDistanceToNext, 0.0f);
    QTask* g = Guide();
    SplinePathGuideQTask* s = SplinePathGuideQTask_Get(g);
    s->nSegment = 1;
    s->fT = 0.0f;
    // One tick crosses the empty segment into segment 2 while keeping t and the position finite.
    Tick(g);
    EXPECT_EQ(s->nSegment, 2);
    EXPECT_TRUE(std::isfinite(s->fT));
    EXPECT_TRUE(std::isfinite(ObjectAt().x));
}

// fStartPosition is a fraction of the total 30 m length, clamped to at most 1. For 0.5: 15 m, past
// the 10 m first segment, 5 m into the 20 m second, so segment 1, t 0.25; 0.25 gives 7.5 m,
// segment 0, t 0.75.
TEST_F(SplinePathTest, StartpositionPlacesTheGuideAlongThePathAndIsClamped) {
    Path({{0, 0, 0}, {10 * M, 0, 0}, {30 * M, 0, 0}});
    QTask* g = Guide();
    SplinePathGuideQTask* s = SplinePathGuideQTask_Get(g);
    const struct {
        float start, stored;
        int32_t segment;
        float t;
    } cases[] = {{1.0f, 1.0f, 1, 1.0f}, {7.0f, 1.0f, 1, 1.0f}, {0.5f, 0.5f, 1, 0.25f}, {0.25f, 0.25f, 0, 0.75f}};
    for (const auto& c : cases) {
        s->fStartPosition = c.start;
        Update(g);
        EXPECT_FLOAT_EQ(s->fStartPosition, c.stored);
        EXPECT_EQ(s->nSegment, c.segment) << c.start;
        EXPECT_NEAR(s->fT, c.t, 2e-3) << c.start;
        EXPECT_NEAR(s->vPosition, c.segment + c.t, 2e-3);
    }
}

// A child that stops its guide from under it, as a level script would.
void* StopGuide(QTask*) {
    Script_ParseLineInt32("SplinePathGuide_SetRunning(0)");
    return nullptr;
}

// After symbols are registered, a script reaches the guide's fields through its unique name plus
// ".field".
TEST_F(SplinePathTest, ScriptsStartAndStopTheGuideRunningTheirChildAndReadItsPlace) {
    Path({{0, 0, 0}, {100 * M, 0, 0}, {200 * M, 0, 0}});
    QTask* g = Guide();
    SplinePathGuideQTask* s = SplinePathGuideQTask_Get(g);
    QTask_TriggerQTaskEventNoContext(g, Level_GetRegisterLevelScriptSymbolsEvent());
    char name[LEVEL_UNIQUE_NAME_SIZE];
    const std::string unique = Level_GetUniqueQTaskNameFromTask(name, g);
    Tick(g, 2);
    EXPECT_NEAR(Script_ParseLineFloat((unique + ".vPosition").c_str()), s->vPosition, 1e-9);
    Script_ParseLineInt32((unique + ".vSpeed = 0.5").c_str());
    EXPECT_DOUBLE_EQ(s->vSpeed, 0.5);
    // Outside a guide's children the function does nothing.
    Script_ParseLineInt32("SplinePathGuide_SetRunning(0)");
    EXPECT_EQ(s->nFlags & SPLINEPATHGUIDE_RUNNING, 1u);
    // A plain task type whose only behaviour is the RUN handler below.
    const QTaskType stopper = QTask_NewQTaskType("GuideStopper", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(stopper, QTASK_EVENT_RUN, StopGuide);
    QTask* child = QTask_NewFn(g, stopper, nullptr);
    const double before = ObjectAt().x;
    // The child stops the guide within this tick before it moves, so the object stays where it
    // was.
    Tick(g);
    EXPECT_EQ(s->nFlags & SPLINEPATHGUIDE_RUNNING, 0u);
    EXPECT_DOUBLE_EQ(ObjectAt().x, before);
    QTask_Delete(child);
    // The child is deleted before its type.
    QTask_DeleteQTaskType(stopper);
    Script_ParseLineInt32("SplinePathGuide_SetRunning()");
    EXPECT_EQ(s->nFlags & SPLINEPATHGUIDE_RUNNING, 0u);
    // Deleting the guide removes its script symbols and detaches the object from its displacement.
    QTask_Delete(g);
    Symbol* symbol = nullptr;
    EXPECT_EQ(Symbol_Find((unique + ".vPosition").c_str(), &symbol), nullptr) << "removed with the guide";
    EXPECT_EQ(ModelObj_Get(object_)->tAttach.ptParentVelocity, nullptr) << "no longer moved by it";
}

using SplinePathLevelTest = vaq2test::SampleGameFixture;

TEST_F(SplinePathLevelTest, TheSampleLevelsGuideMovesTheCrateAlongItsPathEveryTick) {
    // Task IDs defined by the sample level for its spline track, the crate and the guide.
    const int32_t track = 201, crate = 203, guide = 204;
    EXPECT_EQ(SplineObj_GetNumberOfWaypoint(track), 3);
    EXPECT_GT(SplineObj_GetTotalLength(track), 8 * 4096.0f);
    QTask* g = Level_GetQTaskFromLevelQTaskID(guide);
    QTask* box = Level_GetQTaskFromLevelQTaskID(crate);
    ASSERT_NE(g, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(box), "mp01box");
    EXPECT_EQ(ModelObj_Get(box)->tAttach.ptParentVelocity, &SplinePathGuideQTask_Get(g)->vDisplacement);
    // 18 km/h at 30 ticks a second: 5 m in a second, by the level's own run.
    const Real64x3 before = QObj_Get(box)->vPosition;
    // The guide is driven here by the level's own dynamic task, not by direct events; 30 ticks are
    // one second at the configured frequency.
    for (int32_t i = 0; i < 30; ++i) QTask_TriggerQTaskEventNoContext(Level_GetDynamicQTask(), QTASK_EVENT_RUN);
    const Real64x3 after = QObj_Get(box)->vPosition;
    EXPECT_NEAR(Real64x3_Distance(&before, &after), 5 * M, 0.5 * M);
    EXPECT_GT(SplinePathGuideQTask_Get(g)->vPosition, 0.0);
    // The crate stays registered as a dynamic object while the guide moves it.
    EXPECT_TRUE(DynCubeObj_IsRegistered(box));
}

}  // namespace
