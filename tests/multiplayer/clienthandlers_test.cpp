// What every machine applies of the server's decisions: activations,
// settings, equipment, pickups, drops, damage, spectating, objectives,
// grenade states and weapon events with their echo rules; and the local
// player's spawn choice, team change and weapon drop that meet them. Each test
// opens the start-up chain and creates a network manager with client records
// (bodies with weapon inventories where it matters) under a root task;
// messages enter through the manager's dispatch as a received envelope would.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/chain_fixture.h"
#include "common/weapon_defs.h"
#include "game_message.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "foundation/calltrace.h"
#include "game/config.h"
#include "game/game.h"
#include "level/level.h"
#include "levelobjects/areaactivateqtask.h"
#include "level/parameterlist.h"
#include "game/flow.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/client.h"
#include "multiplayer/clienthandlers.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanagermode.h"
#include "multiplayer/netmission.h"
#include "multiplayer/networkgameitem.h"
#include "multiplayer/network/network.h"
#include "multiplayer/server.h"
#include "multiplayer/spawnarea.h"
#include "objects/ammopickup.h"
#include "objects/door.h"
#include "objects/generictba.h"
#include "objects/gunpickup.h"
#include "objects/switch.h"
#include "objects/terminal.h"
#include "presentation/uilink.h"
#include "multiplayer/networkconfig.h"
#include "weapons/bomb.h"
#include "weapons/c4bomb.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"

namespace {

// One message the manager handed to the send observer: where it went, who sent it, its reliability
// flag and a copy of its bytes. Code and I32 read a little-endian word without a bounds check, so
// the offset plus four must stay within abMessage.
struct Sent {
    int32_t nDestination;
    int32_t nSender;
    int32_t isUnreliable;
    std::vector<uint8_t> abMessage;
    // The first word of every message is its code, compared against NetManager_Code of the
    // four-letter name.
    int32_t Code() const { return int32_t(Network_ReadU32LE(abMessage.data())); }
    int32_t I32(size_t offset) const { return int32_t(Network_ReadU32LE(abMessage.data() + offset)); }
};
// Filled by ObserveSend in send order; cleared in SetUp and again by tests just before the step
// whose sends they check.
std::vector<Sent> g_sent;
// Log lines as ObserveLog keeps them, without the prefix up to the first "] ", so tests compare
// with the bare text and its trailing newline.
std::vector<std::string> g_log;
std::vector<std::string> g_calls;
// One message shown to the player through the client's message observer: its class, its
// localisation key and the finished text.
struct Shown {
    int32_t nClass;
    std::string zKey;
    std::string zText;
};
std::vector<Shown> g_shown;
// A weapon event that reached an inventory: which one, its code and byte 23.
struct Applied {
    // The task the weapon-event handler was called on; AppliedTo compares it with the inventory's
    // own task to tell whose inventory took the event.
    QTask* ptInventory;
    int32_t nCode;
    uint8_t nNumber;
};
// Reset per test and per table row; an empty list means no inventory applied the message.
std::vector<Applied> g_applied;
// Requests and events that reached a body.
std::vector<std::vector<int32_t>> g_gunRequests;
// One entry per ammo request that reached a body: ammo type, rounds and force flag, in that order.
std::vector<std::vector<int32_t>> g_ammoRequests;
// Counts damage events on either body type, so it cannot tell which body was hit; tests keep a
// single candidate victim.
int32_t g_damageEvents = 0;

// Copies the bytes at once, so later checks do not depend on the buffer the sender passed.
void ObserveSend(int32_t destination, int32_t sender, int32_t unreliable, const uint8_t* message, int32_t size) {
    g_sent.push_back({destination, sender, unreliable, std::vector<uint8_t>(message, message + size)});
}
// Keeps only what follows the first "] ": for example "[t] Client: x\n" is stored as "Client:
// x\n". A line without "] " is stored whole. The line must not be null.
void ObserveLog(const char* line) {
    const std::string s(line);
    const size_t close = s.find("] ");
    g_log.push_back(close == std::string::npos ? s : s.substr(close + 2));
}
void ObserveCall(const char* call) { g_calls.emplace_back(call); }
// A null key is stored as an empty string so rows can compare keys directly. The text must not be
// null.
void ObserveShown(int32_t messageClass, const char* key, const char* text) {
    g_shown.push_back({messageClass, key ? key : "", text});
}
// The context is the dispatched message's arguments. The envelope starts with an 8-byte header
// (sender and sequence), so the message code sits at 8 and message byte 23 at envelope byte 31.
// That byte is read only when the envelope is longer than 31 bytes; otherwise 0 is recorded.
// Returning null lets dispatch go on.
void* KeepApplied(QTask* task, void* context) {
    const auto* args = static_cast<const GameMessageArgs*>(context);
    const uint8_t number = args->nSize > 8 + 23 ? args->ptEnvelope[8 + 23] : 0;
    g_applied.push_back({task, int32_t(Network_ReadU32LE(args->ptEnvelope + 8)), number});
    return nullptr;
}
// Records five fields in a fixed order: weapon id, nUnused, rounds in clip, first ammo count and
// force flag. Expectations such as {kRifle, 1, 30, 30, 1} are written in this order.
void* KeepGunRequest(QTask*, void* context) {
    const auto* r = static_cast<const GunPickupEventData*>(context);
    g_gunRequests.push_back({r->iWeaponID, r->nUnused, r->nAmmoInClip, r->anAmmo[0], r->isForce});
    return nullptr;
}
// Records ammo type, rounds and force flag, matching expectations such as {9, 60, 1}.
void* KeepAmmoRequest(QTask*, void* context) {
    const auto* r = static_cast<const AmmoPickupEventData*>(context);
    g_ammoRequests.push_back({r->iAmmoTypeID, r->nRounds, r->isForce});
    return nullptr;
}
// Only counts; the event's data is not read.
void* CountDamage(QTask*, void*) {
    ++g_damageEvents;
    return nullptr;
}

// Exact match on a whole stripped line, trailing newline included.
bool Logged(const std::string& line) {
    for (const std::string& l : g_log)
        if (l == line) return true;
    return false;
}
// A heads-up display that only keeps the map status delay asked of it.
int32_t g_mapStatusDelay = 0;
// Static storage, so the table of 21 null icon names stays valid after the call returns.
const char* const* NoIcons() {
    static const char* const kNone[21] = {};
    return kNone;
}
// A status screen table whose entries do nothing or return null and QTASK_EVENT_NULL, except the
// sixth, which stores the requested map status delay. The lambdas must stay in StatusScreenTable's
// field order. The objective test installs it and removes it again before finishing.
constexpr StatusScreenTable kDelayRecorder = {
    [] { return static_cast<QTask*>(nullptr); },
    [] { return QTASK_EVENT_NULL; },
    [](const char*, int32_t) {},
    [](const char*, int32_t) {},
    [](const char*, int32_t) {},
    [](int32_t ticks) { g_mapStatusDelay = ticks; },
    [](void*) {},
    [](void*) {},
    [](const char*) {},
    [](int32_t, int32_t, int32_t) {},
    [](const int32_t*) {},
    [](QTask*, float, float, float, float, int32_t, int32_t, int32_t, const char*) {},
    NoIcons,
};

using Message = vaq2test::GameMessage;

// A weapon event of a player's weapon.
Message WeaponEvent(const char (&code)[5], int32_t size, int32_t owner, uint8_t weaponType) {
    // Owner at byte 8, -1 at byte 12 and byte 16 set to 1. The weapon type goes into byte 20 only
    // when the message is longer than 20 bytes, so a 20-byte WSRL carries none. WSAT rows then
    // overwrite byte 20 with a weapon name.
    Message m(code, size);
    m.Put(8, owner).Put(12, -1).Byte(16, 1);
    if (size > 20) m.Byte(20, weaponType);
    return m;
}

// KILL layout: attacker at 8, victim at 12, hit part at 16, kill kind at 20 and weapon type id at
// 24.
Message Kill(int32_t attacker, int32_t victim, int32_t part, int32_t kind, int32_t weapon) {
    Message m("KILL", CLIENT_KILL_SIZE);
    m.Put(8, attacker).Put(12, victim).Put(16, part).Put(20, kind).Put(24, weapon);
    return m;
}


// Each constant equals a weapon id only because SetUp defines the weapons in this order and
// asserts that weapon i has id i.
constexpr int32_t kKnife = 0, kGlock = 1, kMakarov = 2, kRifle = 3, kGrenade = 4, kSmg = 6, kC4 = 7;  // 5: binoculars

// Puts the game mode back at the end of a test that changes it.
struct ModeKept {
    // Read when the guard is built and written back in its destructor, which also runs when an
    // ASSERT leaves the test body early.
    int32_t nMode = GameState_GetGameMode();
    ~ModeKept() { GameState_SetGameMode(nMode); }
};

// Each test builds a fresh manager under a fresh root task. Record bodies are separate tasks under
// the same root, and observers feed the file-level lists.
class ClientHandlersTest : public testing::Test {
protected:
    // The lists are file-level and outlive a test, so they are emptied before the start-up chain
    // opens and the observers are installed.
    void SetUp() override {
        g_sent.clear();
        g_log.clear();
        g_calls.clear();
        g_shown.clear();
        g_applied.clear();
        g_gunRequests.clear();
        g_ammoRequests.clear();
        g_damageEvents = 0;
        vaq2test::OpenChain();
        CallTrace_SetReader(ObserveCall);
        NetManager_SetLogObserver(ObserveLog);
        NetManager_SetSendObserver(ObserveSend);
        Client_SetMessageObserver(ObserveShown);
        *NetManager_GetActiveSettngs() = ServerSettings{};
        // Every test begins in mode 0, and TearDown returns there too.
        NetManager_SetMode(0);
        // Made in the order of their ids.
        defs_ = std::make_unique<vaq2test::WeaponDefs>();
        // The definition order fixes the ids 0 to 7, which the constants above and Weapon(id) rely
        // on.
        weapons_ = {defs_->AddWeapon("WEAPON_ID_KNIFE", "Knife", 1, 5),
                    defs_->AddWeapon("WEAPON_ID_GLOCK", "Glock", WEAPONCATEGORY_SIDEARM, WEAPONTYPE_PISTOL),
                    defs_->AddWeapon("WEAPON_ID_MAKAROV", "Makarov", WEAPONCATEGORY_SIDEARM, WEAPONTYPE_PISTOL),
                    defs_->AddWeapon("WEAPON_ID_AK47", "AK47", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN),
                    defs_->AddWeapon("WEAPON_ID_GRENADE", "Grenade", WEAPONCATEGORY_GRENADE, WEAPONTYPE_GRENADE),
                    defs_->AddWeapon("WEAPON_ID_BINOCULARS", "Binoculars", 0, 6),
                    defs_->AddWeapon("WEAPON_ID_MP5", "MP5", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN),
                    defs_->AddWeapon("WEAPON_ID_C4BOMB", "C4", 9, 8)};
        // Guards the id-equals-index rule; if it fails, every later id lookup in the test would
        // point at the wrong weapon.
        for (int32_t id = 0; id < int32_t(weapons_.size()); ++id) ASSERT_EQ(weapons_[size_t(id)]->iWeaponID, id);
        // The five weapon events that carry a received weapon message into an inventory.
        const QTaskEvent weaponEvents[] = {Weapon_GetFireQTaskEvent(), Weapon_GetReleaseQTaskEvent(),
                                           Weapon_GetReloadQTaskEvent(), Weapon_GetZoomQTaskEvent(),
                                           Weapon_GetActivateQTaskEvent()};
        // Linking on the weapon task type makes every inventory report into g_applied, whoever
        // owns it.
        for (QTaskEvent e : weaponEvents) QTask_LinkQTaskEventHandlerFn(Weapon_GetQTaskType(), e, KeepApplied);
        // Both the local player's body type and the remote body type are watched, so requests and
        // damage are seen whichever body the message reaches.
        for (QTaskType body : {HumanPlayer_GetQTaskType(), HumanRemote_GetQTaskType()}) {
            QTask_LinkQTaskEventHandlerFn(body, GunPickup_GetGunPickupQTaskEvent(), KeepGunRequest);
            QTask_LinkQTaskEventHandlerFn(body, AmmoPickup_GetAmmoPickupQTaskEvent(), KeepAmmoRequest);
            QTask_LinkQTaskEventHandlerFn(body, NetManager_GetGameMessageDamageQTaskEvent(), CountDamage);
        }
        // Everything the tests make hangs below this root, so deleting it in TearDown removes
        // managers, records, bodies and level tasks together.
        ptRoot_ = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        ptManager_ = NetManager_New(ptRoot_);
    }
    void TearDown() override {
        // The root goes first, while the observers are still installed. The weapon definitions are
        // released only after the inventories that use them are gone.
        QTask_Delete(ptRoot_);
        NetManager_SetMode(0);
        Client_SetMessageObserver(nullptr);
        NetManager_SetSendObserver(nullptr);
        NetManager_SetLogObserver(nullptr);
        CallTrace_SetReader(nullptr);
        defs_.reset();
        vaq2test::CloseChain();
    }

