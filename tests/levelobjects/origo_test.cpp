// The level origin marker: the world's integer origin from its first set-up,
// the printing offset when it moves, and no part in world queries.
#include "levelobjects/origo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "levelobjects/editrigidobj.h"
#include "levelobjects/placed_fixture.h"
#include "presentation/qcube.h"
#include "world/dyncubeobj.h"
#include "world/qobj.h"
#include "world/world.h"
#include "world/worldquery.h"
#include "common/units.h"

namespace {

using vaq2test::BuildingWarnings;

class OrigoTest : public vaq2test::PlacedObjectsTest {
protected:
    // The marker goes under the static branch with no create record. Its set-up runs on the Update
    // after its position is set.
    QTask* NewMarker(const Real64x3& at) {
        QTask* marker = QTask_NewFn(static_, Origo_GetQTaskType(), nullptr);
        reinterpret_cast<Origo*>(marker)->vPosition = at;
        Update(marker);
        return marker;
    }
    static void MoveMarker(QTask* marker, const Real64x3& at) {
        reinterpret_cast<Origo*>(marker)->vPosition = at;
        Update(marker);
    }
};

// Each value is truncated toward zero and then made even by clearing the low bit, which moves odd
// values downward: -1.5 becomes -1 and then -2, and 1.0 becomes 0. Values outside int32 clamp to
// 2147483646 or INT32_MIN with one warning, and non-finite values give 0 with one warning.
TEST_F(OrigoTest, ACoordinateIsTruncatedThenMadeEven) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        int32_t reduced;
        size_t warnings;
    } cases[] = {
        {5.7, 4, 0},     {-1.5, -2, 0},   {5.9, 4, 0},     {-3.2, -4, 0},  {7.0, 6, 0},
        {0.0, 0, 0},     {-0.9, 0, 0},    {1.0, 0, 0},     {-1.0, -2, 0},  {2147483647.9, 2147483646, 0},
        {-2147483648.5, INT32_MIN, 0},    {1e12, 2147483646, 1},           {-1e12, INT32_MIN, 1},
        {inf, 0, 1},     {-inf, 0, 1},    {std::nan(""), 0, 1},
    };
    for (const auto& c : cases) {
        BuildingWarnings().clear();
        EXPECT_EQ(Origo_Reduce(c.value), c.reduced) << c.value;
        // Warnings are cleared before each case, so the count belongs to that value alone.
        EXPECT_EQ(BuildingWarnings().size(), c.warnings) << c.value;
    }
}

TEST_F(OrigoTest, TheFirstSetUpFixesTheWorldOriginAndAMoveOnlyShiftsThePrinting) {
    QTask* marker = NewMarker({5.7, -1.5, 0.0});
    // 5.7 reduces to 4 and -1.5 to -2, so these become the world origin.
    EXPECT_EQ(world_->anOrigin[0], 4);
    EXPECT_EQ(world_->anOrigin[1], -2);
    EXPECT_EQ(world_->anOrigin[2], 0);
    EXPECT_EQ(Origo_tDelta.x, 0);
    EXPECT_EQ(Origo_tDelta.y, 0);
    EXPECT_EQ(Origo_tDelta.z, 0);
    // The marker sits in the world relative to the first origin.
    EXPECT_TRUE(DynCubeObj_IsRegistered(marker));
    // The world position is the set position less the origin: 5.7 - 4 = 1.7 and -1.5 + 2 = 0.5.
    vaq2test::ExpectNear(PositionOf(marker), {1.7, 0.5, 0.0}, 1e-9);
    EXPECT_FLOAT_EQ(RadiusOf(marker), ORIGO_RADIUS);

    const Real32x9 identity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    const Real64x3 at = {100.0, 200.0, 300.0};
    QTask* crate = EditRigidObj_New(static_, "crate", &at, &identity);
    // While the delta is zero, positions print exactly as stored.
    EXPECT_EQ(PrintParameter(crate, "Position"), "100, 200, 300");

    MoveMarker(marker, {15.7, -1.5, 0.0});
    // 15.7 reduces to 14, so the delta is 4 - 14 = -10. The crate then prints 10 less on x.
    EXPECT_EQ(Origo_tDelta.x, -10);
    EXPECT_EQ(Origo_tDelta.y, 0);
    EXPECT_EQ(Origo_tDelta.z, 0);
    EXPECT_EQ(PrintParameter(crate, "Position"), "90, 200, 300");
    // The marker prints its own stored position, unshifted.
    EXPECT_EQ(PrintParameter(marker, "Position"), "15.699999999999999289, -1.5, 0");
    // The origin stays that of the first set-up, however often the marker moves.
    MoveMarker(marker, {-333.0, 77.0, 9.0});
    EXPECT_EQ(world_->anOrigin[0], 4);
    EXPECT_EQ(world_->anOrigin[1], -2);
    EXPECT_EQ(world_->anOrigin[2], 0);
    // -333 reduces to -334, giving 4 + 334. 77 reduces to 76, giving -2 - 76. 9 reduces to 8,
    // giving 0 - 8.
    EXPECT_EQ(Origo_tDelta.x, 4 + 334);
    EXPECT_EQ(Origo_tDelta.y, -2 - 76);
    EXPECT_EQ(Origo_tDelta.z, -8);
    // The world position is still taken against the first origin: -333 - 4 = -337 and 77 + 2 = 79.
    vaq2test::ExpectNear(PositionOf(marker), {-337.0, 79.0, 9.0}, 1e-9);

    // Once the marker is gone nothing is shifted any more.
    QTask_Delete(marker);
    // Deleting the marker clears the global marker pointer, and printing goes back to the stored
    // values.
    EXPECT_EQ(nOrigoAddress, nullptr);
    EXPECT_EQ(PrintParameter(crate, "Position"), "100, 200, 300");
}

