// The server's weapon-event relay (distance, view and effective range decide
// who gets a shot, the fire mode how), its bomb fuse values, pickup and drop
// requests, the checks a player's weapon events and activations pass before
// any handler, and the connection checks that remove players through the
// leave message. Each test opens the start-up chain and creates a network
// manager with the server record and client records whose bodies stand in a
// world.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "game_message.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/calltrace.h"
#include "foundation/timer.h"
#include "game/game.h"
#include "world/gamefunctions.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "humans/humanremote.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmission.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/networkgameitem.h"
#include "multiplayer/network/network.h"
#include "multiplayer/server.h"
#include "levelobjects/levelflow.h"
#include "level/parameterlist.h"
#include "objects/activation.h"
#include "objects/door.h"
#include "objects/explodeobject.h"
#include "objects/terminal.h"
#include "models/modelobj.h"
#include "objects/gunpickup.h"
#include "objects/minefield.h"
#include "multiplayer/serverguard.h"
#include "multiplayer/clienthandlers.h"
#include "multiplayer/spawnarea.h"
#include "multiplayer/spawnpoint.h"
#include "multiplayer/serverhandlers.h"
#include "weapons/bomb.h"
#include "weapons/c4bomb.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/mine.h"
#include "weapons/firetype.h"
#include "weapons/zoom.h"
#include "world/world.h"
#include "common/units.h"

namespace {


// One send as the observer saw it: destination, sender and unreliable flag as the server passed
// them, and a copy of the bytes so later checks don't depend on the sender's buffer.
struct Sent {
    int32_t nDestination;
    int32_t nSender;
    int32_t isUnreliable;
    std::vector<uint8_t> abMessage;
};
// Every send the installed observer saw, in order. The observers are free functions that cannot
// reach the fixture, so they record into globals; SetUp and most test steps clear this before
// acting.
std::vector<Sent> g_sent;
// Log lines with any prefix up to the first "] " cut off. Each keeps its trailing newline, which
// is why expected lines end in "\n".
std::vector<std::string> g_log;
// Names handed to the call-trace reader by ObserveCall. It fills only while the pickup test has
// ObserveCall installed; TearDown removes the reader.
std::vector<std::string> g_calls;
void ObserveCall(const char* call) { g_calls.emplace_back(call); }
// A resting pickup at y (world units) on the x axis, outside any world.
void PlacePickup(QTask* pickup, double y) {
    // Both the pickup's own position and its model's position are moved together so the two copies
    // agree. Only y changes; x and z keep their values.
    GunPickup_Get(pickup)->vPosition.y = y;
    ModelObj_Get(pickup)->tDynCubeObj.tQObj.vPosition.y = y;
}

// Installed as the server's or the session manager's send observer. The message is copied byte for
// byte: a 20-byte message gives a 20-byte abMessage.
void ObserveSend(int32_t destination, int32_t sender, int32_t unreliable, const uint8_t* message, int32_t size) {
    g_sent.push_back({destination, sender, unreliable, std::vector<uint8_t>(message, message + size)});
}
// A line "[t] Server: Kill ..." is stored as "Server: Kill ...". A line without "] " is stored
// whole, so unprefixed lines still match in Logged.
void ObserveLog(const char* line) {
    const std::string s(line);
    const size_t close = s.find("] ");
    g_log.push_back(close == std::string::npos ? s : s.substr(close + 2));
}
// Exact match against each stored line, newline included: a line that differs only by its trailing
// "\n" does not count.
bool Logged(const std::string& line) {
    for (const std::string& l : g_log)
        if (l == line) return true;
    return false;
}

// Reads the little-endian 32-bit value at the byte offset. The caller keeps offset + 4 within the
// message; offset 0 is the four-letter code, as the tests compare it with NetManager_Code.
int32_t I32(const std::vector<uint8_t>& b, size_t offset) { return int32_t(Network_ReadU32LE(b.data() + offset)); }
// Same four bytes as I32, reinterpreted as a float through std::bit_cast rather than converted, so
// 0x40200000 reads as 2.5f.
float F32(const std::vector<uint8_t>& b, size_t offset) { return std::bit_cast<float>(Network_ReadU32LE(b.data() + offset)); }

using Message = vaq2test::GameMessage;

// A player's shot: owner, owner-is-player flag, weapon type id, fire slot.
Message Fire(int32_t owner, int32_t weapon, int32_t slot) {
    // Starts a WSFR message of the real fire size; the fields after it are filled by offset.
    Message m("WSFR", WEAPON_WSFR_SIZE);
    // Weapon id and slot each go in one byte, so a weapon id over 255 would wrap: Fire(3, 99, 0)
    // sends 99, which no weapon in these tests has.
    m.Put(8, owner).Put(12, -1).Byte(16, 1).Byte(20, uint8_t(weapon)).Byte(21, uint8_t(slot));
    return m;
}

// Registers a weapon in defs under one name used as both names. A gun slot is set only when its
// range is positive, so the grenade and mine, with range 0, get no gun slot, and slot 1 gets one
// only when range1 is given.
WeaponType* MakeWeapon(vaq2test::WeaponDefs& defs, const char* name, int32_t kind, int32_t category, int32_t rounds,
                       float range0, float range1 = 0.0f) {
    WeaponType* w = defs.AddWeapon(name, name, category, kind, rounds);
    if (range0 > 0.0f) vaq2test::WeaponDefs::SetGun(w, 0, range0);
    if (range1 > 0.0f) vaq2test::WeaponDefs::SetGun(w, 1, range1);
    return w;
}

// The server side of a session inside the test process: a manager with the server record, client
// records added per test, and bodies standing in a world. Every handler's sends reach g_sent
// through the installed observer.
class ServerRelayTest : public testing::Test {
protected:
    // The observers are installed before the manager and server exist, so even sends made while
    // they are built are seen. Settings are reset to their defaults each time, so a value one test
    // changes does not leak into the next.
    void SetUp() override {
        g_sent.clear();
        g_log.clear();
        g_calls.clear();
        vaq2test::OpenChain();
        NetManager_SetLogObserver(ObserveLog);
        Server_SetSendObserver(ObserveSend);
        *NetManager_GetActiveSettngs() = ServerSettings{};
        NetManager_SetMode(0);
        // The relay rows rely on these: a player 15 m away gets a shot even out of view, one 150 m
        // away only when in view and within the weapon's range.
        ServerConfig_tServerConfig.nWeaponNearDistance = 20;
        ServerConfig_tServerConfig.nWeaponFarDistance = 100;
        // A plain root task: bodies, doors, terminals and pickups are made under it, so deleting
        // it in TearDown removes them all.
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptManager_ = NetManager_New(ptRoot_);
        // Local network id 0 is the server's: RemoteHitTest switches it to 3 to act as a client,
        // and sends from the server carry sender 0.
        NetManager_SetLocalNetworkID(0);
        Server_New(ptManager_, nullptr);
        ptWorld_ = World_New(3500);
        defs_ = std::make_unique<vaq2test::WeaponDefs>();
        // The order of these five calls matters: the tables refer to weapons by number, 0 as the
        // rifle, 1 the pistol, 2 the burst pistol, 3 the grenade and 4 the mine. A weapon added
        // later in a test, such as the SMG or the C4, takes id 5.
        rifle_ = MakeWeapon(*defs_, "WEAPON_ID_RIFLE", WEAPONTYPE_GUN, WEAPONCATEGORY_PRIMARY, 0, 300.0f);
        pistol_ = MakeWeapon(*defs_, "WEAPON_ID_PISTOL", WEAPONTYPE_PISTOL, WEAPONCATEGORY_SIDEARM, 1, 50.0f);
        burstPistol_ = MakeWeapon(*defs_, "WEAPON_ID_BURST", WEAPONTYPE_PISTOL, WEAPONCATEGORY_SIDEARM, 3, 50.0f);
        grenade_ = MakeWeapon(*defs_, "WEAPON_ID_GRENADE", WEAPONTYPE_GRENADE, WEAPONCATEGORY_GRENADE, 1, 0.0f);
        mine_ = MakeWeapon(*defs_, "WEAPON_ID_MINE", WEAPONTYPE_PROXIMITYMINE, WEAPONCATEGORY_PROXIMITYMINE, 1, 0.0f);
    }
    // The reader, game mode, world, references and root go before the observers are removed and
    // the chain closes. The references made by AddPlayer are freed here rather than in each test.
    void TearDown() override {
        CallTrace_SetReader(nullptr);
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        World_Delete(ptWorld_);
        for (QReference* r : aptRefs_) QTask_DeleteQTaskRef(r);
        QTask_Delete(ptRoot_);
        NetManager_SetMode(0);
        Server_SetSendObserver(nullptr);
        NetManager_SetSendObserver(nullptr);
        NetManager_SetLogObserver(nullptr);
        defs_.reset();
        vaq2test::CloseChain();
    }

    // A client record without a body. Its name is always "P"; tests that need names write them
    // into zName afterwards.
    NetworkClient* AddClient(int32_t id, int32_t team = 0, int32_t flags = 0) {
        NetworkClientParams params{};
        params.nNetworkID = id;
        params.nTeam = team;
        params.bFlags = flags;
        params.zName = "P";
        return Client_New(ptManager_, &params);
    }
    // A player whose body stands at (x, y) metres in the world, looking along
    // +y, or along -y when turned.
    NetworkClient* AddPlayer(int32_t id, double x, double y, bool isTurned = false, int32_t flags = 0) {
        NetworkClient* c = AddClient(id, 0, flags);
        QTaskType bodyType = flags & CLIENT_FLAG_LOCAL ? HumanPlayer_GetQTaskType() : HumanRemote_GetQTaskType();
        QTask* body = QTask_NewFn(ptRoot_, bodyType, nullptr);
        // Metres become world units through M; z stays 0, so every body stands on the same plane.
        const Real64x3 position{x * M, y * M, 0.0};
        Human* h = Human_Get(body);
        h->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = position;
        h->ptHumanView = HumanView_New(body, nullptr);
        HumanView* view = HumanView_Get(h->ptHumanView);
        view->tPos = position;
        // A rotation of pi about the vertical axis turns the view from +y to -y; the body itself
        // keeps its position.
        if (isTurned) Real32x9_CreateGamma(&view->tOrientation, REAL32_PI);
        World_RegisterDynCubeObjFirstTimeRadius(ptWorld_, body, &position, 100.0f, 2);
        // Without this the body would count as dead and the server would refuse its events as a
        // dead sender's.
        h->isDead = 0;  // in play: a network body starts dead until it spawns
        c->ptHuman = QTask_NewQTaskRef(body);
        aptRefs_.push_back(c->ptHuman);
        return c;
    }
    // The sender's body holds, in hand, the weapon its fire or release names,
    // as the server requires of a shot.
    static void Arm(int32_t sender, const Message& m) {
        const int32_t code = int32_t(Network_ReadU32LE(m.b.data()));
        if (code != NetManager_Code("WSFR") && code != NetManager_Code("WSRS")) return;
        NetworkClient* c = NetManager_GetClientFromNetworkID(sender);
        QTask* body = c ? QReference_GetQTask(c->ptHuman) : nullptr;
        const WeaponType* type = WeaponType_GetWeaponTypeFromID(m.b[20]);
        if (!body || !type || !Human_Get(body)->ptWeapon) return;
        WeaponHandler* h = Human_Get(body)->ptWeapon;
        Weapon_EnableWeaponType(h, type->zWeaponID, 1);
        Weapon_Activate(h, type->zWeaponID, 1);
        // Loaded, as the server fires only what its copy of the weapon can.
        if (WeaponItem* item = Weapon_GetWeaponTypeItemFromIndex(h, m.b[20])) {
            for (int32_t s = 0; s < WEAPON_SLOTS; ++s) {
                item->ptWeaponType->atSlot[s].isForceReload = 0;
                item->anClip[s] = 1000;
            }
        }
    }
    // Arms the sender, then delivers. Tests that set up a weapon state of their own, busy or
    // unloaded, use Deliver so Arm cannot change it.
    static void Receive(int32_t sender, const Message& m) {
        Arm(sender, m);
        Deliver(sender, m);
    }
    // As it arrives, the sender's weapons as they are.
    static void Deliver(int32_t sender, const Message& m) {
        // The envelope is 8 bytes of header, the sender id and then -1, both little-endian,
        // followed by the message: a 20-byte RQPU becomes a 28-byte envelope.
        std::vector<uint8_t> envelope(8 + m.b.size());
        Network_WriteU32LE(envelope.data(), uint32_t(sender));
        Network_WriteU32LE(envelope.data() + 4, uint32_t(-1));
        std::memcpy(envelope.data() + 8, m.b.data(), m.b.size());
        // Straight to the receive handlers: the size and id checks of
        // NetManager_HandleReceivedPacket are not passed, which ReceivePacket exercises instead.
        NetManager_TriggerReceiveHandlers(envelope.data(), int32_t(envelope.size()));
    }
    // Through the checks of the receive pipeline, as the transport hands it over.
    static void ReceivePacket(int32_t sender, const Message& m) {
        Arm(sender, m);
        std::vector<uint8_t> envelope(8 + m.b.size());
        Network_WriteU32LE(envelope.data(), uint32_t(sender));
        Network_WriteU32LE(envelope.data() + 4, uint32_t(-1));
        std::memcpy(envelope.data() + 8, m.b.data(), m.b.size());
        NetworkEventInfo info{};
        info.nSender = sender;
        info.ptPayload = envelope.data();
        info.nLength = int32_t(envelope.size());
        NetManager_HandleReceivedPacket(&info, 1);
    }
    // In send order, so the expected vectors also fix the order: {3, 4, 3, 4} in the pickup test
    // is the pickup to both players, then the drop to both.
    static std::vector<int32_t> Destinations() {
        std::vector<int32_t> out;
        for (const Sent& s : g_sent) out.push_back(s.nDestination);
        return out;
    }

