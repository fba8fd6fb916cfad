/*
 * Implements the NetworkClient task: one record per player in a network game, plus the spawn
 * price, money and chat input that act on those records. Client_New counts a player and creates
 * the task. The create handler fills the record from NetworkClientParams, makes its human and adds
 * a scoreboard line. Each run tick keeps the human in the world only while it is alive or still
 * dying, sends game item states from the server, and shows a delayed join message. The delete
 * handler undoes the player count, the human and the network queues. ClientState holds one set of
 * button masks and counters that all clients share.
 */
#include "multiplayer/client.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/debugconsole.h"
#include "foundation/networkinfo.h"
#include "foundation/qreference.h"
#include "foundation/timer.h"
#include "level/gamestate.h"
#include "level/configinput.h"
#include "level/configtext.h"
#include "level/level.h"
#include "humans/human.h"
#include "humans/humanview.h"
#include "humans/humanremote.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/clienthandlers.h"
#include "multiplayer/serverstream.h"
#include "multiplayer/clientpriority.h"
#include "multiplayer/clientupdate.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "multiplayer/netmission.h"
#include "multiplayer/netshop.h"
#include "multiplayer/network/network.h"
#include "multiplayer/networkcommand.h"
#include "multiplayer/networkconfig.h"
#include "multiplayer/networkgameitem.h"
#include "multiplayer/server.h"
#include "presentation/soundsys.h"
#include "foundation/keyboardbuffer.h"
#include "presentation/uilink.h"
#include "multiplayer/menulink.h"
#include "level/inputport.h"
#include "weapons/weapon.h"
#include "weapons/weapontype.h"
#include "world/dyncubeobj.h"
#include "multiplayer/netshop.h"