    // Local id 0 plus a server task makes this machine the server; messages from sender 0 then
    // count as its own.
    void BeServer() {
        NetManager_SetLocalNetworkID(0);
        Server_New(ptManager_, nullptr);
    }
    // Only the local id changes; without a server task this machine acts as a client.
    void BeClient(int32_t id) { NetManager_SetLocalNetworkID(id); }

    // A record with a body (this machine's player when local) holding an
    // empty weapon inventory; the record owns the body.
    NetworkClient* AddPlayer(int32_t id, int32_t team, bool isLocal = false, const char* name = "Bot") {
        // The record's own settings; flags mark the local player's record.
        NetworkClientParams params{};
        params.nNetworkID = id;
        params.nTeam = team;
        params.bFlags = isLocal ? CLIENT_FLAG_LOCAL : 0;
        params.zName = name;
        NetworkClient* c = Client_New(ptManager_, &params);
        // The body is a task under the root, not under the record: the local player's body type
        // for the local record, the remote type otherwise.
        QTask* body = QTask_NewFn(ptRoot_, isLocal ? HumanPlayer_GetQTaskType() : HumanRemote_GetQTaskType(), nullptr);
        Human_Get(body)->ptWeapon = Weapon_New(body);
        // Network bodies start dead, so handlers that act only on living bodies would skip this
        // one without this line.
        Human_Get(body)->isDead = 0;  // in play: a network body starts dead until it spawns
        // The record reaches its body through a task reference that Body() resolves.
        c->ptHuman = QTask_NewQTaskRef(body);
        // Marks the body as the record's own.
        c->isOwnHuman = 1;
        return c;
    }
    // Resolves the record's reference; valid while the body task exists.
    static QTask* Body(NetworkClient* c) { return QReference_GetQTask(c->ptHuman); }
    // The inventory AddPlayer attached to the body.
    static WeaponHandler* Inventory(NetworkClient* c) { return Human_Get(Body(c))->ptWeapon; }
    WeaponType* Weapon(int32_t id) { return weapons_[size_t(id)]; }
    // Gives the record's body the weapon; with isCurrent it is in hand.
    void Give(NetworkClient* c, int32_t id, bool isCurrent = false) {
        // Enables the weapon in the inventory; activation is a separate step, so a given weapon is
        // not in hand unless isCurrent is set.
        Weapon_EnableWeaponType(Inventory(c), Weapon(id)->zWeaponID, 1);
        if (isCurrent) Weapon_Activate(Inventory(c), Weapon(id)->zWeaponID, 1);
    }
    // True while the weapon type is enabled in the record's inventory, whether or not it is in
    // hand.
    bool Holds(NetworkClient* c, int32_t id) { return Weapon_IsWeaponTypeEnabled(Inventory(c), Weapon(id)->zWeaponID) != 0; }
    // Fires the update-internal-data event with the not-loading flag at 0, as the bomb tests need
    // before an area is used.
    static void UpdateInternalData(QTask* task) {
        int32_t notLoading = 0;
        QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), &notLoading);
    }
    // Registers the task under the level id so that received messages naming the id reach it.
    QTask* NewLevelTask(QTaskType type, int32_t levelID) {
        QTask* t = QTask_NewFn(ptRoot_, type, nullptr);
        Level_DefineQTaskID(levelID, t);
        return t;
    }
    // Dispatches the message as received from sender with the sequence number.
    static void Receive(int32_t sender, const Message& m, int32_t sequence = -1) {
        // Builds what the network would deliver: sender and sequence words, then the message.
        // Sender 6 with the default sequence -1 gives a header of 06 00 00 00 FF FF FF FF.
        std::vector<uint8_t> envelope(8 + m.b.size());
        Network_WriteU32LE(envelope.data(), uint32_t(sender));
        Network_WriteU32LE(envelope.data() + 4, uint32_t(sequence));
        std::memcpy(envelope.data() + 8, m.b.data(), m.b.size());
        NetManager_TriggerReceiveHandlers(envelope.data(), int32_t(envelope.size()));
    }
    // Destinations in send order, which is what the comparisons with {3, 4} and {0} rely on.
    static std::vector<int32_t> DestinationsOf(const char (&code)[5]) {
        std::vector<int32_t> out;
        for (const Sent& s : g_sent)
            if (s.Code() == NetManager_Code(code)) out.push_back(s.nDestination);
        return out;
    }
    // Counts the applied events whose task is this record's inventory.
    size_t AppliedTo(NetworkClient* c) const {
        size_t n = 0;
        for (const Applied& a : g_applied) n += a.ptInventory == &Inventory(c)->tQTask;
        return n;
    }

    // A mission of three objectives for team 0; each objective has spawn
    // areas of the given teams. Objectives get level task ids 901, 902, 903.
    struct Mission {
        // The NetMission task the objectives are made under.
        QTask* ptMission;
        // Objective tasks in order, registered as level ids 901, 902 and 903.
        QTask* aptObjective[3];
        // Spawn areas per objective, in the order their teams were listed.
        std::vector<QTask*> aptArea[3];
    };
    // All three objectives get the attackers' team. Objectives with no entry in areaTeams get no
    // spawn areas. Example: {{0}, {0, 1}} gives objective 901 one team-0 area, 902 a team-0 then a
    // team-1 area, and 903 none.
    Mission NewMission(const std::vector<std::vector<int32_t>>& areaTeams, int32_t attackers = 0) {
        Mission out{};
        out.ptMission = QTask_NewFn(ptRoot_, NetMission_GetQTaskType(), nullptr);
        for (int32_t i = 0; i < 3; ++i) {
            QTask* o = QTask_NewFn(out.ptMission, NetObjective_GetQTaskType(), nullptr);
            reinterpret_cast<NetObjective*>(o)->nTeam = attackers;
            Level_DefineQTaskID(901 + i, o);
            out.aptObjective[i] = o;
            if (size_t(i) < areaTeams.size())
                for (int32_t team : areaTeams[size_t(i)]) {
                    QTask* a = QTask_NewFn(o, SpawnArea_GetQTaskType(), nullptr);
                    reinterpret_cast<SpawnArea*>(a)->nTeam = team;
                    out.aptArea[i].push_back(a);
                }
        }
        // The mission's data is updated only after all objectives and areas exist, with a null
        // context.
        QTask_TriggerQTaskEvent(out.ptMission, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
        return out;
    }

    // Each test runs in a fresh temporary directory. cwd_ is declared after dir_, so it is built
    // after the directory exists and put back before the directory is removed.
    vaq2test::TempDir dir_;
    vaq2test::ScopedCwd cwd_{dir_.path()};
    QTask* ptRoot_ = nullptr;
    QTask* ptManager_ = nullptr;
    // Held by pointer so TearDown can release the definitions at a chosen point.
    std::unique_ptr<vaq2test::WeaponDefs> defs_;
    std::vector<WeaponType*> weapons_;
};

