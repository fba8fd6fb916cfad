/*
 * Implements the NetworkServer task that sits under the network manager. Each run it counts map
 * and kick votes once per vote interval. Once per check interval it drops silent players, strikes
 * players with a bad connection and removes hosts stuck loading. It also keeps the pool of free
 * network ids 1 to SERVER_MAX_NID in an object vector that the task owns and frees on delete. Ids
 * are popped from the front and pushed to the back, and Server_ResynchPool rebuilds the pool from
 * the host list and the client records. A player is removed by sending a DEPL game message, not by
 * changing the client record here.
 */
#include "multiplayer/server.h"

#include <cstdio>
#include <cstring>

#include "foundation/objectvector.h"
#include "foundation/timer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/netmanager_internal.h"
#include "multiplayer/netmanagertraffic.h"
#include "level/configtext.h"
#include "multiplayer/network/network.h"
#include "multiplayer/serverhandlers.h"
#include "multiplayer/networkconfig.h"

namespace {

QTaskType Server_eType = QTASK_TYPE_UNDEFINED;

NetworkServer* Server_Get() { return Server_GetServer(); }

// The parameters' sixth and seventh words are the check and vote intervals.
void* Server_CreateHandler(QTask* task, void* context) {
    auto* s = reinterpret_cast<NetworkServer*>(task);
    // context may be null, in which case the default intervals are used.
    const auto* words = static_cast<const int32_t*>(context);
    s->ptPool = nullptr;
    s->nCheckInterval = words ? words[SERVER_PARAM_CHECK_INTERVAL] : SERVER_CHECK_INTERVAL_MS;
    s->nVoteInterval = words ? words[SERVER_PARAM_VOTE_INTERVAL] : SERVER_VOTE_INTERVAL_MS;
    // -1 means the step has never run, so the first run counts votes and checks connections at
    // once.
    s->nLastSendPass = -1;
    s->nLastCheck = -1;
    s->nLastVote = -1;
    s->nChokeCount = 0;
    s->nNonChokeCount = 0;
    return nullptr;
}

void* Server_DeleteHandler(QTask* task) {
    auto* s = reinterpret_cast<NetworkServer*>(task);
    if (s->ptPool) QObjectVector_Delete(s->ptPool);
    s->ptPool = nullptr;
    return nullptr;
}

void* Server_RunHandler(QTask* task) {
    auto* s = reinterpret_cast<NetworkServer*>(task);
    const int32_t now = Timer_Read();
    // NetManager_Since is used for elapsed time in every check, so the timer can be compared
    // across its wrap.
    if (s->nLastVote == -1 || NetManager_Since(now, s->nLastVote) > s->nVoteInterval) {
        NetManager_CountMapVotes();
        NetManager_CountKickVotes();
        s->nLastVote = now;
    }
    if (s->nLastCheck == -1 || NetManager_Since(now, s->nLastCheck) > s->nCheckInterval) {
        // At most one player is dropped per check: when the disconnect check removes someone, the
        // bad-connection pass waits for the next interval.
        if (!Server_RunDisconnectCheck()) Server_RunBadConnectCheck(s);
        // A loading host gets half as long again as a player before it is dropped.
        const int32_t limit = int32_t(double(ServerConfig_tServerConfig.nTimeout) * 1.5 * 1000.0 + 0.5);
        // Removes loading hosts one at a time, at most 64 per check, and stops at the first call
        // that removes nothing. The timeout is in seconds: 20 gives 20 * 1.5 * 1000 = 30000 ms.
        for (int32_t i = 0; i < 64 && Network_RemoveOneLoadingTimedOut(limit); ++i) {
        }
        // Stamped after the checks, so the next check waits a full interval from this run.
        s->nLastCheck = now;
    }
    return nullptr;
}

// Appends to the back of the pool, so a returned id is handed out only after all ids already
// pooled.
void PushID(NetworkServer* s, int32_t id) {
    *static_cast<int32_t*>(QObjectVector_NewElement(s->ptPool)) = id;
}

// Linear search of the pool; -1 when the id is not pooled.
int32_t IndexOf(NetworkServer* s, int32_t id) {
    const int32_t n = int32_t(QObjectVector_GetSize(s->ptPool));
    for (int32_t i = 0; i < n; ++i)
        if (*static_cast<int32_t*>(QObjectVector_GetElement(s->ptPool, uint32_t(i))) == id) return i;
    return -1;
}

}  // namespace