    // Declared before cwd_ so the directory exists when cwd_ changes into it and is removed only
    // after cwd_ has changed back; member order decides both.
    vaq2test::TempDir dir_;
    vaq2test::ScopedCwd cwd_{dir_.path()};
    QTask* ptRoot_ = nullptr;
    QTask* ptManager_ = nullptr;
    World* ptWorld_ = nullptr;
    std::vector<QReference*> aptRefs_;
    std::unique_ptr<vaq2test::WeaponDefs> defs_;
    // Owned by defs_, which frees them in TearDown; a test must not keep them past it.
    WeaponType *rifle_ = nullptr, *pistol_ = nullptr, *burstPistol_ = nullptr, *grenade_ = nullptr, *mine_ = nullptr;
};

// ---- Weapon-fire relay ----

TEST_F(ServerRelayTest, FireReachesThoseItMattersTo) {
    // The shooter, 3, stands at the origin looking along +y.
    const struct {
        const char* name;
        double x, y;  // the other player, 4, in metres
        bool isTurned;  // looking away from the shooter
        int32_t nWeapon;
        int32_t nSlot;
        std::vector<int32_t> anTo;
    } rows[] = {
        {"rifle from 150 m, out of view of both", 0, -150, true, 0, 0, {}},
        {"rifle from 15 m, out of view of both", 0, -15, true, 0, 0, {4}},
        {"rifle, slot 1 from 150 m", 0, -150, true, 0, 1, {3, 4}},
        {"rifle at 150 m in view: its range is 300 m", 0, 150, false, 0, 0, {4}},
        {"pistol at 150 m in view: its range is 50 m", 0, 150, false, 1, 0, {}},
        {"pistol at 40 m in view", 0, 40, false, 1, 0, {4}},
        {"rifle: the shooter seen from behind at 60 m", 0, -60, false, 0, 0, {4}},
        {"rifle at 150 m off to the side", 150, 0, false, 0, 0, {}},
    };
    // A fresh shooter and other player per row, deleted at its end, so ids 3 and 4 are free for
    // the next row. For example, the 15 m row passes because 15 m is inside the near distance of
    // 20, whatever the view; the 150 m rows need view and range.
    for (const auto& row : rows) {
        NetworkClient* shooter = AddPlayer(3, 0, 0);
        NetworkClient* other = AddPlayer(4, row.x, row.y, row.isTurned);
        g_sent.clear();
        Receive(3, Fire(3, row.nWeapon, row.nSlot));
        EXPECT_EQ(Destinations(), row.anTo) << row.name;
        for (const Sent& s : g_sent) {
            // Relayed shots leave from the server's id 0; the shooter is named only by the owner
            // field at byte 8, checked below.
            EXPECT_EQ(s.nSender, 0) << row.name;  // the owner is named inside
            ASSERT_EQ(s.abMessage.size(), size_t(WEAPON_WSFR_SIZE)) << row.name;
            EXPECT_EQ(I32(s.abMessage, 8), 3) << row.name;
        }
        QTask_Delete(&shooter->tQTask);
        QTask_Delete(&other->tQTask);
    }
}

// The other player stands 10 m ahead, inside the near distance, so every row reaches him and only
// the flag is compared.
TEST_F(ServerRelayTest, FireModeDecidesHowAShotTravels) {
    AddPlayer(3, 0, 0);
    AddPlayer(4, 0, 10);
    // isUnreliable is the value the send observer receives: only the single-shot pistol's primary
    // slot expects 2; its slot 1, the burst pistol and the automatic rifle expect 0, guaranteed.
    const struct {
        const char* name;
        int32_t nWeapon;
        int32_t nSlot;
        int32_t isUnreliable;
    } rows[] = {
        {"single-shot pistol", 1, 0, 2},
        {"single-shot pistol, slot 1", 1, 1, 0},
        {"burst pistol", 2, 0, 0},
        {"automatic rifle", 0, 0, 0},
    };
    for (const auto& row : rows) {
        g_sent.clear();
        Receive(3, Fire(3, row.nWeapon, row.nSlot));
        ASSERT_FALSE(g_sent.empty()) << row.name;
        for (const Sent& s : g_sent) EXPECT_EQ(s.isUnreliable, row.isUnreliable) << row.name;
    }
}

// A player fires the moment his spawn reaches him: the server judges the shot
// from the spawn point it put his body at, not from where the body's eye was
// left (his death place, looking elsewhere) until its next tick.
TEST_F(ServerRelayTest, AShotFromTheSpawnPointRightAfterTheSpawnIsAccepted) {
    // The shooter is turned and at the origin, so from his old eye player 4 at (30, 15) is behind
    // him; from the spawn point at x = 30, facing +y, player 4 is 15 m straight ahead.
    NetworkClient* shooter = AddPlayer(3, 0, 0, true);
    AddPlayer(4, 30, 15);
    QTask* body = QReference_GetQTask(shooter->ptHuman);
    Human_Get(body)->isDead = 1;
    QTask* area = QTask_NewFn(ptRoot_, SpawnArea_GetQTaskType(), nullptr);
    QTask* point = QTask_NewFn(area, SpawnPoint_GetQTaskType(), nullptr);
    reinterpret_cast<SpawnPoint*>(point)->vPosition = Real64x3{30 * M, 0, 0};
    reinterpret_cast<SpawnPoint*>(point)->fGamma = 0.0f;  // facing +y
    // A spawn of player 3 at the point, delivered as from the server's id 0 before any tick has
    // run.
    Message spawn("SPWN", CLIENT_SPWN_SIZE);
    spawn.Put(8, 3).Put(12, SpawnPoint_GetID(point)).Byte(16, 1);
    Receive(0, spawn);
    ASSERT_EQ(Human_IsDead(body), 0);
    g_sent.clear();
    g_log.clear();
    const int32_t refused = Server_GetRefusedMessages();
    // From the spawn point's eye, looking ahead.
    Message shot = Fire(3, rifle_->iWeaponID, 0);
    // The origin fields at 24, 28 and 32 are in hundredths of a metre, as 1000 is 10 m in the
    // authority rows: 3000 is the spawn point's x of 30 m, and the eye height is divided by 4096
    // and scaled by 100 to match.
    shot.Put(24, 3000).Put(28, 0).Put(32, int32_t(HUMANVIEW_EYE_STANDING / 4096.0 * 100.0));
    Receive(3, shot);
    EXPECT_EQ(Server_GetRefusedMessages(), refused);
    for (const std::string& line : g_log) EXPECT_EQ(line.find("dropped"), std::string::npos) << line;
    EXPECT_EQ(Destinations(), (std::vector<int32_t>{4}));
}

// A shot the server's copy of the weapon does not fire (still busy from the
// last) reaches nobody, the shooter's record neither, and is counted.
TEST_F(ServerRelayTest, AShotTheServerDoesNotFireReachesNobody) {
    // Player 4 is 15 m behind, turned: within the near distance, so an accepted shot always
    // reaches him and an empty g_sent means the shot was not fired.
    NetworkClient* shooter = AddPlayer(3, 0, 0);
    AddPlayer(4, 0, -15, true);
    WeaponHandler* weapons = Human_Get(QReference_GetQTask(shooter->ptHuman))->ptWeapon;
    ASSERT_NE(weapons, nullptr);
    Receive(3, Fire(3, 0, 0));
    ASSERT_EQ(Destinations(), (std::vector<int32_t>{4})) << "a shot the server fires";
    const int32_t fired = weapons->nTotalRoundsFired;
    const int32_t refused = NetManager_GetDroppedMessages(NETMANAGER_DROP_FIRE);
    // Even one busy tick refuses: both values leave nothing sent and add one each to the fire drop
    // count, 2 in all.
    for (int32_t busy : {5, 1}) {
        g_sent.clear();
        weapons->nBusyTicks = busy;
        // Deliver, not Receive, so the busy ticks just set are left as they are.
        Deliver(3, Fire(3, 0, 0));
        EXPECT_TRUE(g_sent.empty()) << busy;
    }
    EXPECT_EQ(NetManager_GetDroppedMessages(NETMANAGER_DROP_FIRE), refused + 2);
    EXPECT_EQ(weapons->nTotalRoundsFired, fired);
    g_sent.clear();
    weapons->nBusyTicks = 0;
    Deliver(3, Fire(3, 0, 0));
    EXPECT_EQ(Destinations(), (std::vector<int32_t>{4})) << "ready again";
}

// The host's local record 0 takes part but is never a destination, which is why the event rows
// below expect {3, 4} and not {0, 3, 4}.
TEST_F(ServerRelayTest, ThrownWeaponsAndUnknownShots) {
    QTask* items = NetworkGameItem_New(ptManager_);
    ASSERT_NE(items, nullptr);
    AddClient(0, 0, CLIENT_FLAG_LOCAL);  // the host's own player gets nothing through the network
    AddPlayer(3, 0, 0);
    AddPlayer(4, 0, -150, true);

    // A grenade is numbered and sent by the server's own weapon handler.
    Receive(3, Fire(3, 3, 0));
    EXPECT_TRUE(g_sent.empty());

    // A mine goes back to its layer only, numbered with the next game item id.
    const uint16_t next = NetworkGameItem_GetNextGameItemID();
    Receive(3, Fire(3, 4, 0));
    ASSERT_EQ(Destinations(), (std::vector<int32_t>{3}));
    EXPECT_EQ(g_sent[0].abMessage[23], uint8_t(next + 1));

    // No such weapon type: nobody gets it.
    g_sent.clear();
    const int32_t refused = Server_GetRefusedMessages();
    // Weapon id 99 exists in no definition: the message reaches nobody and the server's refused
    // count rises by one.
    Receive(3, Fire(3, 99, 0));
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(Server_GetRefusedMessages(), refused + 1);

    // A shot of a member without a record has no body to come from: nobody gets it.
    Receive(7, Fire(7, 99, 0));
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(Server_GetRefusedMessages(), refused + 2);

    // The other weapon events reach everybody, guaranteed, from the server's id.
    const struct {
        const char* code;
        int32_t nCode;
    } events[] = {{"WSRS", NetManager_Code("WSRS")},
                  {"WSRL", NetManager_Code("WSRL")},
                  {"WSZM", NetManager_Code("WSZM")},
                  {"WSAT", NetManager_Code("WSAT")}};
    // Each event is sized by the weapon code itself, so a size change in the weapon code does not
    // break these rows. Player 4, 150 m behind and turned, still gets them, unlike a shot.
    for (const auto& [code, nCode] : events) {
        g_sent.clear();
        const int32_t size = Weapon_GetMessageSize(nCode);
        ASSERT_GT(size, 0) << code;
        Message m(nCode, size);
        m.Put(8, 3).Byte(16, 1);
        Receive(3, m);
        EXPECT_EQ(Destinations(), (std::vector<int32_t>{3, 4})) << code;
        for (const Sent& s : g_sent) {
            EXPECT_EQ(s.nSender, 0) << code;
            EXPECT_EQ(s.isUnreliable, 0) << code;
            EXPECT_EQ(s.abMessage.size(), size_t(size)) << code;
        }
    }
}

// ReceivePacket, so these checks are the pipeline's: an owner other than the sender or an owner
// flag of 0 counts as a wrong id, one extra byte as a wrong size, and neither reaches a handler.
TEST_F(ServerRelayTest, PlayersWeaponEventsAreCheckedBeforeAnyHandler) {
    AddPlayer(3, 0, 0);
    AddPlayer(4, 0, 10);
    const int32_t droppedID = NetManager_GetDroppedMessages(NETMANAGER_DROP_ID);
    const int32_t droppedSize = NetManager_GetDroppedMessages(NETMANAGER_DROP_SIZE);
    ReceivePacket(3, Fire(4, 0, 0));  // names another player's weapon
    ReceivePacket(3, Fire(3, 0, 0).Byte(16, 0));  // a mounted gun of the level, not his own
    EXPECT_EQ(NetManager_GetDroppedMessages(NETMANAGER_DROP_ID), droppedID + 2);
    Message longer("WSFR", WEAPON_WSFR_SIZE + 1);
    longer.Put(8, 3).Byte(16, 1);
    ReceivePacket(3, longer);
    EXPECT_EQ(NetManager_GetDroppedMessages(NETMANAGER_DROP_SIZE), droppedSize + 1);
    EXPECT_TRUE(g_sent.empty());
    ReceivePacket(3, Fire(3, 0, 0));  // his own shot passes
    EXPECT_EQ(Destinations(), (std::vector<int32_t>{4}));
}

// ---- Pickup requests ----

TEST_F(ServerRelayTest, GrantedPickupGoesToEveryClientAndDropsTheWeaponItReplaces) {
    // Here the pickup and the drop are sent by the session manager, so its observer is installed
    // and the server's removed, or nothing would be recorded.
    Server_SetSendObserver(nullptr);
    NetManager_SetSendObserver(ObserveSend);  // the pickup and the drop, each once
    CallTrace_SetReader(ObserveCall);
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);  // pickups register as game items
    ASSERT_NE(NetworkGameItem_New(ptManager_), nullptr);
    // The SMG becomes weapon id 5, which is why the DROP messages below carry 5 at byte 48.
    MakeWeapon(*defs_, "WEAPON_ID_SMG", WEAPONTYPE_GUN, WEAPONCATEGORY_PRIMARY, 0, 100.0f);
    NetworkClient* host = AddPlayer(0, 0, 20, false, CLIENT_FLAG_LOCAL);
    NetworkClient* a = AddPlayer(3, 0, 0);
    AddPlayer(4, 0, 30);
    // Both the host and player 3 hold the SMG, a primary like the rifle, so taking the rifle drops
    // it.
    for (NetworkClient* c : {host, a}) {
        QTask* body = QReference_GetQTask(c->ptHuman);
        Human_Get(body)->ptWeapon = Weapon_New(body);
        Weapon_EnableWeaponType(Human_Get(body)->ptWeapon, "WEAPON_ID_SMG", 1);
    }
    // A rifle lying 2 m from player 3 and 18 m from the host.
    GunPickup_SetGameItemID(40);
    QTask* pickup = QTask_NewFn(ptRoot_, GunPickup_GetQTaskType(), nullptr);
    ASSERT_EQ(GunPickup_GetGameItemID(pickup), 40);
    GunPickup_Get(pickup)->iWeaponID = 0;
    PlacePickup(pickup, 2 * M);
    Message rqpu("RQPU", 20);
    // Byte 8 names the pickup, byte 12 carries a value the grant sends back unchanged, byte 16 the
    // requesting player.
    rqpu.Put(8, 40).Put(12, 6).Put(16, 3);