// ---- Weapon events ----

TEST_F(ClientHandlersTest, WeaponEventsFollowTheEchoRules) {
    // This machine is client 5, so owner 5 in the rows means an echo of its own player's action.
    BeClient(5);
    // This machine's player, whose echoes are filtered.
    NetworkClient* me = AddPlayer(5, 0, true);
    // Another player on the other side, whose events are always applied when valid.
    NetworkClient* other = AddPlayer(6, 1);
    // Of this player's own echoes, rifle fire, zoom and binoculars activation are not applied. Its
    // grenade fire, reload, release and rifle activation are applied. Type 99, a 44-byte fire
    // message and unknown owner 9 reach nobody.
    const struct {
        const char* name;
        Message m;
        NetworkClient* ptTo;  // whose inventory applies it, null nobody's
    } rows[] = {
        {"own rifle fire echo", WeaponEvent("WSFR", 48, 5, kRifle), nullptr},
        {"own grenade echo", WeaponEvent("WSFR", 48, 5, kGrenade), me},
        {"another's rifle fire", WeaponEvent("WSFR", 48, 6, kRifle), other},
        {"own zoom echo", WeaponEvent("WSZM", 24, 5, kRifle), nullptr},
        {"another's zoom", WeaponEvent("WSZM", 24, 6, kRifle), other},
        {"own reload echo", WeaponEvent("WSRL", 20, 5, 0), me},
        {"own release echo", WeaponEvent("WSRS", 68, 5, kRifle), me},
        {"own binoculars echo", WeaponEvent("WSAT", 52, 5, 0).Text(20, "WEAPON_ID_BINOCULARS"), nullptr},
        {"own rifle activation echo", WeaponEvent("WSAT", 52, 5, 0).Text(20, "WEAPON_ID_AK47"), me},
        {"another's binoculars", WeaponEvent("WSAT", 52, 6, 0).Text(20, "WEAPON_ID_BINOCULARS"), other},
        {"no such weapon type", WeaponEvent("WSFR", 48, 6, 99), nullptr},
        {"fire of the wrong size", WeaponEvent("WSFR", 44, 6, kRifle), nullptr},
        {"nobody's weapon", WeaponEvent("WSFR", 48, 9, kRifle), nullptr},
    };
    // g_applied is emptied per row, so each row is judged alone.
    for (const auto& row : rows) {
        g_applied.clear();
        // Each row arrives from the server, sender 0.
        Receive(0, row.m);
        if (!row.ptTo) {
            EXPECT_TRUE(g_applied.empty()) << row.name;
            continue;
        }
        ASSERT_EQ(g_applied.size(), 1u) << row.name;
        EXPECT_EQ(AppliedTo(row.ptTo), 1u) << row.name;
        // The applied event carries the code of the message that was received.
        EXPECT_EQ(g_applied[0].nCode, int32_t(Network_ReadU32LE(row.m.b.data()))) << row.name;
    }
    // No row makes the client send a WSFR; only a server renumbers fire messages.
    EXPECT_TRUE(DestinationsOf("WSFR").empty()) << "a client numbers no grenades";
}

TEST_F(ClientHandlersTest, ServerNumbersEachThrownGrenadeForEveryPlayer) {
    // On the server, player 3's fire arrives from player 3 itself.
    BeServer();
    NetworkClient* thrower = AddPlayer(3, 0);
    AddPlayer(4, 1);
    Give(thrower, kRifle);
    Give(thrower, kGrenade, true);
    // Two throws in a row get numbers 0 and 1, counting up, whatever number the thrower sent (200
    // here).
    for (uint8_t expected : {uint8_t(0), uint8_t(1)}) {
        g_sent.clear();
        g_applied.clear();
        Receive(3, WeaponEvent("WSFR", 48, 3, kGrenade).Byte(23, 200));
        // The renumbered fire goes back to the thrower as well as to player 4.
        EXPECT_EQ(DestinationsOf("WSFR"), (std::vector<int32_t>{3, 4}));
        for (const Sent& s : g_sent) {
            // Each copy goes reliably and keeps the 48-byte size.
            EXPECT_EQ(s.isUnreliable, 0);
            EXPECT_EQ(s.abMessage.size(), 48u);
            EXPECT_EQ(s.abMessage[23], expected);
        }
        ASSERT_EQ(g_applied.size(), 1u);
        EXPECT_EQ(AppliedTo(thrower), 1u);
        // The server's own copy of the thrower's inventory applies the number it sent out, not
        // 200.
        EXPECT_EQ(g_applied[0].nNumber, expected) << "the server's own weapon takes the number it sent";
    }
    g_applied.clear();
    // With the rifle in hand, the same message is not numbered.
    Give(thrower, kRifle, true);
    Receive(3, WeaponEvent("WSFR", 48, 3, kRifle).Byte(23, 200));
    ASSERT_EQ(g_applied.size(), 1u);
    // Byte 23 reaches the inventory as 0, so the 200 sent is not applied for a rifle.
    EXPECT_EQ(g_applied[0].nNumber, 0) << "only grenades are numbered; a player's own number is not taken";
}

// ---- Kill texts name the weapon ----

