// Arbitrary envelopes through the session manager's receive pipeline to every
// handler: the first byte picks the receiving side and buffering, the second
// the member the packet came from, then records of [flags][length, 2 bytes]
// [envelope bytes]. Records 3 and 5 (this machine's player) stand ready with
// bodies holding weapon inventories, so the record handlers reach them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/weapon_defs.h"
#include "foundation/debugconsole.h"
#include "fuzz_support.h"
#include "foundation/networkinfo.h"
#include "foundation/qtask.h"
#include "foundation/qreference.h"
#include "foundation/timer.h"
#include "game/game.h"
#include "level/level.h"
#include "level/parameterenumlist.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"
#include "multiplayer/spawnpoint.h"
#include "weapons/weapon.h"
#include "weapons/ammotype.h"
#include "weapons/weapontype.h"
#include "weapons/weapontypeanim.h"
#include "world/dyncubeobj.h"
#include "world/qcamera.h"
#include "world/qobj.h"

namespace {

// The weapons every player carries: id name, category and kind.
struct FuzzWeapon {
    const char* zID;
    int32_t eCategory;
    int32_t eKind;
};
constexpr FuzzWeapon kWeapons[] = {{"WEAPON_ID_KNIFE", 1, 5},
                                   {"WEAPON_ID_GLOCK", WEAPONCATEGORY_SIDEARM, WEAPONTYPE_PISTOL},
                                   {"WEAPON_ID_AK47", WEAPONCATEGORY_PRIMARY, WEAPONTYPE_GUN},
                                   {"WEAPON_ID_GRENADE", WEAPONCATEGORY_GRENADE, WEAPONTYPE_GRENADE}};

// A record of the id with a body and an inventory holding every weapon, unless one exists.
void EnsurePlayer(QTask* root, QTask* manager, int32_t id, bool isLocal) {
    if (NetManager_GetClientFromNetworkID(id)) return;
    NetworkClientParams params{};
    params.nNetworkID = id;
    params.bFlags = isLocal ? CLIENT_FLAG_LOCAL : 0;
    params.zName = "Fuzz";
    NetworkClient* c = Client_New(manager, &params);
    QTask* body = QTask_NewFn(root, isLocal ? HumanPlayer_GetQTaskType() : HumanRemote_GetQTaskType(), nullptr);
    WeaponHandler* inventory = Weapon_New(body);
    Human_Get(body)->ptWeapon = inventory;
    for (const FuzzWeapon& w : kWeapons) Weapon_EnableWeaponType(inventory, w.zID, 1);
    c->ptHuman = QTask_NewQTaskRef(body);
    c->isOwnHuman = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTask* root = nullptr;
    if (!root) {
        // The manager's modules register script symbols.
        fuzzsupport::OpenScriptSystemInScratchDir();
        Timer_Open();
        DebugConsole_Open();
        NetworkInfo_Open();
        QTask_Open();
        QObj_Open();
        QCamera_Open();
        DynCubeObj_Open();
        ParameterList_Open();  // the weapon definitions are tasks with parameter lists
        Level_Open();
        ParameterEnumList_Open();
        Human_Open();
        HumanPlayer_Open();
        HumanRemote_Open();
        Network_Open();
        SpawnPoint_Open();  // spawns look their point up
        // In the start-up chain's order: the records link their handlers to
        // the manager's and the weapons' events.
        NetManager_Open();
        Weapon_Open();
        WeaponTypeAnim_Open();
        AmmoType_Open();
        WeaponType_Open();
        Client_Open();
        static vaq2test::WeaponDefs defs;
        for (const FuzzWeapon& w : kWeapons) defs.AddWeapon(w.zID, "Fuzz", w.eCategory, w.eKind);
        // The inventories take the network forms of the weapon events.
        GameState_SetGameMode(GAME_GAMEMODE_MULTIPLAYER);
        Weapon_InitHandlers();
        root = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        NetManager_New(root);
    }
    NetManagerQTask* m = NetManager_GetManager();
    if (!m || size < 2 || size > 1 << 16) return 0;
    m->nLocalNetworkID = (data[0] & 1) ? 0 : 5;
    EnsurePlayer(root, &m->tQTask, 3, false);
    EnsurePlayer(root, &m->tQTask, 5, true);
    m->nBufferingTop = -1;
    m->isNetworkInterrupt = (data[0] >> 2) & 1;
    if (data[0] & 2) NetManager_PushBufferingState(1, "fuzz");
    const int32_t from = data[1] % (NETWORK_MAX_IDS + 1) - 1;
    static uint8_t envelope[8 + NETMANAGER_MAX_MESSAGE + 64];
    size_t i = 2;
    while (i + 3 <= size) {
        const int32_t guaranteed = data[i] & 1;
        size_t n = size_t(data[i + 1]) | size_t(data[i + 2]) << 8;
        i += 3;
        if (n > size - i) n = size - i;
        if (n > sizeof envelope) n = sizeof envelope;
        std::memcpy(envelope, data + i, n);
        i += n;
        NetworkEventInfo info{};
        info.nSender = from;
        info.ptPayload = envelope;
        info.nLength = int32_t(n);
        NetManager_HandleReceivedPacket(&info, guaranteed);
    }
    m->nBufferingTop = -1;
    NetManager_TriggerReceiveQueue();
    NetManager_ClearBuffer();
    if (NetManager_GetReceiveQueueLength() != 0) std::abort();
    return 0;
}