TEST_F(OrigoTest, AMoveAcrossTheWholeRangeGivesTheNearestDeltaThatFits) {
    QTask* marker = NewMarker({-2147483648.0, 0.0, 0.0});
    MoveMarker(marker, {2147483000.0, 0.0, 0.0});
    // The true delta, INT32_MIN - 2147483000, lies below the int32 range, so it is clamped to
    // INT32_MIN.
    EXPECT_EQ(Origo_tDelta.x, INT32_MIN);
}

// At x = 0 the lines cross the marker and must miss. At 4 m they cross the lamp and must hit it.
TEST_F(OrigoTest, TracesProbesAndSightLinesPassThroughTheMarker) {
    QTask* marker = NewMarker({0.0, 0.0, 0.0});
    // Even with a solid model the marker answers nothing.
    RigidDynCubeObj_SetLODVirModel(marker, MTP_GetLODVirModelExists("lamp"));
    const Real32x9 identity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    const Real64x3 beside = {4 * M, 0.0, 0.0};
    QTask* lamp = EditRigidObj_New(static_, "lamp", &beside, &identity);
    const struct {
        double x;
        QTask* hit;
    } lines[] = {{0.0, nullptr}, {4 * M, lamp}};
    for (const auto& l : lines) {
        const Real64x3 from = {l.x, -M, M / 8}, to = {l.x, M, M / 8};
        TraceLinesResult trace{};
        World_TraceLines(world_, &trace, &from, &to, 1, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
        EXPECT_EQ(trace.ptHitObject, l.hit) << l.x;
        const Real64x3 above = {l.x, 0.0, M};
        const double depth = -2 * M;
        TraceLinesResult probe{};
        // The probe starts 1 m above the floor and searches down as far as -2 m.
        World_GetNextZ(world_, &probe, &above, 1, &depth, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
        EXPECT_EQ(probe.ptHitObject, l.hit) << l.x;
        // LineOfSight returns 1 for a clear line and 0 for a blocked one.
        EXPECT_EQ(World_LineOfSight(world_, &from, &to, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF, 0xFFFFFFFF, nullptr),
                  l.hit ? 0 : 1)
            << l.x;
    }
    // The marker type has no handler for material, collision evaluation or closest-vertex lookups.
    for (QTaskEvent event : {QTaskEvent(QTASK_EVENT_GET_MATERIAL), QTaskEvent(QTASK_EVENT_COLLISION_EVAL),
                             QCube_GetGetClosestVertexQTaskEvent()})
        EXPECT_EQ(QTask_GetHandler(event, Origo_GetQTaskType()).pfContext, nullptr) << event;
    // Nothing of the running game stands for it.
    QTask* standIn = marker;
    QTask_TriggerQTaskEvent(marker, DynCube_GetDynCubeObjInGameEvalQTaskEvent(), &standIn);
    // The in-game evaluation replaces the marker with null.
    EXPECT_EQ(standIn, nullptr);
}

TEST_F(OrigoTest, ACameraSeesTheMarkerUnturnedAtItsPosition) {
    QTask* marker = NewMarker({8.0, 6.0, 4.0});
    char name[32] = "unchanged";
    CameraTargetInfo info{};
    info.vVelocity = {1, 1, 1};
    info.zName = name;
    // Only the marker's position comes through. Velocity is zeroed, orientation is the identity
    // with no operations, the distance is 1 and the name buffer is left alone.
    QTask_TriggerQTaskEvent(marker, QTASK_EVENT_GET_CAMERA_TARGET, &info);
    vaq2test::ExpectNear(info.vPosition, {8.0, 6.0, 4.0}, 0.0);
    EXPECT_EQ(info.vVelocity.x, 0.0f);
    EXPECT_EQ(info.vVelocity.y, 0.0f);
    EXPECT_EQ(info.vVelocity.z, 0.0f);
    vaq2test::ExpectNear(info.mOrientation, Real32x9{1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, 0.0f);
    EXPECT_EQ(info.mOrientation.nOperations, 0);
    EXPECT_FLOAT_EQ(info.fDistance, 1.0f) << "no model: radius 1 times the largest scale";
    EXPECT_STREQ(name, "unchanged");
    BuildingWarnings().clear();
    QTask_Delete(marker);
    // The check confirms that deleting the marker raised no building warning.
    EXPECT_TRUE(BuildingWarnings().empty()) << "deleted while still in the world";
}

}  // namespace