namespace {

// Module state, reset by Client_Open and Client_Close. One copy serves every client, so the spawn
// price and the blink counter are shared; nLastSpawnPrice is updated only for local clients.
struct ClientState {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    int32_t nLastSpawnPrice = 0;  // last price announced to the local player
    uint64_t uiSayAll = 0;  // the "Say" and "TeamSay" buttons
    uint64_t uiSayTeam = 0;
    int32_t nTalkTicks = 0;  // ticks of chat input, for the cursor's blink
};

ClientState Client_t;

// The tangent of 45 degrees: a view that is not zoomed.
constexpr float CLIENT_NO_ZOOM = 1.0f;
// How long a client waits after creation before showing the join message, compared through
// NetManager_Since with Timer_Read values.
constexpr int32_t CLIENT_JOIN_ANNOUNCE_DELAY = 3000;

void* Client_CreateHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const auto* p = static_cast<const NetworkClientParams*>(context);
    const NetworkClientParams none{};
    // A null params pointer is treated as default-constructed parameters.
    if (!p) p = &none;
    // Who the client is: network id, team, no spectate target yet.
    c->nNetworkID = p->nNetworkID;
    c->nSpectateTarget = -1;
    c->nTeam = p->nTeam;
    c->nModel = 0;
    // The bandwidth, clamped to 0..1000 with a log line.
    c->tStats.nBandwidth = p->nBandwidth;
    // Example: 1500 becomes 1000 and -5 becomes 0.
    if (p->nBandwidth < 0) {
        c->tStats.nBandwidth = 0;
        NetManager_LogMessage("Bandwidth param out of range - clamped to 0\n");
    } else if (p->nBandwidth > 1000) {
        c->tStats.nBandwidth = 1000;
        NetManager_LogMessage("Bandwidth param out of range - clamped to 1000\n");
    }
    c->nBadConnectionStrikes = 0;
    // No votes yet; the flags and the starting money.
    c->nKickVote = -1;
    c->nMapVote = -1;
    c->bFlags = p->bFlags;
    c->nLastGameItemSendTime = -1;
    c->nMoney = ServerConfig_tServerConfig.nMoneyStart;
    // The player's name, side and model.
    std::snprintf(c->zName, sizeof c->zName, "%s", p->zName ? p->zName : "");
    // Side and model names are taken only when a side name is given; the model name is copied as a
    // full buffer, then its last byte is forced to zero.
    if (p->zSideName) {
        std::snprintf(c->zSideName, sizeof c->zSideName, "%s", p->zSideName);
        std::memcpy(c->zModelName, p->zModelName, sizeof c->zModelName);
        c->zModelName[sizeof c->zModelName - 1] = 0;
    }
    // The clocks, chat, score and spawn state start afresh.
    c->nLastInputTime = Timer_Read();
    c->nLastUpdateArrival = c->nLastUpdateTimeStamp = NetManager_GetTimer();
    c->nLastUnreliableSequence = -1;
    c->isSayAllActive = c->isSayTeamActive = 0;
    c->nChatLength = 0;
    c->tStats.nFrags = c->tStats.nDeaths = 0;
    c->isSpawnRequestPending = 0;
    c->nSpawnProtectionTicks = 0;
    c->nTeamKills = 0;
    c->isTeamKilledThisLife = 0;
    c->nDeathTime = -1;
    // The spectating view the server forces, if any.
    c->isFirstPersonSpectating = NetManager_GetActiveSettngs()->isForceFirstSpec ? 1 : 0;
    // The creation time the delayed join announcement counts from.
    c->nCreationTime = Timer_Read();
    // Dead-reckoning slots start empty; the delete handler frees any that were set.
    for (ClientDeadReckoning*& dr : c->aptDeadReckoning) dr = nullptr;
    // The client's human, with its life, weapons and zoom from the parameters.
    Client_CreateHuman(c);
    if (QTask* body = Client_GetHuman(c)) {
        Human* h = Human_Get(body);
        h->isDead = p->isDead;
        if (WeaponHandler* inventory = h->ptWeapon) {
            // Unknown weapon ids are skipped, and each known one is enabled in the inventory.
            for (int32_t k = 0; k < CLIENT_WEAPON_CATEGORIES; ++k) {
                const WeaponType* type = WeaponType_GetWeaponTypeFromID(p->anWeaponType[k]);
                if (!type) continue;
                // Rounds are taken over only for a weapon the inventory held already.
                const WeaponItem* before = Weapon_GetWeaponTypeItemFromWeaponType(inventory, type);
                const bool isHeld = before && before->isActive;
                Weapon_EnableWeaponType(inventory, type->zWeaponID, 1);
                WeaponItem* item = Weapon_GetWeaponTypeItemFromWeaponType(inventory, type);
                // The params' round count goes to anClip[0] only for a weapon that was already
                // active; a newly enabled weapon keeps the rounds the inventory gives it.
                if (isHeld && item) item->anClip[0] = p->anRounds[k];
            }
            if (const WeaponType* active = WeaponType_GetWeaponTypeFromID(p->nActivateWeaponType))
                Weapon_Activate(inventory, active->zWeaponID, 0);
        }
        if (QTask* view = h->ptHumanView) {
            HumanView_Get(view)->vFOV = p->fZoom;
            // Zoom mode is on unless the field of view is within 0.001 of 1. For example, 0.5
            // turns it on and 1.0005 leaves it off.
            HumanView_Get(view)->isZoomMode = std::fabs(p->fZoom - CLIENT_NO_ZOOM) <= 0.001f ? 0 : 1;
        }
    }
    // A line on the scoreboard.
    StatusScreen_AddScoreClient(c);
    // Fresh statistics that keep the network id and the bandwidth.
    const int32_t bandwidth = c->tStats.nBandwidth;
    // The statistics are cleared after the scoreboard line is added, so the frag and death counts
    // set earlier end as zero; only the id and the bandwidth are restored.
    std::memset(&c->tStats, 0, sizeof c->tStats);
    c->tStats.nNetworkID = c->nNetworkID;
    c->tStats.nBandwidth = bandwidth;
    c->nLastHighRateSend = c->nLastLowRateSend = -1;
    c->iUpdateArrival = 0;
    // -1 marks an arrival slot as not yet filled; Client_GetAveTimeBetweenUpdates reports -1 until
    // every slot is set.
    for (int32_t& slot : c->anUpdateArrival) slot = -1;
    // Announce the join: a client shows it a little later, once the record settled.
    c->isJoinPending = 0;
    if (p->isAnnounce) {
        // A nonzero local network id means this machine is a client, so the message waits for
        // Client_RunHandler; on the server (id 0) it shows now.
        if (NetManager_GetLocalNetworkID() != 0)
            c->isJoinPending = 1;
        else
            Client_Present(c);
    }
    return nullptr;
}

