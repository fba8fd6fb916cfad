/*
 * Checks how a building splits into rooms and how it answers the world's questions about them.
 * Each test uses the Building fixture to load a package of generated box models, creates a
 * building from the shell model, and lets its attach points become rooms or parts. Tests then
 * drive the handlers directly or through world events, and check rooms, portal counters, spheres,
 * room queries, traces and interior objects. Models must be loaded before NewBuilding looks them
 * up. Interior records are counted by the module (SectorObject_GetInteriorRecordCount), and the
 * tests expect each building's rooms in the order of the shell's attach points.
 */
#include "world/buildings/sectorobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/debugconsole.h"
#include "foundation/renderinfo.h"
#include "level/serialize.h"
#include "models/attach.h"
#include "models/magicobjcontainer.h"
#include "presentation/transcontext.h"
#include "world/buildings/building_fixture.h"
#include "world/worldquery.h"

namespace {

using vaq2test::AttachSpec;
using vaq2test::BoxModel;
using vaq2test::kMetre;
using vaq2test::ShellModel;

// With the fixture's kMetre, M is 4096 world units, so every size below is written in metres.
constexpr float M = kMetre;
// Both rooms are 4 m square around the origin. The lower one runs from z 0 to 3 m and the upper
// one from 3.5 m to 6.5 m, so a 0.5 m gap separates the lower ceiling from the upper floor.
const vaq2test::Box3 kLower = {-2 * M, 2 * M, -2 * M, 2 * M, 0, 3 * M};
const vaq2test::Box3 kUpper = {-2 * M, 2 * M, -2 * M, 2 * M, 3.5f * M, 6.5f * M};

// Compares by derivation rather than equality, so a room whose type derives from the sector type
// still counts as one.
bool IsOfType(const QTask* t, QTaskType type) { return QTask_IsQTaskTypeDerived(t->nType, type) != 0; }

// Adds two building layouts to BuildingTest: a generated two-room stack and the sample mission's
// shed loaded from disk.
class Building : public vaq2test::BuildingTest {
protected:
    // A building of two rooms stacked with a 0.5 m gap between them.
    void LoadStack() {
        // Both attach points have zero offsets, and both room models carry portals (the upper one
        // carries 0 and 1). Rooms(b)[0] is therefore the lower room and Rooms(b)[1] the upper one.
        Load("stack", {{"stack", ShellModel({{"lower"}, {"upper"}})},
                       {"lower", BoxModel(kLower, {0})},
                       {"upper", BoxModel(kUpper, {0, 1})}});
    }
    // The shed of the sample mission's package, 100 m along x.
    QTask* NewSampleShed() {
        // The root directory must be set before each MTP_Load. "common" is loaded before "mp01",
        // and both packages go into packages_, which TearDown frees in reverse order.
        MTP_SetRootDir("LOCAL:common/");
        packages_.push_back(MTP_Load("common"));
        MTP_SetRootDir("LOCAL:missions/mp01/");
        packages_.push_back(MTP_Load("mp01"));
        // The shed stands 100 m along x, so the positions probed in the shed tests lie around x =
        // 100 m.
        return NewBuilding("mp01_shed", {100 * M, 0, 0});
    }
};

// ---- Rooms and their building ----

TEST_F(Building, SettingTheSameModelTwiceKeepsRoomsAndRecords) {
    LoadStack();
    QTask* b = NewBuilding("stack");
    const std::vector<QTask*> rooms = Rooms(b);
    ASSERT_EQ(rooms.size(), 2u);
    // One metre above the lower floor and inside kLower, so registering it records it as an
    // interior object of the lower room.
    QTask* object = NewInterior({0, 0, M});
    RegisterInWorld(object);
    ASSERT_EQ(DynCubeObj_Get(object)->ptSector, rooms[0]);
    // The containers are kept so the test can show that setting the same model again neither
    // rebuilds them nor drops the object's record.
    QTask* container = SectorObject_Get(b)->ptRoomContainer;
    QTask* parts = ModelObj_Get(b)->ptContainer;

    // Sets the very model the building already has. The count of 1 and the single ptInterior entry
    // below show that the object's record was neither repeated nor lost.
    SectorObject_SetModel(b, MTP_GetLODVirModelExists("stack"));
    EXPECT_EQ(SectorObject_Get(b)->ptRoomContainer, container);
    EXPECT_EQ(ModelObj_Get(b)->ptContainer, parts);
    EXPECT_EQ(Rooms(b), rooms);
    EXPECT_EQ(DynCubeObj_Get(object)->ptSector, rooms[0]);
    EXPECT_EQ(SectorObject_GetInteriorRecordCount(), 1);
    EXPECT_EQ(QObjectVector_GetSize(Sector_Get(rooms[0])->ptInterior), 1u);
}

TEST_F(Building, OnlyAttachPointsWithPortalsOfABuildingBecomeRooms) {
    // The room's own attach point names a model with portals: it stays a part.
    Load("parts", {{"shell", ShellModel({{"room"}, {"crate", {M, 0, 0}}})},
                   {"room", BoxModel(kLower, {0}, {{"inner"}})},
                   {"inner", BoxModel(kUpper, {2})},
                   {"crate", BoxModel({-M / 4, M / 4, -M / 4, M / 4, 0, M / 2})}});
    // Only "room" is attached to the shell and carries a portal, so it is the only room. "crate"
    // has no portals and becomes a part in ModelObj's container; "inner" has portals but hangs off
    // the room, not the shell.
    QTask* b = NewBuilding("shell");
    const std::vector<QTask*> rooms = Rooms(b);
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_TRUE(IsOfType(rooms[0], Sector_GetQTaskType()));
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(rooms[0]), "room");
    // The room is a Sector by derivation but not of the building type itself.
    EXPECT_NE(rooms[0]->nType, SectorObject_GetQTaskType());