TEST_F(ClientHandlersTest, KillTextsNameTheWeaponOfTheKill) {
    // This machine is client 5; 6 and 7 are on opposite sides, so every row is an enemy kill of
    // player 6.
    BeClient(5);
    AddPlayer(5, 0, true, "Me");
    AddPlayer(6, 0, false, "Mate");
    AddPlayer(7, 1, false, "Enemy");
    // Each row gives the localisation key shown and the weapon name expected in brackets, or none.
    const struct {
        const char* name;
        Message m;
        const char* zKey;
        const char* zWeapon;  // the weapon named in the text, null none
    } rows[] = {
        {"knife in the head", Kill(7, 6, 16, 0, kKnife), "mp/was_stabbed", nullptr},
        {"rifle butt", Kill(7, 6, 5, 3, kRifle), "mp/was_pummeled_to_death_by", "AK47"},
        {"rifle in the head", Kill(7, 6, 16, 0, kRifle), "mp/was_shot_head", "AK47"},
        {"rifle, part 17", Kill(7, 6, 17, 0, kRifle), "mp/maimed", "AK47"},
        {"no such weapon type", Kill(7, 6, 16, 0, 99), "mp/was_shot_head", nullptr},
        {"sentry gun", Kill(-1, 6, 16, 0, -1), "mp/sentrygun", nullptr},
    };
    // Exactly one message is shown per KILL.
    for (const auto& row : rows) {
        g_shown.clear();
        Receive(0, row.m);
        ASSERT_EQ(g_shown.size(), 1u) << row.name;
        EXPECT_EQ(g_shown[0].zKey, row.zKey) << row.name;
        const std::string& text = g_shown[0].zText;
        if (row.zWeapon) {
            // A named weapon shows as " [name]", e.g. " [AK47]" for the rifle rows.
            EXPECT_NE(text.find(std::string(" [") + row.zWeapon + "]"), std::string::npos) << row.name << ": " << text;
        } else {
            // Without a weapon name no bracket appears at all; unknown type 99 keeps the head-shot
            // key but names nothing.
            EXPECT_EQ(text.find('['), std::string::npos) << row.name << ": " << text;
        }
    }
}

// ---- Death and spawn of the bodies ----

TEST_F(ClientHandlersTest, AKilledBodyDiesWithTheKnifeAndItsSidesPistol) {
    // Client 5 watches player 6, on team 1, die.
    BeClient(5);
    NetworkClient* me = AddPlayer(5, 0, true);
    NetworkClient* victim = AddPlayer(6, 1);
    // The rifle is in hand and the Glock carried, so both should be gone after death.
    Give(victim, kRifle, true);
    Give(victim, kGlock);
    // Player 5 kills player 6 with the rifle.
    Receive(0, Kill(5, 6, 16, 0, kRifle));
    EXPECT_EQ(Human_Get(Body(victim))->isDead, 1);
    // Both of the inventory's first two slots end released.
    EXPECT_EQ(Inventory(victim)->atSlot[0].isReleased, 1);
    EXPECT_EQ(Inventory(victim)->atSlot[1].isReleased, 1);
    // Team 1's body ends with the knife and the Makarov; the rifle and the Glock are gone.
    EXPECT_TRUE(Holds(victim, kKnife));
    EXPECT_TRUE(Holds(victim, kMakarov));
    EXPECT_FALSE(Holds(victim, kRifle));
    EXPECT_FALSE(Holds(victim, kGlock));
    // The killer's body is not touched.
    EXPECT_EQ(Human_Get(Body(me))->isDead, 0);

    // This machine's player stops typing when he dies.
    me->isSayAllActive = 1;
    // A chat in progress is set up so its cancellation on death can be seen.
    me->nChatLength = 3;
    // Now this machine's own player, on team 0, dies.
    Receive(0, Kill(6, 5, 16, 0, kRifle));
    EXPECT_EQ(Human_Get(Body(me))->isDead, 1);
    EXPECT_EQ(me->isSayAllActive, 0);
    // Team 0's pistol is the Glock, so the local body is left holding it.
    EXPECT_TRUE(Holds(me, kGlock));
}

TEST_F(ClientHandlersTest, AGrantedSpawnRevivesTheBodyWithAWeaponInHand) {
    // Client 5 is on team 1 and player 6 on team 0.
    BeClient(5);
    NetworkClient* me = AddPlayer(5, 1, true);
    NetworkClient* other = AddPlayer(6, 0);
    // SPWN layout: player id at 8, spawn point at 12, byte 16 set to 1.
    auto spwn = [](int32_t id, int32_t point) { return Message("SPWN", 20).Put(8, id).Put(12, point).Byte(16, 1); };
    Human* body = Human_Get(Body(other));
    body->isDead = 1;
    // Damage is made nonzero on the whole body and on every part, so the reset on spawn can be
    // seen.
    body->Damage.vDamage = 4.0f;
    for (HumanDamagePart& part : body->Damage.atPart) part.vDamage = 1.0f;
    // The body's splines rest at this point; the y value is checked after the spawn.
    const Real64x3 rest = {4096.0, 8192.0, 0.0};
    HumanRemote_RestartSplines(Body(other), &rest, 0.0f);
    // Spawns player 6 at point 7.
    Receive(0, spwn(6, 7));
    EXPECT_EQ(body->isDead, 0);
    EXPECT_EQ(body->Damage.vDamage, 0.0f);
    for (const HumanDamagePart& part : body->Damage.atPart) EXPECT_EQ(part.vDamage, 0.0f);
    EXPECT_TRUE(Holds(other, kKnife));
    // Player 6 had no sidearm, so team 0's pistol is given and taken into hand.
    EXPECT_TRUE(Holds(other, kGlock)) << "without a sidearm the side's pistol is given";
    EXPECT_EQ(Weapon_GetCurrentWeaponType(Inventory(other)), Weapon(kGlock));
    EXPECT_EQ(Human_GetPos(Body(other))->y, 8192.0) << "the body stands where its splines rest";
    EXPECT_TRUE(Logged("Client: Remote spawned[6][Bot]\n"));

    // A primary weapon goes in hand first.
    Human_Get(Body(me))->isDead = 1;
    // The Makarov and the rifle are carried, neither in hand; the rifle must win.
    Give(me, kMakarov);
    Give(me, kRifle);
    Receive(0, spwn(5, 9));
    EXPECT_EQ(Weapon_GetCurrentWeaponType(Inventory(me)), Weapon(kRifle));
    // The local player is spawned: it plays, its weapon change finished.
    EXPECT_EQ(NetManager_GetMode(), NetMission_IsWarmUp() ? NETMANAGER_MODE_WARMUP : NETMANAGER_MODE_PLAY);
    EXPECT_EQ(HumanPlayer_Get(Body(me))->eWeaponStatus, HUMANPLAYER_WEAPON_STATUS_FINISHED);
    EXPECT_EQ(Human_Get(Body(me))->isDead, 0);
}

// ---- Objectives ----

TEST_F(ClientHandlersTest, ObjectiveTwoDoneMakesThreeCurrentWithItsFirstArea) {
    BeClient(5);
    // Team -1 puts this machine's player on neither side.
    NetworkClient* me = AddPlayer(5, -1, true);
    NetworkClient* credited = AddPlayer(6, 0);
    // Objective 901 has one team-0 area, 902 team-0 and team-1 areas, 903 a team-1 area then a
    // team-0 area. All objectives belong to team 1.
    Mission mission = NewMission({{0}, {0, 1}, {1, 0}}, 1);
    // The mission starts at objective 2, so 902 is the one in play.
    NetMission_SetCurrentObjective(2);
    // The delay recorder catches the map status delay the objective asks for.
    StatusScreen_SetTable(&kDelayRecorder);
    // Zeroed so that only this test's request is seen.
    g_mapStatusDelay = 0;
    // Id 950 names a task that exists but is no objective.
    Level_DefineQTaskID(950, ptRoot_);  // not an objective
    // OBJT layout: objective level id at 8, byte 12 set to 1, credited client id at 16.
    Receive(0, Message("OBJT", 20).Put(8, 950).Byte(12, 1).Put(16, 6));
    EXPECT_EQ(NetMission_GetCurrentObjective(), 2) << "a task that is no objective is ignored";

    // Objective 902 is done, credited to player 6.
    Receive(0, Message("OBJT", 20).Put(8, 902).Byte(12, 1).Put(16, 6));
    EXPECT_EQ(NetMission_GetCurrentObjective(), 3);
    // The next objective's first listed area becomes active, here objective 903's team-1 area.
    EXPECT_EQ(SpawnArea_GetActiveAreaTask(), mission.aptArea[2][0]);
    EXPECT_EQ(reinterpret_cast<NetObjective*>(mission.aptObjective[1])->isComplete, 1);
    // The credit goes to player 6's third score counter.
    EXPECT_EQ(credited->tStats.nScore3, 1);
    EXPECT_EQ(NetManager_GetManager()->isForceSpawnMode, 1);
    // The objective's own attackers (team 1) won it: told to a player on neither side.
    EXPECT_TRUE(Logged("Vevivadora won objective\n"));
    // The recorder saw a delay of 150.
    EXPECT_EQ(g_mapStatusDelay, 150) << "the scoreboard is held back";
    // Removes the recorder so later code does not write through it.
    StatusScreen_SetTable(nullptr);
    (void)me;
}