void* Client_RunHandler(QTask* task) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    // The human is registered in or removed from the world before the rest of the tick.
    Client_UpdateWorldRegister(c);
    if (c->nSpawnProtectionTicks > 0) --c->nSpawnProtectionTicks;
    const int32_t now = Timer_Read();
    const bool isServer = NetManager_GetLocalNetworkID() == 0;
    const bool isLocal = (c->bFlags & CLIENT_FLAG_LOCAL) != 0;
    // Only the server does this, and only for remote clients. The first tick sends all states,
    // because the send time is -1; after that it sends at most once per 3000 timer units.
    if (isServer && !isLocal &&
        (c->nLastGameItemSendTime == -1 || NetManager_Since(now, c->nLastGameItemSendTime) > 3000)) {
        NetworkGameItem_SendAllGameItemStates(c->nNetworkID);
        c->nLastGameItemSendTime = now;
    }
    if (isLocal) {
        // A local player hears a sound each time a new nonzero spawn price appears: respawn_01
        // when the money does not cover it, respawn_02 when it does.
        const int32_t price = Client_CostToSpawn(c);
        if (price > 0 && price != Client_t.nLastSpawnPrice) {
            SoundSys_PlaySimpleSoundFn(c->nMoney < price ? "respawn_01" : "respawn_02", 0, nullptr);
            Client_t.nLastSpawnPrice = price;
        }
    }
    Client_PrintToConsole(c);
    // The join message goes out once, after CLIENT_JOIN_ANNOUNCE_DELAY has passed since creation,
    // and then the flag clears.
    if (c->isJoinPending && NetManager_Since(now, c->nCreationTime) > CLIENT_JOIN_ANNOUNCE_DELAY) {
        Client_Present(c);
        c->isJoinPending = 0;
    }
    return nullptr;
}

void* Client_DeleteHandler(QTask* task) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    NetManager_LogMessageF("Client_Deletehandler: Removing [%d]%s\n", c->nNetworkID, c->zName);
    if (c->ptActivationSound) QTask_DeleteQTaskRef(c->ptActivationSound);
    c->ptActivationSound = nullptr;
    // The scoreboard line and the human go only when this client owns the human. The body leaves
    // the world before it is deleted, and then the reference is freed.
    if (c->isOwnHuman && c->ptHuman) {
        StatusScreen_RemoveScoreClient(c);
        if (QTask* body = QReference_GetQTask(c->ptHuman)) {
            if (DynCubeObj_IsRegistered(body) && GameState_GetWorld()) {
                DynCubeObjRemoveRequest request{GameState_GetWorld()};
                QTask_TriggerQTaskEvent(body, DynCubeObj_GetRemoveQTaskEvent(), &request);
            }
            QTask_Delete(body);
        }
        QTask_DeleteQTaskRef(c->ptHuman);
        c->ptHuman = nullptr;
        c->isOwnHuman = 0;
    }
    ServerSettings* settings = NetManager_GetActiveSettngs();
    // The player count that Client_New raised is lowered here, never below zero.
    if (settings->nPlayers > 0) --settings->nPlayers;
    NetManagerQTask* m = NetManager_GetManager();
    // Network cleanup runs only while a server or client exists. The id leaves the queues, the
    // server returns a nonzero id to its free list, and the guaranteed counters for the id
    // restart.
    if (m && (m->ptServer || m->ptClient)) {
        if (Network_RemoveIDItemFromID(c->nNetworkID))
            NetManager_LogMessageF("Client_DeleteHandler: Removed from network queues,id=%d\n", c->nNetworkID);
        else
            NetManager_LogMessageF("Client_DeleteHandler: Tried removed but not found in network queues,id=%d\n",
                                   c->nNetworkID);
        Network_FreeQueuesTo(c->nNetworkID);
        if (NetManager_GetLocalNetworkID() == 0 && c->nNetworkID != 0) Server_PushFreeNID(c->nNetworkID);
        Network_InitGuaranteedCounters(c->nNetworkID);
    }
    // Frees dead-reckoning data for every network id, not only those in use.
    for (int32_t id = 0; id < CLIENT_MAX_NETWORK_IDS; ++id) Client_FreeIfExistsDR(c, id);
    return nullptr;
}

