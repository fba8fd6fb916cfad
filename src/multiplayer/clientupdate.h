// A player's state on the wire: the 32-byte update record, its 14-byte entry
// form in packed messages, the quantisation of its small reals with the loss
// counters, the hand-over of a received record to the remote body and the
// server's per-receiver dead-reckoning blocks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/real.h"
#include "humans/clientupdaterecord.h"

struct NetworkClient;
struct QTask;

// What the server last sent a receiver about one subject.
struct ClientDeadReckoning {
    ClientUpdate tLastSent;
};

// The counters of the client's body; null without a body or for another kind.
ClientCompressionLoss* Client_GetCompressionLoss(NetworkClient* client);

// The client's id and its body's state. Fatal without a body or with an unknown one.
void Client_FillGameMessageUpdate(NetworkClient* client, ClientUpdate* record);
// Applies a received record: older stamps are dropped, equal ones applied.
void Client_HandleUpdate(NetworkClient* client, const ClientUpdate* record, int32_t arrival, int32_t timeStamp);

// Dead-reckoning blocks of a receiver, by the subject's id.
ClientDeadReckoning* Client_CreateDR(NetworkClient* client, int32_t networkID);
ClientDeadReckoning* Client_GetDR(NetworkClient* client, int32_t networkID);
ClientDeadReckoning* Client_GetCreateDR(NetworkClient* client, int32_t networkID);
ClientDeadReckoning* Client_UpdateDR(NetworkClient* receiver, NetworkClient* subject, const ClientUpdate* record);
int32_t Client_IsDRDifference();
void Client_FreeIfExistsDR(NetworkClient* client, int32_t networkID);
// Every block of that subject in every client record.
void Server_FreeIfExistsDR(QTask* server, int32_t networkID);