TEST_F(ClientHandlersTest, ServerTakesNoObjectiveMessageOfItsOwn) {
    // On the server, an OBJT arriving from sender 0 is the server's own message.
    BeServer();
    AddPlayer(3, 0);
    NewMission({{0}, {0}, {0}});
    Receive(0, Message("OBJT", 20).Put(8, 901).Byte(12, 1).Put(16, 3));
    // The mission stays at objective 1.
    EXPECT_EQ(NetMission_GetCurrentObjective(), 1);
}

// ---- Activations ----

TEST_F(ClientHandlersTest, ActivationsApplyToTheObjectTheyName) {
    // Client 5 with player 6 as the acting user of each activation.
    BeClient(5);
    AddPlayer(5, 0, true);
    NetworkClient* user = AddPlayer(6, 0);
    Switch* sw = Switch_Get(NewLevelTask(Switch_GetQTaskType(), 801));
    Door* door = reinterpret_cast<Door*>(NewLevelTask(Door_GetQTaskType(), 802));
    // Locked at the start, so the opening below has to come with picking.
    door->isLocked = 1;
    Terminal* terminal = Terminal_Get(NewLevelTask(Terminal_GetQTaskType(), 803));
    GenericTBA* timed = GenericTBA_Get(NewLevelTask(GenericTBA_GetQTaskType(), 804));
    QTask* area = NewLevelTask(AreaActivateQTask_GetQTaskType(), 805);
    // ACTI layout: kind at 8, target level id at 12, two values at 16 and 20.
    auto acti = [](int32_t kind, int32_t levelID, int32_t a, int32_t b) {
        return Message("ACTI", 24).Put(8, kind).Put(12, levelID).Put(16, a).Put(20, b);
    };
    // Only the first row, a switch kind naming the switch, presses it. A kind that does not fit
    // the named object, an unknown id or an unknown sender changes nothing.
    const struct {
        const char* name;
        int32_t nSender;
        Message m;
        int32_t nPressedBy;  // the client the switch reports, -1 no press
    } rows[] = {
        {"switch", 6, acti(1, 801, 7, 0), 7},
        {"switch kind naming the door", 6, acti(1, 802, 7, 0), -1},
        {"terminal kind naming the switch", 6, acti(4, 801, 6, 1), -1},
        {"no such task", 6, acti(1, 3999, 7, 0), -1},
        {"a player nobody knows", 9, acti(1, 801, 7, 0), -1},
    };
    // The switch is reset before each row, so a press can only come from that row.
    for (const auto& row : rows) {
        sw->isPressed = 0;
        sw->nClientID = -1;
        Receive(row.nSender, row.m);
        // Any change to the switch, the terminal or the timed object counts as a reaction.
        const bool reported = sw->isPressed != 0 || terminal->nHackRequest != 0 || timed->nFinishRequest != 0;
        if (row.nPressedBy >= 0) {
            EXPECT_EQ(sw->isPressed, 1) << row.name;
            // The switch reports the value at byte 16 (7), not the sender (6).
            EXPECT_EQ(sw->nClientID, row.nPressedBy) << row.name;
        } else {
            EXPECT_FALSE(reported) << row.name;
        }
    }

    // The hack and the finish wait for the objects' next runs.
    Receive(6, acti(4, 803, 6, 1));
    // The terminal's hack request and client come from the message's last value and its byte-16
    // value.
    EXPECT_EQ(terminal->nHackRequest, 1);
    EXPECT_EQ(terminal->nClientID, 6);
    // The timed object takes a finish request and client 3 from the same two fields.
    Receive(6, acti(10, 804, 3, 1));
    EXPECT_EQ(timed->nFinishRequest, 1);
    EXPECT_EQ(timed->nClientID, 3);

    Receive(6, acti(2, 801, 0, 1));  // door kind naming the switch
    EXPECT_EQ(door->isOpenDoor, 0);
    Receive(6, acti(2, 802, 0, 1));  // picked and told to open
    EXPECT_EQ(door->isOpenDoor, 1);
    EXPECT_EQ(door->isPicked, 1);

    Receive(6, acti(8, 0, 0, 42));
    // Kind 8 names no level task; its last value is stored as the sender's body's ladder value.
    EXPECT_EQ(HumanRemote_Get(Body(user))->nLadder, 42);

    Receive(6, acti(14, 805, 6, 3));  // a player's area activation
    // The same area activation from a player changes nothing.
    EXPECT_EQ(AreaActivateQTask_GetNumberOfActive(area), 0);
    Receive(0, acti(14, 805, 6, 3));  // the server's: count B, client A
    // From the server, the last value (3) becomes the active count.
    EXPECT_EQ(AreaActivateQTask_GetNumberOfActive(area), 3);
}

// ---- Settings ----

TEST_F(ClientHandlersTest, SettingsDressThePlayerAndRefuseUnknownTeams) {
    // Client 5 gets settings for player 6, who has the rifle in hand.
    BeClient(5);
    NetworkClient* me = AddPlayer(5, 0, true);
    NetworkClient* other = AddPlayer(6, 0);
    Give(other, kRifle, true);
    // SETT layout: player at 8, team at 12, model at 16, variant at 20, name text from 24.
    auto sett = [](int32_t id, int32_t team, int32_t model, int32_t variant, const char* name) {
        return Message("SETT", 88).Put(8, id).Put(12, team).Put(16, model).Put(20, variant).Text(24, name);
    };
    // Player 6 moves to team 1 with model 2 and the name Neo.
    Receive(6, sett(6, 1, 2, 0, "Neo"));
    EXPECT_EQ(other->nTeam, 1);
    EXPECT_EQ(other->nModel, 2);
    EXPECT_STREQ(other->zModelName, "chn0_1");
    EXPECT_STREQ(other->zSideName, "Vevivadora");
    EXPECT_STREQ(other->zName, "Neo");
    EXPECT_TRUE(Holds(other, kKnife));
    EXPECT_TRUE(Holds(other, kMakarov));
    EXPECT_FALSE(Holds(other, kGlock));
    // A side change takes away the rifle and the old side's pistol and gives the new side's
    // pistol.
    EXPECT_FALSE(Holds(other, kRifle)) << "a new side starts with the knife and its pistol";
    EXPECT_EQ(Human_GetTeam(Body(other)), 1);
    // This machine's own record is not touched by another player's settings.
    EXPECT_EQ(me->nTeam, 0);

    // Teams 2, -2 and 1000 are each refused: the record keeps team 1 and the name Neo, and the
    // refusal is logged.
    for (int32_t team : {2, -2, 1000}) {
        g_log.clear();
        Receive(6, sett(6, team, 0, 0, "Bad"));
        EXPECT_EQ(other->nTeam, 1) << team;
        EXPECT_STREQ(other->zName, "Neo") << team;
        EXPECT_TRUE(Logged("Client_GameMessageSettingsHandler: Unknown team " + std::to_string(team) + " for [6]\n"));
    }

    // This machine's player changing sides goes back to the spawn choice.
    NetManager_GetManager()->isForceSpawnMode = 0;
    // The settings for this machine's own player arrive from the server.
    Receive(0, sett(5, 1, 0, 1, "Me"));
    EXPECT_EQ(me->nTeam, 1);
    EXPECT_EQ(NetManager_GetManager()->isForceSpawnMode, 1);
    EXPECT_STREQ(me->zModelName, "resg1_1");
}

// ---- Equipment ----