    g_calls.clear();
    Receive(3, rqpu);
    EXPECT_EQ(GunPickup_Get(pickup)->isDelete, 1) << "taken";
    EXPECT_EQ(Weapon_IsWeaponTypeEnabled(Human_Get(QReference_GetQTask(a->ptHuman))->ptWeapon, "WEAPON_ID_SMG"), 0);
    ASSERT_EQ(Destinations(), (std::vector<int32_t>{3, 4, 3, 4}));  // the pickup, then the drop of the SMG
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(I32(g_sent[i].abMessage, 0), NetManager_Code("PICK"));
        EXPECT_EQ(I32(g_sent[i].abMessage, 12), 6);  // the request's value stands
        EXPECT_EQ(I32(g_sent[i].abMessage, 16), 3);
        EXPECT_EQ(I32(g_sent[i + 2].abMessage, 0), NetManager_Code("DROP"));
        EXPECT_EQ(I32(g_sent[i + 2].abMessage, 48), 5);
    }

    // The host is out of reach: refused to him alone.
    g_sent.clear();
    Receive(0, Message(rqpu).Put(16, 0));
    ASSERT_EQ(Destinations(), (std::vector<int32_t>{0}));
    EXPECT_EQ(I32(g_sent[0].abMessage, 12), -1);
    HumanPlayer* hostBody = HumanPlayer_Get(QReference_GetQTask(host->ptHuman));
    EXPECT_NE(hostBody->eWeaponStatus, 2);
    // Within reach, but player 3 took it this tick: refused too.
    g_sent.clear();
    // Now 1 m from the host at 20 m, but isDelete is still 1 from player 3's pickup, so it is
    // refused the same way.
    PlacePickup(pickup, 19 * M);
    Receive(0, Message(rqpu).Put(16, 0));
    ASSERT_EQ(Destinations(), (std::vector<int32_t>{0}));
    EXPECT_EQ(I32(g_sent[0].abMessage, 12), -1);
    // A pickup still there within reach: his own request is granted on his body at once.
    g_sent.clear();
    // With isDelete cleared the pickup counts as lying there again; the host's grant is applied on
    // his body at once and its messages go to players 3 and 4 only.
    GunPickup_Get(pickup)->isDelete = 0;
    Receive(0, Message(rqpu).Put(16, 0));
    EXPECT_EQ(hostBody->eWeaponStatus, 2);
    EXPECT_EQ(Destinations(), (std::vector<int32_t>{3, 4, 3, 4}));

}

// ---- Bomb ----

