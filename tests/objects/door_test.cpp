// Doors: the slider's pace, commands and expressions, locks and picking, the
// status others read, the network record, save games, and the pose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/memory.h"
#include "world/gamefunctions.h"
#include "levelobjects/placed_fixture.h"
#include "level/serialize.h"
#include "humans/human.h"
#include "world/buildings/sectorobject.h"
#include "world/dyncubeobj.h"
#include "multiplayer/networkgameitem.h"
#include "objects/door.h"

namespace vaq2test {
namespace {

// A shorter name for kMetre, used for the distances in these tests.
constexpr float M = kMetre;

// Every door test uses the "leaf" model loaded here, hinged at its origin, unless a test builds
// its own.
class DoorTest : public PlacedObjectsTest {
protected:
    void SetUp() override {
        PlacedObjectsTest::SetUp();
        // A leaf 1 m wide, 10 cm thick and 2 m high hinged at its origin, the
        // handle (magic vertex 0) 0.9 m out at 1 m.
        MkModel leaf = BoxModel({0, M, -M / 20, M / 20, 0, 2 * M});
        leaf.atMagicVertices.push_back({{0.9f * M, 0, M}, 0});
        Load("doors", {{"leaf", leaf}});
    }
    // A door under the static parent with its start position and model set. An id is given only
    // where a save game must find the door again.
    QTask* New(double x = 0.0, double y = 0.0, const char* model = "leaf", int32_t id = -1) {
        QTask* t = id >= 0 ? NewWithId(static_, Door_GetQTaskType(), id) : QTask_NewFn(static_, Door_GetQTaskType(), nullptr);
        Door* d = Door_Get(t);
        d->vPositionStart = Real64x3{x, y, 0.0};
        std::strcpy(d->zModel, model);
        Update(t);
        return t;
    }
    // Replaces an expression's source with a copy of the text, freeing the old source with the
    // same allocator that made it.
    static void SetText(LevelExpression* x, const char* text) {
        if (x->zSource) Mem_DeAlloc(x->zSource);
        x->zSource = static_cast<char*>(Mem_Alloc(std::strlen(text) + 1));
        std::strcpy(x->zSource, text);
    }
    // Ticks until the door rests open; -1 after 1000.
    static int32_t TicksToOpen(QTask* door) {
        // Counts ticks from 1 up to the first tick after which the door rests open.
        for (int32_t n = 1; n <= 1000; ++n) {
            Tick(door);
            if (Door_Get(door)->isOpen) return n;
        }
        return -1;
    }
    static float TurnDegrees(const QTask* door) {
        const Real32x9& m = ModelObj_Get(door)->mOrientation;
        // The angle of the orientation's first column in the x–y plane, that is, the door's turn
        // about the vertical.
        return std::atan2(m.m10, m.m00) * 180.0f / REAL32_PI;
    }
};

// The slider takes open time × 30 ticks: 0.5 gives 15 and 1.0 gives 30. A 0.05 open time would
// give 1.5 ticks and finishes on the 2nd. Zero, negative, NaN and infinite times all take the
// shortest pace, also 2 ticks.
TEST_F(DoorTest, TheSliderCrossesAtTheOpenTimesPaceAndAnOutOfRangeTimeCountsAsTheShortest) {
    const struct {
        float fOpenTime;
        int32_t nTicks;
    } rows[] = {
        {0.5f, 15}, {0.05f, 2}, {1.0f, 30}, {0.0f, 2}, {-3.0f, 2}, {std::numeric_limits<float>::quiet_NaN(), 2},
        {std::numeric_limits<float>::infinity(), 2},
    };
    for (const auto& row : rows) {
        QTask* door = New();
        Door_Get(door)->fOpenTime = row.fOpenTime;
        Door_ToggleOpenDoor(door);
        EXPECT_EQ(TicksToOpen(door), row.nTicks) << row.fOpenTime;
        EXPECT_EQ(Door_Get(door)->fSlider, 1.0f) << row.fOpenTime;
        EXPECT_EQ(Door_GetDoorStatus(door), DOOR_STATUS_OPEN);
        QTask_Delete(door);
    }
}

TEST_F(DoorTest, TwoTogglesInOneTickKeepTheCommandAndStillPlayItsBeginSound) {
    QTask* door = New();
    Door* d = Door_Get(door);
    // The second toggle cancels the first command, but the changed flag stays set. So the next
    // tick still runs the begin-sound step, which clears the flag, while the door stays closed at
    // slider 0.
    Door_ToggleOpenDoor(door);
    Door_ToggleOpenDoor(door);
    EXPECT_EQ(d->isOpenDoor, 0);
    EXPECT_EQ(d->isOpenDoorChanged, 1);
    Tick(door);
    EXPECT_EQ(d->isOpenDoorChanged, 0) << "the begin sound's step ran";
    EXPECT_EQ(d->isClosed, 1);
    EXPECT_EQ(d->fSlider, 0.0f);
}

// Both expressions read "1". Closed, the open expression commands the door open. While the slider
// moves, neither expression is read. Once open, the close expression commands it shut.
TEST_F(DoorTest, ExpressionsAreReadOnlyAtRest) {
    QTask* door = New();
    Door* d = Door_Get(door);
    SetText(&d->tOpenExpression, "1");
    SetText(&d->tCloseExpression, "1");
    Update(door);
    Tick(door);
    EXPECT_EQ(d->isOpenDoor, 1) << "closed: the open expression commands";
    // Moving: neither is looked at, so the close expression cannot turn it back.
    for (int32_t i = 0; i < 14; ++i) {
        Tick(door);
        ASSERT_EQ(d->isOpenDoor, 1) << i;
    }
    EXPECT_EQ(d->isOpen, 1);
    Tick(door);
    EXPECT_EQ(d->isOpenDoor, 0) << "open: the close expression commands";
    // The open-tick counter reads 1 on the tick the door is found open, and goes back to 0 once
    // the door starts closing.
    EXPECT_EQ(d->nOpenTicks, 1);
    Tick(door);
    EXPECT_EQ(d->nOpenTicks, 0) << "not open any more";
}

// The value is truncated to an integer and only its low byte is kept. So 256 gives 0, 257 gives 1,
// 1.9 gives 1 and −0.5 gives 0.
TEST_F(DoorTest, TheLockedExpressionKeepsTheLowByteOfItsTruncatedValueUntilPicked) {
    QTask* door = New();
    Door* d = Door_Get(door);
    const struct {
        const char* zText;
        uint8_t isLocked;
    } rows[] = {{"256", 0}, {"1.9", 1}, {"-0.5", 0}, {"257", 1}, {"0", 0}};
    for (const auto& row : rows) {
        SetText(&d->tLockedExpression, row.zText);
        Update(door);
        Tick(door);
        EXPECT_EQ(d->isLocked, row.isLocked) << row.zText;
    }
    SetText(&d->tLockedExpression, "1");
    Update(door);
    Tick(door);
    EXPECT_EQ(Door_IsLocked(door), 1);
    // After Door_SetPicked, later ticks never set the lock again, even though the expression still
    // reads 1.
    Door_SetPicked(door, 1);
    for (int32_t i = 0; i < 3; ++i) {
        Tick(door);
        EXPECT_EQ(Door_IsLocked(door), 0) << "a picked door never locks again";
    }
}

// A door is pickable only when its pickable flag is set and it is closed with no open command.
// Being commanded open, resting open or closing all refuse.
TEST_F(DoorTest, OnlyAClosedDoorCanBePicked) {
    QTask* door = New();
    Door* d = Door_Get(door);
    d->isLocked = 1;
    EXPECT_EQ(Door_IsPickable(door), 0) << "not pickable";
    d->isPickable = 1;
    EXPECT_EQ(Door_IsPickable(door), 1);
    Door_ToggleOpenDoor(door);
    EXPECT_EQ(Door_IsPickable(door), 0) << "commanded open";
    TicksToOpen(door);
    EXPECT_EQ(Door_IsPickable(door), 0) << "open";
    Door_ToggleOpenDoor(door);
    Tick(door);
    EXPECT_EQ(Door_IsPickable(door), 0) << "closing";
    // Closing takes 15 ticks at the default pace, so 20 ticks leave the door shut.
    Tick(door, 20);
    EXPECT_EQ(Door_IsPickable(door), 1);
}

// When the door is open with the slider above 0.6, the status reads open whatever the command. At
// 0.6 or below, the command picks opening or closing. When the door is not open, the command gives
// opening, otherwise the closed flag gives closed, otherwise closing.
TEST_F(DoorTest, TheStatusReadsTheFlagsInItsOrder) {
    QTask* door = New();
    Door* d = Door_Get(door);
    const struct {
        uint8_t isOpen, isOpenDoor, isClosed;
        float fSlider;
        int32_t nStatus;
    } rows[] = {
        {1, 1, 0, 1.0f, DOOR_STATUS_OPEN},    {1, 0, 0, 0.7f, DOOR_STATUS_OPEN},
        {1, 1, 0, 0.6f, DOOR_STATUS_OPENING},  // held open half-way, still at or below 0.6
        {0, 1, 0, 0.3f, DOOR_STATUS_OPENING}, {0, 0, 1, 0.0f, DOOR_STATUS_CLOSED},
        {0, 0, 0, 0.3f, DOOR_STATUS_CLOSING}, {1, 0, 0, 0.5f, DOOR_STATUS_CLOSING},
    };
    for (const auto& row : rows) {
        d->isOpen = row.isOpen;
        d->isOpenDoor = row.isOpenDoor;
        d->isClosed = row.isClosed;
        d->fSlider = row.fSlider;
        EXPECT_EQ(Door_GetDoorStatus(door), row.nStatus) << int(row.isOpen) << int(row.isOpenDoor) << row.fSlider;
    }
}

// While the hold runs, the slider stays put and the door counts as blocked. It also counts as
// open, though the status still says opening. Once the 3 ticks run out, the slider moves on.
TEST_F(DoorTest, AHoldStopsTheSliderAndCountsAsOpenUntilItRunsOut) {
    QTask* door = New();
    Door* d = Door_Get(door);
    Door_ToggleOpenDoor(door);
    Tick(door, 5);
    const float at = d->fSlider;
    Door_SetHoldTimer(door, 3);
    d->isStopOnCollision = 1;
    EXPECT_EQ(Door_IsBlocked(door), 1);
    Tick(door, 3);
    EXPECT_EQ(d->fSlider, at);
    EXPECT_EQ(d->isOpen, 1) << "resting at its held target";
    EXPECT_EQ(Door_GetDoorStatus(door), DOOR_STATUS_OPENING);
    EXPECT_EQ(Door_IsBlocked(door), 0);
    Tick(door);
    EXPECT_GT(d->fSlider, at);
}

// Update records the angle −70. Each toggle to open takes that angle afresh, whatever fMaxAngle
// holds by then. A one-way door always swings −70. A two-way door swings +70 when opened from −y
// and −70 when opened from +y.
TEST_F(DoorTest, ATwoWayDoorSwingsAwayFromWhoeverOpensIt) {
    QTask* door = New();
    Door* d = Door_Get(door);
    d->fMaxAngle = -70.0f;
    Update(door);
    const struct {
        uint8_t isBothWays;
        double y;
        float fAngle;
    } rows[] = {{0, -M, -70.0f}, {0, M, -70.0f}, {1, -M, 70.0f}, {1, M, -70.0f}};
    for (const auto& row : rows) {
        d->isOpenBothWays = row.isBothWays;
        d->isOpenDoor = 0;
        d->fMaxAngle = 5.0f;
        const Real64x3 at{0.5 * M, row.y, M};
        Door_ToggleOpenDoorEx(door, &at);
        EXPECT_EQ(d->isOpenDoor, 1);
        EXPECT_EQ(d->fMaxAngle, row.fAngle) << int(row.isBothWays) << " " << row.y;
    }
    // Closing chooses nothing.
    d->fMaxAngle = 5.0f;
    // The door was left commanded open by the last row, so this toggle closes it and leaves
    // fMaxAngle as it is.
    const Real64x3 at{0, M, 0};
    Door_ToggleOpenDoorEx(door, &at);
    EXPECT_EQ(d->fMaxAngle, 5.0f);
}

TEST_F(DoorTest, TheGameItemRecordAndTheClientsUpdate) {
    QTask* door = New();
    Door* d = Door_Get(door);
    d->nGameItemID = 5;
    d->isLocked = 1;
    uint8_t record[8] = {};
    QTask_TriggerQTaskEvent(door, NetworkGameItem_GetGetGameItemDataQTaskEvent(), record);
    // The whole record is compared with these bytes; the id of 5 was set just above.
    const uint8_t expected[8] = {0x05, 0x00, 0x02, 0x00, 0x22, 0x01, 0x01, 0x00};
    EXPECT_EQ(std::memcmp(record, expected, 8), 0);

    // A client: the lock at once, "open" only while the slider rests.
    auto update = [door](uint8_t locked, uint8_t open) {
        // An update record for item 5: byte 6 carries the lock, byte 7 the open command.
        uint8_t r[8];
        NetworkGameItem_WriteRecordHeader(r, 5, NETWORKGAMEITEM_SIZE_DOOR, NETWORKGAMEITEM_KIND_DOOR);
        r[6] = locked;
        r[7] = open;
        QTask_TriggerQTaskEvent(door, NetworkGameItem_GetGameItemUpdateQTaskEvent(), r);
    };
    update(0, 1);
    EXPECT_EQ(d->isLocked, 0);
    EXPECT_EQ(d->isOpenDoor, 1);
    Tick(door, 3);
    // The lock is applied at once, but the open flag is taken only while the slider rests, so
    // mid-slide it keeps the open command.
    update(1, 0);
    EXPECT_EQ(d->isLocked, 1);
    EXPECT_EQ(d->isOpenDoor, 1) << "moving: the open flag waits";
    // After 20 more ticks the door rests open, so the close command is taken. The next tick sets
    // it closing, and a further close record does not toggle it back.
    Tick(door, 20);
    update(1, 0);
    EXPECT_EQ(d->isOpenDoor, 0);
    Tick(door);
    update(1, 0);
    EXPECT_EQ(d->isOpenDoor, 0) << "closing: not toggled back";
}

TEST_F(DoorTest, ASavedDoorComesBackAsItWas) {
    QTask* door = New(M, 2 * M, "leaf", 730);
    Door* d = Door_Get(door);
    d->isLocked = 1;
    Door_SetPicked(door, 1);
    Door_ToggleOpenDoor(door);
    Tick(door, 4);
    const Door before = *d;
    Serialize_Serialize("door.qsc", level_);
    // The fields are scrambled after the save, so the checks below show the values come from the
    // file. The lock comes back cleared, because the door was picked. The open-tick count comes
    // back as 0 and not 99.
    d->fSlider = 0.0f;
    d->isPicked = d->isOpenDoor = 0;
    d->nOpenTicks = 99;
    d->isClosed = 1;
    Serialize_DeSerialize("door.qsc", level_);
    EXPECT_NEAR(d->fSlider, before.fSlider, 1e-5f);
    EXPECT_EQ(d->isPicked, 1);
    EXPECT_EQ(d->isLocked, 0);
    EXPECT_EQ(d->isOpenDoor, 1);
    EXPECT_EQ(d->isClosed, 0);
    EXPECT_EQ(d->nOpenTicks, 0);
    Tick(door, 20);
    EXPECT_EQ(d->isOpen, 1);
}

TEST_F(DoorTest, ParametersAndDefaults) {
    QTask* door = New();
    ParameterList* list = nullptr;
    QTask_TriggerQTaskEvent(door, ParameterList_GetGetParameterListQTaskEvent(), &list);
    ASSERT_EQ(list, Door_GetParameterList());
    const Door* d = Door_Get(door);
    // The defaults that a door new from the fixture carries before any test changes it.
    EXPECT_EQ(d->fMaxAngle, 90.0f);
    EXPECT_EQ(d->fOpenTime, 0.5f);
    EXPECT_EQ(d->fPickTime, 4.0f);
    EXPECT_STREQ(Door_GetActivateSound(door), "tba_picklock");
    EXPECT_EQ(d->isStopOnCollision, 1);
    EXPECT_EQ(d->isLinkToPortal, 1);
    EXPECT_EQ(d->fDeltaScale, 1.0f);
    for (const char* label : {"Position start", "Position stop X", "Position stop Y", "Position slider", "Orientation",
                              "Model", "Max angle", "Open time", "Pickable", "Open Both Ways", "Pick lock time (s)",
                              "Locked expression", "Open door expression", "Close door expression", "StopOnCollision",
                              "Link up to a portal", "Delta scale factor", "Open sound", "Close sound", "Move sound",
                              "Begin open sound", "Begin close sound", "Activate Sound"})
        EXPECT_NE(ParameterList_GetParameterListItem(list, label), nullptr) << label;
    int32_t kind = -1;
    // A door answers the get-activate event with kind 2.
    QTask_TriggerQTaskEvent(door, GameFunctions_GetGetActivateQTaskEvent(), &kind);
    EXPECT_EQ(kind, 2);
}

TEST_F(DoorTest, AHumanIsOfferedTheDoorInABandAroundItsHandleUnlessItIsLockedForGood) {
    QTask* door = New();
    Door* d = Door_Get(door);
    Real64x3 handle;
    Real32x9 facing;
    // The activation point is the handle's magic vertex, (0.9 m, 0, 1 m), since the door sits at
    // the origin with no turn.
    Door_GetActivatePosAndOrientation(door, &handle, &facing);
    ExpectNear(handle, Real64x3{0.9 * M, 0, M});
    // A human a metre in front of the leaf looking at it (along +y), moved by
    // (dx, dz) from the handle.
    auto offered = [door](double dx, double dz) {
        ActivateEvaluation e{};
        e.vViewPosition = Real64x3{0.9 * M + dx, -M, M + dz};
        const float view[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        std::memcpy(e.aafViewOrientation, view, sizeof view);
        e.fChoiceValue = e.fBestAngle = REAL32_PI_QUARTER;
        e.vMaxDistance = 3 * M;
        QTask_TriggerQTaskEvent(door, GameFunctions_GetEvaluateActivateQTaskEvent(), &e);
        return e.ptFoundObject == door;
    };
    const struct {
        double dx, dz;
        bool isOffered;
    } rows[] = {{0, 0, true}, {0.4 * M, 0, true}, {0.5 * M, 0, false}, {-0.9 * M, 0, true},
                {-1.1 * M, 0, false}, {0, 0.9 * M, true}, {0, -1.1 * M, false}};
    for (const auto& row : rows) EXPECT_EQ(offered(row.dx, row.dz), row.isOffered) << row.dx << " " << row.dz;
    d->isLocked = 1;
    EXPECT_FALSE(offered(0, 0)) << "locked and not pickable";
    d->isPickable = 1;
    EXPECT_TRUE(offered(0, 0)) << "locked, its lock can be picked";
}

// ---- The pose ----

TEST_F(DoorTest, TheSliderTurnsAHingedDoorAboutItsOwnUprightAndMovesASlidingOne) {
    // With an open time of 1.0, the 90° swing takes 30 ticks, so each tick turns the leaf 3°. The
    // hinge stays at the origin.
    QTask* hinged = New();
    Door* d = Door_Get(hinged);
    d->fOpenTime = 1.0f;
    Door_ToggleOpenDoor(hinged);
    Tick(hinged);
    EXPECT_NEAR(TurnDegrees(hinged), 3.0f, 1e-3f);
    Tick(hinged);
    EXPECT_NEAR(TurnDegrees(hinged), 6.0f, 1e-3f);
    ExpectNear(PositionOf(hinged), Real64x3{0, 0, 0});

    QTask* tiny = New(4 * M);
    // A 0.0005° maximum angle leaves the pose exactly unturned even when fully open.
    Door_Get(tiny)->fMaxAngle = 0.0005f;
    Door_ToggleOpenDoor(tiny);
    TicksToOpen(tiny);
    EXPECT_EQ(TurnDegrees(tiny), 0.0f) << "0.0005 degrees counts as none";

    // Turned a quarter about z, a 1 m stop along its own x slides it along world y.
    QTask* slider = QTask_NewFn(static_, Door_GetQTaskType(), nullptr);
    Door* s = Door_Get(slider);
    std::strcpy(s->zModel, "leaf");
    s->vPositionStart = Real64x3{8 * M, 0, 0};
    Real32x9_CreateGamma(&s->mOrientation, REAL32_PI / 2);
    s->fMaxAngle = 0.0f;
    // A maximum angle of 0 makes this door slide. The stop along its own x moves it 1 m along
    // world y, because of the quarter turn. A NaN stop along its own y counts as 0. The
    // orientation stays as set.
    s->fStopX = 1.0f;
    s->fStopY = std::numeric_limits<float>::quiet_NaN();  // counts as 0
    Update(slider);
    Door_ToggleOpenDoor(slider);
    TicksToOpen(slider);
    ExpectNear(PositionOf(slider), Real64x3{8 * M, M, 0});
    ExpectNear(ModelObj_Get(slider)->mOrientation, s->mOrientation);
}

TEST_F(DoorTest, OpenCloseSetsThePoseAtOnceAndTheNextRunsReturnToTheCommand) {
    QTask* door = New();
    Door* d = Door_Get(door);
    d->isOpenBothWays = 1;
    d->fMaxAngle = 90.0f;
    Update(door);
    // The request forces the door fully open at once. Side flag 0 with a two-way door gives the
    // −90° swing. The open command stays 0.
    DoorOpenCloseRequest open{1, 0};
    QTask_TriggerQTaskEvent(door, Door_GetOpenCloseDoorQTaskEvent(), &open);
    EXPECT_EQ(d->fSlider, 1.0f);
    EXPECT_NEAR(TurnDegrees(door), -90.0f, 1e-3f) << "side flag 0: the negative swing";
    EXPECT_EQ(d->isOpenDoor, 0);
    // With no open command, the next tick starts closing at the 0.5 s pace, 1/15 per tick, so the
    // slider reads about 0.933.
    Tick(door);
    EXPECT_LT(d->fSlider, 1.0f) << "closing again at the open time's pace";
    EXPECT_GT(d->fSlider, 0.9f);
}

// A line through the leaf from the side the y sign gives, as a human's
// collision probe sends it.
class DoorHoldTest : public DoorTest {
protected:
    // human_ is the mover in the human cases and other_ is a plain task in the not-a-human case;
    // both are created under root_.
    void SetUp() override {
        DoorTest::SetUp();
        human_ = QTask_NewFn(root_, Human_GetQTaskType(), nullptr);
        other_ = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
    }
    bool Holds(QTask* door, double side, QTask* mover, QTaskEvent filter) {
        // The hold timer is cleared first, so a full timer afterwards can only come from this
        // trace.
        Door_Get(door)->nHoldTimer = 0;
        // The line runs along y through the leaf at x = 0.5 m and a height of 1 m, starting on the
        // side whose sign `side` gives.
        const Real64x3 from{0.5 * M, side * M, M}, to{0.5 * M, -side * M, M};
        TraceLinesResult result{};
        result.vHitPoint = to;
        CollisionFilter argument{1, mover};
        TraceLinesRequest request{&from, &to, 1, filter, &argument, 0, 0, 0, 0, &result};
        QTask_TriggerQTaskEvent(door, QTASK_EVENT_TRACE_LINES, &request);
        EXPECT_EQ(result.ptHitObject, door) << "the leaf blocks the line";
        return Door_Get(door)->nHoldTimer == DOOR_HOLD_TICKS;
    }
    QTask* human_ = nullptr;
    QTask* other_ = nullptr;
};

// A swinging door holds when the human stands on the side it swings into: +y for +90 opening, −y
// for +90 closing, and the reverse for −90. A sliding door (angle 0) holds only while closing,
// from either side.
TEST_F(DoorHoldTest, ADoorHoldsForAHumanItSwingsOrSlidesInto) {
    QTask* door = New();
    Door* d = Door_Get(door);
    const QTaskEvent collision = GameFunctions_GetObjectCollisionEvaluateQTaskEvent();
    const struct {
        float fAngle;
        uint8_t isOpenDoor;
        double side;
        bool isHeld;
    } rows[] = {
        {90, 1, -1, false}, {90, 1, 1, true},   {90, 0, 1, false},  {90, 0, -1, true},
        {-90, 1, 1, false}, {-90, 1, -1, true}, {-90, 0, -1, false}, {-90, 0, 1, true},
        {0, 1, 1, false},   {0, 1, -1, false},  {0, 0, 1, true},    {0, 0, -1, true},
    };
    for (const auto& row : rows) {
        d->fMaxAngle = row.fAngle;
        d->isOpenDoor = row.isOpenDoor;
        EXPECT_EQ(Holds(door, row.side, human_, collision), row.isHeld)
            << row.fAngle << " " << int(row.isOpenDoor) << " " << row.side;
    }
    d->fMaxAngle = 90;
    d->isOpenDoor = 1;
    // The door also refuses to hold for a mover that is not a human, for a trace sent without the
    // collision filter, and when StopOnCollision is off.
    EXPECT_FALSE(Holds(door, 1, other_, collision)) << "not a human";
    EXPECT_FALSE(Holds(door, 1, human_, QTASK_EVENT_NULL)) << "not a collision probe";
    d->isStopOnCollision = 0;
    EXPECT_FALSE(Holds(door, 1, human_, collision)) << "StopOnCollision off";
}

// ---- Portals ----

class DoorPortalTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        // Two rooms 4 m square with a 10 cm gap at x = 0; the facing walls are
        // portal 3's faces.
        auto room = [](const Box3& box, int32_t wallFaces) {
            MkModel m = BoxModel(box, {3});
            for (auto& mesh : m.atCollision) {
                mesh.atMaterials.push_back({3, 0xFFFF});
                mesh.atFaces[wallFaces].nMaterial = 1;
                mesh.atFaces[wallFaces + 1].nMaterial = 1;
            }
            return m;
        };
        Load("rooms", {{"west", room({-4 * M, -M / 20, -2 * M, 2 * M, 0, 3 * M}, 10)},
                       {"east", room({M / 20, 4 * M, -2 * M, 2 * M, 0, 3 * M}, 8)},
                       {"house", ShellModel({{"west"}, {"east"}})}});
        building_ = NewBuilding("house");
        rooms_ = Rooms(building_);
    }
    // A leaf turned a quarter, standing across the gap, 2 cm east of its middle.
    QTask* NewLinked() {
        QTask* door = QTask_NewFn(static_, Door_GetQTaskType(), nullptr);
        Door* d = Door_Get(door);
        std::strcpy(d->zModel, "leaf");
        d->vPositionStart = Real64x3{0.02 * M, -0.5 * M, 0};
        Real32x9_CreateGamma(&d->mOrientation, REAL32_PI / 2);
        Update(door);
        QTask_TriggerQTaskEventNoContext(door, Level_GetUpdateInternalDataAfterLoadEvent());
        return door;
    }
    // The open count of portal 3 as the room with that index keeps it.
    int32_t Counter(int32_t room) const { return Sector_Get(rooms_[size_t(room)])->anPortalOpen[3]; }