    // The crate is expected to be the only child of the building's parts container.
    QTask* crate = QTask_GetFirstChild(ModelObj_Get(b)->ptContainer);
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(QTask_GetNextSibling(crate), nullptr);
    EXPECT_FALSE(IsOfType(crate, Sector_GetQTaskType()));
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(crate), "crate");

    QTask* inner = Sector_GetFirstAttachObject(rooms[0]);
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(inner), "inner");
    EXPECT_FALSE(IsOfType(inner, Sector_GetQTaskType()));
    // Rooms sit in their own draw queue; the building in its.
    EXPECT_EQ(DynCubeObj_Get(rooms[0])->nDrawCallQueue, SECTOR_DRAW_CALL_QUEUE);
    EXPECT_EQ(DynCubeObj_Get(b)->nDrawCallQueue, SECTOROBJECT_DRAW_CALL_QUEUE);
}

// Each portal has a signed counter: 0 means shut, and any positive value means open.
TEST_F(Building, PortalCountersCountOpensAndNeverGoBelowZero) {
    LoadStack();
    QTask* b = NewBuilding("stack");
    // Every counter on the building and its lower room starts at 1, so all portals begin open.
    for (QTask* t : {b, Rooms(b)[0]})
        for (int32_t i = 0; i < SECTOR_PORTALS; ++i) ASSERT_EQ(Sector_Get(t)->anPortalOpen[i], 1) << i;
    QTask* room = Rooms(b)[1];
    struct Step {
        const char* zName;
        bool isAdditive;
        int32_t isOpen;
        int8_t nCounter;
    } steps[] = {
        {"forced shut", false, 0, 0},     {"additive close at 0", true, 0, 0}, {"open", true, 1, 1},
        {"open again", true, 1, 2},       {"one close", true, 0, 1},         {"forced shut whatever the count", false, 0, 0},
        {"forced open", false, 7, 1},
    };
    // Traced through the steps on counter 5: forced 0 gives 0; an additive close at 0 stays 0; two
    // additive opens give 1 and then 2; one close gives 1; a forced shut gives 0; and a forced
    // open with 7 gives 1, because the forced setter stores only shut or open.
    for (const Step& s : steps) {
        (s.isAdditive ? Sector_SetPortalOpenAdditive : Sector_SetPortalOpen)(room, 5, s.isOpen);
        EXPECT_EQ(Sector_Get(room)->anPortalOpen[5], s.nCounter) << s.zName;
        EXPECT_EQ(Sector_IsPortalOpen(room, 5), s.nCounter != 0) << s.zName;
    }
    // 300 additive opens would pass the counter's range, so the count must stop at
    // SECTOR_PORTAL_OPEN_MAX.
    for (int32_t i = 0; i < 300; ++i) Sector_SetPortalOpenAdditive(room, 6, 1);
    EXPECT_EQ(Sector_Get(room)->anPortalOpen[6], SECTOR_PORTAL_OPEN_MAX) << "stops instead of wrapping";
    // Numbers outside the counters change none of them.
    const Sector before = *Sector_Get(room);
    for (int32_t n : {-1, SECTOR_PORTALS, 1000}) {
        Sector_SetPortalOpen(room, n, 0);
        Sector_SetPortalOpenAdditive(room, n, 0);
    }
    // The counters are int8_t, so SECTOR_PORTALS bytes cover every counter.
    EXPECT_EQ(std::memcmp(before.anPortalOpen, Sector_Get(room)->anPortalOpen, SECTOR_PORTALS), 0);
}

TEST_F(Building, RoomsFollowATurnedBuilding) {
    Load("turn", {{"shell", ShellModel({{"room", {M, 0, 0}}})}, {"room", BoxModel(kLower, {0})}});
    // Left unregistered so the test can move and turn the building freely before
    // UpdateAttachObjects.
    QTask* b = NewBuilding("shell", {100 * M, 0, 0}, false);
    QTask* room = Rooms(b)[0];
    EXPECT_DOUBLE_EQ(QObj_Get(room)->vPosition.x, 101 * M);
    Real32x9 quarter;
    // The expectations below show the attach offset (1 m, 0, 0) turning into (0, 1 m, 0). The room
    // then lands 1 m along y from the building's new position at (0, 50 m).
    Real32x9_CreateGamma(&quarter, static_cast<float>(REAL64_PI_NEAREST / 2));
    SectorObject_SetOrientation(b, &quarter);
    QObj_Get(b)->vPosition = {0, 50 * M, 0};
    SectorObject_UpdateAttachObjects(b);
    const Real64x3& p = QObj_Get(room)->vPosition;
    EXPECT_NEAR(p.x, 0, 0.01);
    EXPECT_NEAR(p.y, 51 * M, 0.01);
    const Real32x9& o = ModelObj_Get(room)->mOrientation;
    // Reads both 3x3 matrices as nine consecutive floats starting at m00, and expects the room's
    // orientation to equal the building's.
    for (int32_t i = 0; i < 9; ++i) EXPECT_NEAR((&o.m00)[i], (&quarter.m00)[i], 1e-6) << i;
    // The room query follows: the turned room still holds a point above its floor.
    RegisterInWorld(b);
    // The point lies 1 m above the moved room's centre and within its 4 m square, so only a room
    // that followed the turn can hold it.
    const GetSectorRequest rq = Query({0, 51 * M, M});
    EXPECT_EQ(rq.ptSector, room);
}