bool IsOfType(const QTask* body, QTaskType type) {
    // False for a null body or an undefined type, so a check against a type that was never
    // registered fails rather than matches.
    return body && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(body->nType, type);
}

uint64_t ButtonOf(const char* name) {
    for (int32_t i = 0; i < CONFIG_NUM_ACTIONS; ++i) {
        const ActionEntry& a = Config_atInputButton[i];
        // An action's mask is 64 bits held as two 32-bit halves. A name missing from the table
        // gives 0, which Client_UpdateTalk never counts as pressed.
        if (std::strcmp(a.zName, name) == 0) return uint64_t(a.uiButtonLow) | (uint64_t(a.uiButtonHigh) << 32);
    }
    return 0;
}

// The player's buttons: input port 0.
Input& PlayerInput() { return InputPort_atInputPort[0].tInput; }

// The say-all button counts as held, so releasing the input does not start it again.
void HoldSayAll() {
    // With the bits set in both current and previous input, the next edge test sees no new press.
    PlayerInput().uiCurrent |= Client_t.uiSayAll;
    PlayerInput().uiPrevious |= Client_t.uiSayAll;
}

// Chat input: the line grows while it is at most this long (prompt included);
// the sent line "name: text\n" keeps at most 254 characters.
constexpr int32_t CLIENT_CHAT_INPUT_MAX = 190;
// SendTalk copies strlen(line) bytes, so at most 254 land from offset 8 of the chat message and
// end before the team field at offset 264.
constexpr int32_t CLIENT_CHAT_LINE_SIZE = 255;

// The prompt at the start of the chat line; what follows it was typed.
int32_t PromptLength(const NetworkClient* c) {
    const char* prompt = Config_GetLocalizedString(c->isSayTeamActive ? "mp/SAY_TEAM" : "mp/SAY_ALL");
    const int32_t n = int32_t(std::strlen(prompt));
    // Capped at the current length, so the offset into zChat never passes the end of the line.
    return n < c->nChatLength ? n : c->nChatLength;
}

void EndTalk(NetworkClient* c) {
    c->isSayAllActive = c->isSayTeamActive = 0;
    c->nChatLength = 0;
    c->zChat[0] = 0;
    StatusScreen_SetTalkText("");
}

void StartTalk(NetworkClient* c, bool isTeam) {
    (isTeam ? c->isSayTeamActive : c->isSayAllActive) = 1;
    std::snprintf(c->zChat, sizeof c->zChat, "%s", Config_GetLocalizedString(isTeam ? "mp/SAY_TEAM" : "mp/SAY_ALL"));
    c->nChatLength = int32_t(std::strlen(c->zChat));
    if (isTeam)
        StatusScreen_SetTalkColour(255, 255, 0);
    else
        StatusScreen_SetTalkColour(255, 255, 255);
    StatusScreen_SetTalkText(c->zChat);
    // Flushing drops keys pressed before chat opened; the blink count restarts, so the cursor
    // shows first.
    KeyInterface_FlushBuffer();
    Client_t.nTalkTicks = 0;
}

