// The game-item registry and the GMIM message: ids, the states sent, the
// client's update with creation and stale deletion, split states and
// malformed messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "foundation/memory.h"
#include "foundation/qtask.h"
#include "game/game.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkgameitem.h"
#include "objects/door.h"
#include "objects/glass.h"
#include "objects/gunpickup.h"
#include "weapons/bomb.h"
#include "weapons/c4bomb.h"
#include "weapons/mine.h"

namespace {

// One captured send: the destination, the unreliable flag, and a copy of the bytes handed to the
// send hook.
struct Sent {
    int32_t nDestination;
    int32_t nUnreliable;
    std::vector<uint8_t> acBytes;
};

// A function-local static, so the captured sends persist across calls within a test; SetUp clears
// it before each test.
std::vector<Sent>& SentMessages() {
    static std::vector<Sent> sent;
    return sent;
}
// Installed as the send hook in SetUp. It records the destination, the unreliable flag and a copy
// of the size bytes at message, ignores the unnamed third argument, and reports 0.
int32_t KeepSent(int32_t destination, int32_t, int32_t unreliable, const void* message, int32_t size) {
    const auto* p = static_cast<const uint8_t*>(message);
    SentMessages().push_back({destination, unreliable, std::vector<uint8_t>(p, p + size)});
    return 0;
}

// Filled through the log observer installed in SetUp and cleared before each test; LogHas searches
// these lines for a substring.
std::vector<std::string>& LogLines() {
    static std::vector<std::string> lines;
    return lines;
}
void KeepLine(const char* line) { LogLines().emplace_back(line); }

// A GMIM message written by hand.
class Message {
public:
    // Writes the fixed header: the GMIM code at offset 0, the stamp at offset 4 and the part flag
    // at its offset. The record count at offset 8 is left for Bytes to fill, because records are
    // still to be appended.
    explicit Message(int32_t stamp = 1000, uint16_t partFlag = 0) {
        bytes_.resize(NETWORKGAMEITEM_MESSAGE_HEADER);
        NetworkGameItem_PutI32(bytes_.data(), NetManager_Code("GMIM"));
        NetworkGameItem_PutI32(bytes_.data() + 4, stamp);
        NetworkGameItem_PutU16(bytes_.data() + NETWORKGAMEITEM_PART_FLAG_OFFSET, partFlag);
    }
    // Appends a six-byte record header (id at +0, size at +2, kind at +4, as the send test reads
    // them back) followed by the data. The size is data.size() cut to 16 bits, and each call adds
    // one to the written count.
    Message& Record(uint16_t id, uint16_t kind, std::vector<uint8_t> data) {
        const size_t at = bytes_.size();
        bytes_.resize(at + NETWORKGAMEITEM_RECORD_HEADER + data.size());
        NetworkGameItem_WriteRecordHeader(bytes_.data() + at, id, uint16_t(data.size()), kind);
        if (!data.empty()) std::memcpy(bytes_.data() + at + NETWORKGAMEITEM_RECORD_HEADER, data.data(), data.size());
        ++count_;
        return *this;
    }
    // The count as given, not as written.
    Message& Count(uint16_t n) {
        // Lets a test claim more records than the bytes hold, as in the "count beyond the records"
        // case.
        forcedCount_ = n;
        isCountForced_ = true;
        return *this;
    }
    // Works on a copy, so one builder can yield several messages. It appends four zero bytes after
    // the last record, matching the sent messages, which end four bytes past their last record.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out = bytes_;
        NetworkGameItem_PutU16(out.data() + 8, isCountForced_ ? forcedCount_ : count_);
        out.resize(out.size() + 4, 0);
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    uint16_t count_ = 0;
    uint16_t forcedCount_ = 0;
    bool isCountForced_ = false;
};

// Builds a zeroed pickup record body with the weapon id at offset 0, the constant 30 at offset 4
// and the position x as a double at offset 16. The update test reads that x back as vPosition.x.
std::vector<uint8_t> PickupData(int32_t weapon, double x) {
    std::vector<uint8_t> d(NETWORKGAMEITEM_SIZE_GUNPICKUP, 0);
    NetworkGameItem_PutI32(d.data(), weapon);
    NetworkGameItem_PutI32(d.data() + 4, 30);
    NetworkGameItem_PutF64(d.data() + 16, x);
    return d;
}

// The whole start-up chain: bombs and mines are exploding objects of the world.
class GameItemTest : public vaq2test::ChainFixture {
protected:
    // The order matters here. The captures are cleared and the log observer is installed before
    // the manager is made, so its log lines are caught. The allocation count is taken before any
    // task exists, so TearDown can compare it after root_ is deleted.
    void SetUp() override {
        ChainFixture::SetUp();
        SentMessages().clear();
        LogLines().clear();
        NetManager_SetLogObserver(KeepLine);
        nBlocks_ = Mem_GetCurrentAllocations();
        NetworkGameItem_SetSendHook(KeepSent);
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        // Every task the test makes hangs under root_, so deleting root_ in TearDown frees the
        // manager, the registry, the level and the dynamic layer together.
        root_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        // The manager makes the registry as its child; this machine is the server.
        ASSERT_NE(NetManager_New(root_), nullptr);
        NetManager_SetLocalNetworkID(0);
        registryTask_ = NetManager_GetGameItemServerQTask();
        ASSERT_NE(registryTask_, nullptr);
        ASSERT_EQ(registryTask_->ptParent, NetManager_GetQTask());
        level_ = QTask_NewFn(root_, QTask_GetBaseQTaskType(), nullptr);
        dynamic_ = QTask_NewFn(root_, Level_GetDynamicQTaskType(), nullptr);
        // A bomb made from an item is planted in the area holding its place.
        QTask* area = QTask_NewFn(level_, C4BombArea_GetQTaskType(), nullptr);
        // Dimensions of a million in each axis make the area cover any position an item record can
        // give. The update event with a zero flag, meaning not loading, makes the area apply them.
        C4BombArea_Get(area)->vDimensions = Real32x3{1.0e6f, 1.0e6f, 1.0e6f};
        int32_t notLoading = 0;
        QTask_TriggerQTaskEvent(area, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    }
    void TearDown() override {
        // root_ is deleted before the game mode and hooks are reset, so the item deletions still
        // run in multiplayer mode. The leak check follows, once every tracked block should be
        // freed.
        QTask_Delete(root_);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        NetworkGameItem_SetSendHook(nullptr);
        NetManager_SetLogObserver(nullptr);
        EXPECT_EQ(Mem_GetCurrentAllocations(), nBlocks_) << "tracked blocks leaked";
        ChainFixture::TearDown();
    }

    NetworkGameItem* Registry() { return NetworkGameItem_GetRegistry(); }
    QTask* New(QTaskType type) { return QTask_NewFn(level_, type, nullptr); }
    void Receive(const std::vector<uint8_t>& m) {
        NetworkGameItem_HandleMessage(m.data(), static_cast<int32_t>(m.size()));
    }
    // Counts only direct children of the dynamic layer, where items made from records and dropped
    // pickups are placed.
    int32_t DynamicChildren() {
        int32_t n = 0;
        for (QTask* t = QTask_GetFirstChild(dynamic_); t; t = QTask_GetNextSibling(t)) ++n;
        return n;
    }
    static bool LogHas(const std::string& text) {
        for (const std::string& line : LogLines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    QTask* root_ = nullptr;
    QTask* registryTask_ = nullptr;
    QTask* level_ = nullptr;
    QTask* dynamic_ = nullptr;
    int32_t nBlocks_ = 0;
};

// With nothing registered, one message still goes out, and the return value is the number of
// messages sent. It is 16 bytes long: the 12-byte header with count 0 and part flag 0, plus the
// four trailing bytes.
TEST_F(GameItemTest, NoItemsGiveTheSixteenByteMessage) {
    EXPECT_EQ(NetworkGameItem_SendAllGameItemStates(3), 1);
    ASSERT_EQ(SentMessages().size(), 1u);
    const Sent& s = SentMessages()[0];
    EXPECT_EQ(s.nDestination, 3);
    EXPECT_NE(s.nUnreliable, 0);
    ASSERT_EQ(s.acBytes.size(), 16u);
    EXPECT_EQ(NetworkGameItem_GetI32(s.acBytes.data()), NetManager_Code("GMIM"));
    EXPECT_EQ(NetworkGameItem_GetU16(s.acBytes.data() + 8), 0);
    EXPECT_EQ(NetworkGameItem_GetU16(s.acBytes.data() + NETWORKGAMEITEM_PART_FLAG_OFFSET), 0);
}

// Each kind's record size is shown by the expected total below: door 2, the hand-registered task
// 2, glass 1, pickup 40, mine 36 and bomb 44.
TEST_F(GameItemTest, EveryKindWritesItsRecordAndAGoneTaskIsSkipped) {
    QTask* door = New(Door_GetQTaskType());
    reinterpret_cast<Door*>(door)->isLocked = 1;
    reinterpret_cast<Door*>(door)->isOpen = 1;
    QTask* gone = QTask_NewFn(level_, QTask_GetBaseQTaskType(), nullptr);
    // A plain task registered by hand with 2 as its second argument takes the running id 2; that 2
    // also appears in nTotalSize.
    ASSERT_EQ(NetworkGameItem_RegisterGameItem(gone, 2, 0), 2);
    QTask* pane = New(Glass_GetQTaskType());
    reinterpret_cast<Glass*>(pane)->isBroken = 1;
    QTask* pickup = New(GunPickup_GetQTaskType());
    GunPickup_Get(pickup)->iWeaponID = 12;
    GunPickup_Get(pickup)->vPosition.z = -2.5;
    const Real32x9 upright{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    const Real64x3 origin{0, 0, 0};
    // Mines and bombs made under the dynamic layer register themselves as ids 5 and 6.
    Mine_New(dynamic_, &origin, &upright, "136_01_1", 60, 0.5f, 1.5f, 3.0f, 0);
    Bomb_New(dynamic_, &origin, &upright, "136_01_1", 0.0f, 90.0f, 1.0f, 3.0f, -1.0f, 0);
    QTask_Delete(gone);  // its slot stays used, its task is gone
    // Deleting the hand-registered task does not free its slot: the count stays 6, and the total
    // is 6 × 6 + 2 + 2 + 1 + 40 + 36 + 44 = 161.
    EXPECT_EQ(Registry()->nCount, 6);
    EXPECT_EQ(Registry()->nTotalSize, 6 * 6 + 2 + 2 + 1 + 40 + 36 + 44);

    NetworkGameItem_SendAllGameItemStates(1);
    ASSERT_EQ(SentMessages().size(), 1u);
    const std::vector<uint8_t>& m = SentMessages()[0].acBytes;
    // Only five records are written, because id 2's task is gone; the expected ids below skip 2.
    ASSERT_EQ(NetworkGameItem_GetU16(m.data() + 8), 5);
    struct Expected {
        uint16_t nID, nSize, nKind;
    };
    const Expected expected[] = {{1, 2, 290}, {3, 1, 286}, {4, 40, 250}, {5, 36, 232}, {6, 44, 228}};
    size_t at = NETWORKGAMEITEM_MESSAGE_HEADER;
    for (const Expected& e : expected) {
        ASSERT_LE(at + 6, m.size());
        EXPECT_EQ(NetworkGameItem_GetU16(m.data() + at), e.nID);
        EXPECT_EQ(NetworkGameItem_GetU16(m.data() + at + 2), e.nSize);
        EXPECT_EQ(NetworkGameItem_GetU16(m.data() + at + 4), e.nKind);
        // The door body is two bytes, locked then open, so both 1 here.
        if (e.nKind == 290) {
            EXPECT_EQ(m[at + 6], 1);
            EXPECT_EQ(m[at + 7], 1);
        }
        if (e.nKind == 286) {
            EXPECT_EQ(m[at + 6], 1);
        }
        // The pickup body holds the weapon id at +0 and position z as a double at +32.
        if (e.nKind == 250) {
            EXPECT_EQ(NetworkGameItem_GetI32(m.data() + at + 6), 12);
            EXPECT_EQ(NetworkGameItem_GetF64(m.data() + at + 6 + 32), -2.5);
        }
        at += 6 + e.nSize;
    }
    // After the last record exactly four bytes remain, the trailer that Message::Bytes imitates.
    EXPECT_EQ(m.size(), at + 4);
}

TEST_F(GameItemTest, RunningAndFixedIds) {
    QTask* a = New(Door_GetQTaskType());
    QTask* b = New(Glass_GetQTaskType());
    // Ids run from 1 in creation order across kinds.
    EXPECT_EQ(reinterpret_cast<Door*>(a)->nGameItemID, 1);
    EXPECT_EQ(reinterpret_cast<Glass*>(b)->nGameItemID, 2);
    // A fixed id is stored as given and the running id stays where it was.
    GunPickup_SetGameItemID(7);
    QTask* fixed = New(GunPickup_GetQTaskType());
    EXPECT_EQ(GunPickup_GetGameItemID(fixed), 7);
    EXPECT_EQ(NetworkGameItem_GetQTaskFromID(7), fixed);
    QTask* next = New(GunPickup_GetQTaskType());
    // The fixed id 7 did not advance the running counter, so the next pickup takes 3.
    EXPECT_EQ(GunPickup_GetGameItemID(next), 3);
    // Grenades draw from the same sequence.
    EXPECT_EQ(NetworkGameItem_GetNextGameItemID(), 4);
    // A fixed id in use is refused with a log line; the item lives on unlisted.
    GunPickup_SetGameItemID(7);
    QTask* twin = New(GunPickup_GetQTaskType());
    // The refused twin gets id 0, and id 7 still maps to the first pickup.
    EXPECT_EQ(GunPickup_GetGameItemID(twin), 0);
    EXPECT_TRUE(LogHas("Item id 7 already in use"));
    EXPECT_EQ(NetworkGameItem_GetQTaskFromID(7), fixed);

    // Deleting the twin, which never entered the registry, does not disturb the counts checked
    // next.
    for (QTask* t : {a, b, fixed, next, twin}) QTask_Delete(t);
    EXPECT_EQ(Registry()->nCount, 0);
    EXPECT_EQ(Registry()->nTotalSize, 0);
    // With the registry empty again, numbering starts over at 1. Id 0 and the freed id 2 map to no
    // task.
    EXPECT_EQ(reinterpret_cast<Door*>(New(Door_GetQTaskType()))->nGameItemID, 1);
    EXPECT_EQ(NetworkGameItem_GetQTaskFromID(0), nullptr);
    EXPECT_EQ(NetworkGameItem_GetQTaskFromID(2), nullptr);
}

TEST_F(GameItemTest, AFullRegistryRefusesTheNextItemAndRunsOn) {
    // Dropped in play: a level's own pickups beyond the pickup list end the load.
    auto dropped = [this] { return QTask_NewFn(dynamic_, GunPickup_GetQTaskType(), nullptr); };
    // Every slot is filled, with ids 1 through NETWORKGAMEITEM_SLOTS in order.
    for (int32_t i = 0; i < NETWORKGAMEITEM_SLOTS; ++i) ASSERT_EQ(GunPickup_GetGameItemID(dropped()), i + 1);
    QTask* extra = dropped();
    EXPECT_EQ(GunPickup_GetGameItemID(extra), 0);
    EXPECT_TRUE(LogHas("Too many game items"));
    EXPECT_EQ(Registry()->nCount, NETWORKGAMEITEM_SLOTS);
    // Sending still lists the 256 registered ones, split to fit.
    NetworkGameItem_SendAllGameItemStates(1);
    int32_t listed = 0;
    for (const Sent& s : SentMessages()) {
        // Each part stays within NETWORKGAMEITEM_MAX_MESSAGE, and the record counts of all parts
        // add up to every registered item.
        EXPECT_LE(s.acBytes.size(), size_t(NETWORKGAMEITEM_MAX_MESSAGE));
        listed += NetworkGameItem_GetU16(s.acBytes.data() + 8);
    }
    EXPECT_EQ(listed, NETWORKGAMEITEM_SLOTS);
    // The unlisted item's deletion leaves the registry as it was.
    QTask_Delete(extra);
    EXPECT_EQ(Registry()->nCount, NETWORKGAMEITEM_SLOTS);
}

// Items 20, 21 and 22 are made from record data, the way a client creates them, so they land in
// the dynamic layer, like the glass pane left under the level.
TEST_F(GameItemTest, ClientKeepsUnlistedDoorsAndDeletesEveryOtherUnlistedItem) {
    QTask* door = New(Door_GetQTaskType());
    New(Glass_GetQTaskType());
    GunPickup_SetGameItemID(20);
    ASSERT_NE(GunPickup_CreateFromItem(PickupData(3, 1.0).data(), 20), nullptr);
    const std::vector<uint8_t> mineData(NETWORKGAMEITEM_SIZE_MINE, 0), bombData(NETWORKGAMEITEM_SIZE_C4BOMB, 0);
    ASSERT_NE(Mine_CreateFromItem(mineData.data(), 21), nullptr);
    ASSERT_NE(Bomb_CreateC4FromItem(bombData.data(), 22), nullptr);
    ASSERT_EQ(Registry()->nCount, 5);

    // A final, empty state lists nothing, so every item except the door is deleted: the pane, the
    // pickup, the mine and the bomb. The count falls from 5 to 1.
    Receive(Message(1000).Bytes());
    EXPECT_EQ(Registry()->nCount, 1);
    EXPECT_EQ(NetworkGameItem_GetQTaskFromID(1), door);
    EXPECT_EQ(DynamicChildren(), 0);
    EXPECT_EQ(QTask_GetFirstChildOfType(level_, Glass_GetQTaskType()), nullptr);
}

TEST_F(GameItemTest, ListedItemsAreUpdatedAndMissingOnesCreatedByKind) {
    QTask* door = New(Door_GetQTaskType());  // 1
    QTask* moving = New(Door_GetQTaskType());  // 2
    reinterpret_cast<Door*>(moving)->fSlider = 0.5f;
    reinterpret_cast<Door*>(moving)->isClosed = 0;
    QTask* pane = New(Glass_GetQTaskType());  // 3
    // The mine body holds position x as a double at offset 0; the bomb body holds a float at
    // offset 36.
    std::vector<uint8_t> mine(NETWORKGAMEITEM_SIZE_MINE, 0);
    NetworkGameItem_PutF64(mine.data(), 4.0);
    std::vector<uint8_t> bomb(NETWORKGAMEITEM_SIZE_C4BOMB, 0);
    NetworkGameItem_PutF32(bomb.data() + 36, 12.5f);
    // Ids 1 to 3 already exist and are updated; ids 40 to 42 are unknown and are created by kind
    // 250, 232 and 228.
    Receive(Message(1000)
                .Record(1, 290, {1, 1})
                .Record(2, 290, {1, 1})
                .Record(3, 286, {0})
                .Record(40, 250, PickupData(9, 7.0))
                .Record(41, 232, mine)
                .Record(42, 228, bomb)
                .Bytes());
    EXPECT_EQ(reinterpret_cast<Door*>(door)->isLocked, 1);
    // The first door is closed and at rest, so the open flag becomes a request to open. The second
    // door has slider 0.5 and isClosed 0, so it only takes the locked flag.
    EXPECT_EQ(reinterpret_cast<Door*>(door)->isOpenDoor, 1) << "a closed door at rest is told to open";
    EXPECT_EQ(reinterpret_cast<Door*>(moving)->isLocked, 1);
    EXPECT_EQ(reinterpret_cast<Door*>(moving)->isOpenDoor, 0) << "a moving door only takes the locked flag";
    EXPECT_EQ(reinterpret_cast<Glass*>(pane)->isBroken, 0) << "a clear flag changes nothing";
    auto* pickup = reinterpret_cast<GunPickup*>(NetworkGameItem_GetQTaskFromID(40));
    ASSERT_NE(pickup, nullptr);
    EXPECT_EQ(pickup->iWeaponID, 9);
    EXPECT_EQ(pickup->vPosition.x, 7.0);
    EXPECT_EQ(pickup->tRigid.tModelObj.tDynCubeObj.tQObj.tQTask.ptParent, dynamic_);
    QTask* m = NetworkGameItem_GetQTaskFromID(41);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ExplodeObject_Get(m)->vPosition.x, 4.0);
    QTask* b = NetworkGameItem_GetQTaskFromID(42);
    ASSERT_NE(b, nullptr);
    // The 12.5 at bomb offset 36 yields 375 arm ticks, that is 12.5 × 30.
    EXPECT_EQ(Bomb_Get(b)->nArmTicks, 375);
    // The count is the three existing items plus the three created ones.
    EXPECT_EQ(Registry()->nCount, 6);

    // The next state breaks the pane; a known item is not made again.
    Receive(Message(4000).Record(3, 286, {1}).Record(40, 250, PickupData(9, 7.0)).Bytes());
    EXPECT_EQ(reinterpret_cast<Glass*>(pane)->isBroken, 1);
    EXPECT_EQ(DynamicChildren(), 1);
}

TEST_F(GameItemTest, RecordsOfDoorOrPaneKindWithUnknownIdsChangeNothing) {
    New(Door_GetQTaskType());
    const int32_t tasks = QTask_GetNumberOfQTasks();
    // Door and pane kinds never create items. Ids 77 and 78 are ignored, and the record for id 1
    // only updates the existing door.
    Receive(Message(1000).Record(1, 290, {0, 0}).Record(77, 290, {1, 1}).Record(78, 286, {1}).Bytes());
    EXPECT_EQ(QTask_GetNumberOfQTasks(), tasks);
    EXPECT_EQ(Registry()->nCount, 1);
    EXPECT_EQ(NetworkGameItem_GetNode(77), nullptr);
}

TEST_F(GameItemTest, MalformedRecordsAreReadOnlyWithinTheMessage) {
    using Build = std::vector<uint8_t> (*)(int32_t stamp, uint16_t pane);
    struct Case {
        const char* zName;
        Build pfBuild;
        int32_t nCreated;
        // The pane record always comes first. When it is read, the pane stays listed; when it is
        // skipped, the pane is deleted as unlisted at the end.
        bool isPaneKept;  // a skipped pane record leaves the pane unlisted
    };
    const Case cases[] = {
        {"count beyond the records",
         [](int32_t t, uint16_t p) { return Message(t).Record(p, 286, {0}).Count(200).Bytes(); }, 0, true},
        {"pickup with a mine's size",
         [](int32_t t, uint16_t p) {
             // A pickup record with 36 bytes instead of its own size is skipped, and nothing is
             // made.
             return Message(t).Record(p, 286, {0}).Record(50, 250, std::vector<uint8_t>(36)).Bytes();
         },
         0, true},
        {"pane with two bytes",
         [](int32_t t, uint16_t p) { return Message(t).Record(p, 286, {0, 0}).Record(51, 250, PickupData(1, 0)).Bytes(); },
         1, false},
        {"unknown kind",
         [](int32_t t, uint16_t p) { return Message(t).Record(p, 286, {0}).Record(52, 999, std::vector<uint8_t>(8)).Bytes(); },
         0, true},
        {"id 0",
         [](int32_t t, uint16_t p) { return Message(t).Record(p, 286, {0}).Record(0, 250, PickupData(1, 0)).Bytes(); },
         0, true},
        {"record past the end",
         [](int32_t t, uint16_t p) {
             std::vector<uint8_t> m = Message(t).Record(p, 286, {0}).Record(53, 250, PickupData(1, 0)).Bytes();
             // Cutting 10 bytes leaves the pickup record running past the end, so it is not read.
             // The earlier pane record still counts.
             m.resize(m.size() - 10);
             return m;
         },
         0, true},
    };
    int32_t stamp = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zName);
        QTask* pane = New(Glass_GetQTaskType());
        const uint16_t id = reinterpret_cast<Glass*>(pane)->nGameItemID;
        // Each case gets a stamp 3000 above the last, so every message is newer than the one
        // before.
        stamp += 3000;
        Receive(c.pfBuild(stamp, id));
        EXPECT_EQ(DynamicChildren(), c.nCreated);
        EXPECT_EQ(NetworkGameItem_GetQTaskFromID(id) == pane, c.isPaneKept);
        // Both layers are emptied so each case starts with only its own fresh pane.
        QTask_DeleteChildren(dynamic_);
        QTask_DeleteChildren(level_);
    }
    // Shorter than a header: nothing happens, not even stale marking.
    QTask* pane = New(Glass_GetQTaskType());
    // Eleven bytes is one short of the 12-byte header, so these messages, like the empty one, are
    // dropped whole.
    const std::vector<uint8_t> shortMessage(11, 0);
    Receive(shortMessage);
    Receive({});
    // A part flag of 1 marks items stale without deleting them. With no final part following, the
    // pane survives.
    Receive(Message(stamp + 3000, 1).Bytes());  // a first part: marks only
    EXPECT_EQ(NetworkGameItem_GetQTaskFromID(reinterpret_cast<Glass*>(pane)->nGameItemID), pane);
}

TEST_F(GameItemTest, TwoHundredPickupsTravelInTwoPartsAndNoneIsDeletedBetween) {
    for (int32_t i = 0; i < 200; ++i) New(GunPickup_GetQTaskType());
    // Each pickup record is 6 + 40 = 46 bytes, so 16 + 200 × 46 = 9216, beyond 8192. The state
    // cannot fit in one message.
    EXPECT_GT(16 + Registry()->nTotalSize, 8192);
    EXPECT_EQ(NetworkGameItem_SendAllGameItemStates(5), 2);
    ASSERT_EQ(SentMessages().size(), 2u);
    const std::vector<uint8_t> first = SentMessages()[0].acBytes, second = SentMessages()[1].acBytes;
    EXPECT_LE(first.size(), size_t(NETWORKGAMEITEM_MAX_MESSAGE));
    EXPECT_EQ(NetworkGameItem_GetU16(first.data() + NETWORKGAMEITEM_PART_FLAG_OFFSET), 1);
    EXPECT_EQ(NetworkGameItem_GetU16(second.data() + NETWORKGAMEITEM_PART_FLAG_OFFSET), 0);
    // Both parts carry the same stamp, and only the last part has a part flag of 0.
    EXPECT_EQ(NetworkGameItem_GetI32(first.data() + 4), NetworkGameItem_GetI32(second.data() + 4));
    const int32_t n1 = NetworkGameItem_GetU16(first.data() + 8), n2 = NetworkGameItem_GetU16(second.data() + 8);
    EXPECT_EQ(n1 + n2, 200);
    // The first part is the 12-byte header, n1 records of 46 bytes each, and the four-byte
    // trailer.
    EXPECT_EQ(first.size(), size_t(12 + 46 * n1 + 4));

    // Received by a client holding all 200: the first part marks the rest
    // stale, and only the last part decides.
    Receive(first);
    EXPECT_EQ(Registry()->nCount, 200);
    Receive(second);
    EXPECT_EQ(Registry()->nCount, 200);

    // A newer state whose last part lacks one item deletes that one, after the last part.
    std::vector<uint8_t> newFirst = first, newSecond = second;
    // Both new parts take the old stamp plus 3000; both old parts share that old stamp.
    NetworkGameItem_PutI32(newFirst.data() + 4, NetworkGameItem_GetI32(first.data() + 4) + 3000);
    NetworkGameItem_PutI32(newSecond.data() + 4, NetworkGameItem_GetI32(first.data() + 4) + 3000);
    // Lowering the count makes the client stop before the last record, though its bytes remain.
    // That is how the newer state comes to lack one item, id 200.
    NetworkGameItem_PutU16(newSecond.data() + 8, uint16_t(n2 - 1));
    Receive(newFirst);
    EXPECT_EQ(Registry()->nCount, 200);
    // A part of the older state arriving late changes nothing.
    Receive(second);
    EXPECT_EQ(Registry()->nCount, 200);
    Receive(newSecond);
    // The newer state ends with its last part, and only then is the item it left out deleted.
    EXPECT_EQ(Registry()->nCount, 199);
    EXPECT_EQ(NetworkGameItem_GetQTaskFromID(200), nullptr);
}

TEST_F(GameItemTest, OnlyAClientTakesTheMessageAndOnlyFromItsServer) {
    New(Door_GetQTaskType());
    New(Glass_GetQTaskType());
    const std::vector<uint8_t> m = Message(1000).Bytes();
    // Eight zero bytes go before the message, an envelope that the handler is given along with its
    // size.
    std::vector<uint8_t> envelope(8, 0);
    envelope.insert(envelope.end(), m.begin(), m.end());
    struct Case {
        int32_t nSender, nLocal, nCount;
    };
    // Sender 3 to client 1 is not from the server, and sender 0 to local 0 reaches the server
    // itself; both are ignored and the count stays 2. Only sender 0 to client 1 is applied,
    // deleting the unlisted pane.
    for (const Case& c : {Case{3, 1, 2}, Case{0, 0, 2}, Case{0, 1, 1}}) {
        GameMessageArgs args{c.nSender, c.nLocal, static_cast<int32_t>(envelope.size()), envelope.data()};
        QTask_TriggerQTaskEvent(registryTask_, NetworkGameItem_GetGameMessageGameItemQTaskEvent(), &args);
        EXPECT_EQ(Registry()->nCount, c.nCount) << "sender " << c.nSender << " local " << c.nLocal;
    }
}

}  // namespace

namespace {

// The code is bound to the registry's event, and the manager's dispatch
// reaches the registry as its child.
TEST_F(GameItemTest, TheManagersDispatchDeliversTheMessageToTheRegistry) {
    // A local id other than 0 makes this machine a client, so the registry applies the message.
    NetManager_SetLocalNetworkID(2);
    New(Door_GetQTaskType());
    New(Glass_GetQTaskType());
    // The manager maps the GMIM code to the registry's game-message event, which lets its dispatch
    // reach the registry as the manager's child.
    EXPECT_EQ(NetManager_GetGameMessageQTaskEvent(NetManager_Code("GMIM")),
              NetworkGameItem_GetGameMessageGameItemQTaskEvent());
    const std::vector<uint8_t> m = Message(1000).Record(1, 290, {1, 0}).Bytes();
    // The zero envelope gives sender 0, the server, which the client requires.
    std::vector<uint8_t> envelope(8, 0);  // from the server (0)
    envelope.insert(envelope.end(), m.begin(), m.end());
    NetManager_TriggerReceiveHandlers(envelope.data(), static_cast<int32_t>(envelope.size()));
    // The door record {1, 0} locks the door without opening it, and the pane, missing from this
    // final state, is deleted.
    EXPECT_EQ(Registry()->nCount, 1) << "the unlisted pane is gone";
    EXPECT_EQ(reinterpret_cast<Door*>(NetworkGameItem_GetQTaskFromID(1))->isLocked, 1);
}

}  // namespace
