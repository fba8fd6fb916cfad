// Mines: arming once nobody stands in front, triggering by the humans in
// front within the radius, the countdown and explosion, what takes a mine,
// the full mine list and the game-item id of a laid mine.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/tasklist.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "levelobjects/placed_fixture.h"
#include "humans/human.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkgameitem.h"
#include "objects/door.h"
#include "objects/glass.h"
#include "weapons/c4bomb.h"
#include "weapons/explosion0.h"
#include "weapons/mine.h"
#include "weapons/proximitymine.h"
#include "weapons/weapon.h"
#include "common/units.h"

namespace vaq2test {
namespace {

// The identity rotation, used by every mine and fire context these tests build.
constexpr Real32x9 kUpright = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
// A human's bounding radius in these tests: 0.5 m.
constexpr float kRadius = 2048.0f;

// Adds mine helpers to ClearSightPlacedTest, whose dynamic_ and static_ roots hold the mines,
// explosions and objects the tests make, and whose Tick runs them.
class MineTest : public ClearSightPlacedTest {
protected:
    void TearDown() override {
        // Two tests switch to multiplayer, so single-player is put back before the base teardown
        // to keep the mode from carrying into the next test.
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        ClearSightPlacedTest::TearDown();
    }

    // A proximity mine at the origin facing +y: 1.5 m radius, 0.5 s countdown.
    QTask* NewMine(int32_t armTicks = 0) {
        const Real64x3 origin{0, 0, 0};
        // The trailing arguments are the arming delay, countdown, trigger radius, explosion radius
        // and kind. The 3.0 comes back as the explosion's radius scaled by M, and a last argument
        // of 1 gives the remote mine that ignores people.
        return Mine_New(dynamic_, &origin, &kUpright, "crate", armTicks, 0.5f, 1.5f, 3.0f, 0);
    }
    // A human notifying the mine from the point (metres), its centre one metre up.
    static void Notify(QTask* mine, Real64x3 at) {
        // No source task is given. The point is scaled from metres by M, and kRadius is the
        // notifier's bounding radius, which widens the trigger radius.
        NotifyInfo info{nullptr, Real64x3{at.x * M, at.y * M, at.z * M}, kRadius};
        // The notify goes straight to the mine with no tick in between, so a test can notify
        // several times within one tick.
        QTask_TriggerQTaskEvent(mine, GameFunctions_GetNotifyQTaskEvent(), &info);
    }
    int32_t Explosions() const {
        int32_t n = 0;
        // Explosions are made as children of dynamic_, so counting its direct children of the
        // Explosion0 type finds them.
        for (QTask* t = QTask_GetFirstChild(dynamic_); t; t = QTask_GetNextSibling(t))
            n += t->nType == Explosion0_GetQTaskType();
        return n;
    }
    // The mine fire from (0, y, 1 m) looking along +y; the shed's wall is 2 m from the origin.
    static void Fire(QTask* parameters, double y, uint8_t objectNumber) {
        WeaponFireContext c{};
        c.vPosition = Real64x3{0.0, y * M, M};
        c.tOrientation = kUpright;
        // The parameters task carries the range at which a mine may be laid. The fire event is
        // raised on the proximity mine type, not on an instance.
        c.ptParameters = parameters;
        // In multiplayer this byte is the low byte of the laid mine's game-item id.
        c.nObjectNumber = objectNumber;
        QTask_QTaskTypeTriggerQTaskEvent(ProximityMine_GetQTaskType(), Weapon_GetFireQTaskEvent(), &c);
    }
    static QTask* LastMine() {
        const QTaskList* list = Mine_GetMineQTaskList();
        // Mines are appended to the mine list, so the newest is its last entry. An empty list
        // gives nullptr, so a fire that laid nothing can be checked.
        return QTaskList_GetCount(list) ? QTaskList_Get(list, QTaskList_GetCount(list) - 1) : nullptr;
    }
};

TEST_F(MineTest, TheLayerInFrontKeepsItUnarmedUntilHeStepsAway) {
    // The mine has 60 arming ticks and a human notifies from 1 m in front on each of 100 ticks,
    // yet it is still not armable after the 60 ticks have run out, because arming waits for a tick
    // with nobody in front.
    QTask* mine = NewMine(60);
    for (int32_t tick = 0; tick < 100; ++tick) {
        Notify(mine, {0, 1, 1});
        Tick(mine);
    }
    EXPECT_EQ(Mine_Get(mine)->isArmable, 0);
    EXPECT_EQ(Mine_Get(mine)->isArmed, 0) << "never under the feet of who stood there";
    Tick(mine);  // he has stepped away
    EXPECT_EQ(Mine_Get(mine)->isArmable, 1);
    // Once the mine is armable, one notify from the same spot triggers it at once.
    Notify(mine, {0, 1, 1});
    EXPECT_EQ(Mine_Get(mine)->isArmed, 1);
}

TEST_F(MineTest, OnlyAHumanInFrontWithinTheRadiusAtEitherPointTriggersIt) {
    // R = 1.5 m + 0.5 m; the test points lie 0.25 m above and below the centre.
    const struct {
        const char* name;
        Real64x3 at;
        int32_t isArmed;
    } rows[] = {
        {"in front", {0, 1, 0}, 1},
        {"behind", {0, -1, 0}, 0},
        {"too far", {0, 3, 0}, 0},
        {"centre out, lower point in", {0, 0.5, 2.125}, 1},
        {"centre out, upper point in", {0, 0.5, -2.125}, 1},
        {"both points out", {0, 0.5, 2.5}, 0},
    };
    // Worked example with R = 2 m: for the centre at (0, 0.5, 2.125) m the centre is about 2.18 m
    // away, outside R, but the lower point at z 1.875 is about 1.94 m away, inside R. For the
    // centre at z 2.5 the nearer point at 2.25 is about 2.30 m away, so that row stays unarmed.
    for (const auto& row : rows) {
        QTask* mine = NewMine();
        // With no arming delay, one tick with nobody in front makes the mine armable. The assert
        // stops a row early rather than misreport it.
        Tick(mine);
        ASSERT_EQ(Mine_Get(mine)->isArmable, 1) << row.name;
        // Three notifies without a tick show that repeats from behind or beyond the radius never
        // add up to a trigger.
        for (int32_t tick = 0; tick < 3; ++tick) Notify(mine, row.at);
        EXPECT_EQ(Mine_Get(mine)->isArmed, row.isArmed) << row.name;
        // Deleting each row's mine keeps the mine list from filling across the rows.
        QTask_Delete(mine);
    }
    // A remote mine ignores people.
    const Real64x3 origin{0, 0, 0};
    // The same mine as NewMine, but with kind 1.
    QTask* remote = Mine_New(dynamic_, &origin, &kUpright, "crate", 0, 0.5f, 1.5f, 3.0f, 1);
    Tick(remote);
    Notify(remote, {0, 1, 0});
    EXPECT_EQ(Mine_Get(remote)->isArmed, 0);
}

TEST_F(MineTest, ATriggeredMineCountsFifteenTicksThenFlagsThenExplodes) {
    QTask* mine = NewMine();
    Tick(mine);
    Notify(mine, {0, 1, 0});
    ASSERT_EQ(Mine_Get(mine)->isArmed, 1);
    // With the 0.5 s countdown, fifteen ticks after triggering leave the explode flag clear and
    // the sixteenth sets it. The explosion itself waits one more tick.
    Tick(mine, 15);
    EXPECT_EQ(ExplodeObject_Get(mine)->isExplode, 0);
    Tick(mine);
    EXPECT_EQ(ExplodeObject_Get(mine)->isExplode, 1);
    EXPECT_EQ(Explosions(), 0);
    // The count is taken before the explosion tick, so the mine's removal from the list shows as
    // one fewer.
    const uint32_t mines = QTaskList_GetCount(Mine_GetMineQTaskList());
    Tick(mine);  // the explosion, and the mine is gone
    EXPECT_EQ(QTaskList_GetCount(Mine_GetMineQTaskList()), mines - 1);
    ASSERT_EQ(Explosions(), 1);
    const Explosion0* e = Explosion0_Get(QTask_GetFirstChildOfType(dynamic_, Explosion0_GetQTaskType()));
    // This is the 3.0 m explosion radius given to Mine_New, scaled by M, with no falloff.
    EXPECT_EQ(e->fRadius, float(3.0 * M));
    EXPECT_EQ(e->fFalloff, 0.0f);
}

TEST_F(MineTest, DoorsPanesVehiclesAndPeopleTakeNoMine) {
    QTask* shed = NewBuilding("shed");
    const QTaskType kinds[] = {Door_GetQTaskType(), Glass_GetQTaskType(), Human_GetQTaskType()};
    for (QTaskType kind : kinds) {
        // Each kind is made under static_ with a plain task carried under it, so both the object
        // and what it holds are checked.
        QTask* object = QTask_NewFn(static_, kind, nullptr);
        QTask* carried = QTask_NewFn(object, QTask_GetBaseQTaskType(), nullptr);
        EXPECT_EQ(C4Bomb_IsStickable(object), 0) << QTask_GetQTaskTypeName(kind);
        // A task carried by a door or a pane can take a mine; one carried by a human cannot.
        EXPECT_EQ(C4Bomb_IsStickable(carried), kind == Human_GetQTaskType() ? 0 : 1) << QTask_GetQTaskTypeName(kind);
        QTask_Delete(object);
    }
    EXPECT_EQ(C4Bomb_IsStickable(shed), 1);
    // The wall 1 m ahead takes the mine, facing into the room; 2 m is beyond its reach.
    QTask* parameters = QTask_NewFn(static_, ProximityMine_GetQTaskType(), nullptr);
    // The effective range of 1.5 m decides which walls can be reached.
    reinterpret_cast<ProximityMine*>(parameters)->fEffectiveRange = 1.5f;
    // From y = 0 the wall 2 m ahead lies past 1.5 m, so nothing is laid.
    Fire(parameters, 0.0, 0);
    EXPECT_EQ(LastMine(), nullptr);
    Fire(parameters, 1.0, 0);
    QTask* mine = LastMine();
    ASSERT_NE(mine, nullptr);
    // The mine is laid on the wall at y = 2 m, at the fire height of 1 m, within one unit.
    ExpectNear(ExplodeObject_Get(mine)->vPosition, Real64x3{0, 2 * M, M}, 1.0);
    // An m11 of -1 turns the mine's +y into -y, so it faces back into the room.
    EXPECT_NEAR(ExplodeObject_Get(mine)->mOrientation.m11, -1.0f, 1e-5f);
    // A laid mine gets a 60-tick arming delay, unlike the 0 that NewMine uses.
    EXPECT_EQ(Mine_Get(mine)->nTimeBeforeArm, 60);
    RemoveBuilding(shed);
}

TEST_F(MineTest, ASixtyFifthMineIsRefusedAndTheGameRunsOn) {
    for (int32_t i = 0; i < MINE_LIST_SIZE; ++i) ASSERT_NE(NewMine(), nullptr) << i;
    // When the list is full a new mine is refused with nullptr. Mine_DeleteAll then empties the
    // list, and a mine fits again.
    EXPECT_EQ(NewMine(), nullptr);
    EXPECT_EQ(QTaskList_GetCount(Mine_GetMineQTaskList()), uint32_t(MINE_LIST_SIZE));
    Mine_DeleteAll();
    EXPECT_EQ(QTaskList_GetCount(Mine_GetMineQTaskList()), 0u);
    EXPECT_NE(NewMine(), nullptr);
}

TEST_F(MineTest, AMineAfterThreeHundredGameItemsCarriesItsOwnId) {
    // Game-item ids are issued here in multiplayer, with a net manager under a root of its own and
    // local network id 0.
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    QTask* root = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    ASSERT_NE(NetManager_New(root), nullptr);
    NetManager_SetLocalNetworkID(0);
    QTask* shed = NewBuilding("shed");
    // One item stays, so the running ids go on past 255.
    QTask* keeper = QTask_NewFn(root, QTask_GetBaseQTaskType(), nullptr);
    // RegisterGameItem answers the new id, which is nonzero when registration succeeds.
    ASSERT_NE(NetworkGameItem_RegisterGameItem(keeper, 2, 0), 0);
    for (int32_t i = 0; i < 300; ++i) {
        QTask* item = QTask_NewFn(root, QTask_GetBaseQTaskType(), nullptr);
        // Each item is registered and removed at once, so only the id counter advances; 300 of
        // them carry it past 255.
        NetworkGameItem_RemoveGameItem(NetworkGameItem_RegisterGameItem(item, 2, 0));
        QTask_Delete(item);
    }
    // As the server's relay does: it takes the id and sends its low byte.
    const uint16_t id = NetworkGameItem_GetNextGameItemID();
    ASSERT_GT(id, 255);
    // The full 16-bit id is stored before firing, because the fire context only carries its low
    // byte in nObjectNumber.
    Mine_SetGameItemID(id);
    QTask* parameters = QTask_NewFn(static_, ProximityMine_GetQTaskType(), nullptr);
    reinterpret_cast<ProximityMine*>(parameters)->fEffectiveRange = 1.5f;
    Fire(parameters, 1.0, uint8_t(id));
    QTask* mine = LastMine();
    ASSERT_NE(mine, nullptr);
    // The mine takes the stored id, not the truncated byte, and the registry maps that id back to
    // the mine.
    EXPECT_EQ(Mine_Get(mine)->nGameItemID, id);
    EXPECT_EQ(NetworkGameItem_GetQTaskFromID(id), mine);
    // A fire that lays nothing leaves no id behind for the next mine.
    Mine_SetGameItemID(uint16_t(id + 1));
    Fire(parameters, 0.0, uint8_t(id + 1));
    // Setting id + 1 and then laying nothing leaves the stored id at 0.
    EXPECT_EQ(Mine_GetGameItemID(), 0);
    QTask_Delete(mine);
    RemoveBuilding(shed);
    // The root holds the net manager, so it is deleted last, after the mine and the shed.
    QTask_Delete(root);
}

TEST_F(MineTest, TheMinesGameItemKeepsItsLayoutAndMakesTheMineAgain) {
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    QTask* root = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    ASSERT_NE(NetManager_New(root), nullptr);
    NetManager_SetLocalNetworkID(0);
    Real32x9 facing;
    const Real32x3 up{0.0f, 0.0f, 1.0f};
    // The facing is built from an upward direction, and the record's last three floats hold this
    // direction.
    GameFunctions_CreateOrientationFromDirection(&facing, &up);
    const Real64x3 at{1 * M, 2 * M, 0.5 * M};
    QTask* mine = Mine_New(dynamic_, &at, &facing, "crate", 60, 0.5f, 1.5f, 3.0f, 0);
    // In multiplayer, Mine_New registers the mine and stores its id.
    const uint16_t id = Mine_Get(mine)->nGameItemID;
    ASSERT_NE(id, 0);
    // The buffer is a 6-byte header plus the mine's payload. It is zero-filled so the two buffers
    // compare byte for byte.
    uint8_t record[6 + MINE_ITEM_SIZE] = {};
    QTask_TriggerQTaskEvent(mine, NetworkGameItem_GetGetGameItemDataQTaskEvent(), record);
    uint8_t expected[6 + MINE_ITEM_SIZE] = {};
    // The header holds the mine's id and the two values as passed. Then come the position as three
    // doubles at offsets 6, 14 and 22 and the direction as three floats at 30, 34 and 38.
    NetworkGameItem_WriteRecordHeader(expected, id, 36, 232);
    NetworkGameItem_PutF64(expected + 6, 1 * M);
    NetworkGameItem_PutF64(expected + 14, 2 * M);
    NetworkGameItem_PutF64(expected + 22, 0.5 * M);
    NetworkGameItem_PutF32(expected + 30, 0.0f);
    NetworkGameItem_PutF32(expected + 34, 0.0f);
    NetworkGameItem_PutF32(expected + 38, 1.0f);
    // The buffers are compared as vectors, so a mismatch reports the differing bytes.
    EXPECT_EQ(std::vector<uint8_t>(record, record + sizeof record),
              std::vector<uint8_t>(expected, expected + sizeof expected));
    // The mine is built from the payload alone, past the header, under the new id 99. Its position
    // and orientation must come back as written.
    QTask* again = Mine_CreateFromItem(record + 6, 99);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(NetworkGameItem_GetQTaskFromID(99), again);
    ExpectNear(ExplodeObject_Get(again)->vPosition, at);
    ExpectNear(ExplodeObject_Get(again)->mOrientation, facing);
    QTask_Delete(again);
    QTask_Delete(mine);
    QTask_Delete(root);
}

}  // namespace
}  // namespace vaq2test