void SendTalk(NetworkClient* c) {
    char line[CLIENT_CHAT_LINE_SIZE];
    // Skips the prompt, so only the typed text follows the name. For example, name "x" and typed
    // "hi" give "x: hi\n".
    std::snprintf(line, sizeof line, "%s: %s\n", c->zName, c->zChat + PromptLength(c));
    const bool isTeam = c->isSayTeamActive != 0;
    // A client shows its own line at once; the server does not show it here.
    if (NetManager_GetLocalNetworkID() != 0) StatusScreen_ShowMessage(line, isTeam ? 7 : 5);
    // A zero-filled message: code at 0, timer at 4, the line from 8 without a terminator (the
    // zeros end it), and the team at 264, where -1 means everyone.
    uint8_t chat[CLIENT_CHAT_SIZE] = {};
    Network_WriteU32LE(chat, uint32_t(NetManager_Code("CHAT")));
    Network_WriteU32LE(chat + 4, uint32_t(NetManager_GetTimer()));
    std::memcpy(chat + 8, line, std::strlen(line));
    Network_WriteU32LE(chat + 264, uint32_t(isTeam ? c->nTeam : -1));
    NetManager_SendGameMessage(0, NetManager_GetLocalNetworkID(), 0, chat, CLIENT_CHAT_SIZE);
    EndTalk(c);
    // If the say-all button is still down, it does not start a new chat straight after sending.
    HoldSayAll();
    MenuManager_Hide(1);
}

}  // namespace

void Client_Open() {
    // Masks are read from the action table when the module opens; if the table is not filled yet,
    // both are 0 and chat can never start.
    Client_t = ClientState{};
    Client_t.uiSayAll = ButtonOf("Say");
    Client_t.uiSayTeam = ButtonOf("TeamSay");
    Client_t.eType = QTask_NewQTaskType("NetworkClient", sizeof(NetworkClient), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Client_t.eType, QTASK_EVENT_CREATE, Client_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Client_t.eType, QTASK_EVENT_RUN, Client_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Client_t.eType, QTASK_EVENT_DELETE, Client_DeleteHandler);
    Client_LinkGameMessageHandlers(Client_t.eType);
}

void Client_Close() {
    if (Client_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Client_t.eType);
    Client_t = ClientState{};
}

QTaskType Client_GetQTaskType() { return Client_t.eType; }

NetworkClient* Client_New(QTask* parent, const NetworkClientParams* params) {
    ServerSettings* settings = NetManager_GetActiveSettngs();
    // The player count rises before the task exists, and the delete handler lowers it. A null
    // params is allowed, since the create handler then uses defaults. The const_cast only matches
    // QTask_NewFn, and the handler reads params through a const pointer.
    ++settings->nPlayers;
    return reinterpret_cast<NetworkClient*>(QTask_NewFn(parent, Client_t.eType, const_cast<NetworkClientParams*>(params)));
}

// Null for a null client.
QTask* Client_GetHuman(const NetworkClient* client) { return client ? QReference_GetQTask(client->ptHuman) : nullptr; }

void Client_CreateHuman(NetworkClient* client) {
    // An existing reference is dropped first; it is deleted only when owned, and the body itself
    // is not deleted here.
    if (client->ptHuman) {
        if (client->isOwnHuman) QTask_DeleteQTaskRef(client->ptHuman);
        client->ptHuman = nullptr;
        client->isOwnHuman = 0;
    }
    QTask* level = Level_GetDynamicQTask();
    QTask* body = nullptr;
    // A local client takes over the existing player task and creates one only if there is none; a
    // remote client always gets a new remote human. Without a dynamic level task no new body is
    // made.
    if (client->bFlags & CLIENT_FLAG_LOCAL) {
        body = HumanPlayer_GetQTask();
        if (!body && level) body = HumanPlayer_New(level, nullptr, 0.0f, client->zModelName, client->nTeam, nullptr);
    } else if (level) {
        body = HumanRemote_New(level, nullptr, 0.0f, client->zModelName, client->nTeam, nullptr);
    }
    if (body) {
        // Any body found, even a reused player, is marked as owned, so deleting the client deletes
        // it.
        client->ptHuman = QTask_NewQTaskRef(body);
        client->isOwnHuman = 1;
    }
    client->ptActivationSound = nullptr;
}

void Client_Present(NetworkClient* client) { NetManager_ShowStatusMessage("mp/has_joined_the_game", client->zName); }


