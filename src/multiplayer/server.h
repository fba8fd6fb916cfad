// NetworkServer task, network-id pool and connection checks.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct QObjectVector;
struct NetworkClient;
struct NetworkClientStats;

// The server's own task: the id pool, the timers of its checks and the
// update stream's choke counts.
struct NetworkServer {
    QTask tQTask;
    QObjectVector* ptPool;  // free NetworkIDs, first in first out
    int32_t nLastSendPass;  // millisecond timer, -1 before the first
    int32_t nCheckInterval;
    int32_t nLastCheck;
    int32_t nVoteInterval;
    int32_t nLastVote;
    int32_t nChokeCount;
    int32_t nNonChokeCount;
};

// Ids handed to joining clients: 1 to this.
constexpr int32_t SERVER_MAX_NID = 34;

void Server_Open();
void Server_Close();

QTaskType Server_GetQTaskType();
// The session manager's create record: int32 words, of which the sixth and
// seventh (the check and vote intervals in ms) are read.
constexpr int32_t SERVER_PARAM_WORDS = 7;
constexpr int32_t SERVER_PARAM_CHECK_INTERVAL = 5;
constexpr int32_t SERVER_PARAM_VOTE_INTERVAL = 6;
constexpr int32_t SERVER_CHECK_INTERVAL_MS = 5000;
constexpr int32_t SERVER_VOTE_INTERVAL_MS = 6000;
// The server's record under parent (the network manager); params null (the
// intervals above) or the session manager's create record.
NetworkServer* Server_New(QTask* parent, void* params);
// The network manager's NetworkServer child, or null.
NetworkServer* Server_GetServer();
// This program can host.
int32_t Server_IsSupported();

// Fills the pool with 1 to 34 in order.
void Server_InitNIDPool(NetworkServer* server);
// The next free NetworkID for a joining client, -1 when none is free.
int32_t Server_PopFreeNID();
void Server_PushFreeNID(int32_t id);
// 1 when the id was in the pool and is taken out.
int32_t Server_RemoveFromPool(int32_t id);
// Refills the pool with every id neither a client record nor the host list holds.
void Server_ResynchPool();
// Ids in the pool (-1 without a server).
int32_t Server_GetPoolSize();

// Sends the server itself the leave message of the client with the reason.
void Server_DestroyPlayer(NetworkClient* client, int32_t reason);
// The same for the player with the id (none: nothing happens).
void Server_DestroyPlayer(int32_t networkID, int32_t reason);
int32_t Server_IsConnectionActive(NetworkClient* client);
int32_t Server_RunDisconnectCheck();
// The low round trip in ms, -1 while not measured often enough.
int32_t Server_GetPing20(const NetworkClientStats* stats);
// 1 good; the reason is appended to text (size bytes with its terminator).
int32_t Server_IsConnectionGood(NetworkClient* client, char* text, int32_t size);
int32_t Server_RunBadConnectCheck(NetworkServer* server);
