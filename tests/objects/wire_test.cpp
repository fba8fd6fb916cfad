// Zip wires: the frame and length from the two positions (and a wire whose
// ends coincide), sliding by slope, the point offered to a human, the useable
// expression, and what level scripts read of a human on the wire.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "world/gamefunctions.h"
#include "levelobjects/placed_fixture.h"
#include "level/parameterlist.h"
#include "level/serialize.h"
#include "objects/climb_fixture.h"
#include "objects/wire.h"

namespace vaq2test {
namespace {

constexpr float M = kMetre;
// Turns degrees into radians for the row tables below.
constexpr double kDegree = 3.14159265358979 / 180.0;

class WireTest : public PlacedObjectsTest {
protected:
    void SetUp() override {
        PlacedObjectsTest::SetUp();
        // A cable one metre long along y, its ends magic vertices 0 and 1.
        MkModel cable = BoxModel({-M / 40, M / 40, -M / 2, M / 2, -M / 40, M / 40});
        for (const MkVec3& v : {MkVec3{0, -M / 2, 0}, MkVec3{0, M / 2, 0}}) cable.atMagicVertices.push_back({v, 0});
        Load("wires", {{"cable", cable}});
    }
    QTask* New(Real64x3 start, Real64x3 stop, const char* useable = nullptr, int32_t id = -1) {
        const QTaskType type = Wire_GetQTaskType();
        QTask* t = id >= 0 ? NewWithId(static_, type, id) : QTask_NewFn(static_, type, nullptr);
        Wire* w = Wire_Get(t);
        w->vStart = start;
        w->vStop = stop;
        std::strcpy(w->zModel, "cable");
        // Without a text, the useable expression stays at its default.
        if (useable) SetExpressionText(&w->tUseable, useable);
        Update(t);
        return t;
    }
    // Whether a human at the place looking at the target is offered the wire.
    static bool Offered(QTask* wire, Real64x3 view, Real64x3 target) {
        // Direction from the viewer to the target, narrowed to float as the scan takes it.
        const Real32x3 d{float(target.x - view.x), float(target.y - view.y), float(target.z - view.z)};
        return Scan(wire, view, d).ptFoundObject == wire;
    }
    static Real64x3 Vertex(QTask* wire, int32_t n) {
        Real64x3 v;
        // Gives the model's magic vertex n in world coordinates, so vertices 0 and 1 are the
        // wire's ends.
        GameFunctions_GetMagicVertex(&v, wire, n);
        return v;
    }
};

TEST_F(WireTest, TheWireRunsFromStartToStopAndSlidesOnlyWhenSlopingBeyondTwoDegrees) {
    const struct {
        double heading, slope;  // degrees
        // The wire slides only when its slope goes beyond 2 degrees either way. 2.5 and 3 slide,
        // while 1 and -1.9 do not, whatever the heading.
        int32_t isSliding;
    } rows[] = {
        {0, 1, 0}, {0, -1, 0}, {0, 3, 1}, {0, -3, 1}, {90, -3, 1}, {180, 1, 0}, {225, 2.5, 1}, {-45, -1.9, 0},
    };
    const Real64x3 start{M, 2 * M, 5 * M};
    for (const auto& r : rows) {
        const double h = r.heading * kDegree, s = r.slope * kDegree, length = 10 * M;
        // A unit direction from heading and slope: the x and y parts are scaled by cos(slope), and
        // z is sin(slope).
        const Real64x3 dir{std::cos(s) * std::cos(h), std::cos(s) * std::sin(h), std::sin(s)};
        const Real64x3 stop{start.x + dir.x * length, start.y + dir.y * length, start.z + dir.z * length};
        QTask* wire = New(start, stop);
        EXPECT_EQ(Wire_IsSliding(wire), r.isSliding) << r.heading << " " << r.slope;
        ExpectNear(Vertex(wire, 0), start, 0.05);
        ExpectNear(Vertex(wire, 1), stop, 0.05);
        ExpectNear(PositionOf(wire), {(start.x + stop.x) / 2, (start.y + stop.y) / 2, (start.z + stop.z) / 2});
        // 10 m of wire on the 1 m cable gives a y scale of 10.
        EXPECT_NEAR(ModelObj_Get(wire)->vScale.y, 10.0f, 1e-5f);
        Real32x9 frame;
        Wire_GetOrientation(&frame, wire);
        // The frame's second column is the model's y axis, and it lies along the wire.
        ExpectNear(Real64x3{frame.m01, frame.m11, frame.m21}, dir, 1e-5);
        QTask_Delete(wire);
    }
}

TEST_F(WireTest, AWireWhoseEndsCoincideKeepsTheIdentityAndNoLength) {
    const Real64x3 at{3 * M, 3 * M, 2 * M};
    QTask* wire = New(at, at);
    const Real32x9 identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    ExpectNear(ModelObj_Get(wire)->mOrientation, identity);
    // With no length the y scale is 0, and the orientation stays the identity instead of a
    // division by zero.
    EXPECT_EQ(ModelObj_Get(wire)->vScale.y, 0.0f);
    Real32x9 frame;
    Wire_GetOrientation(&frame, wire);
    ExpectNear(frame, identity);
    // None of the diagonal entries may be NaN.
    for (const float v : {frame.m00, frame.m11, frame.m22}) EXPECT_FALSE(std::isnan(v));
    EXPECT_EQ(Wire_IsSliding(wire), 0);
    ExpectNear(PositionOf(wire), at);
    // With both ends at one place, looking at that place from 1 m away is still offered.
    EXPECT_TRUE(Offered(wire, {at.x, at.y - M, at.z}, at)) << "the wire is a point";
}

TEST_F(WireTest, AHumanIsOfferedThePointLevelWithItKeptOnTheWireAndWithinRange) {
    QTask* wire = New({0, 0, 2 * M}, {10 * M, 0, 2 * M});
    const struct {
        Real64x3 view, target;
        bool isOffered;
        const char* zWhy;
    } rows[] = {
        {{5 * M, -M, 2 * M}, {5 * M, 0, 2 * M}, true, "beside its middle"},
        {{11 * M, -M, 2 * M}, {10 * M, 0, 2 * M}, true, "beyond its end, its end in range"},
        {{12.5 * M, 0, 2 * M}, {10 * M, 0, 2 * M}, false, "on its line 2.5 m beyond its end"},
        {{-M, -M, 2 * M}, {0, 0, 2 * M}, true, "before its start"},
        {{5 * M, -2.5 * M, 2 * M}, {5 * M, 0, 2 * M}, false, "2.5 m beside it"},
        {{5 * M, -M, 2 * M}, {5 * M, -2 * M, 2 * M}, false, "looking away"},
    };
    // A viewer is offered the point on the wire that is level with them, kept between the ends.
    // The offer fails beyond about 2.5 m and when looking away.
    for (const auto& r : rows) EXPECT_EQ(Offered(wire, r.view, r.target), r.isOffered) << r.zWhy;
    int32_t kind = -1;
    // The activate kind the wire reports is 7.
    QTask_TriggerQTaskEvent(wire, GameFunctions_GetGetActivateQTaskEvent(), &kind);
    EXPECT_EQ(kind, 7);
}

TEST_F(WireTest, TheUseableExpressionDecidesWhetherItIsOffered) {
    const struct {
        const char* zText;
        bool isOffered;
    } rows[] = {{nullptr, true}, {"1", true}, {"0", false}, {"0.5", false}, {"2", true}};
    for (const auto& r : rows) {
        QTask* wire = New({0, 0, 2 * M}, {10 * M, 0, 2 * M}, r.zText);
        EXPECT_EQ(Offered(wire, {5 * M, -M, 2 * M}, {5 * M, 0, 2 * M}), r.isOffered) << (r.zText ? r.zText : "none");
        QTask_Delete(wire);
    }
}

TEST_F(WireTest, ScriptsReadInUseWhileAHumanIsOnItAndLastInUseOneRunLater) {
    QTask* wire = New({0, 0, 2 * M}, {10 * M, 0, 2 * M}, nullptr, 57);
    // Id 57 makes the wire's script name "Wire_57", and each field is read through that name.
    auto read = [wire](const char* field) { return ReadExpression((std::string("Wire_57.") + field).c_str(), wire); };
    EXPECT_EQ(read("isInUse"), 0.0);
    QTask_TriggerQTaskEvent(wire, GameFunctions_GetActivateQTaskEvent(), nullptr);
    EXPECT_EQ(read("isInUse"), 1.0) << "the human took it";
    EXPECT_EQ(read("isLastInUse"), 0.0);
    // A run copies isInUse into isLastInUse, one run later.
    Tick(wire);
    EXPECT_EQ(read("isLastInUse"), 1.0);
    // Leaving the wire clears isInUse at once, while isLastInUse keeps 1 until the next run.
    Wire_SetInUse(wire, 0);
    EXPECT_EQ(read("isInUse"), 0.0) << "the human left it";
    EXPECT_EQ(read("isLastInUse"), 1.0);
    Tick(wire);
    EXPECT_EQ(read("isLastInUse"), 0.0);
    // Both flags go into save games.
    ParameterList* saved = nullptr;
    // The wire's save parameter list is taken through the serialize event.
    QTask_TriggerQTaskEvent(wire, Serialize_GetGetSerializeParameterList(), &saved);
    ASSERT_NE(saved, nullptr);
    EXPECT_NE(ParameterList_GetParameterListItem(saved, "isInUse"), nullptr);
    EXPECT_NE(ParameterList_GetParameterListItem(saved, "isLastInUse"), nullptr);
}

TEST_F(WireTest, NothingCollidesWithAWireAndItHidesNothing) {
    QTask* wire = New({0, 0, 2 * M}, {10 * M, 0, 2 * M});
    CollisionFilter filter{1, nullptr};
    // The collision evaluation leaves isHit at 0 for any filter.
    QTask_TriggerQTaskEvent(wire, GameFunctions_GetObjectCollisionEvaluateQTaskEvent(), &filter);
    EXPECT_EQ(filter.isHit, 0);
    // No line-of-sight handler is linked for the wire type.
    EXPECT_EQ(QTask_GetHandler(QTASK_EVENT_LINE_OF_SIGHT, wire->nType).pfContext, nullptr);
}

// The server finds the sloping wire a sliding body hangs under: near its
// line between its ends, and near it at both places when asked for two.
TEST_F(WireTest, ASlidingWireIsFoundNearItsLineOnly) {
    // This wire is level, so it never slides and is never found.
    QTask* level = New({0, 0, 20 * M}, {10 * M, 0, 20 * M});
    // The sloping wire runs from (0, 10, 20) m to (20, 10, 10) m, so its middle is at (10, 10, 15)
    // m.
    QTask* sloping = New({0, 10 * M, 20 * M}, {20 * M, 10 * M, 10 * M});
    const Real64x3 under{10 * M, 10 * M, 14.25 * M};  // 0.75 m under its middle
    const Real64x3 underLevel{5 * M, 0, 19.5 * M};
    const struct {
        Real64x3 point;
        const Real64x3* other;
        double reach;
        QTask* found;
        const char* zWhy;
    } rows[] = {
        {under, nullptr, 3 * M, sloping, "0.75 m under its middle"},
        {{10 * M, 14 * M, 15 * M}, nullptr, 3 * M, nullptr, "4 m beside it"},
        {{24 * M, 10 * M, 8 * M}, nullptr, 3 * M, nullptr, "4 m beyond its low end"},
        {underLevel, nullptr, 3 * M, nullptr, "under the level wire"},
        {under, &under, 3 * M, sloping, "both places under it"},
        {{2 * M, 10 * M, 18 * M}, &under, 3 * M, sloping, "its high end and its middle"},
        {under, &underLevel, 3 * M, nullptr, "the other under the level wire"},
    };
    // With a second place given, both places must lie near the same sliding wire for it to be
    // found.
    for (const auto& r : rows) EXPECT_EQ(Wire_FindSlidingNear(&r.point, r.other, r.reach), r.found) << r.zWhy;
    QTask_Delete(level);
    QTask_Delete(sloping);
}

}  // namespace
}  // namespace vaq2test