int32_t Client_CostToSpawn(NetworkClient* client) {
    const ServerSettings* s = NetManager_GetActiveSettngs();
    // Each team kill raises both the price and the free time; with two team kills the multiple is
    // 3.
    const int64_t multiple = int64_t(client->nTeamKills) + 1;
    int64_t price = int64_t(s->nSpawnCost) * multiple;
    const int64_t freeTime = int64_t(s->nSpawnTimer) * multiple;
    // The defending team pays 70 percent.
    if (client->nTeam >= 0 && client->nTeam == NetMission_GetDefendingTeam())
        price = int64_t(double(price) * double(0.7f));
    // Spawning is free before the first death, and when the price is zero or negative.
    if (client->tStats.nDeaths == 0 || price <= 0) return 0;
    const int64_t e = NetManager_Since(NetManager_GetTimer(), client->nDeathTime);
    const int64_t f = freeTime * 1000;
    int64_t result;
    // Spawning costs nothing once the free time has passed, or when there is no free time at all.
    if (e > f || f <= 0) {
        result = 0;
    } else {
        // The price falls linearly with time since death and is rounded down to a multiple of 50.
        // Example: cost 1000, timer 10, no team kills, so f = 10000. At e = 2500, h = 750 and
        // stays 750; at e = 2600, h = 740, which becomes 700.
        const int64_t h = price - price * e / f;
        result = (h / 100) * 100 + (h % 100 >= 50 ? 50 : 0);
    }
    // The final clamp keeps the result between 0 and the full price.
    if (result < 0) result = 0;
    if (result > price) result = price;
    return int32_t(result);
}

int32_t Client_isSpawnAffordable(NetworkClient* client) { return client->nMoney >= Client_CostToSpawn(client) ? 1 : 0; }

int32_t Client_isSpawnPaidFor(NetworkClient* client) {
    if (!Client_isSpawnAffordable(client)) return 0;
    // The price is charged through Netshop as a negative amount, and only after the affordability
    // check passes.
    Netshop_AddMoneyToClient(client->nNetworkID, -Client_CostToSpawn(client));
    return 1;
}

void Client_DebugSpawnInfo(const char* label, NetworkClient* client) {
    NetManager_LogMessageF("SpawnInfo: %s: nID=%d, sinceDead=%d, nDeaths=%d, cost=%d\n", label, client->nNetworkID,
                           NetManager_Since(NetManager_GetTimer(), client->nDeathTime), client->tStats.nDeaths,
                           Client_CostToSpawn(client));
}

int32_t Client_IsDeathSequenceOver(NetworkClient* client) {
    // The death sequence ends 5000 timer units after death, or at once when the player is not
    // shown.
    return NetManager_Since(NetManager_GetTimer(), client->nDeathTime) > 5000 || !Client_IsPlayerVisible(client) ? 1 : 0;
}

int32_t Client_IsRemoteIdleFor(NetworkClient* client, int32_t ms) {
    QTask* body = Client_GetHuman(client);
    // A human that is not remote, or no human at all, never counts as idle.
    return IsOfType(body, HumanRemote_GetQTaskType()) ? HumanRemote_IsIdleFor(body, ms) : 0;
}

void Client_UpdateWorldRegister(NetworkClient* client) {
    QTask* body = Client_GetHuman(client);
    World* world = GameState_GetWorld();
    if (!body || !world) return;
    Human* h = Human_Get(body);
    const bool isLocal = (client->bFlags & CLIENT_FLAG_LOCAL) != 0;
    // A dead body leaves the world only once its death time is set and the death sequence is over,
    // so it stays in the world while dying. A local player also stops being the display player
    // then.
    if (h->isDead && DynCubeObj_IsRegistered(body) && client->nDeathTime != -1 && Client_IsDeathSequenceOver(client)) {
        DynCubeObjRemoveRequest request{world};
        QTask_TriggerQTaskEvent(body, DynCubeObj_GetRemoveQTaskEvent(), &request);
        if (isLocal && IsOfType(body, HumanPlayer_GetQTaskType())) HumanPlayer_Get(body)->isDisplayPlayer = 0;
    }
    // A living body outside the world is registered, and a local player becomes the display
    // player.
    if (!h->isDead && !DynCubeObj_IsRegistered(body)) {
        DynCubeObjRegisterRequest request{0, world, DYNCUBEOBJ_REGISTRATION_CLASS};
        QTask_TriggerQTaskEvent(body, DynCubeObj_GetRegisterQTaskEvent(), &request);
        if (isLocal && IsOfType(body, HumanPlayer_GetQTaskType())) HumanPlayer_Get(body)->isDisplayPlayer = 1;
    }
}