TEST_F(ClientHandlersTest, EquipmentReachesTheBodyItNames) {
    // Client 5 with a second player 6 as a target.
    BeClient(5);
    NetworkClient* me = AddPlayer(5, 0, true);
    AddPlayer(6, 0);
    // EQUI layout: kind at 8, item id at 12, rounds at 16, target player at 20.
    auto equi = [](int32_t kind, int32_t id, int32_t rounds, int32_t to) {
        return Message("EQUI", 24).Put(8, kind).Put(12, id).Put(16, rounds).Put(20, to);
    };
    // Kind 7 is logged with its values and then dropped as unknown.
    Receive(0, equi(7, kRifle, 30, 6));
    EXPECT_TRUE(Logged("Client_EquipHandler[6] got pickuptype=7, pickupid=3,ammo=30\n"));
    EXPECT_TRUE(Logged("Client_EquipHandler: Unknown pickuptype 7 dropped\n"));
    EXPECT_TRUE(g_gunRequests.empty());
    EXPECT_TRUE(g_ammoRequests.empty());

    // Kind 0 becomes a gun request with the rounds in both the clip and the first ammo count,
    // force 1.
    Receive(0, equi(0, kRifle, 30, 6));
    EXPECT_EQ(g_gunRequests, (std::vector<std::vector<int32_t>>{{kRifle, 1, 30, 30, 1}}));
    // Kind 1 becomes an ammo request: type 9, 60 rounds, force 1.
    Receive(0, equi(1, 9, 60, 6));
    EXPECT_EQ(g_ammoRequests, (std::vector<std::vector<int32_t>>{{9, 60, 1}}));

    // A living local player with another weapon in hand takes it after
    // changing to the knife.
    g_gunRequests.clear();
    // The Glock is in hand and the body is alive.
    Give(me, kGlock, true);
    Receive(0, equi(0, kRifle, 30, 5));
    // No request reaches the body yet.
    EXPECT_TRUE(g_gunRequests.empty());
    const HumanPlayer* h = HumanPlayer_Get(Body(me));
    // The equipment is parked on the player's body, and the change to the knife is asked for
    // first.
    EXPECT_EQ(h->isEquip, 1);
    EXPECT_EQ(h->nEquipWeaponID, kRifle);
    EXPECT_EQ(h->nEquipValue, 30);
    EXPECT_EQ(h->nChangeWeaponID, kKnife);

    // Dead, the weapon comes at once and replaces the one of its category.
    Human_Get(Body(me))->isDead = 1;
    // The MP5 shares the rifle's category.
    Give(me, kSmg);
    Receive(0, equi(0, kRifle, 30, 5));
    EXPECT_EQ(g_gunRequests, (std::vector<std::vector<int32_t>>{{kRifle, 1, 30, 30, 1}}));
    // The new rifle replaces the MP5; the Glock, in another category, stays.
    EXPECT_FALSE(Holds(me, kSmg));
    EXPECT_TRUE(Holds(me, kGlock));
}

// ---- Pickups and drops ----

TEST_F(ClientHandlersTest, PickupAnswersSetTheRequestState) {
    // Client 5; player 6 exists so that an answer for another player can be told apart.
    BeClient(5);
    NetworkClient* me = AddPlayer(5, 0, true);
    AddPlayer(6, 0);
    // PICK layout: item id at 8, weapon at 12 (-1 for a refusal), picker at 16.
    auto pick = [](int32_t item, int32_t weapon, int32_t picker) {
        return Message("PICK", 20).Put(8, item).Put(12, weapon).Put(16, picker);
    };
    HumanPlayer* h = HumanPlayer_Get(Body(me));
    // An answer for player 6 leaves this player's state at 0.
    Receive(0, pick(77, -1, 6));
    EXPECT_EQ(h->eWeaponStatus, 0) << "another's answer";
    // Weapon -1 means the request was refused.
    Receive(0, pick(77, -1, 5));
    EXPECT_EQ(h->eWeaponStatus, CLIENT_WEAPON_STATUS_REFUSED);
    EXPECT_TRUE(g_gunRequests.empty());
    // A grant for item 77, which does not exist here, logs a warning and still hands over the
    // weapon.
    Receive(0, pick(77, kRifle, 5));
    EXPECT_EQ(h->eWeaponStatus, CLIENT_WEAPON_STATUS_GRANTED);
    EXPECT_TRUE(Logged("Warning: Client picked up weapon that did not exist locally, ePickupID=77\n"));
    // With no local pickup the request carries no rounds and force 0.
    EXPECT_EQ(g_gunRequests, (std::vector<std::vector<int32_t>>{{kRifle, 1, 0, 0, 0}})) << "force flag 0";
}

TEST_F(ClientHandlersTest, PickupsAndDropsOfALevelInPlay) {
    BeClient(5);
    NetworkClient* me = AddPlayer(5, 0, true);
    NetworkClient* dropper = AddPlayer(6, 0);
    Give(dropper, kRifle, true);
    // The game mode is restored when the test ends, even if it leaves early.
    ModeKept kept;
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    // Pickups are made under the level's dynamic task, so it must exist first.
    QTask_NewFn(ptRoot_, Level_GetDynamicQTaskType(), nullptr);
    ASSERT_NE(Level_GetDynamicQTask(), nullptr);

    // The dropped weapon lies under the server's game item id with its contents.
    Receive(0, Message("DROP", 72).Real64(8, 4096.0).Real64(16, 8192.0).Real64(24, 12288.0).Put(48, kRifle).Put(
                   52, 0x1234).Put(56, 30).Put(60, 90).Put(64, 5).Put(68, 6));
    // The pickup is found by the server's game item id, 0x1234.
    QTask* pickup = NetworkGameItem_GetQTaskFromID(0x1234);
    ASSERT_NE(pickup, nullptr);
    const GunPickup* p = GunPickup_Get(pickup);
    EXPECT_EQ(p->iWeaponID, kRifle);
    EXPECT_EQ(p->nAmmoInClip, 30);
    // The ammo counts at 60 and 64 become the pickup's first and second fire-type counts, 90 and
    // 5.
    EXPECT_EQ(p->anAmmoForFiretype[0], 90);
    EXPECT_EQ(p->anAmmoForFiretype[1], 5);
    EXPECT_EQ(p->vPosition.z, 12288.0);
    // The dropper no longer holds the rifle.
    EXPECT_FALSE(Holds(dropper, kRifle));

    // Granted: the pickup that exists here is taken by the body.
    Receive(0, Message("PICK", 20).Put(8, 0x1234).Put(12, kRifle).Put(16, 5));
    // The local copy of the pickup is marked for deletion.
    EXPECT_EQ(p->isDelete, 1) << "taken";
    EXPECT_EQ(HumanPlayer_Get(Body(me))->eWeaponStatus, CLIENT_WEAPON_STATUS_GRANTED);
    // The body is handed the copy's contents, without the force flag.
    EXPECT_EQ(g_gunRequests, (std::vector<std::vector<int32_t>>{{kRifle, 0, 30, 90, 0}}));
}

TEST_F(ClientHandlersTest, DropTakesTheWeaponFromTheDropper) {
    BeClient(5);
    AddPlayer(5, 0, true);
    NetworkClient* dropper = AddPlayer(6, 0);
    Give(dropper, kRifle, true);
    Give(dropper, kKnife);
    // Only the yaw, the weapon, the item id, the clip and the player are set; the rest of the
    // message stays zero.
    auto drop = [](int32_t weapon, int32_t player) {
        return Message("DROP", 72).Real64(8, 4096.0).Real(44, 0.5f).Put(48, weapon).Put(52, 0x1234).Put(56, 30).Put(
            68, player);
    };
    // Player 7 has no record, so nobody loses the rifle.
    Receive(0, drop(kRifle, 7));
    EXPECT_TRUE(Holds(dropper, kRifle));
    Receive(0, drop(kRifle, 6));
    EXPECT_FALSE(Holds(dropper, kRifle));
    EXPECT_TRUE(Holds(dropper, kKnife));
    // The dropped rifle was in hand, so nothing is in hand afterwards; the knife stays carried.
    EXPECT_EQ(Weapon_GetCurrentWeaponType(Inventory(dropper)), nullptr);
    // An unknown weapon type takes nothing else from the dropper.
    Receive(0, drop(99, 6));  // no such weapon type: nothing else goes
    EXPECT_TRUE(Holds(dropper, kKnife));
}

// ---- Damage, spectating, grenade states ----

