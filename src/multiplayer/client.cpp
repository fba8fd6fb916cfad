#include "multiplayer/client.h"

#include <cstdio>
#include <cstring>

#include "foundation/qreference.h"
#include "foundation/timer.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/clienthandlers.h"
#include "multiplayer/clientupdate.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/networkconfig.h"
#include "foundation/standin.h"
#include "multiplayer/netshop.h"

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
    c->nLastHighRateSend = -1;
    c->nLastLowRateSend = -1;
    c->iUpdateArrival = 0;
    for (int32_t& slot : c->anUpdateArrival) slot = -1;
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

void* Client_DeleteHandler(QTask* task) {
    auto* c = reinterpret_cast<NetworkClient*>(task);
    for (int32_t id = 0; id < CLIENT_MAX_NETWORK_IDS; ++id) Client_FreeIfExistsDR(c, id);
    ServerSettings* settings = NetManager_GetActiveSettngs();
    if (settings->nPlayers > 0) --settings->nPlayers;
    return nullptr;
}

}  // namespace

void Client_Open() {
    Client_t.eType = QTask_NewQTaskType("NetworkClient", sizeof(NetworkClient), QTask_GetBaseQTaskType(), 0);
    QTask_LinkQTaskEventHandlerFn(Client_t.eType, QTASK_EVENT_CREATE, Client_CreateHandler);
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
    ++settings->nPlayers;
    return reinterpret_cast<NetworkClient*>(QTask_NewFn(parent, Client_t.eType, const_cast<NetworkClientParams*>(params)));
}

int32_t Client_GetAveTimeBetweenUpdates(const NetworkClient* client) {
    for (int32_t slot : client->anUpdateArrival)
        if (slot == -1) return -1;
    int32_t index = client->iUpdateArrival;
    if (index < 0 || index >= CLIENT_UPDATE_RING_SIZE) index = 0;
    const int32_t newest = client->anUpdateArrival[(index + CLIENT_UPDATE_RING_SIZE - 1) % CLIENT_UPDATE_RING_SIZE];
    const int32_t oldest = client->anUpdateArrival[index];
    return static_cast<int32_t>(static_cast<uint32_t>(newest) - static_cast<uint32_t>(oldest)) / 4;
}

int32_t Client_IsPlayerVisible(NetworkClient* client) {
    QTask* body = QReference_GetQTask(client->ptHuman);
    if (!body) return 0;
    const QTaskType remote = HumanRemote_GetQTaskType();
    const QTaskType player = HumanPlayer_GetQTaskType();
    if ((remote != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(body->nType, remote)) ||
        (player != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(body->nType, player)))
        return Human_Get(body)->isDisplay;
    return 0;
}

int32_t Client_ChangeMoney(NetworkClient* client, int32_t amount) {
    const int64_t cap = ServerConfig_tServerConfig.nMoneyCap > 0 ? ServerConfig_tServerConfig.nMoneyCap : 0;
    int64_t money = int64_t(client->nMoney) + amount;  // no overflow on huge amounts
    if (money > cap) money = cap;
    if (money < 0) money = 0;
    const int32_t changed = int32_t(money) != client->nMoney;
    client->nMoney = int32_t(money);
    return changed;
}

// STAND-IN: the account record in a LIST record replaces this report of the call.
void Client_UpdateMoneyRemote(NetworkClient* client, const char* text) {
    StandIn_Call("Client_UpdateMoneyRemote %d %d %.40s", client->nNetworkID, client->nMoney, text ? text : "");
}

// STAND-IN: the spawn price that falls with the time since death and rises
// with team kills replaces the session's flat spawn cost.
int32_t Client_isSpawnPaidFor(NetworkClient* client) {
    const int32_t price = NetManager_GetActiveSettngs()->nSpawnCost;
    if (client->nMoney < price) return 0;
    Netshop_AddMoneyToClient(client->nNetworkID, -price);
    return 1;
}