    QTask* building_ = nullptr;
    std::vector<QTask*> rooms_;
};

TEST_F(DoorPortalTest, ALinkedDoorOpensItsPortalWhileItIsNotClosed) {
    ASSERT_EQ(rooms_.size(), 2u);
    QTask* door = NewLinked();
    Door* d = Door_Get(door);
    ASSERT_EQ(d->anPortal[0], 3);
    ASSERT_EQ(d->anPortal[1], 3);
    EXPECT_NE(QReference_GetQTask(d->aptRoom[0]), QReference_GetQTask(d->aptRoom[1]));
    // Linking moves the door's aligned position onto the portal, at x = 0, from the 0.02 m it was
    // placed at; the check allows 1 unit either way.
    ExpectNear(d->vAlignedPosition, Real64x3{0, -0.5 * M, 0}, 1.0);
    EXPECT_EQ(Counter(0), 0);
    EXPECT_EQ(Counter(1), 0);
    // Once the door leaves closed, both rooms count portal 3 as open once. Both counts drop back
    // to 0 when the door has shut again.
    Door_ToggleOpenDoor(door);
    Tick(door);
    EXPECT_EQ(Counter(0), 1);
    EXPECT_EQ(Counter(1), 1);
    TicksToOpen(door);
    Door_ToggleOpenDoor(door);
    Tick(door, 20);
    EXPECT_EQ(d->isClosed, 1);
    EXPECT_EQ(Counter(0), 0);
    EXPECT_EQ(Counter(1), 0);
    // Leaving the world opens both for good.
    DynCubeObjRemoveRequest remove{world_};
    QTask_TriggerQTaskEvent(door, DynCubeObj_GetRemoveQTaskEvent(), &remove);
    EXPECT_EQ(Counter(0), 1);
    EXPECT_EQ(Counter(1), 1);
}

TEST_F(DoorPortalTest, ALoadedOpenDoorOpensItsPortalAgain) {
    QTask* door = NewLinked();
    // The id lets the save game find this door again.
    Level_DefineQTaskID(731, door);
    Door_ToggleOpenDoor(door);
    TicksToOpen(door);
    ASSERT_EQ(Counter(0), 1);
    Serialize_Serialize("door.qsc", level_);
    // Both portals are shut by hand after the save. The open door must open them again as it is
    // read back.
    for (QTask* room : rooms_) Sector_SetPortalOpen(room, 3, 0);
    Serialize_DeSerialize("door.qsc", level_);
    EXPECT_EQ(Sector_IsPortalOpen(rooms_[0], 3), 1);
    EXPECT_EQ(Sector_IsPortalOpen(rooms_[1], 3), 1);
}

TEST_F(DoorPortalTest, ADoorWithoutAPortalOnBothSidesStaysUnlinked) {
    QTask* door = NewLinked();
    Door* d = Door_Get(door);
    // Here the door stands inside the east room, away from the gap, so no portal is found for
    // either side.
    d->vPositionStart = Real64x3{2 * M, 0, 0};  // inside the east room
    Update(door);
    EXPECT_EQ(d->anPortal[0], DOOR_NO_PORTAL);
    EXPECT_EQ(Counter(0), 1) << "the dropped link left the portal open";
    d->vPositionStart = Real64x3{0.02 * M, -0.5 * M, 0};
    // With linking turned off, the door is not linked even across the gap, and it still opens.
    d->isLinkToPortal = 0;
    Update(door);
    EXPECT_EQ(d->anPortal[0], DOOR_NO_PORTAL);
    Door_ToggleOpenDoor(door);
    TicksToOpen(door);
}

}  // namespace
}  // namespace vaq2test
