#include "multiplayer/server.h"

#include "foundation/standin.h"
#include "multiplayer/network/network.h"
#include "multiplayer/serverhandlers.h"

namespace {

QTaskType Server_eType = QTASK_TYPE_UNDEFINED;

constexpr int32_t SERVER_CHECK_INTERVAL = 5000;
constexpr int32_t SERVER_VOTE_INTERVAL = 6000;

// The parameters' sixth and seventh words are the check and vote intervals.
void* Server_CreateHandler(QTask* task, void* context) {
    auto* s = reinterpret_cast<NetworkServer*>(task);
    const auto* words = static_cast<const int32_t*>(context);
    s->ptPool = nullptr;
    s->nCheckInterval = words ? words[5] : SERVER_CHECK_INTERVAL;
    s->nVoteInterval = words ? words[6] : SERVER_VOTE_INTERVAL;
    s->nLastSendPass = -1;
    s->nLastCheck = -1;
    s->nLastVote = -1;
    s->nChokeCount = 0;
    s->nNonChokeCount = 0;
    return nullptr;
}

}  // namespace

// STAND-IN: the message handlers, timers and the id pool's handlers join this
// bare record type.
void Server_Open() {
    Server_eType = QTask_NewQTaskType("NetworkServer", sizeof(NetworkServer), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Server_eType, QTASK_EVENT_CREATE, Server_CreateHandler);
    Server_LinkGameMessageHandlers(Server_eType);
}

void Server_Close() {
    if (Server_eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Server_eType);
    Server_eType = QTASK_TYPE_UNDEFINED;
}

QTaskType Server_GetQTaskType() { return Server_eType; }

NetworkServer* Server_New(QTask* parent, void* params) {
    return reinterpret_cast<NetworkServer*>(QTask_NewFn(parent, Server_eType, params));
}

// STAND-IN: the NetworkServer's id pool replaces this lowest id without a host-list entry.
int32_t Server_PopFreeNID() {
    for (int32_t id = 1; id < NETWORK_MAX_IDS; ++id)
        if (!Network_GetIDItemFromID(id)) return id;
    return -1;
}

// STAND-IN: the NetworkServer's id pool replaces this empty body.
void Server_ResynchPool() {}

// STAND-IN: the server's removal of a player with its DEPL replaces this report.
void Server_DestroyPlayer(int32_t networkID, int32_t reason) {
    StandIn_Call("Server_DestroyPlayer %d %d", networkID, reason);
}

// STAND-IN: the NetworkServer's id pool takes the id back.
void Server_PushFreeNID(int32_t id) { StandIn_Call("Server_PushFreeNID %d", id); }