TEST_F(ClientHandlersTest, DamageConfirmsHitsAndReachesTheVictim) {
    // Client 5 is the local player, player 6 on the other side.
    BeClient(5);
    Human* me = Human_Get(Body(AddPlayer(5, 0, true)));
    AddPlayer(6, 1);
    // DAMG layout: a float at 8, kind at 16, victim at 20, attacker at 24, position doubles at 28,
    // 36 and 44.
    auto damg = [](int32_t kind, int32_t victim, int32_t attacker) {
        return Message("DAMG", 64).Real(8, 0.5f).Put(16, kind).Put(20, victim).Put(24, attacker).Real64(28, 1.0).Real64(
            36, 2.0).Real64(44, 3.0);
    };
    // The blood sprays go under the level's dynamic task.
    QTask* dynamic = QTask_NewFn(nullptr, Level_GetDynamicQTaskType(), nullptr);
    ASSERT_NE(Config_GetActivePlayerProfile(), nullptr);
    // Blood is switched on in the active profile so the flesh effect is made.
    Config_GetActivePlayerProfile()->isBlood = 1;
    // The attacker's hit sound holds the next one back for 30 to 59 ticks.
    Receive(0, damg(0, 6, 5));
    EXPECT_GE(me->nNextHitTick, FlowClock_GetTicks() + 30);
    EXPECT_NE(me->Damage.ptEntrySprayRef, nullptr) << "the flesh effect of the hit";
    EXPECT_EQ(g_damageEvents, 0);
    // Releases the spray so the next check starts from a null reference.
    HumanDamage_DeInit(&me->Damage);
    g_calls.clear();
    // -1 marks the hit tick as untouched, so any new hit sound shows.
    me->nNextHitTick = -1;
    Receive(0, damg(1, 6, 5));  // an explosion: a hit sound, no flesh
    EXPECT_GE(me->nNextHitTick, FlowClock_GetTicks() + 30);
    EXPECT_EQ(me->Damage.ptEntrySprayRef, nullptr);
    QTask_Delete(dynamic);
    g_calls.clear();
    me->nNextHitTick = -1;
    // The local player is the victim: one damage event, no hit confirmation.
    Receive(0, damg(0, 5, 6));
    EXPECT_EQ(g_damageEvents, 1);
    EXPECT_EQ(me->nNextHitTick, -1);
    // Hitting oneself gives a second damage event but still no hit sound.
    Receive(0, damg(0, 5, 5));  // own damage: no confirmation
    EXPECT_EQ(g_damageEvents, 2);
    EXPECT_EQ(me->nNextHitTick, -1);
}

TEST_F(ClientHandlersTest, SpectatorTakesItsTarget) {
    BeClient(5);
    NetworkClient* me = AddPlayer(5, 0, true);
    NetworkClient* other = AddPlayer(6, 0);
    // SPEC layout: spectator at 8, target at 12; player 6 now watches player 5.
    Receive(0, Message("SPEC", 16).Put(8, 6).Put(12, 5));
    EXPECT_EQ(other->nSpectateTarget, 5);
    // The local record's target stays -1.
    EXPECT_EQ(me->nSpectateTarget, -1);
}

TEST_F(ClientHandlersTest, OlderGrenadeStatesAreDropped) {
    BeClient(5);
    AddPlayer(5, 0, true);
    // The last sequence taken from the server is 5, so 3 is older.
    NetManager_GetManager()->nLastFromServer = 5;
    Receive(0, Message("UPGR", 52), 3);
    bool dropped = false;  // the log keeps the line's own end
    // Matched as a prefix with rfind at 0, because the rest of the line varies.
    for (const std::string& l : g_log) dropped |= l.rfind("Client: UPGR: Dropping old packet", 0) == 0;
    EXPECT_TRUE(dropped);
    // Applied, a state of no live grenade is logged.
    const auto applied = [] {
        for (const std::string& l : g_log)
            if (l.find("Received GrenadeUpdatePacket with unknown TaskID") != std::string::npos) return true;
        return false;
    };
    EXPECT_FALSE(applied());
    // Sequence 5 equals the last one and is applied, so only strictly older sequences are dropped;
    // the applied state names no live grenade and is logged.
    Receive(0, Message("UPGR", 52), 5);
    EXPECT_TRUE(applied());
}

// ---- Bombs ----

Message Bomb(int32_t player, int32_t area, int32_t disarmed) {
    // BOMB layout: four floats from 8, player at 24, area level id at 28, disarmed flag at 32,
    // model name from 36. As the expectations show, the first two floats become arm and explode
    // ticks at 30 per second (1.0 gives 30, 2.0 gives 60) and the next two the radius and falloff.
    Message m("BOMB", 132);
    m.Real(8, 1.0f).Real(12, 2.0f).Real(16, 3.0f).Real(20, 4.0f).Put(24, player).Put(28, area).Put(32, disarmed);
    return m.Text(36, "bomb_a");
}

TEST_F(ClientHandlersTest, BombsArePlantedAndDisarmedInTheirArea) {
    // Client 5 receives a bomb planted by player 6.
    BeClient(5);
    AddPlayer(5, 0, true);
    NetworkClient* planter = AddPlayer(6, 0);
    // The grenade is carried beside the C4 so that only the C4 is seen to go.
    Give(planter, kGrenade);
    Give(planter, kC4);
    // The mission exists so that the plant can be credited to an objective.
    Mission mission = NewMission({{0}, {0}, {0}});
    // The bomb is made under the level's dynamic task, so it must exist.
    QTask_NewFn(ptRoot_, Level_GetDynamicQTaskType(), nullptr);
    QTask* area = NewLevelTask(C4BombArea_GetQTaskType(), 810);
    // The area's data is brought up to date before any bomb message arrives.
    UpdateInternalData(area);
    // Level id 901 is an objective, not a bomb area: nothing is shown and no bomb is made.
    Receive(6, Bomb(6, 901, 0));  // an objective is no bomb area
    EXPECT_TRUE(g_shown.empty());
    EXPECT_EQ(C4BombArea_GetBomb(area), nullptr);

    Receive(6, Bomb(6, 810, 0));
    ASSERT_EQ(g_shown.size(), 1u);
    EXPECT_EQ(g_shown[0].zKey, "mp/BOMB_PLACED");
    // The plant is shown as a critical message.
    EXPECT_EQ(g_shown[0].nClass, CLIENT_MESSAGE_CRITICAL);
    QTask* bomb = C4BombArea_GetBomb(area);
    ASSERT_NE(bomb, nullptr);
    // A client plants with the fuse it was sent.
    EXPECT_EQ(Bomb_Get(bomb)->nArmTicks, 30);
    EXPECT_EQ(Bomb_Get(bomb)->nExplodeTicks, 60);
    EXPECT_EQ(ExplodeObject_Get(bomb)->fRadius, 3.0f);
    EXPECT_EQ(ExplodeObject_Get(bomb)->fFalloff, 4.0f);
    EXPECT_STREQ(C4BombArea_GetBombContext(area)->zModel, "bomb_a");
    // The plant is credited to player 6 on the first objective.
    EXPECT_EQ(reinterpret_cast<NetObjective*>(mission.aptObjective[0])->nWhoDidIt, 6);
    // Planting takes the C4 from the planter and leaves the grenade.
    EXPECT_FALSE(Holds(planter, kC4));
    EXPECT_TRUE(Holds(planter, kGrenade));

    // Sender 7 has no record: no message and no disarm.
    Receive(7, Bomb(7, 810, 1));  // nobody's record
    EXPECT_EQ(g_shown.size(), 1u);
    Receive(6, Bomb(6, 810, 1));
    EXPECT_EQ(g_shown.back().zKey, "mp/BOMB_DISARMED");
    EXPECT_EQ(C4BombArea_Get(area)->isDisarmed, 1);
    // Disarming sets the bomb's arm ticks to the disarmed value.
    EXPECT_EQ(Bomb_Get(bomb)->nArmTicks, BOMB_DISARMED_ARM_TICKS);
}

TEST_F(ClientHandlersTest, ServerPlantsWithItsOwnFuse) {
    BeServer();
    // The planter is on the attacking team.
    NetworkClient* planter = AddPlayer(3, NetMission_GetAttackingTeam());
    Give(planter, kC4);
    QTask_NewFn(ptRoot_, Level_GetDynamicQTaskType(), nullptr);
    QTask* area = NewLevelTask(C4BombArea_GetQTaskType(), 810);
    UpdateInternalData(area);
    // The area is made active by hand.
    C4BombArea_Get(area)->isActive = 1;
    // The configured bomb time is saved and restored around the one receive, so later tests see
    // the old value.
    const int32_t bombTime = ServerConfig_tServerConfig.nBombTime;
    ServerConfig_tServerConfig.nBombTime = 45;
    Receive(3, Bomb(3, 810, 0));
    ServerConfig_tServerConfig.nBombTime = bombTime;
    QTask* bomb = C4BombArea_GetBomb(area);
    ASSERT_NE(bomb, nullptr);
    // No C4 tool here: its defaults, arming at once and a 3 m falloff.
    EXPECT_EQ(Bomb_Get(bomb)->nArmTicks, 0);
    // The server's explode ticks are its bomb time times 30: 45 gives 1350, not the 2.0 sent.
    EXPECT_EQ(Bomb_Get(bomb)->nExplodeTicks, 45 * 30);
    EXPECT_EQ(ExplodeObject_Get(bomb)->fFalloff, 3.0f);
}

// ---- The local player's spawn choice, team and weapon drop ----

uint32_t ButtonLow(const char* name) {
    // Returns the low word of the named action's button, or 0 when no action has that name; the
    // caller asserts nonzero.
    for (int32_t i = 0; i < CONFIG_NUM_ACTIONS; ++i)
        if (std::strcmp(Config_atInputButton[i].zName, name) == 0) return Config_atInputButton[i].uiButtonLow;
    return 0;
}

