/*
 * Links client records to their bodies for update records. The compression counters are read, and
 * outgoing records filled, from whichever body kind the client has. Incoming records are applied
 * in stamp order while a ring of arrival times is kept. Each receiver holds dead-reckoning blocks
 * indexed by subject network id. Blocks come from Mem_Alloc and are released by
 * Client_FreeIfExistsDR; Server_FreeIfExistsDR applies that to every client record.
 */
#include "multiplayer/clientupdate.h"

#include <cmath>
#include <cstdio>

#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "humans/human.h"
#include "humans/humanremote.h"
#include "humans/player/humanplayer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"

namespace {

// Ids index aptDeadReckoning, so an id outside this range yields null or does nothing.
bool IsNetworkIDInRange(int32_t id) { return id >= 0 && id < CLIENT_MAX_NETWORK_IDS; }

QTask* BodyOf(NetworkClient* client) { return QReference_GetQTask(client->ptHuman); }

// An undefined type never matches, so a body type that was not registered reports false without
// querying the type tree.
bool IsOfType(const QTask* task, QTaskType type) {
    return task && type != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(task->nType, type);
}

}  // namespace

// The remote kind is tested first; a body of neither kind, or no body, gives null.
ClientCompressionLoss* Client_GetCompressionLoss(NetworkClient* client) {
    QTask* body = BodyOf(client);
    if (IsOfType(body, HumanRemote_GetQTaskType())) return HumanRemote_GetCompressionLoss(body);
    if (!IsOfType(body, HumanPlayer_GetQTaskType())) return nullptr;
    return &HumanPlayer_Get(body)->tUpdateCompression;
}

void Client_FillGameMessageUpdate(NetworkClient* client, ClientUpdate* record) {
    QTask* body = BodyOf(client);
    if (!body) LDebug_Fatal("No human attached to client");
    // Only the low byte of the id goes into the record.
    record->nNetworkID = static_cast<uint8_t>(client->nNetworkID);
    if (IsOfType(body, HumanRemote_GetQTaskType()))
        HumanRemote_FillGameMessageUpdate(body, record);
    else if (IsOfType(body, HumanPlayer_GetQTaskType()))
        HumanPlayer_FillGameMessageUpdate(body, record);
    else
        LDebug_Fatal("Unknown human type");
}

void Client_HandleUpdate(NetworkClient* client, const ClientUpdate* record, int32_t arrival, int32_t timeStamp) {
    // Stamps are session-clock times: compared by their wrapping difference.
    if (static_cast<int32_t>(static_cast<uint32_t>(timeStamp) - static_cast<uint32_t>(client->nLastUpdateTimeStamp)) <
        0)
        return;
    client->nLastUpdateArrival = arrival;
    client->nLastUpdateTimeStamp = timeStamp;
    int32_t slot = client->iUpdateArrival;
    // A ring index out of range restarts at slot 0 instead of writing outside the array.
    if (slot < 0 || slot >= CLIENT_UPDATE_RING_SIZE) slot = 0;
    client->anUpdateArrival[slot] = arrival;
    client->iUpdateArrival = (slot + 1) % CLIENT_UPDATE_RING_SIZE;
    QTask* body = BodyOf(client);
    if (!IsOfType(body, HumanRemote_GetQTaskType())) LDebug_Fatal("No human remote attached to remote client");
    // The average already includes this arrival; zero or a negative average falls back to
    // CLIENT_DEFAULT_SMOOTHING_MS.
    const int32_t average = Client_GetAveTimeBetweenUpdates(client);
    HumanRemote_HandleUpdate(body, record, timeStamp, average > 0 ? average : CLIENT_DEFAULT_SMOOTHING_MS);
}

// The block starts zeroed and its pointer is stored in the slot; Client_GetCreateDR reaches this
// only when the slot is empty.
ClientDeadReckoning* Client_CreateDR(NetworkClient* client, int32_t id) {
    if (!IsNetworkIDInRange(id)) return nullptr;
    auto* block = static_cast<ClientDeadReckoning*>(Mem_Alloc(sizeof(ClientDeadReckoning)));
    *block = ClientDeadReckoning{};
    client->aptDeadReckoning[id] = block;
    return block;
}

ClientDeadReckoning* Client_GetDR(NetworkClient* client, int32_t id) {
    return IsNetworkIDInRange(id) ? client->aptDeadReckoning[id] : nullptr;
}

ClientDeadReckoning* Client_GetCreateDR(NetworkClient* client, int32_t id) {
    ClientDeadReckoning* block = Client_GetDR(client, id);
    return block ? block : Client_CreateDR(client, id);
}

// A null record still creates or finds the block but leaves tLastSent unchanged; an out-of-range
// subject id gives null.
ClientDeadReckoning* Client_UpdateDR(NetworkClient* receiver, NetworkClient* subject, const ClientUpdate* record) {
    ClientDeadReckoning* block = Client_GetCreateDR(receiver, subject->nNetworkID);
    if (block && record) block->tLastSent = *record;
    return block;
}

// Always 1, whatever the blocks hold.
int32_t Client_IsDRDifference() { return 1; }

// A block for the client's own id, or any block on a machine whose local id is not 0, is logged;
// the block is freed in every case and its slot cleared.
void Client_FreeIfExistsDR(NetworkClient* client, int32_t id) {
    if (!IsNetworkIDInRange(id) || !client->aptDeadReckoning[id]) return;
    char line[96];
    if (id == client->nNetworkID) {
        std::snprintf(line, sizeof line, "Client_FreeDR: Found DR data to self[%d]\n", id);
        NetManager_LogMessage(line);
    }
    if (NetManager_GetLocalNetworkID() != 0) NetManager_LogMessage("Client_FreeDR: Found DR data on a client host\n");
    Mem_DeAlloc(client->aptDeadReckoning[id]);
    client->aptDeadReckoning[id] = nullptr;
}

// The server task is unused; every client record is visited.
void Server_FreeIfExistsDR(QTask* /*server*/, int32_t id) {
    for (NetworkClient* c = NetManager_GetNextClient(nullptr); c; c = NetManager_GetNextClient(c))
        Client_FreeIfExistsDR(c, id);
}
