// The server's update stream: every pass, each client gets the states of the
// players that matter to it, near or in view at the short interval, the others
// at the long one; one record as HNUP, several as ZNUP with packed positions.
// Also the reading of both messages on the receiving side.
#pragma once
#include <cstdint>

#include "multiplayer/clientupdate.h"

struct NetworkClient;
struct NetworkServer;

constexpr int32_t SERVER_GATHER_MAX = 32;
constexpr int32_t SERVER_HNUP_HEADER_SIZE = 12;
constexpr int32_t SERVER_ZNUP_HEADER_SIZE = 24;
constexpr int32_t SERVER_HNUP_MAX_SIZE = 16 + CLIENT_UPDATE_SIZE * SERVER_GATHER_MAX;
constexpr int32_t SERVER_ZNUP_MAX_SIZE = 28 + CLIENT_OFFSET_SIZE * SERVER_GATHER_MAX + 12 * SERVER_GATHER_MAX;
// A received message's count is signed 8-bit.
constexpr int32_t SERVER_RECEIVED_MAX = 127;

// "HNUP" and "ZNUP": the first character in the most significant byte.
constexpr int32_t GAME_MESSAGE_HNUP = ('H' << 24) | ('N' << 16) | ('U' << 8) | 'P';
constexpr int32_t GAME_MESSAGE_ZNUP = ('Z' << 24) | ('N' << 16) | ('U' << 8) | 'P';

// Streaming distances, world units.
constexpr double SERVER_UPDATE_NEAR = 20.0 * 4096.0;
constexpr double SERVER_UPDATE_FAR = 100.0 * 4096.0;

// Records gathered for one receiver.
struct ServerGatheredMessage {
    int32_t nCount;
    ClientUpdate atRecords[SERVER_GATHER_MAX];
};

void Server_SendGameMessageAll(NetworkServer* server);
// The decision for one receiver, with the transport's choke state.
void Server_SendToClient(NetworkServer* server, NetworkClient* receiver);
void Server_SendToClientChoked(NetworkServer* server, NetworkClient* receiver, int32_t isChoked);
int32_t Server_IsSendHigh(const NetworkClient* client);
int32_t Server_IsSendLow(const NetworkClient* client);
int32_t Server_IsSendSource(NetworkClient* client);

// The subject's state into the message and the receiver's block of it; 0 when
// the message is full (the record is left out).
int32_t Server_GatherUpdate(ServerGatheredMessage* message, NetworkClient* receiver, NetworkClient* subject);
void Server_ConsiderCompressAndSendMessage(const ServerGatheredMessage* message, int32_t receiverID);
// Over no records both stay zero.
void Server_GetMinMax(const ServerGatheredMessage* message, Int32x3* minimum, Int32x3* maximum);
void Server_SendOffsetMessage(int32_t receiverID, const ServerGatheredMessage* message, const Int32x3* minimum,
                              int32_t bx, int32_t by, int32_t bz);
void Server_SendUpdate(const ServerGatheredMessage* message, int32_t receiverID);
// Message bytes into out; the length, or 0 when it does not fit or holds nothing.
int32_t Server_BuildUpdate(const ServerGatheredMessage* message, int32_t timeStamp, uint8_t* out, int32_t size);
int32_t Server_BuildOffsetMessage(const ServerGatheredMessage* message, const Int32x3* minimum, int32_t bx,
                                  int32_t by, int32_t bz, int32_t timeStamp, uint8_t* out, int32_t size);

void Server_ClearChokeStats(NetworkServer* server);
int32_t Server_IsMoreChokeThan(const NetworkServer* server, int32_t percent, int32_t minimumCount);

// Where the stream's messages go; null restores the session manager's send.
// For tools and tests.
using Server_StreamSendFn = int32_t (*)(int32_t destination, int32_t sender, int32_t unreliable,
                                        const void* message, int32_t size);
void Server_SetStreamSendHook(Server_StreamSendFn fn);

// Receiving. The records of a message (code and stamp first): the count, or
// -1 when the message is malformed (sizes, count or widths) and dropped.
int32_t Client_ReadUpdateMessage(const uint8_t* message, int32_t size, ClientUpdate* records, int32_t capacity,
                                 int32_t* timeStamp);
int32_t Client_ReadZUpdateMessage(const uint8_t* message, int32_t size, ClientUpdate* records, int32_t capacity,
                                  int32_t* timeStamp);
// Hands each record to its player's client record (none for this machine's
// own player, logged). 0 when the message was dropped.
int32_t Client_HandleUpdateMessage(const uint8_t* message, int32_t size);
int32_t Client_HandleZUpdateMessage(const uint8_t* message, int32_t size);