TEST_F(ClientHandlersTest, ATeamWithoutSpawnAreaKeepsTheActiveArea) {
    // Client 5 on team 0.
    BeClient(5);
    NetworkClient* me = AddPlayer(5, 0, true);
    // Every objective has only team-0 areas.
    Mission mission = NewMission({{0}, {0}, {0}});
    NetMission_SetCurrentObjective(2);
    // Objective 2's area is active.
    SpawnArea_SetActiveAreaTask(mission.aptArea[1][0]);
    // Team 1 has no area: logged, active area kept, team changed anyway.
    NetManager_SetTeam(1);
    EXPECT_TRUE(Logged("No SpawnArea exist for this team\n"));
    EXPECT_EQ(SpawnArea_GetActiveAreaTask(), mission.aptArea[1][0]);
    EXPECT_EQ(me->nTeam, 1);
    // Back on a side with areas, the current objective's is taken.
    SpawnArea_SetActiveAreaTask(mission.aptArea[0][0]);
    NetManager_SetTeam(0);
    // Team 0 has areas again, and the current objective 2's area is taken.
    EXPECT_EQ(SpawnArea_GetActiveAreaTask(), mission.aptArea[1][0]);
}

TEST_F(ClientHandlersTest, JumpCyclesThroughTheOwnSidesAreasOnly) {
    BeClient(5);
    NetworkClient* me = AddPlayer(5, 0, true);
    // The player is dead, so the jump button drives the spawn choice.
    Human_Get(Body(me))->isDead = 1;
    // A single objective with areas of teams 0, 1 and 0; the team-1 area in the middle must be
    // skipped.
    Mission mission = NewMission({{0, 1, 0}});
    QTask* first = mission.aptArea[0][0];
    QTask* second = mission.aptArea[0][2];
    SpawnArea_SetActiveAreaTask(first);
    NetManagerQTask* manager = NetManager_GetManager();
    // Cleared before the jump presses.
    manager->isForceSpawnMode = 0;
    const uint32_t jump = ButtonLow("Jump");
    ASSERT_NE(jump, 0u);
    // From the first area each press moves on: second, first, second, first.
    const QTask* expected[] = {second, first, second, first};
    for (const QTask* area : expected) {
        // Each call is one update of the spawn choice with the jump button set.
        NetManager_UpdateSpawn(manager, jump, 0);
        EXPECT_EQ(SpawnArea_GetActiveAreaTask(), area);
    }
}

TEST_F(ClientHandlersTest, DroppingTheKnifeSendsNothing) {
    BeClient(5);
    NetworkClient* me = AddPlayer(5, 0, true);
    Give(me, kRifle);
    Give(me, kKnife, true);
    // With the knife in hand no drop request is sent.
    NetManager_RequestDropWeapon();
    EXPECT_TRUE(DestinationsOf("RQDR").empty());
    // The rifle, already given, is put in hand.
    Weapon_Activate(Inventory(me), "WEAPON_ID_AK47", 1);
    NetManager_RequestDropWeapon();
    // One request to the server, carrying the weapon at byte 48 and the player at byte 68, the
    // same places as in DROP.
    ASSERT_EQ(DestinationsOf("RQDR"), (std::vector<int32_t>{0}));
    EXPECT_EQ(g_sent.back().I32(48), kRifle);
    EXPECT_EQ(g_sent.back().I32(68), 5);
}

TEST_F(ClientHandlersTest, AWeaponDroppedFacingYawZeroLiesWithinAQuarterTurn) {
    // On the server; player 4 exists as a second receiver of the drop.
    BeServer();
    NetworkClient* dropper = AddPlayer(3, 0);
    AddPlayer(4, 0);
    // The dropper's last known position, from which the drop is made.
    HumanRemote_Get(Body(dropper))->tLastPosition = Real64x3{4096.0, 8192.0, 0.0};
    // Repeated twenty times, and every drop's yaw must be in range.
    for (int32_t i = 0; i < 20; ++i) {
        g_sent.clear();
        // The rifle is given back before each drop.
        Give(dropper, kRifle, true);
        NetManager_DropWeapon(3, kRifle);
        EXPECT_FALSE(Holds(dropper, kRifle));
        // Each drop goes to both players, the dropper first.
        ASSERT_EQ(DestinationsOf("DROP"), (std::vector<int32_t>{3, 4}));
        // Reads the yaw's bits at byte 44 and copies them into a float, avoiding an aliasing cast.
        uint32_t bits = uint32_t(g_sent[0].I32(44));
        float yaw;
        std::memcpy(&yaw, &bits, sizeof yaw);
        EXPECT_GE(yaw, -REAL32_PI_QUARTER);
        EXPECT_LE(yaw, REAL32_PI_QUARTER);
    }
}

// ---- A body's death on the server ----

TEST_F(ClientHandlersTest, ADyingBodyDropsWhatItHoldsAndTheBombOnce) {
    ModeKept kept;
    // Drops need the multiplayer game mode and a dynamic task; the mode is restored by kept.
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    QTask_NewFn(ptRoot_, Level_GetDynamicQTaskType(), nullptr);
    BeServer();
    // Drops are counted only at player 6, so each drop is counted once.
    AddPlayer(6, 1);  // a listener of the drops
    // Each case gives the weapon in hand, whether the C4 is carried, and the drop order expected.
    struct Case {
        int32_t nHeld;
        bool hasBomb;
        std::vector<int32_t> anDropped;
    } cases[] = {
        {kRifle, true, {kRifle, kC4}},  // the bomb as second weapon
        {kC4, true, {kC4}},  // the bomb in hand goes once
        {kKnife, true, {kC4}},
        {kRifle, false, {kRifle}},
    };
    // Ids from 10 up, so each case gets its own new record.
    int32_t id = 10;
    for (const Case& c : cases) {
        NetworkClient* dying = AddPlayer(id, NetMission_GetAttackingTeam());
        Give(dying, kKnife);
        if (c.hasBomb) Give(dying, kC4);
        Give(dying, c.nHeld, true);
        Human* h = Human_Get(Body(dying));
        // The body's team is set directly as the attacking team.
        h->eTeam = NetMission_GetAttackingTeam();
        ASSERT_EQ(Weapon_GetCurrentWeaponType(h->ptWeapon), Weapon(c.nHeld));
        // Damage equal to the maximum makes the body die on the next update.
        h->Damage.vDamage = h->Damage.vMaxDamage = 1.0f;
        g_sent.clear();
        Human_UpdateDie(Body(dying));
        EXPECT_EQ(h->isDead, 1);
        EXPECT_NE(h->tState.bStateSignal & 0x20000u, 0u);
        std::vector<int32_t> dropped;
        for (const Sent& s : g_sent)
            if (s.Code() == NetManager_Code("DROP") && s.nDestination == 6) dropped.push_back(s.I32(48));
        // The weapon ids at byte 48 of the drops, compared in order: e.g. with the rifle in hand
        // and the C4 carried, the rifle first, then the C4.
        EXPECT_EQ(dropped, c.anDropped) << "held " << c.nHeld;
        // The kill message after the body's own lethal hit drops nothing more.
        g_sent.clear();
        // A second update with more damage must drop nothing more.
        h->Damage.vDamage = 4.0f;
        Human_UpdateDie(Body(dying));
        EXPECT_TRUE(DestinationsOf("DROP").empty()) << "held " << c.nHeld;
        // The next case uses a new id.
        ++id;
    }
}

TEST_F(ClientHandlersTest, ABodyNoClientOwnsDiesWithoutDropping) {
    ModeKept kept;
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    BeServer();
    AddPlayer(6, 1);
    // A body with no record: the manager's lookup of its owner must come back empty.
    QTask* soldier = QTask_NewFn(ptRoot_, HumanRemote_GetQTaskType(), nullptr);
    Human* h = Human_Get(soldier);
    h->ptWeapon = Weapon_New(soldier);
    Weapon_EnableWeaponType(h->ptWeapon, Weapon(kRifle)->zWeaponID, 1);
    // The rifle is in hand, so only the missing owner can explain sending no drop.
    Weapon_Activate(h->ptWeapon, Weapon(kRifle)->zWeaponID, 1);
    h->isDead = 0;
    // Damage at the maximum makes the body die on this update.
    h->Damage.vDamage = h->Damage.vMaxDamage = 1.0f;
    g_sent.clear();
    Human_UpdateDie(soldier);
    EXPECT_EQ(h->isDead, 1);
    // Nothing at all is sent for this death.
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(NetManager_FindClientFromHumanQTask(soldier), nullptr);
}

}  // namespace
