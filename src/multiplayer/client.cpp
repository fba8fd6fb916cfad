#include "multiplayer/client.h"

#include <cstdio>
#include <cstring>

#include "foundation/timer.h"
#include "multiplayer/netmanager.h"

namespace {

struct ClientState {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};

ClientState Client_t;

// STAND-IN: the record's full create, run and delete handlers (its human, money,
// timers) replace this copy of the identity.
void* Client_CreateHandler(QTask* task, void* context) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    const auto* p = static_cast<const NetworkClientParams*>(context);
    c->nSpectateTarget = -1;
    c->nCreationTime = Timer_Read();
    c->nKickVote = -1;
    c->nMapVote = -1;
    c->nDeathTime = -1;
    c->nLastUnreliableSequence = -1;
    if (!p) return nullptr;
    c->bFlags = p->bFlags;
    c->nNetworkID = p->nNetworkID;
    c->tStats.nNetworkID = p->nNetworkID;
    c->nTeam = p->nTeam;
    std::snprintf(c->zName, sizeof c->zName, "%s", p->zName ? p->zName : "");
    std::snprintf(c->zSideName, sizeof c->zSideName, "%s", p->zSideName ? p->zSideName : "");
    std::memcpy(c->zModelName, p->zModelName, sizeof c->zModelName);
    c->zModelName[sizeof c->zModelName - 1] = 0;
    c->tStats.nBandwidth = p->nBandwidth;
    return nullptr;
}

void* Client_DeleteHandler(QTask*) {
    ServerSettings* settings = NetManager_GetActiveSettngs();
    if (settings->nPlayers > 0) --settings->nPlayers;
    return nullptr;
}

}  // namespace

void Client_Open() {
    Client_t.eType = QTask_NewQTaskType("NetworkClient", sizeof(NetworkClient), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Client_t.eType, QTASK_EVENT_CREATE, Client_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(Client_t.eType, QTASK_EVENT_DELETE, Client_DeleteHandler);
}

void Client_Close() {
    if (Client_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(Client_t.eType);
    Client_t = ClientState{};
}

QTaskType Client_GetQTaskType() { return Client_t.eType; }

NetworkClient* Client_New(QTask* parent, const NetworkClientParams* params) {
    ServerSettings* settings = NetManager_GetActiveSettngs();
    ++settings->nPlayers;
    return reinterpret_cast<NetworkClient*>(QTask_NewFn(parent, Client_t.eType, const_cast<NetworkClientParams*>(params)));
}