void Server_Open() {
    Server_eType = QTask_NewQTaskType("NetworkServer", sizeof(NetworkServer), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Server_eType, QTASK_EVENT_CREATE, Server_CreateHandler);
    Server_LinkGameMessageHandlers(Server_eType);
    QTask_LinkQTaskEventHandlerNoContextFn(Server_eType, QTASK_EVENT_RUN, Server_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Server_eType, QTASK_EVENT_DELETE, Server_DeleteHandler);
}

void Server_Close() {
    if (Server_eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Server_eType);
    Server_eType = QTASK_TYPE_UNDEFINED;
}

QTaskType Server_GetQTaskType() { return Server_eType; }

NetworkServer* Server_New(QTask* parent, void* params) {
    return reinterpret_cast<NetworkServer*>(QTask_NewFn(parent, Server_eType, params));
}

NetworkServer* Server_GetServer() {
    QTask* m = NetManager_GetQTask();
    if (!m || Server_eType == QTASK_TYPE_UNDEFINED) return nullptr;
    return reinterpret_cast<NetworkServer*>(QTask_GetFirstChildOfType(m, Server_eType));
}

int32_t Server_IsSupported() { return 1; }

// ---- Id pool ----

void Server_InitNIDPool(NetworkServer* server) {
    // A previous pool is deleted first; the new one holds 1 to SERVER_MAX_NID in ascending order,
    // so the first pop yields 1.
    if (!server) return;
    if (server->ptPool) QObjectVector_Delete(server->ptPool);
    server->ptPool = QObjectVector_New(sizeof(int32_t), 4, SERVER_MAX_NID + 1, 4, 1);
    for (int32_t id = 1; id <= SERVER_MAX_NID; ++id) PushID(server, id);
    NetManager_LogMessageF("Added IDs to the pool, [1]-[%d]\n", SERVER_MAX_NID);
}

// Returns -1 when no id is free.
int32_t Server_PopFreeNID() {
    NetworkServer* s = Server_Get();
    if (!s) {
        // The transport on its own (no session manager): the lowest id the host list does not bind.
        for (int32_t id = 1; id <= SERVER_MAX_NID; ++id)
            if (!Network_GetIDItemFromID(id)) return id;
        return -1;
    }
    if (!s->ptPool || QObjectVector_GetSize(s->ptPool) == 0) {
        NetManager_LogMessage("Server_PopFreeNID failed, no items pooled\n");
        return -1;
    }
    // Takes the front element, the oldest pooled id.
    const int32_t id = *static_cast<int32_t*>(QObjectVector_GetElement(s->ptPool, 0));
    QObjectVector_RemoveElement(s->ptPool, 0);
    return id;
}

void Server_PushFreeNID(int32_t id) {
    NetworkServer* s = Server_Get();
    // Ids out of range, already pooled, or with no pool are ignored, so the pool never holds
    // duplicates.
    if (!s || !s->ptPool || id < 1 || id > SERVER_MAX_NID || IndexOf(s, id) >= 0) return;
    PushID(s, id);
}

// Returns 1 when the id was pooled and is now removed, 0 otherwise.
int32_t Server_RemoveFromPool(int32_t id) {
    NetworkServer* s = Server_Get();
    if (!s || !s->ptPool) return 0;
    const int32_t i = IndexOf(s, id);
    if (i < 0) return 0;
    QObjectVector_RemoveElement(s->ptPool, uint32_t(i));
    return 1;
}

// An id the host list still binds to an address belongs to a host that has
// connected and not yet sent its player: giving it out again would bind one id
// to two hosts, so it stays out as well as the ids of client records.
void Server_ResynchPool() {
    NetworkServer* s = Server_Get();
    if (!s) return;
    if (!s->ptPool) s->ptPool = QObjectVector_New(sizeof(int32_t), 4, SERVER_MAX_NID + 1, 4, 1);
    const int32_t before = int32_t(QObjectVector_GetSize(s->ptPool));
    // Rebuilt from scratch rather than patched, so ids lost through missed pushes come back.
    QObjectVector_Empty(s->ptPool);
    for (int32_t id = 1; id <= SERVER_MAX_NID; ++id)
        if (!Network_GetIDItemFromID(id)) PushID(s, id);
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        if (c->nNetworkID != 0) Server_RemoveFromPool(c->nNetworkID);
    // The logged count is the change in size and is negative when the pool shrank.
    NetManager_LogMessageF("Server_ResynchPool: Retrieved %d ID(s)\n", int32_t(QObjectVector_GetSize(s->ptPool)) - before);
}

