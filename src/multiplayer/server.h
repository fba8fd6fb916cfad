// NetworkServer task, network-id pool and connection checks.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct QObjectVector;

// The server's own task: the id pool, the timers of its checks and the
// update stream's choke counts.
struct NetworkServer {
    QTask tQTask;
    QObjectVector* ptPool;  // free NetworkIDs
    int32_t nLastSendPass;  // millisecond timer, -1 before the first
    int32_t nCheckInterval;
    int32_t nLastCheck;
    int32_t nVoteInterval;
    int32_t nLastVote;
    int32_t nChokeCount;
    int32_t nNonChokeCount;
};

void Server_Open();
void Server_Close();

QTaskType Server_GetQTaskType();
// The server's record under parent (the network manager); params null or the
// session manager's create record (its sixth and seventh words the check and
// vote intervals).
NetworkServer* Server_New(QTask* parent, void* params);

// The next free NetworkID for a joining client, -1 when none is free.
int32_t Server_PopFreeNID();
// Gives back the ids no member holds.
void Server_ResynchPool();
// Removes the player from the session with the leave reason (0 kicked).
void Server_DestroyPlayer(int32_t networkID, int32_t reason);
// Returns an id to the pool.
void Server_PushFreeNID(int32_t id);