void Client_PrintToConsole(NetworkClient* client) {
    // Every path after this push pops the console exactly once, so pushes and pops stay paired.
    DebugConsole_PushActiveConsole(NetworkInfo_GetFrameInfoConsoleID());
    // Nobody reads the frame console most of the time: every player's line
    // each tick is not worth its figures then.
    if (!DebugConsole_IsActiveConsoleRead()) {
        DebugConsole_PopActiveConsole();
        return;
    }
    // The priority the host's own player gives this one: H high, L low, N no host player.
    char letter = '-';
    // Only the server works out the letter, and only for remote clients; otherwise it stays '-'.
    if (NetManager_GetLocalNetworkID() == 0 && !(client->bFlags & CLIENT_FLAG_LOCAL)) {
        NetworkClient* host = NetManager_GetClientFromNetworkID(0);
        letter = !host ? 'N'
                 : Client_GetClientPriority(host, client, SERVER_UPDATE_NEAR, SERVER_UPDATE_FAR) ? 'H'
                                                                                                 : 'L';
    }
    const int32_t high = Client_GetHighDelay(client);
    const int32_t low = Client_GetLowDelay(client);
    // Local clients print the average update interval, bandwidth and both delays. Remote ones add
    // the time since their last input, guaranteed messages buffered for them, messages waiting
    // from them, and a fixed "----" field.
    if (client->bFlags & CLIENT_FLAG_LOCAL) {
        DebugConsole_printf("L:%c[%d]%s:[posdt= %d ms][b %d %d-%d]\n", letter, client->nNetworkID, client->zName,
                            Client_GetAveTimeBetweenUpdates(client), client->tStats.nBandwidth, high, low);
    } else {
        DebugConsole_printf("R:%c[%d]%s:[pdt=%3d ms][since=%3d][%s][g_o %d][g_i %d][b %d %d-%d]\n", letter,
                            client->nNetworkID, client->zName, Client_GetAveTimeBetweenUpdates(client),
                            NetManager_Since(Timer_Read(), NetManager_GetLastInputTime(client->nNetworkID)), "----",
                            Network_NumberOfGuaranteedBufferedForHost(client->nNetworkID),
                            Network_NumberOfWaitingFromHost(client->nNetworkID), client->tStats.nBandwidth, high,
                            low);
    }
    DebugConsole_PopActiveConsole();
}

int32_t Client_GetModel(const NetworkClient* client) { return client->nModel; }

int32_t Client_GetAveTimeBetweenUpdates(const NetworkClient* client) {
    // The average is unknown (-1) until every slot of the arrival ring holds a time.
    for (int32_t slot : client->anUpdateArrival)
        if (slot == -1) return -1;
    // iUpdateArrival is taken as the oldest slot, the next to be written, and the newest is the
    // slot before it. An index out of range falls back to 0.
    int32_t index = client->iUpdateArrival;
    if (index < 0 || index >= CLIENT_UPDATE_RING_SIZE) index = 0;
    const int32_t newest = client->anUpdateArrival[(index + CLIENT_UPDATE_RING_SIZE - 1) % CLIENT_UPDATE_RING_SIZE];
    const int32_t oldest = client->anUpdateArrival[index];
    // Subtracting as unsigned keeps the span right across a timer wraparound. Example: newest 1400
    // and oldest 1000 give 400 / 4 = 100.
    return static_cast<int32_t>(static_cast<uint32_t>(newest) - static_cast<uint32_t>(oldest)) / 4;
}

int32_t Client_IsPlayerVisible(NetworkClient* client) {
    QTask* body = QReference_GetQTask(client->ptHuman);
    if (!body) return 0;
    // A remote human is visible while in play, and the local player while it is the display
    // player; any other type is not visible.
    if (IsOfType(body, HumanRemote_GetQTaskType())) return HumanRemote_IsInPlay(body);
    if (IsOfType(body, HumanPlayer_GetQTaskType())) return HumanPlayer_Get(body)->isDisplayPlayer;
    return 0;
}