int32_t Server_GetPoolSize() {
    NetworkServer* s = Server_Get();
    // -1 tells "no server or no pool" apart from an empty pool (0).
    return s && s->ptPool ? int32_t(QObjectVector_GetSize(s->ptPool)) : -1;
}

// ---- Players ----

void Server_DestroyPlayer(NetworkClient* client, int32_t reason) {
    if (!client) return;
    // Four little-endian words: the DEPL code, the manager timer, the player's network id and the
    // reason code.
    uint8_t message[16];
    Network_WriteU32LE(message, uint32_t(NetManager_Code("DEPL")));
    Network_WriteU32LE(message + 4, uint32_t(NetManager_GetTimer()));
    Network_WriteU32LE(message + 8, uint32_t(client->nNetworkID));
    Network_WriteU32LE(message + 12, uint32_t(reason));
    NetManager_SendGameMessage(0, 0, 0, message, sizeof message);
}

void Server_DestroyPlayer(int32_t networkID, int32_t reason) {
    // An unknown network id gives null, and nothing is sent.
    Server_DestroyPlayer(NetManager_GetClientFromNetworkID(networkID), reason);
}

// ---- Connection checks ----

int32_t Server_IsConnectionActive(NetworkClient* client) {
    // The host (network id 0) is never timed out.
    if (client->nNetworkID == 0) return 1;
    NetManagerQTask* m = NetManager_GetManager();
    const int32_t t = ServerConfig_tServerConfig.nTimeout * 1000;
    const int32_t now = Timer_Read();
    // The time since the manager last serviced the network, 0 when it never ran.
    const int32_t sinceService = m && m->nLastNetworkRun != -1 ? NetManager_Since(now, m->nLastNetworkRun) : 0;
    // A player is inactive only when silent longer than the timeout while the network was serviced
    // within half of it, so a stall of the host's own loop blames no one. With a 10 s timeout, a
    // player silent 12000 ms is dropped if the last service was 3000 ms ago, but not if it was
    // 6000 ms ago.
    if (NetManager_Since(now, client->nLastInputTime) > t && sinceService < t / 2) {
        char who[100];
        std::snprintf(who, sizeof who, "[%d][%s]", client->nNetworkID, client->zName);
        char seconds[16];
        std::snprintf(seconds, sizeof seconds, "%d", t / 1000);
        NetManager_ShowStatusMessage2("mp/NO_INCOMING_DATA_ONSERVER", who, seconds);
        return 0;
    }
    return 1;
}

int32_t Server_RunDisconnectCheck() {
    // Nothing is checked until the local round has been played for 3000 ms (as
    // NetManager_IsLocalRoundPlayedFor reports).
    if (!NetManager_IsLocalRoundPlayedFor(NetManager_GetManager(), 3000)) return 0;
    // Stops at the first inactive client and destroys it with reason 2; returns 1 so the caller
    // skips the bad-connection pass.
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        if (!Server_IsConnectionActive(c)) {
            Server_DestroyPlayer(c, 2);
            return 1;
        }
    }
    return 0;
}

int32_t Server_GetPing20(const NetworkClientStats* stats) {
    // -1 marks no usable measurement: a high of 3000 or a low of -1 or 0. With -1 the ping test
    // cannot fail for any nPingMax of -1 or more.
    if (stats->nPingHigh == 3000 || stats->nPingLow == -1 || stats->nPingLow == 0) return -1;
    return stats->nPingLow;
}

