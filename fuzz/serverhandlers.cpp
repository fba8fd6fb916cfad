// Arbitrary game messages straight to the server's handlers and the client
// records' handlers on the server, past the receive checks, so that every
// handler stands on its own against any size and content: the input is
// records of [sender][code index][length, 2 bytes][message bytes after the code].
// The players have real remote bodies, so damage and deaths reach them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/weapon_defs.h"
#include "foundation/qtask.h"
#include "fuzz_support.h"
#include "game/game.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "humans/humanview.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "multiplayer/server.h"
#include "weapons/c4bomb.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "weapons/zoom.h"

namespace {

constexpr const char kCodes[][5] = {"DAMG", "KILL", "SPWN", "SPEC", "RQSW", "RQPU", "RQDR", "ACTI", "OBJT", "CHAT",
                                    "SETT", "PING", "PONG", "BOMB", "WSFR", "WSRS", "WSRL", "WSZM", "WSAT", "GMIM"};
constexpr int32_t kCodeCount = int32_t(sizeof kCodes / sizeof kCodes[0]);
constexpr int32_t kPlayers = 4;

QTask* g_root = nullptr;
QTask* g_bodies[kPlayers + 1] = {};
QReference* g_refs[kPlayers + 1] = {};

int32_t CodeOf(const char (&c)[5]) {
    return int32_t((uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
                   uint32_t(uint8_t(c[3])));
}

void SetUp() {
    fuzzsupport::OpenServerChainInScratchDir();
    g_root = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
    NetManager_New(g_root);
    NetManager_SetLocalNetworkID(0);
    Server_New(&NetManager_GetManager()->tQTask, nullptr);
    // Weapon types of every kind the relay tells apart, ids 0 to 5.
    static vaq2test::WeaponDefs defs;
    const int32_t kinds[][3] = {{WEAPONTYPE_GUN, WEAPONCATEGORY_PRIMARY, 0},   {WEAPONTYPE_PISTOL, WEAPONCATEGORY_SIDEARM, 1},
                                {WEAPONTYPE_SHOTGUN, WEAPONCATEGORY_PRIMARY, 1}, {WEAPONTYPE_GRENADE, WEAPONCATEGORY_GRENADE, 1},
                                {WEAPONTYPE_PROXIMITYMINE, WEAPONCATEGORY_PROXIMITYMINE, 1}, {9, WEAPONCATEGORY_MEDIPACK, 1}};
    for (int32_t i = 0; i < 6; ++i) {
        const std::string id = "WEAPON_ID_FUZZ" + std::to_string(i);
        WeaponType* w = defs.AddWeapon(id.c_str(), "Fuzz", kinds[i][1], kinds[i][0], kinds[i][2]);
        vaq2test::WeaponDefs::SetGun(w, 0, 50.0f);
    }
    // The pistol carries a scope, so zoom requests and toggles reach a real fire type.
    WeaponType* pistol = WeaponType_GetWeaponTypeScriptID("WEAPON_ID_FUZZ1");
    vaq2test::WeaponDefs::SetInt(&pistol->tQTask, "Secondary Fire TaskType", Zoom_GetQTaskType());
    vaq2test::WeaponDefs::Update(&pistol->tQTask);
    // The bodies' inventories take the network forms of the weapon events.
    GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
    Weapon_InitHandlers();
    // A bomb area and a task of another kind under level task ids.
    Level_DefineQTaskID(1, QTask_NewFn(g_root, C4BombArea_GetQTaskType(), nullptr));
    Level_DefineQTaskID(2, g_root);
}

// A fresh living remote body in play for the player, in place of its last one.
void NewBody(NetworkClient* client, int32_t id) {
    if (g_refs[id]) QTask_DeleteQTaskRef(g_refs[id]);
    if (g_bodies[id]) QTask_Delete(g_bodies[id]);
    QTask* body = QTask_NewFn(g_root, HumanRemote_GetQTaskType(), nullptr);
    Human_Get(body)->ptHumanView = HumanView_New(body, nullptr);
    const Real64x3 at{4096.0 * id, 0, 0};
    HumanRemote_RestartSplines(body, &at, 0.0f);
    HumanRemote_Get(body)->isInPlay = 1;
    Human_Get(body)->isDead = 0;
    // Every weapon carried, the pistol in hand, so the server's checks pass real shots.
    WeaponHandler* weapons = Human_Get(body)->ptWeapon;
    for (int32_t k = 0; k < 6; ++k) Weapon_EnableWeaponType(weapons, ("WEAPON_ID_FUZZ" + std::to_string(k)).c_str(), 1);
    Weapon_Activate(weapons, "WEAPON_ID_FUZZ1", 1);
    g_bodies[id] = body;
    g_refs[id] = QTask_NewQTaskRef(body);
    client->ptHuman = g_refs[id];
}

// The players 1 to 4 on alternating teams; a message may have removed some or
// taken their bodies. Each input starts with every body alive; within one, the
// dead stay dead.
void EnsurePlayers(bool isRevive) {
    for (int32_t id = 1; id <= kPlayers; ++id) {
        NetworkClient* client = NetManager_GetClientFromNetworkID(id);
        if (!client) {
            NetworkClientParams params{};
            params.nNetworkID = id;
            params.nTeam = id & 1;
            params.zName = "Fuzz";
            client = Client_New(&NetManager_GetManager()->tQTask, &params);
            NewBody(client, id);
        } else if (client->ptHuman != g_refs[id] || (isRevive && Human_IsDead(g_bodies[id]))) {
            NewBody(client, id);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_root) SetUp();
    if (size > 1 << 16) return 0;
    static uint8_t envelope[8 + NETMANAGER_MAX_MESSAGE];
    size_t i = 0;
    EnsurePlayers(true);
    while (i + 4 <= size) {
        EnsurePlayers(false);
        const int32_t sender = int32_t(data[i] % (kPlayers + 2));  // 0 the server, 5 nobody's
        const int32_t code = CodeOf(kCodes[data[i + 1] % kCodeCount]);
        size_t n = size_t(data[i + 2]) | size_t(data[i + 3]) << 8;
        i += 4;
        if (n > size - i) n = size - i;
        if (n > NETMANAGER_MAX_MESSAGE - 4) n = NETMANAGER_MAX_MESSAGE - 4;
        Network_WriteU32LE(envelope, uint32_t(sender));
        Network_WriteU32LE(envelope + 4, uint32_t(-1));
        Network_WriteU32LE(envelope + 8, uint32_t(code));
        std::memcpy(envelope + 12, data + i, n);
        i += n;
        NetManager_TriggerReceiveHandlers(envelope, int32_t(12 + n));
    }
    return 0;
}