// A 4 m bomb area around (10, 0) metres, active, under level task id 950
// (951 names a task of another kind), the C4 weapon and the level's dynamic branch.
QTask* NewBombArea(vaq2test::WeaponDefs& defs, QTask* root) {
    // The C4 weapon takes id 5 after the five SetUp weapons. The dynamic branch is made under root
    // before the area.
    MakeWeapon(defs, "WEAPON_ID_C4BOMB", WEAPONTYPE_C4BOMB, WEAPONCATEGORY_C4, 1, 0.0f);
    QTask_NewFn(root, Level_GetDynamicQTaskType(), nullptr);
    QTask* area = QTask_NewFn(root, C4BombArea_GetQTaskType(), nullptr);
    C4BombArea_Get(area)->vPosition = Real64x3{10 * M, 0, 0};
    C4BombArea_Get(area)->vDimensions = Real32x3{4 * M, 4 * M, 4 * M};
    // 0 tells the update event the level is not loading, so the area works out its internal data
    // from the position and dimensions just set.
    int32_t notLoading = 0;
    QTask_TriggerQTaskEvent(area, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    C4BombArea_Get(area)->isActive = 1;
    // 950 names the area and 951 names root, a task of another kind; the refusal rows use both.
    Level_DefineQTaskID(950, area);
    Level_DefineQTaskID(951, root);
    return area;
}

// The fuse floats at bytes 8, 12, 16 and 20 arrive as 99, 999, 11 and 500 and leave as 2.5, 45, 11
// and 7: the tool's arming time, the server's bomb time, the sender's value kept, and the tool's
// explosion radius.
TEST_F(ServerRelayTest, BombCarriesTheServersFuse) {
    QTask* area = NewBombArea(*defs_, ptRoot_);
    AddClient(0, 0, CLIENT_FLAG_LOCAL);
    NetworkClient* planter = AddPlayer(3, 10.5, 0.5);
    planter->nTeam = NetMission_GetAttackingTeam();
    Weapon_EnableWeaponType(Human_Get(QReference_GetQTask(planter->ptHuman))->ptWeapon, "WEAPON_ID_C4BOMB", 1);
    AddClient(4, 1);
    // 45 is the bomb time the relay carries; at 30 ticks a second the planted bomb explodes after
    // 1350 ticks.
    ServerConfig_tServerConfig.nBombTime = 45;
    QTask* tool = QTask_NewFn(ptRoot_, C4Bomb_GetQTaskType(), nullptr);
    C4Bomb_Get(tool)->fTimeBeforeArming = 2.5f;
    C4Bomb_Get(tool)->fEffectiveRange = 4.0f;
    C4Bomb_Get(tool)->fExplosionRadius = 7.0f;
    Message bomb("BOMB", 132);
    bomb.Real(8, 99.0f).Real(12, 999.0f).Real(16, 11.0f).Real(20, 500.0f).Put(24, 3).Put(28, 950);
    bomb.Real64(68, 10.5 * M).Real64(76, 1.0 * M).Real64(84, 0.0);
    // A client's 500 m falloff is relayed as the server's.
    g_sent.clear();
    Receive(3, bomb);
    // Relayed under the planter's id 3, unlike weapon events, which carry 0.
    ASSERT_EQ(Destinations(), (std::vector<int32_t>{3, 4}));
    for (const Sent& s : g_sent) {
        EXPECT_EQ(s.nSender, 3);
        ASSERT_EQ(s.abMessage.size(), 132u);
        const float fuse[4] = {2.5f, 45.0f, 11.0f, 7.0f};
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(F32(s.abMessage, size_t(8 + 4 * i)), fuse[i]) << i;
        // Only the fuse is replaced: every byte from 24 to the end matches what the planter sent.
        EXPECT_TRUE(std::equal(s.abMessage.begin() + 24, s.abMessage.end(), bomb.b.begin() + 24));
    }
    // The server plants with its own fuse too.
    QTask* planted = C4BombArea_GetBomb(area);
    ASSERT_NE(planted, nullptr);
    // 2.5 s of arming at 30 ticks a second gives 75 ticks; the radius comes from the tool's
    // effective range of 4 and the falloff from its explosion radius of 7.
    EXPECT_EQ(Bomb_Get(planted)->nArmTicks, 75);
    EXPECT_EQ(Bomb_Get(planted)->nExplodeTicks, 45 * 30);
    EXPECT_EQ(ExplodeObject_Get(planted)->fRadius, 4.0f);
    EXPECT_EQ(ExplodeObject_Get(planted)->fFalloff, 7.0f);

    // Without a tool the server's defaults stand in.
    C4BombArea_Get(area)->isBombPlanted = 0;
    QTask_Delete(planted);
    QTask_Delete(tool);
    ASSERT_EQ(C4Bomb_GetQTask(), nullptr);
    // The planter is given C4 again before he plants once more.
    Weapon_EnableWeaponType(Human_Get(QReference_GetQTask(planter->ptHuman))->ptWeapon, "WEAPON_ID_C4BOMB", 1);
    g_sent.clear();
    Receive(3, bomb);
    ASSERT_EQ(g_sent.size(), 2u);
    // Without a tool, byte 8 carries 0 and byte 20 carries 3.0.
    EXPECT_EQ(F32(g_sent[0].abMessage, 8), 0.0f);
    EXPECT_EQ(F32(g_sent[0].abMessage, 20), 3.0f);
}

// Each row restores a legal plant (attacker, C4 in hand, alive, at (10.5, 0.5), area active) and
// then breaks one thing, so every refusal has a single cause.
TEST_F(ServerRelayTest, BombThatTheGameDoesNotAllowIsRefused) {
    QTask* area = NewBombArea(*defs_, ptRoot_);
    AddClient(0, 0, CLIENT_FLAG_LOCAL);
    const int32_t attackers = NetMission_GetAttackingTeam(), defenders = NetMission_GetDefendingTeam();
    NetworkClient* planter = AddPlayer(3, 10.5, 0.5);
    NetworkClient* defender = AddPlayer(4, 10.5, 0.0);
    planter->nTeam = attackers;
    defender->nTeam = defenders;
    auto inventory = [](NetworkClient* c) { return Human_Get(QReference_GetQTask(c->ptHuman))->ptWeapon; };
    auto body = [](NetworkClient* c) { return Human_Get(QReference_GetQTask(c->ptHuman)); };
    // Byte 24 = 3 asks for a plant, byte 28 names the area, the model name starts at byte 36, and
    // the plant point lies at bytes 68, 76 and 84 as doubles in world units.
    auto plant = [](double x, double y) {
        Message m("BOMB", 132);
        m.Put(24, 3).Put(28, 950).Real64(68, x * M).Real64(76, y * M).Real64(84, 0.0);
        return m.Text(36, "136_01_1");
    };
    Message defuse("BOMB", 132);
    // Byte 24 = 4 asks for a defuse of the bomb in area 950.
    defuse.Put(24, 4).Put(28, 950).Put(32, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char* name;
        std::function<void()> prepare;
        int32_t sender;
        Message message;
    };
    // The 4 m box spans x from 8 to 12 m; the "outside" row stands at 13.1 m, 1.1 m past its edge.
    const Row rows[] = {
        {"wrong team", [&] { planter->nTeam = defenders; }, 3, plant(10.5, 0.5)},
        {"no C4", [&] { Weapon_DisableWeaponType(inventory(planter), "WEAPON_ID_C4BOMB", 1); }, 3, plant(10.5, 0.5)},
        {"dead sender", [&] { body(planter)->isDead = 1; }, 3, plant(10.5, 0.5)},
        {"outside the area", [&] { body(planter)->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition.x = 13.1 * M; },
         3, plant(12.5, 0.5)},
        {"inactive area", [&] { C4BombArea_Get(area)->isActive = 0; }, 3, plant(10.5, 0.5)},
        {"plant 20 m away", [] {}, 3, plant(10.5, 20.5)},
        {"NaN position", [] {}, 3, plant(nan, 0.5)},
        {"defuse of no bomb", [] {}, 4, defuse},
    };
    for (const Row& row : rows) {
        planter->nTeam = attackers;
        Weapon_EnableWeaponType(inventory(planter), "WEAPON_ID_C4BOMB", 1);
        body(planter)->isDead = 0;
        body(planter)->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = Real64x3{10.5 * M, 0.5 * M, 0.0};
        C4BombArea_Get(area)->isActive = 1;
        row.prepare();
        g_sent.clear();
        const int32_t refused = Server_GetRefusedMessages();
        Receive(row.sender, row.message);
        EXPECT_TRUE(g_sent.empty()) << row.name;
        EXPECT_EQ(Server_GetRefusedMessages(), refused + 1) << row.name;
        EXPECT_EQ(C4BombArea_GetBomb(area), nullptr) << row.name;
    }
    // Standing just outside the box but within 1 m of it still plants, at the box's edge.
    body(planter)->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = Real64x3{12.9 * M, 0.5 * M, 0.0};
    Receive(3, plant(11.9, 0.5));
    ASSERT_NE(C4BombArea_GetBomb(area), nullptr) << (g_log.empty() ? "" : g_log.back());
    const int32_t refused = Server_GetRefusedMessages();
    // A second plant in an area that already holds a bomb is refused and counted.
    Receive(3, plant(11.9, 0.5));
    EXPECT_EQ(Server_GetRefusedMessages(), refused + 1) << "a second plant";

    // A defender 3 m from the bomb defuses it; one further away does not.
    body(defender)->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = Real64x3{11.9 * M, 3.6 * M, 0.0};
    g_sent.clear();
    Receive(4, defuse);
    EXPECT_TRUE(g_sent.empty()) << "defuse far from the bomb";
    EXPECT_EQ(C4BombArea_Get(area)->isDisarmed, 0);
    body(defender)->tBoneDynCubeObj.tModelObj.tDynCubeObj.tQObj.vPosition = Real64x3{11.9 * M, 3.4 * M, 0.0};
    Receive(4, defuse);
    EXPECT_FALSE(g_sent.empty());
    EXPECT_EQ(C4BombArea_Get(area)->isDisarmed, 1);
    // 951 names a task of another kind and 3999 names no task: both are refused and counted.
    for (const int32_t wrong : {951, 3999}) {
        g_sent.clear();
        const int32_t before = Server_GetRefusedMessages();
        Receive(3, Message(plant(10.5, 0.5)).Put(28, wrong));
        EXPECT_TRUE(g_sent.empty()) << wrong;
        EXPECT_EQ(Server_GetRefusedMessages(), before + 1) << wrong;
    }
}

// All 32 bytes of the name field from byte 36 are 'x' with no terminator; the stored name keeps
// C4BOMB_NAME_SIZE - 1 of them, so it never runs past its field.
TEST_F(ServerRelayTest, AnUnterminatedBombModelNameIsReadWithinItsField) {
    QTask* area = NewBombArea(*defs_, ptRoot_);
    AddClient(0, 0, CLIENT_FLAG_LOCAL);
    NetworkClient* planter = AddPlayer(3, 10.5, 0.5);
    planter->nTeam = NetMission_GetAttackingTeam();
    Weapon_EnableWeaponType(Human_Get(QReference_GetQTask(planter->ptHuman))->ptWeapon, "WEAPON_ID_C4BOMB", 1);
    Message bomb("BOMB", 132);
    bomb.Put(24, 3).Put(28, 950).Real64(68, 10.5 * M).Real64(76, 0.5 * M).Real64(84, 0.0);
    std::memset(bomb.b.data() + 36, 'x', 32);
    Receive(3, bomb);
    ASSERT_NE(C4BombArea_GetBomb(area), nullptr);
    EXPECT_EQ(std::string(C4BombArea_GetBombContext(area)->zModel), std::string(C4BOMB_NAME_SIZE - 1, 'x'));
}

// ---- Drop requests ----

TEST_F(ServerRelayTest, DropRequestDropsTheWeaponForEverybody) {
    // The drop itself is sent by the session manager, not through the handlers.
    Server_SetSendObserver(nullptr);
    // The drop is sent by the session manager, so its observer records it.
    NetManager_SetSendObserver(ObserveSend);
    AddClient(0, 0, CLIENT_FLAG_LOCAL);
    NetworkClient* a = AddPlayer(3, 0, 0);
    AddPlayer(4, 0, 5);
    QTask* body = QReference_GetQTask(a->ptHuman);
    WeaponHandler* inventory = Weapon_New(body);
    ASSERT_NE(inventory, nullptr);
    Human_Get(body)->ptWeapon = inventory;
    Weapon_EnableWeaponType(inventory, "WEAPON_ID_RIFLE", 1);
    Message rqdr("RQDR", 72);
    // Byte 48 names weapon 0, the rifle; byte 68 the dropping player 3.
    rqdr.Put(48, 0).Put(68, 3);

    Receive(3, rqdr);
    EXPECT_EQ(Destinations(), (std::vector<int32_t>{3, 4}));
    for (const Sent& s : g_sent) {
        EXPECT_EQ(s.nSender, 0);
        ASSERT_EQ(s.abMessage.size(), 72u);
        EXPECT_EQ(I32(s.abMessage, 0), NetManager_Code("DROP"));
        EXPECT_EQ(I32(s.abMessage, 48), 0);
        EXPECT_EQ(I32(s.abMessage, 68), 3);
    }
    // The rifle is gone from player 3's own handler as well as announced.
    EXPECT_EQ(Weapon_IsWeaponSelectable(inventory, rifle_), 0);

    // Refusals: a weapon he no longer has, a weapon of no type, another
    // player's weapon, and a request of nobody's.
    g_sent.clear();
    g_log.clear();
    // A second request for the same rifle: he no longer holds it, so only the log line comes.
    Receive(3, rqdr);
    EXPECT_TRUE(Logged("NetManager_DropWeapon: Player[3] trying to drop weapon[WEAPON_ID_RIFLE], which he does not have\n"));
    // Weapon 99 has no type, so the log prints "?" in place of its name.
    Receive(3, Message(rqdr).Put(48, 99));
    EXPECT_TRUE(Logged("NetManager_DropWeapon: Player[3] trying to drop weapon[?], which he does not have\n"));
    const int32_t refused = Server_GetRefusedMessages();
    // Sender 4 asks to drop player 3's weapon: refused and counted.
    Receive(4, rqdr);
    EXPECT_EQ(Server_GetRefusedMessages(), refused + 1);
    g_log.clear();
    // Sender 9 names himself but has no record: no log line and no message.
    Receive(9, Message(rqdr).Put(68, 9));
    EXPECT_TRUE(g_log.empty());
    EXPECT_TRUE(g_sent.empty());
}

// ---- Kills and chat ----

TEST_F(ServerRelayTest, TeamKillRaisesTheKillersNextSpawnPrice) {
    // The price and the timer feed Client_CostToSpawn; a timer this long keeps the price from
    // falling while the test runs.
    NetManager_GetActiveSettngs()->nSpawnCost = 500;
    NetManager_GetActiveSettngs()->nSpawnTimer = 100000;  // the price stays whole during the test
    NetworkClient* killer = AddClient(3, 0);
    NetworkClient* victim = AddClient(4, 0);
    NetworkClient* mate = AddClient(5, 0);
    killer->nMoney = 5000;
    victim->nMoney = 0;
    Message kill("KILL", 32);
    // Byte 8 is the killer 3, byte 12 the victim 4 of the same team, byte 16 is 16 and byte 24 is
    // -1.
    kill.Put(8, 3).Put(12, 4).Put(16, 16).Put(24, -1);
    Receive(0, kill);
    // The team kill costs the killer: 5000 becomes 1000 and his frags go to -1, while the victim's
    // 0 becomes 1000.
    EXPECT_EQ(killer->nMoney, 1000);
    EXPECT_EQ(killer->tStats.nFrags, -1);
    EXPECT_EQ(victim->nMoney, 1000);
    // Both die now: the team killer pays twice the price of a clean mate.
    for (NetworkClient* c : {killer, mate}) {
        c->tStats.nDeaths = 1;
        c->nDeathTime = NetManager_GetTimer();
    }
    const int32_t clean = Client_CostToSpawn(mate);
    ASSERT_GT(clean, 0);
    EXPECT_EQ(Client_CostToSpawn(killer), 2 * clean);
}

// Every death reaches the server's log with the names of both players and
// the weapon, whether a player killed it, it was his own or nobody's.
TEST_F(ServerRelayTest, KillsAreLoggedWithTheNamesOfKillerAndVictim) {
    // Bodiless records are enough: a kill updates the counts and the log without a body.
    NetworkClient* killer = AddClient(3, 0);
    NetworkClient* victim = AddClient(4, 1);
    std::snprintf(killer->zName, sizeof killer->zName, "Alpha");
    std::snprintf(victim->zName, sizeof victim->zName, "Bravo");
    const struct {
        const char* name;
        int32_t attacker;
        int32_t weapon;
        std::string logged;
    } rows[] = {
        {"by a player", 3, rifle_->iWeaponID, "Server: Kill [3][Alpha] killed [4][Bravo] [WEAPON_ID_RIFLE]\n"},
        {"his own", 4, -1, "Server: Kill [4][Bravo] died\n"},
        {"nobody's", -1, -1, "Server: Kill [4][Bravo] died\n"},
    };
    // Each row's KILL comes from the server's own id 0. An attacker of -1 or the victim himself
    // gives the "died" line with no weapon.
    for (const auto& row : rows) {
        g_log.clear();
        Message kill("KILL", 32);
        kill.Put(8, row.attacker).Put(12, 4).Put(16, 16).Put(24, row.weapon);
        Receive(0, kill);
        EXPECT_TRUE(Logged(row.logged)) << row.name;
    }
    // Only the first row credits player 3; player 4 dies in all three rows, so his deaths reach 3.
    EXPECT_EQ(killer->tStats.nFrags, 1);
    EXPECT_EQ(victim->tStats.nDeaths, 3);
}

TEST_F(ServerRelayTest, EmptyChatLineForEverybodyReachesAllButItsSender) {
    AddClient(3);
    AddClient(4, 1);
    AddClient(5);
    // 272 bytes all zero but for -1 at byte 264, which sends it to everybody; an empty line is
    // still relayed.
    Message chat("CHAT", 272);
    chat.Put(264, -1);
    Receive(4, chat);
    EXPECT_EQ(Destinations(), (std::vector<int32_t>{3, 5}));
    for (const Sent& s : g_sent) {
        EXPECT_EQ(s.nSender, 4);
        // Relayed as it came: same bytes, the sender's id 4 kept, and every client but the sender.
        EXPECT_EQ(s.abMessage, chat.b);
    }
}

// ---- Damage reported by a player ----

TEST_F(ServerRelayTest, ReportedDamageHurtsTheBodyAndItsFatalShareKillsOnce) {
    // Player 4 stands 50 m away and still receives the relayed damage: the damage relay goes to
    // all.
    AddPlayer(3, 0, 0);
    AddPlayer(4, 0, 50);
    Human* body = Human_Get(QReference_GetQTask(NetManager_GetClientFromNetworkID(3)->ptHuman));
    // With a maximum of 1.0 and every multiplier 1, reported damage adds up as sent: 0.4 then 0.7
    // makes 1.1, past the maximum.
    body->Damage.vMaxDamage = 1.0f;
    for (HumanDamagePart& p : body->Damage.atPart) p.vMultiplier = 1.0f;  // damage as reported
    auto fall = [](float damage, int32_t part = 16) {
        Message m("DAMG", 64);
        // Byte 8 the damage, byte 12 the body part 16, byte 16 = 2, the kind the KILL carries at
        // byte 20 for a fall, and bytes 20 and 24 = 3, the sender's own id.
        m.Real(8, damage).Put(12, part).Put(16, 2).Put(20, 3).Put(24, 3);
        return m;
    };
    auto kills = [] {
        std::vector<Sent> out;
        for (const Sent& s : g_sent)
            if (I32(s.abMessage, 0) == NetManager_Code("KILL")) out.push_back(s);
        return out;
    };

    // Mode 6 is the warm-up: the damage neither hurts nor is relayed. Mode 0 is restored before
    // the real steps.
    NetManager_SetMode(6);  // warm-up: nothing happens
    Receive(3, fall(5.0f));
    EXPECT_EQ(body->Damage.vDamage, 0.0f);
    EXPECT_TRUE(g_sent.empty());
    NetManager_SetMode(0);

    Receive(3, fall(0.4f));
    EXPECT_FLOAT_EQ(body->Damage.vDamage, 0.4f);
    EXPECT_EQ(Destinations(), (std::vector<int32_t>{3, 4}));  // relayed with its sender
    for (const Sent& s : g_sent) EXPECT_EQ(s.nSender, 3);
    EXPECT_TRUE(kills().empty());

    g_sent.clear();
    Receive(3, fall(0.7f));
    // 0.4 + 0.7 = 1.1 exceeds the maximum of 1.0, so the body dies and a single KILL goes to the
    // server's own id 0.
    EXPECT_EQ(body->isDead, 1);
    const std::vector<Sent> k = kills();
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(k[0].nDestination, 0);
    EXPECT_EQ(k[0].nSender, 0);
    EXPECT_EQ(I32(k[0].abMessage, 8), 3);   // his own attacker
    EXPECT_EQ(I32(k[0].abMessage, 12), 3);
    EXPECT_EQ(I32(k[0].abMessage, 16), 16);
    EXPECT_EQ(I32(k[0].abMessage, 20), 2);  // a fall
    EXPECT_EQ(I32(k[0].abMessage, 24), -1);
    EXPECT_EQ(k[0].abMessage[28], 0);

    g_sent.clear();
    // The damage is still relayed to both players, but no second KILL comes from an already dead
    // body.
    Receive(3, fall(0.5f));  // the dead body dies no second time
    EXPECT_TRUE(kills().empty());
    EXPECT_EQ(Destinations(), (std::vector<int32_t>{3, 4}));

    // Damage that heals, is no number or names no body part is dropped.
    const float before = body->Damage.vDamage;
    for (const Message& bad : {fall(-3.0f), fall(std::numeric_limits<float>::quiet_NaN()), fall(1.0f, 17)}) {
        g_sent.clear();
        const int32_t refused = Server_GetRefusedMessages();
        Receive(3, bad);
        EXPECT_TRUE(g_sent.empty());
        EXPECT_EQ(Server_GetRefusedMessages(), refused + 1);
    }
    EXPECT_EQ(body->Damage.vDamage, before);
}

// ---- Connection checks ----

TEST_F(ServerRelayTest, SilentPlayersLeaveOneByOneThroughTheLeaveMessage) {
    // The leave message is sent by the session manager, so its observer records it.
    Server_SetSendObserver(nullptr);
    NetManager_SetSendObserver(ObserveSend);
    NetManagerQTask* m = NetManager_GetManager();
    const int32_t now = Timer_Read();
    // The round started long ago, so no check waits for a new round to settle; players 4 and 5
    // last sent input 100000 timer units ago, player 3 just now.
    m->nRoundStart = now - 200000;
    m->nLastNetworkRun = now;  // the server itself was serviced just now
    AddClient(3)->nLastInputTime = now;
    AddClient(4)->nLastInputTime = now - 100000;
    AddClient(5)->nLastInputTime = now - 100000;
    // Each check removes one silent player only, 4 before 5, so the loop runs the check twice.
    for (const int32_t silent : {4, 5}) {
        g_sent.clear();
        ASSERT_EQ(Server_RunDisconnectCheck(), 1) << silent;
        // One leave message per check, to the server itself from its own id.
        ASSERT_EQ(g_sent.size(), 1u) << silent;
        const Sent depl = g_sent[0];
        EXPECT_EQ(depl.nDestination, 0);
        EXPECT_EQ(depl.nSender, 0);
        EXPECT_EQ(depl.isUnreliable, 0);
        ASSERT_EQ(depl.abMessage.size(), 16u);
        EXPECT_EQ(I32(depl.abMessage, 0), NetManager_Code("DEPL"));
        EXPECT_EQ(I32(depl.abMessage, 8), silent);
        EXPECT_EQ(I32(depl.abMessage, 12), 2);  // connection lost
        // Its arrival tells every player, the silent one too, and removes the record.
        g_sent.clear();
        // The DEPL just sent is delivered back to the server as it would arrive, and its handler
        // removes the record.
        Message leave(NetManager_Code("DEPL"), 16);
        std::copy(depl.abMessage.begin(), depl.abMessage.end(), leave.b.begin());
        Receive(0, leave);
        EXPECT_EQ(NetManager_GetClientFromNetworkID(silent), nullptr);
        // Player 4's leave still reaches 4 himself and player 5; by player 5's turn record 4 is
        // gone, so only 3 and 5 are told.
        EXPECT_EQ(Destinations(), silent == 4 ? (std::vector<int32_t>{3, 4, 5}) : (std::vector<int32_t>{3, 5}));
        for (const Sent& s : g_sent) {
            EXPECT_EQ(I32(s.abMessage, 8), silent);
            EXPECT_EQ(I32(s.abMessage, 12), 2);
        }
    }
    g_sent.clear();
    // Only player 3 remains and he is active: the check returns 0 and sends nothing.
    EXPECT_EQ(Server_RunDisconnectCheck(), 0);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_NE(NetManager_GetClientFromNetworkID(3), nullptr);
}

TEST_F(ServerRelayTest, BadConnectionIsWarnedThenRemoved) {
    Server_SetSendObserver(nullptr);
    NetManager_SetSendObserver(ObserveSend);
    NetManagerQTask* m = NetManager_GetManager();
    const int32_t now = Timer_Read();
    m->nRoundStart = now - 200000;
    NetworkClient* c = AddClient(3);
    // Created 200000 timer units ago, so the check no longer spares him as newly joined.
    c->nCreationTime = now - 200000;  // past the grace period
    // A low ping of 900 ms exceeds the 400 ms limit the warning names; the bandwidth of 300 is
    // then reduced.
    c->tStats.nPingHigh = 100;
    c->tStats.nPingLow = 900;
    c->tStats.nBandwidth = 300;
    NetworkServer* server = Server_GetServer();
    ASSERT_NE(server, nullptr);

    // The first failure gives one strike and returns 0: a warning chat and a lower bandwidth go to
    // player 3, but he stays.
    EXPECT_EQ(Server_RunBadConnectCheck(server), 0);
    EXPECT_EQ(c->nBadConnectionStrikes, 1);
    EXPECT_TRUE(Logged("Server reducing bandwidth for [3]\n"));
    EXPECT_LT(c->tStats.nBandwidth, 300);
    ASSERT_EQ(Destinations(), (std::vector<int32_t>{3, 3}));  // the warning, then the new bandwidth
    EXPECT_EQ(I32(g_sent[0].abMessage, 0), NetManager_Code("CHAT"));
    // The warning's text is read as a C string from byte 8 up to its first zero byte.
    const std::string warning(reinterpret_cast<const char*>(g_sent[0].abMessage.data() + 8));
    EXPECT_NE(warning.find("PING: 900ms>400ms"), std::string::npos) << warning;

    g_sent.clear();
    // The second failure in a row returns 1: after the warning, a DEPL with reason 2 goes to the
    // server's own id 0, which then removes him.
    EXPECT_EQ(Server_RunBadConnectCheck(server), 1);  // the second failure in a row
    ASSERT_EQ(Destinations(), (std::vector<int32_t>{3, 0}));  // the warning, then the leave message
    EXPECT_EQ(I32(g_sent[1].abMessage, 0), NetManager_Code("DEPL"));
    EXPECT_EQ(I32(g_sent[1].abMessage, 8), 3);
    EXPECT_EQ(I32(g_sent[1].abMessage, 12), 2);
}

// ---- Activations the server checks ----

class ServerActivationTest : public ServerRelayTest {
protected:
    // Activation state is reset before each test so an earlier test's start or pick cannot make a
    // row pass. The level flow's nTick is the clock the rows set.
    void SetUp() override {
        ServerRelayTest::SetUp();
        ObjectActivation_Reset();
        flow_ = reinterpret_cast<LevelFlow*>(QTask_NewFn(ptRoot_, LevelFlow_GetQTaskType(), nullptr));
    }
    // A terminal at (x, y) metres with the level id, hack time 4 s.
    QTask* NewTerminal(int32_t id, double x, double y) {
        // The terminal's position is set through its explode-object part, then the update event
        // runs with 0 for "not loading" so its internal data follows that position.
        QTask* t = QTask_NewFn(ptRoot_, Terminal_GetQTaskType(), nullptr);
        ExplodeObject_Get(t)->vPosition = Real64x3{x * M, y * M, 0.0};
        int32_t notLoading = 0;
        QTask_TriggerQTaskEvent(t, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
        Level_DefineQTaskID(id, t);
        return t;
    }
    // Byte 8 the activation kind, byte 12 the level id, byte 16 the client it names, byte 20
    // whether it starts (0) or finishes (1).
    static Message Acti(int32_t kind, int32_t levelID, int32_t a, int32_t b) {
        return Message("ACTI", 24).Put(8, kind).Put(12, levelID).Put(16, a).Put(20, b);
    }
    struct Row {
        const char* zName;
        int32_t nSender;
        int32_t nTick;
        Message m;
        bool isPassed;
    };
    // Each row's activation at its tick: a passed one reaches every client
    // (the sender included), a refused one nobody. The count refused.
    template <size_t N>
    int32_t ExpectRows(const Row (&rows)[N], const std::vector<int32_t>& everybody) {
        int32_t dropped = 0;
        for (const Row& row : rows) {
            g_sent.clear();
            flow_->nTick = row.nTick;
            // Each row against the checks, not against the sender's rate.
            ServerGuard_Reset();
            ReceivePacket(row.nSender, row.m);
            if (!row.isPassed) {
                ++dropped;
                EXPECT_TRUE(g_sent.empty()) << row.zName;
            } else {
                EXPECT_EQ(Destinations(), everybody) << row.zName;
            }
        }
        return dropped;
    }

    LevelFlow* flow_ = nullptr;
};

TEST_F(ServerActivationTest, APlayersActivationPassesOnlyWhatHeCouldHaveDone) {
    AddPlayer(3, 0, 0);
    AddClient(5);  // no body
    // Player 6 stands 0.5 m from the terminal but is dead; player 7 stands 9 m from it at (0, 10).
    Human_Get(QReference_GetQTask(AddPlayer(6, 0, 0.5)->ptHuman))->isDead = 1;
    AddPlayer(7, 0, 10);
    Terminal* terminal = Terminal_Get(NewTerminal(830, 0, 1));
    // Terminal 831 is exploded before any row, so a start on it is refused.
    ExplodeObject_Explode(NewTerminal(831, 1, 0));
    const int32_t wrongID = NetManager_GetDroppedMessages(NETMANAGER_DROP_ID);
    const int32_t refused = NetManager_GetDroppedMessages(NETMANAGER_DROP_ACTIVATION);
    // At 30 ticks a second, a start at tick 100 finished at 130 is 1 s, short of the 4 s hack; a
    // new start at 200 finished at 320 is 120 ticks, 4 s, and passes.
    const Row rows[] = {
        {"names another client", 3, 10, Acti(4, 830, 7, 0), false},
        {"a sender without a body", 5, 10, Acti(4, 830, 5, 0), false},
        {"a dead sender", 6, 10, Acti(4, 830, 6, 0), false},
        {"10 m away", 7, 10, Acti(4, 830, 7, 0), false},
        {"an exploded terminal", 3, 10, Acti(4, 831, 3, 0), false},
        {"a start from 1 m", 3, 100, Acti(4, 830, 3, 0), true},
        {"its finish 1 s later", 3, 130, Acti(4, 830, 3, 1), false},
        {"a give-up of his own start", 3, 135, Acti(0, 830, 3, 0), true},
        {"a give-up of nothing started", 3, 136, Acti(0, 830, 3, 0), false},
        {"a give-up without a body", 5, 140, Acti(0, 0, 5, 0), false},
        {"a new start", 3, 200, Acti(4, 830, 3, 0), true},
        {"its finish 4 s later", 3, 320, Acti(4, 830, 3, 1), true},
    };
    // All four records receive a passed activation, the bodiless 5 and the dead 6 too.
    const int32_t dropped = ExpectRows(rows, {3, 5, 6, 7});
    // Of the eight refused rows, only "names another client" counts as a wrong id; the other seven
    // count as refused activations, hence dropped - 1.
    EXPECT_EQ(NetManager_GetDroppedMessages(NETMANAGER_DROP_ID), wrongID + 1);
    EXPECT_EQ(NetManager_GetDroppedMessages(NETMANAGER_DROP_ACTIVATION), refused + dropped - 1);
    EXPECT_EQ(terminal->nHackRequest, 1) << "applied on the server";
    EXPECT_EQ(terminal->nClientID, 3);
}

TEST_F(ServerActivationTest, ADoorIsToggledOnlyAtRestAndALockedOneOnlyAfterItsPick) {
    AddPlayer(3, 0, 0);
    AddPlayer(7, 0, 10);
    // A door at (x, y) metres with its lock and pick flags set after the update event, so they are
    // not reset by it.
    auto newDoor = [this](int32_t id, double x, double y, uint8_t locked, uint8_t pickable) {
        QTask* t = QTask_NewFn(ptRoot_, Door_GetQTaskType(), nullptr);
        Door* d = Door_Get(t);
        d->vPositionStart = Real64x3{x * M, y * M, 0.0};
        int32_t notLoading = 0;
        QTask_TriggerQTaskEvent(t, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
        d->isLocked = locked;
        d->isPickable = pickable;
        Level_DefineQTaskID(id, t);
        return d;
    };
    // 850 is unlocked, 851 locked and not pickable, 852 locked and pickable, each 1 m from player
    // 3 at the origin.
    Door* open = newDoor(850, 0, 1, 0, 0);
    newDoor(851, 1, 0, 1, 0);
    Door* picked = newDoor(852, 0, -1, 1, 1);
    // The toggle at tick 20 sets the door moving, so another at tick 21 is refused. The pick
    // started at 100 passes at 205, 105 ticks or 3.5 s, but not at 130.
    const Row rows[] = {
        {"a toggle from 10 m", 7, 10, Acti(2, 850, 7, 1), false},
        {"a toggle of a locked door that cannot be picked", 3, 10, Acti(2, 851, 3, 1), false},
        {"a pick start of an unlocked door", 3, 10, Acti(2, 850, 3, 0), false},
        {"a pick start of a door that cannot be picked", 3, 10, Acti(2, 851, 3, 0), false},
        {"a toggle of a locked door never picked", 3, 10, Acti(2, 852, 3, 1), false},
        {"a toggle from 1 m", 3, 20, Acti(2, 850, 3, 1), true},
        {"another while it moves", 3, 21, Acti(2, 850, 3, 1), false},
        {"a pick start", 3, 100, Acti(2, 852, 3, 0), true},
        {"its finish 1 s later", 3, 130, Acti(2, 852, 3, 1), false},
        {"its finish 3.5 s after the start", 3, 205, Acti(2, 852, 3, 1), true},
    };
    ExpectRows(rows, {3, 7});
    EXPECT_EQ(open->isOpenDoor, 1) << "applied on the server";
    EXPECT_EQ(picked->isPicked, 1);
    EXPECT_EQ(picked->isOpenDoor, 1);
}

// Multiplayer mode is set first; the hacks then take effect in the terminal's own run.
TEST_F(ServerActivationTest, TeamTerminalsChangeHandsWithEachHackOfTheTeamTheyName) {
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    AddClient(3, 0);
    AddClient(4, 1);
    QTask* first = NewTerminal(840, 0, 0);
    QTask* second = NewTerminal(841, 5, 0);
    Terminal* t = Terminal_Get(first);
    // Changing team on a hack and the link to 841 make the second terminal follow the first.
    t->isChangeTeamWhenHacked = 1;
    t->nLink = 841;
    struct Step {
        int32_t nHacker;
        int32_t nTeam;  // afterwards
        bool isPulsed;
    };
    // Client 3 of team 0 hacks first: the terminal goes to team 1 and pulses. The same client
    // again leaves it at 1 without a pulse. Client 4 of team 1 then takes it to 0 with a pulse.
    for (const Step& s : {Step{3, 1, true}, Step{3, 1, false}, Step{4, 0, true}}) {
        Terminal_Hacked(first, s.nHacker);
        QTask_TriggerQTaskEventNoContext(first, QTASK_EVENT_RUN);
        EXPECT_EQ(t->nTeam, s.nTeam) << s.nHacker;
        EXPECT_EQ(t->isHackedThisTick != 0, s.isPulsed) << s.nHacker;
        EXPECT_EQ(Terminal_Get(second)->nTeam, s.nTeam) << "the link follows in the same run";
    }
    EXPECT_TRUE(Terminal_Get(second)->isHacked);
    // A hacker who has left: logged, nothing changes.
    Terminal_Hacked(first, 9);
    QTask_TriggerQTaskEventNoContext(first, QTASK_EVENT_RUN);
    EXPECT_EQ(t->nTeam, 0);
    EXPECT_FALSE(t->isHackedThisTick);
}

}  // namespace

// ---- Hits the server decides on remote bodies ----

class RemoteHitTest : public ServerRelayTest {
protected:
    // Hits here send through the session manager, so its observer is installed and the server's
    // removed. Team damage is saved, set to 0 and restored in TearDown before the base teardown.
    void SetUp() override {
        ServerRelayTest::SetUp();
        Server_SetSendObserver(nullptr);
        NetManager_SetSendObserver(ObserveSend);
        teamDamage_ = ServerConfig_tServerConfig.nTeamDamage;
        ServerConfig_tServerConfig.nTeamDamage = 0;
    }
    void TearDown() override {
        ServerConfig_tServerConfig.nTeamDamage = teamDamage_;
        ServerRelayTest::TearDown();
    }
    static QTask* Body(NetworkClient* c) { return QReference_GetQTask(c->ptHuman); }
    // A shot at the victim's body from the shooter's, with a fire source or as a stab.
    void Shoot(NetworkClient* shooter, NetworkClient* victim, float damage, bool isBullet = true) {
        hit_ = TraceLinesResult{};
        hit_.ptHitObject = Body(victim);
        hit_.isHit = 1;
        hit_.vHitPoint = Real64x3{0.5, 10.0 * M, 4096.0};
        // The fire source is only checked for being present: any non-null pointer makes the hit a
        // bullet.
        WeaponHitInfo info{&hit_, damage, Real32x3{0.0f, 1.0f, 0.0f}, shooter ? Body(shooter) : nullptr,
                           {rifle_, isBullet ? &source_ : nullptr}};
        QTask_TriggerQTaskEvent(Body(victim), GameFunctions_GetWeaponHitQTaskEvent(), &info);
    }
    // An explosion at the victim's feet, caused by owner (of ownerType).
    void Explode(NetworkClient* victim, QTask* owner, QTaskType ownerType, float damage, double distance = 0.0) {
        centre_ = *Human_GetPos(Body(victim));
        centre_.x += distance;
        ExplosionHitInfo info{nullptr, owner, int16_t(ownerType), &centre_, damage, 400.0f, 4096.0f, 90, nullptr, -1, 0};
        QTask_TriggerQTaskEvent(Body(victim), GameFunctions_GetExplosionHitQTaskEvent(), &info);
    }
    // Only sends whose first four bytes equal the code's number; the array reference accepts only
    // a four-letter literal.
    static std::vector<Sent> Of(const char (&code)[5]) {
        std::vector<Sent> out;
        for (const Sent& s : g_sent)
            if (I32(s.abMessage, 0) == NetManager_Code(code)) out.push_back(s);
        return out;
    }
    static std::vector<int32_t> DestinationsOf(const char (&code)[5]) {
        std::vector<int32_t> out;
        for (const Sent& s : Of(code)) out.push_back(s.nDestination);
        return out;
    }

    TraceLinesResult hit_{};
    Real64x3 centre_{};
    int32_t source_ = 0;  // a fire source: any object the shot came from
    int32_t teamDamage_ = 0;
};

// Both players stand on team 0: with team damage off the bullet neither hurts nor sends; with it
// on, DAMG goes to the victim 4 and then the shooter 3.
TEST_F(RemoteHitTest, ATeamMatesBulletCountsOnlyWithTeamDamage) {
    NetworkClient* shooter = AddPlayer(3, 0, 0);
    NetworkClient* victim = AddPlayer(4, 0, 10);
    for (int32_t teamDamage : {0, 1}) {
        SCOPED_TRACE(teamDamage);
        g_sent.clear();
        ServerConfig_tServerConfig.nTeamDamage = teamDamage;
        Shoot(shooter, victim, 0.1f);
        EXPECT_EQ(Human_GetDamage(Body(victim)) > 0.0f, teamDamage == 1);
        EXPECT_EQ(DestinationsOf("DAMG"), teamDamage ? (std::vector<int32_t>{4, 3}) : std::vector<int32_t>{});
    }
    // An enemy's stab counts whatever the setting; it is close combat.
    ServerConfig_tServerConfig.nTeamDamage = 0;
    // On team 1 the shooter is an enemy; the stab counts with team damage off, marked as close
    // combat at byte 16.
    shooter->nTeam = 1;
    g_sent.clear();
    Shoot(shooter, victim, 0.05f, false);
    ASSERT_EQ(Of("DAMG").size(), 2u);
    EXPECT_EQ(I32(Of("DAMG")[0].abMessage, 16), HUMANREMOTE_KIND_CLOSE_COMBAT);
}

TEST_F(RemoteHitTest, ABulletsDamageAndItsKillAreAnnouncedOnce) {
    NetworkClient* shooter = AddPlayer(3, 0, 0);
    shooter->nTeam = 1;
    NetworkClient* victim = AddPlayer(4, 0, 10);
    QTask* body = Body(victim);
    // Multipliers of 1 keep the reported damage at 0.25, as the expected message says.
    for (HumanDamagePart& p : Human_Get(body)->Damage.atPart) p.vMultiplier = 1.0f;  // damage as dealt
    Shoot(shooter, victim, 0.25f);
    const std::vector<Sent> damg = Of("DAMG");
    ASSERT_EQ(damg.size(), 2u);
    const int32_t part = I32(damg[0].abMessage, 12);
    // Byte 4 and the body part are copied from the sent message, so only the other fields are
    // compared: kind, victim 4, attacker 3, the hit point at 28, 36 and 44, and the direction at
    // 52 to 60.
    Message golden("DAMG", 64);
    golden.Put(4, I32(damg[0].abMessage, 4)).Real(8, 0.25f).Put(12, part).Put(16, HUMANREMOTE_KIND_BULLET);
    golden.Put(20, 4).Put(24, 3).Real64(28, 0.5).Real64(36, 10.0 * M).Real64(44, 4096.0);
    golden.Real(52, 0.0f).Real(56, 1.0f).Real(60, 0.0f);
    for (const Sent& s : damg) {
        EXPECT_EQ(s.abMessage, golden.b);
        EXPECT_EQ(s.nSender, 0);
        EXPECT_EQ(s.isUnreliable, 0);
    }
    EXPECT_GE(part, 0);
    EXPECT_LE(part, 16);
    EXPECT_TRUE(Of("KILL").empty());

    g_sent.clear();
    // 0.25 + 1.0 passes the victim's damage maximum, and the KILL goes to the server's own id 0
    // first.
    Shoot(shooter, victim, 1.0f);
    EXPECT_EQ(Human_IsDead(body), 1);
    const std::vector<Sent> kill = Of("KILL");
    ASSERT_GE(kill.size(), 1u);
    EXPECT_EQ(kill[0].nDestination, 0);
    Message goldenKill("KILL", 32);
    goldenKill.Put(4, I32(kill[0].abMessage, 4)).Put(8, 3).Put(12, 4).Put(16, I32(kill[0].abMessage, 16));
    goldenKill.Put(20, HUMANREMOTE_KIND_BULLET).Put(24, rifle_->iWeaponID);
    EXPECT_EQ(kill[0].abMessage, goldenKill.b);
    // The host's own server role takes it: it scores and forwards it.
    g_sent.clear();
    // The KILL is handed back to the server as from its own id 0: that credits one frag and one
    // death and forwards it to players 3 and 4.
    Message relayed("KILL", 32);
    relayed.b = kill[0].abMessage;
    Receive(0, relayed);
    EXPECT_EQ(shooter->tStats.nFrags, 1);
    EXPECT_EQ(victim->tStats.nDeaths, 1);
    EXPECT_EQ(DestinationsOf("KILL"), (std::vector<int32_t>{3, 4}));

    // The dead body takes no more hits.
    g_sent.clear();
    // The victim is dead: no damage and no second kill are sent, and deaths stay at 1.
    Shoot(shooter, victim, 1.0f);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(victim->tStats.nDeaths, 1);
}

TEST_F(RemoteHitTest, ExplosionsHurtTeamMatesAndAMineKillsAsAMine) {
    NetworkClient* thrower = AddPlayer(3, 0, 0);
    NetworkClient* victim = AddPlayer(4, 0, 10);
    QTask* body = Body(victim);
    // The thrower holds the grenade in hand, which is how the grenade's id comes to be named in
    // the explosion's KILL.
    Weapon_EnableWeaponType(Human_Get(Body(thrower))->ptWeapon, "WEAPON_ID_GRENADE", 1);
    Weapon_Activate(Human_Get(Body(thrower))->ptWeapon, "WEAPON_ID_GRENADE", 1);

    // Out of reach: nothing at all.
    Explode(victim, Body(thrower), HumanRemote_GetQTaskType(), 0.2f, 100.0 * M);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(Human_GetDamage(body), 0.0f);

    // A team mate's grenade hurts with team damage off; the damage goes to the victim alone.
    Explode(victim, Body(thrower), HumanRemote_GetQTaskType(), 0.1f);
    ASSERT_EQ(DestinationsOf("DAMG"), (std::vector<int32_t>{4}));
    const std::vector<uint8_t> m = Of("DAMG")[0].abMessage;
    EXPECT_FLOAT_EQ(F32(m, 8), 0.1f);
    EXPECT_EQ(I32(m, 12), 13);
    EXPECT_EQ(I32(m, 16), HUMANREMOTE_KIND_EXPLOSION);
    EXPECT_EQ(I32(m, 24), 3);
    EXPECT_EQ(Human_Get(body)->Damage.nLastPart, 13);
    EXPECT_TRUE(Of("KILL").empty());

    const struct {
        QTaskType owner;
        int32_t kind;
        int32_t weapon;
    } cases[] = {
        {Mine_GetQTaskType(), HUMANREMOTE_KIND_MINE, -1},
        {MineField_GetQTaskType(), HUMANREMOTE_KIND_MINE_FIELD, -1},
        {HumanRemote_GetQTaskType(), HUMANREMOTE_KIND_EXPLOSION, grenade_->iWeaponID},
    };
    // The body is revived each time, so a 5.0 blast kills it again. The DAMG kind is always
    // explosion; the KILL's kind tells mine, mine field and grenade apart, and only the grenade
    // names a weapon.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Human_Revive(body);
        g_sent.clear();
        Explode(victim, c.owner == HumanRemote_GetQTaskType() ? Body(thrower) : nullptr, c.owner, 5.0f);
        const std::vector<Sent> damg = Of("DAMG"), kill = Of("KILL");
        ASSERT_EQ(damg.size(), 1u);
        EXPECT_EQ(I32(damg[0].abMessage, 16), HUMANREMOTE_KIND_EXPLOSION);
        ASSERT_GE(kill.size(), 1u);
        EXPECT_EQ(kill[0].nDestination, 0);
        EXPECT_EQ(I32(kill[0].abMessage, 16), 13);
        EXPECT_EQ(I32(kill[0].abMessage, 20), c.kind);
        EXPECT_EQ(I32(kill[0].abMessage, 24), c.weapon);
    }
}

// Each cause of a death reaches the server's log and the feed as what it was,
// though the victim dies in his spawn area within his spawn protection: a
// player's bullet or grenade names him; a soldier's bullet, a gun no player
// holds, is kind 0; a fall kind 2; only a mine kind 4.
std::vector<std::string> g_feed;
// Records only the feed key; the player and text are left out.
void ObserveFeed(int32_t, const char* key, const char*) { g_feed.emplace_back(key); }

TEST_F(RemoteHitTest, EachCauseOfDeathIsLoggedAndShownAsWhatItWas) {
    NetworkClient* gunner = AddPlayer(3, 0, 0);
    NetworkClient* victim = AddPlayer(4, 0, 10);
    std::snprintf(gunner->zName, sizeof gunner->zName, "Gunner");
    std::snprintf(victim->zName, sizeof victim->zName, "Target");
    // The victim's record and body both belong to team 1, the team of the spawn area around him.
    victim->nTeam = 1;
    QTask* body = Body(victim);
    Human_Get(body)->eTeam = 1;
    WeaponHandler* gunnerWeapons = Human_Get(Body(gunner))->ptWeapon;
    Weapon_EnableWeaponType(gunnerWeapons, "WEAPON_ID_GRENADE", 1);
    Weapon_Activate(gunnerWeapons, "WEAPON_ID_GRENADE", 1);
    // A body that no player owns: the sample mission's soldier.
    QTask* soldier = QTask_NewFn(ptRoot_, HumanRemote_GetQTaskType(), nullptr);
    // The victim's side defends: its spawn area around him counts.
    QTask* mission = QTask_NewFn(ptRoot_, NetMission_GetQTaskType(), nullptr);
    QTask* objective = QTask_NewFn(mission, NetObjective_GetQTaskType(), nullptr);
    // The objective's team is 0 and the area's 1, so the victim stands in his own side's spawn
    // area.
    reinterpret_cast<NetObjective*>(objective)->nTeam = 0;
    auto* area = reinterpret_cast<SpawnArea*>(QTask_NewFn(objective, SpawnArea_GetQTaskType(), nullptr));
    area->vDimensions = Real32x3{float(10 * M), float(10 * M), float(10 * M)};
    area->nTeam = 1;
    area->vPosition = *Human_GetPos(body);
    QTask_TriggerQTaskEvent(&area->tQTask, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
    ASSERT_TRUE(Human_isInsideSpawnArea(body));
    Client_SetMessageObserver(ObserveFeed);

    // A fall as the victim's own client reports it: a DAMG of kind fall naming him as both sides,
    // 5.0 at part 13.
    const auto fall = [&] {
        Message damage("DAMG", HUMANREMOTE_DAMG_SIZE);
        HumanRemote_WriteDamageMessage(damage.b.data(), 0, 5.0f, 13, HUMANREMOTE_KIND_FALL, 4, 4, nullptr, nullptr);
        Receive(4, damage);
    };
    // Spawn protection is 300 ticks in every row but the grenade's; only the player's bullet marks
    // a spawn kill. The soldier, mines and fall leave it 0 despite the protection.
    const struct {
        const char* name;
        std::function<void()> cause;
        int32_t protection;  // ticks left
        int32_t kind, attacker, weapon;
        uint8_t isSpawnKill;
        std::string logged;
        const char* feedKey;
    } rows[] = {
        {"a player's bullet", [&] { Shoot(gunner, victim, 5.0f); }, 300, HUMANREMOTE_KIND_BULLET, 3,
         rifle_->iWeaponID, 1, "Server: Kill [3][Gunner] killed [4][Target] [WEAPON_ID_RIFLE]\n", "mp/spawnkilled"},
        {"a player's grenade", [&] { Explode(victim, Body(gunner), HumanRemote_GetQTaskType(), 5.0f); }, 0,
         HUMANREMOTE_KIND_EXPLOSION, 3, grenade_->iWeaponID, 0,
         "Server: Kill [3][Gunner] killed [4][Target] [WEAPON_ID_GRENADE]\n", "mp/was_blown"},
        {"a soldier's bullet", [&] {
             hit_ = TraceLinesResult{};
             hit_.ptHitObject = body;
             hit_.isHit = 1;
             hit_.vHitPoint = *Human_GetPos(body);
             WeaponHitInfo info{&hit_, 5.0f, Real32x3{0.0f, 1.0f, 0.0f}, soldier, {rifle_, &source_}};
             QTask_TriggerQTaskEvent(body, GameFunctions_GetWeaponHitQTaskEvent(), &info);
         }, 300, HUMANREMOTE_KIND_BULLET, -1, -1, 0, "Server: Kill [4][Target] died\n", "mp/sentrygun"},
        {"a mine", [&] { Explode(victim, nullptr, Mine_GetQTaskType(), 5.0f); }, 300, HUMANREMOTE_KIND_MINE, -1, -1,
         0, "Server: Kill [4][Target] died\n", "mp/mine"},
        {"a mine field", [&] { Explode(victim, nullptr, MineField_GetQTaskType(), 5.0f); }, 300,
         HUMANREMOTE_KIND_MINE_FIELD, -1, -1, 0, "Server: Kill [4][Target] died\n", "mp/mine"},
        {"a fall", fall, 300, HUMANREMOTE_KIND_FALL, 4, -1, 0, "Server: Kill [4][Target] died\n", "mp/felldeath"},
    };
    // Each row revives the body, sets its protection and clears the records, so each kill is
    // judged alone.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Human_Revive(body);
        victim->nSpawnProtectionTicks = row.protection;
        g_sent.clear();
        g_log.clear();
        g_feed.clear();
        row.cause();
        const std::vector<Sent> kill = Of("KILL");
        ASSERT_EQ(kill.size(), 1u);
        EXPECT_EQ(kill[0].nDestination, 0);
        const std::vector<uint8_t>& m = kill[0].abMessage;
        EXPECT_EQ(I32(m, 8), row.attacker);
        EXPECT_EQ(I32(m, 12), 4);
        EXPECT_EQ(I32(m, 20), row.kind);
        EXPECT_EQ(I32(m, 24), row.weapon);
        EXPECT_EQ(m[28], row.isSpawnKill);
        // The server's own role takes it: its log and its feed.
        Message relayed("KILL", 32);
        relayed.b = m;
        Receive(0, relayed);
        EXPECT_TRUE(Logged(row.logged));
        EXPECT_EQ(g_feed, std::vector<std::string>{row.feedKey});
    }
    Client_SetMessageObserver(nullptr);
}

TEST_F(RemoteHitTest, AHitOnAClientsCopyChangesNothing) {
    NetworkClient* shooter = AddPlayer(3, 0, 0);
    shooter->nTeam = 1;
    NetworkClient* victim = AddPlayer(4, 0, 10);
    // With local id 3 this process acts as a client: neither a bullet nor a mine changes the
    // victim or sends.
    NetManager_SetLocalNetworkID(3);
    Shoot(shooter, victim, 5.0f);
    Explode(victim, nullptr, Mine_GetQTaskType(), 5.0f);
    NetManager_SetLocalNetworkID(0);
    EXPECT_EQ(Human_GetDamage(Body(victim)), 0.0f);
    EXPECT_TRUE(g_sent.empty());
    // Nor does one on a body out of the world.
    World_RemoveDynCubeObj(ptWorld_, Body(victim));
    Shoot(shooter, victim, 5.0f);
    EXPECT_TRUE(g_sent.empty());
}

TEST_F(ServerRelayTest, APlayersSuicideKillsHisBodyOnceAndCountsOnce) {
    NetworkClient* c = AddPlayer(4, 0, 10);
    AddPlayer(5, 0, 20);
    Message kill("KILL", 32);
    // Sender 4 names himself as attacker and victim: part 13, kind 0, no weapon.
    kill.Put(8, 4).Put(12, 4).Put(16, 13).Put(20, 0).Put(24, -1);
    Receive(4, kill);
    EXPECT_EQ(Human_IsDead(QReference_GetQTask(c->ptHuman)), 1);
    EXPECT_EQ(c->tStats.nDeaths, 1);
    g_sent.clear();
    // The same suicide again: the body is already dead, so deaths stay 1 and nothing is sent.
    Receive(4, kill);
    EXPECT_EQ(c->tStats.nDeaths, 1);
    EXPECT_TRUE(g_sent.empty());
}

// ---- The server checks each weapon event against its sender's body ----

namespace {

// The handlers below are plain function pointers without context of their own, so what they use
// and count lives in these globals, reset in SetUp.
QTaskType g_authorityShot = QTASK_TYPE_UNDEFINED;
AmmoType* g_authorityAmmo = nullptr;
int32_t g_authorityShots = 0;
int32_t g_authorityDelay = 0;

// Creates the slot's parameters as a task of the test type under the given parent.
void* AuthorityCreateParameters(QTask*, void* context) {
    auto* c = static_cast<WeaponTypeCreateParametersContext*>(context);
    c->ptCreated = QTask_NewFn(c->ptParent, g_authorityShot, nullptr);
    return nullptr;
}
// One round per shot, one bullet per round, 30 rounds a clip, of the ammo SetUp registers.
void* AuthorityAmmoInfo(QTask*, void* context) {
    auto* e = static_cast<WeaponTypeAmmoInfoEntry*>(context);
    e->ptAmmoType = g_authorityAmmo;
    e->nRoundsPerShot = 1;
    e->nBulletsPerRound = 1;
    e->nRoundsPerClip = 30;
    return nullptr;
}
// Each fire the server's weapon makes counts once and uses one round; the delay sets the ticks
// before the next shot can fire.
void* AuthorityFire(QTask*, void* context) {
    auto* c = static_cast<WeaponFireContext*>(context);
    ++g_authorityShots;
    c->nRoundsUsed = 1;
    c->nDelayTicks = g_authorityDelay;
    return nullptr;
}

// A pistol whose slot 0 counts its shots and whose slot 1 is a scope.
class ServerAuthorityTest : public ServerRelayTest {
protected:
    // The type derives from the fire type, so the weapon code treats it as one, with its three
    // handlers linked before any weapon uses it.
    void SetUp() override {
        ServerRelayTest::SetUp();
        g_authorityShot = QTask_NewQTaskType("TestAuthorityShot", sizeof(QTask), FireType_GetQTaskType(), 0);
        QTask_LinkQTaskEventHandlerFn(g_authorityShot, WeaponType_GetCreateParametersQTaskEvent(),
                                      AuthorityCreateParameters);
        QTask_LinkQTaskEventHandlerFn(g_authorityShot, WeaponType_GetGetAmmoInfoQTaskEvent(), AuthorityAmmoInfo);
        QTask_LinkQTaskEventHandlerFn(g_authorityShot, Weapon_GetFireQTaskEvent(), AuthorityFire);
        g_authorityShots = 0;
        g_authorityDelay = 0;
        g_authorityAmmo = defs_->AddAmmo("AMMO_TEST", 10, 30, "");
        // The sixth weapon, with its slot 0 firing through the test type without a forced reload,
        // and its slot 1 a scope.
        shot_ = MakeWeapon(*defs_, "WEAPON_ID_SHOT", WEAPONTYPE_PISTOL, WEAPONCATEGORY_SIDEARM, 1, 50.0f);
        vaq2test::WeaponDefs::SetInt(&shot_->tQTask, "Primary Fire TaskType", g_authorityShot);
        vaq2test::WeaponDefs::SetFlag(&shot_->tQTask, "Primary Force Reload", false);
        vaq2test::WeaponDefs::SetInt(&shot_->tQTask, "Secondary Fire TaskType", Zoom_GetQTaskType());
        // Update applies the parameters just set, creating the slots' parameter tasks; the scope
        // can be read only after it.
        vaq2test::WeaponDefs::Update(&shot_->tQTask);
        // A scope with an overlay puts the view in zoom mode.
        auto* scope = reinterpret_cast<Zoom*>(QReference_GetQTask(shot_->atSlot[1].ptParameters));
        ASSERT_NE(scope, nullptr);
        // An overlay set and in use puts the view in zoom mode when the scope is toggled.
        scope->eOverlayType = scope->eOverlayInUse = QTask_GetBaseQTaskType();
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        // The weapon handlers are set up again for multiplayer; TearDown does the same for single
        // player before the base teardown.
        Weapon_InitHandlers();
        shooter_ = AddPlayer(3, 0, 0);
        AddPlayer(4, 0, 10);
    }
    void TearDown() override {
        GameState_SetGameMode(GAME_GAMEMODE_SINGLEPLAYER);
        Weapon_InitHandlers();
        ServerRelayTest::TearDown();
        // The type is deleted only after the base teardown has deleted root, so no task of it is
        // left.
        QTask_DeleteQTaskType(g_authorityShot);
        g_authorityAmmo = nullptr;
    }
    QTask* Body() const { return QReference_GetQTask(shooter_->ptHuman); }
    WeaponHandler* Weapons() const { return Human_Get(Body())->ptWeapon; }
    // The shooter holds the pistol, loaded, in hand.
    void Hold() {
        WeaponHandler* h = Weapons();
        Weapon_EnableWeaponType(h, shot_->zWeaponID, 1);
        Weapon_Activate(h, shot_->zWeaponID, 1);
        Weapon_GetCurrentWeaponTypeItem(h)->anClip[0] = 30;
    }
    // A shot from the shooter's eye along his view.
    Message Shot(int32_t slot = 0) const { return Fire(3, shot_->iWeaponID, slot); }

    WeaponType* shot_ = nullptr;
    NetworkClient* shooter_ = nullptr;
};

// Deliver keeps Arm out of each row, so the state set up stays as it is; the first shot shows that
// a legal one fires and reaches player 4.
TEST_F(ServerAuthorityTest, WhatTheSendersBodyCouldNotDoIsNeitherAppliedNorRelayed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Hold();
    g_sent.clear();
    Deliver(3, Shot());
    EXPECT_EQ(g_authorityShots, 1) << "a shot from the eye along the view is applied";
    EXPECT_EQ(Destinations(), (std::vector<int32_t>{4})) << "and relayed";

    // weapon id 150 names no type, slot 2 no slot; an origin of 1000 is 10 m from the eye; an
    // angle of pi at byte 44 points backwards; byte 25 carries fire mode 3; the activation name
    // fills its field with no terminator.
    const struct {
        const char* name;
        std::function<void()> state;
        Message m;
    } rows[] = {
        {"weapon id 150", nullptr, Shot().Byte(20, 150)},
        {"a weapon not carried", [this] { Weapon_GetCurrentWeaponTypeItem(Weapons())->isActive = 0; },
         Shot()},
        {"a weapon not in hand",
         [this] {
             Weapon_EnableWeaponType(Weapons(), "WEAPON_ID_RIFLE", 1);
             Weapon_Activate(Weapons(), "WEAPON_ID_RIFLE", 1);
         },
         Shot()},
        {"slot 2", nullptr, Shot().Byte(21, 2)},
        {"an origin 10 m off", nullptr, Shot().Put(24, 1000)},
        {"a NaN angle", nullptr, Shot().Real(40, nan)},
        {"a shot backwards", nullptr, Shot().Real(44, REAL32_PI)},
        {"a dead sender", [this] { Human_Get(Body())->isDead = 1; }, Shot()},
        {"a release of fire mode 3", nullptr,
         Message("WSRS", WEAPON_WSRS_SIZE).Put(8, 3).Byte(16, 1).Put(20, shot_->iWeaponID).Byte(25, 3)},
        {"a release from a NaN origin", nullptr,
         Message("WSRS", WEAPON_WSRS_SIZE).Put(8, 3).Byte(16, 1).Put(20, shot_->iWeaponID).Real64(28, double(nan))},
        {"an unterminated activation name", nullptr,
         Message("WSAT", WEAPON_WSAT_SIZE).Put(8, 3).Byte(16, 1).Text(20, "WEAPON_ID_SHOT__________________")},
    };
    // Each row holds the pistol loaded again with the body alive before its change, so the refusal
    // comes from that change alone.
    for (const auto& row : rows) {
        Hold();
        Human_Get(Body())->isDead = 0;
        if (row.state) row.state();
        g_sent.clear();
        const int32_t shots = g_authorityShots;
        const int32_t refused = Server_GetRefusedMessages();
        const WeaponType* held = Weapon_GetCurrentWeaponType(Weapons());
        Deliver(3, row.m);
        EXPECT_EQ(g_authorityShots, shots) << row.name;
        EXPECT_TRUE(g_sent.empty()) << row.name;
        EXPECT_EQ(Server_GetRefusedMessages(), refused + 1) << row.name;
        // A refused weapon event must not change what is in hand either.
        EXPECT_EQ(Weapon_GetCurrentWeaponType(Weapons()), held) << row.name;
    }
    EXPECT_FALSE(g_log.empty());
}

// A delay of 6 ticks over 60 ticks allows 10 shots, one every sixth tick, though the trigger is
// pulled every tick.
TEST_F(ServerAuthorityTest, APlayersScopeNeverCutsTheServersDelay) {
    // 300 rounds a minute: 6 ticks between shots.
    g_authorityDelay = 6;
    Hold();
    const int32_t refused = Server_GetRefusedMessages();
    for (int32_t tick = 0; tick < 60; ++tick) {
        Deliver(3, Shot(0));
        // The scope toggles on every odd tick and is not refused, yet the count of shots stays at
        // 10: toggling never clears the delay.
        if (tick % 2 == 1) Deliver(3, Shot(1));  // the scope toggles between pulls
        Weapon_RunStep(Weapons());
    }
    EXPECT_EQ(g_authorityShots, 10);
    EXPECT_EQ(Server_GetRefusedMessages(), refused);
}

}  // namespace