int32_t Server_IsConnectionGood(NetworkClient* client, char* text, int32_t size) {
    char reason[256];
    int32_t good = 1;
    if (client->nNetworkID == 0) {
        std::snprintf(reason, sizeof reason, "SERVER_ALWAYS_OK");
    } else {
        const ServerConfig& cfg = ServerConfig_tServerConfig;
        const int32_t ping = Server_GetPing20(&client->tStats);
        // Loss in tenths of a percent, rounded: 2.34 becomes 23 and shows as "2.3%".
        const int32_t loss = int32_t(client->tStats.fPacketLoss * 10.0f + 0.5f);
        const int32_t idle = NetManager_Since(Timer_Read(), NetManager_GetLastInputTime(client->nNetworkID));
        const int32_t gout = Network_NumberOfGuaranteedBufferedForHost(client->nNetworkID);
        const bool isPing = ping > cfg.nPingMax, isLoss = loss > cfg.nPlossMax, isIdle = idle > cfg.nIdleMax,
                   isGout = gout > cfg.nGoutMax;
        // Every limit is logged, but the reason names only the first failure in the order ping,
        // loss, idle, queue.
        if (isPing || isLoss || isIdle || isGout) {
            good = 0;
            NetManager_LogMessageF("Server_IsConnectionGood: Connection not good[%d]:\n", client->nNetworkID);
            NetManager_LogMessageF("  IDLE : now %dms max %dms\n", idle, cfg.nIdleMax);
            NetManager_LogMessageF("  PING : now %dms max %dms\n", ping, cfg.nPingMax);
            NetManager_LogMessageF("  PLOSS: now %d pr1000 max %d pr1000\n", loss, cfg.nPlossMax);
            NetManager_LogMessageF("  GOUT : now %d max %d\n", gout, cfg.nGoutMax);
            if (isPing)
                std::snprintf(reason, sizeof reason, "PING: %dms>%dms", ping, cfg.nPingMax);
            else if (isLoss)
                std::snprintf(reason, sizeof reason, "PLOSS: %.1f%% > %.1f%%", double(loss) / 10.0,
                              double(cfg.nPlossMax) / 10.0);
            else if (isIdle)
                std::snprintf(reason, sizeof reason, "IDLE: %dms > %dms", idle, cfg.nIdleMax);
            else
                std::snprintf(reason, sizeof reason, "QUEUE: %d > %d", gout, cfg.nGoutMax);
        } else {
            std::snprintf(reason, sizeof reason, "OK");
        }
    }
    // The reason is appended after the text already there, which must be NUL-terminated. Nothing
    // is written unless at least one character fits, and longer reasons are truncated.
    if (text && size > 0) {
        const size_t used = std::strlen(text);
        if (used + 1 < size_t(size)) std::snprintf(text + used, size_t(size) - used, "%s", reason);
    }
    return good;
}

int32_t Server_RunBadConnectCheck(NetworkServer* server) {
    // Grace in ms is twice half the timeout plus the check interval: a 10 s timeout and a 2000 ms
    // interval give 2 * (5000 + 2000) = 14000.
    const int32_t grace = 2 * (ServerConfig_tServerConfig.nTimeout * 500 + server->nCheckInterval);
    NetManagerQTask* m = NetManager_GetManager();
    if (!NetManager_IsLocalRoundPlayedFor(m, grace)) {
        if (!m || m->nRoundStart == -1)
            NetManager_LogMessage("Server_RunBadConnectCheck: No strict regime: Game not started\n");
        return 0;
    }
    const int32_t now = Timer_Read();
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c)) {
        // The host and players who joined less than the grace period ago are never judged.
        if (c->nNetworkID == 0 || NetManager_Since(now, c->nCreationTime) < grace) continue;
        // Empty, because Server_IsConnectionGood appends to it.
        char reason[256] = "";
        if (Server_IsConnectionGood(c, reason, sizeof reason)) {
            // One good check clears the strikes, so only consecutive bad checks count.
            c->nBadConnectionStrikes = 0;
            continue;
        }
        ++c->nBadConnectionStrikes;
        char warning[320];
        std::snprintf(warning, sizeof warning, "%s %s", Config_GetLocalizedString("mp/SERVER_WARNING"), reason);
        NetManager_ServerMessageToClient(c, warning);
        // The second consecutive bad check destroys the player with reason 2; only one player is
        // removed per call.
        if (c->nBadConnectionStrikes > 1) {
            Server_DestroyPlayer(c, 2);
            return 1;
        }
        NetManager_LogMessageF("Server reducing bandwidth for [%d]\n", c->nNetworkID);
        // A first strike reduces the player's bandwidth and keeps the player for another check.
        NetManager_ReduceClientBandwidth(m, c, 0.8f, 200, 500);
    }
    return 0;
}