int32_t Client_ChangeMoney(NetworkClient* client, int32_t amount) {
    // The cap comes from the server config; a cap of zero or less holds the money at 0.
    const int64_t cap = ServerConfig_tServerConfig.nMoneyCap > 0 ? ServerConfig_tServerConfig.nMoneyCap : 0;
    int64_t money = int64_t(client->nMoney) + amount;  // no overflow on huge amounts
    if (money > cap) money = cap;
    if (money < 0) money = 0;
    // Returns 1 only when the clamped amount differs from before, so a raise while already at the
    // cap returns 0.
    const int32_t changed = int32_t(money) != client->nMoney;
    client->nMoney = int32_t(money);
    return changed;
}

void Client_UpdateMoneyRemote(NetworkClient* client, const char* text) {
    if (client) NetworkCommand_SendAccount(client->nNetworkID, client->nMoney, text);
}

void Client_UpdateTalk(NetworkClient* c) {
    // Nothing happens without a client, or while the keyboard buffer is acquired.
    if (!c || KeyboardBuffer_IsAcquired()) return;
    if (!c->isSayAllActive && !c->isSayTeamActive) {
        const Input& in = PlayerInput();
        // A button counts as newly pressed only when it is down now and was up in the previous
        // input; Say is checked before TeamSay.
        const auto isNew = [&in](uint64_t b) { return b && (in.uiCurrent & b) && !(in.uiPrevious & b); };
        if (isNew(Client_t.uiSayAll))
            StartTalk(c, false);
        else if (isNew(Client_t.uiSayTeam))
            StartTalk(c, true);
        return;
    }
    const int32_t code = KeyInterface_GetAsciiCode();
    if (MenuManager_GetStatus() == 3) MenuManager_Hide(1);
    // The line counts as empty when it holds nothing beyond the prompt.
    const bool isEmpty = c->nChatLength <= PromptLength(c);
    // Escape cancels, and so do Enter and Backspace on an empty line, so Backspace never removes
    // prompt characters.
    if (code == KEYINTERFACE_ESCAPE || (isEmpty && (code == KEYINTERFACE_ENTER || code == KEYINTERFACE_BACKSPACE))) {
        Client_CancelTalk(c);
        return;
    }
    if (code == KEYINTERFACE_ENTER) {
        SendTalk(c);
        return;
    }
    if (code == KEYINTERFACE_BACKSPACE) {
        // The line is not empty here, so the removed character is always a typed one.
        c->zChat[--c->nChatLength] = 0;
    } else if (code > 0 && code < 256 && c->nChatLength <= CLIENT_CHAT_INPUT_MAX) {
        c->zChat[c->nChatLength++] = char(code);
        c->zChat[c->nChatLength] = 0;
    }
    // The cursor shows for 15 ticks, then hides for 15.
    char shown[sizeof c->zChat + 1];
    // Example: ticks 0 to 14 show the underscore, 15 to 29 hide it, and 30 shows it again.
    const bool isCursor = (Client_t.nTalkTicks++ / 15) % 2 == 0;
    std::snprintf(shown, sizeof shown, "%s%s", c->zChat, isCursor ? "_" : "");
    StatusScreen_SetTalkText(shown);
}

void Client_CancelTalk(NetworkClient* c) {
    // Does nothing unless a chat line is open.
    if (!c || (!c->isSayAllActive && !c->isSayTeamActive)) return;
    EndTalk(c);
    KeyInterface_FlushBuffer();
    HoldSayAll();
    StatusScreen_ShowMessage(Config_GetLocalizedString("mp/MESSAGE_CANCELED"), 5);
    MenuManager_Hide(1);
}

void Client_CancelLocalTalk() {
    // Only the first local client found has its chat cancelled.
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        if (c->bFlags & CLIENT_FLAG_LOCAL) {
            Client_CancelTalk(c);
            return;
        }
    }
}