TEST_F(Building, RunReachesPartsButNotRooms) {
    // Static so the lambda below, which has no captures, can still count calls.
    static int32_t runs = 0;
    // A plain task type whose run handler only counts calls. It is deleted at the end, after the
    // tasks that use it.
    const QTaskType counted = QTask_NewQTaskType("Counted", sizeof(QTask), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(counted, QTASK_EVENT_RUN, [](QTask*) -> void* {
        ++runs;
        return nullptr;
    });
    LoadStack();
    QTask* bare = QTask_NewFn(root_, type_, nullptr);
    QTask_NewFn(bare, counted, nullptr);
    runs = 0;
    // The building here has no model and so no rooms; the expected 1 is its single counted child.
    QTask_TriggerQTaskEventNoContext(bare, QTASK_EVENT_RUN);
    EXPECT_EQ(runs, 1) << "a building without a model runs its children";
    QTask* b = NewBuilding("stack");
    QTask_NewFn(b, counted, nullptr);
    // One counted task goes directly under the building and one under the upper room. The expected
    // 2 is the total across both.
    QTask_NewFn(Rooms(b)[1], counted, nullptr);
    runs = 0;
    QTask_TriggerQTaskEventNoContext(b, QTASK_EVENT_RUN);
    EXPECT_EQ(runs, 2);
    QTask_Delete(bare);
    QTask_Delete(b);
    QTask_DeleteQTaskType(counted);
}

// ---- Bounding spheres ----

TEST(SectorSpheres, PairsMergeClosestFirstIntoTheSmallestEnclosingSphere) {
    struct Case {
        const char* zName;
        std::vector<SectorSphere> in;
        SectorSphere out;
    } cases[] = {
        {"two apart", {{{0, 0, 0}, 1}, {{4, 0, 0}, 1}}, {{2, 0, 0}, 3}},
        {"equal centres keep the larger radius", {{{1, 2, 3}, 1}, {{1, 2, 3}, 5}}, {{1, 2, 3}, 5}},
        {"a contained sphere is dropped", {{{0, 0, 0}, 10}, {{1, 1, 0}, 2}}, {{0, 0, 0}, 10}},
        {"the contained sphere first", {{{1, 1, 0}, 2}, {{0, 0, 0}, 10}}, {{0, 0, 0}, 10}},
        {"one sphere", {{{5, 5, 5}, 2}}, {{5, 5, 5}, 2}},
        {"three in a row", {{{0, 0, 0}, 1}, {{10, 0, 0}, 1}, {{4, 0, 0}, 1}}, {{5, 0, 0}, 6}},
    };
    // Each case merges in place, returns 1 and leaves the result in the first slot. For "three in
    // a row": the closest pair, at 0 and 4, merges to centre 2, radius 3 (spanning -1..5). Adding
    // 10, radius 1, then gives -1..11, which is centre 5, radius 6.
    for (Case& c : cases) {
        EXPECT_EQ(SectorObject_MergeSpheres(c.in.data(), static_cast<int32_t>(c.in.size())), 1) << c.zName;
        EXPECT_NEAR(c.in[0].vCentre.x, c.out.vCentre.x, 1e-5) << c.zName;
        EXPECT_NEAR(c.in[0].vCentre.y, c.out.vCentre.y, 1e-5) << c.zName;
        EXPECT_NEAR(c.in[0].vCentre.z, c.out.vCentre.z, 1e-5) << c.zName;
        EXPECT_NEAR(c.in[0].fRadius, c.out.fRadius, 1e-5) << c.zName;
    }
    // An empty input merges nothing and returns 0.
    EXPECT_EQ(SectorObject_MergeSpheres(nullptr, 0), 0);
}

TEST_F(Building, InsideSphereEnclosesTheRoomsAndTheirPartsUntransformed) {
    // The part sits 10 m away on its attach point, but counts where its model lies.
    Load("one", {{"shell", ShellModel({{"room"}}, 50 * M)},
                 {"room", BoxModel({-M, M, -M, M, -M, M}, {0}, {{"part", {10 * M, 0, 0}}})},
                 {"part", BoxModel({3 * M, 5 * M, -M, M, -M, M})}});
    // The building's 7 m position is not reflected in the expected centre, because the inside
    // sphere is kept in model space.
    QTask* b = NewBuilding("shell", {7 * M, 0, 0});
    const SectorObject* s = SectorObject_Get(b);
    // BoxModel's sphere is half the box diagonal plus one unit. Both boxes are 2 m cubes, so each
    // radius is √3 m + 1. The part's model is centred at 4 m, so the union spans −r..4 m + r, with
    // centre 2 m.
    const float r = std::sqrt(3.0f) * M + 1;  // both boxes' sphere radius
    const float left = -r, right = 4 * M + r;
    EXPECT_NEAR(s->vInsideCentre.x, (left + right) / 2, 1.0);
    EXPECT_NEAR(s->vInsideCentre.y, 0, 1e-3);
    EXPECT_NEAR(s->fInsideRadius, (right - left) / 2, 1.0);
    Real32x3 c{};
    float radius = 0;
    // The outside sphere is expected to keep the shell's own 50 m radius, which already encloses
    // both boxes.
    SectorObject_GetOptimalOutsideSphere(b, &c, &radius);
    EXPECT_NEAR(radius, 50 * M, 1.0) << "the shell's sphere holds the rest";
}

TEST_F(Building, ABuildingWithoutRoomsKeepsItsOwnSphere) {
    Load("plain", {{"shell", ShellModel({}, 9 * M, {M, 0, 0})}});
    QTask* b = NewBuilding("shell");
    // With no rooms, the inside sphere falls back to the shell's own sphere: 9 m radius, centred
    // at 1 m on x.
    EXPECT_FLOAT_EQ(SectorObject_Get(b)->fInsideRadius, 9 * M);
    EXPECT_FLOAT_EQ(SectorObject_Get(b)->vInsideCentre.x, M);
    // A building without rooms answers no room query, so neither the building nor a room is
    // reported.
    const GetSectorRequest rq = Query({0, 0, M});
    EXPECT_EQ(rq.ptSectorObject, nullptr);
    EXPECT_EQ(rq.ptSector, nullptr);
}

// ---- Room query ----

TEST_F(Building, RaisedProbesOfAPointOnAFloorMeetThatFloor) {
    LoadStack();
    QTask* b = NewBuilding("stack", {0, 0, 0});
    const std::vector<QTask*> rooms = Rooms(b);
    // The point sits exactly on the upper floor. It is raised before probing, so the distance
    // equals SECTOR_PROBE_RAISE.
    GetSectorRequest rq = Query({0.5 * M, 0, 3.5 * M});  // on the upper floor
    EXPECT_EQ(rq.ptSector, rooms[1]);
    EXPECT_EQ(rq.ptSectorObject, b);
    EXPECT_NEAR(rq.fDistance, SECTOR_PROBE_RAISE, 0.01) << "measured from the raised start";
    // Without the raise the point sits in the gap's reach of the lower ceiling.
    rq = Query({0.5 * M, 0, 3.25 * M}, 0);
    EXPECT_EQ(rq.ptSector, nullptr) << "ceiling below and floor above belong to different rooms";
    rq = Query({0.5 * M, 0, 3.25 * M});
    EXPECT_EQ(rq.ptSector, nullptr);
    rq = Query({0.5 * M, 0, M});
    EXPECT_EQ(rq.ptSector, rooms[0]);
    // The floor is 1 m below and the ceiling 2 m above. Measuring from the raised start as above
    // adds the raise, giving the expected 1.1 m.
    EXPECT_NEAR(rq.fDistance, 1.1 * M, 0.01) << "the nearer of floor and ceiling";
    EXPECT_FLOAT_EQ(rq.fRadius, SectorObject_Get(b)->fInsideRadius);
    rq = Query({10 * M, 0, M});
    EXPECT_EQ(rq.ptSector, nullptr) << "outside every room";
}

TEST_F(Building, TheCentreIsTheTurnedInsideSphereAtTheRoom) {
    // The room spans 0..4 m in x, 0..2 m in y and 0..3 m in z, so its inside centre is (2, 1, 1.5)
    // m, away from the building's origin.
    Load("off", {{"shell", ShellModel({{"room", {0, 0, 0}}})}, {"room", BoxModel({0, 4 * M, 0, 2 * M, 0, 3 * M}, {0})}});
    QTask* b = NewBuilding("shell", {0, 0, 0}, false);
    Real32x9 quarter;
    Real32x9_CreateGamma(&quarter, static_cast<float>(REAL64_PI_NEAREST / 2));
    SectorObject_SetOrientation(b, &quarter);
    QObj_Get(b)->vPosition = {20 * M, 0, 0};
    SectorObject_UpdateAttachObjects(b);
    GetSectorRequest rq{};
    // A quarter turn maps local (x, y) to (−y, x). Local (2, 1) m therefore lands at (20 m − 1 m,
    // 2 m) around the building at 20 m.
    const Real64x3 at = {20 * M - M, 2 * M, M};  // (2, 1) in the building turned a quarter
    rq.ptPoint = &at;
    rq.isRaise = 1;
    // Calls the handler directly, because this building was created unregistered.
    SectorObject_GetSectorHandler(b, &rq);
    ASSERT_EQ(rq.ptSector, Rooms(b)[0]);
    const Real32x3& c = SectorObject_Get(b)->vInsideCentre;  // (2, 1, 1.5) m
    // The reported centre is the inside centre turned the same way: (−c.y, c.x) offset by the
    // building's 20 m.
    EXPECT_NEAR(rq.vCentre.x, 20 * M - c.y, 0.01);
    EXPECT_NEAR(rq.vCentre.y, c.x, 0.01);
    EXPECT_NEAR(rq.vCentre.z, c.z, 0.01);
}

TEST_F(Building, TheEarlierRoomWinsATie) {
    Load("twins", {{"shell", ShellModel({{"first"}, {"second"}})},
                   {"first", BoxModel(kLower, {0})},
                   {"second", BoxModel(kLower, {0})}});
    QTask* b = NewBuilding("shell");
    // The two rooms are identical boxes at the same place. The first attach point's room wins
    // because it is tried first.
    EXPECT_EQ(Query({0, 0, M}).ptSector, Rooms(b)[0]);
}

TEST_F(Building, OfTwoBuildingsTheNearerRoomWins) {
    // The tall room holds the point 1.9 m from its ceiling, the low one 0.9 m.
    Load("two", {{"tall", ShellModel({{"tallroom"}})},
                 {"tallroom", BoxModel({-2 * M, 2 * M, -2 * M, 2 * M, -M, 3 * M}, {0})},
                 {"low", ShellModel({{"lowroom"}})},
                 {"lowroom", BoxModel({-M, M, -M, M, 0, 2 * M}, {0})}});
    // Both creation orders are tried, so the win cannot come from registration order.
    for (const bool isLowFirst : {false, true}) {
        QTask* first = NewBuilding(isLowFirst ? "low" : "tall");
        QTask* second = NewBuilding(isLowFirst ? "tall" : "low");
        QTask* low = isLowFirst ? first : second;
        const GetSectorRequest rq = Query({0, 0, M});
        EXPECT_EQ(rq.ptSectorObject, low) << isLowFirst;
        EXPECT_EQ(rq.ptSector, Rooms(low)[0]) << isLowFirst;
        // Counting the raise, the point probes from 1.1 m. The low room's ceiling is 0.9 m away,
        // against 1.9 m to the tall room's ceiling.
        EXPECT_NEAR(rq.fDistance, 0.9 * M, 0.01);
        // Each pass removes and deletes its buildings, so the next pass's buildings are alone in
        // the world.
        RemoveBuilding(first);
        RemoveBuilding(second);
        QTask_Delete(first);
        QTask_Delete(second);
    }
}

TEST_F(Building, WorldTracesMeetTheNearestRoom) {
    LoadStack();
    QTask* b = NewBuilding("stack");
    const std::vector<QTask*> rooms = Rooms(b);
    TraceLinesResult r[2]{};
    const Real64x3 from[2] = {{-10 * M, 0, M}, {0.5 * M, 0.25 * M, 20 * M}};
    const Real64x3 to[2] = {{10 * M, 0, M}, {0.5 * M, 0.25 * M, -20 * M}};
    World_TraceLines(world_, r, from, to, 2, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(r[0].ptHitObject, rooms[0]);
    EXPECT_NEAR(r[0].vHitPoint.x, -2 * M, 0.5);
    EXPECT_EQ(r[1].ptHitObject, rooms[1]) << "the upper ceiling first";
    EXPECT_NEAR(r[1].vHitPoint.z, 6.5 * M, 0.5);
    double up = 40 * M;
    const Real64x3 start = {0.5 * M, 0.25 * M, 5 * M};
    r[0] = TraceLinesResult{};
    // Starts inside the upper room at 5 m and reaches up 40 m, so the upper ceiling at 6.5 m is
    // the first surface met.
    World_GetNextZ(world_, r, &start, 1, &up, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF);
    EXPECT_EQ(r[0].ptHitObject, rooms[1]);
    EXPECT_NEAR(r[0].vHitPoint.z, 6.5 * M, 0.5);
    LineOfSightResult sight{};
    // The same blocked line as trace 0 gives no sight. A line at 10 m height, above both rooms, is
    // clear.
    EXPECT_EQ(World_LineOfSight(world_, &from[0], &to[0], QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF, 0xFFFFFFFF, &sight), 0);
    const Real64x3 clearFrom = {-10 * M, 0, 10 * M}, clearTo = {10 * M, 0, 10 * M};
    EXPECT_EQ(World_LineOfSight(world_, &clearFrom, &clearTo, QTASK_EVENT_NULL, nullptr, 0xFFFFFFFF, 0xFFFFFFFF, &sight),
              1);
}

// The building hands each room only the lines near it; every line ends as if
// each room had traced them all.
TEST_F(Building, ManyLinesEndAsEveryRoomTracedThemAll) {
    LoadStack();
    // Unregistered, so it can be turned. The trace handlers are called directly below.
    QTask* b = NewBuilding("stack", {3 * M, -M, 0}, false);
    Real32x9 turned;
    Real32x9_Create(&turned, 0.1f, 0.2f, 0.7f);
    SectorObject_SetOrientation(b, &turned);
    SectorObject_UpdateAttachObjects(b);
    constexpr int32_t kLines = 70;
    std::vector<Real64x3> from(kLines), to(kLines);
    for (int32_t i = 0; i < kLines; ++i) {
        // Each line crosses the building's spot at angle a and height h, reaching 9 m each way.
        // Its end is shifted by up to 4 m along x, and its end height is 7 m − h, so many lines
        // cross floors or ceilings.
        const double a = i * 0.37, h = (i % 7) * M, reach = 9 * M;
        // Every third line is offset 12 m sideways from the building's position, more than the
        // rooms' half extents, so it misses them all.
        const double aside = i % 3 == 0 ? 12 * M : 0;  // these pass by every room
        const double cx = 3 * M - std::sin(a) * aside, cy = -M + std::cos(a) * aside;
        from[i] = {cx + std::cos(a) * reach, cy + std::sin(a) * reach, h};
        to[i] = {cx - std::cos(a) * reach + (i % 5) * M, cy - std::sin(a) * reach, 7 * M - h};
    }
    std::vector<TraceLinesResult> got(kLines), want(kLines);
    // Both result sets start at the line ends, which is the state of a line that has hit nothing
    // yet.
    for (int32_t i = 0; i < kLines; ++i) got[i].vHitPoint = want[i].vHitPoint = to[i];
    TraceLinesRequest rq{from.data(), to.data(), kLines, QTASK_EVENT_NULL, nullptr, 0, 0, 0, 0, got.data()};
    SectorObject_TraceLinesHandler(b, &rq);
    rq.ptResults = want.data();
    // For the reference results, every room traces every line on its own. The building's handler
    // must reproduce the same hit object and exact distance for each line.
    for (QTask* room : Rooms(b)) RigidDynCubeObj_TraceLinesHandler(room, &rq);
    int32_t hits = 0;
    for (int32_t i = 0; i < kLines; ++i) {
        EXPECT_EQ(got[i].ptHitObject, want[i].ptHitObject) << i;
        EXPECT_EQ(got[i].fDistance, want[i].fDistance) << i;
        hits += got[i].isHit;
    }
    // Requiring more than a third of the lines to hit, but not all of them, ensures that both hits
    // and misses are compared.
    EXPECT_GT(hits, kLines / 3);
    EXPECT_LT(hits, kLines);
}

TEST_F(Building, RoomsClearTheMaterialsOfEveryPoint) {
    LoadStack();
    QTask* b = NewBuilding("stack");
    Real64x3 points[WORLD_MATERIAL_MAX_POINTS];
    GameMaterial* materials[WORLD_MATERIAL_MAX_POINTS];
    // Any non-null pointer serves as a marker, so that clearing an entry to null shows up.
    GameMaterial* found = reinterpret_cast<GameMaterial*>(&points[0]);
    for (int32_t i = 0; i < WORLD_MATERIAL_MAX_POINTS; ++i) {
        points[i] = {0, 0, static_cast<double>(i)};
        materials[i] = found;
    }
    GetMaterialRequest rq{};
    rq.ptPoints = points;
    rq.nPoints = WORLD_MATERIAL_MAX_POINTS;  // all of them: the scratch holds every one
    rq.pptMaterials = materials;
    rq.eFilterEvent = QTASK_EVENT_NULL;
    QTask_TriggerQTaskEvent(b, QTASK_EVENT_GET_MATERIAL, &rq);
    // Points at heights 0 up to the count fall in and above the lower room. Every entry is still
    // expected to be cleared.
    for (int32_t i = 0; i < WORLD_MATERIAL_MAX_POINTS; ++i) ASSERT_EQ(materials[i], nullptr) << i;
    EXPECT_EQ(rq.nWord, 0) << "the request itself is not marked";
}

// ---- Interior objects ----

TEST_F(Building, ObjectsInRoomsBecomeInteriorUnlessExcluded) {
    LoadStack();
    QTask* b = NewBuilding("stack");
    QTask* inside = NewInterior({0, 0, M});
    QTask* excluded = NewInterior({0, 0, M});
    // Setting isClipFree excludes this object from becoming interior, even though it stands at the
    // same spot as the included one.
    RigidDynCubeObj_Get(excluded)->isClipFree = 1;
    // Thirty metres away, well outside every room, so this object stays an ordinary world object.
    QTask* outside = NewInterior({30 * M, 0, M});
    for (QTask* t : {inside, excluded, outside}) RegisterInWorld(t);
    EXPECT_TRUE(DynCubeObj_IsRegistered(inside));
    const DynCubeObj* d = DynCubeObj_Get(inside);
    EXPECT_EQ(d->isInterior, 1);
    EXPECT_EQ(d->ptSector, Rooms(b)[0]);
    // An interior object moves to its room's draw queue.
    EXPECT_EQ(d->nDrawCallQueue, SECTOR_DRAW_CALL_QUEUE);
    for (QTask* t : {excluded, outside}) {
        EXPECT_EQ(DynCubeObj_Get(t)->isInterior, 0);
        EXPECT_EQ(DynCubeObj_Get(t)->ptSector, nullptr);
    }
    EXPECT_EQ(SectorObject_GetInteriorRecordCount(), 1);
}

TEST_F(Building, AModelCentreInARoomPlacesTheObjectThere) {
    // The object stands beside the room; its model's centre lies inside it.
    Load("centre", {{"shell", ShellModel({{"room"}})},
                    {"room", BoxModel(kLower, {0})},
                    {"lamp", BoxModel({-5 * M, -4 * M, -M / 2, M / 2, 0, M})}});
    QTask* b = NewBuilding("shell");
    // Placed at 4.5 m, the object stands outside kLower, but its model's centre lands at x 0, z
    // 1.5 m, inside the lower room.
    QTask* lamp = NewInterior({4.5 * M, 0, M}, "lamp");
    RegisterInWorld(lamp);
    EXPECT_EQ(DynCubeObj_Get(lamp)->ptSector, Rooms(b)[0]);
}

TEST_F(Building, ALaterBuildingPicksUpTheObjectsAroundIt) {
    LoadStack();
    QTask* object = NewInterior({0, 0, M});
    RegisterInWorld(object);
    // No building exists yet, so registering the object finds no room.
    EXPECT_EQ(DynCubeObj_Get(object)->ptSector, nullptr);
    // NewBuilding registers the building, and registration picks up objects already standing in
    // its rooms.
    QTask* b = NewBuilding("stack");
    EXPECT_EQ(DynCubeObj_Get(object)->ptSector, Rooms(b)[0]);
    EXPECT_EQ(DynCubeObj_Get(object)->isInterior, 1);

    // Removing the building releases it and takes the rooms' parts out of the tree.
    RemoveBuilding(b);
    EXPECT_EQ(DynCubeObj_Get(object)->isInterior, 0);
    EXPECT_EQ(SectorObject_GetInteriorRecordCount(), 0);
    EXPECT_TRUE(DynCubeObj_IsRegistered(object));
}

TEST_F(Building, RemovingABuildingTakesItsRoomsPartsOutOfTheTree) {
    Load("parts", {{"shell", ShellModel({{"room"}})},
                   {"room", BoxModel(kLower, {0}, {{"crate"}})},
                   {"crate", BoxModel({-M / 4, M / 4, -M / 4, M / 4, 0, M / 2})}});
    QTask* b = NewBuilding("shell");
    QTask* crate = Sector_GetFirstAttachObject(Rooms(b)[0]);
    ASSERT_NE(crate, nullptr);
    ASSERT_TRUE(DynCubeObj_IsRegistered(crate));
    RemoveBuilding(b);
    EXPECT_FALSE(DynCubeObj_IsRegistered(crate));
    EXPECT_FALSE(DynCubeObj_IsRegistered(b));
    // The loaded models outlive the removed building, so a second building can be made from them.
    NewBuilding("shell");  // and in again with a new building
}

TEST_F(Building, RemovingOneObjectLeavesTheOthersRecordsValid) {
    LoadStack();
    QTask* b = NewBuilding("stack");
    QTask* room = Rooms(b)[0];
    QTask* first = NewInterior({0, 0, M});
    QTask* second = NewInterior({M, 0, M});
    RegisterInWorld(first);
    RegisterInWorld(second);
    // Removing the first object also returns it to the ordinary draw queue and clears its room.
    SectorObject_RemoveInteriorDynCubeObj(first);
    EXPECT_EQ(DynCubeObj_Get(first)->nDrawCallQueue, DYNCUBEOBJ_DRAW_CALL_QUEUE);
    EXPECT_EQ(DynCubeObj_Get(first)->ptSector, nullptr);
    ASSERT_EQ(QObjectVector_GetSize(Sector_Get(room)->ptInterior), 1u);
    // The second object's record must still be found in the room's list after the first one's
    // record is removed.
    EXPECT_EQ(*static_cast<QTask**>(QObjectVector_GetElement(Sector_Get(room)->ptInterior, 0)), second);
    SectorObject_RemoveInteriorDynCubeObj(first);  // not interior: nothing
    SectorObject_RemoveInteriorDynCubeObj(second);
    EXPECT_EQ(QObjectVector_GetSize(Sector_Get(room)->ptInterior), 0u);
    EXPECT_EQ(SectorObject_GetInteriorRecordCount(), 0);

    // A move finds the room again; into the other room after a move there.
    QObj_Get(second)->vPosition = {0, 0, 4 * M};
    // At 4 m the object stands in the upper room, which spans 3.5..6.5 m. The move re-records it
    // there, so exactly one record exists again.
    SectorObject_MoveInteriorDynCubeObj(world_, second, &QObj_Get(second)->vPosition);
    EXPECT_EQ(DynCubeObj_Get(second)->ptSector, Rooms(b)[1]);
    EXPECT_EQ(SectorObject_GetInteriorRecordCount(), 1);
}

TEST_F(Building, ReleasingARoomClearsItsObjects) {
    LoadStack();
    QTask* b = NewBuilding("stack");
    QTask* room = Rooms(b)[0];
    std::vector<QTask*> objects;
    for (int32_t i = 0; i < 3; ++i) {
        objects.push_back(NewInterior({i * 0.5 * M, 0, M}));
        RegisterInWorld(objects.back());
    }
    QTask* upstairs = NewInterior({0, 0, 4 * M});
    RegisterInWorld(upstairs);
    ASSERT_EQ(SectorObject_GetInteriorRecordCount(), 4);
    // Releasing the lower room frees the records of its three objects but leaves the upstairs one
    // recorded.
    Sector_CleanUpReferences(room);
    for (QTask* t : objects) {
        EXPECT_EQ(DynCubeObj_Get(t)->isInterior, 0);
        EXPECT_EQ(DynCubeObj_Get(t)->ptSector, nullptr);
        // Unlike SectorObject_RemoveInteriorDynCubeObj above, releasing the room leaves the
        // objects in the room draw queue.
        EXPECT_EQ(DynCubeObj_Get(t)->nDrawCallQueue, SECTOR_DRAW_CALL_QUEUE);
    }
    EXPECT_EQ(SectorObject_GetInteriorRecordCount(), 1);
    EXPECT_EQ(DynCubeObj_Get(upstairs)->ptSector, Rooms(b)[1]);
    // Deleting the building releases the rest.
    QTask_Delete(b);
    EXPECT_EQ(SectorObject_GetInteriorRecordCount(), 0);
    EXPECT_EQ(DynCubeObj_Get(upstairs)->isInterior, 0);
}

TEST_F(Building, WithEveryRecordInUseAnObjectStaysOutsideWithOneWarning) {
    LoadStack();
    QTask* b = NewBuilding("stack");
    for (int32_t i = 0; i < SECTOROBJECT_INTERIOR_RECORDS; ++i) {
        QTask* t = NewInterior({0, 0, M});
        // Each call returns 1 while records remain, until every interior record is in use.
        ASSERT_EQ(SectorObject_RegisterInteriorDynCubeObjSpecificSectorObject(world_, b, t, &QObj_Get(t)->vPosition), 1);
    }
    // Cleared here, so only warnings from the overflowing registrations are counted.
    vaq2test::BuildingWarnings().clear();
    for (int32_t i = 0; i < 2; ++i) {
        QTask* t = NewInterior({0, 0, M});
        // Once the records are used up, registration returns 0 and the object stays outside. Two
        // such failures still give just one warning.
        EXPECT_EQ(SectorObject_RegisterInteriorDynCubeObjSpecificSectorObject(world_, b, t, &QObj_Get(t)->vPosition), 0);
        EXPECT_EQ(DynCubeObj_Get(t)->isInterior, 0);
    }
    EXPECT_EQ(vaq2test::BuildingWarnings().size(), 1u);
    EXPECT_EQ(SectorObject_GetInteriorRecordCount(), SECTOROBJECT_INTERIOR_RECORDS);
}

TEST_F(Building, ALoadedInteriorObjectRegistersInTheRoomItNowStandsIn) {
    LoadStack();
    QTask* b = NewBuilding("stack");
    QTask* object = NewInterior({0, 0, M});
    RegisterInWorld(object);
    ASSERT_EQ(DynCubeObj_Get(object)->ptSector, Rooms(b)[0]);
    // The load restores a pose upstairs, then finishes the tree.
    QObj_Get(object)->vPosition = {0, 0, 5 * M};
    // Finishing the load on every task under root_ moves the record to the room the object now
    // stands in, so the count stays at 1.
    QTask_TriggerQTaskEventChildrenRecursively(root_, Serialize_GetDeSerializeDoneQTaskEvent(), nullptr);
    EXPECT_EQ(DynCubeObj_Get(object)->ptSector, Rooms(b)[1]);
    EXPECT_TRUE(DynCubeObj_IsRegistered(object));
    EXPECT_EQ(SectorObject_GetInteriorRecordCount(), 1);
}

// ---- The sample level's shed ----


TEST_F(Building, TheSampleShedHasTwoRoomsJoinedByAPortal) {
    QTask* shed = NewSampleShed();
    const std::vector<QTask*> rooms = Rooms(shed);
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(rooms[0]), "mp01_shedhall");
    EXPECT_STREQ(RigidDynCubeObj_GetModelName(rooms[1]), "mp01_shedstore");
    // A point on the floor at height 0 still lands in the hall, because the probe starts raised.
    EXPECT_EQ(Query({98 * M, 0, 0}).ptSector, rooms[0]) << "on the hall's floor";
    EXPECT_EQ(Query({102 * M, 1 * M, 2 * M}).ptSector, rooms[1]);
    EXPECT_EQ(Query({90 * M, 0, M}).ptSector, nullptr) << "outside the door";
    Real64x3 door{};
    // Set first because the query of portal positions below works on the active building.
    SectorObject_ptActiveSectorObject = shed;
    SectorObject_GetAveragePortalPos(shed, 0, &door);
    EXPECT_NEAR(door.x, 100 * M, 1e-6);
    EXPECT_NEAR(door.z, M, 1e-6);
    SectorObject_GetAveragePortalPos(shed, 1, &door);
    // Portal 1's average lies at 96 m, where the first room's point at 98 m lies between it and
    // portal 0 at 100 m.
    EXPECT_NEAR(door.x, 96 * M, 1e-6) << "the outside door, seen from the shell and the hall";
}

// On the server the room query is live; a draw from inside the shed takes
// the building into the camera's queue, draws its room and names it.
TEST_F(Building, DrawFromInsideTheSampleShedNamesItsRoom) {
    QTask* shed = NewSampleShed();
    // The camera's point is queried first. Its room result is handed to World_Draw below.
    const GetSectorRequest rq = Query({98 * M, 0, M});
    ASSERT_EQ(rq.ptSector, Rooms(shed)[0]);
    ASSERT_EQ(rq.ptSectorObject, shed);
    TransContext& t = TransContext_tActiveTransContext;
    // The whole context is saved, because the test overwrites the camera, zoom and draw flag, and
    // restores it after the draw.
    const TransContext saved = t;
    t.mCamera = Real32x9{1, 0, 0, 0, 0, 1, 0, 1, 0, 0};
    t.vCamera = Real64x3{98 * M, 0, M};
    t.fZoom = t.fDerivedScale = 1.0f;
    t.isDraw = 1;
    const int32_t console = RenderInfo_GetFrameInfoConsoleID();
    DebugConsole_PushActiveConsole(console);
    DebugConsole_Clear(1);
    DebugConsole_PopActiveConsole();
    DebugConsole_AddReader(console);  // the console keeps only text someone reads
    // Draws with the room query's result, which names the sector holding the camera.
    World_Draw(world_, 1, &rq);
    DebugConsole_RemoveReader(console);
    t = saved;
    // Entered from the camera's queue, the shed went back to its own and
    // drew the room holding the camera.
    EXPECT_EQ(SectorObject_ptActiveSectorObject, shed);
    EXPECT_EQ(DynCubeObj_Get(shed)->nDrawCallQueue, SECTOROBJECT_DRAW_CALL_QUEUE);
    EXPECT_EQ(Sector_Get(Rooms(shed)[0])->isDrawn, 1);
    EXPECT_EQ(QCube_ptInsideSector, nullptr) << "cleared after the draw";
    EXPECT_EQ(QCube_isDrawOutside, 1);
    char line[64] = {};
    DebugConsole_PushActiveConsole(console);
    // Reads at most one byte less than the buffer, so the zeroed last byte keeps the string
    // terminated.
    DebugConsole_GetLineCString(line, sizeof line - 1, 0);
    DebugConsole_PopActiveConsole();
    EXPECT_STREQ(line, "Camera sector: mp01_shedhall");
}

}  // namespace
